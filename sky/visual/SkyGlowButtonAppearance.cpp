// The glow button's colour sets: the appearance object, the twenty named
// styles and the colour-tone sets.
#include <array>

#include "platform/vcl/Graphics.h"
#include "sky/visual/SkyGlowButton.h"

// Holds the colours a glow button paints with in its normal, hot, down, checked and disabled
// states, and fills them from a named style or a set of tones. The constructor derives the down,
// checked and disabled faces from the hot and normal ones, and Assign copies one object into
// another. SetComponentStyle fetches a table from ColorsOf and writes it into the button's
// appearance object, while SetColorTones writes flat colours there. Both change the same object,
// so for a colour that both set, the later call wins. A colour and its To partner are the two ends
// of one half's gradient.
TGlowButtonAppearance::TGlowButtonAppearance() {
  // Down and checked look like hot with less red and green; disabled like
  // normal a shade darker.
  FColorDown = DarkenColorRGB(FColorHot, -10, -10, 0);
  // At -10 percent a red or green of 200 becomes 180, blue keeps its value, and a channel at 0
  // stays 0.
  FColorDownTo = DarkenColorRGB(FColorHotTo, -10, -10, 0);
  FColorMirrorDown = DarkenColorRGB(FColorMirrorHot, -10, -10, 0);
  FColorMirrorDownTo = DarkenColorRGB(FColorMirrorHotTo, -10, -10, 0);
  // Checked copies the finished down colours, so these lines must follow the down ones. The
  // derivation happens once: a later change of the hot or normal colours does not reach the
  // derived sets.
  FColorChecked = FColorDown;
  FColorCheckedTo = FColorDownTo;
  FColorMirrorChecked = FColorMirrorDown;
  FColorMirrorCheckedTo = FColorMirrorDownTo;
  // At -5 percent a channel of 200 becomes 190; an end that is clNone stays clNone.
  FColorDisabled = DarkenColor(FColor, -5);
  FColorDisabledTo = DarkenColor(FColorTo, -5);
  FColorMirrorDisabled = DarkenColor(FColorMirror, -5);
  FColorMirrorDisabledTo = DarkenColor(FColorMirrorTo, -5);
}

// Copies property by property from another appearance object. A source of another class goes to
// the base class, and so does a null one, since the cast then yields null. A colour added to the
// class is copied only once a line for it is added here.
void TGlowButtonAppearance::Assign(const TPersistent* Source) {
  const auto* s = dynamic_cast<const TGlowButtonAppearance*>(Source);
  if (!s) {
    TPersistent::Assign(Source);
    return;
  }
  SetColor(s->FColor);
  SetColorTo(s->FColorTo);
  SetColorMirror(s->FColorMirror);
  SetColorMirrorTo(s->FColorMirrorTo);
  SetColorHot(s->FColorHot);
  SetColorHotTo(s->FColorHotTo);
  SetColorMirrorHot(s->FColorMirrorHot);
  SetColorMirrorHotTo(s->FColorMirrorHotTo);
  SetColorDown(s->FColorDown);
  SetColorDownTo(s->FColorDownTo);
  SetColorMirrorDown(s->FColorMirrorDown);
  SetColorMirrorDownTo(s->FColorMirrorDownTo);
  SetColorChecked(s->FColorChecked);
  SetColorCheckedTo(s->FColorCheckedTo);
  SetColorMirrorChecked(s->FColorMirrorChecked);
  SetColorMirrorCheckedTo(s->FColorMirrorCheckedTo);
  SetColorDisabled(s->FColorDisabled);
  SetColorDisabledTo(s->FColorDisabledTo);
  SetColorMirrorDisabled(s->FColorMirrorDisabled);
  SetColorMirrorDisabledTo(s->FColorMirrorDisabledTo);
  SetBorderColor(s->FBorderColor);
  SetBorderColorHot(s->FBorderColorHot);
  SetBorderColorDown(s->FBorderColorDown);
  SetBorderColorChecked(s->FBorderColorChecked);
  SetBorderColorDisabled(s->FBorderColorDisabled);
  SetGradient(s->FGradient);
  SetGradientMirror(s->FGradientMirror);
  SetGradientHot(s->FGradientHot);
  SetGradientMirrorHot(s->FGradientMirrorHot);
  SetGradientDown(s->FGradientDown);
  SetGradientMirrorDown(s->FGradientMirrorDown);
  SetGradientChecked(s->FGradientChecked);
  SetGradientMirrorChecked(s->FGradientMirrorChecked);
  SetGradientDisabled(s->FGradientDisabled);
  SetGradientMirrorDisabled(s->FGradientMirrorDisabled);
  SetTextColorHot(s->FTextColorHot);
  SetTextColorDown(s->FTextColorDown);
  SetTextColorChecked(s->FTextColorChecked);
  SetSystemFont(s->FSystemFont);
  FTranspHover = s->FTranspHover;
}

namespace {

// Face colour, face end, mirror, mirror end, border.
using TColorSet = std::array<TColor, 5>;

// Five colours for each of four states. The disabled state has no set here, because
// SetComponentStyle writes it for the flat styles only. When hasCheckedBorder is false, checked[4]
// is not applied and the appearance keeps the checked border it had.
struct TStyleColors {
  TColorSet normal;
  TColorSet hot;
  TColorSet down;
  TColorSet checked;
  bool hasCheckedBorder;
};

// Blue sits in the high byte and red in the low one, so 0xEBFDFF is red 255, green 253, blue 235.
// The three amber sets serve the Office 2003 and 2007 styles and tsWhidbey.
constexpr TColorSet kAmberHot{0xEBFDFF, 0xACECFF, 0x59DAFF, 0xA4E9FF, 0x99CEDB};
constexpr TColorSet kAmberDown{0x76AFF1, 0x4190F3, 0x0E72F1, 0x4C9FFD, 0x45667B};
constexpr TColorSet kAmberChecked{0xB5DBFB, 0x78C7FE, 0x9FEBFD, 0x56B4FE, 0x45667B};
constexpr TColorSet k2010Hot{0x8AE3FD, 0xD9F9FD, 0xD9F9FD, 0x8AE3FD, 0x58CAF1};
constexpr TColorSet k2010Down{0x6CD0FF, 0x7BEEFF, 0x7BEEFF, 0x6CD0FF, 0x308AC2};
constexpr TColorSet k2010Checked{0xD9F9FD, 0x6CD0FF, 0x6CD0FF, 0x6CD0FF, 0x308AC2};
// clNone as an end makes a half plain: DrawGlowHalf gives the missing end the colour of the other
// one, so the gradient runs between equal colours.
constexpr TColorSet k2013Hot{0xFCF0E4, clNone, 0xFCF0E4, clNone, 0xEAB47E};
constexpr TColorSet k2013Down{0xFCE2C8, clNone, 0xFCE2C8, clNone, 0xE59D56};
constexpr TColorSet k2013Checked{0xFF9933, clNone, 0xFF9933, clNone, 0xFF9933};

// The lambdas add shared hot, down and checked sets to a normal set, so those cases list five
// colours only; the remaining styles spell out four sets. The caller must deal with tsTerminal and
// tsCustom itself, as they have no case here.
TStyleColors ColorsOf(TSKYStyle Style) {
  auto office2003 = [](TColorSet normal) { return TStyleColors{normal, kAmberHot, kAmberDown, kAmberChecked, false}; };
  auto office2007 = [](TColorSet normal) { return TStyleColors{normal, kAmberHot, kAmberDown, kAmberChecked, true}; };
  auto office2010 = [](TColorSet normal) { return TStyleColors{normal, k2010Hot, k2010Down, k2010Checked, true}; };
  auto office2013 = [](TColorSet normal) { return TStyleColors{normal, k2013Hot, k2013Down, k2013Checked, true}; };
  switch (Style) {
    // The normal set equals that of tsOffice2007Luna; in this table the two styles differ only in
    // whether the checked border is applied.
    case tsOffice2003Blue: return office2003({0xEEDBC8, 0xF6DDC9, 0xEDD4C0, 0xF7E1D0, 0xE0B99B});
    case tsOffice2007Luna: return office2007({0xEEDBC8, 0xF6DDC9, 0xEDD4C0, 0xF7E1D0, 0xE0B99B});
    case tsOffice2003Silver: return office2003({0xE6E9E2, 0xE6D8D8, 0xE6E9E2, 0xC8B2B3, 0x927476});
    case tsOffice2003Olive: return office2003({0xCFF0EA, 0xCFF0EA, 0xCFF0EA, 0x8CC0B1, 0x8CC0B1});
    case tsOffice2003Classic: return office2003({0xFFFFFF, 0xC9D1D5, 0xFFFFFF, 0xC9D1D5, 0x000000});
    case tsOffice2007Obsidian: return office2007({0xDFDED6, 0xE4E2DB, 0xD7D5CE, 0xE7E5E0, 0xC0BCB2});
    case tsWhidbey: return office2003({0xFFFFFF, 0xDFEDF0, 0xDFEDF0, 0xDFEDF0, 0x99A8AC});
    case tsOffice2007Silver: return office2007({0xF3F3F1, 0xF5F5F3, 0xEEEAE7, 0xF8F7F6, 0xCCCAC9});
    case tsWindowsXP:
      return {{0xFFFFFF, 0xB9D8DC, 0xB9D8DC, 0xB9D8DC, 0xB9D8DC},
              {0xEFD3C6, 0xEFD3C6, 0xEFD3C6, 0xEFD3C6, clHighlight},
              {0xB59284, 0xB59284, 0xB59284, 0xB59284, clHighlight},
              {0xB9D8DC, 0xB9D8DC, 0xB9D8DC, 0xB9D8DC, 0x000000},
              true};
    case tsWindowsVista:
      // The hot face starts with clNone, so without a fade its upper half is filled with the end
      // colour 0xFFFAF0 alone.
      return {{0xFDF8F1, 0xFDF8F1, 0xFCEFD5, 0xFDF8F1, 0xFDDE99},
              {clNone, 0xFFFAF0, 0xFFFAF0, 0xFFFAF0, 0xFCF2DA},
              {0xFCEFD5, 0xFCEFD5, 0xFDF4E3, 0xFDF4E3, 0xFEDF9A},
              {0xFCEFD5, 0xFAE9C6, 0xF7DAA2, 0xFBEDD3, 0xFEDF9A},
              true};
    case tsWindows7:
      return {{0xFCEBDC, 0xFCDBC1, 0xFCDBC1, 0xFCDBC1, 0xCEA27D},
              {0xFDFBFA, 0xFDF3EB, 0xFDF3EB, 0xFDFBFA, 0xFBD6B8},
              {0xFCEBDC, 0xFCDBC1, 0xFCDBC1, 0xFCEBDC, 0xCEA27D},
              {0xFDFBFA, 0xFDF3EB, 0xFCEBDC, 0xFCEBDC, clHighlight},
              true};
    case tsOffice2010Blue: return office2010({0xFDF6EF, 0xF0DAC7, 0xF0DAC7, 0xF0DAC7, 0xC7B29F});
    case tsOffice2010Silver: return office2010({0xFFFFFF, 0xEDE5E0, 0xEDE5E0, 0xEDE5E0, 0xD2CDC8});
    case tsOffice2010Black: return office2010({0xBFBFBF, 0x919191, 0x919191, 0x919191, 0x6D6D6D});
    case tsWindows8:
      return {{0xF7F6F5, clNone, 0xF7F6F5, clNone, 0xE4E3E2},
              {0xF7EFE8, clNone, 0xF7EFE8, clNone, 0xF9CEA4},
              {0xF7E0C9, clNone, 0xF7E0C9, clNone, 0xE4A262},
              {0xDAA026, clNone, 0xDAA026, clNone, 0xDAA026},
              true};
    case tsOffice2013White: return office2013({0xFFFFFF, clNone, 0xFFFFFF, clNone, 0xD4D4D4});
    case tsOffice2013LightGray: return office2013({0xF6F6F6, clNone, 0xF6F6F6, clNone, 0xC6C6C6});
    case tsOffice2013Gray: return office2013({0xE5E5E5, clNone, 0xE5E5E5, clNone, 0xABABAB});
    // A style without a case gets zeros, which means black in each set and an untouched checked
    // border. A new named style therefore needs its own case above.
    default: return {};
  }
}

// These styles get square corners, their own disabled colours and white checked text. A new flat
// style has to be listed here as well as in ColorsOf.
bool IsFlatStyle(TSKYStyle Style) {
  return Style == tsWindows8 || Style == tsOffice2013White || Style == tsOffice2013LightGray ||
         Style == tsOffice2013Gray;
}

}  // namespace

// Hover transparency, checked text colour and rounding are set ahead of the branches, so they
// change for tsCustom too, although that style keeps its faces, borders and gradient kinds.
void TSkyCustomGlowButton::SetComponentStyle(TSKYStyle AStyle) {
  TGlowButtonAppearance* a = FAppearance.get();
  a->SetTranspHover(AStyle == tsOffice2010Blue || AStyle == tsOffice2010Silver || AStyle == tsOffice2010Black);
  FCompStyle = AStyle;
  // Black comes first and the flat styles turn it white further down. Without this reset, a button
  // leaving a flat style would keep white checked text.
  a->SetTextColorChecked(0x000000);
  SetRounded(!IsFlatStyle(AStyle));

  if (AStyle == tsTerminal) {
    // Terminal sets its colours only; no gradient kinds.
    a->SetColor(clBtnFace);
    a->SetColorTo(clBtnFace);
    a->SetColorMirror(clBtnFace);
    a->SetColorMirrorTo(clBtnFace);
    a->SetColorHot(0xC0C0C0);
    a->SetColorHotTo(0xC0C0C0);
    a->SetColorMirrorHot(0xC0C0C0);
    a->SetColorMirrorHotTo(0xC0C0C0);
    // This branch sets the hot, down and checked borders; the normal and disabled borders keep
    // their values.
    a->SetBorderColorHot(0x808080);
    a->SetColorDown(clHighlight);
    a->SetColorDownTo(clHighlight);
    a->SetColorMirrorDown(clHighlight);
    a->SetColorMirrorDownTo(clHighlight);
    a->SetBorderColorDown(clHighlight);
    a->SetColorChecked(0x808080);
    a->SetColorCheckedTo(0x808080);
    a->SetColorMirrorChecked(0x808080);
    a->SetColorMirrorCheckedTo(0x808080);
    a->SetBorderColorChecked(0x808080);
  } else if (AStyle != tsCustom) {
    const TStyleColors c = ColorsOf(AStyle);
    a->SetColor(c.normal[0]);
    a->SetColorTo(c.normal[1]);
    a->SetColorMirror(c.normal[2]);
    a->SetColorMirrorTo(c.normal[3]);
    a->SetBorderColor(c.normal[4]);
    // Gradient kinds are written along with the colours so that an earlier choice, such as
    // ggRadial, does not outlive the change of style.
    a->SetGradient(ggVertical);
    a->SetGradientMirror(ggVertical);
    a->SetColorHot(c.hot[0]);
    a->SetColorHotTo(c.hot[1]);
    a->SetColorMirrorHot(c.hot[2]);
    a->SetColorMirrorHotTo(c.hot[3]);
    a->SetBorderColorHot(c.hot[4]);
    a->SetGradientHot(ggVertical);
    a->SetGradientMirrorHot(ggVertical);
    a->SetColorDown(c.down[0]);
    a->SetColorDownTo(c.down[1]);
    a->SetColorMirrorDown(c.down[2]);
    a->SetColorMirrorDownTo(c.down[3]);
    a->SetBorderColorDown(c.down[4]);
    a->SetGradientDown(ggVertical);
    a->SetGradientMirrorDown(ggVertical);
    a->SetColorChecked(c.checked[0]);
    a->SetColorCheckedTo(c.checked[1]);
    a->SetColorMirrorChecked(c.checked[2]);
    a->SetColorMirrorCheckedTo(c.checked[3]);
    if (c.hasCheckedBorder) a->SetBorderColorChecked(c.checked[4]);
    a->SetGradientChecked(ggVertical);
    a->SetGradientMirrorChecked(ggVertical);
    // Named styles that are not flat leave the disabled set as it stands. Here face and mirror
    // share one grey and have no end colour, which gives a plain surface.
    if (IsFlatStyle(AStyle)) {
      const bool win8 = AStyle == tsWindows8;
      a->SetColorDisabled(win8 ? 0xF7F7F7 : 0xEEEEEE);
      a->SetColorMirrorDisabled(win8 ? 0xF7F7F7 : 0xEEEEEE);
      a->SetColorDisabledTo(clNone);
      a->SetColorMirrorDisabledTo(clNone);
      a->SetBorderColorDisabled(win8 ? 0xDEDEDE : 0xACACAC);
      a->SetTextColorChecked(0xFFFFFF);
    }
  }
  Invalidate();
  // The hint window exists only after the first ShowShortCutHint. A new window gets these two
  // colours there; one already made has to be updated here.
  if (FShortCutHint) {
    FShortCutHint->SetColor(clWhite);
    FShortCutHint->SetColorTo(a->GetColor());
  }
}

// Brush colours go to face and mirror alike, so the two halves of the button look like one
// surface. The checked set is not written here.
void TSkyCustomGlowButton::SetColorTones(TColorTones ATones) {
  TGlowButtonAppearance* a = FAppearance.get();
  const TColor back = ATones.Background.BrushColor;
  a->SetColor(back);
  a->SetColorMirror(back);
  a->SetColorDisabled(back);
  a->SetColorDisabledTo(back);
  a->SetColorMirrorDisabled(back);
  a->SetColorMirrorDisabledTo(back);
  a->SetBorderColor(ATones.Background.BorderColor);
  a->SetColorHot(ATones.Hover.BrushColor);
  a->SetColorMirrorHot(ATones.Hover.BrushColor);
  a->SetBorderColorHot(ATones.Hover.BorderColor);
  a->SetTextColorHot(ATones.Hover.TextColor);
  a->SetColorDown(ATones.Selected.BrushColor);
  a->SetColorMirrorDown(ATones.Selected.BrushColor);
  a->SetBorderColorDown(ATones.Selected.BorderColor);
  a->SetTextColorDown(ATones.Selected.TextColor);
  a->SetBorderColorDisabled(ATones.Disabled.TextColor);
  // With the To ends at clNone each half is filled in one colour. Old end colours left in place
  // would still give a gradient from the new tone to the previous style's end.
  a->SetColorTo(clNone);
  a->SetColorMirrorTo(clNone);
  a->SetColorHotTo(clNone);
  a->SetColorMirrorHotTo(clNone);
  a->SetColorDownTo(clNone);
  a->SetColorMirrorDownTo(clNone);
  // A toned button is flat: no glow fading anywhere from now on.
  GlowFadeInterval() = 0;
  SetRounded(false);
  // Normal text takes its colour from the button's own font, while hot and down text take theirs
  // from the appearance; Paint recolours a copy of this font by state.
  GetFont()->SetColor(ATones.Background.TextColor);
  GetFont()->SetName(GetDefaultUIFontName());
}
