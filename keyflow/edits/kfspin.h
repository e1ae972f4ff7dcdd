// The auto-repeating half of a spin control: held down, it clicks again
// after 400 ms and then every 100 ms, on the platform clock.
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
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

 private:
  void TimerExpired(TObject* sender);

  TTimer* FRepeatTimer = nullptr;
  TTimeBtnState FTimeBtnState;
};
