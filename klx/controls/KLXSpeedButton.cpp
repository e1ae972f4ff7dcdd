// The KLX speed button: frame styles and the painting of the whole button.
#include "klx/controls/KLXSpeedButton.h"

#include "klx/core/KLXButtonLayout.h"
#include "klx/core/KLXFXCaption.h"
#include "klx/core/KLXShapeFill.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Menus.h"
#include "klx/core/KLXGlyph.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXGraphInternal.h"
#include "klx/core/KLXGraphUtils.h"
#include "platform/classes/Filer.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

// Publishes the speed button's properties, ties its style to its glyph and transparency, and
// paints it. Paint works from back to front: the background, then one frame or the two frames of a
// split button, then the glyph and caption through PaintButton. FState, the mouse-over flag and
// the style from GetStyle decide how the frames look. Painting goes by GetStyle rather than
// FStyle, because a native theme overrides the chosen style without changing it.
ORV_CLASS_IMPL(TKLXSpeedButtonActionLink, TControlActionLink)
ORV_COMPONENT_IMPL(TKLXCustomSpeedButton, TKLXBaseGraphicButton)
ORV_COMPONENT_IMPL_PUBLISHED(TKLXSpeedButton, TKLXCustomSpeedButton) {
  using B = TKLXSpeedButton;
  // The last argument of a value property is its default. Form streaming leaves out a value equal
  // to its default, so each default must match what a new button starts with: ubsWin40 is FStyle's
  // initialiser and ttmPlatform is set in the constructor.
  p.Enum("ButtonStyle", &B::GetButtonStyle, &B::SetButtonStyle, ubsWin40)
      .Bool("AllowAllUp", &B::GetAllowAllUp, &B::SetAllowAllUp, false)
      .Int("GroupIndex", &B::GetGroupIndex, &B::SetGroupIndex, 0)
      .Bool("Pressed", &B::GetPressed, &B::SetPressed, false)
      .Bool("MultiLine", &B::GetMultiLine, &B::SetMultiLine, false)
      .Object("DropDownMenu", &B::GetDropDownMenu, &B::SetDropDownMenu)
      .Bool("DropDownCombo", &B::GetDropDownCombo, &B::SetDropDownCombo, false)
      .Int("DropDownComboWidth", &B::GetDropDownComboWidth, &B::SetDropDownComboWidth, 12)
      .Int("DropDownIndent", &B::GetDropDownIndent, &B::SetDropDownIndent, 0)
      .Bool("DropDownRight", &B::GetDropDownRight, &B::SetDropDownRight, false)
      .Object("ButtonLayout", &B::GetButtonLayout, &B::SetButtonLayout)
      .Object("FontFX", &B::GetFontFX, &B::SetFontFX)
      .Object("Glyph", &B::GetGlyph, &B::SetGlyph)
      .Int("NumGlyphs", &B::GetNumGlyphs, &B::SetNumGlyphs, 1)
      .Object("PngGlyph", &B::GetPngGlyph, &B::SetPngGlyph)
      .Bool("UsePngGlyph", &B::GetUsePngGlyph, &B::SetUsePngGlyph, false)
      .Int("EnterColor", &B::GetEnterColor, &B::SetEnterColor, clCaptionText)
      .Bool("EnterColorChange", &B::GetEnterColorChange, &B::SetEnterColorChange, false)
      .Bool("RepeatedClick", &B::GetRepeatedClick, &B::SetRepeatedClick, false)
      .Int("RepeatingInterval", &B::GetRepeatingInterval, &B::SetRepeatingInterval, 100)
      .Int("RepeatingDelay", &B::GetRepeatingDelay, &B::SetRepeatingDelay, 500)
      .Bool("UseCaption", &B::GetUseCaption, &B::SetUseCaption, true)
      .Bool("HideHint", &B::GetHideHint, &B::SetHideHint, true)
      .Bool("UseGlobalTimer", &B::GetUseGlobalTimer, &B::SetUseGlobalTimer, false)
      .Bool("AutoSize", &B::GetButtonAutoSize, &B::SetButtonAutoSize, false)
      .Object("ImageList", &B::GetImageList, &B::SetImageList)
      .Int("ImageIndex", &B::GetImageIndex, &B::SetImageIndex, 0)
      .Int("ListIndex", &B::GetListIndex, &B::SetListIndex, 0)
      .Event("OnDropDown", &B::GetOnDropDown, &B::SetOnDropDown)
      .Enum("ThemeMode", &B::GetThemeMode, &B::SetThemeMode, ttmPlatform)
      .Bool("ThemeGlobalMode", &B::GetThemeGlobalMode, &B::SetThemeGlobalMode, false)
      .Bool("Transparent", &B::GetTransparent, &B::SetTransparent, false);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXSpeedButtonClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXSpeedButton::StaticClass()); },
         [] { UnRegisterClass(TKLXSpeedButton::StaticClass()); });

using BS = TKLXButtonState;

namespace {
constexpr int kDefaultWidth = 23;
constexpr int kDefaultHeight = 22;
// Frame flags: rounded corners in the border look.
constexpr WORD kFrameBase = KLXBtnRounded | KLXBtnBorderLook;
// Added to the ordinary frame flags for the right part only; the left part of a split button gets
// KLXBtnSplit alone.
constexpr WORD kComboPart = KLXBtnSplit | KLXBtnDropDownPart;
constexpr int kArrowSize = 3;
constexpr int kComboArrowSize = 4;

// SetButtonStyle asks this of both the new and the old style, to switch transparency on when
// entering the group and off when leaving it.
bool TransparentStyle(TKLXUserButtonStyle s) {
  return s == ubsExplorer || s == ubsExplorerColored || s == ubsOfficeTransp;
}
bool Designing(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }
bool Loading(const TComponent* c) { return c->ComponentState().Contains(csLoading); }
}  // namespace

TKLXCustomSpeedButton::TKLXCustomSpeedButton(TComponent* AOwner) : TKLXBaseGraphicButton(AOwner) {
  SetThemeMode(ttmPlatform);
  // csCaptureMouse keeps mouse messages coming while a button is held, so a release outside the
  // control is still seen. csOpaque says the control covers its whole rectangle, which Paint does
  // by filling the client area when it is not transparent.
  SetControlStyle(TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks, csReplicatable});
  SetAllowMouseOver(true);
  SetAllowTransparency(false);
  SetBounds(GetLeft(), GetTop(), kDefaultWidth, kDefaultHeight);
}

// The state is tested first, so a button that is not set never counts here, whatever its style or
// theme.
bool TKLXCustomSpeedButton::IsHotWhenSet() {
  return FState == BS::bsOptionSet && (FStyle == ubsOffice || FStyle == ubsOfficeTransp || IsThemed());
}

bool TKLXCustomSpeedButton::IsHotGlyph() { return GetButtonGlyph()->GetStyle() == gsExplorer || IsThemed(); }

bool TKLXCustomSpeedButton::IsHotStyle() {
  const TKLXUserButtonStyle s = GetStyle();
  return KLXIsFlatButtonStyle(s) || s == ubsOffice || s == ubsOfficeTransp || s == ubsWin40Ext || IsThemed();
}

// FStyle keeps the chosen style, so it comes back into effect once the theme mode is no longer
// native.
TKLXUserButtonStyle TKLXCustomSpeedButton::GetStyle() {
  return UseThemeMode() == ttmNative ? ubsWin40Ext : FStyle;
}

// Setting the current style again does nothing, so a glyph style changed since then through
// SetUnColorMain survives it.
void TKLXCustomSpeedButton::SetButtonStyle(TKLXUserButtonStyle Value) {
  if (Value == FStyle) return;
  // ubsExplorerColored is transparent too but keeps the standard glyph; only these three styles
  // take the explorer glyph.
  const bool explorerGlyph = Value == ubsFlatUnColored || Value == ubsNavigator || Value == ubsExplorer;
  GetButtonGlyph()->SetStyle(explorerGlyph ? gsExplorer : gsStandard);
  // Transparency is switched off only when leaving a transparent style, so a value set by hand
  // survives a change between two opaque styles. FStyle must still hold the old style here, which
  // is why it is assigned afterwards.
  if (TransparentStyle(Value) || IsThemed())
    SetTransparent(true);
  else if (TransparentStyle(FStyle))
    SetTransparent(false);
  FStyle = Value;
  ObjectChange(nullptr);
}

bool TKLXCustomSpeedButton::GetUnColorMain() const { return GetButtonGlyph()->GetStyle() == gsExplorer; }

// The setting has no field of its own: it lives in the glyph's style, so a later change of button
// style overwrites it.
void TKLXCustomSpeedButton::SetUnColorMain(bool Value) {
  GetButtonGlyph()->SetStyle(Value ? gsExplorer : gsStandard);
  Invalidate();
}

void TKLXCustomSpeedButton::SetGlyphKind(TKLXGlyphKind Value) {
  if (Value == FGlyphKind) return;
  // Outside loading the old glyph is replaced by an empty one. While loading it is kept, as the
  // form data may have supplied it before this property.
  if (!Loading(this)) {
    TBitmap empty;
    GetButtonGlyph()->SetGlyph(&empty);
  }
  FGlyphKind = Value;
  if (Loading(this)) return;
  // FGlyphKind must already be set here, because ImageListChange does nothing for other kinds.
  if (Value == gkCustom)
    ImageListChange(nullptr);
  else
    Invalidate();
}

void TKLXCustomSpeedButton::ImageListChange(TObject* Sender) {
  if (FGlyphKind == gkCustom) TKLXBaseGraphicButton::ImageListChange(Sender);
}

void TKLXCustomSpeedButton::DoThemeChanged() {
  TKLXBaseGraphicButton::DoThemeChanged();
  Invalidate();
}

// With no writer and a false data flag, the old entry is read but never saved again; saving uses
// the published ButtonStyle.
void TKLXCustomSpeedButton::DefineProperties(TFiler* Filer) {
  TKLXBaseGraphicButton::DefineProperties(Filer);
  // Old form data names the style by an identifier of its own.
  Filer->DefineProperty(
      u"Style",
      [this](TReader* r) {
        bool xp = GetCtlXP();
        KLXReadButtonStyle(r, FStyle, xp);
        if (xp != GetCtlXP()) SetCtlXP(xp);
      },
      nullptr, false);
}

// Asks the parent which control lies at the cursor, so a button covered by a sibling does not
// count even when the cursor is within its bounds.
bool TKLXCustomSpeedButton::UnderCursor() {
  if (GetParent() == nullptr) return false;
  POINT p{};
  GetCursorPos(&p);
  const TPoint at = GetParent()->ScreenToClient(TPoint{p.x, p.y});
  return GetParent()->ControlAtPos(at, false) == this;
}

void TKLXCustomSpeedButton::DrawArrow(const TRect& Combo) {
  const TKLXUserButtonStyle style = GetStyle();
  // Paint draws the arrow of the ubsCombo style itself, at another size.
  if (style == ubsCombo || (KLXIsHotButtonStyle(style) && IsThemed())) return;
  // Centres the arrow in the combo part: with a width of 12 and an arrow of 3 it starts 4 pixels
  // in, and at a height of 22 it starts 9 pixels down.
  KLXDrawArrow(GetCanvas(), Combo.left + (GetDropDownComboWidth() - kArrowSize) / 2, (GetHeight() - kArrowSize) / 2,
               GetEnabled(), true, clBlack, kArrowSize);
}

void TKLXCustomSpeedButton::Paint() {
  // Properties are still incomplete while the control is being created or loaded.
  if (GetControlState().Contains(csCreating) || Loading(this)) return;
  if (!GetVisible() && !Designing(this)) return;
  TCanvas* canvas = GetCanvas();
  const TKLXUserButtonStyle style = GetStyle();
  const BS state = FState;
  const int border = KLXButtonStyleBorder(style, state);
  const TRect client = GetClientRect();

  // Background: the parent's picture behind a transparent button.
  if (isTransparentSet()) {
    if (IsBackTransparent()) BackDrawArea(canvas, client, TPoint{0, 0}, 0);
  } else {
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(GetColor());
    canvas->FillRect(client);
  }

  // The main part, and the combo part at the right edge of a split button.
  TRect main = client, combo{};
  if (GetUsed()) {
    // At a client width of 23 and a combo width of 12 the combo spans 11 to 23. The main part ends
    // at 11, or at 12 when the border is thicker than one pixel, so that the two borders overlap.
    combo = TRect{client.right - GetDropDownComboWidth(), client.top, client.right, client.bottom};
    main.right = combo.left + (border > 1 ? 1 : 0);
  }
  WORD flags = kFrameBase;
  if (state == BS::bsMouseOver) flags |= KLXBtnHot;
  if (IsThemed()) flags |= KLXBtnThemed;
  const auto frame = [&](bool hot, WORD f, BS s, TRect r) {
    KLXDrawButtonFrame(canvas, hot, GetThemeMode(), GetColor(), f, s, style, r);
  };
  const bool hotStyle = KLXIsHotButtonStyle(style);
  if (Designing(this) && FDesign) {
    // Flat styles stay visible in the designer.
    frame(GetMouseOver(), flags, BS::bsMouseOver, main);
    if (GetUsed()) {
      frame(GetMouseOver(), flags | kComboPart, BS::bsMouseOver, combo);
      DrawArrow(combo);
    }
  } else if (GetUsed()) {
    // An open menu belongs to the combo part, so the main part is drawn hot or raised instead of
    // pressed; below, a pressed main part leaves the combo part unpressed in the same way.
    const BS mainState = state == BS::bsDropDownOpen ? (hotStyle ? BS::bsMouseOver : BS::bsUp) : state;
    frame(mainState == BS::bsMouseOver || GetMouseOver(), flags | KLXBtnSplit, mainState, main);
    const BS comboState = state == BS::bsDown ? (hotStyle ? BS::bsMouseOver : BS::bsUp) : state;
    frame(comboState == BS::bsMouseOver, flags | kComboPart, comboState, combo);
    DrawArrow(combo);
  } else {
    // The cursor is looked up only for a set button in a hot style; otherwise the mouse-over flag
    // decides alone.
    const bool hot = IsHotWhenSet() && UnderCursor() ? true : GetMouseOver();
    frame(hot, flags, state, main);
  }

  // The face: inside the border, pushed in by a pixel while down.
  TRect face = klx::detail::Inflate(main, -border, -border);
  const bool pushed = state == BS::bsOptionSet || state == BS::bsDown || state == BS::bsDropDownOpen;
  // While the menu of a split button is open the face stays put, matching the main frame, which is
  // not drawn pressed then.
  if (pushed && !(GetUsed() && GetDropped())) face = klx::detail::Offset(face, 1, 1);
  if (style == ubsCombo) {
    if (IsThemed()) return;
    // This style shows an arrow only: a temporary layout carries the arrow settings, and the text
    // is empty and the glyph null, so PaintButton is not reached.
    TKLXButtonLayout arrowOnly(nullptr);
    arrowOnly.SetArrow(true);
    arrowOnly.SetArrowSize(kComboArrowSize);
    arrowOnly.SetArrowIndent(-1);
    const WORD textFlags = KLXDrawTextBit(GetEnabled() ? dtEnabled : dtDisabled) | KLXDrawTextBit(dt3DDisabled);
    KLXDrawGlyphBitmapAndText(canvas, String(), nullptr, face, nullptr, nullptr, &arrowOnly, false, false, false,
                              textFlags, 0);
    return;
  }
  PaintButton(canvas, face);
}
