// TKLXBaseLabel: what the windowless KLX labels share: sizing to the text,
// several lines, the accelerator that focuses a control, DrawText options,
// anti-aliased fonts, blinking on a KLX timer, and the display of error
// messages that validation sends to a label.
#pragma once
#include <memory>

#include "klx/controls/KLXBaseGraphicControl.h"
#include "klx/controls/KLXErrorMessageDisplay.h"
#include "klx/core/KLXGraph.h"

// Declares the shared state and hooks of the labels. A descendant supplies the text through
// GetLabelText and the size through CorrectBounds, and draws with OptionFlags and PhaseTextColor.
// Setters with a body in the source file react to a change at once, while the inline ones only
// store their value for later use.
class TKLXTimer;

// Combined as a set; the first three become DrawText flags, the last affects only the hint.
enum TKLXLabelOption { loPathEllipsis, loEndEllipsis, loEditControl, loShowLabelHint };
using TKLXLabelOptions = SetOf<TKLXLabelOption>;
// Declared here so that code using the type information picks these specialisations, whose bodies
// come from the macros in the source file.
template <> PTypeInfo TypeInfoOf<TKLXLabelOption>();
template <> PTypeInfo TypeInfoOf<TKLXLabelOptions>();

class TKLXBaseLabel : public TKLXBaseGraphicControl, public IKLXErrorMessageDisplay {
  ORV_CLASS(TKLXBaseLabel, TKLXBaseGraphicControl)

 public:
  explicit TKLXBaseLabel(TComponent* AOwner);
  // Needs a body where TKLXTimer is complete, as FTwinkleTimerId deletes it.
  ~TKLXBaseLabel() override;

  // The text drawn.
  virtual String GetLabelText() { return GetCaption(); }
  virtual bool GetStatusBarControl() { return false; }
  virtual void FontChanged(TObject* Sender);
  // Sizes the label to its text.
  virtual void CorrectBounds() {}
  bool IsBlank() override;
  void ObjectChange(TObject* Sender) override;
  static bool SystemFontSmoothingState();

  void SetErrorMessage(const String& val, int errorLevel) override;
  void GetLastErrorMessage(String& Value) override;
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TKLXBaseGraphicControl::_AddRef(); }
  int _Release() override { return TKLXBaseGraphicControl::_Release(); }

  TWinControl* GetControl() const { return FControl; }
  // Gives the same control as GetControl; both read FControl.
  TWinControl* GetFocusControl() const { return FControl; }
  void SetFocusControl(TWinControl* Value);
  bool GetShowAccelChar() const { return FAccelChar; }
  void SetShowAccelChar(bool Value);
  bool GetDBControl() const { return FDBControl; }
  void SetDBControl(bool Value) { FDBControl = Value; }
  bool GetTwinkle() const { return FTwinkle; }
  void SetTwinkle(bool Value);
  bool GetMultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value);
  TKLXAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TKLXAlignment Value);
  TKLXLabelOptions GetOptions() const { return FOptions; }
  void SetOptions(TKLXLabelOptions Value);
  int GetTwinkleVisible() const { return FTwinkleVisible; }
  // A running timer is not touched: the new value is read when the next shown phase begins. It is
  // passed on as a WORD, so the range ends at 65535.
  void SetTwinkleVisible(int Value) { FTwinkleVisible = Value; }
  int GetTwinkleInVisible() const { return FTwinkleInVisible; }
  // Read when the next hidden phase begins, with the same WORD range.
  void SetTwinkleInVisible(int Value) { FTwinkleInVisible = Value; }
  TColor GetTwinkleColor() const { return FTwinkleColor; }
  // Stored without a repaint, so it shows at the next drawing of a hidden phase.
  void SetTwinkleColor(TColor Value) { FTwinkleColor = Value; }
  bool GetFontSmoothing() const { return FAntialiased; }
  void SetFontSmoothing(bool Value);
  bool GetUseGlobalTimer() const { return FUseGlobalTimer; }
  // Read only when SetTwinkle creates the timer; a label already blinking keeps the timer it has.
  void SetUseGlobalTimer(bool Value) { FUseGlobalTimer = Value; }
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value) override;
  // The text is in its shown phase.
  bool GetTwinkleShown() const { return FTwinkleFlag; }

 protected:
  void Dispatch(TMessage& Message) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // DrawText flags of the options.
  UINT OptionFlags() const;
  // Colour of the text now, or clNone while hidden.
  TColor PhaseTextColor();
  void TwinkleTimerTick(TObject* Sender);
  void ApplyFontQuality();
  bool LoadingOrReading() const;

  // Not owned. It is cleared through Notification when the control is freed.
  TWinControl* FControl = nullptr;
  bool FAutoSize = true;
  // True in the shown phase, and also whenever the label does not blink.
  bool FTwinkleFlag = true;
  // While a descendant holds this true, CM_FONTCHANGED skips FontChanged, so the label neither
  // leaves the parent's font nor measures itself again.
  bool FCChange = false;

 private:
  bool FAccelChar = true;
  bool FDBControl = false;
  bool FTwinkle = false;
  bool FMultiLine = false;
  TKLXAlignment FAlignment = agTopLeft;
  TKLXLabelOptions FOptions;
  // Empty unless the label blinks outside the designer; TwinkleTimerTick returns at once without
  // it.
  std::unique_ptr<TKLXTimer> FTwinkleTimerId;
  int FTwinkleVisible = 700;
  int FTwinkleInVisible = 700;
  // The hidden phase draws in this colour, so a colour other than clNone makes the text alternate
  // between two colours.
  TColor FTwinkleColor = clNone;
  bool FAntialiased = false;
  bool FUseGlobalTimer = false;
};
