// The buttons embedded in an edit: clicks through the window manager reach
// the item and then the edit, settings reach the speed button at once, and
// adding or removing items lays the strip and the text area out again.
#include "klx/edits/KLXSBtn.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/core/KLXShapeFill.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

using KLXSBtn = KLXEditTest;

// Every edit is 200 by 21 pixels at x 10, so only `y` keeps two on one form apart: 10 and 40 leave
// a gap, as the first ends at 31.
TKLXCustomEdit* ButtonEdit(TForm* form, int buttons, int y = 10) {
  auto* e = PutOn<TKLXCustomEdit>(form, 10, y, 200, 21);
  for (int i = 0; i < buttons; ++i) e->GetCustomButtons()->Add();
  return e;
}

// Looks the button up by its present place, so the same index can give another button after a
// Delete or Clear. Call it again rather than keeping the pointer over such a change.
TKLXSpeedButton* Btn(TKLXCustomEdit* e, int i) { return e->GetCustomButtons()->Items(i)->GetBtn(); }

TEST_F(KLXSBtn, ClickReachesTheItemThenTheEdit) {
  TForm* form = ShownForm();
  TKLXCustomEdit* e = ButtonEdit(form, 2);
  Pump();
  for (int i = 0; i < 2; ++i)
    e->GetCustomButtons()->Items(i)->SetOnClick([&](TObject* s, int index) {
      // `index` comes with the click, not from the loop, so the log shows where the item stands
      // when clicked, not where it stood when the handler was set.
      EXPECT_EQ(s, e->GetCustomButtons()->Items(index));
      log.push_back("item" + std::to_string(index));
    });
  // The edit's handler gets the edit as sender and the speed button, not the collection item, as
  // its second argument.
  e->SetOnBtnClick([&](TObject* s, TObject* btn, int index) {
    EXPECT_EQ(s, e);
    EXPECT_EQ(btn, Btn(e, index));
    log.push_back("edit" + std::to_string(index));
  });
  Click(Btn(e, 1), 5, 5);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"item1", "edit1"}));

  log.clear();
  e->GetCustomButtons()->Items(0)->SetEnabled(false);
  Click(Btn(e, 0), 5, 5);
  Pump();
  EXPECT_TRUE(log.empty()) << "a disabled button does not click";

  // Clicks by index, from code; an index outside the strip does nothing.
  for (int index : {-1, 2, 1}) e->BtnClick(index);
  // With two buttons, -1 and 2 lie outside the strip, so the two entries come from index 1 alone.
  // The log was still empty from the disabled click before.
  EXPECT_EQ(log, (std::vector<std::string>{"item1", "edit1"}));

  // The index follows the item when an earlier one goes.
  log.clear();
  e->GetCustomButtons()->Delete(0);
  Pump();
  // The disabled item is gone and the former item 1 now stands at 0. Its old handler therefore
  // logs "item0".
  Click(Btn(e, 0), 5, 5);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"item0", "edit0"}));
}

TEST_F(KLXSBtn, ShortcutOfTheCaptionClicks) {
  TForm* form = ShownForm();
  TKLXCustomEdit* e = ButtonEdit(form, 1);
  e->SetCustomButtonWidth(30);
  TKLXSpecialButton* item = e->GetCustomButtons()->Items(0);
  item->SetCaption(u"&B");
  int clicks = 0;
  item->SetOnClick([&](TObject*, int) { ++clicks; });
  e->SetFocus();
  Pump();
  // The ampersand in "&B" makes B the caption's access key, so Alt+B clicks the button while the
  // edit keeps the focus.
  WithKey(VK_MENU, 'B');
  Pump();
  EXPECT_EQ(clicks, 1);
  TypeText(u"b");
  Pump();
  EXPECT_EQ(clicks, 1) << "without Alt the letter is typed";
  // A single "b" also shows that Alt+B left no character in the edit.
  EXPECT_EQ(e->GetText(), u"b");
}

TEST_F(KLXSBtn, StripTakesItsRoomFromTheTextArea) {
  struct Case {
    TKLXBevelMode mode;
    int inset;  // a pixel of room by a frame other than the window's own
  } cases[] = {{bmWindows, 0}, {bmStandard, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TForm* form = ShownForm();
    TKLXCustomEdit* plain = ButtonEdit(form, 0, 10);
    TKLXCustomEdit* e = ButtonEdit(form, 3, 40);
    for (TKLXCustomEdit* x : {plain, e}) x->GetBevel()->SetMode(c.mode);
    Pump();
    // An edit of the same size without buttons gives the reference. Both rectangles are relative
    // to their own edit, so the different `y` does not matter.
    const TRect text = plain->PaintRect();
    auto expectStrip = [&](int n, int width) {
      const TRect r = e->PaintRect();
      // Three buttons of 16 take 48 pixels from the right under bmWindows, and 49 under bmStandard
      // with its one pixel of inset.
      EXPECT_EQ(r.right, text.right - n * width - c.inset);
      EXPECT_LT(e->TextRect().right, r.right + 1);
      // ASSERT leaves only this lambda, not the test. It keeps the loop below from asking for
      // items that are not there.
      ASSERT_EQ(e->GetCustomButtons()->Count(), n);
      for (int i = 0; i < n; ++i) {
        const TRect b = Btn(e, i)->GetBoundsRect();
        // The buttons follow the text area without gaps. With an inset of 1 the last one ends at
        // text.right - 1, and each is two pixels lower than the area, one at the top and one at
        // the bottom.
        EXPECT_EQ(b, Bounds(r.right + i * width, r.top + c.inset, width, r.bottom - r.top - 2 * c.inset)) << i;
      }
    };
    expectStrip(3, 16);
    if (c.inset == 0) {
      EXPECT_EQ(Btn(e, 0)->GetTop(), 0) << "from the client top";
    }
    e->GetCustomButtons()->Delete(1);
    Pump();
    expectStrip(2, 16);
    e->GetCustomButtons()->Add();
    e->SetCustomButtonWidth(20);
    Pump();
    expectStrip(3, 20);
    e->GetCustomButtons()->Clear();
    Pump();
    // Without buttons the inset goes too: the text area is the plain edit's again, to the pixel.
    EXPECT_EQ(e->PaintRect(), text);
  }
}

TEST_F(KLXSBtn, GlyphShowsAtOnceAndAssignKeepsTheTheme) {
  TForm* form = ShownForm();
  TKLXCustomEdit* e = ButtonEdit(form, 2);
  Pump();
  TBitmap glyph;
  glyph.SetSize(8, 8);
  glyph.GetCanvas()->GetBrush()->SetColor(clRed);
  glyph.GetCanvas()->FillRect(TRect{0, 0, 8, 8});
  // This is the bottom left pixel, from which a bitmap takes its transparent colour. Were it red
  // like the rest, the whole glyph would be see-through and anyRed would find nothing.
  glyph.GetCanvas()->SetPixel(0, 7, clWhite);  // the transparent colour
  TKLXSpecialButton* a = e->GetCustomButtons()->Items(0);
  const TRect area = Btn(e, 0)->GetBoundsRect();
  auto anyRed = [&] {
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (WindowPixel(e->GetHandle(), x, y) == kRed) return true;
    return false;
  };
  // No red before the glyph is set, so red found later must come from the glyph.
  EXPECT_FALSE(anyRed());
  a->SetGlyph(&glyph);
  // Checked before Pump: the button has the glyph as soon as the setter returns, while its pixels
  // need the messages handled first.
  EXPECT_EQ(Btn(e, 0)->GetGlyph()->GetWidth(), 8);
  Pump();
  EXPECT_TRUE(anyRed());
  a->SetUsePngGlyph(true);
  EXPECT_TRUE(Btn(e, 0)->GetUsePngGlyph());
  a->SetUsePngGlyph(false);

  int clicked = -1;
  a->SetOnClick([&](TObject*, int index) { clicked = index; });
  a->SetCaption(u"A");
  TKLXSpecialButton* b = e->GetCustomButtons()->Items(1);
  // Set before Assign, so that the checks below can tell a kept theme from a copied one.
  b->SetThemeMode(ttmPlatform);
  b->Assign(a);
  EXPECT_EQ(b->GetThemeMode(), ttmPlatform);
  EXPECT_EQ(Btn(e, 1)->GetThemeMode(), ttmPlatform);
  EXPECT_EQ(Btn(e, 1)->GetGlyph()->GetWidth(), 8);
  EXPECT_EQ(Btn(e, 1)->GetCaption(), u"A");
  b->DoClick();
  EXPECT_EQ(clicked, 1) << "the copied handler, called for the target";
}

TEST_F(KLXSBtn, ItemsAndButtonsGoWithTheEdit) {
  TForm* form = ShownForm();
  TKLXCustomEdit* e = ButtonEdit(form, 2);
  EXPECT_EQ(Btn(e, 0)->GetOwner(), e);
  EXPECT_EQ(Btn(e, 0)->GetParent(), e);
  // The edit owns its buttons, so they count among its components, and deleting an item must take
  // exactly one away.
  const int before = e->ComponentCount();
  e->GetCustomButtons()->Delete(0);
  EXPECT_EQ(e->ComponentCount(), before - 1);
  delete e;  // frees the remaining button once, with its item
  Pump();
}

TEST_F(KLXSBtn, EditHandsItsThemeAndImagesToTheButtons) {
  TForm* form = ShownForm();
  TKLXCustomEdit* e = ButtonEdit(form, 2);
  e->SetThemeMode(ttmNative);
  e->SetCustomButtonParentCtlXP(false);
  EXPECT_EQ(Btn(e, 0)->GetThemeMode(), ttmNone) << "the buttons keep their own theme";
  // The edit's theme is not set again here: turning the switch on hands over the mode the edit
  // already has.
  e->SetCustomButtonParentCtlXP(true);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Btn(e, i)->GetThemeMode(), ttmNative) << i;

  TImageList images(form);
  TBitmap picture;
  picture.SetSize(16, 16);
  images.Add(&picture, nullptr);
  e->GetCustomButtons()->Items(0)->SetImageIndex(0);
  // The list holds one image, so only index 0 names a picture. The button gets -1 for 5 instead of
  // an index it could not draw.
  e->GetCustomButtons()->Items(1)->SetImageIndex(5);
  e->SetImageList(&images);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Btn(e, i)->GetImageList(), &images) << i;
  EXPECT_EQ(Btn(e, 0)->GetImageIndex(), 0);
  EXPECT_EQ(Btn(e, 1)->GetImageIndex(), -1) << "an index past the list's last image";
}

}  // namespace
