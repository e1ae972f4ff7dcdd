// The base of the KLX labels.
#include "klx/controls/KLXBaseLabel.h"

#include "klx/core/KLXClass.h"
#include "klx/core/KLXSysInfo.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Graphics.h"

// Implements what labels share, leaving measuring and drawing to descendants. Most changes of a
// setting end in ObjectChange, which first lets CorrectBounds fit the label and then repaints.
// Font, text, hint and accelerator messages arrive in Dispatch, and FontChanged brings the canvas
// in line with the font. Blinking is a timer that flips FTwinkleFlag, from which PhaseTextColor
// picks the colour.
ORV_ENUM_TYPEINFO(TKLXLabelOption, u"loPathEllipsis", u"loEndEllipsis", u"loEditControl", u"loShowLabelHint")
ORV_SET_TYPEINFO(TKLXLabelOptions, TKLXLabelOption)

ORV_COMPONENT_IMPL(TKLXBaseLabel, TKLXBaseGraphicControl)

namespace {
bool Designing(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }
}  // namespace

TKLXBaseLabel::TKLXBaseLabel(TComponent* AOwner) : TKLXBaseGraphicControl(AOwner) {}

// The timer's callback captures this, so the timer goes before any member it could touch.
TKLXBaseLabel::~TKLXBaseLabel() { FTwinkleTimerId.reset(); }

long TKLXBaseLabel::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXErrorMessageDisplay)) return S_OK;
  return TKLXBaseGraphicControl::QueryInterface(iid, obj);
}

bool TKLXBaseLabel::LoadingOrReading() const {
  const TComponentState s = ComponentState();
  return s.Contains(csLoading) || s.Contains(csReading);
}

bool TKLXBaseLabel::SystemFontSmoothingState() { return KLXFontSmoothingEnabled(); }

// The error level is ignored: the message simply replaces the caption, and GetLastErrorMessage
// reads the caption back.
void TKLXBaseLabel::SetErrorMessage(const String& val, int) { SetCaption(val); }

void TKLXBaseLabel::GetLastErrorMessage(String& Value) { Value = GetCaption(); }

// An opaque label is not blank even without text, since its background still shows.
bool TKLXBaseLabel::IsBlank() { return GetTransparent() && GetLabelText().empty(); }

void TKLXBaseLabel::ObjectChange(TObject*) {
  // The bounds are corrected first, so the repaint already uses the new size.
  CorrectBounds();
  RedrawNow();
}

// loShowLabelHint has no DrawText flag and is handled at CM_HINTSHOW instead.
UINT TKLXBaseLabel::OptionFlags() const {
  UINT flags = 0;
  if (FOptions.Contains(loPathEllipsis)) flags |= DT_PATH_ELLIPSIS;
  if (FOptions.Contains(loEndEllipsis)) flags |= DT_END_ELLIPSIS;
  if (FOptions.Contains(loEditControl)) flags |= DT_EDITCONTROL;
  return flags;
}

void TKLXBaseLabel::SetFocusControl(TWinControl* Value) {
  if (FControl == Value) return;
  // The old control is released from the notification before the new one is registered. The
  // registration is what lets Notification clear FControl when that control is freed.
  if (FControl != nullptr) FControl->RemoveFreeNotification(this);
  FControl = Value;
  if (FControl != nullptr) FControl->FreeNotification(this);
}

void TKLXBaseLabel::SetShowAccelChar(bool Value) {
  if (Value == FAccelChar) return;
  FAccelChar = Value;
  RedrawNow();
}

void TKLXBaseLabel::SetMultiLine(bool Value) {
  if (Value == FMultiLine) return;
  FMultiLine = Value;
  ObjectChange(nullptr);
}

void TKLXBaseLabel::SetAlignment(TKLXAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  ObjectChange(nullptr);
}

void TKLXBaseLabel::SetOptions(TKLXLabelOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  ObjectChange(nullptr);
}

void TKLXBaseLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  CorrectBounds();
}

void TKLXBaseLabel::SetFontSmoothing(bool Value) {
  if (Value == FAntialiased) return;
  FAntialiased = Value;
  ApplyFontQuality();
}

void TKLXBaseLabel::ApplyFontQuality() {
  TFont* font = GetFont();
  // The quality is set only when it disagrees with the switch. Dispatch calls this method on every
  // font change, so the test also keeps a change made here from setting the quality again. With
  // smoothing off, a quality other than fqAntialiased is left alone.
  const bool smooth = font->GetQuality() == fqAntialiased;
  if (smooth != FAntialiased) font->SetQuality(FAntialiased ? fqAntialiased : fqDefault);
}

// ---- twinkle ----

void TKLXBaseLabel::SetTwinkle(bool Value) {
  if (Value == FTwinkle) return;
  FTwinkle = Value;
  // Any earlier timer is dropped first, which is all that switching off needs.
  FTwinkleTimerId.reset();
  if (FTwinkle && !Designing(this)) {
    // The first interval is the visible one because blinking always starts in the shown phase.
    FTwinkleTimerId = std::make_unique<TKLXTimer>(static_cast<WORD>(FTwinkleVisible),
                                                  [this](TObject* sender) { TwinkleTimerTick(sender); },
                                                  GetEnabled(), FUseGlobalTimer);
    return;
  }
  // Restores the shown phase, so a label switched off in its hidden phase does not stay hidden.
  FTwinkleFlag = true;
  RedrawNow();
}

void TKLXBaseLabel::TwinkleTimerTick(TObject*) {
  if (!FTwinkleTimerId) return;
  FTwinkleFlag = !FTwinkleFlag;
  // The flag has already been flipped, so the interval is that of the phase now beginning. With
  // 700 visible and 300 invisible, the tick that ends the shown phase sets 300 and the next one
  // sets 700.
  FTwinkleTimerId->SetInterval(static_cast<WORD>(FTwinkleFlag ? FTwinkleVisible : FTwinkleInVisible));
  if (GetVisible()) RedrawNow();
}

TColor TKLXBaseLabel::PhaseTextColor() { return FTwinkleFlag ? GetFont()->GetColor() : FTwinkleColor; }

// ---- messages ----

void TKLXBaseLabel::FontChanged(TObject* Sender) {
  // Nothing is done while loading, because Loaded sets the canvas font and corrects the bounds
  // once at the end.
  if (ComponentState().Contains(csLoading)) return;
  if (Sender == GetFont()) SetParentFont(false);
  if (!ComponentState().Contains(csReading)) GetCanvas()->SetFont(GetFont());
  ObjectChange(Sender);
}

void TKLXBaseLabel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR:
      // The accelerator works only if the control can take the focus at this moment; otherwise the
      // character goes on to the base class. A result of 1 marks it as handled.
      if (FAccelChar && FControl != nullptr && GetEnabled() &&
          IsAccel(static_cast<WORD>(Message.WParam), GetLabelText()) && FControl->CanFocus()) {
        FControl->SetFocus();
        Message.Result = 1;
        return;
      }
      TKLXBaseGraphicControl::Dispatch(Message);
      return;
    case CM_FONTCHANGED: {
      ApplyFontQuality();
      TKLXBaseGraphicControl::Dispatch(Message);
      // A font taken from the parent leaves the label following the parent's.
      const bool parentFont = FParentFont;
      if (!FCChange) FontChanged(GetFont());
      // FontChanged has called SetParentFont(false), so the value saved before it is put back.
      FParentFont = parentFont;
      return;
    }
    case CM_HINTSHOW: {
      // The base class goes first; the label's text fills in only when no hint of its own is set.
      TKLXBaseGraphicControl::Dispatch(Message);
      auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
      if (info != nullptr && GetHint().empty() && FOptions.Contains(loShowLabelHint) && info->HintControl == this)
        info->HintStr = GetLabelText();
      return;
    }
    case CM_TEXTCHANGED:
      TKLXBaseGraphicControl::Dispatch(Message);
      CorrectBounds();
      RedrawNow();
      return;
    default: TKLXBaseGraphicControl::Dispatch(Message);
  }
}

void TKLXBaseLabel::Loaded() {
  TKLXBaseGraphicControl::Loaded();
  GetCanvas()->SetFont(GetFont());
  CorrectBounds();
}

void TKLXBaseLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXBaseGraphicControl::Notification(AComponent, Operation);
  // Without this the label would keep a pointer to a freed control and use it at the next
  // accelerator.
  if (Operation == opRemove && AComponent == static_cast<TComponent*>(FControl)) FControl = nullptr;
}
