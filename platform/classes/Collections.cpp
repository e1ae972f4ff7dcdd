// TCollection and TCollectionItem.
#include "platform/classes/Collections.h"

#include <algorithm>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/ClassesState.h"
#include "platform/classes/Idents.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Exceptions.h"

namespace {
[[noreturn]] void IndexError(int index) {
  throw EListError(u"Listenindex überschreitet das Maximum (" + orv::detail::Text(std::to_string(index)) + u")");
}
}  // namespace

ORV_COLLECTION_ITEM_IMPL(TCollectionItem, TPersistent)
ORV_CLASS_IMPL(TCollection, TPersistent)
ORV_CLASS_IMPL(TOwnedCollection, TCollection)

// ---- TCollectionItem ----

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

// Leaving the collection here is what shrinks FItems, and the loops in Clear and in the
// collection's destructor rely on it to end.
TCollectionItem::~TCollectionItem() {
  SetCollection(nullptr);
  orv::detail::ForgetItemMethodNames(this);
}

// Moving between collections is a removal followed by an insertion, so the item gets a new ID and
// lands at the end of the new collection.
void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

int TCollectionItem::GetIndex() const {
  if (!FCollection) return -1;
  auto& items = FCollection->FItems;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// An item outside a collection is left alone without an error, whatever the value.
void TCollectionItem::SetIndex(int Value) {
  const int current = GetIndex();
  if (current < 0 || current == Value) return;
  auto& items = FCollection->FItems;
  if (Value < 0 || Value >= static_cast<int>(items.size())) IndexError(Value);
  // Value is the final position, counted after the removal: moving A to 2 in A B C D gives B C D,
  // then B C A D.
  items.erase(items.begin() + current);
  items.insert(items.begin() + Value, this);
  Changed(true);
}

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

String TCollectionItem::GetNamePath() const {
  if (!FCollection) return ClassName();
  return FCollection->GetNamePath() + u"[" + orv::detail::Text(std::to_string(GetIndex())) + u"]";
}

// A null item tells Update that the whole collection changed. Inside an update bracket nothing is
// reported here; EndUpdate makes up for it.
void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

// ---- TCollection ----

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(ItemClass) {
  if (!FItemClass || !FItemClass->InheritsFrom(TCollectionItem::StaticClass()))
    throw EInvalidOperation(u"Ungültige Klasse für die Elemente einer Kollektion");
}

TCollection::~TCollection() {
  // Keeps Changed silent while the items go one by one; each delete takes its item out of FItems
  // through RemoveItem.
  FUpdateCount = 1;
  while (!FItems.empty()) delete FItems.back();
}

// The item normally joins inside its base constructor, so Notify with cnAdded and Update run
// before the constructor of a derived item class has done its work.
TCollectionItem* TCollection::Add() {
  TObject* obj = CreateInstance(FItemClass, this);
  auto* item = dynamic_cast<TCollectionItem*>(obj);
  if (!item) {
    delete obj;
    throw EInvalidOperation(u"Ungültige Klasse für die Elemente einer Kollektion");
  }
  // An item class whose constructor did not join the collection joins here.
  if (item->FCollection != this) item->SetCollection(this);
  return item;
}

// The item is first appended and then moved, so outside a bracket Update can run twice. Index
// equal to Count is allowed and leaves it at the end.
TCollectionItem* TCollection::Insert(int Index) {
  if (Index < 0 || Index > Count()) IndexError(Index);
  TCollectionItem* item = Add();
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int Index) {
  TCollectionItem* item = Items(Index);
  // cnDeleting is sent while the item is still whole; cnExtracting follows from its destructor.
  Notify(item, cnDeleting);
  delete item;
}

// Items are deleted from the back. The bracket merges their reports into one Update, and the catch
// keeps the count balanced when a deletion throws.
void TCollection::Clear() {
  if (FItems.empty()) return;
  BeginUpdate();
  try {
    while (!FItems.empty()) delete FItems.back();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

// Only the outermost bracket reports. In Assign the count goes to 1, Clear raises it to 2 and back
// to 1 without a report, and the last EndUpdate reaches 0 and calls Update once.
void TCollection::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* item : FItems)
    if (item->FID == ID) return item;
  return nullptr;
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) IndexError(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

void TCollection::Assign(const TPersistent* Source) {
  auto* source = dynamic_cast<const TCollection*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this test Clear would delete the very items that are to be copied.
  if (source == this) return;
  BeginUpdate();
  try {
    Clear();
    for (TCollectionItem* item : source->FItems) Add()->Assign(item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Finds the property by comparing the owner's object properties with this collection. An owner
// path of List1 and a property Columns give List1.Columns, and the item at index 2 becomes
// List1.Columns[2]. When no property matches, the owner's path alone is returned.
String TCollection::GetNamePath() const {
  TPersistent* owner = GetOwner();
  if (!owner) return ClassName();
  const String ownerPath = owner->GetNamePath();
  if (ownerPath.empty()) return ClassName();
  for (PPropInfo p : GetPropList(owner, TTypeKinds{tkClass}))
    if (GetObjectProp(owner, p) == this) return ownerPath + u"." + p->Name;
  return ownerPath;
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  // The counter only goes up, also across Clear, so FindItemID does not find a new item under an
  // old ID.
  Item->FID = FNextID++;
  Notify(Item, cnAdded);
  Changed();
}

// Notify comes first, while the item still has its collection and index; Changed comes last, when
// the list no longer holds it.
void TCollection::RemoveItem(TCollectionItem* Item) {
  Notify(Item, cnExtracting);
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
  Item->FCollection = nullptr;
  Changed();
}
