// The bevelled effect label.
#include "klx/controls/KLXLabel.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXCustomStatusBar.h"
#include "klx/core/KLXFXCaption.h"
#include "klx/core/KLXGraphUtils.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

// The rows for Bevel, FocusControl and FontFX carry no default, unlike the rest. Writing Bevel or
// FontFX assigns into the object the label already owns, so the getters keep handing out the same
// pointer.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXCustomLabel, TKLXBaseLabel) {
  using C = TKLXCustomLabel;
  p.Enum("Alignment", &C::GetAlignment, &C::SetAlignment, agTopLeft)
      .Bool("AutoSize", &C::GetAutoSize, &C::SetAutoSize, true)
      .Object("Bevel", &C::GetBevel, &C::SetBevel)
      .Object("FocusControl", &C::GetFocusControl, &C::SetFocusControl)
      .Object("FontFX", &C::GetFontFX, &C::SetFontFX)
      .Bool("MultiLine", &C::GetMultiLine, &C::SetMultiLine, false)
      .Set("Options", &C::GetOptions, &C::SetOptions, TKLXLabelOptions{})
      .Bool("ShowAccelChar", &C::GetShowAccelChar, &C::SetShowAccelChar, true)
      .Bool("Transparent", &C::GetTransparent, &C::SetTransparent, true)
      .Bool("UseGlobalTimer", &C::GetUseGlobalTimer, &C::SetUseGlobalTimer, false);
}
ORV_COMPONENT_IMPL_PUBLISHED(TKLXLabel, TKLXCustomLabel) {
  using C = TKLXLabel;
  p.Bool("Twinkle", &C::GetTwinkle, &C::SetTwinkle, false)
      .Int("TwinkleVisible", &C::GetTwinkleVisible, &C::SetTwinkleVisible, 700)
      .Int("TwinkleInVisible", &C::GetTwinkleInVisible, &C::SetTwinkleInVisible, 700)
      .Int("TwinkleColor", &C::GetTwinkleColor, &C::SetTwinkleColor, clNone, TypeInfoColor());
}
// Form data creates it by its class name.
ORV_UNIT(TKLXLabelClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXLabel::StaticClass()); },
         [] { UnRegisterClass(TKLXLabel::StaticClass()); });

// Both helper objects get no owner component; the label's smart pointers free them.
TKLXCustomLabel::TKLXCustomLabel(TComponent* AOwner)
    : TKLXBaseLabel(AOwner),
      FBevel(std::make_unique<TKLXBevel>(nullptr)),
      FFontFx(std::make_unique<TKLXFxCaption>(nullptr)) {
  FBevel->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
  // Effect changes take the longer way through FontChanged, because a new angle may not suit the
  // current font; bevel changes need no such test.
  FFontFx->SetOnChange([this](TObject* sender) { FontChanged(sender); });
  SetColor(clWindow);
}

// The handlers capture this label, so they are detached before the members go and no late
// notification can reach a half-destroyed object.
TKLXCustomLabel::~TKLXCustomLabel() {
  FBevel->SetOnChange(nullptr);
  FFontFx->SetOnChange(nullptr);
}

void TKLXCustomLabel::SetBevel(TKLXBevel* Value) { FBevel->Assign(Value); }

void TKLXCustomLabel::SetFontFX(TKLXFxCaption* Value) { FFontFx->Assign(Value); }

// A bevel that takes up room has to be painted even when the base class finds nothing to show.
bool TKLXCustomLabel::IsBlank() { return TKLXBaseLabel::IsBlank() && FBevel->GetBevelExtend() == 0; }

// Called for the label's font and for its effects; Sender decides which of the two gives way when
// a turned caption meets a font that cannot turn.
void TKLXCustomLabel::FontChanged(TObject* Sender) {
  if (ComponentState().Contains(csLoading)) return;
  if (Sender == GetFont()) SetParentFont(false);
  // The canvas must hold the new font first, since the outline test below examines the canvas.
  GetCanvas()->SetFont(GetFont());
  if (FFontFx->GetAngle() != 0 && !KLXIsTrueTypeFont(GetCanvas())) {
    // Only outline fonts turn.
    if (Sender == GetFont()) {
      // The font was just chosen, so it stays and the caption goes back to upright.
      FFontFx->SetAngle(0);
    } else {
      // The angle was just chosen, so it stays and the font is replaced; this path ends without
      // calling ObjectChange.
      GetFont()->SetName(u"Arial");
      return;
    }
  }
  ObjectChange(Sender);
}

namespace {
// On a KLX status bar a label leaves the bar's control gap free on its left.
int StatusBarGap(const TControl* label) {
  // The cast yields null for any other parent, or for none, and the gap is then 0.
  const auto* bar = dynamic_cast<const TKLXCustomStatusBar*>(label->GetParent());
  return bar != nullptr ? bar->GetControlGap() : 0;
}
}  // namespace

// Fits the label to its caption, leaving the top left corner in place. Aligned labels, fixed-size
// labels and labels still loading keep their bounds.
void TKLXCustomLabel::CorrectBounds() {
  if (GetAlign() != alNone || !GetAutoSize() || ComponentState().Contains(csLoading)) return;
  UINT flags = OptionFlags() | DrawTextBiDiModeFlags(0);
  if (!GetMultiLine()) flags |= DT_SINGLELINE;
  TRect r{0, 0, GetWidth(), GetHeight()};
  KLXCalcCaptionRectCanvas(GetCanvas(), GetLabelText(), FFontFx.get(), r, GetFont(), GetMultiLine(),
                           GetShowAccelChar(), FBevel->GetBevelExtend(), flags);
  // Paint moves the text right by the same gap, so the width must include it: a caption measured
  // to 60 with a gap of 4 gives a width of 64.
  SetBounds(GetLeft(), GetTop(), r.right + StatusBarGap(this), r.bottom);
}

void TKLXCustomLabel::Paint() {
  // The flag turns away a nested call while the canvas is being changed below.
  if (Painting || ComponentState().Contains(csLoading)) return;
  if (IsBlank()) {
    TKLXBaseLabel::Paint();
    return;
  }
  Painting = true;
  if (!GetTransparent()) FillBackground();
  TRect r = GetClientRect();
  r.left += StatusBarGap(this);
  WORD styles = KLXDrawTextBit(GetEnabled() ? dtEnabled : dtDisabled);
  TRect clip = r;
  if (FBevel->GetBevelExtend() != 0) {
    // A border in the label's own colour counts as transparent, even on an opaque label.
    const bool transparent = FBevel->GetBorderColor() == GetColor() || GetTransparent();
    // The text is laid out in the rectangle the bevel leaves over, so the bevel comes first.
    r = FBevel->PaintBevel(GetCanvas(), r, transparent);
    // The canvas's coordinates are the label's own, so the inner rectangle clips as it is.
    clip = r;
    styles |= KLXDrawTextBit(dtClip);
  }
  UINT flags = DrawTextBiDiModeFlags(0);
  if (!GetMultiLine()) flags |= DT_SINGLELINE;
  const TKLXAlignment a = GetAlignment();
  const String text = GetLabelText();
  if (!GetAutoSize()) {
    const bool lowerAligned = a != agTopLeft && a != agTopCenter && a != agTopRight;
    const bool angled = FFontFx->GetAngle() != 0;
    // Upright text in the top row without tracing is placed by the format flags alone. With
    // agTopCenter, angle 0 and tracing 0 the rectangle stays as it is; at angle 30 it is computed
    // here.
    if ((angled && a != agTopLeft) || (!angled && (FFontFx->GetTracing() > 0 || lowerAligned))) {
      TRect aligned;
      KLXGetAlignedCaptionRect(a, text, FFontFx.get(), r, GetFont(), GetMultiLine(), GetShowAccelChar(), flags,
                               aligned);
      r = aligned;
    }
  }
  flags |= OptionFlags() | KLXAlignmentTextFormat[a] | DT_EXPANDTABS | DT_WORDBREAK;
  if (!GetShowAccelChar()) flags |= DT_NOPREFIX;
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->SetFont(GetFont());
  const TColor color = PhaseTextColor();
  // With clNone the text is left out, while background and bevel have already been drawn.
  if (color != clNone) {
    // Set after the canvas took the label's font, which would otherwise bring its own colour back.
    canvas->GetFont()->SetColor(color);
    KLXDrawCaptionText(canvas, text, FFontFx.get(), r, flags, styles, &clip);
  }
  Painting = false;
}
