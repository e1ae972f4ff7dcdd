// TKLXHeaderControl: the platform header control painted through the KLX
// theme services while theming is in effect, with hot and pressed sections,
// section images and aligned, shortened captions, and the area right of the
// last section drawn as an empty section. Unthemed it paints as the platform
// does. Sizing, clicking and reordering stay the platform's.
#pragma once
#include "klx/core/KLXThemes.h"
#include "platform/vcl/ComCtrls.h"

class TKLXHeaderControl : public THeaderControl {
  ORV_CLASS(TKLXHeaderControl, THeaderControl)

 public:
  explicit TKLXHeaderControl(TComponent* AOwner);

  TKLXThemeMode UseThemeMode();
  bool IsThemed() { return UseThemeMode() != ttmNone; }
  // The stored width of section Index.
  int GetSectionWidth(int Index) { return GetSections()->Items(Index)->GetWidth(); }

  virtual void DoThemeChanged() { Invalidate(); }
  virtual void PaintSection(TCanvas* Canvas, int Index, bool Hot, bool Pressed, TRect& Rect);
  virtual void DrawThemedSection(TCanvas* Canvas, THeaderSection* Section, bool Hot, bool Pressed, const TRect& Rect,
                                 TRect& OutRect);

  TKLXThemeMode GetThemeMode() const { return FThemeMode; }
  void SetThemeMode(TKLXThemeMode Value);
  bool GetThemeGlobalMode() const { return FThemeGlobalMode; }
  void SetThemeGlobalMode(bool Value);
  int GetActiveSection() const { return FActiveSection; }
  bool GetMouseOnDivider() const { return FMouseOnDivider; }

 protected:
  void Dispatch(TMessage& M) override;
  void Paint() override;
  void DrawSection(THeaderSection* Section, const TRect& Rect, bool Pressed) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  TRect GetSectionRect(int Index);
  void UpdateActiveSection(int X, int Y, bool Repaint);

 private:
  bool FMouseDown = false;
  bool FMouseDownOnDivider = false;
  bool FMouseOnDivider = false;
  bool FDragging = false;
  int FActiveSection = -1;
  int FOldActiveSection = -1;
  bool FThemeGlobalMode = false;
  TKLXThemeMode FThemeMode = ttmPlatform;
};
