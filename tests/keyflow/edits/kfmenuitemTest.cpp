// The Keyflow menu item drawn into a bitmap: the classic flat and 3-D looks
// by their pixels, mirrored for right-to-left menus, the themed look through
// a theme that records the parts it is asked for, and items left to their
// drawing handlers.
#include "keyflow/edits/kfmenuitem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/UxTheme.h"

namespace {

// All items are drawn into a rectangle of this size at (0, 0). The pixel positions expected below
// are worked out from it, so a change here moves them.
constexpr int kW = 200;
constexpr int kH = 22;

// ColorToRGB turns system colours such as clMenu into real ones, so a constant and a pixel can be
// compared. Red is in the low byte of a TColor, so clRed prints as 0000FF.
std::string Hex(TColor c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(ColorToRGB(c)) & 0xFFFFFFu);
  return buf;
}

class kfMenuItemDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    // The high byte is the major version and the low byte the minor one. Fixing it keeps the looks
    // independent of the machine; tests for older looks set their own value.
    kfSetMenuWindowsVersion(0x0600);
    FMenu.SetOwnerDraw(true);
    FBitmap.SetSize(kW, kH);
  }
  void TearDown() override {
    kfSetMenuWindowsVersion(0);
    // The themed fixture inherits this TearDown. Its theme object is a member that goes away with
    // the fixture, so it must be unregistered before then.
    SetThemeProvider(nullptr);
  }

  TkfMenuItem* Add(const String& caption) {
    auto* item = new TkfMenuItem(nullptr);
    item->SetCaption(caption);
    // The item takes its alignment, direction, images and owner-draw setting from the menu, so it
    // has to be in the menu before it is drawn.
    FMenu.GetItems()->Add(item);
    return item;
  }
  // An image list of 16 x 16 images, image 0 in Color.
  TCustomImageList* Images(TColor color, int size = 16) {
    // The fixture owns the list and the menu is handed a plain pointer, so each new list has to be
    // passed to SetImages again. The old one is destroyed by this assignment.
    FImages = std::make_unique<TCustomImageList>(nullptr, size, size);
    TBitmap image;
    image.SetSize(size, size);
    image.GetCanvas()->GetBrush()->SetColor(color);
    image.GetCanvas()->FillRect(TRect{0, 0, size, size});
    FImages->Add(&image, nullptr);
    FMenu.SetImages(FImages.get());
    return FImages.get();
  }
  // Paints the item's own bitmap in one colour, so a single pixel tells whether it was drawn and
  // where its edges lie.
  static void SolidBitmap(TMenuItem* item, TColor color, int size = 16) {
    TBitmap* b = item->GetBitmap();
    b->SetSize(size, size);
    b->GetCanvas()->GetBrush()->SetColor(color);
    b->GetCanvas()->FillRect(TRect{0, 0, size, size});
  }
  // Draws the item over a menu-coloured bitmap as the popup window would.
  void Draw(TMenuItem* item, TOwnerDrawState state = {}, bool topLevel = false) {
    TCanvas* c = FBitmap.GetCanvas();
    // Every drawing starts on a fresh background. Pixels left from an earlier call cannot satisfy
    // a check, and a pixel the item does not touch reads as clMenu.
    c->GetBrush()->SetColor(clMenu);
    c->GetBrush()->SetStyle(bsSolid);
    c->FillRect(TRect{0, 0, kW, kH});
    c->GetFont()->SetColor(clMenuText);
    // The item is called directly, without a popup window, so the state and the rectangle are
    // exactly what the test passes in.
    item->AdvancedDrawItem(c, TRect{0, 0, kW, kH}, state, topLevel);
  }
  TColor Px(int x, int y) { return FBitmap.GetCanvas()->GetPixel(x, y); }
  // First and last column in [x0, x1) with a pixel other than Back; {-1, -1} when none.
  std::pair<int, int> Ink(int x0, int x1, TColor back) {
    // The scan goes column by column and leaves a column at its first differing pixel. A square
    // filling x 50 up to but not including 60 gives {50, 59}.
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < kH; ++y)
        if (ColorToRGB(Px(x, y)) != ColorToRGB(back)) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }
  // One pixel of exactly this colour is enough. The right and bottom edges of the rectangle are
  // not searched.
  bool Holds(TColor color, const TRect& r) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (ColorToRGB(Px(x, y)) == ColorToRGB(color)) return true;
    return false;
  }

  TPopupMenu FMenu{nullptr};
  TBitmap FBitmap;
  std::unique_ptr<TCustomImageList> FImages;
};

// Glyph box at (1, 1) of 16 x 16; before Windows 5.1 its frame lies 1 pixel
// outside at the top left and 2 at the bottom right.
TEST_F(kfMenuItemDraw, ClassicFlatAnd3DLooksPaintGlyphBoxFrameAndSelection) {
  struct Probe {
    int x, y;
    TColor color;
  };
  struct Case {
    const char* name;
    WORD version;
    bool rtl, checked, selected, bitmap, images;
    // The probes sit on both sides of an edge where they can, such as x 18 still clMenu and x 19
    // already clHighlight, so a shift by one pixel is noticed.
    std::vector<Probe> probes;
  };
  // The raised frame covers x 0 to 18, so the selection starts at 19. A checked 3-D item has its
  // frame at 1 to 20, which moves the glyph to 2 and the selection to 21. Mirrored positions are
  // 199 - x: 9, 18 and 19 become 190, 181 and 180. The checkered fill shows as different colours
  // in the neighbouring pixels (3, 2) and (4, 2).
  const Case cases[] = {
      {"flat, plain", 0x0600, false, false, false, false, false, {{0, 0, clMenu}, {150, 20, clMenu}}},
      {"flat, selected without glyph: the whole item", 0x0600, false, false, true, false, false,
       {{0, 10, clHighlight}, {199, 20, clHighlight}}},
      {"flat, selected with a bitmap: the text part from the frame on", 0x0600, false, false, true, true, false,
       {{9, 9, clRed}, {18, 20, clMenu}, {19, 20, clHighlight}}},
      {"3-D, checked: checkered box in a sunken frame", 0x0500, false, true, false, false, false,
       {{1, 10, clBtnShadow}, {10, 1, clBtnShadow}, {20, 10, clBtnHighlight}, {3, 2, clBtnHighlight},
        {4, 2, clBtnFace}}},
      {"3-D, checked and selected with a bitmap: the glyph one pixel further in", 0x0500, false, true, true, true,
       false, {{1, 10, clBtnShadow}, {20, 10, clBtnHighlight}, {2, 2, clRed}, {21, 20, clHighlight}}},
      {"3-D, selected with a bitmap: raised frame", 0x0500, false, false, true, true, false,
       {{0, 5, clBtnHighlight}, {18, 5, clBtnShadow}, {9, 9, clRed}, {19, 20, clHighlight}}},
      {"flat, mirrored: glyph at the right, selection to its left", 0x0600, true, false, true, true, false,
       {{190, 9, clRed}, {181, 20, clMenu}, {180, 20, clHighlight}, {0, 20, clHighlight}}},
      {"flat, image list entry greyed or not", 0x0600, false, false, false, false, true, {{9, 9, clLime}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kfSetMenuWindowsVersion(c.version);
    FMenu.SetBiDiMode(c.rtl ? bdRightToLeft : bdLeftToRight);
    // Images and items of the previous case are removed first, so each case sees only the glyph it
    // asks for.
    FMenu.SetImages(nullptr);
    FMenu.GetItems()->Clear();
    TkfMenuItem* item = Add(u"Wg");
    item->SetChecked(c.checked);
    if (c.bitmap) SolidBitmap(item, clRed);
    if (c.images) {
      Images(clLime);
      item->SetImageIndex(0);
    }
    Draw(item, c.selected ? TOwnerDrawState{odSelected} : TOwnerDrawState{});
    for (const Probe& p : c.probes)
      EXPECT_EQ(Hex(Px(p.x, p.y)), Hex(p.color)) << "at " << p.x << "," << p.y;
  }
}

TEST_F(kfMenuItemDraw, CheckedItemOfAnImageMenuWithoutItsImageGetsTheSystemCheckMark) {
  Images(clLime);
  TkfMenuItem* item = Add(u"Wg");
  // The list holds one image, so index 5 has no picture and the check mark has to stand in for it.
  item->SetImageIndex(5);
  item->SetChecked(true);
  Draw(item);
  // The searched area is the glyph box, x 1 to 16. The caption starts further right, so its dark
  // pixels cannot be taken for the mark.
  EXPECT_TRUE(Holds(clBtnText, TRect{1, 1, 17, 17}));
  EXPECT_FALSE(Holds(clLime, TRect{0, 0, kW, kH}));
  item->SetChecked(false);
  Draw(item);
  EXPECT_FALSE(Holds(clBtnText, TRect{1, 1, 17, 17})) << "no glyph for an unchecked item";
}

// The caption starts 3 pixels after the framed glyph box (x 22); the shortcut
// ends 10 pixels inside the item; mirrored, both trade places.
TEST_F(kfMenuItemDraw, CaptionAndShortCutFollowAlignmentDirectionAndSubItems) {
  struct Case {
    const char* name;
    bool rtl;
    TPopupAlignment alignment;
    bool shortcut, subItem;
    // The caption limits are 22 from the left, or 200 - 22 = 178 when mirrored. The shortcut
    // limits are 200 - 10 = 190, or 10 when mirrored.
    int captionFirst, captionLast;    // range of the caption's ink, -1: not checked
    int shortcutFirst, shortcutLast;  // range of the shortcut's ink, -1 -1: none
  };
  const Case cases[] = {
      {"left to right", false, paLeft, true, false, 22, -1, -1, 190},
      {"centred caption", false, paCenter, false, false, -1, -1, -1, -1},
      {"item with sub-items: no shortcut", false, paLeft, true, true, 22, -1, -1, -1},
      {"mirrored", true, paLeft, true, false, -1, 178, 10, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FMenu.GetItems()->Clear();
    FMenu.SetBiDiMode(c.rtl ? bdRightToLeft : bdLeftToRight);
    FMenu.SetAlignment(c.alignment);
    // The strokes of a W reach close to both edges of the letter, so its ink starts and ends
    // within a pixel or two of the text rectangle.
    TkfMenuItem* item = Add(u"WWW");
    if (c.shortcut) item->SetShortCut(ShortCut('S', TShiftState{ssCtrl}));
    // A single child is enough to make this an item with sub-items, whose shortcut text must then
    // be left out.
    if (c.subItem) item->Add(new TMenuItem(nullptr));
    Draw(item);
    if (c.rtl) {
      // Caption and shortcut lie in different halves of the item, so cutting at x 100 measures
      // each one alone.
      const auto caption = Ink(100, kW, clMenu);
      EXPECT_LE(caption.second, c.captionLast);
      EXPECT_GE(caption.second, c.captionLast - 2);
      const auto sc = Ink(0, 100, clMenu);
      EXPECT_GE(sc.first, c.shortcutFirst);
      EXPECT_LE(sc.first, c.shortcutFirst + 1);
      continue;
    }
    if (c.alignment == paCenter) {
      const auto ink = Ink(0, kW, clMenu);
      // The caption is centred in the room right of the glyph box, not in the whole item: (22 +
      // 200) / 2 = 111. The tolerance covers rounding and uneven space around the letters.
      const int middle = (ink.first + ink.second) / 2;
      EXPECT_NEAR(middle, (22 + kW) / 2, 3) << ink.first << ".." << ink.second;
      continue;
    }
    const auto caption = Ink(0, 100, clMenu);
    EXPECT_GE(caption.first, c.captionFirst);
    EXPECT_LE(caption.first, c.captionFirst + 1);
    const auto sc = Ink(100, kW, clMenu);
    if (c.shortcutLast < 0) {
      EXPECT_EQ(sc.first, -1) << "no shortcut text";
    } else {
      // The limit 190 is the first column past the text, so the last ink has to be in column 188
      // or 189.
      EXPECT_LE(sc.second, c.shortcutLast - 1);
      EXPECT_GE(sc.second, c.shortcutLast - 2);
    }
  }
}

TEST_F(kfMenuItemDraw, SeparatorShowsNeitherImageNorShortCut) {
  Images(clLime);
  TkfMenuItem* item = Add(u"-");
  // Image and shortcut are both set and valid, so their absence below can only come from the
  // caption "-", which makes the item a separator.
  item->SetImageIndex(0);
  item->SetShortCut(ShortCut('S', TShiftState{ssCtrl}));
  Draw(item);
  EXPECT_FALSE(Holds(clLime, TRect{0, 0, kW, kH}));
  EXPECT_FALSE(Holds(clMenuText, TRect{0, 0, kW, kH}));
  // The two-pixel line lies in the middle of the 22-pixel height: shadow in row 10, highlight in
  // row 11.
  EXPECT_EQ(Hex(Px(100, 10)), Hex(clBtnShadow)) << "an etched line";
  EXPECT_EQ(Hex(Px(100, 11)), Hex(clBtnHighlight));
}

TEST_F(kfMenuItemDraw, ItemWithHandlersIsDrawnOnlyByThem) {
  TkfMenuItem* item = Add(u"Wg");
  // The red bitmap would show up if the item still drew itself; the ink check below would then
  // find columns outside 50 to 59.
  SolidBitmap(item, clRed);
  std::vector<std::string> log;
  item->OnAdvancedDrawItem = [&](TObject* sender, TCanvas* canvas, const TRect& r, TOwnerDrawState state) {
    EXPECT_EQ(sender, item);
    EXPECT_EQ(r, (TRect{0, 0, kW, kH}));
    log.push_back(state.Contains(odSelected) ? "advanced selected" : "advanced");
    canvas->GetBrush()->SetColor(clYellow);
    canvas->FillRect(TRect{50, 5, 60, 15});
  };
  Draw(item, TOwnerDrawState{odSelected});
  EXPECT_EQ(log, (std::vector<std::string>{"advanced selected"}));
  EXPECT_EQ(Ink(0, kW, clMenu), (std::pair<int, int>{50, 59})) << "nothing but the handler's square";
  // This handler gets the selection as a plain bool instead of the whole state. With both handlers
  // set both run, this one first.
  item->OnDrawItem = [&](TObject*, TCanvas*, const TRect&, bool selected) {
    log.push_back(selected ? "draw selected" : "draw");
  };
  log.clear();
  Draw(item);
  EXPECT_EQ(log, (std::vector<std::string>{"draw", "advanced"}));
  // Without owner drawing and without images the menu never asks the item;
  // asked all the same, it draws itself.
  FMenu.SetOwnerDraw(false);
  log.clear();
  Draw(item);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(Holds(clRed, TRect{1, 1, 17, 17}));
}

// ---- the themed look -----------------------------------------------------------------------

// Check part 16 x 16 with content margins 2/3/1/2 (left/right/top/bottom):
// check area 22 x 20; gutter part 4 wide with left sizing margin 5: the
// gutter ends at 22 + 4 + 2 + 5 = 33 and the caption starts at 38.
class TRecordingTheme : public TThemeProvider {
 public:
  // The backgrounds are only recorded, not painted. Pixel checks in the themed tests therefore see
  // what the item draws itself, such as images, while the themed parts are checked through these
  // records.
  struct Call {
    int part, state;
    TRect rect;
  };
  struct Text {
    std::string text;
    DWORD flags;
    TRect rect;
    COLORREF color;
  };
  std::vector<Call> calls;
  std::vector<Text> texts;
  bool flatMenus = true;

  // Themed drawing is offered for the MENU class alone; any other class is reported as missing.
  bool HasClass(const String& c) override { return c == u"MENU"; }
  // The sizes are fixed so that the layout can be worked out by hand. For any other part the call
  // fails, and the item has to do without a size.
  bool GetPartSize(const String&, HDC, int part, int, SIZE& s) override {
    if (part == MENU_POPUPCHECK) s = SIZE{16, 16};
    else if (part == MENU_POPUPGUTTER) s = SIZE{4, 4};
    else if (part == MENU_POPUPSUBMENU) s = SIZE{9, 9};
    else return false;
    return true;
  }
  bool GetMargins(const String&, HDC, int part, int, int prop, MARGINS& m) override {
    // The fields of MARGINS are left, right, top and bottom in that order, so the separator's 3 is
    // a bottom margin.
    if (part == MENU_POPUPCHECK && prop == TMT_CONTENTMARGINS) m = MARGINS{2, 3, 1, 2};
    else if (part == MENU_POPUPGUTTER && prop == TMT_SIZINGMARGINS) m = MARGINS{5, 0, 0, 0};
    else if (part == MENU_POPUPSEPARATOR && prop == TMT_SIZINGMARGINS) m = MARGINS{0, 0, 0, 3};
    else return false;
    return true;
  }
  bool GetColor(const String&, int part, int state, int prop, COLORREF& c) override {
    if (prop != TMT_TEXTCOLOR) return false;
    // Only a disabled popup item is grey and everything else is blue, so the recorded colour shows
    // which state the item asked for.
    c = part == MENU_POPUPITEM && state == MPI_DISABLED ? RGB(128, 128, 128) : RGB(0, 0, 255);
    return true;
  }
  bool GetSysBool(const String&, int id) override { return id == TMT_FLATMENUS && flatMenus; }
  void DrawBackground(const String&, HDC, int part, int state, const RECT& r) override {
    calls.push_back({part, state, TRect(r)});
  }
  void DrawText(const String& c, HDC dc, int part, int state, const String& text, DWORD flags, RECT& r) override {
    // The colour is read from the device context at the moment of the call, so it is the one the
    // item has set by then. The text is then really drawn by the base class.
    texts.push_back({StringToUtf8(text), flags, TRect(r), GetTextColor(dc)});
    TThemeProvider::DrawText(c, dc, part, state, text, flags, r);
  }
  // Gives the first record of a part, or null when the part was not drawn. The pointer goes into
  // the vector and is invalid after the next drawing or a clear.
  const Call* Find(int part) const {
    for (const Call& c : calls)
      if (c.part == part) return &c;
    return nullptr;
  }
};

class kfMenuItemThemed : public kfMenuItemDraw {
 protected:
  void SetUp() override {
    kfMenuItemDraw::SetUp();
    // Only the address is registered. FTheme must outlive the registration, which the inherited
    // TearDown ends.
    SetThemeProvider(&FTheme);
  }
  TRecordingTheme FTheme;
};

TEST_F(kfMenuItemThemed, PopupItemDrawsBackgroundGutterCaptionAndShortCut) {
  TkfMenuItem* item = Add(u"&Wg");
  item->SetShortCut(ShortCut('S', TShiftState{ssCtrl}));
  // odSelected has to arrive as the hot state of the item part, and odNoAccel as DT_HIDEPREFIX in
  // the text flags.
  Draw(item, TOwnerDrawState{odSelected, odNoAccel});
  ASSERT_NE(FTheme.Find(MENU_POPUPBACKGROUND), nullptr);
  EXPECT_EQ(FTheme.Find(MENU_POPUPBACKGROUND)->rect, (TRect{0, 0, kW, kH}));
  ASSERT_NE(FTheme.Find(MENU_POPUPGUTTER), nullptr);
  EXPECT_EQ(FTheme.Find(MENU_POPUPGUTTER)->rect, (TRect{0, 0, 33, kH}));
  ASSERT_NE(FTheme.Find(MENU_POPUPITEM), nullptr);
  EXPECT_EQ(FTheme.Find(MENU_POPUPITEM)->state, MPI_HOT);
  EXPECT_EQ(FTheme.Find(MENU_POPUPCHECK), nullptr) << "no check mark without an image list";
  // Both texts are accessed by index below, so a wrong number has to end the test here. The
  // caption comes first, then the shortcut.
  ASSERT_EQ(FTheme.texts.size(), 2u);
  const auto& caption = FTheme.texts[0];
  // The ampersand is passed on as it is; drawing or hiding the underline is left to the text
  // flags.
  EXPECT_EQ(caption.text, "&Wg");
  EXPECT_EQ(caption.rect.left, 38);
  EXPECT_EQ(caption.rect.right, kW);
  // The flags are compared as a whole, so an extra flag fails the test as well as a missing one.
  EXPECT_EQ(caption.flags, static_cast<DWORD>(DT_LEFT | DT_SINGLELINE | DT_EXPANDTABS | DT_HIDEPREFIX));
  EXPECT_EQ(caption.color, RGB(0, 0, 255)) << "the popup item's text colour";
  // A centred text has top + bottom = 22. An odd text height cannot be centred exactly, hence the
  // tolerance of 1.
  EXPECT_NEAR(caption.rect.top + caption.rect.bottom, kH, 1) << "vertically centred";
  EXPECT_EQ(FTheme.texts[1].text, "Strg+S");
  EXPECT_TRUE(FTheme.texts[1].flags & DT_RIGHT);

  // Disabled, with sub-items, centred: grey text, room for the arrow, no shortcut.
  FTheme.texts.clear();
  item->SetEnabled(false);
  item->Add(new TMenuItem(nullptr));
  FMenu.SetAlignment(paCenter);
  Draw(item);
  ASSERT_EQ(FTheme.texts.size(), 1u);
  EXPECT_EQ(FTheme.texts[0].color, RGB(128, 128, 128));
  // The arrow part is 9 pixels wide in the recording theme, so the caption's rectangle ends at 200
  // - 9 = 191.
  EXPECT_EQ(FTheme.texts[0].rect.right, kW - 9);
  EXPECT_TRUE(FTheme.texts[0].flags & DT_CENTER);
}

TEST_F(kfMenuItemThemed, CheckAreaShowsImageOnColouredSquareOrThemedCheck) {
  struct Case {
    const char* name;
    int imageIndex;
    bool checked, radio, enabled;
    bool square;                   // the image on RGB(255, 214, 105)
    int checkBackState, checkState;  // the themed check parts, 0: none
  };
  // The list has one image, so 7 is as good as no image, and the themed mark appears only if the
  // item is checked. With a valid image the coloured square shows the checked state instead, and
  // no themed mark is drawn.
  const Case cases[] = {
      {"checked with image", 0, true, false, true, true, 0, 0},
      {"unchecked with image", 0, false, false, true, false, 0, 0},
      {"checked, image out of range", 7, true, false, true, false, MCB_NORMAL, MC_CHECKMARKNORMAL},
      {"checked radio, disabled", -1, true, true, false, false, MCB_DISABLED, MC_BULLETDISABLED},
      {"unchecked, image out of range", 7, false, false, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FMenu.GetItems()->Clear();
    Images(clLime);
    TkfMenuItem* item = Add(u"Wg");
    item->SetImageIndex(c.imageIndex);
    item->SetRadioItem(c.radio);
    item->SetChecked(c.checked);
    item->SetEnabled(c.enabled);
    // The theme lives through all cases. Without clearing, Find would return a record from an
    // earlier one.
    FTheme.calls.clear();
    Draw(item);
    // Check area (0, 0, 22, 20); the 16 x 16 image centred at (3, 2).
    const TColor square = static_cast<TColor>(RGB(255, 214, 105));
    // The image covers x 3 to 18 and y 2 to 17, from (22 - 16) / 2 and (20 - 16) / 2. Pixel (1, 1)
    // is in the check area but outside the image and shows the square, while (10, 10) lies inside
    // the image.
    EXPECT_EQ(Hex(Px(1, 1)), Hex(c.square ? square : clMenu));
    EXPECT_EQ(Hex(Px(10, 10)), Hex(c.imageIndex == 0 ? clLime : clMenu));
    const auto* back = FTheme.Find(MENU_POPUPCHECKBACKGROUND);
    const auto* check = FTheme.Find(MENU_POPUPCHECK);
    // An item without a themed mark must not get the mark's background either.
    if (c.checkState == 0) {
      EXPECT_EQ(back, nullptr);
      EXPECT_EQ(check, nullptr);
      continue;
    }
    ASSERT_NE(back, nullptr);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(back->state, c.checkBackState);
    EXPECT_EQ(check->state, c.checkState);
    EXPECT_EQ(check->rect, (TRect{0, 0, 22, 20}));
  }
}

TEST_F(kfMenuItemThemed, LargerImagesGrowTheCheckAreaAndBitmapsFitIntoSixteenPixels) {
  Images(clLime, 24);
  TkfMenuItem* item = Add(u"Wg");
  // An index without an image makes the item draw the themed check mark, whose recorded rectangle
  // reveals the size of the check area.
  item->SetImageIndex(5);
  item->SetChecked(true);
  Draw(item);
  ASSERT_NE(FTheme.Find(MENU_POPUPCHECK), nullptr);
  EXPECT_EQ(FTheme.Find(MENU_POPUPCHECK)->rect, (TRect{1, 2, 25, 26})) << "grown by 2 x 4, shifted by half";
  // Without an image list a larger bitmap is scaled into 16 x 16 in the middle of the check area.
  FMenu.SetImages(nullptr);
  SolidBitmap(item, clRed, 32);
  Draw(item);
  // Without the list the check area is 22 x 20 again, and the 32-pixel bitmap is scaled to x 3 to
  // 18 and y 2 to 17. The item is still checked, but columns 2 and 19 stay clMenu, so a bitmap
  // gets no coloured square.
  EXPECT_EQ(Hex(Px(3, 2)), Hex(clRed));
  EXPECT_EQ(Hex(Px(18, 17)), Hex(clRed));
  EXPECT_EQ(Hex(Px(19, 10)), Hex(clMenu));
  EXPECT_EQ(Hex(Px(2, 10)), Hex(clMenu));
}

TEST_F(kfMenuItemThemed, SeparatorGetsItsPartAfterTheGutterAndNoText) {
  Images(clLime);
  TkfMenuItem* item = Add(u"-");
  item->SetImageIndex(0);
  item->SetShortCut(ShortCut('S', TShiftState{ssCtrl}));
  Draw(item);
  ASSERT_NE(FTheme.Find(MENU_POPUPSEPARATOR), nullptr);
  // The line starts where the gutter ends, at x 33, and the bottom sizing margin of 3 takes the
  // rectangle down to 22 - 3 = 19.
  EXPECT_EQ(FTheme.Find(MENU_POPUPSEPARATOR)->rect, (TRect{33, 0, kW, kH - 3}));
  EXPECT_TRUE(FTheme.texts.empty());
  EXPECT_FALSE(Holds(clLime, TRect{0, 0, kW, kH}));
}

TEST_F(kfMenuItemThemed, RightToLeftMirrorsTheCheckAreaAndReadsRightToLeft) {
  FMenu.SetBiDiMode(bdRightToLeft);
  TkfMenuItem* item = Add(u"Wg");
  item->SetShortCut(ShortCut('S', TShiftState{ssCtrl}));
  Draw(item);
  ASSERT_NE(FTheme.Find(MENU_POPUPGUTTER), nullptr);
  // Mirroring swaps the horizontal edges around the width of 200: the gutter 0 to 33 becomes 167
  // to 200, and the caption's left edge 38 becomes a right edge at 162.
  EXPECT_EQ(FTheme.Find(MENU_POPUPGUTTER)->rect, (TRect{kW - 33, 0, kW, kH}));
  ASSERT_EQ(FTheme.texts.size(), 2u);
  EXPECT_EQ(FTheme.texts[0].rect.left, 0);
  EXPECT_EQ(FTheme.texts[0].rect.right, kW - 38);
  EXPECT_EQ(FTheme.texts[0].flags & (DT_RTLREADING | DT_RIGHT), static_cast<DWORD>(DT_RTLREADING | DT_RIGHT));
  EXPECT_TRUE(FTheme.texts[1].flags & DT_RTLREADING) << "the shortcut at the left end";
  EXPECT_FALSE(FTheme.texts[1].flags & DT_RIGHT);
}

TEST_F(kfMenuItemThemed, BeforeWindows6TheThemeOnlyGivesTheClassicLookFlatMenus) {
  // Version 5.1 comes before the themed popup look, so the theme is asked only whether menus are
  // flat, and no part of it may be drawn.
  kfSetMenuWindowsVersion(0x0501);
  TkfMenuItem* item = Add(u"Wg");
  Draw(item, TOwnerDrawState{odHotLight});
  EXPECT_TRUE(FTheme.calls.empty());
  EXPECT_EQ(Hex(Px(0, 0)), Hex(clMenuHighlight)) << "a hot item in the menu highlight";
  // With no provider nobody reports flat menus, so the same hot item in the same version loses its
  // highlight.
  SetThemeProvider(nullptr);
  Draw(item, TOwnerDrawState{odHotLight});
  EXPECT_EQ(Hex(Px(0, 0)), Hex(clMenu)) << "without flat menus a hot item keeps the menu colour";
}

}  // namespace
