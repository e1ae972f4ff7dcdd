// TKLXFaceController: gives the controls linked to it an appearance that
// depends on their state. It keeps a pool of named setting objects and the
// states that say which of them apply when a control is focused, hot,
// pressed, modified, read-only, in error, disabled or normal; on a state
// change it applies the base style with the state's style through a style
// manager.
//
// File format (SaveToFile): the component stream of the setting-object pool,
// directly followed by the states as a collection value of the form writer.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "klx/controls/KLXCFCStateObject.h"
#include "klx/core/KLXBaseController.h"

class TControl;
class TFont;
class TKLX3DCaption;
class TKLXFillObject;
class TKLXFaceController;
class TKLXStyleManager;

// The condition of a control that follows a face controller.
struct IKLXFaceControlled : public IInterface {
  ORV_INTERFACE("{32BE634B-1A6E-4975-9975-241836293C61}")
  virtual bool IsFocused() = 0;
  virtual bool IsMouseAbove() = 0;
  virtual bool IsTransparent() = 0;
  virtual bool IsCtlXP() = 0;
  virtual bool IsCtl3D() = 0;
  virtual bool IsEnabled() = 0;
  virtual TColor GetColor() = 0;
  virtual void AssignFaceController(TKLXFaceController* Value) = 0;

 protected:
  ~IKLXFaceControlled() = default;
};

struct IKLXEditState : public IInterface {
  ORV_INTERFACE("{4CF92C4B-8694-477D-8E1E-2F6A2EAAE960}")
  virtual bool IsModified() = 0;
  virtual bool IsReadOnly() = 0;
  virtual bool IsError() = 0;

 protected:
  ~IKLXEditState() = default;
};

struct IKLXPressedState : public IInterface {
  ORV_INTERFACE("{DAF1F323-1814-4CF5-97C9-5B82B945D7E6}")
  virtual bool IsPressed() = 0;

 protected:
  ~IKLXPressedState() = default;
};

using TKLXSetFaceControllerEvent = std::function<void(TObject* Sender, TControl* AControl, bool& ACanSetController)>;

class TKLXFaceController : public TKLXCustomComponent {
  ORV_CLASS(TKLXFaceController, TKLXCustomComponent)

 public:
  explicit TKLXFaceController(TComponent* aComponent);
  ~TKLXFaceController() override;

  void Assign(const TPersistent* Source) override;
  void Loaded() override;
  void DefineProperties(TFiler* Filer) override;

  int AddSettingObject(TPersistent* aSettingObject);
  int AddSettingObject(TKLXCFCSettingObjectKind aKind);
  void RemoveSettingObject(TPersistent* aSettingObject);
  void RegisterControl(TControl* aControl);
  void UnregisterControl(TControl* aControl);
  // Offers itself to every control of its owner that can follow it.
  void FillControlList();
  void UpdateControls();

  // The registry entry of the control's current condition.
  static const TKLXStateEntry* ResolveState(TControl* aControl);
  TKLXCFCStateObject* findState(TControl* aControl) const;
  // Appearance in the control's current state; nil (or the control's own
  // answer) where the state sets nothing.
  TFont* GetFont(TControl* aControl) const;
  TKLX3DCaption* GetFont3D(TControl* aControl) const;
  bool GetTransparent(TControl* aControl) const;
  bool GetBackCtlXP(TControl* aControl) const;
  TColor GetBackColor(TControl* aControl) const;
  TKLXFillObject* GetFillObject(TControl* aControl) const;
  bool GetBorderCtlXP(TControl* aControl) const;
  bool GetBorderCtl3D(TControl* aControl) const;
  bool Paint(TControl* aControl) const;
  // Applies the base style with the style of the control's state.
  void StateChanged(TControl* aControl);
  void UpdateStyle();

  void SaveToFile(const String& aFilename);
  // Raises EReadError when the states part is not a collection.
  void LoadFromFile(const String& aFilename);

  TKLXCFCSettingObjects* GetSettings() const { return FSettingObjects.get(); }
  TKLXCFCStateObjects* GetStates() const { return FDefinedStates.get(); }
  void SetStates(TKLXCFCStateObjects* Value) { FDefinedStates->Assign(Value); }
  TKLXStyleManager* GetStyleManager() const { return FStyleManager; }
  void SetStyleManager(TKLXStyleManager* Value);
  const String& GetStyleName() const { return FStyleName; }
  void SetStyleName(const String& Value);
  const TKLXSetFaceControllerEvent& GetOnSetFaceController() const { return FOnSetFaceController; }
  void SetOnSetFaceController(TKLXSetFaceControllerEvent handler) { FOnSetFaceController = std::move(handler); }
  const std::vector<TControl*>& Controls() const { return FControls; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // The first setting of class T in the control's state, nil when none.
  template <typename T>
  T* StateSetting(TControl* aControl) const;
  void StyleManagerChanged();
  bool Applicable(TControl* aControl) const;

  TKLXSetFaceControllerEvent FOnSetFaceController;
  std::unique_ptr<TKLXChangeLink> FStyleMgrLink;
  TKLXStyleManager* FStyleManager = nullptr;
  String FStyleName;
  bool FUpdatingStyle = false;
  std::unique_ptr<TKLXCFCSettingObjects> FSettingObjects;
  std::vector<TControl*> FControls;
  std::unique_ptr<TKLXCFCStateObjects> FDefinedStates;
};
