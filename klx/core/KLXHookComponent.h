// Hook components: they watch the window messages of any control by putting
// a procedure of their own in front of the control's window procedure. One
// control hook (TCtlHook) serves all hook components of a control; the
// control hooks live in one global hook list, created at the first
// attachment and freed at unit exit.
#pragma once
#include <functional>
#include <memory>

#include "klx/core/KLXCustomComponent.h"
#include "klx/core/KLXObjectList.h"
#include "platform/vcl/Controls.h"

// The hook list's messages: release a control hook that has no components
// left, and install a control hook again.
inline constexpr UINT KLX_HOOK_RELEASE = WM_USER + 115;
inline constexpr UINT KLX_HOOK_RESTORE = WM_USER + 116;

using TKLXHookEvent = std::function<void(TObject* Sender, TMessage& Message, bool& Handled)>;

class TCtlHook;

class TKLXCustomHookComponent : public TKLXCustomComponent {
  ORV_CLASS(TKLXCustomHookComponent, TKLXCustomComponent)

 public:
  explicit TKLXCustomHookComponent(TComponent* aOwner);
  ~TKLXCustomHookComponent() override;

  // Attaches to or detaches from the control's hook; at design time only
  // with DesignActive.
  bool GetActive() const { return FActive; }
  void SetActive(bool Value);
  bool GetDesignActive() const { return FDesignActive; }
  void SetDesignActive(bool Value);
  TControl* GetControl() const { return FControl; }
  void SetControl(TControl* Value);
  const TKLXHookEvent& GetOnBeforeProcess() const { return FOnBeforeProcess; }
  void SetOnBeforeProcess(TKLXHookEvent handler) { FOnBeforeProcess = std::move(handler); }
  const TKLXHookEvent& GetOnAfterProcess() const { return FOnAfterProcess; }
  void SetOnAfterProcess(TKLXHookEvent handler) { FOnAfterProcess = std::move(handler); }

  virtual void DoBeforeProcess(TMessage& Message, bool& Handled);
  virtual void DoAfterProcess(TMessage& Message, bool& Handled);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void DoActivate() {}
  virtual void DoDeactivate() {}

 private:
  bool DesignTime() const;

  bool FActive = true;
  bool FDesignActive = false;
  bool FEnabled = true;
  TKLXHookEvent FOnBeforeProcess;
  TKLXHookEvent FOnAfterProcess;
  TControl* FControl = nullptr;
};

class TKLXHookComponent : public TKLXCustomHookComponent {
  ORV_CLASS(TKLXHookComponent, TKLXCustomHookComponent)

 public:
  explicit TKLXHookComponent(TComponent* aOwner) : TKLXCustomHookComponent(aOwner) {}

  // OnBeforeProcess, then OnMessage.
  void DoBeforeProcess(TMessage& Message, bool& Handled) override;

  const TKLXHookEvent& GetOnMessage() const { return FOnMessage; }
  void SetOnMessage(TKLXHookEvent handler) { FOnMessage = std::move(handler); }

 private:
  TKLXHookEvent FOnMessage;
};

// The hook of one control. Its components are asked from the last attached
// to the first, before and after the control's earlier window procedure.
class TCtlHook : public TObject {
  ORV_CLASS(TCtlHook, TObject)

 public:
  explicit TCtlHook(TControl* Control);
  ~TCtlHook() override;

  void AddHook(TKLXCustomHookComponent* Component);
  // The last component out puts the earlier window procedure back.
  void RemoveHook(TKLXCustomHookComponent* Component);
  // Saves the control's procedure and puts the hook's own in front again.
  void RestoreHook();
  void HookWndProc(TMessage& Message);

  // Nil once the control is gone.
  TControl* GetControl() const { return FControl; }
  int GetHookCount() const { return FHooks.GetCount(); }
  bool Installed() const { return static_cast<bool>(FOldWndProc); }

 private:
  class TWatcher;
  // Asks the components still attached, last first, until one handles.
  template <typename Pass>
  void AskComponents(TMessage& Message, bool& Handled, Pass pass);
  void ControlGone();

  TKLXObjectList FHooks;
  TControl* FControl;
  TWndMethod FOldWndProc;
  TWndMethod FElWndProc;
  bool FDestroying = false;
  std::unique_ptr<TWatcher> FWatcher;
};

class TKLXHookList : public TObject {
  ORV_CLASS(TKLXHookList, TObject)

 public:
  TKLXHookList();
  ~TKLXHookList() override;

  // The first control hook of Control, nil when there is none.
  TCtlHook* FindHook(TControl* Control) const;
  TCtlHook* AddControl(TControl* Control);
  int GetCount() const { return FCtlHooks.GetCount(); }
  HWND GetHandle() const { return FHandle; }

 private:
  void WndProc(TMessage& Message);

  TKLXObjectList FCtlHooks;
  HWND FHandle = nullptr;
};

// The single hook list; nil until the first attachment.
TKLXHookList* KLXHookList();
