// Hook components, control hooks and the hook list.
#include "klx/core/KLXHookComponent.h"

#include <iostream>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"

ORV_COMPONENT_IMPL(TKLXCustomHookComponent, TKLXCustomComponent)
ORV_COMPONENT_IMPL_PUBLISHED(TKLXHookComponent, TKLXCustomHookComponent) {
  p.Str("About", &TKLXHookComponent::GetAbout, &TKLXHookComponent::SetAbout);
  p.Object("Control", &TKLXHookComponent::GetControl, &TKLXHookComponent::SetControl);
  p.Event("OnMessage", &TKLXHookComponent::GetOnMessage, &TKLXHookComponent::SetOnMessage);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXHookComponentClass, UnitLevel::KlxCore, 5, [] { RegisterClass(TKLXHookComponent::StaticClass()); },
         [] { UnRegisterClass(TKLXHookComponent::StaticClass()); });
ORV_CLASS_IMPL(TCtlHook, TObject)
ORV_CLASS_IMPL(TKLXHookList, TObject)

namespace {
TKLXHookList* GHookList = nullptr;

TKLXHookList& EnsureHookList() {
  if (GHookList == nullptr) GHookList = new TKLXHookList;
  return *GHookList;
}
}  // namespace

TKLXHookList* KLXHookList() { return GHookList; }

ORV_UNIT(KLXHookComponent, UnitLevel::KlxControls, 600, [] { GHookList = nullptr; },
         [] {
           TKLXHookList* list = GHookList;
           GHookList = nullptr;
           try {
             delete list;
           } catch (const Exception& e) {
             std::cerr << "ERROR finalization KLXHookComponent: " << StringToUtf8(e.Message()) << '\n';
           }
         });

// ---- TKLXCustomHookComponent ---------------------------------------------------------------

TKLXCustomHookComponent::TKLXCustomHookComponent(TComponent* aOwner) : TKLXCustomComponent(aOwner) {}

TKLXCustomHookComponent::~TKLXCustomHookComponent() {
  Destroying();
  SetControl(nullptr);
}

bool TKLXCustomHookComponent::DesignTime() const {
  if (ComponentState().Contains(csDesigning)) return true;
  return GetOwner() != nullptr && GetOwner()->ComponentState().Contains(csDesigning);
}

void TKLXCustomHookComponent::SetActive(bool Value) {
  if (Value == FActive) return;
  if (DesignTime() && !FDesignActive) {
    FActive = Value;
    return;
  }
  if (!Value) {
    if (GHookList != nullptr)
      if (TCtlHook* hook = GHookList->FindHook(FControl)) hook->RemoveHook(this);
    DoDeactivate();
  } else if (FControl != nullptr) {
    TKLXHookList& list = EnsureHookList();
    TCtlHook* hook = list.FindHook(FControl);
    if (hook == nullptr) hook = list.AddControl(FControl);
    hook->AddHook(this);
    DoActivate();
  }
  FActive = Value;
}

void TKLXCustomHookComponent::SetDesignActive(bool Value) {
  if (Value == FDesignActive) return;
  if (!DesignTime() || !FActive) {
    FDesignActive = Value;
    return;
  }
  // Detach under the old rule, attach again under the new one.
  SetActive(false);
  FDesignActive = Value;
  SetActive(true);
}

void TKLXCustomHookComponent::SetControl(TControl* Value) {
  if (Value == FControl) return;
  const bool active = FActive;
  SetActive(false);
  if (FControl != nullptr && !FControl->ComponentState().Contains(csDestroying)) FControl->RemoveFreeNotification(this);
  FControl = Value;
  if (FControl != nullptr) {
    SetActive(active);
    FControl->FreeNotification(this);
  }
}

void TKLXCustomHookComponent::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXCustomComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FControl && FControl != nullptr) SetControl(nullptr);
}

void TKLXCustomHookComponent::DoBeforeProcess(TMessage& Message, bool& Handled) {
  if (FOnBeforeProcess) FOnBeforeProcess(this, Message, Handled);
}

void TKLXCustomHookComponent::DoAfterProcess(TMessage& Message, bool& Handled) {
  if (FOnAfterProcess) FOnAfterProcess(this, Message, Handled);
}

void TKLXHookComponent::DoBeforeProcess(TMessage& Message, bool& Handled) {
  TKLXCustomHookComponent::DoBeforeProcess(Message, Handled);
  if (GetOnMessage()) GetOnMessage()(this, Message, Handled);
}

// ---- TCtlHook ------------------------------------------------------------------------------

// Watches the control by free notification, so that a control that is gone
// is never written to.
class TCtlHook::TWatcher : public TComponent {
 public:
  TWatcher(TCtlHook* hook, TControl* control) : TComponent(nullptr), FHook(hook) {
    if (control != nullptr) FreeNotification(control);
  }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FHook->FControl) FHook->ControlGone();
  }

 private:
  TCtlHook* FHook;
};

TCtlHook::TCtlHook(TControl* Control)
    : FControl(Control), FWatcher(std::make_unique<TWatcher>(this, Control)) {
  FElWndProc = [this](TMessage& m) { HookWndProc(m); };
}

TCtlHook::~TCtlHook() {
  FDestroying = true;
  FHooks.Clear();
  if (FOldWndProc && FControl != nullptr) FControl->SetWindowProc(FOldWndProc);
  FOldWndProc = nullptr;
  FElWndProc = nullptr;
  if (FControl != nullptr) FWatcher->RemoveFreeNotification(FControl);
}

void TCtlHook::ControlGone() {
  // The control and its window procedure go together; nothing to put back.
  FControl = nullptr;
  FOldWndProc = nullptr;
  // A hook without its control serves nobody again: it leaves the list once
  // this notification has unwound (the watcher reporting it is part of it).
  // Without this every freed control left a hook behind, and the list, with
  // each look-up in it, grew for as long as the program ran.
  FHooks.Clear();
  if (GHookList != nullptr) PostMessage(GHookList->GetHandle(), KLX_HOOK_RELEASE, 0, reinterpret_cast<LPARAM>(this));
}

void TCtlHook::AddHook(TKLXCustomHookComponent* Component) {
  FHooks.Add(Component);
  if (!FOldWndProc && FControl != nullptr) {
    FOldWndProc = FControl->GetWindowProc();
    FControl->SetWindowProc(FElWndProc);
  }
}

void TCtlHook::RemoveHook(TKLXCustomHookComponent* Component) {
  FHooks.Remove(Component);
  if (FHooks.GetCount() > 0) return;
  // A control on its way out keeps its procedure; it goes with the control.
  if (FOldWndProc && FControl != nullptr && !FControl->ComponentState().Contains(csDestroying)) {
    try {
      FControl->SetWindowProc(FOldWndProc);
    } catch (const Exception&) {
    }
  }
  FOldWndProc = nullptr;
}

void TCtlHook::RestoreHook() {
  if (FControl == nullptr) return;
  FOldWndProc = FControl->GetWindowProc();
  FControl->SetWindowProc(FElWndProc);
}

template <typename Pass>
void TCtlHook::AskComponents(TMessage& Message, bool& Handled, Pass pass) {
  // The pass works on the components attached when it starts; one detached
  // (or freed) on the way is not asked, and none is asked twice.
  const int count = FHooks.GetCount();
  if (count == 0) return;
  std::vector<void*> snapshot(FHooks.GetList(), FHooks.GetList() + count);
  for (int i = count - 1; i >= 0 && !Handled; --i) {
    if (FHooks.IndexOf(snapshot[i]) < 0) continue;
    pass(static_cast<TKLXCustomHookComponent*>(snapshot[i]));
  }
}

void TCtlHook::HookWndProc(TMessage& Message) {
  // The control may lose this hook while a component handles the message.
  const TWndMethod previous = FOldWndProc;
  bool handled = false;
  if (Message.Msg != WM_QUIT && !FDestroying)
    AskComponents(Message, handled,
                  [&](TKLXCustomHookComponent* c) { c->DoBeforeProcess(Message, handled); });
  if (!handled && previous) previous(Message);
  handled = false;
  AskComponents(Message, handled, [&](TKLXCustomHookComponent* c) { c->DoAfterProcess(Message, handled); });
}

// ---- TKLXHookList --------------------------------------------------------------------------

TKLXHookList::TKLXHookList() {
  // The list owns its control hooks: one that leaves the list is freed.
  FCtlHooks.SetOnDelete([](TObject*, void*& item) {
    delete static_cast<TCtlHook*>(item);
    item = nullptr;
  });
  FHandle = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

TKLXHookList::~TKLXHookList() {
  FCtlHooks.Clear();
  DeallocateHWnd(FHandle);
}

TCtlHook* TKLXHookList::FindHook(TControl* Control) const {
  if (Control == nullptr) return nullptr;
  for (int i = 0; i < FCtlHooks.GetCount(); ++i) {
    auto* hook = static_cast<TCtlHook*>(FCtlHooks.GetItem(i));
    if (hook->GetControl() == Control) return hook;
  }
  return nullptr;
}

TCtlHook* TKLXHookList::AddControl(TControl* Control) {
  auto* hook = new TCtlHook(Control);
  FCtlHooks.Add(hook);
  return hook;
}

void TKLXHookList::WndProc(TMessage& Message) {
  try {
    switch (Message.Msg) {
      case KLX_HOOK_RELEASE: {
        auto* hook = reinterpret_cast<TCtlHook*>(Message.LParam);
        if (FCtlHooks.IndexOf(hook) >= 0 && hook->GetHookCount() == 0) FCtlHooks.Remove(hook);
        if (FCtlHooks.GetCount() == 0) {
          // The window procedure runs from a copy, so the list may go here.
          if (GHookList == this) GHookList = nullptr;
          delete this;
        }
        return;
      }
      case KLX_HOOK_RESTORE: {
        auto* hook = reinterpret_cast<TCtlHook*>(Message.LParam);
        try {
          if (FCtlHooks.IndexOf(hook) >= 0) hook->RestoreHook();
        } catch (const Exception&) {
        }
        return;
      }
      case WM_QUERYENDSESSION:
        Message.Result = 1;
        return;
      default:
        Message.Result = 0;
    }
  } catch (...) {
    if (Application) Application->HandleException(this);
  }
}
