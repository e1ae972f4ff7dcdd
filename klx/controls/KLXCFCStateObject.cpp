// The state registry, state objects and their collection.
#include "klx/controls/KLXCFCStateObject.h"

#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"

// Names the conditions a control can be in and keeps, per condition, a list of the setting objects
// that apply. A state object refers to pool objects by name and pointer. When the pool is reloaded
// or its entries are renamed, Synchronize restores pointers from names and SynchronizeName
// restores names from pointers. Both reach the pool through the owning collection, which must have
// been given one first, or they empty the list.
ORV_COLLECTION_ITEM_IMPL_PUBLISHED(TKLXCFCStateObject, TCollectionItem) {
  p.Object("Settings", &TKLXCFCStateObject::GetSettings, &TKLXCFCStateObject::SetSettings);
}
ORV_CLASS_IMPL(TKLXCFCStateObjects, TOwnedCollection)

namespace {
std::vector<TKLXStateEntry>* GRegistry = nullptr;

void RegisterStateNames() {
  // Each row marks the condition of every row above it as not holding, so a full list of 1s and 2s
  // fits exactly one row. Hot, for example, rules out focused, read-only, error and disabled, but
  // leaves pressed and modified open.
  GRegistry = new std::vector<TKLXStateEntry>{
      {{0, 0, 0, 0, 0, 0, 1}, u"Disabled"}, {{0, 0, 0, 0, 0, 1, 2}, u"Error"},
      {{1, 0, 0, 0, 0, 2, 2}, u"Focused"},  {{2, 0, 0, 0, 1, 2, 2}, u"ReadOnly"},
      {{2, 1, 0, 0, 2, 2, 2}, u"Hot"},      {{2, 2, 1, 0, 2, 2, 2}, u"Pressed"},
      {{2, 2, 2, 1, 2, 2, 2}, u"Modified"}, {{2, 2, 2, 2, 2, 2, 2}, u"Normal"},
  };
}

// Has to equal the Normal row of the registry, or new states would have a kind that
// KLXStateEntryOf cannot find.
const TKLXStateList kNormal = {2, 2, 2, 2, 2, 2, 2};
}  // namespace

ORV_UNIT(KLXCFCStateObject, UnitLevel::KlxControls, 110, [] { RegisterStateNames(); },
         [] {
           delete GRegistry;
           GRegistry = nullptr;
         });

const std::vector<TKLXStateEntry>& KLXStateRegistry() {
  static const std::vector<TKLXStateEntry> empty;
  return GRegistry != nullptr ? *GRegistry : empty;
}

const TKLXStateEntry* KLXMatchState(const TKLXStateList& conditions) {
  // Focused, hot and read-only together, {1,1,2,2,1,2,2}, fail Disabled on the last byte and Error
  // on the one before it, then match Focused, whose row leaves hot and read-only open.
  for (const TKLXStateEntry& entry : KLXStateRegistry()) {
    bool matches = true;
    for (size_t i = 0; i < conditions.size() && matches; ++i)
      matches = entry.sl[i] == kStateAny || entry.sl[i] == conditions[i];
    if (matches) return &entry;
  }
  return nullptr;
}

const TKLXStateEntry* KLXStateEntryOf(const TKLXStateList& sl) {
  for (const TKLXStateEntry& entry : KLXStateRegistry())
    if (entry.sl == sl) return &entry;
  return nullptr;
}

// ---- TKLXCFCStateObject ----

TKLXCFCStateObject::TKLXCFCStateObject(TCollection* Collection)
    : TCollectionItem(Collection), FKind(kNormal), FSettings(std::make_unique<TStringList>()) {}

TKLXCFCSettingObjects* TKLXCFCStateObject::Pool() const {
  auto* states = dynamic_cast<TKLXCFCStateObjects*>(GetCollection());
  return states != nullptr ? states->GetSettingsObjects() : nullptr;
}

void TKLXCFCStateObject::Assign(const TPersistent* Source) {
  if (const auto* source = dynamic_cast<const TKLXCFCStateObject*>(Source)) {
    FSettings->Assign(source->FSettings.get());
    FKind = source->FKind;
    // The copied list still refers to the objects of the source's pool; this binds each name to
    // this state's own pool and drops names it lacks.
    Synchronize();
    return;
  }
  TCollectionItem::Assign(Source);
}

bool TKLXCFCStateObject::Add(TPersistent* aSettingObject, bool replace) {
  bool result = false;
  try {
    TKLXCFCSettingObjects* pool = Pool();
    if (pool == nullptr || aSettingObject == nullptr || pool->IndexOfObject(aSettingObject) < 0) return false;
    const String name = pool->NameOfObject(aSettingObject);
    int same = -1;
    for (int i = 0; i < FSettings->GetCount() && same < 0; ++i) {
      TObject* object = FSettings->GetObjects(i);
      // Classes are compared by exact name. With a TFont listed as A, adding a TFont named B
      // changes nothing and answers false, unless replace is set, when B takes over A's position.
      if (object != nullptr && object->ClassName() == aSettingObject->ClassName()) same = i;
    }
    if (same < 0) {
      FSettings->AddObject(name, aSettingObject);
      result = true;
    } else if (replace) {
      FSettings->SetStrings(same, name);
      FSettings->SetObjects(same, aSettingObject);
      result = true;
    }
  } catch (const Exception&) {
  }
  return result;
}

int TKLXCFCStateObject::IndexOfSetting(TKLXCFCSettingObjectKind aValue) const {
  TClass cls = KLXCFCSettingClass(aValue);
  if (cls == nullptr) return -1;
  for (int i = 0; i < FSettings->GetCount(); ++i) {
    TObject* object = FSettings->GetObjects(i);
    if (object != nullptr && object->ClassType()->InheritsFrom(cls)) return i;
  }
  return -1;
}

void TKLXCFCStateObject::Synchronize() {
  TKLXCFCSettingObjects* pool = Pool();
  // Uses the stored names and not the old pointers, so it can run after the pool has freed its
  // former objects. The loop goes backwards because Delete shifts later entries.
  for (int i = FSettings->GetCount() - 1; i >= 0; --i) {
    const int at = pool != nullptr ? pool->IndexOf(FSettings->GetStrings(i)) : -1;
    if (at < 0)
      FSettings->Delete(i);
    else
      FSettings->SetObjects(i, pool->Objects(at));
  }
}

void TKLXCFCStateObject::SynchronizeName() {
  TKLXCFCSettingObjects* pool = Pool();
  for (int i = FSettings->GetCount() - 1; i >= 0; --i) {
    // An entry whose name the pool still knows stays as it is. If an object listed as A was
    // renamed B, A is not found but the pointer is, and the entry becomes B.
    if (pool != nullptr && pool->IndexOf(FSettings->GetStrings(i)) >= 0) continue;
    auto* object = static_cast<TPersistent*>(FSettings->GetObjects(i));
    const int at = pool != nullptr && object != nullptr ? pool->IndexOfObject(object) : -1;
    if (at < 0)
      FSettings->Delete(i);
    else
      FSettings->SetStrings(i, pool->Names(at));
  }
}

void TKLXCFCStateObject::DefineProperties(TFiler* Filer) {
  TCollectionItem::DefineProperties(Filer);
  Filer->DefineProperty(
      u"Kind", [this](TReader* r) { ReadKind(r); }, [this](TWriter* w) { WriteKind(w); }, true);
}

void TKLXCFCStateObject::WriteKind(TWriter* Writer) {
  Writer->WriteListBegin();
  for (std::uint8_t b : FKind) Writer->WriteInteger(b);
  Writer->WriteListEnd();
}

void TKLXCFCStateObject::ReadKind(TReader* Reader) {
  // Positions the list does not reach count as "any"; a value that names no
  // registered state is the normal state.
  TKLXStateList kind{};
  size_t read = 0;
  Reader->ReadListBegin();
  while (!Reader->EndOfList()) {
    const Integer value = Reader->ReadInteger();
    if (read < kind.size()) kind[read++] = static_cast<std::uint8_t>(value);
  }
  Reader->ReadListEnd();
  // The list 1, 0, 0, 0, 0, 2, 2 is Focused; a lone 1 is padded with zeros, equals no row and
  // becomes Normal.
  FKind = KLXStateEntryOf(kind) != nullptr ? kind : kNormal;
}

// ---- TKLXCFCStateObjects ----

TKLXCFCStateObjects::TKLXCFCStateObjects(TPersistent* AOwner)
    : TOwnedCollection(AOwner, TKLXCFCStateObject::StaticClass()) {}

int TKLXCFCStateObjects::ItemByKind(const TKLXStateList& Index) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->getKind() == Index) return i;
  return -1;
}

void TKLXCFCStateObjects::Synchronize() {
  for (int i = 0; i < Count(); ++i) Items(i)->Synchronize();
}

void TKLXCFCStateObjects::SynchronizeNames() {
  for (int i = 0; i < Count(); ++i) Items(i)->SynchronizeName();
}
