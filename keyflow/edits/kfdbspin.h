// TkfDBSpinEdit: the data-aware edit of a number, a date, a time or a
// date-time with a spin button at its right edge. A click or the Up and Down
// keys step the value: a number by Increment, a date or time by one unit of
// the part under the caret, kept within MinValue and MaxValue.
#pragma once
#include <memory>

#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfspin.h"

class TkfDBSpinEdit : public TkfDBCustomEdit {
  ORV_CLASS(TkfDBSpinEdit, TkfDBCustomEdit)

 public:
  explicit TkfDBSpinEdit(TComponent* AOwner);
  ~TkfDBSpinEdit() override;

  double GetMinValue() const { return FMinValue; }
  void SetMinValue(double value) { FMinValue = value; }
  double GetMaxValue() const { return FMaxValue; }
  void SetMaxValue(double value) { FMaxValue = value; }
  double GetIncrement() const { return FIncrement; }
  void SetIncrement(double value) { FIncrement = value; }
  bool GetEditorEnabled() const { return FEditorEnabled; }
  void SetEditorEnabled(bool value) { FEditorEnabled = value; }
  bool GetLimitEditRect() const { return FLimitEditRect; }
  void SetLimitEditRect(bool value);
  TkfButtonEffects* GetButtonEffects() const { return FButtonEffects.get(); }
  void SetButtonEffects(TkfButtonEffects* value) { FButtonEffects->Assign(value); }
  TkfSpinButton* GetButton() const { return FButton; }
  // The text read as a value; MinValue when it is empty or does not read.
  double GetValue();
  // Shows the value (clamped) and marks the edit modified.
  void SetValue(double value);
  void SetDisplayFormat(const String& value) override;
  // Within MinValue and MaxValue, unless both are 0.
  double CheckValue(double value) const;

  virtual bool IsValidChar(Char Key);
  virtual void UpClick(TObject* Sender);
  virtual void DownClick(TObject* Sender);

  bool GetShowButton() override { return FButton->GetVisible(); }
  void SetEditRect() override;
  // The button's width, and the last column of the text area.
  int ButtonWidth() override { return FButton->GetWidth(); }
  int TextRightEdge() override { return FButton->GetLeft() - 1; }
  // Places the spin button at the edge.
  void UpdateButtonBounds();

  TNotifyEvent BeforeUpClick;
  TNotifyEvent BeforeDownClick;
  TNotifyEvent AfterUpClick;
  TNotifyEvent AfterDownClick;
  // Set while the parent is repainted under a transparent button.
  bool SkipUpdate = false;

 protected:
  bool IsMultiLine() const override {
    return TkfDBCustomEdit::IsMultiLine() || FLimitEditRect || GetEditAlignment() == eaRightAlignEditing;
  }
  bool WantsReturns() const override { return false; }
  void Loaded() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void WMSize(TMessage& M) override;
  void CMEnter(TMessage& M) override;
  void CMExit(TMessage& M) override;
  void Dispatch(TMessage& M) override;
  // Pasted text goes in only where the spin edit takes typing.
  void PasteText(const String& Text) override;

 private:
  // Steps the part of a date or time under the caret by one unit up (+1) or down (-1).
  void StepDateTime(int direction);
  void Step(int direction);

  double FMinValue = 0;
  double FMaxValue = 0;
  double FIncrement = 1;
  TkfSpinButton* FButton = nullptr;
  bool FEditorEnabled = true;
  std::unique_ptr<TkfButtonEffects> FButtonEffects;
  bool FLimitEditRect = false;
};
