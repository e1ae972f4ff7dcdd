// The states of the face controller: the registry of the eight control
// conditions with their names, the state objects that list the setting
// objects applying in a condition, and their collection.
//
// A state list holds one byte per condition, in the order focused, hot,
// pressed, modified, read-only, error, disabled: 0 any, 1 holds, 2 does not.
// Form data "Kind" of a state object: the seven bytes as a list of integers.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "klx/controls/KLXCFCSettingObject.h"
#include "platform/classes/Collections.h"

using TKLXStateList = std::array<std::uint8_t, 7>;

enum : std::uint8_t { kStateAny = 0, kStateHolds = 1, kStateNot = 2 };

struct TKLXStateEntry {
  TKLXStateList sl;
  String name;
};

// The registry in priority order: Disabled, Error, Focused, ReadOnly, Hot,
// Pressed, Modified, Normal. Empty while the unit is not started.
const std::vector<TKLXStateEntry>& KLXStateRegistry();
// The first registry entry that the conditions match; nil when none (only
// while the registry is empty).
const TKLXStateEntry* KLXMatchState(const TKLXStateList& conditions);
// The registry entry whose list equals sl, nil when none.
const TKLXStateEntry* KLXStateEntryOf(const TKLXStateList& sl);

class TKLXCFCStateObjects;

class TKLXCFCStateObject : public TCollectionItem {
  ORV_CLASS(TKLXCFCStateObject, TCollectionItem)

 public:
  explicit TKLXCFCStateObject(TCollection* Collection);

  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler* Filer) override;

  const TKLXStateList& getKind() const { return FKind; }
  void setKind(const TKLXStateList& aStateList) { FKind = aStateList; }
  // The names of the setting objects that apply, each with its object.
  TStringList* GetSettings() const { return FSettings.get(); }
  void SetSettings(TStringList* Value) { FSettings->Assign(Value); }

  // Adds a setting object of the pool; a state holds one object per class,
  // which replace lets the new one take the place of.
  bool Add(TPersistent* aSettingObject, bool replace);
  // The position of the first setting of the kind's class, -1 when none.
  int IndexOfSetting(TKLXCFCSettingObjectKind aValue) const;
  // Re-binds the settings by name; names the pool no longer holds go.
  void Synchronize();
  // Re-binds the settings by object: renamed objects get their new name,
  // objects the pool no longer holds go.
  void SynchronizeName();
  // A state draws nothing of its own.
  bool Paint(TObject* aControl) const { return false; }

 private:
  TKLXCFCSettingObjects* Pool() const;
  void ReadKind(TReader* Reader);
  void WriteKind(TWriter* Writer);

  TKLXStateList FKind;
  std::unique_ptr<TStringList> FSettings;
};

class TKLXCFCStateObjects : public TOwnedCollection {
  ORV_CLASS(TKLXCFCStateObjects, TOwnedCollection)

 public:
  explicit TKLXCFCStateObjects(TPersistent* AOwner);

  TKLXCFCStateObject* Add() { return static_cast<TKLXCFCStateObject*>(TOwnedCollection::Add()); }
  TKLXCFCStateObject* Items(int Index) const { return static_cast<TKLXCFCStateObject*>(TCollection::Items(Index)); }
  // The position of the first state whose kind equals Index, -1 when none.
  int ItemByKind(const TKLXStateList& Index) const;
  void Synchronize();
  void SynchronizeNames();

  TKLXCFCSettingObjects* GetSettingsObjects() const { return FSettingsObjects; }
  void SetSettingsObjects(TKLXCFCSettingObjects* Value) { FSettingsObjects = Value; }

 private:
  TKLXCFCSettingObjects* FSettingsObjects = nullptr;
};
