// TKLXCustomExtCombo: the mask edit as a combo box whose drop-down part is
// any windowed control a descendant creates. One combo button with an arrow
// opens the control below the edit (above it when it does not fit on the
// screen) as a topmost tool window of the desktop that is never activated;
// the edit keeps the keyboard and passes the keys the control needs to it.
// Closing reports acceptance (Enter) or cancellation (Escape, Ctrl+C, a
// click elsewhere, the focus leaving).
#pragma once
#include <functional>

#include "klx/edits/KLXCustomMaskEdit.h"
#include "platform/vcl/StdCtrls.h"

// Only csDropDown and csDropDownList (the text cannot be typed) are used.
using TKLXDropDownStyle = TComboBoxStyle;
using TKLXAllowDropEvent = std::function<void(TObject* Sender, bool& AllowDrop)>;

class TKLXCustomExtCombo : public TKLXCustomMaskEdit {
  ORV_CLASS(TKLXCustomExtCombo, TKLXCustomMaskEdit)

 public:
  explicit TKLXCustomExtCombo(TComponent* AOwner);
  ~TKLXCustomExtCombo() override;

  // Toggles the drop-down as a click on the combo button does.
  virtual void Open();
  // Closes an open drop-down, accepting its choice when acc is true.
  void Close(bool acc);
  TKLXDropDownStyle GetStyle() const { return FStyle; }
  void SetStyle(TKLXDropDownStyle Value);
  bool GetDroppedDown() const { return FDroppedDown; }
  // Only stores the flag: it neither opens nor closes.
  void SetDroppedDown(bool Value) { FDroppedDown = Value; }
  TWinControl* Control() { return GetControl(); }
  int GetDropDownWidth() const { return FDropDownWidth; }
  void SetDropDownWidth(int Value) { FDropDownWidth = Value; }
  int GetDropDownHeight() const { return FDropDownHeight; }
  void SetDropDownHeight(int Value) { FDropDownHeight = Value; }

  void DropDownButtonClick(TObject* Sender);
  void ButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {}

  TKLXAllowDropEvent OnAllowDropDown;
  TNotifyEvent OnBeforeDropDown;
  TNotifyEvent OnDropDownAccept;
  TNotifyEvent OnDropDownCancel;
  TNotifyEvent OnDropDown;

 protected:
  // May move the client point below the combo where the control appears.
  virtual void AdjustDropDownPoint(TPoint& P) {}
  // Creates FControl.
  virtual void CreateControl() = 0;
  // Runs once after the control was created.
  virtual void InitControl() {}
  // Runs before each opening once the control exists.
  virtual void UpdateControl() {}
  virtual bool CanDropDown();
  virtual void DoAfterDropDown() {}
  virtual void DoBeforeDropDown();
  virtual void DoDropDownCancel();
  virtual void DoDropDownAccept();
  // Marks the edit modified when the text differs from the text before the
  // last insertion.
  virtual void CheckModified();
  virtual TWinControl* GetControl() { return FControl; }
  virtual void SelectNext() {}
  virtual void SelectPrior() {}
  virtual void Init() {}
  virtual void DropDown();

  void CreateDropDown();
  void ControlWindowProc(TMessage& Message);

  void Loaded() override;
  void DoThemeChanged() override;
  bool IgnoreFocusSelection() override { return FStyle == csDropDownList; }
  void PaintExtra(TCanvas* Canvas, const TRect& Rect) override;
  void Dispatch(TMessage& Message) override;
  // The edit area was pressed; an open drop-down closes.
  virtual void EditMouseDown(TMessage& Message);

  // Behaviour shared by the combos whose drop-down is a list. The choice moves
  // by `delta` within the `count` items (never past either end) and is taken
  // over at once while the list is closed.
  template <typename List>
  void StepListChoice(List* list, int count, int delta) {
    const int index = list->GetItemIndex();
    if (delta > 0 ? index >= count - 1 : index <= 0) return;
    list->SetItemIndex(index + delta);
    if (!FDroppedDown) DoDropDownAccept();
  }
  // The wheel moves the choice when the edit does not use it.
  bool ListMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  // A press on the text of a drop-down list opens it.
  void ListEditMouseDown(TMessage& Message);
  // A drop-down list draws its text one pixel further in.
  void ListAdjustTextRect();

  TWinControl* FControl = nullptr;
  TKLXDropDownStyle FStyle = csDropDown;
  bool FDroppedDown = false;
  bool FClickHandled = false;
  int FDropDownWidth = 0;
  int FDropDownHeight = 0;

 private:
  void ComboButtonTheme();
  TWndMethod FSavedControlProc;
};
