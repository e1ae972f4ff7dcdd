// TNetUpdateWizard: runs an update through the modal wizard form TWUWIZ
// instead of the unattended run, with the texts of a language component.
#pragma once
#include <memory>

#include "platform/classes/Components.h"
#include "platform/rtl/RtlString.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

// Forward declarations suffice because the header holds these types only through pointers; the
// source file includes the full definitions.
class TBitmap;
class TFont;
class TNetUpdate;
class TNetUpdateWizardLanguage;
class TWUWIZ;

// Holds the settings between runs; the form itself exists only during Execute. The wizard owns its
// bitmap and font but merely refers to the update and language components, which may be destroyed
// before it.
class TNetUpdateWizard : public TComponent {
  ORV_CLASS(TNetUpdateWizard, TComponent)

 public:
  explicit TNetUpdateWizard(TComponent* AOwner);
  // Defined in the source file, where TBitmap and TFont are complete, as their unique_ptr members
  // require for deletion.
  ~TNetUpdateWizard() override;

  TNetUpdate* GetNetUpdate() const { return FNetUpdate; }
  // Must be given a component before Execute, which throws when there is none.
  void SetNetUpdate(TNetUpdate* Value);
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  TPosition GetPosition() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
  // Read when Execute starts, so a new value does not reach a form that is already open. bsNone
  // also makes Execute size the form to its frame shape.
  void SetBorderStyle(TFormBorderStyle Value) { FBorderStyle = Value; }
  bool GetAutoRun() const { return FAutoRun; }
  // Passed on to the form by Execute, like AutoStart; the wizard does not act on either flag
  // itself.
  void SetAutoRun(bool Value) { FAutoRun = Value; }
  bool GetAutoStart() const { return FAutoStart; }
  void SetAutoStart(bool Value) { FAutoStart = Value; }
  TBitmap* GetBillBoard() const { return FBillBoard.get(); }
  void SetBillBoard(TBitmap* Value);
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value);
  TNetUpdateWizardLanguage* GetLanguage() const { return FLanguage; }
  void SetLanguage(TNetUpdateWizardLanguage* Value);
  bool GetBillBoardStretch() const { return FBillBoardStretch; }
  void SetBillBoardStretch(bool Value) { FBillBoardStretch = Value; }
  bool GetBillBoardCenter() const { return FBillBoardCenter; }
  void SetBillBoardCenter(bool Value) { FBillBoardCenter = Value; }
  int GetBillBoardTop() const { return FBillBoardTop; }
  void SetBillBoardTop(int Value) { FBillBoardTop = Value; }
  int GetBillBoardLeft() const { return FBillBoardLeft; }
  void SetBillBoardLeft(int Value) { FBillBoardLeft = Value; }
  int GetBillBoardHeight() const { return FBillBoardHeight; }
  void SetBillBoardHeight(int Value) { FBillBoardHeight = Value; }
  int GetBillBoardWidth() const { return FBillBoardWidth; }
  void SetBillBoardWidth(int Value) { FBillBoardWidth = Value; }

  // Shows the wizard modally; InitPath makes the program's folder the current one first.
  void Execute(bool InitPath);
  // Sets the form's captions and texts from ALanguage (the English texts when nil).
  void InitLanguage(TWUWIZ* AWizard, TNetUpdateWizardLanguage* ALanguage);
  // Can be called at any time; without an open form it has no effect.
  void CloseWizard();
  // The form while Execute runs.
  TWUWIZ* GetWizardForm() const { return FWizardForm; }

 protected:
  // Resets the two component references when their targets are destroyed.
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // Not owned; null until assigned and again once the component is gone.
  TNetUpdate* FNetUpdate = nullptr;
  String FCaption;
  TPosition FPosition = poScreenCenter;
  TFormBorderStyle FBorderStyle = bsDialog;
  bool FAutoRun = false;
  bool FAutoStart = false;
  // Never null after construction; the setter changes its content, not the object.
  std::unique_ptr<TBitmap> FBillBoard;
  std::unique_ptr<TFont> FFont;
  // Not owned; null selects the default texts.
  TNetUpdateWizardLanguage* FLanguage = nullptr;
  bool FBillBoardStretch = false;
  bool FBillBoardCenter = false;
  // Position and size of the billboard within the form, handed to SetBounds as left, top, width,
  // height. The initial values put its right edge at 9 + 116 = 125 and its bottom at 27 + 201 =
  // 228.
  int FBillBoardTop = 27;
  int FBillBoardLeft = 9;
  int FBillBoardHeight = 201;
  int FBillBoardWidth = 116;
  // Borrowed from the local owner in Execute and reset to null before that form is freed.
  TWUWIZ* FWizardForm = nullptr;
};
