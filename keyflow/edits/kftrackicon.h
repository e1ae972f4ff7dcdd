// A ruler mark: a bitmap from the program's resources, one colour of it
// transparent, that the mouse drags sideways between two limits.
#pragma once
#include <memory>

#include "platform/vcl/Controls.h"

class TkfTrackIcon : public TGraphicControl {
  ORV_CLASS(TkfTrackIcon, TGraphicControl)

 public:
  explicit TkfTrackIcon(TComponent* AOwner);
  ~TkfTrackIcon() override;

  TBitmap* GetTrackBmp() const { return FTrackBmp.get(); }
  // The name of a bitmap resource of the program. A new, non-empty name loads
  // the bitmap and sizes the control to it; EResNotFound when there is none.
  const String& GetBitmapName() const { return FBitmapName; }
  void SetBitmapName(const String& Value);
  // Limits of Left while dragging; 0 means no limit.
  int GetMinValue() const { return FMinValue; }
  void SetMinValue(int Value) { FMinValue = Value; }
  int GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(int Value) { FMaxValue = Value; }

  // Fires when a drag that moved the control ends.
  TNotifyEvent OnEndDrag;

 protected:
  // The bitmap with the colour of its bottom-left pixel left transparent.
  void Paint() override;
  // The left button drags the control until it is released.
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  std::unique_ptr<TBitmap> FTrackBmp;
  String FBitmapName;
  int FMinValue = 0;
  int FMaxValue = 0;
};
