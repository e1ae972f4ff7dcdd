// The colour styles on a small form with the regions of the wizard's forms:
// action bar, title strip, menu column, a page and a black panel.
#include "wizard/xStyle.h"

#include <gtest/gtest.h>

#include <memory>

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXCheckBox.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "platform/vcl/ScrollBox.h"
#include "klx/controls/KLXTechnicalLine.h"
#include "klx/controls/KLXPNGImageList.h"
#include "klx/controls/KLXPanelFill.h"
#include "klx/controls/KLXRadioGroup.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/core/KLXFillObject.h"
#include "klx/core/KLXGradient.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrls.h"
#include "wizard/xFIcons2010.h"

namespace {


// Applies the styles to a form built in code and compares the resulting fills, fonts, colours and
// icon lists with tables of expected values. The fixture builds the form anew for each test, Apply
// runs ApplyAppStyle on it, and ExpectFill and ExpectButton compare one control with a Fill or
// Button record. The large table runs styles 0 to 10 in turn on the same form, so a style also has
// to replace what the one before it left. Further tests fix what a style must leave alone, such as
// tagged components, large labels, transparent pages and plain platform controls.
constexpr TColor kBarGrey = 0x6C6868, kLightBlueGrey = 0xFF8484, kPale = 0xFFF7EC, kLightBlue = 0xFDDFBB;
// A TColor holds blue, green and red from the high byte to the low one: kDeepBlue 0xB56504 is red
// 04, green 65, blue B5.
constexpr TColor kDeepBlue = 0xB56504, kDarkGrey = 0x5F5F5F, kMidGrey = 0x7C7C7C, kLightGrey = 0xE6E6E6;
constexpr TColor kPageGrey = 0xEAEAEA, kClassicStart = 0xFEF0D8, kClassicEnd = 0xFCCE54, kBorderGrey = 0x808080;

template <typename T>
T* Add(TForm* Form, TWinControl* Parent, const char16_t* Name) {
  // The form becomes the owner and frees the control; Parent only decides where it sits.
  T* control = CreateComponent<T>(Form);
  control->SetName(Name);
  control->SetParent(Parent);
  return control;
}

// What a fill panel shows: a gradient From..To, or with sfNone the colour From.
struct Fill {
  TKLXFillStyle style;
  // For a solid fill both hold the same colour, and only from is compared.
  TColor from, to;
  // The outer bevel, compared for solid and gradient fills alike.
  TKLXBevelStyle outer;
};
Fill Solid(TColor c, TKLXBevelStyle outer = TKLXBevelStyle::bvNone) { return {sfNone, c, c, outer}; }
Fill Gradient(TColor a, TColor b, TKLXBevelStyle outer = TKLXBevelStyle::bvNone) { return {sfGradient, a, b, outer}; }

// Stands for an icon list in the tables; ListOf turns it into the pointer, which differs for each
// test because the icon module is created in SetUp.
enum class List { Classic, Black, White };

// The expected look of a speed button. The font name has no field, since ExpectButton wants "Form
// Sans" for all buttons it is given.
struct Button {
  TKLXThemeMode theme;
  TKLXUserButtonStyle style;
  // font is the colour of the caption, not a font.
  TColor color, font;
  List list;
};

class AppStyle : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come first: SpeedButton and btnMenu take their image lists from this module.
    FIcons = CreateComponent<TxFrmIcons2010>(Application);
    // Without an owner, so the unique_ptr alone decides when the form and its controls go.
    FForm = std::make_unique<TForm>(nullptr);
    FForm->SetBounds(0, 0, 800, 600);
    FFormFont = std::make_unique<TFont>();
    // A name that differs from those given to the labels and the menu button, so a test can tell
    // whether a style replaced a font.
    FFormFont->SetName(u"Form Sans");
    FFormFont->SetSize(10);

    // The names matter: the icons for a button are chosen by the name of its bar, as the
    // StyleButtonImageList test shows.
    panAppBar = Panel(u"panAppBar");
    panNavBar = Panel(u"panNavBar");
    panMenuBar = Panel(u"panMenuBar");
    panMaske = Panel(u"panMaske");
    panBlack = Panel(u"panBlack");
    btnOk = SpeedButton(panAppBar, u"btnOk");
    btnPage = SpeedButton(panMaske, u"btnPage");
    btnMenu = SpeedButton(panMenuBar, u"btnMenu");
    // The nonzero tag exempts this button from styling, so its office look and menu icons must
    // survive.
    btnMenu->SetTag(1);
    btnMenu->SetButtonStyle(ubsOffice);
    btnMenu->SetImageList(FIcons->ImageListMenu32);
    labTitle = Add<TLabel>(FForm.get(), panNavBar, u"labTitle");
    // At size 12 the title still takes the form's font, while labBig at 22 keeps its own.
    labTitle->GetFont()->SetSize(12);
    labBig = Add<TLabel>(FForm.get(), panMaske, u"labBig");
    labBig->GetFont()->SetName(u"Big Serif");
    labBig->GetFont()->SetSize(22);
    htmlPage = Add<TKLXHTMLLabel>(FForm.get(), panMaske, u"htmlPage");
    chkBar = Add<TKLXCheckBox>(FForm.get(), panAppBar, u"chkBar");
    chkPage = Add<TKLXCheckBox>(FForm.get(), panMaske, u"chkPage");
    rgrpBlack = Add<TKLXRadioGroup>(FForm.get(), panBlack, u"rgrpBlack");
  }
  void TearDown() override {
    // The form goes before the icons, because its buttons refer to image lists that belong to
    // FIcons.
    FForm.reset();
    // Deleted by hand although Application is the owner, so that the next test starts without this
    // module. A component signs off from its owner when destroyed.
    delete FIcons;
  }

  TKLXPanelFill* Panel(const char16_t* Name) {
    auto* panel = Add<TKLXPanelFill>(FForm.get(), FForm.get(), Name);
    // All panels get the same bounds and lie on top of each other; the tests read properties, not
    // positions.
    panel->SetBounds(0, 0, 400, 100);
    return panel;
  }
  TKLXSpeedButton* SpeedButton(TWinControl* Parent, const char16_t* Name) {
    auto* button = Add<TKLXSpeedButton>(FForm.get(), Parent, Name);
    // A button needs some list to start with, because a style gives no icons to a button that has
    // none.
    button->SetImageList(FIcons->pngImageListClassic);
    return button;
  }
  TCustomImageList* ListOf(List l) const {
    return l == List::Classic ? FIcons->pngImageListClassic
           : l == List::Black ? FIcons->pngImageListBlack32
                              : FIcons->pngImageListWhite32;
  }
  // Both font arguments get the same font, so these tests cannot tell which of the two a control
  // took.
  void Apply(int Style) { ApplyAppStyle(FForm.get(), Style, FFormFont.get(), FFormFont.get()); }

  static void ExpectFill(TKLXPanelFill* Panel, const Fill& f) {
    SCOPED_TRACE(StringToUtf8(Panel->GetName()));
    TKLXFillObject* fill = Panel->GetFillObject();
    EXPECT_EQ(fill->GetStyle(), f.style);
    // The colours sit in different places: a gradient keeps its two in the fill object, a solid
    // fill uses the panel's own colour. The gradient is also held to 128 steps.
    if (f.style == sfGradient) {
      EXPECT_EQ(fill->GetGradient()->GetColor(), f.from);
      EXPECT_EQ(fill->GetGradient()->GetEndColor(), f.to);
      EXPECT_EQ(fill->GetGradient()->GetColorCount(), 128);
    } else {
      EXPECT_EQ(Panel->GetColor(), f.from);
    }
    EXPECT_EQ(Panel->GetBevel()->GetStyleOuter(), f.outer);
    // A transparent panel would not show the fill, so the panel must be opaque; the page made
    // transparent on purpose is checked without this helper.
    EXPECT_FALSE(Panel->GetTransparent());
  }
  void ExpectButton(TKLXSpeedButton* B, const Button& b) {
    SCOPED_TRACE(StringToUtf8(B->GetName()));
    EXPECT_EQ(B->GetThemeMode(), b.theme);
    EXPECT_EQ(B->GetButtonStyle(), b.style);
    EXPECT_EQ(B->GetColor(), b.color);
    EXPECT_EQ(B->GetFont()->GetColor(), b.font);
    // Compares pointers: it must be the very list of the icon module, not one with equal pictures.
    EXPECT_EQ(B->GetImageList(), ListOf(b.list));
    EXPECT_EQ(B->GetFont()->GetName(), u"Form Sans");
  }

  TxFrmIcons2010* FIcons = nullptr;
  std::unique_ptr<TForm> FForm;
  std::unique_ptr<TFont> FFormFont;
  // Owned by FForm like the controls below, and dangling once TearDown has reset it.
  TKLXPanelFill *panAppBar, *panNavBar, *panMenuBar, *panMaske, *panBlack;
  TKLXSpeedButton *btnOk, *btnPage, *btnMenu;
  TLabel *labTitle, *labBig;
  TKLXHTMLLabel* htmlPage;
  TKLXCheckBox *chkBar, *chkPage;
  TKLXRadioGroup* rgrpBlack;
};

TEST_F(AppStyle, EachStyleColoursTheRegionsAndTheirControls) {
  constexpr TColor W = clWhite, B = clBlack;
  // The two button looks that several rows share; a row spells out its own only where a style
  // departs from them.
  const Button classic{ttmNative, ubsWin40, clNone, B, List::Classic};
  const Button black{ttmNone, ubsOfficeTransp, clNone, B, List::Black};
  const Fill classicFill = Gradient(kClassicStart, kClassicEnd);
  // One row for each style. Style 1 differs from style 0 only in the white text of the radio
  // group, and style 8 expects the same as 0. Style 5 shows why ok and page_ are separate: the
  // action bar is dark and gets white icons and text, the lighter page gets the black set.
  struct Case {
    int style;
    Fill appBar, navBar, page, black;
    Button ok, page_;
    // All but the last two are text colours; radioColor is the background of the radio group,
    // menuBorder the frame of the menu column.
    TColor title, html, chkBar, chkPage, radio, radioColor, menuBorder;
  } cases[] = {
      {0, classicFill, classicFill, classicFill, classicFill, classic, classic, B, B, B, B, B, clNone, kBorderGrey},
      {1, classicFill, classicFill, classicFill, classicFill, classic, classic, B, B, B, B, W, clNone, kBorderGrey},
      {2, Gradient(kMidGrey, kDarkGrey), Gradient(kLightGrey, kMidGrey), Gradient(kLightGrey, kMidGrey),
       Gradient(kLightGrey, kMidGrey), classic, classic, B, B, W, B, W, clNone, W},
      {3, Gradient(kMidGrey, B), Gradient(kMidGrey, B), Gradient(kMidGrey, B), Solid(B),
       {ttmNative, ubsWin40, clBtnFace, B, List::Classic}, {ttmNative, ubsWin40, clBtnFace, B, List::Classic}, W, W, W,
       W, W, B, W},
      {4, classicFill, classicFill, classicFill, classicFill, black, black, B, B, B, B, B, clNone, kBorderGrey},
      {5, Gradient(kMidGrey, kDarkGrey), Gradient(kLightGrey, kMidGrey), Gradient(kLightGrey, kMidGrey),
       Gradient(kLightGrey, kMidGrey), {ttmNone, ubsOfficeTransp, clNone, W, List::White}, black, B, B, W, B, W,
       clNone, W},
      {6, Solid(kPageGrey, TKLXBevelStyle::bvNormal), Solid(kPageGrey, TKLXBevelStyle::bvNormal), Solid(kPageGrey, TKLXBevelStyle::bvNormal),
       Solid(kPageGrey, TKLXBevelStyle::bvNormal), black, black, B, B, B, B, B, clNone, kBorderGrey},
      {7, Solid(W, TKLXBevelStyle::bvNormal), Solid(W, TKLXBevelStyle::bvNormal), Solid(W), Solid(B), black, black, B, B, B, B, B, clNone,
       kBorderGrey},
      {8, classicFill, classicFill, classicFill, classicFill, classic, classic, B, B, B, B, B, clNone, kBorderGrey},
      {9, Gradient(kPale, kLightBlue), Solid(kLightBlueGrey), Gradient(kPale, kLightBlue, TKLXBevelStyle::bvNormal),
       Gradient(kLightBlue, kDeepBlue, TKLXBevelStyle::bvNormal), {ttmNone, ubsOfficeTransp, clNone, B, List::Classic},
       {ttmNone, ubsOfficeTransp, clNone, B, List::Classic}, W, B, W, B, W, B, kBorderGrey},
      {10, Solid(kBarGrey), Solid(kLightBlueGrey), Solid(W), Solid(B),
       {ttmNone, ubsOfficeTransp, kBarGrey, W, List::White}, {ttmNone, ubsOfficeTransp, kLightBlueGrey, B, List::Black},
       W, B, W, B, W, B, kBorderGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // Reset before each style, or the black background from style 3, 9 or 10 could linger in a row
    // that expects clNone.
    rgrpBlack->SetColor(clNone);
    Apply(c.style);
    ExpectFill(panAppBar, c.appBar);
    ExpectFill(panNavBar, c.navBar);
    ExpectFill(panMaske, c.page);
    ExpectFill(panBlack, c.black);
    ExpectButton(btnOk, c.ok);
    ExpectButton(btnPage, c.page_);
    EXPECT_EQ(labTitle->GetFont()->GetColor(), c.title);
    EXPECT_TRUE(labTitle->GetTransparent());
    EXPECT_EQ(htmlPage->GetFont()->GetColor(), c.html);
    EXPECT_TRUE(htmlPage->GetTransparent());
    EXPECT_EQ(chkBar->GetFont()->GetColor(), c.chkBar);
    EXPECT_EQ(chkPage->GetFont()->GetColor(), c.chkPage);
    EXPECT_EQ(rgrpBlack->GetFont()->GetColor(), c.radio);
    // The group's caption has a font of its own, which has to follow the text colour too.
    EXPECT_EQ(rgrpBlack->GetCaptionFont()->GetColor(), c.radio);
    EXPECT_EQ(rgrpBlack->GetColor(), c.radioColor);
    EXPECT_EQ(rgrpBlack->GetThemeMode(), ttmNone);
    // The menu column keeps its frame: a border of width 2 and no bevels.
    TKLXBevel* menuBevel = panMenuBar->GetBevel();
    EXPECT_EQ(menuBevel->GetMode(), bmCustom);
    EXPECT_EQ(menuBevel->GetStandardStyle(), lsNone);
    EXPECT_EQ(menuBevel->GetStyleOuter(), TKLXBevelStyle::bvNone);
    // White in styles 2, 3 and 5, grey in the others.
    EXPECT_EQ(menuBevel->GetBorderColor(), c.menuBorder);
    EXPECT_EQ(menuBevel->GetBorderWidth(), 2);
    // Check boxes are flat with 16-pixel glyphs in every style.
    EXPECT_EQ(chkPage->GetThemeMode(), ttmNone);
    EXPECT_TRUE(chkPage->GetFlat());
    EXPECT_TRUE(chkPage->GetGlyphFlat());
    EXPECT_EQ(chkPage->GetGlyphSize(), 16);
  }
}

TEST_F(AppStyle, ComponentsWithATagKeepTheirDesign) {
  // Differs from "Form Sans", so an overwritten font would show.
  btnMenu->GetFont()->SetName(u"Menu Sans");
  // The styles follow one another without a reset, so a change made by any of them would still be
  // seen.
  for (int style = 0; style <= 10; ++style) {
    SCOPED_TRACE(style);
    Apply(style);
    EXPECT_EQ(btnMenu->GetButtonStyle(), ubsOffice);
    EXPECT_EQ(btnMenu->GetImageList(), FIcons->ImageListMenu32);
    EXPECT_EQ(btnMenu->GetFont()->GetName(), u"Menu Sans");
  }
}

TEST_F(AppStyle, StylesOutsideTheRangeOnlySetFonts) {
  // Brush fill and red occur in no row of the style table, so a style that touched the panel would
  // give itself away.
  panMaske->GetFillObject()->SetStyle(sfBrush);
  panMaske->SetColor(clRed);
  chkPage->GetFont()->SetStyle(TFontStyles{fsBold});
  // The nearest numbers on either side of 0 to 10.
  for (int style : {-1, 11}) {
    SCOPED_TRACE(style);
    labTitle->GetFont()->SetColor(clRed);
    Apply(style);
    EXPECT_EQ(panMaske->GetFillObject()->GetStyle(), sfBrush);
    EXPECT_EQ(panMaske->GetColor(), clRed);
    EXPECT_EQ(panMaske->GetFont()->GetName(), u"Form Sans");
    // The classic list is the one the fixture gave the button, so this means unchanged.
    EXPECT_EQ(btnPage->GetImageList(), FIcons->pngImageListClassic);
    EXPECT_EQ(btnPage->GetFont()->GetName(), u"Form Sans");
    EXPECT_EQ(labTitle->GetFont()->GetColor(), clRed);
    EXPECT_EQ(labTitle->GetFont()->GetName(), u"Form Sans");
    EXPECT_EQ(htmlPage->GetFont()->GetName(), u"Form Sans");
    EXPECT_EQ(rgrpBlack->GetFont()->GetName(), u"Form Sans");
    EXPECT_EQ(chkPage->GetFont()->GetName(), u"Form Sans");
    // Bold survives although the form's font is not bold: name and style follow separate rules for
    // check boxes.
    EXPECT_EQ(chkPage->GetFont()->GetStyle(), TFontStyles{fsBold});
    EXPECT_EQ(FForm->GetFont()->GetName(), u"Form Sans");
  }
}

TEST_F(AppStyle, FontRulesOfLabelsAndCheckBoxes) {
  auto* labSmall = Add<TLabel>(FForm.get(), panMaske, u"labSmall");
  labSmall->GetFont()->SetName(u"Small Serif");
  labSmall->GetFont()->SetSize(11);
  auto* chkBoldItalic = Add<TKLXCheckBox>(FForm.get(), panMaske, u"chkBoldItalic");
  // Italic marks the form's font, so it can be seen which controls take its style along with its
  // name.
  FFormFont->SetStyle(TFontStyles{fsItalic});
  chkPage->GetFont()->SetStyle(TFontStyles{fsBold});
  chkBoldItalic->GetFont()->SetStyle(TFontStyles{fsBold, fsItalic});
  labBig->GetFont()->SetStyle(TFontStyles{fsUnderline});
  Apply(10);
  EXPECT_EQ(labBig->GetFont()->GetName(), u"Big Serif");
  // Size 22 is kept whole, with name and underline, while size 11 below gives way to the form's
  // font and becomes 10. Where between 12 and 22 the limit lies is not fixed here.
  EXPECT_EQ(labBig->GetFont()->GetSize(), 22);
  EXPECT_EQ(labBig->GetFont()->GetStyle(), TFontStyles{fsUnderline});
  EXPECT_EQ(labSmall->GetFont()->GetName(), u"Form Sans");
  EXPECT_EQ(labSmall->GetFont()->GetSize(), 10);
  EXPECT_EQ(labSmall->GetFont()->GetStyle(), TFontStyles{fsItalic});
  // A check box that is bold and nothing else stays bold, and the form's italic is not added.
  EXPECT_EQ(chkPage->GetFont()->GetStyle(), TFontStyles{fsBold});
  // Bold together with italic is not kept: the box ends with no style, not even the italic of the
  // form's font.
  EXPECT_EQ(chkBoldItalic->GetFont()->GetStyle(), TFontStyles{});
}

TEST_F(AppStyle, AButtonWithoutAnImageListGetsNone) {
  btnPage->SetImageList(nullptr);
  // Style 10 would give a page button the black icons if it had a list to exchange.
  Apply(10);
  EXPECT_EQ(btnPage->GetImageList(), nullptr);
  // The rest of the style still reaches the button.
  EXPECT_EQ(btnPage->GetButtonStyle(), ubsOfficeTransp);
}

TEST_F(AppStyle, ATransparentPageStaysTransparentInStyleNine) {
  panMaske->SetTransparent(true);
  // A marker: style 9 normally gives the page a gradient and a normal bevel, and neither may
  // appear on a transparent one.
  panMaske->GetFillObject()->SetStyle(sfBrush);
  Apply(9);
  EXPECT_TRUE(panMaske->GetTransparent());
  EXPECT_FALSE(panMaske->GetParentColor());
  EXPECT_EQ(panMaske->GetFillObject()->GetStyle(), sfBrush);
  EXPECT_EQ(panMaske->GetBevel()->GetStyleOuter(), TKLXBevelStyle::bvNone);
}

// Style 3 writes white on its darkened panels; a note on a light colour of
// its own stays black, and the technical lines turn white where the texts do.
TEST_F(AppStyle, StyleThreeKeepsTextsAndLinesReadable) {
  auto* note = Add<TScrollBox>(FForm.get(), panMaske, u"boxNote");
  // The light background that makes the note an exception: its texts must not turn white with the
  // page around it.
  note->SetColor(clInfoBk);
  // Placed in the scroll box, not directly on the page, so the colour that counts is that of the
  // box.
  auto* noteText = Add<TKLXHTMLLabel>(FForm.get(), note, u"htmlNote");
  auto* noteLabel = Add<TLabel>(FForm.get(), note, u"labNote");
  auto* line = Add<TKLXTechnicalLine>(FForm.get(), panMaske, u"lineMenu");
  struct Case {
    int style;
    TColor text, note, line;
  } cases[] = {
      {3, clWhite, clBlack, clWhite},
      {10, clBlack, clBlack, clBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // Set again in each round, or the white line from style 3 could still be there when style 10
    // expects black.
    line->GetLineSettings()->SetColor(clBlack);  // as designed
    Apply(c.style);
    EXPECT_EQ(htmlPage->GetFont()->GetColor(), c.text);
    EXPECT_EQ(noteText->GetFont()->GetColor(), c.note);
    EXPECT_EQ(noteLabel->GetFont()->GetColor(), c.note);
    EXPECT_EQ(line->GetLineSettings()->GetColor(), c.line);
  }
}

TEST_F(AppStyle, ApplyingTwiceGivesTheSameResult) {
  Apply(5);
  // The second run meets white icons and a gradient already in place and must not take them for a
  // design to convert further.
  Apply(5);
  EXPECT_EQ(btnOk->GetImageList(), FIcons->pngImageListWhite32);
  EXPECT_EQ(btnOk->GetFont()->GetColor(), clWhite);
  ExpectFill(panAppBar, Gradient(kMidGrey, kDarkGrey));
}

// Of the platform's own controls only labels are styled: the search dialog's
// plain check boxes and radio group keep their design in every style.
TEST_F(AppStyle, OtherPlatformControlsKeepTheirDesign) {
  auto* box = Add<TCheckBox>(FForm.get(), panAppBar, u"chkPlain");
  auto* group = Add<TRadioGroup>(FForm.get(), panBlack, u"rgrpPlain");
  // Style 3 recolours the most text, 10 is the last valid number, and 11 takes the path that only
  // sets fonts.
  for (int style : {3, 10, 11}) {
    SCOPED_TRACE(style);
    for (TControl* control : std::initializer_list<TControl*>{box, group}) {
      // Yellow and green appear in none of the expected style colours, so a styled control would
      // stand out.
      control->SetColor(clYellow);
      control->GetFont()->SetColor(clGreen);
      control->GetFont()->SetName(u"Own Font");
    }
    Apply(style);
    for (TControl* control : std::initializer_list<TControl*>{box, group}) {
      EXPECT_EQ(control->GetColor(), clYellow);
      EXPECT_EQ(control->GetFont()->GetColor(), clGreen);
      EXPECT_EQ(control->GetFont()->GetName(), u"Own Font");
    }
  }
}

TEST_F(AppStyle, ButtonIconsFollowTheStyleAndTheBar) {
  struct Case {
    int style;
    // A bar is passed by its name alone, so no form or panel is involved in the choice.
    const char16_t* parent;
    List list;
  } cases[] = {
      {0, u"panAppBar", List::Classic}, {3, u"panAppBar", List::Classic}, {4, u"panAppBar", List::Black},
      {5, u"panAppBar", List::White},   {5, u"panMaske", List::Black},    {9, u"panAppBar", List::Classic},
      {10, u"panAppBar", List::White},  {10, u"panMaske", List::Black},   {10, u"panMenuBar", List::Black},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The same style can give two answers: in style 10 the action bar gets the white icons, the
    // page and the menu column the black ones.
    EXPECT_EQ(StyleButtonImageList(c.style, c.parent), ListOf(c.list));
  }
  // Outside 0 to 10 there is no list to choose, and the caller gets a null pointer.
  EXPECT_EQ(StyleButtonImageList(11, u"panAppBar"), nullptr);
  EXPECT_EQ(StyleButtonImageList(-1, u"panAppBar"), nullptr);
}

}  // namespace
