// The tree view window on the SDL back end and a virtual X server, worked by
// a real pointer: a click selects, a click on a button and a double click on
// a label open a branch, and pressing and moving starts a drag.
#include <gtest/gtest.h>

#include "platform/win/CommCtrl.h"
#include "tests/platform/win/WinTestSupport.h"

#include "tests/support/VirtualDisplay.h"
#include "tests/support/Services.h"

namespace {

// Runs the tree view against a real X pointer instead of injected input, so each result has to be
// waited for. The fixture adds one guard: without an Xvfb binary the test is skipped with a
// message.
class TreeViewSdl : public WinTest {
 protected:
  void SetUp() override {
    // The check stands before WinTest::SetUp so that the missing tool is noticed before the window
    // fixture is built up.
    if (XvfbPath().empty()) ORV_SKIP_WITHOUT_TOOL() << "Xvfb is not installed: the SDL back end is not tested";
    WinTest::SetUp();
  }
};

HTREEITEM Add(HWND tree, HTREEITEM under, const Char* text) {
  TVINSERTSTRUCTW is;
  is.hParent = under;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT;
  is.item.pszText = const_cast<Char*>(text);
  return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
}

TEST_F(TreeViewSdl, ThePointerSelectsOpensBranchesAndDrags) {
  RunOnSdlDisplay([&](TXUser& user) {
    INITCOMMONCONTROLSEX icc;
    icc.dwICC = ICC_TREEVIEW_CLASSES;
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    HWND parent = Top(100, 100, 400, 300);
    std::vector<UINT> told;
    std::vector<HTREEITEM> dragged;
    // Each notification is logged and answered with 0, so the tree goes on with its own default
    // action. The vectors are captured by reference and are declared before the windows, which are
    // destroyed at the end of this same lambda.
    On(parent, [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
      if (msg != WM_NOTIFY) return false;
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      told.push_back(hdr->code);
      if (hdr->code == TVN_BEGINDRAGW) dragged.push_back(reinterpret_cast<const NMTREEVIEWW*>(lParam)->itemNew.hItem);
      result = 0;
      return true;
    });
    HWND tree = CreateWindowEx(0, WC_TREEVIEW, u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, 20, 30,
                               300, 200, parent, nullptr, nullptr, nullptr);
    HTREEITEM a = Add(tree, TVI_ROOT, u"Alpha");
    Add(tree, a, u"Alpha one");
    HTREEITEM b = Add(tree, TVI_ROOT, u"Beta");
    HTREEITEM c = Add(tree, TVI_ROOT, u"Gamma");
    Add(tree, c, u"Gamma one");
    // Screen points of an item's label and of its button.
    auto label = [&](HTREEITEM item) {
      RECT r{};
      TreeView_GetItemRect(tree, item, &r, TRUE);
      POINT p{r.left + 3, (r.top + r.bottom) / 2};
      ClientToScreen(tree, &p);
      return p;
    };
    auto button = [&](HTREEITEM item) {
      POINT p = label(item);
      // Takes back the 3 pixels label() added, then goes left by half an indent, which lands
      // inside the button column just before the text. With an indent of 19 that is 9 pixels left
      // of the text edge.
      p.x -= 3 + static_cast<int>(SendMessage(tree, TVM_GETINDENT, 0, 0)) / 2;
      return p;
    };
    auto expanded = [&](HTREEITEM item) {
      return SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) != 0;
    };
    auto caret = [&] { return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)); };
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tree) != FALSE; }));

    POINT p = label(b);
    user.Click(p.x, p.y);
    // The click travels through the X server, so the caret changes some time after user.Click
    // returns. Checking it without pumping first would race with the event.
    ASSERT_TRUE(PumpUntil([&] { return caret() == b; })) << "a click selects";
    EXPECT_TRUE(PumpUntil([&] { return std::count(told.begin(), told.end(), NM_CLICK) == 1; }));

    p = button(a);
    user.Click(p.x, p.y);
    EXPECT_TRUE(PumpUntil([&] { return expanded(a); })) << "a click on the button opens";
    EXPECT_EQ(caret(), b) << "and selects nothing";

    p = label(c);
    user.Click(p.x, p.y);
    // The second click follows at the same point with no wait between, so that the two count as
    // one double click.
    user.Click(p.x, p.y);
    EXPECT_TRUE(PumpUntil([&] { return expanded(c); })) << "a double click on the label opens";
    EXPECT_EQ(caret(), c);

    p = label(b);
    user.MoveTo(p.x, p.y);
    user.Button(1, true);
    // Both moves happen with the button held. The first already goes 25 pixels right and 15 down,
    // and the second carries on from there before the release.
    user.MoveTo(p.x + 25, p.y + 15);
    user.MoveTo(p.x + 40, p.y + 30);
    user.Button(1, false);
    ASSERT_TRUE(PumpUntil([&] { return !dragged.empty(); })) << "pressing and moving begins a drag";
    // The dragged item is the one under the press, not the one under the pointer when the button
    // is let go.
    EXPECT_EQ(dragged.front(), b);
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(parent);
  });
}

}  // namespace
