// TKLXCustomSimpleLabel: a label with a 3-D caption effect and a jump mode
// in which a click opens a web, mail or file address, with an address menu.
// TKLXBoundLabel is the caption label an edit or list box creates and places
// beside itself.
#pragma once
#include "klx/controls/KLXBaseLabel.h"

class TKLX3DCaption;
class TPopupMenu;

enum TKLXJumpModes { jmInternet, jmApplication, jmNone, jmCustom };
template <> PTypeInfo TypeInfoOf<TKLXJumpModes>();

// Whether a jump target may be opened: web, mail and file addresses only.
bool KLXIsJumpAddress(const String& Target);

class TKLXCustomSimpleLabel : public TKLXBaseLabel {
  ORV_CLASS(TKLXCustomSimpleLabel, TKLXBaseLabel)

 public:
  explicit TKLXCustomSimpleLabel(TComponent* AOwner);
  ~TKLXCustomSimpleLabel() override;

  void Click() override;
  void CorrectBounds() override;
  void ResetCounter();
  void Execute();
  void CopyURL();
  int Counter() const { return FCounter; }
  // The address a jump opens: Jump when it holds more than blanks, else the text.
  String JumpTarget();
  // The label's own popup menu, else the address menu (made once) when it is offered.
  TPopupMenu* GetPopupMenu() override;
  TPopupMenu* GetOwnPopupMenu() { return TKLXBaseLabel::GetPopupMenu(); }

  TKLX3DCaption* GetFont3D() const { return FFont3D.get(); }
  void SetFont3D(TKLX3DCaption* Value);
  const String& GetJump() const { return FJump; }
  void SetJump(const String& Value) { FJump = Value; }
  TColor GetActiveColor() const { return FActiveColor; }
  void SetActiveColor(TColor Value) { FActiveColor = Value; }
  TColor GetInActiveColor() const { return FInActiveColor; }
  void SetInActiveColor(TColor Value) { FInActiveColor = Value; }
  bool GetShowURLInHint() const { return FShowURLInHint; }
  void SetShowURLInHint(bool Value) { FShowURLInHint = Value; }
  bool GetShowURLMenu() const { return FShowURLMenu; }
  void SetShowURLMenu(bool Value) { FShowURLMenu = Value; }
  bool GetJumpUnderline() const { return FJumpUnderline; }
  void SetJumpUnderline(bool Value) { FJumpUnderline = Value; }
  TKLXJumpModes GetJumpMode() const { return FJumpMode; }
  void SetJumpMode(TKLXJumpModes Value) { FJumpMode = Value; }

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void ActionChange(TObject* Sender, bool CheckDefaults) override;
  void Loaded() override;
  void DefineProperties(TFiler* Filer) override;
  void Dispatch(TMessage& Message) override;
  // Opens the target through the desktop's opener; false when it is not an
  // address that may be opened or the opener failed.
  bool OpenTarget();

 private:
  std::unique_ptr<TKLX3DCaption> FFont3D;
  String FJump;
  TColor FActiveColor = TColor(0x800080);
  TColor FInActiveColor = TColor(0xFF0000);
  bool FUseAsJump = false;
  bool FShowURLInHint = false;
  bool FShowURLMenu = false;
  bool FJumpUnderline = true;
  TKLXJumpModes FJumpMode = jmNone;
  int FCounter = 0;
  TPopupMenu* FURLMenu = nullptr;
};

class TKLXBoundLabel : public TKLXCustomSimpleLabel {
  ORV_CLASS(TKLXBoundLabel, TKLXCustomSimpleLabel)

 public:
  explicit TKLXBoundLabel(TComponent* AOwner);

  void CorrectBounds() override;
  void SetWidth(int Value);
  void SetHeight(int Value);
  bool IsFocusControlStored() const;

 private:
  void TellOwner();
};
