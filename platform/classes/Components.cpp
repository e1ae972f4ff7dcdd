// TComponent: ownership, names, state and the notifications between components.
#include "platform/classes/Components.h"

#include <algorithm>

#include "platform/classes/ClassesState.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Idents.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Exceptions.h"

using orv::detail::SameIdent;

ORV_CLASS_IMPL_PUBLISHED(TComponent, TPersistent) {
  p.Str("Name", &TComponent::GetName, &TComponent::SetName).Stored(false);
  p.Int("Tag", &TComponent::GetTag, &TComponent::SetTag, 0);
}

// Accepts ASCII letters, digits and underscores, not starting with a digit. With allowDots,
// Form2.Button1 passes, while "A.", "A..B" and "A.1" fail, because a letter or underscore must
// follow each dot.
bool IsValidIdent(std::u16string_view ident, bool allowDots) {
  auto alpha = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
  auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  if (ident.empty() || !alpha(ident[0])) return false;
  for (std::size_t i = 1; i < ident.size(); ++i) {
    const char16_t c = ident[i];
    if (c == u'.' && allowDots) {
      if (i + 1 >= ident.size() || !alpha(ident[i + 1])) return false;
      continue;
    }
    if (!alpha(c) && !digit(c)) return false;
  }
  return true;
}

namespace {
// A one-shot request to the next TComponent constructor on this thread; other threads are not
// affected.
thread_local bool holdInsertNotification = false;
}  // namespace

void orv::detail::HoldNextInsertNotification(bool hold) { holdInsertNotification = hold; }

TComponent::TComponent(TComponent* AOwner) {
  const bool hold = holdInsertNotification;
  // Cleared before anything else, even without an owner, so that components created later in a
  // derived constructor announce themselves normally.
  holdInsertNotification = false;  // only the outermost component of CreateComponent
  if (!AOwner) return;
  // The component joins its owner at once, but opInsert waits for AfterConstruction, when the
  // derived constructors have finished.
  if (hold) {
    AOwner->InsertQuietly(this);
    FInsertPending = true;
  } else {
    AOwner->InsertComponent(this);
  }
}

void TComponent::AfterConstruction() {
  if (!FInsertPending) return;
  FInsertPending = false;
  if (FOwner) FOwner->Notification(this, opInsert);
}

// The order matters: the whole subtree is marked csDestroying first, then partners outside are
// told, then the owned components go, and only then does this one leave its owner. When
// DestroyComponents of the owner has already detached it, FOwner is null and that step is skipped.
TComponent::~TComponent() {
  Destroying();
  RemoveFreeNotifications();
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
  orv::detail::RemoveFixups(this);
}

// BeforeDestruction runs ahead of delete so that an override in a derived class is still reached;
// inside the destructor it would not be.
void TComponent::Free() {
  BeforeDestruction();
  delete this;
}

void TComponent::BeforeDestruction() {
  if (!FComponentState.Contains(csDestroying)) Destroying();
}

void TComponent::Destroying() {
  // Ends the recursion for a branch that is already marked, which also makes the repeated call
  // from the destructor harmless.
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::DestroyComponents() {
  // The last one first. A component that others asked to hear about is
  // removed through RemoveComponent, so that its siblings are told.
  while (!FComponents.empty()) {
    TComponent* instance = FComponents.back();
    if (instance->FComponentState.Contains(csFreeNotification) ||
        (FComponentState.Contains(csDesigning) && FComponentState.Contains(csInline)))
      RemoveComponent(instance);
    else
      Remove(instance);
    // Both branches have taken the instance out of the list and cleared its FOwner, so the loop
    // advances and its destructor does not call back into this owner.
    delete instance;
  }
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError(u"Listenindex überschreitet das Maximum (" + orv::detail::Text(std::to_string(index)) + u")");
  return FComponents[static_cast<std::size_t>(index)];
}

int TComponent::GetComponentIndex() const {
  if (!FOwner) return -1;
  auto& list = FOwner->FComponents;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Out-of-range values are clamped, not refused: with three components, -5 becomes 0 and 99 becomes
// 2.
void TComponent::SetComponentIndex(int value) {
  if (!FOwner) return;
  auto& list = FOwner->FComponents;
  const int current = GetComponentIndex();
  if (current < 0) return;
  value = std::clamp(value, 0, static_cast<int>(list.size()) - 1);
  if (value == current) return;
  list.erase(list.begin() + current);
  list.insert(list.begin() + value, this);
}

// Insert and Remove only keep the list and FOwner in step; checks, notifications and published
// fields are the business of InsertComponent and RemoveComponent.
void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  AComponent->FOwner = nullptr;
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent) return;
  InsertQuietly(AComponent);
  Notification(AComponent, opInsert);
}

// Both checks can throw, so they come before any change: a refused component stays with its old
// owner. The current name is passed as empty, so that the component's name is checked as a new
// one.
void TComponent::InsertQuietly(TComponent* AComponent) {
  AComponent->ValidateContainer(this);
  ValidateRename(AComponent, String(), AComponent->FName);
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  // Needs FOwner, so it must follow Insert.
  AComponent->SetReference(true);
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
}

// Does nothing for a component of another owner. Siblings hear of the removal while the component
// is still in the list, and SetReference must run before Remove clears FOwner.
void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  ValidateRename(AComponent, AComponent->FName, String());
  Notification(AComponent, opRemove);
  AComponent->SetReference(false);
  Remove(AComponent);
}

// The parameter is the future owner, which is asked through its own ValidateInsert whether it
// takes this component.
void TComponent::ValidateContainer(TComponent* AComponent) { AComponent->ValidateInsert(this); }

// Searches the directly owned components only; unnamed ones cannot be found.
TComponent* TComponent::FindComponent(std::u16string_view AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameIdent(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::SetName(const String& NewName) {
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError(u"'" + NewName + u"' ist kein gültiger Komponentenname");
  if (FOwner)
    FOwner->ValidateRename(this, FName, NewName);
  else
    ValidateRename(nullptr, FName, NewName);
  // The field in the owner is found by the current name, so the old one is emptied before the name
  // changes and the new one is filled afterwards.
  SetReference(false);
  ChangeName(NewName);
  SetReference(true);
}

void TComponent::ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName) {
  // Also reached from InsertComponent, before the newcomer joins this owner.
  if (AComponent && !SameIdent(CurName, NewName)) {
    TComponent* existing = FindComponent(NewName);
    if (existing && existing != AComponent)
      throw EComponentError(u"Eine Komponente mit der Bezeichnung " + NewName + u" existiert bereits");
  }
  // While designing, the check climbs through the chain of owners, so a name must also be free in
  // the outer ones.
  if (FComponentState.Contains(csDesigning) && FOwner) FOwner->ValidateRename(AComponent, CurName, NewName);
}

// Sets or clears the published field of the owner that bears the component's name; without an
// owner or a name there is no field to touch.
void TComponent::SetReference(bool Enable) {
  if (FOwner && !FName.empty()) SetPublishedField(FOwner, FName, Enable ? this : nullptr);
}

void TComponent::SetSubComponent(bool isSubComponent) {
  if (isSubComponent)
    FComponentStyle.Include(csSubComponent);
  else
    FComponentStyle.Exclude(csSubComponent);
}

// Makes the link mutual, so that whichever is freed first tells the other. Components of the same
// owner need no list entry, because the owner's Notification reaches them; the flag makes
// DestroyComponents take that route.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (!FOwner || AComponent->FOwner != FOwner) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
      // Must precede the call back: A enters B, B enters A and calls A again, which finds B in its
      // list and stops. The other order would recurse without end.
      FFreeNotifies.push_back(AComponent);
      AComponent->FreeNotification(this);
    }
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
  if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveFreeNotifications() {
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    // Taken off before the call, so the loop ends whatever the receiver's Notification does.
    FFreeNotifies.pop_back();
    other->Notification(this, opRemove);
    // Even when an override of Notification does not call the inherited
    // one, the other component must not keep a pointer to this one.
    other->RemoveNotification(this);
  }
}

// On opRemove the mutual link with the component is dropped first, on both sides; then the message
// goes down the tree from the last owned component to the first.
void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  // Relay to the owned components; a receiver may free components meanwhile.
  std::size_t i = FComponents.size();
  while (i > 0) {
    --i;
    FComponents[i]->Notification(AComponent, Operation);
    // If a receiver at index 4 of 5 frees components until 2 are left, i drops to 2 and the loop
    // goes on at index 1 instead of reading past the end.
    if (i > FComponents.size()) i = FComponents.size();
  }
}

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::ReadState(TReader* Reader) { Reader->ReadData(this); }

void TComponent::WriteState(TWriter* Writer) { Writer->WriteData(this); }

void TComponent::Updating() { FComponentState.Include(csUpdating); }

void TComponent::Updated() { FComponentState.Exclude(csUpdating); }

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FComponentState.Include(csDesigning);
  else
    FComponentState.Exclude(csDesigning);
  if (SetChildren)
    for (TComponent* c : FComponents) c->SetDesigning(Value, true);
}

void TComponent::SetAncestor(bool Value) {
  if (Value)
    FComponentState.Include(csAncestor);
  else
    FComponentState.Exclude(csAncestor);
  for (TComponent* c : FComponents) c->SetAncestor(Value);
}

// Applies to this component alone, whereas SetAncestor passes its flag down to the owned
// components.
void TComponent::SetInline(bool Value) {
  if (Value)
    FComponentState.Include(csInline);
  else
    FComponentState.Exclude(csInline);
}

void TComponent::SetDesignInstance(bool Value) {
  if (Value)
    FComponentState.Include(csDesignInstance);
  else
    FComponentState.Exclude(csDesignInstance);
}

String TComponent::GetNamePath() const { return FName; }

long TComponent::QueryInterface(const TGUID& iid, void** obj) {
  if (iid == IInterface::IID()) {
    *obj = static_cast<IInterface*>(this);
    return S_OK;
  }
  *obj = nullptr;
  return E_NOINTERFACE;
}

String TComponent::GetMethodName(std::u16string_view propName) const {
  for (const auto& [prop, method] : FMethodNames)
    if (SameIdent(prop, propName)) return method;
  return String();
}

// One entry per event, compared with SameIdent: a new name overwrites the old one in place, and an
// empty name removes the entry.
void TComponent::SetMethodName(std::u16string_view propName, const String& methodName) {
  for (auto it = FMethodNames.begin(); it != FMethodNames.end(); ++it)
    if (SameIdent(it->first, propName)) {
      if (methodName.empty())
        FMethodNames.erase(it);
      else
        it->second = methodName;
      // Leaving at once is required after the erase, which invalidates the iterator.
      return;
    }
  if (!methodName.empty()) FMethodNames.emplace_back(String(propName), methodName);
}
