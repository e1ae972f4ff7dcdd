// How the Keyflow tree view paints its nodes, read back from the window's
// pixels with a pinned font: selection and multi-selection colours, hot and
// link text, images and the image-less node, check boxes and radio buttons
// against the frame controls drawn alone, expand buttons, dotted lines, the
// bold highlight width and the text-drawing event.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "keyflow/edits/kftreeview.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Messages.h"
#include "tests/klx/edits/KLXPythonSupport.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

std::string U8String(const String& s) { return StringToUtf8(s); }
constexpr int kStateSlot = 16;  // the built-in state list's width

// Holds one tree and one edit for the tests below. Column, CentreY and LineX recompute where the
// tree puts its lines, buttons and boxes from the node rectangles, so a change to the painted
// geometry has to be repeated here.
class KfTreeViewDraw : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    tree = Make<TkfTreeView>();
    tree->GetFont()->SetName(u"DejaVu Sans");
    tree->GetFont()->SetSize(8);
    tree->SetBounds(10, 10, 300, 200);
    // The edit is somewhere for the focus to go when a test needs the tree unfocused. It starts at
    // y 220, below the tree's bottom edge at 210, so it covers none of the pixels read.
    other = Make<TEdit>();
    other->SetBounds(10, 220, 100, 24);
    Pump();
  }
  TkfTreeNode* Add(const char* text, TkfTreeNode* parent = nullptr) {
    return parent ? tree->GetItems()->AddChild(parent, S(text)) : tree->GetItems()->Add(nullptr, S(text));
  }
  // Changes one option and writes the whole set back, so the options set earlier in a test stay as
  // they were.
  void SetOption(TkfTreeViewOption o, bool on) {
    TkfTreeViewOptions options = tree->GetOptions();
    if (on) options.Include(o);
    else options.Exclude(o);
    tree->SetOptions(options);
  }
  // The column left of the node's state slot and image; its button and line sit in it.
  TRect Column(TkfTreeNode* n, bool stateSlot) {
    // Works leftwards from the text rectangle: past the 16 pixel state slot if the node has one,
    // then one indent further. A node's own image is not subtracted, so this fits only nodes
    // without one.
    const TRect t = n->DisplayRect(true);
    const int right = t.left - (stateSlot ? kStateSlot : 0);
    return TRect{right - tree->GetIndent(), t.top, right, t.bottom};
  }
  // The offset from the row's top is rounded up to an even number: a height of 17 gives 8, and a
  // height of 15 gives 7 + 1 = 8.
  static int CentreY(const TRect& r) { return r.top + r.Height() / 2 + ((r.Height() / 2) % 2); }
  // Takes a rectangle from Column. A row 16 high gives min(4 + 2, 6), so the line is at left + 7;
  // a row 12 high gives min(3 + 2, 6), so left + 6.
  static int LineX(const TRect& c) { return c.left + 1 + std::min(c.Height() / 4 + 2, 6); }
  // Whether any pixel of the rectangle has the colour.
  bool Shows(const TRect& r, TColor color) {
    // Pumping here lets callers change an option and ask at once. The match is exact, so a blended
    // glyph edge does not count, and an empty rectangle yields false.
    Pump();
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (Pixel(tree, x, y) == Argb(color)) return true;
    return false;
  }
  TkfTreeView* tree = nullptr;
  TEdit* other = nullptr;
};

TEST_F(KfTreeViewDraw, SelectionColoursFollowFocusAndOptions) {
  struct Case {
    const char* name;
    bool focused, hideSelection;
    TColor inactive;
    TColor expected;
  };
  // Focus wins over both other settings. Without it, hiding leaves the window colour, and showing
  // uses the inactive colour, except that an inactive colour equal to the window's would be
  // invisible and gray is expected instead.
  const std::vector<Case> cases = {
      {"focused", true, true, clBtnFace, clHighlight},
      {"unfocused, hidden", false, true, clBtnFace, clWindow},
      {"unfocused, shown", false, false, clBtnFace, clBtnFace},
      {"unfocused, inactive colour is the control's", false, false, clWindow, clGray},
  };
  TkfTreeNode* a = Add("alpha");
  Add("beta");
  a->SetSelected(true);
  // All cases share one tree, so each sets the option, the colour and the focus again and nothing
  // carries over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetOption(kftvoHideSelection, c.hideSelection);
    tree->SetInactiveFocusColor(c.inactive);
    if (c.focused) tree->SetFocus();
    else other->SetFocus();
    Pump();
    tree->Invalidate();
    const TRect t = a->DisplayRect(true);
    // The text begins two pixels into the rectangle, so left + 1 reads the background and not a
    // glyph.
    EXPECT_EQ(Pixel(tree, t.left + 1, (t.top + t.bottom) / 2), Argb(c.expected));
  }
}

TEST_F(KfTreeViewDraw, MultiSelectedNodesAreHighlightedWithoutFocus) {
  TkfTreeNode* a = Add("alpha");
  TkfTreeNode* b = Add("beta");
  tree->GetMultiSelectAttributes()->SetMultiSelectCheckbox(false);
  tree->GetMultiSelectAttributes()->SetEnabled(true);
  b->SetMultiSelected(true);
  other->SetFocus();
  Pump();
  const TRect ta = a->DisplayRect(true), tb = b->DisplayRect(true);
  // Unlike a single selection, which loses the highlight colour when the focus leaves, a
  // multi-selected node keeps it while the edit has the focus.
  EXPECT_EQ(Pixel(tree, tb.left + 1, (tb.top + tb.bottom) / 2), Argb(clHighlight));
  EXPECT_EQ(Pixel(tree, ta.left + 1, (ta.top + ta.bottom) / 2), Argb(clWindow));
  EXPECT_TRUE(Shows(tb, clHighlightText));
}

TEST_F(KfTreeViewDraw, HotAndLinkTextIsBlueUnlessSelectedAndFocused) {
  SetOption(kftvoAutoURL, true);
  TkfTreeNode* plain = Add("plain");
  TkfTreeNode* link = Add("link");
  link->SetStringData(u"file:///tmp");
  other->SetFocus();
  Pump();
  EXPECT_TRUE(Shows(link->DisplayRect(true), clBlue));
  EXPECT_FALSE(Shows(plain->DisplayRect(true), clBlue));
  // The link is now both selected and in a focused tree, the one combination where the highlight
  // text colour replaces blue.
  link->SetSelected(true);
  tree->SetFocus();
  Pump();
  EXPECT_FALSE(Shows(link->DisplayRect(true), clBlue)) << "selected in a focused control";
  EXPECT_TRUE(Shows(link->DisplayRect(true), clHighlightText));

  // Hot tracking: the node under the pointer.
  SetOption(kftvoAutoURL, false);
  // Links are switched off first, so blue on the plain node can only come from the pointer being
  // over it.
  SetOption(kftvoHotTrack, true);
  other->SetFocus();
  const TRect t = plain->DisplayRect(true);
  // The injected move takes screen coordinates, while DisplayRect is relative to the tree.
  const TPoint p = tree->ClientToScreen(TPoint{(t.left + t.right) / 2, (t.top + t.bottom) / 2});
  InjectMouseMove(p.x, p.y);
  Pump();
  EXPECT_TRUE(Shows(plain->DisplayRect(true), clBlue));
}

TEST_F(KfTreeViewDraw, ImagesAndTheImageLessNode) {
  auto images = std::make_unique<TCustomImageList>(nullptr, 16, 16);
  TBitmap red;
  red.SetSize(16, 16);
  red.GetCanvas()->GetBrush()->SetColor(clRed);
  red.GetCanvas()->FillRect(TRect{0, 0, 16, 16});
  images->Add(&red, nullptr);
  tree->SetImages(images.get());
  TkfTreeNode* with = Add("with");
  TkfTreeNode* without = Add("without");
  // An index of -2 gives up the image's space as well as the image, as the text position below
  // shows.
  without->SetImageIndex(-2);
  other->SetFocus();
  Pump();
  const TRect tw = with->DisplayRect(true), to = without->DisplayRect(true);
  EXPECT_EQ(to.left, tw.left - 17) << "the text starts where the image would be";
  // The 17 pixels before the text are 16 of image and a gap of 1; the gap is left out of the slot.
  const TRect imageSlot{tw.left - 17, tw.top, tw.left - 1, tw.bottom};
  EXPECT_TRUE(Shows(imageSlot, clRed));
  const TRect row = without->DisplayRect(false);
  EXPECT_FALSE(Shows(row, clRed));
  // The list is destroyed when the test body ends, while the tree belongs to the fixture, so it is
  // detached first.
  tree->SetImages(nullptr);
}

TEST_F(KfTreeViewDraw, StateImagesFillTheStateSlot) {
  auto states = std::make_unique<TCustomImageList>(nullptr, 12, 12);
  // The order fixes the indices used below: white is 0, red is 1 and lime is 2.
  for (TColor c : {clWhite, clRed, clLime}) {
    TBitmap square;
    square.SetSize(12, 12);
    square.GetCanvas()->GetBrush()->SetColor(c);
    square.GetCanvas()->FillRect(TRect{0, 0, 12, 12});
    states->Add(&square, nullptr);
  }
  tree->SetStateImages(states.get());
  TkfTreeNode* red = Add("red");
  red->SetStateIndex(1);
  TkfTreeNode* lime = Add("lime");
  lime->SetStateIndex(2);
  // This node gets no state index, so it reserves no slot and its text position is the baseline
  // for the others.
  TkfTreeNode* none = Add("none");
  other->SetFocus();
  Pump();
  const TRect tr = red->DisplayRect(true), tn = none->DisplayRect(true);
  EXPECT_EQ(tr.left, tn.left + 12) << "a slot as wide as the state images";
  EXPECT_TRUE(Shows(TRect{tr.left - 12, tr.top, tr.left, tr.bottom}, clRed));
  const TRect tl = lime->DisplayRect(true);
  EXPECT_TRUE(Shows(TRect{tl.left - 12, tl.top, tl.left, tl.bottom}, clLime));
  EXPECT_FALSE(Shows(none->DisplayRect(false), clRed));

  // Taken away, the built-in slot comes back and the nodes stay.
  tree->SetStateImages(nullptr);
  Pump();
  EXPECT_EQ(U8String(tree->GetItems()->GetFirstNode()->GetText()), "red");
  TkfTreeNode* first = tree->GetItems()->GetFirstNode();
  EXPECT_FALSE(Shows(first->DisplayRect(false), clRed));

  // A state list of one image stands for the built-in check boxes: painting empties it.
  auto single = std::make_unique<TCustomImageList>(nullptr, 16, 16);
  TBitmap one;
  one.SetSize(16, 16);
  single->Add(&one, nullptr);
  tree->SetStateImages(single.get());
  tree->Invalidate();
  Pump();
  EXPECT_EQ(single->GetCount(), 0);
  // The list must be detached before it goes out of scope, since the tree outlives it.
  tree->SetStateImages(nullptr);
}

TEST_F(KfTreeViewDraw, CheckBoxesMatchTheFrameControlTheirStateNames) {
  struct Case {
    const char* name;
    TkfTreeViewCheckboxType kind;
    bool checked, grayed, flat;
    UINT flags;
  };
  // Checked, grayed and flat each add one flag of their own, independently of the others, and the
  // node's kind picks the button shape.
  const std::vector<Case> cases = {
      {"unchecked", kftvctCheckbox, false, false, false, DFCS_BUTTONCHECK},
      {"checked", kftvctCheckbox, true, false, false, DFCS_BUTTONCHECK | DFCS_CHECKED},
      {"grayed", kftvctCheckbox, false, true, false, DFCS_BUTTONCHECK | DFCS_INACTIVE},
      {"grayed and checked", kftvctCheckbox, true, true, false, DFCS_BUTTONCHECK | DFCS_INACTIVE | DFCS_CHECKED},
      {"flat", kftvctCheckbox, true, false, true, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_FLAT},
      {"radio", kftvctRadioGroup, true, false, false, DFCS_BUTTONRADIO | DFCS_CHECKED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tree->GetItems()->Clear();
    SetOption(kftvoFlatCheckBoxes, c.flat);
    TkfTreeNode* n = Add("node");
    n->SetCheckboxType(c.kind);
    n->SetChecked(c.checked);
    n->SetGrayed(c.grayed);
    other->SetFocus();
    Pump();
    const TRect col = Column(n, true);
    // For a row 16 high this is min(8 / 2 + 2, 6) = 6, so the box is 2 * 6 + 1 = 13 pixels square
    // and starts one pixel inside the state slot.
    const int b = std::min((col.Height() / 2) / 2 + 2, 6);
    const int cy = CentreY(col);
    const TRect box{col.right + 1, cy - b, col.right + 2 + 2 * b, cy + b + 1};
    // The same frame control drawn alone on the control's background.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen's DC because a new memory DC holds a monochrome bitmap,
    // and one compatible with it would lose the colours.
    HBITMAP bmp = CreateCompatibleBitmap(screen, box.Width(), box.Height());
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, box.Width(), box.Height()};
    HBRUSH bk = CreateSolidBrush(ColorToRGB(clWindow));
    FillRect(dc, &all, bk);
    DeleteObject(bk);
    DrawFrameControl(dc, &all, DFC_BUTTON, c.flags);
    // Differences are counted so that a mismatch gives one failure with its size, not one for each
    // pixel.
    int differing = 0;
    for (int y = 0; y < box.Height(); ++y)
      for (int x = 0; x < box.Width(); ++x) {
        const COLORREF want = GetPixel(dc, x, y);
        // A COLORREF keeps red in its low byte, whereas Pixel returns ARGB, so red and blue change
        // places: 0x00336699 becomes 0xFF996633.
        const std::uint32_t argb = 0xFF000000u | (want & 0xFF) << 16 | (want & 0xFF00) | (want >> 16 & 0xFF);
        if (Pixel(tree, box.left + x, box.top + y) != argb) ++differing;
      }
    EXPECT_EQ(differing, 0);
    // The bitmap has to leave the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
}

TEST_F(KfTreeViewDraw, ExpandButtonsAndDottedLines) {
  // Red appears nowhere else in this tree, so each red pixel found belongs to a line.
  tree->SetLineColor(clRed);
  TkfTreeNode* a = Add("a");
  TkfTreeNode* a1 = Add("a1", a);
  Add("a2", a);
  TkfTreeNode* b = Add("b");
  other->SetFocus();
  Pump();
  const TRect col = Column(a, false);
  const int x = LineX(col), y = CentreY(col);
  // For a row up to 17 high, half is 8 / 2 = 4 and arm is 2: a box of 9 pixels, probed two pixels
  // left of and above its centre.
  const int half = std::max(col.Height() / 2, 8) / 2, arm = half / 2;
  const TRect box{x - half, y - half, x + half + 1, y + half + 1};
  // Collapsed: a framed white box with a plus.
  EXPECT_EQ(Pixel(tree, box.left, box.top), Argb(clBtnShadow));
  EXPECT_EQ(Pixel(tree, box.left + 1, box.top + 1), Argb(clWhite));
  EXPECT_EQ(Pixel(tree, box.left + arm, y), Argb(clBlack));
  EXPECT_EQ(Pixel(tree, x, box.top + arm), Argb(clBlack));
  a->Expand(false);
  Pump();
  EXPECT_EQ(Pixel(tree, box.left + arm, y), Argb(clBlack));
  EXPECT_EQ(Pixel(tree, x, box.top + arm), Argb(clWhite)) << "a minus once open";

  // Lines: every other pixel down the root column, and across to each child.
  const TRect rowB = b->DisplayRect(false);
  // Measured after the expansion, because opening a moved b down by two rows.
  const TRect colB = Column(b, false);
  const int bx = LineX(colB);
  EXPECT_EQ(Pixel(tree, bx, rowB.top), Argb(clRed));
  EXPECT_NE(Pixel(tree, bx, rowB.top + 1), Argb(clRed));
  const TRect rowA1 = a1->DisplayRect(false);
  EXPECT_EQ(Pixel(tree, bx, rowA1.top), Argb(clRed)) << "a has a next sibling: its line runs past a1";
  const TRect colA1 = Column(a1, false);
  // From the column's right edge (under the label's background there) to the child's line.
  const int ya1 = CentreY(colA1);
  EXPECT_EQ(Pixel(tree, colA1.right - 2, ya1), Argb(clRed));
  EXPECT_NE(Pixel(tree, colA1.right - 1, ya1), Argb(clRed));
  EXPECT_EQ(Pixel(tree, LineX(colA1) + 2, ya1), Argb(clRed));
  // The horizontal line starts at the child's vertical line, so nothing is drawn to the left of
  // it.
  EXPECT_NE(Pixel(tree, LineX(colA1) - 2, ya1), Argb(clRed));

  // Without lines and buttons, the column stays empty.
  SetOption(kftvoShowLines, false);
  SetOption(kftvoShowButtons, false);
  EXPECT_FALSE(Shows(TRect{0, rowB.top, col.right, rowB.bottom}, clRed));
  // The box position found at the start still holds, as a is the first row and expanding it moved
  // only the rows below.
  EXPECT_FALSE(Shows(box, clBtnShadow));
}

TEST_F(KfTreeViewDraw, ATextWiderThanTheClientEndsInAnEllipsis) {
  const String text = u"a node text far wider than the three hundred pixels this tree has for it";
  TkfTreeNode* n = tree->GetItems()->Add(nullptr, text);
  other->SetFocus();
  Pump();
  const TRect t = n->DisplayRect(true);
  const int clientRight = tree->GetClientWidth();
  // Without overflow there would be no ellipsis to compare, so the test stops here.
  ASSERT_GT(t.right, clientRight);
  // The same text drawn alone into the visible part of its rectangle.
  RECT r{0, 0, clientRight - (t.left + 2), t.Height() - 2};
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, r.right, r.bottom);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HBRUSH bk = CreateSolidBrush(ColorToRGB(clWindow));
  FillRect(dc, &r, bk);
  DeleteObject(bk);
  HGDIOBJ oldFont = SelectObject(dc, tree->GetFont()->GetHandle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(tree->GetFont()->GetColor()));
  // DrawTextEx takes a writable buffer, which the const string cannot supply.
  String copy = text;
  DrawTextEx(dc, copy.data(), static_cast<int>(copy.size()), &r, DT_NOPREFIX | DT_END_ELLIPSIS, nullptr);
  int differing = 0;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x) {
      const COLORREF want = GetPixel(dc, x, y);
      const std::uint32_t argb = 0xFF000000u | (want & 0xFF) << 16 | (want & 0xFF00) | (want >> 16 & 0xFF);
      if (Pixel(tree, t.left + 2 + x, t.top + 1 + y) != argb) ++differing;
    }
  EXPECT_EQ(differing, 0);
  // The font handle still belongs to the tree's font, so it is only deselected; the bitmap and DC
  // made here are deleted.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST_F(KfTreeViewDraw, BoldTextWidensTheHighlightAndDrawTextCanTakeOver) {
  TkfTreeNode* a = Add("alpha beta");
  a->SetSelected(true);
  // The handler ignores which node it is given and changes the canvas font just before the text is
  // drawn.
  tree->OnCalcNodeAttributes = [this](TObject*, TkfTreeNode*, TkfItemStates) {
    tree->GetCanvas()->GetFont()->SetStyle(TFontStyles{fsBold});
  };
  tree->SetFocus();
  Pump();
  tree->Invalidate();
  TFont bold;
  bold.Assign(tree->GetFont());
  bold.SetStyle(TFontStyles{fsBold});
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bold.GetHandle());
  SIZE ext{};
  // Measured in bold separately, so that the expected width does not rest on the node's own
  // rectangle.
  GetTextExtentPoint32W(dc, u"alpha beta", 10, &ext);
  SelectObject(dc, old);
  DeleteDC(dc);
  const TRect t = a->DisplayRect(true);
  const int y = (t.top + t.bottom) / 2;
  // The highlight is the text plus two pixels on either side. With a text 60 wide it ends at left
  // + 64, so left + 62 is highlighted and left + 65 is not.
  const int right = t.left + ext.cx + 4;
  EXPECT_EQ(Pixel(tree, right - 2, y), Argb(clHighlight));
  EXPECT_EQ(Pixel(tree, right + 1, y), Argb(clWindow));
  EXPECT_TRUE(tree->GetCanvas()->GetFont()->OnChange) << "the canvas keeps following its font after a paint";
  EXPECT_TRUE(tree->GetCanvas()->GetBrush()->OnChange);

  // The text event may draw instead: background stays, text and focus rectangle go.
  tree->OnCalcNodeAttributes = nullptr;
  int calls = 0;
  tree->OnDrawText = [&](TObject*, TkfTreeNode* n, const TRect& r, TkfItemStates s, bool& defaultDrawing) {
    ++calls;
    EXPECT_EQ(n, a);
    EXPECT_TRUE(s.Contains(kfisSelected));
    EXPECT_TRUE(s.Contains(kfisFocused));
    EXPECT_EQ(r.left, t.left + 2);
    defaultDrawing = false;
  };
  tree->Invalidate();
  Pump();
  // The number of paints is not fixed, so only at least one call is required.
  EXPECT_GT(calls, 0);
  EXPECT_EQ(Pixel(tree, t.left + 1, y), Argb(clHighlight));
  EXPECT_FALSE(Shows(TRect{t.left + 1, t.top + 1, t.right - 1, t.bottom - 1}, clHighlightText));
}

}  // namespace
