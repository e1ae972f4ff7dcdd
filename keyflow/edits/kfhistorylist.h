// The most-recently-used memory of the Keyflow combo box: texts the user
// entered, oldest first, kept between runs in a section of an INI file or in
// a binary registry value, merged into the combo's list when it opens.
//
// A history list given no file name (neither its own nor the international
// settings' IniFileName) keeps its INI file in the user's configuration
// folder: <$XDG_CONFIG_HOME or ~/.config>/<program>/<program>.ini.
#pragma once
#include <memory>

#include "platform/classes/Components.h"
#include "platform/classes/TypInfo.h"
#include "platform/os/Registry.h"
#include "platform/rtl/Streams.h"

class TStrings;
class TStringList;

enum TkfStorageType { stRegistry, stIniFile };
template <> PTypeInfo TypeInfoOf<TkfStorageType>();

// A stream that reads a block it does not own.
class TPointerStream : public TCustomMemoryStream {
  ORV_CLASS(TPointerStream, TCustomMemoryStream)

 public:
  TPointerStream(void* ptr, Integer size) { SetPointer(ptr, size); }
  Integer Write(const void*, Integer) override { return 0; }
};

class TkfHistoryList : public TPersistent {
  ORV_CLASS(TkfHistoryList, TPersistent)

 public:
  TkfHistoryList();
  // Saves first when the history was loaded (and the owner is not being designed).
  ~TkfHistoryList() override;
  // Takes the settings and the entries of another history; the owner stays.
  void Assign(const TPersistent* Source) override;

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  String GetSection() const { return FSection; }
  void SetSection(const String& value) { FSection = value; }
  // The file name in effect: the own one, else the international settings'
  // IniFileName, else (INI storage, owner set and not designed) the
  // program's file in the user's configuration folder.
  String GetFileName() const;
  void SetFileName(const String& value) { FFileName = value; }
  int GetMaxSize() const { return FMaxSize; }
  void SetMaxSize(int value) { FMaxSize = value; }
  TkfStorageType GetStorageType() const { return FStorageType; }
  void SetStorageType(TkfStorageType value) { FStorageType = value; }
  bool GetMRUEnabled() const { return FMRUEnabled; }
  void SetMRUEnabled(bool value) { FMRUEnabled = value; }
  int GetMRUMaxSize() const { return FMRUMaxSize; }
  void SetMRUMaxSize(int value) { FMRUMaxSize = value; }
  TStrings* GetList() const;
  void SetList(TStrings* value);
  bool GetLoaded() const { return FLoaded; }

  // Loads from the storage and merges the entries into syncList; without a
  // section or file name only merges the entries held.
  void Load(TStrings* syncList);
  void Save();
  // The entries as lines, cut to the last MaxSize first (the list keeps only those).
  void SaveToStream(TStream* stream);
  // Replaces the entries by the lines of the stream.
  void LoadFromStream(TStream* stream);
  void SaveToRegistry(const String& value, const String& key, HKEY rootKey);
  void LoadFromRegistry(TStrings* synchList, const String& value, const String& key, HKEY rootKey);
  void SaveToIniFile(const String& section, const String& iniFile);
  void LoadFromIniFile(TStrings* synchList, const String& section, const String& iniFile);
  // Entries shown as the recent group at the top of the list.
  int EffectiveMRUCount() const;

  TComponent* Owner = nullptr;

 private:
  void MergeInto(TStrings* syncList) const;

  bool FEnabled = false;
  String FSection;
  String FFileName;
  int FMaxSize = -1;
  TkfStorageType FStorageType = stIniFile;
  bool FMRUEnabled = false;
  int FMRUMaxSize = 2;
  std::unique_ptr<TStringList> FList;
  bool FLoaded = false;
};

// The user's configuration folder of this program; empty when there is no home.
String kfProgramConfigFolder();
