// Small settings types shared by the Keyflow dialogs and editor windows.
#pragma once
#include "platform/classes/Components.h"

// Where and how large a dialog's form appears; a value below 1 lets the
// dialog choose it.
class TkfFormPosition : public TPersistent {
  ORV_CLASS(TkfFormPosition, TPersistent)

 public:
  void Assign(const TPersistent* Source) override;
  int GetLeft() const { return FLeft; }
  void SetLeft(int Value) { FLeft = Value; }
  int GetTop() const { return FTop; }
  void SetTop(int Value) { FTop = Value; }
  int GetWidth() const { return FWidth; }
  void SetWidth(int Value) { FWidth = Value; }
  int GetHeight() const { return FHeight; }
  void SetHeight(int Value) { FHeight = Value; }

 private:
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
};
