// The Keyflow tree view on the SDL back end and a virtual X server, worked by
// a real pointer and keyboard: a click on a check box, Ctrl- and Shift-clicks
// that select several roots, a click on an expand button, and the hint
// window that a cut-off node text shows as a top-level window.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <string>

#include "keyflow/edits/kftreeview.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using TreeViewSdl = SdlDisplayTest;

std::uint32_t RgbTreeviewSdl(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Shows the hint window the tree keeps to itself.
class ProbeTree : public TkfTreeView {
 public:
  explicit ProbeTree(TComponent* AOwner) : TkfTreeView(AOwner) {}
  THintWindow* Hint() const { return HintWindow; }
};

TPoint LabelOnScreen(TkfTreeNode* n) {
  const TRect r = n->DisplayRect(true);
  return n->GetTreeView()->ClientToScreen(TPoint{r.left + 6, (r.top + r.bottom) / 2});
}

// The first point of the node's row on the part, on the screen.
TPoint PartOnScreen(TkfTreeNode* n, TkfHitTest part) {
  const TRect r = n->DisplayRect(false);
  const int y = (r.top + r.bottom) / 2;
  for (int x = 0; x < r.right; ++x)
    if (n->GetTreeView()->GetHitTestInfoAt(x, y).Contains(part))
      return n->GetTreeView()->ClientToScreen(TPoint{x + 2, y});
  ADD_FAILURE() << "no such part";
  return TPoint{0, 0};
}

std::string MultiSelected(TkfTreeView* tree) {
  std::string out;
  for (int i = 0; i < tree->GetMultiSelectListCount(); ++i)
    out += StringToUtf8(tree->GetMultiSelectNode(i)->GetText());
  return out;
}

TEST_F(TreeViewSdl, CheckBoxMultiSelectionAndExpandByTheRealPointer) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 360, 300);
    auto* tree = new TkfTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetBounds(10, 10, 300, 260);
    tree->GetFont()->SetName(u"DejaVu Sans");
    tree->GetFont()->SetSize(9);
    TkfTreeNodes* items = tree->GetItems();
    TkfTreeNode* check = items->Add(nullptr, u"check");
    check->SetCheckboxType(kftvctCheckbox);
    TkfTreeNode* folder = items->Add(nullptr, u"folder");
    items->AddChild(folder, u"inside");
    TkfTreeNode* b = items->Add(nullptr, u"b");
    items->Add(nullptr, u"c");
    TkfTreeNode* d = items->Add(nullptr, u"d");
    TkfTreeNode* e = items->Add(nullptr, u"e");
    tree->GetMultiSelectAttributes()->SetMultiSelectCheckbox(false);
    form->Show();
    tree->SetFocus();
    const TPoint bAt = LabelOnScreen(b);
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(bAt.x - 4, bAt.y) == RgbTreeviewSdl(clWindow); })) << "the tree appears";

    // The check box.
    const TPoint box = PartOnScreen(check, kfhtOnStateIcon);
    user.Click(box.x, box.y);
    EXPECT_TRUE(PumpUntil([&] { return check->GetChecked(); }));

    // Several roots: a click, a Shift-click, a Ctrl-click.
    tree->GetMultiSelectAttributes()->SetEnabled(true);
    user.Click(bAt.x, bAt.y);
    EXPECT_TRUE(PumpUntil([&] { return MultiSelected(tree) == "b"; })) << MultiSelected(tree);
    user.Key(XK_Shift_L, true);
    const TPoint dAt = LabelOnScreen(d);
    user.Click(dAt.x, dAt.y);
    user.Key(XK_Shift_L, false);
    EXPECT_TRUE(PumpUntil([&] { return MultiSelected(tree) == "bcd"; })) << MultiSelected(tree);
    user.Key(XK_Control_L, true);
    const TPoint eAt = LabelOnScreen(e);
    user.Click(eAt.x, eAt.y);
    user.Key(XK_Control_L, false);
    EXPECT_TRUE(PumpUntil([&] { return MultiSelected(tree) == "bcde"; })) << MultiSelected(tree);
    // Selected roots are painted in the highlight colour, on the screen.
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(dAt.x - 5, dAt.y) == RgbTreeviewSdl(clHighlight); }));

    // The expand button.
    const TPoint button = PartOnScreen(folder, kfhtOnButton);
    user.Click(button.x, button.y);
    EXPECT_TRUE(PumpUntil([&] { return folder->GetExpanded(); }));
    form.reset();
  });
}

TEST_F(TreeViewSdl, ACutOffTextShowsItsHintAsATopLevelWindow) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 260, 200);
    form->SetColor(clGreen);
    auto* tree = new ProbeTree(form.get());
    tree->SetParent(form.get());
    tree->SetBounds(10, 10, 200, 150);
    TkfTreeNodes* items = tree->GetItems();
    TkfTreeNode* fits = items->Add(nullptr, u"fits");
    TkfTreeNode* cut = items->Add(nullptr, u"a node text much wider than the two hundred pixels of the tree");
    form->Show();
    const TPoint fitsAt = LabelOnScreen(fits);
    const TPoint blank = tree->ClientToScreen(TPoint{tree->GetClientWidth() - 4, 2});
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(blank.x, blank.y) == RgbTreeviewSdl(clWindow); })) << "the tree appears";

    user.MoveTo(fitsAt.x, fitsAt.y);
    // No hint comes: the pointer's arrival is waited for, then the hint's
    // delay (a hint that does not come gives no event to wait on).
    ASSERT_TRUE(PumpUntilPointerTaken(user));
    TXWait settle(600);
    PumpUntil([&] { return !settle.Running(); });
    EXPECT_EQ(tree->Hint(), nullptr) << "the text fits";

    const TPoint cutAt = LabelOnScreen(cut);
    user.MoveTo(cutAt.x, cutAt.y);
    ASSERT_TRUE(PumpUntil([&] { return tree->Hint() != nullptr; }));
    HWND hint = tree->Hint()->GetHandle();
    EXPECT_EQ(GetParent(hint), nullptr);
    RECT r;
    GetWindowRect(hint, &r);
    EXPECT_GT(r.right, form->GetLeft() + form->GetWidth()) << "wider than the form: only a top-level window shows it";
    // Beyond the form's right edge, the screen shows the hint's colour (above the text).
    const int outsideX = form->GetLeft() + form->GetWidth() + 5;
    const int aboveText = r.top + 1;
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(outsideX, aboveText) == RgbTreeviewSdl(clInfoBk); }))
        << "the hint is on the screen";

    // The pointer leaves the control: the hint goes from the screen.
    user.MoveTo(form->GetLeft() + 250, form->GetTop() + 190);
    EXPECT_TRUE(PumpUntil([&] { return tree->Hint() == nullptr; }));
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(outsideX, aboveText) != RgbTreeviewSdl(clInfoBk); }));
    form.reset();
  });
}

TEST_F(TreeViewSdl, ANodeIsDraggedOntoAListBoxByTheRealPointer) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 260);
    auto* tree = new TkfTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetBounds(10, 10, 200, 230);
    tree->SetDragMode(dmAutomatic);
    auto* list = new TListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(230, 10, 150, 230);
    TkfTreeNodes* items = tree->GetItems();
    items->Add(nullptr, u"a");
    TkfTreeNode* b = items->Add(nullptr, u"b");
    bool over = false;
    list->OnDragOver = [&](TObject*, TObject* source, int, int, TDragState state, bool& accept) {
      over = state != dsDragLeave;
      accept = source == tree;
    };
    list->OnDragDrop = [&](TObject*, TObject*, int, int) { list->GetItems()->Add(tree->GetSelected()->GetText()); };
    form->Show();
    const TPoint bAt = LabelOnScreen(b);
    const TPoint blank = tree->ClientToScreen(TPoint{150, 200});
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(blank.x, blank.y) == RgbTreeviewSdl(clWindow); })) << "the tree appears";

    user.MoveTo(bAt.x, bAt.y);
    user.Button(1, true);
    user.MoveTo(bAt.x + 8, bAt.y + 8);
    user.MoveTo(bAt.x + 20, bAt.y + 16);
    EXPECT_TRUE(PumpUntil([&] { return tree->Dragging(); })) << "the tree reports the drag";
    const TPoint to = list->ClientToScreen(TPoint{40, 40});
    user.MoveTo(to.x - 10, to.y);
    user.MoveTo(to.x, to.y);
    EXPECT_TRUE(PumpUntil([&] { return over && Screen->GetCursor() == crDrag; })) << "the list box takes it";
    user.Button(1, false);
    EXPECT_TRUE(PumpUntil([&] { return list->GetItems()->GetCount() == 1; }));
    ASSERT_EQ(list->GetItems()->GetCount(), 1);
    EXPECT_EQ(StringToUtf8(list->GetItems()->Get(0)), "b");
    EXPECT_FALSE(tree->Dragging());
    EXPECT_EQ(Screen->GetCursor(), crDefault);
    form.reset();
  });
}

}  // namespace
