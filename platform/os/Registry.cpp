// TRegistry and TRegIniFile over the raw registry calls.
#include "platform/os/Registry.h"

#include <cstring>

#include "platform/os/RegistryStore.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"

// Wraps the raw registry calls in an object that holds one open key with its path, and builds
// ini-style access on it. A key text with a leading backslash starts at the root key, others at
// the open key; the value methods work on the open key. TRegIniFile makes a section's key the
// current one for the length of a callback, so the inherited value methods serve sections too.
// TRegistryIniFile owns a TRegIniFile and offers the same data through the general ini interface,
// with its own rules for numbers and dates.
ORV_CLASS_IMPL(TRegistry, TObject)
ORV_CLASS_IMPL(TRegIniFile, TRegistry)
ORV_CLASS_IMPL(TRegistryIniFile, TCustomIniFile)

namespace {

// Message texts for RegError; each holds one %s for the key or value name.
constexpr const char* SRegCreateFailed = "Schlüssel %s konnte nicht erstellt werden";
constexpr const char* SRegSetDataFailed = "Daten für '%s' konnten nicht gesetzt werden";
constexpr const char* SRegGetDataFailed = "Daten für '%s' konnten nicht gelesen werden";
constexpr const char* SInvalidRegType = "Ungültiger Datentyp für '%s'";

// Throws with the name put in for the first %s. The text must contain one: without it, replace
// would throw std::out_of_range and not the registry exception.
[[noreturn]] void RegError(const char* text, const String& name) {
  String message = S(text);
  message.replace(message.find(u"%s"), 2, name);
  throw ERegistryException(message);
}

// Types without a counterpart become rdUnknown. ReadBinaryData still hands these out as raw bytes,
// while the other typed readers refuse them.
TRegDataType DataTypeOf(DWORD type) {
  switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

bool IsAbsolute(const String& key) { return !key.empty() && key[0] == u'\\'; }

// Splitting and joining again gives one spelling of a path. Callers take an empty result as the
// base key itself.
String Normalized(const String& path) { return orv::detail::JoinKeyPath(orv::detail::SplitKeyPath(path)); }

String IntText(int v) { return Utf8ToString(std::to_string(v)); }

// Sub-keys first: a key with sub-keys cannot be deleted.
bool DeleteTree(HKEY parent, const String& sub, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(parent, sub.c_str(), 0, KEY_READ | view, &key) == ERROR_SUCCESS) {
    // The names are gathered before anything is deleted, because deleting during the enumeration
    // would shift the indices and skip keys.
    std::vector<String> children;
    Char name[256];
    for (DWORD i = 0;; ++i) {
      // Set anew in each round: the call replaces the capacity with the length of the name it
      // found.
      DWORD size = 256;
      if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      children.emplace_back(name, size);
    }
    for (const String& child : children) DeleteTree(key, child, view);
    RegCloseKey(key);
  }
  // The results for the children are not looked at. One that could not be deleted makes this call
  // fail, and so the answer false. The key's own handle is closed before.
  return RegDeleteKey(parent, sub.c_str()) == ERROR_SUCCESS;
}

}  // namespace

// ---- TRegistry ----------------------------------------------------------------

TRegistry::TRegistry() : TRegistry(KEY_ALL_ACCESS) {}

// Starts at the current user's root without an open key; relative key texts count from that root
// until OpenKey succeeds.
TRegistry::TRegistry(REGSAM access) : FRootKey(HKEY_CURRENT_USER), FAccess(access) {}

TRegistry::~TRegistry() { CloseKey(); }

// The open key belongs to the old root, so it is closed first. Setting the same root again keeps
// it open.
void TRegistry::SetRootKey(HKEY root) {
  if (root == FRootKey) return;
  CloseKey();
  FRootKey = root;
}

// Does nothing when no key is open, so it can be called repeatedly. Unless FLazyWrite is set, the
// key's data is flushed before it closes.
void TRegistry::CloseKey() {
  if (!FCurrentKey) return;
  if (!FLazyWrite) RegFlushKey(FCurrentKey);
  RegCloseKey(FCurrentKey);
  FCurrentKey = nullptr;
  FCurrentPath.clear();
}

// Takes over `key`, which CloseKey will close later. It must not be the key already open, since
// that one is closed first.
void TRegistry::ChangeKey(HKEY key, const String& path) {
  CloseKey();
  FCurrentKey = key;
  FCurrentPath = path;
}

// Without an open key even a relative text counts from the root.
HKEY TRegistry::GetBaseKey(bool relative) const { return relative && FCurrentKey ? FCurrentKey : FRootKey; }

// With Software\App open, Sub is resolved as Software\App\Sub, while \Other is resolved by itself,
// from the root.
String TRegistry::ResolvePath(const String& key) const {
  if (IsAbsolute(key) || !FCurrentKey || FCurrentPath.empty()) return Normalized(key);
  return Normalized(FCurrentPath + u'\\' + key);
}

bool TRegistry::OpenKey(const String& key, bool canCreate) {
  const bool relative = !IsAbsolute(key);
  const String sub = Normalized(key);
  HKEY opened = nullptr;
  LONG rc;
  // An empty path means the base key itself, where there is nothing to create, so it is opened
  // even with `canCreate`.
  if (!canCreate || sub.empty()) {
    rc = RegOpenKeyEx(GetBaseKey(relative), sub.c_str(), 0, FAccess, &opened);
  } else {
    DWORD disposition = 0;
    rc = RegCreateKeyEx(GetBaseKey(relative), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, FAccess, nullptr,
                        &opened, &disposition);
  }
  // On failure the key opened before stays current.
  if (rc != ERROR_SUCCESS) return false;
  // Worked out while FCurrentPath still names the old key, which a relative path builds on.
  const String path = ResolvePath(key);
  // The new key is open before the old one closes: a relative open needs the old one.
  HKEY old = FCurrentKey;
  FCurrentKey = nullptr;
  if (old) {
    if (!FLazyWrite) RegFlushKey(old);
    RegCloseKey(old);
  }
  FCurrentKey = opened;
  FCurrentPath = path;
  return true;
}

// Tries smaller and smaller sets of rights until one is granted. After success FAccess keeps that
// set, so later opens through this object ask for no more than that; after failure the former
// rights are back.
bool TRegistry::OpenKeyReadOnly(const String& key) {
  // The choice of the 32-bit or 64-bit view goes into each attempt, so that they all look at the
  // same key.
  const REGSAM view = FAccess & (KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  const REGSAM saved = FAccess;
  for (REGSAM attempt : {KEY_READ, STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, KEY_QUERY_VALUE}) {
    FAccess = attempt | view;
    if (OpenKey(key, false)) return true;
  }
  FAccess = saved;
  return false;
}

// Leaves the current key as it is. A key that exists already counts as success; a failure or an
// empty path throws, where OpenKey would answer false.
bool TRegistry::CreateKey(const String& key) {
  const bool relative = !IsAbsolute(key);
  const String sub = Normalized(key);
  HKEY created = nullptr;
  DWORD disposition = 0;
  if (sub.empty() || RegCreateKeyEx(GetBaseKey(relative), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, FAccess,
                                    nullptr, &created, &disposition) != ERROR_SUCCESS) {
    RegError(SRegCreateFailed, key);
  }
  RegCloseKey(created);
  return true;
}

// The caller owns the key returned and must close it; the object does not remember it. Null when
// it cannot be opened.
HKEY TRegistry::GetKey(const String& key) {
  const bool relative = !IsAbsolute(key);
  HKEY result = nullptr;
  if (RegOpenKeyEx(GetBaseKey(relative), Normalized(key).c_str(), 0, FAccess, &result) != ERROR_SUCCESS) {
    return nullptr;
  }
  return result;
}

bool TRegistry::DeleteKey(const String& key) {
  const String sub = Normalized(key);
  // An empty path would mean the base key itself, with everything below it.
  if (sub.empty()) return false;
  return DeleteTree(GetBaseKey(!IsAbsolute(key)), sub, FAccess & (KEY_WOW64_32KEY | KEY_WOW64_64KEY));
}

bool TRegistry::DeleteValue(const String& name) { return RegDeleteValue(FCurrentKey, name.c_str()) == ERROR_SUCCESS; }

// Opens the key for reading just to see whether that works and closes it again; the current key is
// untouched.
bool TRegistry::KeyExists(const String& key) {
  const bool relative = !IsAbsolute(key);
  HKEY probe = nullptr;
  if (RegOpenKeyEx(GetBaseKey(relative), Normalized(key).c_str(), 0, KEY_READ | (FAccess & KEY_WOW64_32KEY),
                   &probe) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(probe);
  return true;
}

// A value without data exists too: the query succeeds with size 0.
bool TRegistry::ValueExists(const String& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info) {
  // Cleared first, so a failed query leaves zeros and not numbers from an earlier call.
  info = TRegKeyInfo{};
  DWORD subKeys = 0, maxSubKeyLen = 0, values = 0, maxValueLen = 0, maxDataLen = 0;
  if (RegQueryInfoKey(FCurrentKey, nullptr, nullptr, nullptr, &subKeys, &maxSubKeyLen, nullptr, &values, &maxValueLen,
                      &maxDataLen, nullptr, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  info.NumSubKeys = static_cast<int>(subKeys);
  info.MaxSubKeyLen = static_cast<int>(maxSubKeyLen);
  info.NumValues = static_cast<int>(values);
  info.MaxValueLen = static_cast<int>(maxValueLen);
  info.MaxDataLen = static_cast<int>(maxDataLen);
  return true;
}

bool TRegistry::HasSubKeys() {
  TRegKeyInfo info;
  return GetKeyInfo(info) && info.NumSubKeys > 0;
}

namespace {
// The names that `enumerate` gives for index 0, 1, ... until it fails; the
// buffer starts at `maxLen` characters and grows when a longer name arrived meanwhile.
template <typename Enumerate>
std::vector<String> EnumNames(int maxLen, Enumerate enumerate) {
  std::vector<String> names;
  // One more than the longest name, for the ending zero.
  std::vector<Char> buffer(static_cast<std::size_t>(maxLen) + 1);
  for (DWORD i = 0;; ++i) {
    DWORD size = static_cast<DWORD>(buffer.size());
    const LONG rc = enumerate(i, buffer.data(), &size);
    if (rc == ERROR_MORE_DATA) {
      // For a longest name of 10 the buffer has 11 characters and grows to 11*2+256 = 278. The
      // loop's ++i then undoes --i, so the same index is asked again; at index 0 the unsigned
      // counter wraps round and back.
      buffer.resize(buffer.size() * 2 + 256);
      --i;
      continue;
    }
    // The end of the list and a real failure look alike here: the names found so far are returned.
    if (rc != ERROR_SUCCESS) break;
    names.emplace_back(buffer.data(), size);
  }
  return names;
}
}  // namespace

// Asks for the longest name first to size the buffer. An empty list can also mean that this query
// failed.
std::vector<String> TRegistry::KeyNames() {
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return {};
  return EnumNames(info.MaxSubKeyLen, [this](DWORD i, Char* name, DWORD* size) {
    return RegEnumKeyEx(FCurrentKey, i, name, size, nullptr, nullptr, nullptr, nullptr);
  });
}

std::vector<String> TRegistry::ValueNames() {
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return {};
  return EnumNames(info.MaxValueLen, [this](DWORD i, Char* name, DWORD* size) {
    return RegEnumValue(FCurrentKey, i, name, size, nullptr, nullptr, nullptr, nullptr);
  });
}

// The names replace the list's former content; when they cannot be read, the list ends up empty.
void TRegistry::GetKeyNames(TStrings* strings) {
  strings->BeginUpdate();
  strings->Clear();
  for (const String& name : KeyNames()) strings->Add(name);
  strings->EndUpdate();
}

void TRegistry::GetValueNames(TStrings* strings) {
  strings->BeginUpdate();
  strings->Clear();
  for (const String& name : ValueNames()) strings->Add(name);
  strings->EndUpdate();
}

bool TRegistry::GetDataInfo(const String& name, TRegDataInfo& info) {
  DWORD type = REG_NONE, size = 0;
  info = TRegDataInfo{};
  // Without a buffer the call reports type and size and copies no data.
  if (RegQueryValueEx(FCurrentKey, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  info.RegData = DataTypeOf(type);
  info.DataSize = static_cast<int>(size);
  return true;
}

int TRegistry::GetDataSize(const String& name) {
  TRegDataInfo info;
  // -1 tells a missing value from one without data, which has size 0.
  return GetDataInfo(name, info) ? info.DataSize : -1;
}

TRegDataType TRegistry::GetDataType(const String& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

// The typed writers all end here with their finished bytes, so each of them throws when the value
// cannot be set.
void TRegistry::PutData(const String& name, const void* buffer, DWORD size, DWORD type) {
  if (RegSetValueEx(FCurrentKey, name.c_str(), 0, type, static_cast<const BYTE*>(buffer), size) != ERROR_SUCCESS) {
    RegError(SRegSetDataFailed, name);
  }
}

// `size` goes in as the capacity of the buffer and comes back as the number of bytes stored. A
// missing value, or one larger than the buffer, throws.
int TRegistry::GetData(const String& name, void* buffer, DWORD size, TRegDataType& type) {
  DWORD rawType = REG_NONE;
  if (RegQueryValueEx(FCurrentKey, name.c_str(), nullptr, &rawType, static_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS) {
    RegError(SRegGetDataFailed, name);
  }
  type = DataTypeOf(rawType);
  return static_cast<int>(size);
}

String TRegistry::ReadString(const String& name) {
  const int size = GetDataSize(name);
  // A missing value and one without data both give an empty text; the exception is for a value of
  // another type.
  if (size <= 0) return String();
  std::vector<BYTE> data(static_cast<std::size_t>(size));
  TRegDataType type;
  const int got = GetData(name, data.data(), static_cast<DWORD>(size), type);
  if (type != rdString && type != rdExpandString) RegError(SInvalidRegType, name);
  // The value may have become shorter between the two queries, so only the bytes the second one
  // reported are used.
  data.resize(static_cast<std::size_t>(got));
  return orv::detail::RegDataToString(data);
}

void TRegistry::WriteString(const String& name, const String& value) {
  const std::vector<BYTE> data = orv::detail::StringToRegData(value);
  PutData(name, data.data(), static_cast<DWORD>(data.size()), REG_SZ);
}

void TRegistry::WriteExpandString(const String& name, const String& value) {
  const std::vector<BYTE> data = orv::detail::StringToRegData(value);
  PutData(name, data.data(), static_cast<DWORD>(data.size()), REG_EXPAND_SZ);
}

// Unlike ReadString, this throws when the value is missing, because GetData does.
int TRegistry::ReadInteger(const String& name) {
  BYTE data[4] = {};
  TRegDataType type;
  GetData(name, data, sizeof data, type);
  if (type != rdInteger) RegError(SInvalidRegType, name);
  // The lowest byte comes first: 2C 01 00 00 gives 0x012C = 300. The top byte is shifted as
  // unsigned, as it could reach the sign bit of an int.
  return static_cast<int>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24));
}

void TRegistry::WriteInteger(const String& name, int value) {
  const auto v = static_cast<std::uint32_t>(value);
  // The reverse of ReadInteger, independent of the machine's byte order: 300 is stored as 2C 01 00
  // 00 and -1 as four times FF.
  const BYTE data[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                        static_cast<BYTE>(v >> 24)};
  PutData(name, data, sizeof data, REG_DWORD);
}

bool TRegistry::ReadBool(const String& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const String& name, bool value) { WriteInteger(name, value ? 1 : 0); }

double TRegistry::ReadFloat(const String& name) {
  double value = 0;
  TRegDataType type;
  const int got = GetData(name, &value, sizeof value, type);
  // The number is stored as the raw bytes of a double, so binary data of another length is refused
  // and not read as a partly filled number.
  if (type != rdBinary || got != static_cast<int>(sizeof value)) RegError(SInvalidRegType, name);
  return value;
}

void TRegistry::WriteFloat(const String& name, double value) { PutData(name, &value, sizeof value, REG_BINARY); }

TDateTime TRegistry::ReadDateTime(const String& name) { return ReadFloat(name); }

void TRegistry::WriteDateTime(const String& name, TDateTime value) { WriteFloat(name, value); }

// A missing value gives 0. One larger than the buffer throws before anything is copied, so the
// caller gets no cut data.
int TRegistry::ReadBinaryData(const String& name, void* buffer, int bufSize) {
  TRegDataInfo info;
  if (!GetDataInfo(name, info)) return 0;
  if (info.RegData != rdBinary && info.RegData != rdUnknown) RegError(SInvalidRegType, name);
  if (info.DataSize > bufSize) RegError(SRegGetDataFailed, name);
  TRegDataType type;
  return GetData(name, buffer, static_cast<DWORD>(bufSize), type);
}

void TRegistry::WriteBinaryData(const String& name, const void* buffer, int bufSize) {
  PutData(name, buffer, static_cast<DWORD>(bufSize), REG_BINARY);
}

// ---- TRegIniFile ----------------------------------------------------------------

TRegIniFile::TRegIniFile() = default;

// The file name is a key path below the current user's root, created if needed. If it cannot be
// opened there is no current key, and WithSection then answers false for a named section.
TRegIniFile::TRegIniFile(const String& fileName, REGSAM access) : TRegistry(access), FFileName(fileName) {
  SetRootKey(HKEY_CURRENT_USER);
  OpenKey(fileName, true);
}

// Runs `work` with the section's key as the current key and tells whether it ran. An empty section
// name means the current key itself. With `canCreate` a missing section is created; without it,
// `work` is skipped and the caller's default stands.
template <typename Work>
bool TRegIniFile::WithSection(const String& section, bool canCreate, Work&& work) {
  if (section.empty()) {
    work();
    return true;
  }
  HKEY base = GetCurrentKey();
  if (!base) return false;
  HKEY sub = nullptr;
  LONG rc;
  if (canCreate) {
    DWORD disposition = 0;
    rc = RegCreateKeyEx(base, section.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, GetAccess(), nullptr, &sub,
                        &disposition);
  } else {
    rc = RegOpenKeyEx(base, section.c_str(), 0, GetAccess(), &sub);
  }
  if (rc != ERROR_SUCCESS) return false;
  const String basePath = GetCurrentPath();
  // Puts the base key back when the block is left, also when `work` throws, as the typed readers
  // do on a wrong type. The base is attached before the section's key closes, so the object is not
  // left with a closed key.
  struct Restore {
    TRegIniFile* self;
    HKEY base;
    HKEY sub;
    String path;
    ~Restore() {
      self->AttachKey(base, path);
      RegCloseKey(sub);
    }
  } restore{this, base, sub, basePath};
  // ChangeKey would not do here: it closes the current key, which Restore needs again.
  AttachKey(sub, basePath.empty() ? section : basePath + u'\\' + section);
  work();
  return true;
}

// The default stands when the section or the value is missing. A value that is not text throws
// from the inherited reader.
String TRegIniFile::ReadString(const String& section, const String& ident, const String& defaultValue) {
  String result = defaultValue;
  WithSection(section, false, [&] {
    if (ValueExists(ident)) result = ReadString(ident);
  });
  return result;
}

void TRegIniFile::WriteString(const String& section, const String& ident, const String& value) {
  // Creates the section when it is missing; false means it could not be opened, and without the
  // exception the text would be lost silently.
  if (!WithSection(section, true, [&] { WriteString(ident, value); })) RegError(SRegCreateFailed, section);
}

int TRegIniFile::ReadInteger(const String& section, const String& ident, int defaultValue) {
  int result = defaultValue;
  WithSection(section, false, [&] {
    // Numbers may be stored as text, as WriteInteger below does, or as a DWORD, and both are read.
    // The text "42" gives 42; text that is no number leaves the default, as do other types.
    switch (GetDataType(ident)) {
      case rdString:
      case rdExpandString: {
        int parsed = 0;
        if (TryStrToInt(ReadString(ident), parsed)) result = parsed;
        break;
      }
      case rdInteger:
        result = ReadInteger(ident);
        break;
      default:
        break;
    }
  });
  return result;
}

void TRegIniFile::WriteInteger(const String& section, const String& ident, int value) {
  WriteString(section, ident, IntText(value));
}

// Goes through ReadInteger with the default as 1 or 0, so a stored number other than 0 counts as
// true.
bool TRegIniFile::ReadBool(const String& section, const String& ident, bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const String& section, const String& ident, bool value) {
  WriteString(section, ident, value ? u"1" : u"0");
}

void TRegIniFile::ReadSection(const String& section, TStrings* strings) {
  strings->BeginUpdate();
  strings->Clear();
  // For a missing section the callback does not run, and the cleared list stays empty.
  WithSection(section, false, [&] {
    for (const String& name : ValueNames()) strings->Add(name);
  });
  strings->EndUpdate();
}

// The sections are the direct sub-keys of the current key.
void TRegIniFile::ReadSections(TStrings* strings) { GetKeyNames(strings); }

void TRegIniFile::ReadSectionValues(const String& section, TStrings* strings) {
  strings->BeginUpdate();
  strings->Clear();
  WithSection(section, false, [&] {
    for (const String& name : ValueNames()) {
      // Lines have the form name=value, with a DWORD written as a decimal number. Values of other
      // types have no line, so this list can be shorter than that of ReadSection.
      switch (GetDataType(name)) {
        case rdString:
        case rdExpandString:
          strings->Add(name + u'=' + ReadString(name));
          break;
        case rdInteger:
          strings->Add(name + u'=' + IntText(ReadInteger(name)));
          break;
        default:
          break;
      }
    }
  });
  strings->EndUpdate();
}

// Removes the section with its sub-keys. The qualified name picks the deletion of a key; this
// class's own DeleteKey removes a single value. An empty name deletes nothing.
void TRegIniFile::EraseSection(const String& section) { TRegistry::DeleteKey(section); }

// A missing section or value is passed over without an error.
void TRegIniFile::DeleteKey(const String& section, const String& ident) {
  WithSection(section, false, [&] { DeleteValue(ident); });
}

// ---- TRegistryIniFile -------------------------------------------------------------

TRegistryIniFile::TRegistryIniFile(const String& fileName, REGSAM access)
    : TCustomIniFile(fileName), FRegIniFile(std::make_unique<TRegIniFile>(fileName, access)) {}

TRegistryIniFile::~TRegistryIniFile() = default;

// More lenient than TRegIniFile::ReadString: a DWORD comes back as decimal text, and a value of
// another type gives the default where the other throws.
String TRegistryIniFile::ReadString(const String& section, const String& ident, const String& defaultValue) const {
  String result = defaultValue;
  TRegIniFile& reg = *FRegIniFile;
  reg.WithSection(section, false, [&] {
    switch (reg.GetDataType(ident)) {
      case rdString:
      case rdExpandString:
        result = reg.TRegistry::ReadString(ident);
        break;
      case rdInteger:
        result = IntText(reg.TRegistry::ReadInteger(ident));
        break;
      default:
        break;
    }
  });
  return result;
}

void TRegistryIniFile::WriteString(const String& section, const String& ident, const String& value) {
  FRegIniFile->WriteString(section, ident, value);
}

void TRegistryIniFile::ReadSection(const String& section, TStrings* strings) const {
  FRegIniFile->ReadSection(section, strings);
}

void TRegistryIniFile::ReadSections(TStrings* strings) const { FRegIniFile->ReadSections(strings); }

void TRegistryIniFile::ReadSectionValues(const String& section, TStrings* strings) const {
  FRegIniFile->ReadSectionValues(section, strings);
}

void TRegistryIniFile::EraseSection(const String& section) { FRegIniFile->EraseSection(section); }

void TRegistryIniFile::DeleteKey(const String& section, const String& ident) {
  FRegIniFile->DeleteKey(section, ident);
}

// The name is looked up below the key that the file name opened, as it is a relative path.
bool TRegistryIniFile::SectionExists(const String& section) const { return FRegIniFile->KeyExists(section); }

bool TRegistryIniFile::ValueExists(const String& section, const String& ident) const {
  bool exists = false;
  FRegIniFile->WithSection(section, false, [&] { exists = FRegIniFile->TRegistry::ValueExists(ident); });
  return exists;
}

Integer TRegistryIniFile::ReadInteger(const String& section, const String& ident, Integer defaultValue) const {
  return FRegIniFile->ReadInteger(section, ident, defaultValue);
}

void TRegistryIniFile::WriteInteger(const String& section, const String& ident, Integer value) {
  TRegIniFile& reg = *FRegIniFile;
  const bool done = reg.WithSection(section, true, [&] {
    // Keeps the kind of a value already there: text stays text, so 5 becomes "5". A new value, or
    // one of another type, is written as a DWORD, whereas TRegIniFile::WriteInteger stores text.
    const TRegDataType type = reg.GetDataType(ident);
    if (type == rdString || type == rdExpandString) {
      reg.TRegistry::WriteString(ident, IntText(value));
    } else {
      reg.TRegistry::WriteInteger(ident, value);
    }
  });
  if (!done) RegError(SRegCreateFailed, section);
}

double TRegistryIniFile::ReadFloat(const String& section, const String& ident, double defaultValue) const {
  double result = defaultValue;
  TRegIniFile& reg = *FRegIniFile;
  reg.WithSection(section, false, [&] {
    // The default covers a missing section or value only; a value that is not the 8 bytes of a
    // double throws.
    if (reg.TRegistry::ValueExists(ident)) result = reg.TRegistry::ReadFloat(ident);
  });
  return result;
}

// Stored in binary, so the number comes back exactly, but the text readers do not show it:
// ReadString gives its default for such a value.
void TRegistryIniFile::WriteFloat(const String& section, const String& ident, double value) {
  TRegIniFile& reg = *FRegIniFile;
  if (!reg.WithSection(section, true, [&] { reg.TRegistry::WriteFloat(ident, value); })) {
    RegError(SRegCreateFailed, section);
  }
}

// Dates, times and both together share one stored form, the whole double. Nothing is cut off here:
// a value written with a time of day comes back with it.
TDateTime TRegistryIniFile::ReadDate(const String& section, const String& ident, TDateTime defaultValue) const {
  return ReadFloat(section, ident, defaultValue);
}

TDateTime TRegistryIniFile::ReadTime(const String& section, const String& ident, TDateTime defaultValue) const {
  return ReadFloat(section, ident, defaultValue);
}

TDateTime TRegistryIniFile::ReadDateTime(const String& section, const String& ident, TDateTime defaultValue) const {
  return ReadFloat(section, ident, defaultValue);
}

// Writes the number as given, without removing a time of day.
void TRegistryIniFile::WriteDate(const String& section, const String& ident, TDateTime value) {
  WriteFloat(section, ident, value);
}

void TRegistryIniFile::WriteTime(const String& section, const String& ident, TDateTime value) {
  WriteFloat(section, ident, value);
}

void TRegistryIniFile::WriteDateTime(const String& section, const String& ident, TDateTime value) {
  WriteFloat(section, ident, value);
}
