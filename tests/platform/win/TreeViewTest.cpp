// The tree view window: items inserted and walked, text and image callbacks,
// the order of its notifications, item rectangles against hit tests, sorting,
// the answers to custom drawing, label editing, keys and the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/Messages.h"
#include "tests/platform/win/WinTestSupport.h"
#include "tests/support/TypedCharacters.h"

namespace {

// Place and size of the tree inside its parent. Screen() adds just these offsets to a client
// point, which works because SetUp creates the parent at 0, 0.
constexpr int kTreeX = 20, kTreeY = 30, kTreeW = 300, kTreeH = 200;

std::string Utf8(const String& s) { return StringToUtf8(s); }

// A notification as the test reads it: "<what> <item text>".
struct Note {
  UINT code = 0;
  HTREEITEM item = nullptr;
  // Filled for the selection, expansion and drag notifications and left at 0 for the others.
  // Told() reads it to tell expanding from collapsing.
  UINT action = 0;
  LPARAM lParam = 0;
};

// A 32-bit picture of a window's client area painted through WM_PRINTCLIENT.
struct PictureTreeView {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  int w = 0, h = 0;
  // Painting is sent, not posted, so the picture is complete when the constructor returns. Custom
  // draw notifications therefore reach the fixture's `answer` during construction, and tests read
  // what they recorded right after it.
  explicit PictureTreeView(HWND wnd) {
    RECT r;
    GetClientRect(wnd, &r);
    w = r.right;
    h = r.bottom;
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, with its first row at the top like the client
    // area.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // A new memory context holds a single monochrome pixel, so the section has to be selected
    // before the window paints into it.
    SelectObject(dc, bmp);
    SendMessage(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), 0);
  }
  ~PictureTreeView() {
    // The context goes first, because a bitmap cannot be deleted while it is selected into one.
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  // Pixels inside r that `is` picks.
  int Count(const RECT& r, const std::function<bool(COLORREF)>& is) const {
    int n = 0;
    // The rectangle is clipped to the picture, so pixels outside it are never read. In a picture
    // 300 wide, a rectangle from 290 to 320 visits columns 290 to 299. An empty rectangle counts
    // 0, which is also what an item without a rectangle gives.
    for (int y = std::max(0L, static_cast<long>(r.top)); y < std::min<long>(h, r.bottom); ++y)
      for (int x = std::max(0L, static_cast<long>(r.left)); x < std::min<long>(w, r.right); ++x)
        n += is(At(x, y));
    return n;
  }
  int Count(const RECT& r, COLORREF colour) const {
    return Count(r, [colour](COLORREF c) { return c == colour; });
  }
};

// Fixture for a tree in a plain parent window. The parent turns each WM_NOTIFY of the tree into a
// Note and then lets the test's `answer` decide the result. A test calls Create, mostly Fill, acts
// through messages or injected input, and compares Told() and Shown() with plain texts.
class TreeView : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    INITCOMMONCONTROLSEX icc;
    icc.dwICC = ICC_TREEVIEW_CLASSES;
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    parent = Top(0, 0, 400, 300);
    On(parent, [this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
      if (msg != WM_NOTIFY) return false;
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      // `tree` is assigned when CreateWindowEx returns, so whatever a new tree sends while it is
      // being created is neither recorded nor answered here.
      if (hdr->hwndFrom != tree) return false;
      Note n;
      n.code = hdr->code;
      switch (hdr->code) {
        case TVN_SELCHANGINGW:
        case TVN_SELCHANGEDW:
        case TVN_ITEMEXPANDINGW:
        case TVN_ITEMEXPANDEDW:
        case TVN_BEGINDRAGW:
        case TVN_BEGINRDRAGW: {
          auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
          n.item = nm->itemNew.hItem;
          n.action = nm->action;
          n.lParam = nm->itemNew.lParam;
          break;
        }
        case TVN_DELETEITEMW: {
          auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
          // A deletion carries its item in itemOld, unlike the selection, expansion and drag
          // notifications above, which are read from itemNew.
          n.item = nm->itemOld.hItem;
          n.lParam = nm->itemOld.lParam;
          break;
        }
        case TVN_GETINFOTIPW: {
          auto* nm = reinterpret_cast<NMTVGETINFOTIPW*>(lParam);
          n.item = nm->hItem;
          n.lParam = nm->lParam;
          break;
        }
        case TVN_GETDISPINFOW:
        case TVN_SETDISPINFOW:
        case TVN_BEGINLABELEDITW:
        case TVN_ENDLABELEDITW: {
          auto* nm = reinterpret_cast<NMTVDISPINFOW*>(lParam);
          n.item = nm->item.hItem;
          n.lParam = nm->item.lParam;
          break;
        }
        // Codes such as NM_CLICK keep a null item and a zero lParam, so Told() prints them by name
        // alone.
        default: break;
      }
      // The note is stored before `answer` runs. An answer that sends further messages or destroys
      // the tree thus logs its nested notifications after the one that caused them, and the order
      // in `notes` stays the order of telling.
      notes.push_back(n);
      result = answer ? answer(hdr) : 0;
      return true;
    });
  }

  void TearDown() override {
    answer = nullptr;  // it may hold the test body's locals
    WinTest::TearDown();
  }

  HWND Create(DWORD style) {
    // For a child window the menu argument carries the control id, here 7. `tree` is replaced by
    // each call, so a test that creates several trees works on the newest.
    tree = CreateWindowEx(0, WC_TREEVIEW, u"", WS_CHILD | WS_VISIBLE | style, kTreeX, kTreeY, kTreeW, kTreeH,
                          parent, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(7)), nullptr, nullptr);
    return tree;
  }

  // Returns null when the tree refuses the item. A zero `lp` leaves the item without a name in
  // Told(), as names are counted from 1.
  HTREEITEM Add(HTREEITEM under, const Char* text, LPARAM lp = 0, HTREEITEM after = TVI_LAST) {
    TVINSERTSTRUCTW is;
    is.hParent = under;
    is.hInsertAfter = after;
    is.item.mask = TVIF_TEXT | TVIF_PARAM;
    // The cast is needed because the same structure serves for reading text back, so its pointer
    // is not const. Inserting does not write through it.
    is.item.pszText = const_cast<Char*>(text);
    is.item.lParam = lp;
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
  }

  std::string TextOf(HTREEITEM item) {
    Char buffer[260] = {};
    TVITEMW tv;
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = buffer;
    tv.cchTextMax = 260;
    // A failed read gives "?" so that a missing item shows up in the compared text instead of
    // looking like an item with an empty label.
    if (!SendMessage(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv))) return "?";
    return Utf8(buffer);
  }

  HTREEITEM Next(WPARAM how, HTREEITEM item = nullptr) {
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
  }

  // The children's texts, walked by child and next.
  std::string Kids(HTREEITEM under) {
    std::string out;
    // A null `under` walks the top level, which is how the insertion test reads the root items.
    // Texts are joined by single spaces with none in front, as in "a m z".
    for (HTREEITEM c = Next(TVGN_CHILD, under); c; c = Next(TVGN_NEXT, c)) out += (out.empty() ? "" : " ") + TextOf(c);
    return out;
  }
  // The shown rows, walked by first visible and next visible.
  std::string Shown() {
    std::string out;
    // Starts at the very first item, not at the first row in view, so scrolling does not shorten
    // the result. Children of closed branches are passed over by the next-visible step.
    for (HTREEITEM c = Next(TVGN_ROOT); c; c = Next(TVGN_NEXTVISIBLE, c)) out += (out.empty() ? "" : " ") + TextOf(c);
    return out;
  }

  bool IsExpanded(HTREEITEM item) {
    return SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) != 0;
  }

  // Gives an empty rectangle when the tree has none for the item, for example inside a closed
  // branch. A caller that has to tell this apart passes `shown`.
  RECT ItemRect(HTREEITEM item, bool textOnly, bool* shown = nullptr) {
    RECT r{};
    const bool ok = TreeView_GetItemRect(tree, item, &r, textOnly) != 0;
    if (shown) *shown = ok;
    return ok ? r : RECT{};
  }

  TVHITTESTINFO Hit(int x, int y) {
    TVHITTESTINFO info;
    // The point is the one input; the tree fills in the flags and the item. Coordinates are client
    // ones and may lie outside the window, which the hit test reports by direction.
    info.pt = POINT{x, y};
    SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    return info;
  }

  // The notifications with these codes, as "<name> <text>" (the text read
  // from the lParam the test gave each item: an index into `names`).
  std::vector<std::string> Told(const std::vector<UINT>& codes) {
    std::vector<std::string> out;
    for (const Note& n : notes) {
      if (std::find(codes.begin(), codes.end(), n.code) == codes.end()) continue;
      std::string what;
      switch (n.code) {
        case TVN_SELCHANGINGW: what = "selchanging"; break;
        case TVN_SELCHANGEDW: what = "selchanged"; break;
        // The same code is sent for opening and closing, so the action picks the word. An action
        // other than plain TVE_EXPAND reads as a collapse.
        case TVN_ITEMEXPANDINGW: what = n.action == TVE_EXPAND ? "expanding" : "collapsing"; break;
        case TVN_ITEMEXPANDEDW: what = n.action == TVE_EXPAND ? "expanded" : "collapsed"; break;
        case TVN_DELETEITEMW: what = "delete"; break;
        case TVN_BEGINDRAGW: what = "begindrag"; break;
        case TVN_BEGINRDRAGW: what = "beginrdrag"; break;
        case NM_RCLICK: what = "rclick"; break;
        case TVN_GETINFOTIPW: what = "infotip"; break;
        case TVN_BEGINLABELEDITW: what = "beginedit"; break;
        case TVN_ENDLABELEDITW: what = "endedit"; break;
        case TVN_SETDISPINFOW: what = "setdispinfo"; break;
        case NM_CLICK: what = "click"; break;
        case NM_DBLCLK: what = "dblclk"; break;
        default: what = std::to_string(static_cast<int>(n.code)); break;
      }
      // The lParam is an index plus 1, so 4 picks names[3], which is "A2a" after Fill. Zero or a
      // value past the end gives the bare word, and so does a note without an item.
      const bool named = n.lParam > 0 && n.lParam <= static_cast<LPARAM>(names.size());
      out.push_back(what + (n.item && named ? " " + names[static_cast<std::size_t>(n.lParam - 1)] : ""));
    }
    return out;
  }

  // A small tree: A (A1, A2 (A2a)), B, C (C1); each item's lParam is its
  // place in `names` plus 1.
  void Fill() {
    // Replaces any earlier names, and the order must match the lParams given below. Nothing is
    // expanded here, so just A, B and C are shown until a test opens a branch.
    names = {"A", "A1", "A2", "A2a", "B", "C", "C1"};
    a = Add(TVI_ROOT, u"A", 1);
    a1 = Add(a, u"A1", 2);
    a2 = Add(a, u"A2", 3);
    a2a = Add(a2, u"A2a", 4);
    b = Add(TVI_ROOT, u"B", 5);
    c = Add(TVI_ROOT, u"C", 6);
    c1 = Add(c, u"C1", 7);
  }

  // Screen coordinates of a client point of the tree.
  POINT Screen(int x, int y) { return POINT{kTreeX + x, kTreeY + y}; }
  // Pumps after the click, so posted input has been handled and its notifications are in `notes`
  // when this returns. It takes client coordinates of the tree.
  void ClickAt(int x, int y) {
    const POINT p = Screen(x, y);
    MouseClick(p.x, p.y);
    Pump();
  }

  HWND parent = nullptr;
  HWND tree = nullptr;
  std::vector<Note> notes;
  std::function<LRESULT(NMHDR*)> answer;
  std::vector<std::string> names;
  HTREEITEM a = nullptr, a1 = nullptr, a2 = nullptr, a2a = nullptr, b = nullptr, c = nullptr, c1 = nullptr;
};

// The codes that tell of selection, expansion and deletion. Filtering by them keeps paint, hover
// and click notifications out of the compared sequences.
const std::vector<UINT> kStructure{TVN_SELCHANGINGW, TVN_SELCHANGEDW, TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW,
                                   TVN_DELETEITEMW};

TEST_F(TreeView, InsertPlacesAndWalks) {
  Create(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
  HTREEITEM m = Add(TVI_ROOT, u"m");
  struct Case {
    const char* what;
    const Char* text;
    HTREEITEM after;  // nullptr: after "m"
    const char* order;
  };
  const Case cases[] = {
      {"last", u"z", TVI_LAST, "m z"},
      {"first", u"a", TVI_FIRST, "a m z"},
      {"after an item", u"n", nullptr, "a m n z"},
      {"sorted", u"b", TVI_SORT, "a b m n z"},
      {"sorted to the end", u"zz", TVI_SORT, "a b m n z zz"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A null `after` in the table stands for "m", whose handle exists only at run time. The cases
    // build on each other, so each expected order includes the items of the earlier ones.
    HTREEITEM added = Add(TVI_ROOT, k.text, 0, k.after ? k.after : m);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Kids(nullptr), k.order);
  }
  HTREEITEM child = Add(m, u"child", 42);
  // "child" lies under m, so it is no sibling for a new top-level item and the insertion is
  // refused. The refusal must add nothing, which the count further down confirms.
  EXPECT_EQ(Add(TVI_ROOT, u"x", 0, child), nullptr) << "the item to follow must be a sibling";
  EXPECT_EQ(Next(TVGN_PARENT, child), m);
  EXPECT_EQ(Next(TVGN_PARENT, m), nullptr);
  TVITEMW tv;
  tv.mask = TVIF_PARAM | TVIF_CHILDREN;
  tv.hItem = child;
  ASSERT_TRUE(SendMessage(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv)));
  EXPECT_EQ(tv.lParam, 42) << "the item parameter comes back";
  EXPECT_EQ(tv.cChildren, 0);
  tv.hItem = m;
  SendMessage(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  EXPECT_EQ(tv.cChildren, 1);
  // Seven are m, the five items of the table and "child"; the refused "x" is not among them.
  EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(Shown(), "a b m n z zz") << "a collapsed item hides its child";
  SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(m));
  EXPECT_EQ(Shown(), "a b m child n z zz");
  // The sibling after m is n, and the row directly above n is now m's opened child rather than m
  // itself.
  EXPECT_EQ(Next(TVGN_PREVIOUSVISIBLE, Next(TVGN_NEXT, m)), child);
  EXPECT_EQ(TextOf(Next(TVGN_LASTVISIBLE)), "zz");
}

TEST_F(TreeView, CallbacksAskTheParentWithTheItemParameter) {
  Create(TVS_HASBUTTONS | TVS_LINESATROOT);
  names = {"cb"};
  int textAsks = 0, imageAsks = 0;
  bool keep = false;
  answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code != TVN_GETDISPINFOW) return 0;
    auto* nm = reinterpret_cast<NMTVDISPINFOW*>(hdr);
    // The parameter is handed over with each question, whatever the mask asks for, so a parent can
    // find its own data from it.
    EXPECT_EQ(nm->item.lParam, 1);
    if (nm->item.mask & TVIF_TEXT) {
      ++textAsks;
      const String text = u"asked";
      // The text is written into the buffer the tree supplies. copy() moves the five characters of
      // "asked", and the terminating zero has to be added by hand.
      std::copy(text.begin(), text.end(), nm->item.pszText);
      nm->item.pszText[text.size()] = 0;
    }
    if (nm->item.mask & TVIF_IMAGE) {
      ++imageAsks;
      nm->item.iImage = 5;
    }
    // Claims a child although none is ever inserted. The button found by the hit test below
    // therefore comes from this answer alone.
    if (nm->item.mask & TVIF_CHILDREN) nm->item.cChildren = 1;
    // This flag in the answer tells the tree to store what it was given, so that it stops asking
    // for it.
    if (keep) nm->item.mask |= TVIF_DI_SETITEM;
    return 0;
  };
  TVINSERTSTRUCTW is;
  is.hParent = TVI_ROOT;
  is.hInsertAfter = TVI_LAST;
  is.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_CHILDREN;
  is.item.pszText = LPSTR_TEXTCALLBACKW;
  is.item.iImage = I_IMAGECALLBACK;
  is.item.cChildren = I_CHILDRENCALLBACK;
  is.item.lParam = 1;
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(TextOf(item), "asked");
  EXPECT_EQ(textAsks, 1);
  TVITEMW tv;
  tv.mask = TVIF_IMAGE;
  tv.hItem = item;
  SendMessage(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  EXPECT_EQ(tv.iImage, 5);
  EXPECT_EQ(imageAsks, 1);
  // The asked child flag gives the item a button.
  const RECT text = ItemRect(item, true);
  // There is no image list, so the button column is the 19 pixels of one indent in front of the
  // text. Four pixels into it is on the button.
  EXPECT_EQ(Hit(text.left - 19 + 4, (text.top + text.bottom) / 2).flags, TVHT_ONITEMBUTTON);
  // An answer the window may keep is asked once.
  keep = true;
  textAsks = 0;
  EXPECT_EQ(TextOf(item), "asked");
  EXPECT_EQ(TextOf(item), "asked");
  // The first read asks and stores the answer, and the second is served from the stored text.
  EXPECT_EQ(textAsks, 1);
  // Setting the callback again asks again.
  tv.mask = TVIF_TEXT;
  tv.pszText = LPSTR_TEXTCALLBACKW;
  // `tv` still names the item from the image query above. Putting the callback value back drops
  // the stored text, and the next read raises the count from 1 to 2.
  SendMessage(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  keep = false;
  TextOf(item);
  EXPECT_EQ(textAsks, 2);
}

TEST_F(TreeView, ExpandCollapseAndResetNotifyInOrder) {
  Create(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
  Fill();
  // Opening A and A2 before the table gives the first case a branch that can be closed, with A2a
  // showing.
  SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a));
  SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a2));
  struct Case {
    const char* what;
    std::function<void()> act;
    // A refusal is a nonzero answer to the "expanding" notification. The matching "expanded" or
    // "collapsed" must then be absent and the rows unchanged.
    bool refuse;  // the parent refuses expanding and collapsing
    std::vector<std::string> told;
    const char* shown;
  };
  // The cases run in order on one tree and each starts from what the last one left. A is already
  // closed when it is reset, so its case tells of deletions alone, while C is still open and first
  // tells that it collapses.
  const Case cases[] = {
      {"a refused collapse", [&] { SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(a2)); }, true,
       {"collapsing A2"}, "A A1 A2 A2a B C"},
      {"expand", [&] { SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(c)); }, false,
       {"expanding C", "expanded C"}, "A A1 A2 A2a B C C1"},
      {"expand an expanded item", [&] { SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(c)); },
       false, {}, "A A1 A2 A2a B C C1"},
      {"collapse moves the selection out",
       [&] {
         SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a2a));
         // The selection made one line above sends notifications of its own. They are cleared so
         // that the case compares what the collapse sends.
         notes.clear();
         SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(a));
       },
       false, {"collapsing A", "selchanging A", "selchanged A", "collapsed A"}, "A B C C1"},
      {"collapse-reset deletes the children, deepest first",
       [&] { SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(a)); }, false,
       {"delete A1", "delete A2a", "delete A2"}, "A B C C1"},
      {"collapse-reset of an open item",
       [&] { SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(c)); }, false,
       {"collapsing C", "collapsed C", "delete C1"}, "A B C"},
      {"toggle without children does nothing",
       [&] { SendMessage(tree, TVM_EXPAND, TVE_TOGGLE, reinterpret_cast<LPARAM>(b)); }, false, {}, "A B C"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    notes.clear();
    // Rebuilt for each case because it refers to the current `k`. The truth value becomes 1 for a
    // refused change and 0 otherwise.
    answer = [&](NMHDR* hdr) -> LRESULT { return k.refuse && hdr->code == TVN_ITEMEXPANDINGW; };
    k.act();
    EXPECT_EQ(Told(kStructure), k.told);
    EXPECT_EQ(Shown(), k.shown);
  }
  // Of the seven items the two resets deleted A1, A2a and A2, then C1, which leaves A, B and C.
  EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 3);
}

TEST_F(TreeView, DeletingMovesTheSelectionFirstAndDestroyingTellsEveryItem) {
  Create(TVS_HASBUTTONS | TVS_LINESATROOT);
  Fill();
  SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
  notes.clear();
  // A parent that, while told, deletes again what is going, or selects it,
  // changes nothing.
  std::vector<LRESULT> again;
  answer = [&](NMHDR* hdr) -> LRESULT {
    // Acts once, while A2a is being told. At that moment the deletion of A is under way and A2 and
    // A have not been told yet, so the nested calls hit items that are already going.
    if (hdr->code != TVN_DELETEITEMW || reinterpret_cast<NMTREEVIEWW*>(hdr)->itemOld.hItem != a2a) return 0;
    again.push_back(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
    again.push_back(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a2)));
    again.push_back(SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a2)));
    // The links must still hold during the notification: A2a can be asked for its parent and gets
    // A2.
    again.push_back(static_cast<LRESULT>(Next(TVGN_PARENT, a2a) == a2));
    return 0;
  };
  EXPECT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
  // The two nested deletions and the nested selection are refused, and the parent lookup is the
  // single TRUE.
  EXPECT_EQ(again, (std::vector<LRESULT>{FALSE, FALSE, FALSE, TRUE}));
  answer = nullptr;
  EXPECT_EQ(Told(kStructure),
            (std::vector<std::string>{"selchanging B", "selchanged B", "delete A1", "delete A2a", "delete A2",
                                      "delete A"}));
  EXPECT_EQ(Next(TVGN_CARET), b);
  EXPECT_FALSE(SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a))) << "a deleted item is gone";
  // From here the parent refuses each selection change. Deleting the selected B must succeed all
  // the same, since the selection may not point at an item that no longer exists.
  answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == TVN_SELCHANGINGW; };
  SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b));
  EXPECT_EQ(Next(TVGN_CARET), nullptr) << "a refused change cannot keep a deleted item selected";
  // The refusal also holds for the item that is left: C does not become selected in place of B.
  EXPECT_FALSE(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(c), TVIS_SELECTED));
  answer = nullptr;
  notes.clear();
  DestroyWindow(tree);
  // A with its branch and B are gone by now, so destroying the window has just C1 and C to tell,
  // the child before its parent.
  EXPECT_EQ(Told(kStructure), (std::vector<std::string>{"delete C1", "delete C"}));
}

TEST_F(TreeView, ItemRectsAndHitTestsAgree) {
  Create(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 4, 4);
  HIMAGELIST states = ImageList_Create(13, 13, ILC_COLOR32, 4, 4);
  // Gives the lists four blank images each. The pictures do not matter here, only the sizes of 16
  // and 13 pixels that the columns are computed from.
  ImageList_SetImageCount(images, 4);
  ImageList_SetImageCount(states, 4);
  Fill();
  SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  SendMessage(tree, TVM_SETIMAGELIST, TVSIL_STATE, reinterpret_cast<LPARAM>(states));
  SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a));
  TVITEMW st;
  st.mask = TVIF_STATE;
  st.hItem = a1;
  // State images are counted from 1 and 0 means none. A1 is therefore the single row with a
  // 13-pixel state column, which shows that the column takes no room elsewhere.
  st.state = INDEXTOSTATEIMAGEMASK(1);
  st.stateMask = TVIS_STATEIMAGEMASK;
  SendMessage(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&st));

  const int indent = static_cast<int>(SendMessage(tree, TVM_GETINDENT, 0, 0));
  const int h = static_cast<int>(SendMessage(tree, TVM_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(indent, 19);
  HDC dc = CreateCompatibleDC(nullptr);
  // The text is measured with the default GUI font, which the tree is expected to use while no
  // font has been set. Both the row height and the label widths depend on that match.
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetrics(dc, &tm);
  // A row is the font height plus 2 but at least 17. A font 13 high gives 17, and one 20 high
  // gives 22.
  EXPECT_EQ(h, std::max<int>(tm.tmHeight + 2, 17));
  auto width = [&](const Char* s) {
    SIZE e{};
    GetTextExtentPoint32W(dc, s, static_cast<int>(String(s).size()), &e);
    return static_cast<int>(e.cx);
  };
  struct Row {
    HTREEITEM item;
    const Char* text;
    int row, level, stateW;
  };
  // A is open and A2 is closed, so A2a takes no row and B follows as row 3. The last column is the
  // width of the state image.
  const Row rows[] = {{a, u"A", 0, 0, 0}, {a1, u"A1", 1, 1, 13}, {a2, u"A2", 2, 1, 0}, {b, u"B", 3, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(Utf8(r.text));
    const RECT whole = ItemRect(r.item, false), text = ItemRect(r.item, true);
    EXPECT_EQ(whole.top, r.row * h);
    EXPECT_EQ(whole.bottom, whole.top + h);
    EXPECT_EQ(whole.left, 0);
    EXPECT_EQ(whole.right, kTreeW);
    // Right edge of the item's button column. With lines at the root a top item already has one
    // column, so level 0 gives 19 and level 1 gives 38.
    const int levelX = indent * (r.level + 1);
    // State image, item image and one pixel of gap come before the text. A starts at 19 + 0 + 16 +
    // 1 = 36, and A1 at 38 + 13 + 16 + 1 = 68.
    EXPECT_EQ(text.left, levelX + r.stateW + 16 + 1);
    EXPECT_EQ(text.right, text.left + width(r.text) + 4);
    EXPECT_EQ(text.top, whole.top);
    const int y = whole.top + h / 2;
    struct Spot {
      int x;
      UINT flags;
    };
    const bool kids = r.item == a || r.item == a2;
    // The spots lie on both sides of each column's edge, so an edge that is off by one pixel
    // fails. An item without children has no button, and its button column counts as indent.
    std::vector<Spot> spots{{levelX - indent - 1, TVHT_ONITEMINDENT},
                            {levelX - indent, kids ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT},
                            {levelX - 1, kids ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT},
                            {text.left - 1, TVHT_ONITEMICON},
                            {levelX, r.stateW ? TVHT_ONITEMSTATEICON : TVHT_ONITEMICON},
                            {text.left, TVHT_ONITEMLABEL},
                            {text.right - 1, TVHT_ONITEMLABEL},
                            {text.right, TVHT_ONITEMRIGHT}};
    for (const Spot& s : spots) {
      // A top item has nothing left of its button column, so its first spot is at -1. That point
      // is outside the window and belongs to the checks further down.
      if (s.x < 0) continue;
      SCOPED_TRACE(s.x);
      const TVHITTESTINFO hit = Hit(s.x, y);
      EXPECT_EQ(hit.flags, s.flags);
      EXPECT_EQ(hit.hItem, r.item);
    }
  }
  DeleteDC(dc);
  struct Outside {
    int x, y;
    UINT flags;
  };
  // Five rows are shown, A, A1, A2, B and C, so a point at 5 * h + 1 is inside the window but
  // under the last one. A point beyond a corner carries both directions at once.
  for (const Outside& o : {Outside{10, 5 * h + 1, TVHT_NOWHERE}, Outside{10, -1, TVHT_ABOVE},
                           Outside{10, kTreeH, TVHT_BELOW}, Outside{-1, 5, TVHT_TOLEFT},
                           Outside{kTreeW, 5, TVHT_TORIGHT}, Outside{-1, -1, TVHT_TOLEFT | TVHT_ABOVE}}) {
    SCOPED_TRACE(o.x * 1000 + o.y);
    const TVHITTESTINFO hit = Hit(o.x, o.y);
    EXPECT_EQ(hit.flags, o.flags);
    EXPECT_EQ(hit.hItem, nullptr);
  }
  bool shown = true;
  // A2a exists but its parent A2 is closed, so the tree has to answer that there is no rectangle.
  ItemRect(a2a, true, &shown);
  EXPECT_FALSE(shown) << "an item in a closed branch has no rectangle";

  // A wider indent moves the text; without lines at the root a top item starts at 0.
  SendMessage(tree, TVM_SETINDENT, 25, 0);
  // A1 is at level 1: two indents of 25, the state image of 13, and 16 + 1 for the item image and
  // its gap, 80 in all.
  EXPECT_EQ(ItemRect(a1, true).left, 2 * 25 + 13 + 17);
  SetWindowLong(tree, GWL_STYLE, GetWindowLong(tree, GWL_STYLE) & ~TVS_LINESATROOT);
  // The root column is gone, so B's text comes right after its image and the gap, at 16 + 1.
  EXPECT_EQ(ItemRect(b, true).left, 17);
  EXPECT_EQ(Hit(3, ItemRect(b, false).top + 1).flags, TVHT_ONITEMICON);
  // The lists are taken out of the tree before they are destroyed, so that it holds no handle to a
  // list that is gone.
  SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
  SendMessage(tree, TVM_SETIMAGELIST, TVSIL_STATE, 0);
  ImageList_Destroy(images);
  ImageList_Destroy(states);
}

TEST_F(TreeView, ScrollingKeepsRectsAndHitsTogether) {
  Create(TVS_HASBUTTONS | TVS_LINESATROOT);
  std::vector<HTREEITEM> items;
  names.clear();
  for (int i = 0; i < 40; ++i) {
    names.push_back("item" + std::to_string(i));
    items.push_back(Add(TVI_ROOT, (String(u"item") + IntToStr(i)).c_str(), i + 1));
  }
  const int h = static_cast<int>(SendMessage(tree, TVM_GETITEMHEIGHT, 0, 0));
  const int page = static_cast<int>(SendMessage(tree, TVM_GETVISIBLECOUNT, 0, 0));
  RECT client;
  GetClientRect(tree, &client);
  // Only whole rows count as a page. With rows of 17 in a client height of 200 that is 11, and the
  // cut-off twelfth row is not included.
  EXPECT_EQ(page, client.bottom / h);
  EXPECT_TRUE(GetWindowLong(tree, GWL_STYLE) & WS_VSCROLL) << "more rows than fit show the scroll bar";
  SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(items[30]));
  // Scrolling down stops as soon as item 30 is the last whole row. With a page of 11 the first row
  // is then item 20.
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items[static_cast<std::size_t>(30 - page + 1)]);
  const RECT r = ItemRect(items[30], false);
  EXPECT_EQ(r.top, (page - 1) * h);
  EXPECT_EQ(Hit(5, r.top + 1).hItem, items[30]);
  SendMessage(tree, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items[0]);
  EXPECT_LT(ItemRect(items[30], false).top, 0 + kTreeH + 30 * h) << "an item scrolled away keeps a rectangle";
  SendMessage(tree, WM_VSCROLL, SB_BOTTOM, 0);
  // The last page ends exactly at item 39 with no empty rows below it. With a page of 11 it starts
  // at item 29.
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items[static_cast<std::size_t>(40 - page)]);
}

// Sorts by descending parameter. A positive result puts the first item after the second, so 1
// against 3 gives 2 and the item with 3 comes first. The third argument must be the value set in
// the TVSORTCB.
int CALLBACK_ByParamDown(LPARAM l1, LPARAM l2, LPARAM sort) {
  EXPECT_EQ(sort, 99);
  return static_cast<int>(l2 - l1);
}

TEST_F(TreeView, SortingOrdersTheChildrenOnly) {
  Create(TVS_HASBUTTONS | TVS_LINESATROOT);
  HTREEITEM top = Add(TVI_ROOT, u"top", 0);
  Add(top, u"b", 2);
  HTREEITEM c = Add(top, u"c", 3);
  // Both levels are filled out of order, so a sort that goes too deep or not deep enough shows in
  // one of the two lists.
  Add(top, u"a", 1);
  Add(c, u"y", 5);
  Add(c, u"x", 4);
  TVSORTCB cb;
  cb.hParent = top;
  cb.lpfnCompare = &CALLBACK_ByParamDown;
  cb.lParam = 99;
  EXPECT_TRUE(SendMessage(tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&cb)));
  EXPECT_EQ(Kids(top), "c b a");
  EXPECT_EQ(Kids(c), "y x") << "grandchildren keep their order";
  cb.lpfnCompare = nullptr;
  // Without a comparison function there is nothing to order by, and the call has to report
  // failure.
  EXPECT_FALSE(SendMessage(tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&cb)));
  // TRUE asks for recursion, so the children of c are sorted too, which the callback sort above
  // left alone.
  EXPECT_TRUE(SendMessage(tree, TVM_SORTCHILDREN, TRUE, reinterpret_cast<LPARAM>(top)));
  EXPECT_EQ(Kids(top), "a b c");
  EXPECT_EQ(Kids(c), "x y") << "sorting by text with recursion";
}

TEST_F(TreeView, CustomDrawAnswersDecideWhatTheWindowDraws) {
  // The tree never gets the focus in this test. TVS_SHOWSELALWAYS keeps the selection drawn
  // without it, and the highlight check below relies on that.
  Create(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS);
  Fill();
  SendMessage(tree, TVM_SETBKCOLOR, 0, RGB(255, 255, 255));
  SendMessage(tree, TVM_SETTEXTCOLOR, 0, RGB(0, 0, 0));
  SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b));
  // Every item shows image 0, a red square.
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
  {
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = 16;
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP square = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, square);
    RECT all{0, 0, 16, 16};
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // The square is taken out of the context before it goes into the list, since a bitmap selected
    // into a context cannot be used freely elsewhere.
    SelectObject(dc, old);
    DeleteDC(dc);
    // The red square becomes image 0, the one drawn for items inserted without an image of their
    // own. The list copies the pixels, so the bitmap can be deleted straight after.
    ASSERT_EQ(ImageList_Add(images, square, nullptr), 0);
    DeleteObject(square);
  }
  SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  struct Stage {
    DWORD stage;
    HTREEITEM item;
    UINT state;
    LPARAM lParam;
  };
  std::vector<Stage> stages;
  struct Case {
    const char* what;
    // `whole` answers the pre-paint of the window and `item` the pre-paint of each row. The second
    // matters only when the first asks for item notifications.
    LRESULT whole, item;
    bool textDrawn;
    int itemStages;  // item pre- and post-paints
    bool post;
  };
  // Fill leaves the branches closed, so three rows are painted. Asking for items gives 3 item
  // stages, and asking each of them for a post-paint as well gives 6.
  const Case cases[] = {
      {"default", CDRF_DODEFAULT, 0, true, 0, false},
      {"whole skipped", CDRF_SKIPDEFAULT, 0, false, 0, false},
      {"items asked, drawn", CDRF_NOTIFYITEMDRAW, CDRF_DODEFAULT, true, 3, false},
      {"items asked, skipped", CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT, CDRF_SKIPDEFAULT, false, 3, true},
      {"items with their post-paint", CDRF_NOTIFYITEMDRAW, CDRF_SKIPDEFAULT | CDRF_NOTIFYPOSTPAINT, false, 6, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    stages.clear();
    answer = [&](NMHDR* hdr) -> LRESULT {
      if (hdr->code != NM_CUSTOMDRAW) return 0;
      auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
      stages.push_back(Stage{cd->nmcd.dwDrawStage, reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec),
                             cd->nmcd.uItemState, cd->nmcd.lItemlParam});
      if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return k.whole;
      if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return k.item;
      return 0;
    };
    // The constructor paints, so `stages` is complete on the next line. The rectangles are read
    // afterwards and send no drawing notifications.
    PictureTreeView pic(tree);
    const RECT textB = ItemRect(b, true), textA = ItemRect(a, true);
    // Text is smoothed: its ink is dark grey rather than black.
    EXPECT_EQ(pic.Count(textA, [](COLORREF c) { return GetRValue(c) < 64 && GetRValue(c) == GetGValue(c); }) > 0,
              k.textDrawn)
        << "the label of A in black";
    EXPECT_EQ(pic.Count(textB, GetSysColor(COLOR_HIGHLIGHT)) > 0, k.textDrawn) << "the selected label";
    // The image is 16 wide and ends one pixel before the text, so it covers the columns from
    // text.left - 17 up to, but not including, text.left - 1.
    const RECT imageA{textA.left - 17, textA.top, textA.left - 1, textA.bottom};
    EXPECT_EQ(pic.Count(imageA, RGB(255, 0, 0)) > 0, k.textDrawn) << "the image of A";
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front().stage, CDDS_PREPAINT);
    int items = 0;
    for (const Stage& s : stages)
      if (s.stage & CDDS_ITEM) {
        ++items;
        // The rows shown are A, B and C, with parameters 1, 5 and 6 from Fill. The parent gets
        // them without asking the tree again.
        EXPECT_EQ(s.lParam, s.item == a ? 1 : (s.item == b ? 5 : 6));
        EXPECT_EQ((s.state & CDIS_SELECTED) != 0, s.item == b);
      }
    EXPECT_EQ(items, k.itemStages);
    // A final post-paint of the window arrives only when the answer to its pre-paint asked for
    // one. A post-paint of items does not bring it along.
    EXPECT_EQ(stages.back().stage == CDDS_POSTPAINT, k.post);
  }
  // A new text colour answered for an item is the colour its label is drawn in.
  answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.dwItemSpec == reinterpret_cast<DWORD_PTR>(a)) {
      // The colour is changed in the structure itself, which the tree reads back after the answer.
      // Only A is treated this way, so C has to stay free of red.
      cd->clrText = RGB(255, 0, 0);
      return CDRF_NEWFONT;
    }
    return 0;
  };
  PictureTreeView red(tree);
  // Smoothed edges mix the text colour with the background, so a range is tested rather than pure
  // red. The red image does not disturb the count, as the rectangles cover the labels alone.
  auto reddish = [](COLORREF c) { return GetRValue(c) > 128 && GetGValue(c) < 96; };
  EXPECT_GT(red.Count(ItemRect(a, true), reddish), 0);
  EXPECT_EQ(red.Count(ItemRect(c, true), reddish), 0);
  SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
  ImageList_Destroy(images);
}

TEST_F(TreeView, LinesAndButtonsAreDrawnInTheirColumns) {
  Create(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
  Fill();
  const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0), red = RGB(255, 0, 0);
  SendMessage(tree, TVM_SETBKCOLOR, 0, white);
  SendMessage(tree, TVM_SETTEXTCOLOR, 0, black);
  SendMessage(tree, TVM_SETLINECOLOR, 0, red);
  SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a));
  const int indent = static_cast<int>(SendMessage(tree, TVM_GETINDENT, 0, 0));
  const RECT rowA = ItemRect(a, false), rowA1 = ItemRect(a1, false), rowB = ItemRect(b, false);
  // Counts line-coloured pixels in a strip one pixel wide over a whole row, so a dotted line is
  // found as well as a solid one.
  auto column = [&](const PictureTreeView& pic, int x, const RECT& row) {
    return pic.Count(RECT{x, row.top, x + 1, row.bottom}, red);
  };
  // Looks at the middle of A's button column, x = 9 with an indent of 19. At dy = 0 it meets the
  // bar that plus and minus share, and at dy = -2 the upright that only a plus has.
  auto mark = [&](const PictureTreeView& pic, int dy) {  // a pixel of the plus or minus in A's button
    return pic.At(indent / 2, (rowA.top + rowA.bottom) / 2 + dy);
  };
  {
    PictureTreeView pic(tree);
    EXPECT_GT(column(pic, indent / 2, rowA1), 0) << "A's line passes A1's row on the way to B";
    // A1's line runs one indent further right than A's, at 19 + 9 = 28.
    EXPECT_GT(column(pic, indent + indent / 2, rowA1), 0) << "A1's own line";
    RECT belowC = ItemRect(c, false);
    // C is the last top item, so the line from above ends at its button. The strip starts 5 pixels
    // under the middle of the row to leave the button out.
    belowC.top = (belowC.top + belowC.bottom) / 2 + 5;  // under its button
    EXPECT_EQ(column(pic, indent / 2, belowC), 0) << "nothing goes on below the last item";
    EXPECT_GT(column(pic, indent / 2, rowB), 0);
    EXPECT_EQ(mark(pic, 0), black) << "the minus";
    EXPECT_EQ(mark(pic, -2), white) << "no upright: A is open";
  }
  SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(a));
  PictureTreeView pic(tree);
  EXPECT_EQ(mark(pic, -2), black) << "the plus of a closed item";
}

TEST_F(TreeView, LabelEditCommitsOrCancels) {
  Create(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS);
  Fill();
  // Kept in a named string because the table stores its c_str() pointer twice, as the typed and as
  // the expected text, and reads it throughout the loop.
  const std::string everything = StringToUtf8(AllTypedCharacters());
  struct Case {
    const char* what;
    bool refuseBegin;
    const char* typed;
    WPARAM endKey;
    LRESULT keep;
    const char* text;
    std::vector<std::string> told;
  };
  // The cases edit the same item one after another. "Bee" from the second case is what the refused
  // and the cancelled edit have to leave in place.
  const Case cases[] = {
      {"refused", true, "", 0, 0, "B", {"beginedit B"}},
      {"enter kept", false, "Bee", VK_RETURN, TRUE, "Bee", {"beginedit B", "endedit B"}},
      {"enter refused by the parent", false, "Zed", VK_RETURN, FALSE, "Bee", {"beginedit B", "endedit B"}},
      {"escape", false, "Nope", VK_ESCAPE, TRUE, "Bee", {"beginedit B", "endedit B"}},
      // Punctuation whose codes are those of keys ('!' PageUp, '-' Insert, '.' Delete) is text.
      {"every character", false, everything.c_str(), VK_RETURN, TRUE, everything.c_str(), {"beginedit B", "endedit B"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    notes.clear();
    // Starts as a value that is neither null nor ever followed. A null seen after Escape then
    // proves that the end notification came with no text, and not that it failed to come.
    const Char* ended = reinterpret_cast<const Char*>(1);
    String endedText;
    answer = [&](NMHDR* hdr) -> LRESULT {
      if (hdr->code == TVN_BEGINLABELEDITW) return k.refuseBegin;
      if (hdr->code == TVN_ENDLABELEDITW) {
        ended = reinterpret_cast<NMTVDISPINFOW*>(hdr)->item.pszText;
        // Copied at once, since the pointer belongs to the editor and the check runs after the
        // editor has been destroyed.
        if (ended) endedText = ended;
        return k.keep;
      }
      return 0;
    };
    HWND edit = reinterpret_cast<HWND>(SendMessage(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(b)));
    EXPECT_EQ(edit != nullptr, !k.refuseBegin);
    // The query has to agree with the returned handle in both outcomes: the editor while one is
    // open, null when the parent refused.
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0)), edit);
    if (edit) {
      EXPECT_EQ(GetFocus(), edit);
      EXPECT_EQ(Utf8(GetWindowText(edit)), TextOf(b));
      TypeText(Utf8ToString(k.typed));  // replaces the selected text
      PressKey(static_cast<int>(k.endKey));
      Pump();
      EXPECT_FALSE(IsWindow(edit));
      EXPECT_EQ(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0), 0);
      if (k.endKey == VK_ESCAPE) {
        EXPECT_EQ(ended, nullptr) << "a cancelled edit hands no text";
      } else {
        // The parent is shown the typed text before it decides, so this holds for the case it then
        // refuses too.
        EXPECT_EQ(Utf8(endedText), k.typed);
      }
    }
    EXPECT_EQ(TextOf(b), k.text);
    EXPECT_EQ(Told({TVN_BEGINLABELEDITW, TVN_ENDLABELEDITW}), k.told);
  }
}

// The editor's former procedure. A window procedure receives no object, so this and the two
// counters are globals, and the test resets the counters before it uses them.
WNDPROC gEditProc = nullptr;
int gSubclassedChars = 0;
int gSubclassedSizes = 0;
LRESULT CALLBACK_Subclass(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Counts only sizes that are not empty, so a message for a window of zero width and height is
  // left out.
  if (msg == WM_SIZE && lParam) ++gSubclassedSizes;
  if (msg == WM_CHAR) {
    ++gSubclassedChars;
    if (wParam == u'x') return 0;  // swallowed
  }
  // Everything else goes to the editor's own procedure. Without this call the editor would neither
  // take text nor paint.
  return CallWindowProc(gEditProc, wnd, msg, wParam, lParam);
}

TEST_F(TreeView, TheLabelEditorCanBeSubclassedAndACallbackTextIsSetBack) {
  Create(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS);
  names = {"cb"};
  String stored = u"old";
  String setBack;
  answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code == TVN_BEGINLABELEDITW) {
      // The editor already exists and can be queried while the parent is being asked whether
      // editing may begin. That is the moment a program has to hook it.
      HWND edit = reinterpret_cast<HWND>(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0));
      gEditProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CALLBACK_Subclass)));
    }
    if (hdr->code == TVN_GETDISPINFOW) {
      auto* nm = reinterpret_cast<NMTVDISPINFOW*>(hdr);
      if (nm->item.mask & TVIF_TEXT) {
        std::copy(stored.begin(), stored.end(), nm->item.pszText);
        nm->item.pszText[stored.size()] = 0;
      }
    }
    if (hdr->code == TVN_ENDLABELEDITW) return TRUE;
    // The item's text belongs to the parent, so an accepted edit arrives here instead of being
    // stored in the tree.
    if (hdr->code == TVN_SETDISPINFOW) setBack = reinterpret_cast<NMTVDISPINFOW*>(hdr)->item.pszText;
    return 0;
  };
  TVINSERTSTRUCTW is;
  is.hParent = TVI_ROOT;
  is.item.mask = TVIF_TEXT | TVIF_PARAM;
  is.item.pszText = LPSTR_TEXTCALLBACKW;
  is.item.lParam = 1;
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
  gSubclassedChars = 0;
  gSubclassedSizes = 0;
  HWND edit = reinterpret_cast<HWND>(SendMessage(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(item)));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtr(edit, GWLP_WNDPROC)), &CALLBACK_Subclass)
      << "the parent subclassed the editor while asked to begin";
  // The one counted size shows that the subclass was in place before the editor got its real size,
  // so a parent can watch or change that too.
  EXPECT_EQ(gSubclassedSizes, 1) << "the editor gets its size once the edit has begun";
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), item)
      << "the edited item is selected";
  RECT at;
  GetWindowRect(edit, &at);
  POINT corner{at.left, at.top};
  ScreenToClient(tree, &corner);
  const RECT text = ItemRect(item, true);
  // The editor sits one pixel outside the label on the left and at the top.
  EXPECT_EQ(corner.x, text.left - 1);
  EXPECT_EQ(corner.y, text.top - 1);
  const int before = at.right - at.left;
  TypeText(u"nxew");
  Pump();
  // All four characters reach the subclass, but the 'x' goes no further, so "nxew" ends up as
  // "new". The old label is gone because it was selected when the typing began.
  EXPECT_EQ(gSubclassedChars, 4);
  EXPECT_EQ(Utf8(GetWindowText(edit)), "new");
  TypeText(u" and a much longer label");
  Pump();
  GetWindowRect(edit, &at);
  EXPECT_GT(at.right - at.left, before) << "the editor grows with its text";
  // The left edge stays where it was measured, so adding the current width gives the right edge,
  // which may not pass the tree's width of 300.
  EXPECT_LE(corner.x + (at.right - at.left), kTreeW) << "inside the tree";
  SetFocus(parent);  // leaving the editor keeps the text
  Pump();
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(Utf8(setBack), "new and a much longer label") << "a callback text goes back to the parent";
}

TEST_F(TreeView, KeysMoveTheSelectionAndOpenAndCloseBranches) {
  Create(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
  Fill();
  // Keys go to the window with the focus, so without this the tree would not receive any of the
  // ones below.
  SetFocus(tree);
  SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
  struct Case {
    int vk;
    const char* selected;
    const char* shown;
  };
  // One continuous walk, each key starting from the state before it. The first Right opens A and
  // keeps the selection, and the second steps to its first child. Left works the same way back: it
  // closes A2, then goes up to A. All rows fit in the window, so page down goes to the last one,
  // and Up on the first row stays there.
  const Case cases[] = {
      {VK_RIGHT, "A", "A A1 A2 B C"},  {VK_RIGHT, "A1", "A A1 A2 B C"},     {VK_DOWN, "A2", "A A1 A2 B C"},
      {VK_ADD, "A2", "A A1 A2 A2a B C"}, {VK_LEFT, "A2", "A A1 A2 B C"},    {VK_LEFT, "A", "A A1 A2 B C"},
      {VK_SUBTRACT, "A", "A B C"},     {VK_END, "C", "A B C"},              {VK_MULTIPLY, "C", "A B C C1"},
      {VK_UP, "B", "A B C C1"},        {VK_HOME, "A", "A B C C1"},          {VK_NEXT, "C1", "A B C C1"},
      {VK_PRIOR, "A", "A B C C1"},     {VK_UP, "A", "A B C C1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.vk);
    PressKey(k.vk);
    Pump();
    EXPECT_EQ(TextOf(Next(TVGN_CARET)), k.selected);
    EXPECT_EQ(Shown(), k.shown);
  }
  notes.clear();
  // The walk ended on A with its branch closed, so Down goes to B with a single change.
  PressKey(VK_DOWN);
  Pump();
  ASSERT_EQ(Told({TVN_SELCHANGEDW}).size(), 1u);
  for (const Note& n : notes)
    if (n.code == TVN_SELCHANGEDW) {
      EXPECT_EQ(n.action, TVC_BYKEYBOARD);
    }
  // A refused change keeps the selection.
  answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == TVN_SELCHANGINGW; };
  // Down from B would select C, and the refusal has to leave B selected.
  PressKey(VK_DOWN);
  Pump();
  EXPECT_EQ(TextOf(Next(TVGN_CARET)), "B");
}

TEST_F(TreeView, MouseSelectsTogglesEditsAndDrags) {
  Create(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS);
  Fill();
  const RECT ta = ItemRect(a, true), tb = ItemRect(b, true);
  const int midA = (ta.top + ta.bottom) / 2, midB = (tb.top + tb.bottom) / 2;

  // A click on a label selects by mouse and tells the parent.
  ClickAt(tb.left + 2, midB);
  EXPECT_EQ(Next(TVGN_CARET), b);
  EXPECT_EQ(GetFocus(), tree);
  // The selection is told before the click, so a parent handling NM_CLICK already finds the new
  // item selected.
  EXPECT_EQ(Told({TVN_SELCHANGEDW, NM_CLICK}), (std::vector<std::string>{"selchanged B", "click"}));
  for (const Note& n : notes)
    if (n.code == TVN_SELCHANGEDW) {
      EXPECT_EQ(n.action, TVC_BYMOUSE);
    }

  // A click on the button toggles without selecting.
  notes.clear();
  // Ten pixels left of the text is about the middle of the 19-pixel button column.
  ClickAt(ta.left - 19 + 9, midA);
  EXPECT_TRUE(IsExpanded(a));
  EXPECT_EQ(Next(TVGN_CARET), b);
  EXPECT_EQ(Told(kStructure), (std::vector<std::string>{"expanding A", "expanded A"}));
  for (const Note& n : notes)
    if (n.code == TVN_ITEMEXPANDEDW) {
      EXPECT_EQ(n.action, TVE_EXPAND);
    }

  // A double click on a label toggles the branch, unless the parent answers it.
  const RECT tc = ItemRect(c, true);
  // C's rectangle is read only now, because opening A has put two rows above it.
  const int midC = (tc.top + tc.bottom) / 2;
  ClickAt(tc.left + 2, midC);
  // The test drives the clock itself. Fifty milliseconds is short enough for the next click to
  // complete a double click.
  FClock.Advance(50);
  ClickAt(tc.left + 2, midC);
  EXPECT_TRUE(IsExpanded(c));
  EXPECT_EQ(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0), 0) << "a double click edits nothing";
  // Goes well past the double-click time, so a label edit still waiting after the first click
  // would open now. It also keeps the next click from pairing with the last one.
  FClock.Advance(1000);
  Pump();
  EXPECT_EQ(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0), 0);
  answer = [](NMHDR* hdr) -> LRESULT { return hdr->code == NM_DBLCLK; };
  ClickAt(tc.left + 2, midC);
  FClock.Advance(50);
  ClickAt(tc.left + 2, midC);
  // C was open before these two clicks, so a toggle would have closed it.
  EXPECT_TRUE(IsExpanded(c)) << "an answered double click does not toggle";
  answer = nullptr;
  FClock.Advance(1000);
  Pump();

  // A single click on the selected label edits it once the double-click time has passed.
  ClickAt(tc.left + 2, midC);
  // The editor may not open right away, since the click could still turn out to be the first half
  // of a double click.
  EXPECT_EQ(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0), 0);
  FClock.Advance(GetDoubleClickTime() + 10);
  Pump();
  HWND edit = reinterpret_cast<HWND>(SendMessage(tree, TVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  // TRUE cancels the edit, so the label keeps its text and no editor is open when the drag begins.
  SendMessage(tree, TVM_ENDEDITLABELNOW, TRUE, 0);

  // Pressing on an item and moving away with the button down starts a drag.
  notes.clear();
  // Read again because B has moved down since `tb` was taken, when A was still closed.
  const RECT now = ItemRect(b, true);
  const POINT from = Screen(now.left + 2, (now.top + now.bottom) / 2);
  InjectMouseMove(from.x, from.y);
  InjectMouseButton(TMouseButtonId::Left, true, from.x, from.y);
  InjectMouseMove(from.x + 30, from.y + 20);
  InjectMouseButton(TMouseButtonId::Left, false, from.x + 30, from.y + 20);
  Pump();
  // A press that becomes a drag is not reported as a click, and B is named although the button
  // comes up elsewhere.
  EXPECT_EQ(Told({TVN_BEGINDRAGW, NM_CLICK}), (std::vector<std::string>{"begindrag B"}));
  // The button was released after the drag began, and the tree may not keep the mouse captured
  // past that.
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TreeView, RightClicksAndInfoTipsAskTheParent) {
  Create(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_INFOTIP);
  Fill();
  const RECT tb = ItemRect(b, true);
  const POINT at = Screen(tb.left + 2, (tb.top + tb.bottom) / 2);
  struct Case {
    const char* what;
    LRESULT answerRClick;
    int moveBy;  // with the button down
    std::vector<std::string> told;
    bool menu;  // the parent gets WM_CONTEXTMENU
  };
  const Case cases[] = {
      {"unanswered", 0, 0, {"rclick"}, true},
      {"answered", 1, 0, {"rclick"}, false},
      {"dragged", 0, 30, {"beginrdrag B"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    notes.clear();
    // Emptied so that a WM_CONTEXTMENU from an earlier case is not taken for one of this case.
    Log().clear();
    FClock.Advance(1000);  // no double click
    answer = [&](NMHDR* hdr) -> LRESULT { return hdr->code == NM_RCLICK ? k.answerRClick : 0; };
    InjectMouseMove(at.x, at.y);
    InjectMouseButton(TMouseButtonId::Right, true, at.x, at.y);
    // With moveBy at 0 this move goes to the same point and must not count as a drag. With 30 it
    // starts one, which replaces both the click and the menu.
    InjectMouseMove(at.x + k.moveBy, at.y + k.moveBy);
    InjectMouseButton(TMouseButtonId::Right, false, at.x + k.moveBy, at.y + k.moveBy);
    Pump();
    EXPECT_EQ(Told({NM_RCLICK, TVN_BEGINRDRAGW}), k.told);
    // The context menu request follows only a click that the parent left unanswered. A nonzero
    // answer to NM_RCLICK means the parent has dealt with it.
    EXPECT_EQ(!Logged(WM_CONTEXTMENU, parent).empty(), k.menu);
  }
  // Moving onto an item asks for its tip once.
  notes.clear();
  const RECT ta = ItemRect(a, true);
  // Two points lie on A and one on B. The second move stays on the same item and must not ask
  // again.
  for (const POINT p :
       {Screen(ta.left + 2, ta.top + 2), Screen(ta.left + 4, ta.top + 3), Screen(tb.left + 2, tb.top + 2)}) {
    InjectMouseMove(p.x, p.y);
    Pump();
  }
  EXPECT_EQ(Told({TVN_GETINFOTIPW}), (std::vector<std::string>{"infotip A", "infotip B"}));
}

TEST_F(TreeView, StylesForRowSelectionSingleExpansionAndHotTracking) {
  Create(TVS_HASBUTTONS | TVS_LINESATROOT);
  Fill();
  SetFocus(tree);
  // Clicks 20 pixels past the end of the label and returns the selected item. The clock is moved
  // on first, because both uses click the same spot and would otherwise make a double click.
  auto selectedAfterClickRightOf = [&](HTREEITEM item) {
    const RECT t = ItemRect(item, true);
    FClock.Advance(1000);
    ClickAt(t.right + 20, (t.top + t.bottom) / 2);
    return Next(TVGN_CARET);
  };
  EXPECT_EQ(selectedAfterClickRightOf(b), nullptr) << "right of the label is not the item";
  SetWindowLong(tree, GWL_STYLE, GetWindowLong(tree, GWL_STYLE) | TVS_FULLROWSELECT);
  EXPECT_EQ(selectedAfterClickRightOf(b), b) << "with full-row selection it is";

  // With single expansion the item selected by the user opens and its open siblings close.
  SetWindowLong(tree, GWL_STYLE, GetWindowLong(tree, GWL_STYLE) | TVS_SINGLEEXPAND);
  // Opens C by message so that there is an open sibling to close. Home then selects A as a user
  // would, and the rows show A open and C closed again.
  SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(c));
  PressKey(VK_HOME);
  Pump();
  EXPECT_EQ(Shown(), "A A1 A2 B C");
  SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(c));
  EXPECT_EQ(Shown(), "A A1 A2 B C") << "a selection by message opens nothing";

  // Hot tracking marks the item under the mouse for custom drawing, until the mouse leaves.
  SetWindowLong(tree, GWL_STYLE, GetWindowLong(tree, GWL_STYLE) | TVS_TRACKSELECT);
  std::vector<HTREEITEM> hot;
  answer = [&](NMHDR* hdr) -> LRESULT {
    if (hdr->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    // Collects the rows painted as hot. Rows are asked for because the answer to the window's
    // pre-paint requests item notifications.
    if (cd->nmcd.uItemState & CDIS_HOT) hot.push_back(reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec));
    return 0;
  };
  const RECT tb = ItemRect(b, true);
  const POINT over = Screen(tb.left + 2, tb.top + 2);
  InjectMouseMove(over.x, over.y);
  Pump();
  // Pumping may have painted the window already, so the list is emptied to hold just what the next
  // picture draws.
  hot.clear();
  { PictureTreeView pic(tree); }
  EXPECT_EQ(hot, std::vector<HTREEITEM>{b});
  // x is 20 + 300 + 40 = 360, to the right of the tree but still over the 400-wide parent.
  InjectMouseMove(kTreeX + kTreeW + 40, kTreeY);
  Pump();
  hot.clear();
  { PictureTreeView pic(tree); }
  EXPECT_TRUE(hot.empty());
}

TEST_F(TreeView, AFontSetByMessageSizesRowsAndLabels) {
  Create(TVS_HASBUTTONS | TVS_LINESATROOT);
  Fill();
  const int small = static_cast<int>(SendMessage(tree, TVM_GETITEMHEIGHT, 0, 0));
  const RECT before = ItemRect(b, true);
  LOGFONTW lf{};
  GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // A negative height is a character height, so doubling it gives a font about twice as large, -11
  // becoming -22. Any other value is replaced by a fixed -24.
  lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight * 2 : -24;
  HFONT big = CreateFontIndirect(&lf);
  SendMessage(tree, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, big);
  TEXTMETRICW tm{};
  GetTextMetrics(dc, &tm);
  SIZE e{};
  GetTextExtentPoint32W(dc, u"B", 1, &e);
  DeleteDC(dc);
  EXPECT_EQ(SendMessage(tree, TVM_GETITEMHEIGHT, 0, 0), tm.tmHeight + 2);
  // The small row is already at least 17 high, so a larger one shows that the font and not the
  // minimum sets the height.
  EXPECT_GT(tm.tmHeight + 2, small);
  const RECT after = ItemRect(b, true);
  // The branches are closed, so B is directly under A and starts one row down.
  EXPECT_EQ(after.top, tm.tmHeight + 2) << "the second row";
  EXPECT_EQ(after.right - after.left, e.cx + 4);
  EXPECT_GT(after.right - after.left, before.right - before.left);
  // The tree is put back to its default font before the big one is deleted, so that it is not left
  // with a dead handle.
  SendMessage(tree, WM_SETFONT, 0, FALSE);
  DeleteObject(big);
}

TEST_F(TreeView, AParentMayDestroyTheTreeWhileTold) {
  struct Case {
    const char* what;
    // Each notification comes from the middle of a different piece of the tree's own work, which
    // has to stop touching the window once the call returns.
    UINT on;  // the notification the parent destroys the tree in
    std::function<void()> act;
  };
  const Case cases[] = {
      {"a click", NM_CLICK, [&] {
         const RECT t = ItemRect(b, true);
         ClickAt(t.left + 2, (t.top + t.bottom) / 2);
       }},
      {"a key", TVN_SELCHANGEDW, [&] {
         SetFocus(tree);
         // Nothing is selected in the new tree, so this key causes a first selection change.
         PressKey(VK_DOWN);
         Pump();
       }},
      {"a button", TVN_ITEMEXPANDEDW, [&] {
         const RECT t = ItemRect(a, true);
         ClickAt(t.left - 10, (t.top + t.bottom) / 2);
       }},
      {"a deletion", TVN_DELETEITEMW, [&] { SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case gets a new tree, since the one before has been destroyed. Fill then renews the
    // item handles that the actions read through the fixture.
    Create(TVS_HASBUTTONS | TVS_LINESATROOT);
    Fill();
    notes.clear();
    FClock.Advance(1000);
    HWND gone = tree;
    // `gone` is captured by value to stay tied to this round's window. Destroying it sends delete
    // notifications through this same handler, and the IsWindow test keeps it from destroying a
    // window that no longer exists.
    answer = [&, gone](NMHDR* hdr) -> LRESULT {
      if (hdr->code == k.on && IsWindow(gone)) DestroyWindow(gone);
      return 0;
    };
    k.act();
    EXPECT_FALSE(IsWindow(gone));
    std::vector<std::string> deleted = Told({TVN_DELETEITEMW});
    // The order depends on where the destruction broke in: deleting A begins with its branch.
    // Sorting leaves the question that matters, that each of the seven items is told exactly once.
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (std::vector<std::string>{"delete A", "delete A1", "delete A2", "delete A2a", "delete B",
                                                 "delete C", "delete C1"}))
        << "each item told once";
    // Dropped at the end of the round because it refers to `k`, which ends with it.
    answer = nullptr;
  }
}

TEST_F(TreeView, RedrawOffHoldsPaintingAndDragImagesAreMade) {
  Create(TVS_HASBUTTONS | TVS_LINESATROOT);
  Fill();
  // Paints what is pending first. Otherwise the update region left by Fill would still be there,
  // and the check after the insertion would fail for that reason.
  UpdateWindow(tree);
  SendMessage(tree, WM_SETREDRAW, FALSE, 0);
  Add(TVI_ROOT, u"more");
  RECT update;
  EXPECT_FALSE(GetUpdateRect(tree, &update, FALSE)) << "no repainting while redrawing is off";
  SendMessage(tree, WM_SETREDRAW, TRUE, 0);
  // Turning redrawing on again marks the tree for painting, so the item added meanwhile will
  // appear.
  EXPECT_TRUE(GetUpdateRect(tree, &update, FALSE));

  // The old colour is returned, and -1 stands for none set, in which case the system's window
  // colour is used.
  EXPECT_EQ(SendMessage(tree, TVM_SETBKCOLOR, 0, RGB(1, 2, 3)), static_cast<LRESULT>(-1));
  EXPECT_EQ(SendMessage(tree, TVM_GETBKCOLOR, 0, 0), RGB(1, 2, 3));
  PictureTreeView pic(tree);
  // The corner is far below the few rows, so it shows the plain background.
  EXPECT_EQ(pic.At(kTreeW - 2, kTreeH - 2), RGB(1, 2, 3));

  HIMAGELIST drag =
      reinterpret_cast<HIMAGELIST>(SendMessage(tree, TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(b)));
  ASSERT_NE(drag, nullptr);
  int w = 0, h = 0;
  ImageList_GetIconSize(drag, &w, &h);
  const RECT t = ItemRect(b, true);
  // No image list is set, so the drag image is exactly as large as the label.
  EXPECT_EQ(w, t.right - t.left);
  EXPECT_EQ(h, t.bottom - t.top);
  EXPECT_EQ(ImageList_GetImageCount(drag), 1);
  // The list made for the drag belongs to the caller, who has to destroy it.
  ImageList_Destroy(drag);
  // Without an item there is nothing to picture, and the answer is a null list.
  EXPECT_EQ(SendMessage(tree, TVM_CREATEDRAGIMAGE, 0, 0), 0);
}

}  // namespace
