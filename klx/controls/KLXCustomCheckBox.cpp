// The three-state KLX check box.
#include "klx/controls/KLXCustomCheckBox.h"

#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXClass.h"
#include "klx/core/KLXCont.h"
#include "klx/core/KLXGlyphTextLayout.h"
#include "klx/core/KLXThemes.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

// Keeps one of three states and paints a glyph for it. Input goes through Toggle, which picks the
// next state, and SetState, which stores it, repaints the glyph alone and fires the change event.
// GetGlyphIndex turns state, enabling, flatness, mouse and focus into one cell number, used to cut
// a cell from the strip or, for a themed box, to look up a theme state. DrawControl lays out
// caption and glyph, and PaintGlyph reads the glyph's place from the shared FItemPositions, so
// layout has to come first.
ORV_COMPONENT_IMPL(TKLXCustomCheckBox, TKLXButtonControl)

namespace {
constexpr BYTE kCheckGlyphSize = 13;
// Cells per set of the strip: unchecked, checked and mixed, each enabled and disabled.
constexpr int kCellsPerSet = 6;
// Frame-control pictures of the six cells of one set.
constexpr UINT kCellLooks[kCellsPerSet] = {
    0,
    DFCS_INACTIVE,
    DFCS_CHECKED,
    DFCS_CHECKED | DFCS_INACTIVE,
    DFCS_BUTTON3STATE | DFCS_CHECKED,
    DFCS_BUTTON3STATE | DFCS_CHECKED | DFCS_INACTIVE,
};

// The themed check-box part and its states.
constexpr int kCheckBoxPart = 3;
// The values run on from 1, so kCheckedNormal is 5 and kMixedDisabled is 12. They are the theme's
// own state numbers, so the order must not change.
enum : int {
  kUncheckedNormal = 1, kUncheckedHot, kUncheckedPressed, kUncheckedDisabled,
  kCheckedNormal, kCheckedHot, kCheckedPressed, kCheckedDisabled,
  kMixedNormal, kMixedHot, kMixedPressed, kMixedDisabled
};
// The theme state of a glyph index; 0 draws nothing.
int ThemeStateOf(int k) {
  // Three rows of six: hot, normal, pressed. Within a row the index is twice the state plus 1 when
  // disabled, so 8 is row 1, checked and enabled: kCheckedNormal. The disabled entries are the
  // same in each row.
  static constexpr int states[18] = {
      kUncheckedHot,      kUncheckedDisabled, kCheckedHot,      kCheckedDisabled,   kMixedHot,          kMixedDisabled,
      kUncheckedNormal,   kUncheckedDisabled, kCheckedNormal,   kCheckedDisabled,   kMixedNormal,       kMixedDisabled,
      kUncheckedPressed,  kUncheckedDisabled, kCheckedPressed,  kCheckedDisabled,   kMixedPressed,      kMixedDisabled,
  };
  return k >= 0 && k < 18 ? states[k] : 0;
}

bool Loading(const TComponent* c) { return c->ComponentState().Contains(csLoading); }
}  // namespace

TKLXCustomCheckBox::TKLXCustomCheckBox(TComponent* AOwner) : TKLXButtonControl(AOwner) {
  SetTabStop(true);
  FGlyphSize = kCheckGlyphSize;
}

// ---- states ----

void TKLXCustomCheckBox::Toggle() {
  // With FAllowGrayed the cycle is unchecked, grayed, checked, unchecked. The grayed case does not
  // ask for the flag, so a box set to grayed by code can still be stepped on to checked.
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TKLXCustomCheckBox::SetState(TCheckBoxState Value) {
  if (Value == FState) return;
  // Stored before the repaint and the event, because GetGlyphIndex and the handler both read the
  // new state.
  FState = Value;
  if (HandleAllocated()) PaintGlyph(nullptr);
  // Reading a form sets the state without firing the event.
  if (!Loading(this) && FOnChange) FOnChange(this);
}

void TKLXCustomCheckBox::DoSetChecked(bool Value) {
  // Grayed counts as not checked here, so setting false on a grayed box returns early and leaves
  // it grayed, while setting true moves it to checked.
  if (Value == (FState == cbChecked)) return;
  SetState(Value ? cbChecked : cbUnchecked);
  Changed();
}

void TKLXCustomCheckBox::SetGlyphNumber(BYTE Value) {
  // RecreateGlyph divides the strip width by twice this count, so zero must not get through.
  if (Value == 0) Value = 1;
  if (Value == FNumGlyphs) return;
  FNumGlyphs = Value;
  ImageListChange(nullptr);
}

void TKLXCustomCheckBox::ImageListChange(TObject*) {
  // The new strip comes first, so that a repaint started by ObjectChange draws from it.
  RecreateGlyph();
  ObjectChange(nullptr);
}

// ---- input ----

void TKLXCustomCheckBox::Click() {
  // A read-only box still reports the click, but keeps its state.
  if (CanModify()) Toggle();
  Changed();
  TKLXButtonControl::Click();
}

void TKLXCustomCheckBox::DoEnter() {
  TKLXButtonControl::DoEnter();
  PaintNow();
}

void TKLXCustomCheckBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
      // The inherited handling runs first and may move the focus, which is why Focused is asked
      // only afterwards.
      TKLXButtonControl::Dispatch(Message);
      if (Message.WParam == VK_SPACE && CanModify() && Focused()) Toggle();
      return;
    case CM_DIALOGCHAR:
      if (IsAccel(static_cast<WORD>(Message.WParam), GetCaption()) && CanFocus()) {
        SetFocus();
        // The accelerator is a way of changing the box like any other: a
        // read-only box takes the focus but keeps its state.
        if (Focused() && CanModify()) Toggle();
        // Marks the accelerator as handled even when the box was not allowed to change.
        Message.Result = 1;
        return;
      }
      TKLXButtonControl::Dispatch(Message);
      return;
    default: TKLXButtonControl::Dispatch(Message);
  }
}

// ---- glyph strip ----

void TKLXCustomCheckBox::BuildGlyph() {
  // A themed box needs no strip, only the cell size in FInternal and FGlyphHeight. If the theme
  // gives no usable size, the square FGlyphSize stands in.
  if (IsThemed()) {
    SIZE size{};
    const TThemedElementDetails part{teButton, kCheckBoxPart, kCheckedNormal};
    if (GetThemeServices()->GetThemePartSize(UseThemeMode(), nullptr, part, size) && size.cx > 0) {
      FInternal = size.cx;
      FGlyphHeight = size.cy;
    } else {
      FInternal = FGlyphHeight = FGlyphSize;
    }
    return;
  }
  // A flat box gets a second set with the same pictures, because GetGlyphIndex moves one set on
  // while the box is idle.
  const int sets = GetFlat() ? 2 : 1;
  FIntNumGlyphs = 3;
  // With 13-pixel cells the strip is 78 pixels wide, or 156 for a flat box.
  FGlyph->SetSize(FGlyphSize * kCellsPerSet * sets, FGlyphSize);
  TCanvas* canvas = FGlyph->GetCanvas();
  // Cells start in FTransparentColor, the colour later passed to the drawing calls as the one to
  // leave out.
  canvas->GetBrush()->SetColor(FTransparentColor);
  canvas->FillRect(TRect{0, 0, FGlyph->GetWidth(), FGlyph->GetHeight()});
  const UINT flat = FGlyphFlat ? UINT(DFCS_FLAT) : 0u;
  for (int set = 0; set < sets; ++set)
    for (int i = 0; i < kCellsPerSet; ++i) {
      const int x = (set * kCellsPerSet + i) * FGlyphSize;
      RECT cell{x, 0, x + FGlyphSize, FGlyphSize};
      DrawFrameControl(canvas->GetHandle(), &cell, DFC_BUTTON, DFCS_BUTTONCHECK | kCellLooks[i] | flat);
    }
  FInternal = FGlyph->GetWidth() / (kCellsPerSet * sets);
  FGlyphHeight = FGlyphSize;
}

void TKLXCustomCheckBox::RecreateGlyph() {
  ReleaseGlyph();
  NewGlyphStrip();
  if (IsThemed() || IsImageEmpty()) {
    BuildGlyph();
    return;
  }
  // An image strip: the states enabled and disabled, then a pressed block
  // (DownGlyph) and an inactive flat block (Flat).
  GetImageListBitmap(GetImageList(), GetListIndex(), GetImageIndex(), FGlyph.get());
  // Two cells for each state, enabled and disabled. A 288-pixel strip with three states gives 48,
  // and with both the pressed and the flat blocks 48 / 3 leaves 16 pixels a cell.
  FInternal = FGlyph->GetWidth() / (2 * GetGlyphCount());
  if (GetDownGlyph() && GetFlat())
    FInternal /= 3;
  else if (GetDownGlyph() || GetFlat())
    FInternal /= 2;
  FGlyphHeight = FGlyph->GetHeight();
}

void TKLXCustomCheckBox::FlatChanged() {
  if (GetFlat())
    FInternal /= 2;
  else
    FInternal *= 2;
  if (!IsImageEmpty() && HandleAllocated()) Invalidate();
}

int TKLXCustomCheckBox::GetGlyphIndex() {
  // During a paint copy the state comes from the virtual GetPaintCopyState, so a descendant can
  // draw a value other than its own.
  int s = GetControlState().Contains(csPaintCopy) ? GetPaintCopyState() : FState;
  // With only two glyphs, grayed (2) is drawn with the checked picture (1).
  s = std::min(s, GetGlyphCount() - 1);
  int i = 2 * s + (GetEnabled() ? 0 : 1);
  const bool themed = IsThemed(), empty = IsImageEmpty();
  const bool flat = GetFlat(), above = GetMouseAbove(), focused = Focused();
  if (FDown && ((themed && empty) || (!empty && GetDownState()))) {
    i += kCellsPerSet;
    if (flat) i += kCellsPerSet;
  }
  // An idle flat box uses the second set: checked and enabled gives 2 + 6 = 8. Under the mouse it
  // stays at 2, which is the hot row of the theme table.
  if (flat && !above && !focused) i += kCellsPerSet;
  if (flat && themed && focused && !above) i += kCellsPerSet;
  return i;
}

// ---- drawing ----

void TKLXCustomCheckBox::DrawGlyphText(TCanvas* Canvas, const String& Text, const TRect& Area, TCanvas* GlyphCanvas,
                                       TRect& GlyphRect, bool Transparent, WORD Style, UINT Format) {
  KLXDrawGlyphAndText(Canvas, Text, FFont3D.get(), Area, GlyphCanvas, GlyphRect, nullptr, FTransparentColor,
                      FAlignment.get(), FMultiLine, true, Transparent, Style, Format, FItemPositions);
}

void TKLXCustomCheckBox::DrawControl(TCanvas* Canvas, bool Paint, TRect& Rect, int) {
  Canvas->GetBrush()->SetColor(GetColor());
  Canvas->SetFont(GetFont());
  // The strip may have been released at the end of the last paint when FSaveRes is set, so it is
  // rebuilt on demand.
  if (!FGlyph) RecreateGlyph();
  const bool themed = IsThemed();
  const bool noStrip = FGlyph->GetWidth() == 0;
  const int k = GetGlyphIndex();
  // With a theme or an empty strip only the glyph size matters. Otherwise this is the cell's place
  // in the strip: cell 8 at 13 pixels spans 104 to 117.
  Rect = themed || noStrip ? TRect{0, 0, FInternal, FGlyphHeight}
                           : TRect{k * FInternal, 0, (k + 1) * FInternal, FGlyph->GetHeight()};
  const TRect area{1, 0, GetWidth(), GetHeight()};
  WORD style = KLXDrawTextBit(GetEnabled() ? dtEnabled : dtDisabled) | KLXDrawTextBit(dt3DDisabled);
  // Without Paint this is a measuring pass: dtCalculate is set, and the themed glyph and the focus
  // frame are skipped.
  style |= Paint ? KLXFocusStyleFlag(FFocusStyle) : KLXDrawTextBit(dtCalculate);
  const UINT format = DrawTextBiDiModeFlags(0);
  const String caption = GetCaption();
  if (themed) {
    // No glyph canvas is passed, so this call handles the caption and the glyph's space, and
    // PaintGlyph draws the themed glyph afterwards.
    DrawGlyphText(Canvas, caption, area, nullptr, Rect, false, style | KLXDrawTextBit(dtGhostGlyph), format);
    if (Paint) PaintGlyph(Canvas);
  } else {
    DrawGlyphText(Canvas, caption, area, FGlyph->GetCanvas(), Rect, FGlyphTransparent, style, format);
  }
  if (Paint && Focused() && FFocusStyle != fcNone) {
    Canvas->GetBrush()->SetStyle(bsSolid);
    if (FFocusStyle == fcControl)
      DrawFocus(Canvas, GetClientRect());
    else if (FFocusStyle != fcText || !caption.empty())
      DrawFocus(Canvas, Rect);
  }
  if (FSaveRes) ReleaseGlyph();
}

void TKLXCustomCheckBox::PaintGlyph(TCanvas* Canvas) {
  if (Canvas == nullptr) {
    if (!HandleAllocated()) return;
    Canvas = GetCanvas();
  }
  const TRect area = FItemPositions[KLXWhereGlyph];
  const bool themed = IsThemed();
  // BackDrawArea is called for its drawing as well as its answer. The solid fill runs only if the
  // parent's picture was not drawn and the box is not a themed, non-opaque one.
  if (!(IsBackTransparent() && BackDrawArea(Canvas, area, TPoint{area.left, area.top}, 0)) &&
      !(themed && !GetControlStyle().Contains(csOpaque))) {
    Canvas->GetBrush()->SetStyle(bsSolid);
    Canvas->GetBrush()->SetColor(GetColor());
    Canvas->FillRect(area);
  }
  int k = GetGlyphIndex();
  if (themed) {
    // The theme table starts with the hot row, so a box that is not flat skips it: checked idle is
    // 2 + 6 = 8, and pressed is 8 + 6 = 14, kCheckedPressed.
    if (!GetFlat()) k += kCellsPerSet;
    if (const int state = ThemeStateOf(k))
      GetThemeServices()->DrawElement(UseThemeMode(), Canvas->GetHandle(),
                                      TThemedElementDetails{teButton, kCheckBoxPart, state}, area, nullptr);
  } else {
    if (!FGlyph) RecreateGlyph();
    TRect out;
    const TRect cell{k * FInternal, 0, (k + 1) * FInternal, FGlyph->GetHeight()};
    KLXDrawCanvasRectExt(Canvas, area, FGlyph->GetCanvas(), out, nullptr, nullptr, FTransparentColor,
                         FGlyphTransparent ? KLXDrawTransColor : 0, cell);
  }
  if (FFocusStyle == fcGlyph && Focused()) DrawFocus(Canvas, GetFocusRect());
  if (FSaveRes) ReleaseGlyph();
}

// Check boxes draw the platform's own look.
ORV_UNIT(KLXCustomCheckBox, UnitLevel::KlxControls, 327,
         [] {
           if (TKLXApplication* app = KLXApplication()) app->SetXPManifestAvailable(true);
         },
         [] {});
