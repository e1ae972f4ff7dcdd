// TkfDBCustomCombo: the data-aware edit with a button at its right edge.
// The button (TkfComboDlgButton) sits on a small window of its own,
// TBtnWinControl, placed inside the edit, so that the text never runs under
// it. Pressed, the button (or F4, or Alt+Up/Down) drops the combo down: here
// that runs OnCustomDlg, a dialog the application picks; the combo box
// replaces it with its list.
#pragma once
#include <memory>

#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfcombobutton.h"
#include "platform/vcl/StdCtrls.h"

class TkfDBCustomCombo;

// The combo's styles are the platform combo box's csDropDown (the text can
// be typed) and csDropDownList (it cannot); the others are not used.
using TkfDBLookupComboStyle = TComboBoxStyle;
enum TkfComboButtonStyle { cbsEllipsis, cbsDownArrow, cbsCustom };
template <> PTypeInfo TypeInfoOf<TkfComboButtonStyle>();

// The window the combo's button sits on.
class TBtnWinControl : public TWinControl {
  ORV_CLASS(TBtnWinControl, TWinControl)

 public:
  explicit TBtnWinControl(TComponent* AOwner);

  TkfDBCustomCombo* EditControl = nullptr;

 protected:
  void Dispatch(TMessage& M) override;

 private:
  void EraseHostBackground(TMessage& M);
  void MouseLeft();
};

// The combo's button: it asks its combo how to look and toggles it.
class TkfComboDlgButton : public TkfComboButton {
  ORV_CLASS(TkfComboDlgButton, TkfComboButton)

 public:
  explicit TkfComboDlgButton(TComponent* AOwner) : TkfComboButton(AOwner) { FControlStyle.Include(csReplicatable); }

  bool ParentThemedLook() override;
  bool UseVistaDropDownPart() override;
  bool ParentMouseInControl() override;
  bool ParentDroppedDown() override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  TkfDBCustomCombo* Combo() const;
};

class TkfDBCustomCombo : public TkfDBCustomEdit {
  ORV_CLASS(TkfDBCustomCombo, TkfDBCustomEdit)

 public:
  explicit TkfDBCustomCombo(TComponent* AOwner);
  ~TkfDBCustomCombo() override;

  bool GetAutoEnableEdit() const { return FAutoEnableEdit; }
  void SetAutoEnableEdit(bool value) { FAutoEnableEdit = value; }
  TkfComboButton* GetButton() const { return FButton; }
  TWinControl* GetButtonControl() const { return FBtnControl; }
  TkfDBLookupComboStyle GetStyle() const { return FStyle; }
  void SetStyle(TkfDBLookupComboStyle value);
  TkfComboButtonStyle GetButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TkfComboButtonStyle value);
  TkfButtonEffects* GetButtonEffects() const { return FButtonEffects.get(); }
  void SetButtonEffects(TkfButtonEffects* value) { FButtonEffects->Assign(value); }
  bool GetLimitEditRect() const { return FLimitEditRect; }
  void SetLimitEditRect(bool value);
  TBitmap* GetButtonGlyph() const { return FButton->GetGlyph(); }
  void SetButtonGlyph(TBitmap* value);
  int GetButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int value);
  bool GetMouseInButtonControl() const { return FMouseInButtonControl; }

  virtual bool IsButtonGlyphStored() { return FButtonStyle == cbsCustom; }
  // Draws the button's face for the arrow and ellipsis styles (DrawGlyph
  // false then); a custom button draws its glyph itself.
  virtual void DrawButtonFace(TCanvas* Canvas, const TRect& Rect, bool& DrawGlyph, TControlState ControlState,
                              TButtonState ButtonState);
  virtual void CloseUp(bool Accept);
  virtual bool HasEditableText() { return FStyle != csDropDownList; }
  // Whether the key clears the value of a combo whose text cannot be typed.
  virtual bool ClearsByKey(WORD Key) { return false; }
  virtual void DropDown();

  bool GetShowButton() override { return FBtnControl->GetVisible(); }
  virtual void SetShowButton(bool value);
  bool GetDroppedDown() override { return FDroppedDown; }
  bool CanEditText() override { return FStyle != csDropDownList || GetDroppedDown(); }
  // The themed look of a combo whose text cannot be typed; never with a flat button.
  virtual bool UseThemedComboPaint();
  void SetEditRect() override;
  // The button's width, and the last column of the text area.
  int ButtonWidth() override { return FBtnControl->GetWidth(); }
  int TextRightEdge() override { return FBtnControl->GetLeft() - 1; }

  // Places the button host at the edge and the text beside it.
  void UpdateButtonBounds();
  // Loads the drop-down glyph of a flat arrow button.
  void RefreshButtonGlyph();

  TNotifyEvent OnCustomDlg;
  // Set while the host repaints the parent beneath a transparent button.
  bool SkipUpdate = false;

 protected:
  friend class TBtnWinControl;
  friend class TkfComboDlgButton;

  bool IsMultiLine() const override { return TkfDBCustomEdit::IsMultiLine() || FLimitEditRect; }
  bool WantsReturns() const override { return false; }
  void Loaded() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void WMSize(TMessage& M) override;
  void CMEnter(TMessage& M) override;
  void CMExit(TMessage& M) override;
  void Dispatch(TMessage& M) override;
  // The button's OnClick.
  void ButtonClick(TObject* Sender);
  // Closes with accept when dropped down, else drops down.
  void ToggleDropDown();
  // Repaints the parent under a flat or transparent button, and the button.
  void RefreshButtonArea();
  int AutoButtonWidth() const;

 private:
  TWinControl* FBtnControl = nullptr;
  TkfComboButton* FButton = nullptr;
  TkfDBLookupComboStyle FStyle = csDropDown;
  TkfComboButtonStyle FButtonStyle = cbsEllipsis;
  bool FDroppedDown = false;
  bool FMouseInButtonControl = false;
  bool FLimitEditRect = false;
  std::unique_ptr<TkfButtonEffects> FButtonEffects;
  int FButtonWidth = 0;
  bool FAutoEnableEdit = true;
};
