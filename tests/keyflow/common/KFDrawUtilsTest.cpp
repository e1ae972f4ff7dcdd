// Drawing helpers, state probes, key helpers and rich text.
#include "keyflow/common/KFDrawUtils.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/Streams.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

// A container that counts as a grid by its class name.
class TCustomGrid : public TCustomControl {
  ORV_CLASS(TCustomGrid, TCustomControl)
 public:
  using TCustomControl::TCustomControl;
};
ORV_CLASS_IMPL(TCustomGrid, TCustomControl)

TEST(KFDrawUtils, DropDownArrowState) {
  const TControlState none{}, copy{csPaintCopy};
  // A disabled button is inactive even while it is down. A paint copy never shows as pressed, so
  // only an enabled button that is down in a live control gets the pushed, flat look.
  struct Case {
    TButtonState state;
    bool enabled;
    TControlState cs;
    UINT expected;
  } cases[] = {
      {bsDown, false, none, DFCS_SCROLLCOMBOBOX | DFCS_INACTIVE},
      {bsUp, false, none, DFCS_SCROLLCOMBOBOX | DFCS_INACTIVE},
      {bsUp, true, none, DFCS_SCROLLCOMBOBOX},
      {bsDown, true, copy, DFCS_SCROLLCOMBOBOX},
      {bsDown, true, none, DFCS_SCROLLCOMBOBOX | DFCS_PUSHED | DFCS_FLAT},
  };
  for (const auto& c : cases) EXPECT_EQ(kfDropDownArrowState(c.state, c.enabled, c.cs), c.expected);
}

TEST(KFDrawUtils, AlignedTextFormat) {
  EXPECT_EQ(kfAlignedTextFormat(taLeftJustify, 0, false), 0x840u);
  EXPECT_EQ(kfAlignedTextFormat(taRightJustify, 0, false), 0x842u);
  // Starting from the left-aligned 0x840, centring adds 1 and kfdtPrefix takes 0x800 away, which
  // leaves 0x041.
  EXPECT_EQ(kfAlignedTextFormat(taCenter, kfdtPrefix, false), 0x041u);
  EXPECT_EQ(kfAlignedTextFormat(taLeftJustify, kfdtWordBreak, false), 0x840u | DT_WORDBREAK);
  // The last argument set to true suppresses the word break; in the next check an end ellipsis
  // displaces it as well.
  EXPECT_EQ(kfAlignedTextFormat(taLeftJustify, kfdtWordBreak, true), 0x840u);
  EXPECT_EQ(kfAlignedTextFormat(taLeftJustify, kfdtWordBreak | kfdtEndEllipsis, false), 0x840u | DT_END_ELLIPSIS);
  EXPECT_EQ(kfAlignedTextFormat(taLeftJustify, kfdtSingleLineVCenter, false), 0x840u | DT_SINGLELINE | DT_VCENTER);
}

TEST(KFDrawUtils, EllipsisButtonDrawsThreeDots) {
  TBitmap bmp(17, 17);
  TCanvas* c = bmp.GetCanvas();
  c->GetBrush()->SetColor(clWhite);
  c->FillRect(Rect(0, 0, 17, 17));
  kfDrawEllipsisButton(c, Rect(0, 0, 17, 17), bsUp, true, true, true, {});
  // side 2, centre x 7, y 8: dots at 3, 7 and 11
  for (int x : {3, 4, 7, 8, 11, 12}) EXPECT_EQ(c->GetPixel(x, 8), clBlack) << x;
  // The pixels on either side of each dot must stay white, which pins the dots to a width of two.
  for (int x : {2, 5, 6, 9, 10, 13}) EXPECT_EQ(c->GetPixel(x, 8), clWhite) << x;
  // The brush is not set again, so this relies on the drawing call leaving it white.
  c->FillRect(Rect(0, 0, 17, 17));
  kfDrawEllipsisButton(c, Rect(0, 0, 17, 17), bsDown, true, true, true, {});
  EXPECT_EQ(c->GetPixel(3, 8), clWhite);  // pressed: one pixel right and down
  EXPECT_EQ(c->GetPixel(4, 9), clBlack);
}

TEST(KFDrawUtils, ProbesAndKeys) {
  // Scaling is relative to 96 dots per inch: 77 * 120 / 96 is 96.25, which gives 96, and the
  // negative size mirrors it.
  EXPECT_EQ(kfScaleByPPI(77, 120), 96);
  EXPECT_EQ(kfScaleByPPI(77, 96), 77);
  EXPECT_EQ(kfScaleByPPI(-77, 120), -96);
  // The major version sits in the upper 16 bits and the minor in the lower, so the limit lies
  // between 5.81 and 5.82.
  EXPECT_FALSE(kfComCtlVersionIsVistaStyle((5u << 16) | 81));
  EXPECT_TRUE(kfComCtlVersionIsVistaStyle((5u << 16) | 82));
  EXPECT_TRUE(kfComCtlVersionIsVistaStyle(6u << 16));
  for (int k : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_RETURN, 0x70, 0x87}) EXPECT_FALSE(kfIsEditKey(k)) << k;
  for (int k : {int('A'), int('5'), 0x60, 0x6F, VK_BACK, VK_SPACE, VK_DELETE, 0xBA})
    EXPECT_TRUE(kfIsEditKey(k)) << k;
  EXPECT_FALSE(kfUseThemes(nullptr));  // no visual styles on this platform
}

TEST(KFDrawUtils, PlacementByParentClassName) {
  auto form = std::make_unique<TForm>(nullptr);
  auto* grid = new TCustomGrid(form.get());
  grid->SetParent(form.get());
  auto* edit = new TEdit(form.get());
  edit->SetParent(grid);
  auto* loose = new TEdit(form.get());
  loose->SetParent(form.get());
  EXPECT_TRUE(kfIsInGrid(edit));
  // A grid as parent is not enough for a paint copy; this edit is not being painted as one.
  EXPECT_FALSE(kfIsGridPaintCopy(edit));
  EXPECT_FALSE(kfIsInGrid(loose));
  EXPECT_FALSE(kfIsInInspector(edit));
  EXPECT_FALSE(kfIsDesigning(edit));
}

TEST(KFDrawUtils, PostKeyWithShiftStateRestoresTheKeyboard) {
  auto form = std::make_unique<TForm>(nullptr);
  HWND wnd = form->GetHandle();
  BYTE before[256];
  GetKeyboardState(before);
  kfPostKeyWithShiftState(wnd, VK_TAB, VK_SHIFT);
  BYTE after[256];
  GetKeyboardState(after);
  // All 256 key states are compared, so a Shift left pressed after the call would show up here.
  EXPECT_EQ(std::vector<BYTE>(before, before + 256), std::vector<BYTE>(after, after + 256));
  MSG msg;
  std::vector<UINT> seen;
  // The filter takes in just the two key messages, so anything else waiting for the window stays
  // out of the comparison.
  while (PeekMessage(&msg, wnd, WM_KEYDOWN, WM_KEYUP, PM_REMOVE)) {
    EXPECT_EQ(msg.wParam, VK_TAB);
    EXPECT_EQ(msg.lParam, 1);
    seen.push_back(msg.message);
  }
  EXPECT_EQ(seen, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
}

TEST(KFDrawUtils, RichTextToPlainTextReusesStreamAndEdit) {
  auto form = std::make_unique<TForm>(nullptr);
  // Both pointers start as null: the first call creates the stream and the edit and hands them
  // back, and the second call works with the same edit. The buffer is input and output at once,
  // with the paragraph mark turned into a line break.
  TStringStream* stream = nullptr;
  TRichEdit* edit = nullptr;
  String buffer = uR"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Hallo\par Welt})";
  kfRichTextToPlainText(form.get(), buffer, stream, edit);
  EXPECT_EQ(buffer, u"Hallo\r\nWelt");
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(edit, nullptr);
  TRichEdit* first = edit;
  buffer = uR"({\rtf1 zwei})";
  kfRichTextToPlainText(form.get(), buffer, stream, edit);
  EXPECT_EQ(buffer, u"zwei");
  EXPECT_EQ(edit, first);
  EXPECT_FALSE(edit->GetVisible());
  // The stream is the caller's to free.
  delete stream;
}

}  // namespace

namespace {

TEST(KFDrawUtils, PictureMaskKeyPress) {
  auto form = std::make_unique<TForm>(nullptr);
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  const String pic = u"###-####";
  for (Char c : String(u"555")) {
    Char key = c;
    EXPECT_TRUE(kfPictureMaskKeyPress(edit, pic, true, key));
    // A key set to 0 has been dealt with: the function has changed the text itself, and the edit
    // must not insert the character again.
    EXPECT_EQ(key, 0);
  }
  // The third digit completes the group, so the hyphen follows without being typed and the caret
  // moves on to 4.
  EXPECT_EQ(edit->GetText(), u"555-");  // the literal is filled in
  EXPECT_EQ(edit->GetSelStart(), 4);
  Char key = u'x';
  EXPECT_TRUE(kfPictureMaskKeyPress(edit, pic, true, key));  // rejected: beep, nothing changes
  EXPECT_EQ(edit->GetText(), u"555-");
  EXPECT_EQ(key, 0);
  key = u'\b';
  // Backspace is left to the edit: the result is false and the key keeps its value.
  EXPECT_FALSE(kfPictureMaskKeyPress(edit, pic, true, key));
  EXPECT_EQ(key, u'\b');
  edit->SetSelStart(1);
  edit->SetSelLength(0);
  key = u'1';
  EXPECT_FALSE(kfPictureMaskKeyPress(edit, pic, true, key));  // inside the text: the caller's
  EXPECT_EQ(key, u'1');
  // With everything selected the key replaces the whole text, so the mask starts again from its
  // first place.
  edit->SelectAll();
  key = u'7';
  EXPECT_TRUE(kfPictureMaskKeyPress(edit, pic, true, key));
  EXPECT_EQ(edit->GetText(), u"7");
  EXPECT_EQ(edit->GetSelStart(), 1);
}

}  // namespace
