// TComponent: ownership (an owner frees what it owns), names unique within
// the owner, the component state flags, and notifications: an owner relays
// opInsert/opRemove to every component it owns, and a component that asked
// for free notification hears when the other one goes, whoever owns it.
//
// C++ note: a component joins its owner in the TComponent constructor. Made
// with `new`, it is announced (opInsert) from there, before its derived parts
// exist, so receivers see only a TComponent. Made with CreateComponent<T>
// (as form data and class references make them), the announcement waits
// until the whole object is constructed, so receivers can test its class and
// interfaces as the platform allows.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "platform/classes/Interfaces.h"
#include "platform/classes/SetOf.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/WinDef.h"

class TComponent;
class TReader;
class TWriter;

enum TOperation { opInsert, opRemove };

// How a text sits in its box; controls and fields share it.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TComponentStateFlag {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance,
};
using TComponentState = SetOf<TComponentStateFlag>;

enum TComponentStyleFlag { csInheritable, csCheckPropAvail, csSubComponent, csTransient };
using TComponentStyle = SetOf<TComponentStyleFlag>;

using TGetChildProc = std::function<void(TComponent*)>;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// True for a Pascal identifier: a letter or "_", then letters, digits or "_" (ASCII).
bool IsValidIdent(std::u16string_view ident, bool allowDots = false);

class TComponent : public TPersistent, public IInterface {
  ORV_CLASS(TComponent, TPersistent)

 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  // Destroying, then delete: the way to free a component whose derived
  // destructors should see csDestroying already set.
  void Free();
  // Called by CreateComponent once the object is whole; sends the held-back opInsert.
  virtual void AfterConstruction();
  virtual void BeforeDestruction();
  // Frees the owned components, the last one first.
  void DestroyComponents();
  void Destroying();

  TComponent* Owner() const { return FOwner; }
  TComponent* GetOwner() const override { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // Raises EListError for an index outside 0..ComponentCount-1.
  TComponent* Components(int index) const;
  int GetComponentIndex() const;
  void SetComponentIndex(int value);

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Case-insensitive, among the owned components; nullptr for an empty name.
  TComponent* FindComponent(std::u16string_view AName) const;

  const String& GetName() const { return FName; }
  virtual void SetName(const String& NewName);
  Integer GetTag() const { return FTag; }
  void SetTag(Integer value) { FTag = value; }
  // Design position, Left in the low 16 bits and Top in the high 16 bits.
  Integer GetDesignInfo() const { return FDesignInfo; }
  void SetDesignInfo(Integer value) { FDesignInfo = value; }

  TComponentState ComponentState() const { return FComponentState; }
  TComponentStyle ComponentStyle() const { return FComponentStyle; }
  void SetSubComponent(bool isSubComponent);

  // `AComponent` wants to hear when this component is freed, and this one
  // when `AComponent` is freed. Components of one owner hear of each other
  // through the owner anyway.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  virtual void Notification(TComponent* AComponent, TOperation Operation);
  virtual void Loaded();
  virtual void ReadState(TReader* Reader);
  virtual void WriteState(TWriter* Writer);
  // Reports the components stored as children of this one in form data.
  virtual void GetChildren(const TGetChildProc& Proc, TComponent* Root) {}
  // The owner and parent that the form reader gives the components read as
  // children of this one; nullptr owner means the root.
  virtual TComponent* GetChildOwner() { return nullptr; }
  virtual TComponent* GetChildParent() { return this; }
  // Moves a child to the position stored in form data.
  virtual void SetChildOrder(TComponent* Child, int Order) {}
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual bool HasParent() const { return false; }
  virtual void SetParentComponent(TComponent* Value) {}
  virtual void ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName);
  virtual void ValidateInsert(TComponent* AComponent) {}
  virtual void ValidateContainer(TComponent* AComponent);
  virtual void Updating();
  virtual void Updated();
  virtual void SetDesigning(bool Value, bool SetChildren = true);
  void SetAncestor(bool Value);
  void SetInline(bool Value);
  void SetDesignInstance(bool Value);
  String GetNamePath() const override;

  // State flags the form reader and writer set around their work.
  void IncludeState(TComponentStateFlag flag) { FComponentState.Include(flag); }
  void ExcludeState(TComponentStateFlag flag) { FComponentState.Exclude(flag); }

  // IInterface, without effect on lifetime.
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return -1; }
  int _Release() override { return -1; }

  // The name of the form method bound to an event property, kept for writing
  // form data; empty when the event was not bound by name. Only binding
  // through reflection (SetMethodProp, form data) keeps it up to date: an
  // event assigned directly in code keeps the name of the last binding.
  String GetMethodName(std::u16string_view propName) const;
  void SetMethodName(std::u16string_view propName, const String& methodName);

 protected:
  TComponentStyle FComponentStyle{csInheritable};
  virtual void ChangeName(const String& NewName) { FName = NewName; }
  // Sets (Enable) or clears the owner's published field named as this component.
  void SetReference(bool Enable);

 private:
  void Insert(TComponent* AComponent);
  void InsertQuietly(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);
  void RemoveFreeNotifications();

  TComponent* FOwner = nullptr;
  bool FInsertPending = false;
  String FName;
  Integer FTag = 0;
  Integer FDesignInfo = 0;
  TComponentState FComponentState;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  std::vector<std::pair<String, String>> FMethodNames;
};

using TComponentClass = TClass;

namespace orv::detail {
// The next TComponent constructed on this thread joins its owner without the
// opInsert notification; CreateComponent sends it afterwards.
void HoldNextInsertNotification(bool hold);
}  // namespace orv::detail

// `new T(args...)` with the owner's opInsert notification sent once the new
// component is fully constructed.
template <typename T, typename... Args>
T* CreateComponent(Args&&... args) {
  struct TRelease {
    ~TRelease() { orv::detail::HoldNextInsertNotification(false); }
  } release;
  orv::detail::HoldNextInsertNotification(true);
  T* component = new T(std::forward<Args>(args)...);
  orv::detail::HoldNextInsertNotification(false);
  component->AfterConstruction();
  return component;
}

namespace orv::detail {
template <typename T>
TObject* ConstructComponent(TObject* owner) {
  return CreateComponent<T>(dynamic_cast<TComponent*>(owner));
}
}  // namespace orv::detail

// Metadata of a component class that form data and FindClass create by name.
#define ORV_COMPONENT_IMPL(Name, Parent) ORV_CLASS_IMPL_FACTORY(Name, Parent, &::orv::detail::ConstructComponent<Name>)
// The same with a published table; the body fills it through the builder `p`
// (platform/classes/TypInfo.h).
#define ORV_COMPONENT_IMPL_PUBLISHED(Name, Parent) \
  ORV_CLASS_IMPL_PUBLISHED_AS(Name, Parent, &::orv::detail::ConstructComponent<Name>)
