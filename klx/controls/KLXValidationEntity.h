// TKLXValidationEntity: the base of the validators a KLX edit asks to check
// its content. A descendant answers an error level for the control and the
// message for a level.
#pragma once
#include "klx/core/KLXCustomComponent.h"

class TBrush;
class TFont;
class TKLXValidationEntity;

// The interface of the validated edit; the edit passes itself on as this.
struct IKLXValidatedControl : public IInterface {
  ORV_INTERFACE("{ED0CAB4C-DBF2-4078-8C06-000841566690}")
  virtual void SetValidationMsgString(const String& Value) = 0;
  virtual String GetValidationMsgString() = 0;
  virtual TObject* GetControlObject() = 0;
  virtual TBrush* GetControlBackBrush() = 0;
  virtual TFont* GetControlFont() = 0;
  virtual String GetValidationText() = 0;
  virtual bool SupportsDefaultIndication() = 0;
  // The validator's answer: an error level, 0 for none.
  virtual void RespondToError(int ErrorLevel) = 0;
  virtual TKLXValidationEntity* GetValidator() = 0;
  virtual void SetValidator(TKLXValidationEntity* Value) = 0;

 protected:
  ~IKLXValidatedControl() = default;
};

class TKLXValidationEntity : public TKLXCustomComponent {
  ORV_CLASS(TKLXValidationEntity, TKLXCustomComponent)

 public:
  explicit TKLXValidationEntity(TComponent* AComponent);

  // Checks the control and answers an error level.
  virtual int Validate(IKLXValidatedControl* Sender, bool doIndication) = 0;
  virtual String GetMessage(IKLXValidatedControl* Sender, int errorLevel) = 0;
  // The edit's entry: validation with indication.
  int Validate(IKLXValidatedControl* Sender) { return Validate(Sender, true); }

  int GetErrorLevel() const { return FErrorLevel; }
  void SetErrorLevel(int value) { FErrorLevel = value; }
  bool GetActive() const { return FActive; }
  void SetActive(bool value) { FActive = value; }

 private:
  int FErrorLevel = 1;
  bool FActive = true;
};
