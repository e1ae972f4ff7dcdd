// The spin control's buttons: TkfTimerSpeedButton, the auto-repeating half
// (held down, it clicks again after 400 ms and then every 100 ms, on the
// platform clock), and TkfSpinButton, the window holding an up and a down one.
#pragma once
#include <memory>

#include "keyflow/edits/kfcombobutton.h"
#include "platform/classes/SetOf.h"

class TTimer;

enum TTimeBtnStateItem { tbFocusRect, tbAllowTimer };
using TTimeBtnState = SetOf<TTimeBtnStateItem>;

class TkfTimerSpeedButton : public TkfSpinControlButton {
  ORV_CLASS(TkfTimerSpeedButton, TkfSpinControlButton)

 public:
  explicit TkfTimerSpeedButton(TComponent* owner);
  ~TkfTimerSpeedButton() override;

  TTimeBtnState GetTimeBtnState() const { return FTimeBtnState; }
  void SetTimeBtnState(TTimeBtnState value) { FTimeBtnState = value; }
  // The repeat timer; nullptr before the first press.
  TTimer* GetRepeatTimer() const { return FRepeatTimer; }

  bool MouseInControl = false;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  friend class TkfDBSpinEdit;
  void TimerExpired(TObject* sender);

  TTimer* FRepeatTimer = nullptr;
  TTimeBtnState FTimeBtnState;
};

// Two auto-repeating buttons, up over down, sharing the window's height.
class TkfSpinButton : public TWinControl {
  ORV_CLASS(TkfSpinButton, TWinControl)

 public:
  explicit TkfSpinButton(TComponent* AOwner);

  bool GetFlat() const { return FUpButton->GetFlat(); }
  void SetFlat(bool value);
  TBitmap* GetUpGlyph() const { return FUpButton->GetGlyph(); }
  // nullptr restores the default arrow.
  void SetUpGlyph(TBitmap* value);
  TBitmap* GetDownGlyph() const { return FDownButton->GetGlyph(); }
  void SetDownGlyph(TBitmap* value);
  TkfTimerSpeedButton* GetUpButton() const { return FUpButton; }
  TkfTimerSpeedButton* GetDownButton() const { return FDownButton; }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  TNotifyEvent OnUpClick;
  TNotifyEvent OnDownClick;

 protected:
  void Dispatch(TMessage& M) override;
  void Loaded() override;

 private:
  friend class TkfDBSpinEdit;
  void BtnClick(TObject* Sender);
  void PlaceButtons(int& width, int& height);

  TkfTimerSpeedButton* FUpButton = nullptr;
  TkfTimerSpeedButton* FDownButton = nullptr;
};
