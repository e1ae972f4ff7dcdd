// The KLX radio button.
#include "klx/controls/KLXRadioButton.h"

#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXCont.h"
#include "klx/core/KLXGlyphTextLayout.h"
#include "klx/core/KLXThemes.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"

// Draws and runs a radio button that forms a group with the other radio buttons in its parent.
// Focus or a mouse release inside it checks the button; DoSetChecked unchecks the siblings, raises
// Click and repaints the glyph. GetStateIndex picks a cell from a strip drawn here or taken from
// an image list, and with a theme the same index is turned into a theme state. DrawControl records
// where text and glyph lie, and PaintGlyph reuses that place.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXRadioButton, TKLXButtonControl) {
  using R = TKLXRadioButton;
  p.Bool("Checked", &R::GetChecked, &R::SetChecked, false)
      .Object("Alignment", &R::GetAlignment, &R::SetAlignment)
      .Object("Font3D", &R::GetFont3D, &R::SetFont3D)
      .Int("FocusColor", &R::GetFocusColor, &R::SetFocusColor, clGray)
      .Enum("FocusStyle", &R::GetFocusStyle, &R::SetFocusStyle, fcText)
      .Int("HelpContext", &R::GetHelpContext, &R::SetHelpContext, 0)
      .Bool("GlyphFlat", &R::GetGlyphFlat, &R::SetGlyphFlat, false)
      .Int("GlyphSize", &R::GetGlyphSize, &R::SetGlyphSize, 13)
      .Bool("GlyphTransparent", &R::GetGlyphTransparent, &R::SetGlyphTransparent, true)
      .Int("GlyphTransparentColor", &R::GetGlyphTransparentColor, &R::SetGlyphTransparentColor, clOlive)
      .Bool("MultiLine", &R::GetMultiLine, &R::SetMultiLine, true)
      .Bool("ReadOnly", &R::GetReadOnly, &R::SetReadOnly, false)
      .Bool("Transparent", &R::GetTransparent, &R::SetTransparent, false)
      .Bool("UseBitmap", &R::GetUseBitmap, &R::SetUseBitmap, false)
      .Bool("UseFocusColor", &R::GetUseFocusColor, &R::SetUseFocusColor, false)
      .Bool("Flat", &R::GetFlat, &R::SetFlat, false);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXRadioButtonClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXRadioButton::StaticClass()); },
         [] { UnRegisterClass(TKLXRadioButton::StaticClass()); });

namespace {
constexpr BYTE kRadioGlyphSize = 13;
// Cells per set: unchecked and checked, each enabled and disabled.
constexpr int kCellsPerSet = 4;
// The order matches GetStateIndex, where the cell is twice the checked flag plus the disabled
// flag: checked and disabled gives 2 * 1 + 1 = 3, the last entry.
constexpr UINT kCellLooks[kCellsPerSet] = {0, DFCS_INACTIVE, DFCS_CHECKED, DFCS_CHECKED | DFCS_INACTIVE};
// Widening of the text's focus frame to the left and upwards.
constexpr int kFocusLeft = 2;
constexpr int kFocusUp = 1;

// The themed radio-button part and its states.
constexpr int kRadioPart = 2;
// The values run from 1 to 8 and are handed to the theme as they are, so their order must not
// change.
enum : int {
  kUncheckedNormal = 1, kUncheckedHot, kUncheckedPressed, kUncheckedDisabled,
  kCheckedNormal, kCheckedHot, kCheckedPressed, kCheckedDisabled
};
// Rows are hot, normal and pressed, with four looks in each. PaintGlyph adds 4 for a button that
// is not flat, so it starts in the normal row: checked, enabled and not pressed gives 2 + 4 = 6,
// kCheckedNormal. An index outside the table gives 0, for which nothing is drawn.
int ThemeStateOf(int k) {
  static constexpr int states[12] = {
      kUncheckedHot,     kUncheckedDisabled, kCheckedHot,     kCheckedDisabled,
      kUncheckedNormal,  kUncheckedDisabled, kCheckedNormal,  kCheckedDisabled,
      kUncheckedPressed, kUncheckedDisabled, kCheckedPressed, kCheckedDisabled,
  };
  return k >= 0 && k < 12 ? states[k] : 0;
}
}  // namespace

TKLXRadioButton::TKLXRadioButton(TComponent* AOwner) : TKLXButtonControl(AOwner) {
  // Clicks come from checking, not from every release of the mouse.
  TControlStyle style = GetControlStyle();
  style.Include(csDoubleClicks);
  style.Exclude(csClickEvents);
  SetControlStyle(style);
  FGlyphSize = kRadioGlyphSize;
  FGlyphTransparent = true;
}

bool TKLXRadioButton::IsRadioSibling(TControl* Control) {
  return Control != this && dynamic_cast<TKLXRadioButton*>(Control) != nullptr;
}

// ---- checking ----

void TKLXRadioButton::DoSetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  if (Value) {
    if (TWinControl* parent = GetParent())
      for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* sibling = parent->Controls(i);
        if (IsRadioSibling(sibling)) static_cast<TKLXRadioButton*>(sibling)->SetChecked(false);
      }
    // Click comes after the siblings are unchecked, so a handler sees the new state of the whole
    // group.
    if (!FClicksDisabled) Click();
  } else if (CanFocus() && Focused()) {
    // A button that loses its check while focused also gives up the focus, provided its owner is a
    // form.
    if (auto* form = dynamic_cast<TCustomForm*>(GetOwner())) form->SetActiveControl(nullptr);
  }
  PaintGlyph(nullptr);
}

void TKLXRadioButton::DoEnter() {
  TKLXButtonControl::DoEnter();
  // Receiving the focus checks the button. If clicks are disabled at that moment DoSetChecked
  // raises none, and the flag leaves the click to MouseUp.
  if (!FChecked && CanModify()) {
    if (FClicksDisabled) FClickOnRelease = true;
    SetChecked(true);
  }
  PaintNow();
}

void TKLXRadioButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TKLXButtonControl::MouseUp(Button, Shift, X, Y);
  // The flag is cleared before any exit, so a release outside the button drops the postponed click
  // although the button stays checked. Inside, a pending click is raised once; with none pending,
  // an unchecked button is checked instead.
  const bool pending = FClickOnRelease;
  FClickOnRelease = false;
  if (Button != mbLeft || X < 0 || Y < 0 || X >= GetWidth() || Y >= GetHeight()) return;
  if (pending)
    Click();
  else if (!FChecked && CanModify())
    SetChecked(true);
}

void TKLXRadioButton::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_DIALOGCHAR && IsAccel(static_cast<WORD>(Message.WParam), GetCaption()) && CanFocus()) {
    // Moving the focus is enough, as DoEnter does the checking. Result 1 reports the key as
    // handled.
    SetFocus();
    Message.Result = 1;
    return;
  }
  TKLXButtonControl::Dispatch(Message);
}

// ---- glyph strip ----

void TKLXRadioButton::ImageListChange(TObject*) {
  RecreateGlyph();
  ObjectChange(nullptr);
}

void TKLXRadioButton::FlatChanged() {
  if (GetFlat())
    FInternal /= 2;
  else
    FInternal *= 2;
  if (!IsImageEmpty() && HandleAllocated()) Invalidate();
}

// With a theme only the cell size is settled, from FGlyphSize if the theme gives none. Otherwise a
// strip is drawn into FGlyph, which must already exist, so RecreateGlyph creates it first.
void TKLXRadioButton::BuildGlyph() {
  if (IsThemed()) {
    SIZE size{};
    const TThemedElementDetails part{teButton, kRadioPart, kCheckedNormal};
    if (GetThemeServices()->GetThemePartSize(UseThemeMode(), nullptr, part, size) && size.cx > 0) {
      FInternal = size.cx;
      FGlyphHeight = size.cy;
    } else {
      FInternal = FGlyphHeight = FGlyphSize;
    }
    return;
  }
  const int cells = kCellsPerSet * (GetFlat() ? 2 : 1);
  FGlyph->SetSize(FGlyphSize * cells, FGlyphSize);
  TCanvas* canvas = FGlyph->GetCanvas();
  // The ground has the transparent colour, so the corners around the round button drop out when
  // the cell is drawn transparently.
  canvas->GetBrush()->SetColor(FTransparentColor);
  canvas->FillRect(TRect{0, 0, FGlyph->GetWidth(), FGlyph->GetHeight()});
  const UINT flat = FGlyphFlat ? UINT(DFCS_FLAT) : 0u;
  for (int i = 0; i < cells; ++i) {
    RECT cell{i * FGlyphSize, 0, (i + 1) * FGlyphSize, FGlyphSize};
    DrawFrameControl(canvas->GetHandle(), &cell, DFC_BUTTON, DFCS_BUTTONRADIO | kCellLooks[i % kCellsPerSet] | flat);
  }
  FInternal = FGlyph->GetWidth() / cells;
  FGlyphHeight = FGlyphSize;
}

void TKLXRadioButton::RecreateGlyph() {
  ReleaseGlyph();
  NewGlyphStrip();
  if (IsThemed() || IsImageEmpty()) {
    BuildGlyph();
    return;
  }
  GetImageListBitmap(GetImageList(), GetListIndex(), GetImageIndex(), FGlyph.get());
  // An image strip is divided into 4 cells, or 8 for a flat button: 104 pixels give cells of 26 or
  // 13.
  FInternal = FGlyph->GetWidth() / (kCellsPerSet * (GetFlat() ? 2 : 1));
  FGlyphHeight = FGlyph->GetHeight();
}

int TKLXRadioButton::GetStateIndex(int S) {
  const int disabled = GetEnabled() ? 0 : 1;
  // S = 0 takes the button's own state; 1 and 2 ask for the unchecked and the checked pair
  // regardless of it.
  int index = S == 0 ? 2 * (FChecked ? 1 : 0) + disabled : disabled + 2 * (S - 1);
  const bool themed = IsThemed(), empty = IsImageEmpty(), flat = GetFlat();
  if (FDown && ((themed && empty) || (!empty && GetDownState()))) {
    index += kCellsPerSet;
    if (flat) index += kCellsPerSet;
    return index;
  }
  // A flat button that is not pressed uses its first set as a highlight, under the mouse or,
  // without a theme, while focused. Checked, enabled and idle it gives 2 + 4 = 6.
  if (flat && !GetMouseAbove()) {
    if (!Focused())
      index += kCellsPerSet;
    else if (themed)
      index += kCellsPerSet;
  }
  return index;
}

// ---- drawing ----

void TKLXRadioButton::DrawGlyphText(TCanvas* Canvas, const String& Text, const TRect& Area, TCanvas* GlyphCanvas,
                                    TRect& GlyphRect, bool Transparent, WORD Style, UINT Format) {
  KLXDrawGlyphAndText(Canvas, Text, FFont3D.get(), Area, GlyphCanvas, GlyphRect, nullptr, FTransparentColor,
                      FAlignment.get(), FMultiLine, true, Transparent, Style, Format, FItemPositions);
  if (Style & KLXDrawTextBit(dtCalculate)) return;
  // GlyphRect came in as the source cell and goes out as the focus frame. Text at (20, 0) gives a
  // left edge of 18 and a top of 0, as the frame may not start above the control.
  if (FFocusStyle == fcText) {
    GlyphRect = FItemPositions[KLXWhereText];
    GlyphRect.left -= kFocusLeft;
    GlyphRect.top = std::max<LONG>(0, GlyphRect.top - kFocusUp);
  } else if (FFocusStyle == fcGlyph) {
    GlyphRect = FItemPositions[KLXWhereGlyph];
  }
}

void TKLXRadioButton::DrawControl(TCanvas* Canvas, bool Paint, TRect& Rect, int) {
  Canvas->GetBrush()->SetColor(GetColor());
  Canvas->SetFont(GetFont());
  if (!FGlyph) RecreateGlyph();
  const bool themed = IsThemed();
  const int k = GetStateIndex(0);
  // A theme needs only a square of the glyph's size; a strip needs the cell itself, such as 39 to
  // 52 for k = 3 and cells of 13.
  Rect = themed || FGlyph->GetWidth() == 0 ? TRect{0, 0, FInternal, FInternal}
                                           : TRect{k * FInternal, 0, (k + 1) * FInternal, FGlyph->GetHeight()};
  const TRect area{1, 0, GetWidth(), GetHeight()};
  WORD style = KLXDrawTextBit(GetEnabled() ? dtEnabled : dtDisabled) | KLXDrawTextBit(dt3DDisabled);
  style |= Paint ? KLXFocusStyleFlag(FFocusStyle) : KLXDrawTextBit(dtCalculate);
  const UINT format = DrawTextBiDiModeFlags(0);
  if (themed) {
    // No glyph canvas is passed, so this call settles the places; PaintGlyph reads the glyph's
    // place from FItemPositions and must come second.
    DrawGlyphText(Canvas, GetCaption(), area, nullptr, Rect, false, style | KLXDrawTextBit(dtGhostGlyph), format);
    if (Paint) PaintGlyph(Canvas);
  } else {
    DrawGlyphText(Canvas, GetCaption(), area, FGlyph->GetCanvas(), Rect, FGlyphTransparent, style, format);
  }
  if (Paint && Focused() && FFocusStyle != fcNone) {
    Canvas->GetBrush()->SetStyle(bsSolid);
    DrawFocus(Canvas, FFocusStyle == fcControl ? GetClientRect() : Rect);
  }
  // With FSaveRes the strip is not kept between drawings; the test on FGlyph above rebuilds it
  // next time.
  if (FSaveRes) ReleaseGlyph();
}

// Repaints the glyph alone, at the place recorded by the last layout; a null canvas means the
// control's own.
void TKLXRadioButton::PaintGlyph(TCanvas* Canvas) {
  if (!HandleAllocated()) return;
  if (Canvas == nullptr) Canvas = GetCanvas();
  const TRect area = FItemPositions[KLXWhereGlyph];
  const bool themed = IsThemed();
  // The old glyph is covered first, with the background behind the control or else the plain
  // colour. A themed button with ParentBackground skips the colour fill.
  if (!(IsBackTransparent() && BackDrawArea(Canvas, area, TPoint{area.left, area.top}, 0)) &&
      (!themed || !GetParentBackground())) {
    Canvas->GetBrush()->SetStyle(bsSolid);
    Canvas->GetBrush()->SetColor(GetColor());
    Canvas->FillRect(area);
  }
  const int k = GetStateIndex(0);
  if (themed) {
    if (const int state = ThemeStateOf(k + (GetFlat() ? 0 : kCellsPerSet)))
      GetThemeServices()->DrawElement(UseThemeMode(), Canvas->GetHandle(),
                                      TThemedElementDetails{teButton, kRadioPart, state}, area, nullptr);
  } else {
    if (!FGlyph) RecreateGlyph();
    TRect out;
    // Worked out only after RecreateGlyph, which sets FInternal.
    const TRect cell{k * FInternal, 0, (k + 1) * FInternal, FGlyph->GetHeight()};
    KLXDrawCanvasRectExt(Canvas, area, FGlyph->GetCanvas(), out, nullptr, nullptr, FTransparentColor,
                         FGlyphTransparent ? KLXDrawTransColor : 0, cell);
  }
  // The background step above also covered the focus frame around the glyph, so it is drawn again.
  if (FFocusStyle == fcGlyph && Focused()) DrawFocus(Canvas, GetFocusRect());
  if (FSaveRes) ReleaseGlyph();
}
