// The registry: a hierarchical store of named, typed values under a few root
// keys. The raw calls (RegOpenKeyEx ...) work on handles; TRegistry is the
// object interface over them, TRegIniFile the profile-style view of one key.
//
// Each root is a hive file of its own (see platform/os/README.md for where they
// live and their format). Key and value names compare case-insensitively;
// paths use "\" between key names. The ODBC keys of the local machine are not
// in a hive: they are the system odbc.ini and odbcinst.ini of the ODBC driver
// manager, so that data sources written here are the machine's data sources.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Clock.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"
#include "platform/os/WinError.h"

using REGSAM = DWORD;
struct FILETIME;
class TStrings;

#define ORV_ROOT_HKEY(value) (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(value)))
#define HKEY_CLASSES_ROOT ORV_ROOT_HKEY(0x80000000u)
#define HKEY_CURRENT_USER ORV_ROOT_HKEY(0x80000001u)
#define HKEY_LOCAL_MACHINE ORV_ROOT_HKEY(0x80000002u)
#define HKEY_USERS ORV_ROOT_HKEY(0x80000003u)
#define HKEY_CURRENT_CONFIG ORV_ROOT_HKEY(0x80000005u)
#define HKEY_DYN_DATA ORV_ROOT_HKEY(0x80000006u)

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights. They are kept with each open key; a key opened without the
// right to set values or create sub-keys refuses those calls.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM STANDARD_RIGHTS_READ = 0x00020000;
constexpr REGSAM STANDARD_RIGHTS_WRITE = 0x00020000;
constexpr REGSAM STANDARD_RIGHTS_ALL = 0x001F0000;
constexpr REGSAM KEY_READ = STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
constexpr REGSAM KEY_WRITE = STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                  KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The raw calls. They return ERROR_SUCCESS or an error code. Buffer sizes are
// in characters for names and in bytes for data; on ERROR_MORE_DATA the size
// needed is stored. The last-write time and key classes are not kept: those
// out-parameters are left alone.
LONG RegOpenKeyEx(HKEY key, const Char* subKey, DWORD options, REGSAM desired, HKEY* result);
LONG RegCreateKeyEx(HKEY key, const Char* subKey, DWORD reserved, Char* keyClass, DWORD options,
                    REGSAM desired, void* securityAttributes, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);
LONG RegFlushKey(HKEY key);
LONG RegQueryValueEx(HKEY key, const Char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                     DWORD* dataSize);
LONG RegSetValueEx(HKEY key, const Char* valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD dataSize);
LONG RegDeleteValue(HKEY key, const Char* valueName);
// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKey(HKEY key, const Char* subKey);
LONG RegEnumKeyEx(HKEY key, DWORD index, Char* name, DWORD* nameSize, DWORD* reserved, Char* keyClass,
                  DWORD* classSize, FILETIME* lastWriteTime);
LONG RegEnumValue(HKEY key, DWORD index, Char* valueName, DWORD* valueNameSize, DWORD* reserved,
                  DWORD* type, BYTE* data, DWORD* dataSize);
LONG RegQueryInfoKey(HKEY key, Char* keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                     DWORD* maxValueLen, DWORD* securityDescriptor, FILETIME* lastWriteTime);

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  int DataSize = 0;
};

struct TRegKeyInfo {
  int NumSubKeys = 0;
  int MaxSubKeyLen = 0;
  int NumValues = 0;
  int MaxValueLen = 0;
  int MaxDataLen = 0;
};

// One open key at a time under a chosen root. Failed reads and writes raise
// ERegistryException; opening, creating and deleting report through the result.
class TRegistry : public TObject {
  ORV_CLASS(TRegistry, TObject)

 public:
  TRegistry();
  explicit TRegistry(REGSAM access);
  ~TRegistry() override;

  HKEY GetRootKey() const { return FRootKey; }
  // Closes the open key first.
  void SetRootKey(HKEY root);
  HKEY GetCurrentKey() const { return FCurrentKey; }
  // The path of the open key below the root, without leading "\".
  const String& GetCurrentPath() const { return FCurrentPath; }
  REGSAM GetAccess() const { return FAccess; }
  void SetAccess(REGSAM access) { FAccess = access; }
  // Without lazy writing, CloseKey flushes the key to its store at once.
  bool GetLazyWrite() const { return FLazyWrite; }
  void SetLazyWrite(bool lazy) { FLazyWrite = lazy; }

  // A path starting with "\" is taken from the root, any other from the open
  // key. The new key replaces the open one only when it could be opened.
  bool OpenKey(const String& key, bool canCreate);
  bool OpenKeyReadOnly(const String& key);
  void CloseKey();
  // Creates the key (relative as in OpenKey) without opening it; raises when
  // that fails.
  bool CreateKey(const String& key);
  // Deletes the key with everything below it.
  bool DeleteKey(const String& key);
  bool DeleteValue(const String& name);
  bool KeyExists(const String& key);
  bool ValueExists(const String& name);
  bool HasSubKeys();
  bool GetKeyInfo(TRegKeyInfo& info);
  void GetKeyNames(TStrings* strings);
  void GetValueNames(TStrings* strings);
  std::vector<String> KeyNames();
  std::vector<String> ValueNames();

  bool GetDataInfo(const String& name, TRegDataInfo& info);
  // The size in bytes of the value's data, -1 when there is no such value.
  int GetDataSize(const String& name);
  TRegDataType GetDataType(const String& name);

  // A missing value reads as the empty string; a value of another type raises.
  String ReadString(const String& name);
  void WriteString(const String& name, const String& value);
  void WriteExpandString(const String& name, const String& value);
  // A missing value or one of another type raises.
  int ReadInteger(const String& name);
  void WriteInteger(const String& name, int value);
  bool ReadBool(const String& name);
  void WriteBool(const String& name, bool value);
  double ReadFloat(const String& name);
  void WriteFloat(const String& name, double value);
  TDateTime ReadDateTime(const String& name);
  void WriteDateTime(const String& name, TDateTime value);
  // Copies the value into `buffer` and returns the bytes copied; raises when
  // `bufSize` is too small or the value is not binary.
  int ReadBinaryData(const String& name, void* buffer, int bufSize);
  void WriteBinaryData(const String& name, const void* buffer, int bufSize);

 protected:
  void ChangeKey(HKEY key, const String& path);
  // Makes `key` the open key without closing the one it replaces.
  void AttachKey(HKEY key, const String& path) {
    FCurrentKey = key;
    FCurrentPath = path;
  }
  HKEY GetBaseKey(bool relative) const;
  HKEY GetKey(const String& key);
  // The absolute path `key` names, relative to the open key unless it starts with "\".
  String ResolvePath(const String& key) const;

 private:
  void PutData(const String& name, const void* buffer, DWORD size, DWORD type);
  int GetData(const String& name, void* buffer, DWORD size, TRegDataType& type);

  HKEY FRootKey;
  HKEY FCurrentKey = nullptr;
  String FCurrentPath;
  REGSAM FAccess;
  bool FLazyWrite = true;
};

// The registry as a profile file: the key opened at construction is the file,
// its sub-keys are the sections and their string values the entries.
class TRegIniFile : public TRegistry {
  ORV_CLASS(TRegIniFile, TRegistry)

 public:
  // Opens (and creates) `fileName` under HKEY_CURRENT_USER.
  explicit TRegIniFile(const String& fileName, REGSAM access = KEY_ALL_ACCESS);

  const String& GetFileName() const { return FFileName; }

  using TRegistry::ReadBool;
  using TRegistry::ReadInteger;
  using TRegistry::ReadString;
  using TRegistry::WriteBool;
  using TRegistry::WriteInteger;
  using TRegistry::WriteString;
  using TRegistry::DeleteKey;

  String ReadString(const String& section, const String& ident, const String& defaultValue);
  void WriteString(const String& section, const String& ident, const String& value);
  // Entries are written as text; reads take text or a 32-bit value.
  int ReadInteger(const String& section, const String& ident, int defaultValue);
  void WriteInteger(const String& section, const String& ident, int value);
  bool ReadBool(const String& section, const String& ident, bool defaultValue);
  void WriteBool(const String& section, const String& ident, bool value);
  void ReadSection(const String& section, TStrings* strings);
  void ReadSections(TStrings* strings);
  void ReadSectionValues(const String& section, TStrings* strings);
  void EraseSection(const String& section);
  void DeleteKey(const String& section, const String& ident);

 protected:
  // For descendants that set the root and open the key themselves.
  TRegIniFile();
  void SetFileName(const String& fileName) { FFileName = fileName; }

 private:
  // Runs `work` with the section's key open (the file's key for an empty
  // section) and reopens the file's key afterwards. Returns false when the
  // section could not be opened.
  template <typename Work>
  bool WithSection(const String& section, bool canCreate, Work&& work);

  String FFileName;
  friend class TRegistryIniFile;
};

// The registry behind the INI-file interface. Beyond TRegIniFile's texts:
// integers are 32-bit values (or text where a text value of that name exists
// already) and read from either form; floats, dates and times are 8-byte
// binary values holding the double, and a value of another type raises
// ERegistryException.
class TRegistryIniFile : public TCustomIniFile {
  ORV_CLASS(TRegistryIniFile, TCustomIniFile)

 public:
  explicit TRegistryIniFile(const String& fileName, REGSAM access = KEY_ALL_ACCESS);
  ~TRegistryIniFile() override;

  // The registry object underneath, to choose another root or key.
  TRegIniFile* GetRegIniFile() const { return FRegIniFile.get(); }

  String ReadString(const String& section, const String& ident, const String& defaultValue) const override;
  void WriteString(const String& section, const String& ident, const String& value) override;
  void ReadSection(const String& section, TStrings* strings) const override;
  void ReadSections(TStrings* strings) const override;
  void ReadSectionValues(const String& section, TStrings* strings) const override;
  void EraseSection(const String& section) override;
  void DeleteKey(const String& section, const String& ident) override;
  // Every write already reached the store.
  void UpdateFile() override {}
  bool SectionExists(const String& section) const override;
  bool ValueExists(const String& section, const String& ident) const override;

  // Integers are stored as numbers, or as text where a text value of the name exists;
  // floating-point values and dates as 8 bytes of binary data.
  Integer ReadInteger(const String& section, const String& ident, Integer defaultValue) const override;
  void WriteInteger(const String& section, const String& ident, Integer value) override;
  double ReadFloat(const String& section, const String& ident, double defaultValue) const override;
  void WriteFloat(const String& section, const String& ident, double value) override;
  TDateTime ReadDate(const String& section, const String& ident, TDateTime defaultValue) const override;
  TDateTime ReadTime(const String& section, const String& ident, TDateTime defaultValue) const override;
  TDateTime ReadDateTime(const String& section, const String& ident, TDateTime defaultValue) const override;
  void WriteDate(const String& section, const String& ident, TDateTime value) override;
  void WriteTime(const String& section, const String& ident, TDateTime value) override;
  void WriteDateTime(const String& section, const String& ident, TDateTime value) override;

 private:
  std::unique_ptr<TRegIniFile> FRegIniFile;
};
