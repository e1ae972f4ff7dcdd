// The raw registry calls: open keys as handles, each naming a root and a path,
// and the choice of the store that holds a root's keys. Every call goes to the
// store afresh, so a key deleted meanwhile shows as ERROR_KEY_DELETED and
// changes made by other processes are seen at once.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>

#include "platform/os/RegistryStore.h"
#include "platform/rtl/UnitRegistry.h"

namespace orv::detail {
namespace {

// When set and not empty, this variable's directory replaces the usual location of every root's
// hive, the machine's included.
constexpr char kRegistryDirVariable[] = "ORV_REGISTRY_DIR";
constexpr char kMachineRegistryDir[] = "/var/lib/orvane/registry";

// Picks the hive file by root alone. For the current user the directory comes from
// XDG_CONFIG_HOME, then HOME with .config, then the password entry; with HOME=/home/u and nothing
// else set, the result is /home/u/.config/orvane/registry/ plus the hive name. The other roots
// share the machine directory. A root not compared here falls through to dyndata.reg, so a new
// root needs a branch of its own.
std::filesystem::path HiveFile(HKEY root) {
  const char* name = nullptr;
  if (root == HKEY_CURRENT_USER) name = kUserHiveName;
  else if (root == HKEY_LOCAL_MACHINE) name = "machine.reg";
  else if (root == HKEY_CLASSES_ROOT) name = "classes.reg";
  else if (root == HKEY_USERS) name = "users.reg";
  else if (root == HKEY_CURRENT_CONFIG) name = "config.reg";
  else name = "dyndata.reg";

  if (const char* dir = std::getenv(kRegistryDirVariable); dir && *dir) return std::filesystem::path(dir) / name;
  if (root == HKEY_CURRENT_USER) {
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
      config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
      config = std::filesystem::path(home) / ".config";
    } else {
      passwd entry {};
      passwd* found = nullptr;
      char work[4096];
      // With no password entry the path comes back empty, and StoreFor passes it on as it is.
      if (::getpwuid_r(::getuid(), &entry, work, sizeof work, &found) != 0 || !found) return {};
      // pw_dir points into `work`, so the path has to be built before this block ends.
      config = std::filesystem::path(found->pw_dir) / ".config";
    }
    return config / "orvane" / "registry" / name;
  }
  return std::filesystem::path(kMachineRegistryDir) / name;
}

// Root handles are fixed constants that never enter the handle table, so Lookup and RegCloseKey
// must test for them before searching it.
bool IsRootKey(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS ||
         key == HKEY_CURRENT_CONFIG || key == HKEY_DYN_DATA;
}

// The local machine's hive with the ODBC keys taken out of it and put into the
// driver manager's files. The keys above them (SOFTWARE\ODBC and the 32-bit
// view SOFTWARE\Wow6432Node\ODBC) always exist; both views lead to the same files.
class TMachineStore final : public TRegStore {
 public:
  explicit TMachineStore(std::unique_ptr<TRegStore> hive) : FHive(std::move(hive)) {}

  // The order of the tests matters: a path inside an ODBC store goes there and never reaches the
  // hive, then the keys above the stores are reported as existing, and only the rest depends on
  // the hive.
  LONG KeyExists(const KeyPath& path) override {
    KeyPath rest;
    if (TRegStore* odbc = Odbc(path, rest)) return odbc->KeyExists(rest);
    if (!VirtualChildren(path).empty()) return ERROR_SUCCESS;
    return FHive->KeyExists(path);
  }
  LONG CreateKey(const KeyPath& path, bool& created) override {
    KeyPath rest;
    if (TRegStore* odbc = Odbc(path, rest)) return odbc->CreateKey(rest, created);
    return FHive->CreateKey(path, created);
  }
  LONG DeleteKey(const KeyPath& path) override {
    KeyPath rest;
    // An empty `rest` means the top key of an ODBC store itself, which cannot be deleted; keys
    // below it can.
    if (TRegStore* odbc = Odbc(path, rest)) return rest.empty() ? ERROR_ACCESS_DENIED : odbc->DeleteKey(rest);
    if (!VirtualChildren(path).empty()) return ERROR_ACCESS_DENIED;
    return FHive->DeleteKey(path);
  }
  LONG SubKeys(const KeyPath& path, std::vector<String>& names) override {
    KeyPath rest;
    if (TRegStore* odbc = Odbc(path, rest)) return odbc->SubKeys(rest, names);
    // The hive may not hold a key that exists only because of the ODBC stores, so for such a key
    // its result code is dropped and the fixed children are added. A child the hive already lists,
    // in whatever case, is not added twice: if the hive has "odbc" and "Foo" under SOFTWARE, only
    // "Wow6432Node" is appended.
    const std::vector<String> extra = VirtualChildren(path);
    const LONG rc = FHive->SubKeys(path, names);
    if (extra.empty()) return rc;
    for (const String& child : extra) {
      bool present = false;
      for (const String& n : names) present = present || SameName(n, child);
      if (!present) names.push_back(child);
    }
    return ERROR_SUCCESS;
  }
  LONG Values(const KeyPath& path, std::vector<RegValue>& values) override {
    KeyPath rest;
    if (TRegStore* odbc = Odbc(path, rest)) return odbc->Values(rest, values);
    const LONG rc = FHive->Values(path, values);
    // A fixed key that the hive cannot list values for reads as a key without values, in line with
    // KeyExists reporting it as present.
    return rc != ERROR_SUCCESS && !VirtualChildren(path).empty() ? ERROR_SUCCESS : rc;
  }
  LONG QueryValue(const KeyPath& path, std::u16string_view name, RegValue& value) override {
    KeyPath rest;
    if (TRegStore* odbc = Odbc(path, rest)) return odbc->QueryValue(rest, name, value);
    const LONG rc = FHive->QueryValue(path, name, value);
    // ERROR_KEY_DELETED would contradict KeyExists for a fixed key, so the caller is told that
    // only the value is missing. DeleteValue translates the code in the same way.
    return rc == ERROR_KEY_DELETED && !VirtualChildren(path).empty() ? ERROR_FILE_NOT_FOUND : rc;
  }
  LONG SetValue(const KeyPath& path, const RegValue& value) override {
    KeyPath rest;
    if (TRegStore* odbc = Odbc(path, rest)) return odbc->SetValue(rest, value);
    // A fixed key may exist in name only, so it is created in the hive before a value is put into
    // it. For other keys nothing is created here, and the hive's own SetValue decides.
    if (!VirtualChildren(path).empty()) {
      bool created = false;
      if (const LONG rc = FHive->CreateKey(path, created); rc != ERROR_SUCCESS) return rc;
    }
    return FHive->SetValue(path, value);
  }
  LONG DeleteValue(const KeyPath& path, std::u16string_view name) override {
    KeyPath rest;
    if (TRegStore* odbc = Odbc(path, rest)) return odbc->DeleteValue(rest, name);
    const LONG rc = FHive->DeleteValue(path, name);
    return rc == ERROR_KEY_DELETED && !VirtualChildren(path).empty() ? ERROR_FILE_NOT_FOUND : rc;
  }
  LONG CheckWritable() override { return FHive->CheckWritable(); }
  // Writability depends on the path here, since the ODBC files and the hive are separate stores.
  // The overload without a path answers for the hive alone, so callers that know the path go
  // through Store::CheckWritable.
  LONG CheckWritable(const KeyPath& path) {
    KeyPath rest;
    if (TRegStore* odbc = Odbc(path, rest)) return odbc->CheckWritable();
    return FHive->CheckWritable();
  }

 private:
  // Whether `path` names these keys (case aside). Asked on every call, so
  // compared in place rather than on folded copies.
  static bool Is(const KeyPath& path, std::initializer_list<std::u16string_view> names) {
    // Equal lengths are settled first, which keeps path[i++] below in range.
    if (path.size() != names.size()) return false;
    std::size_t i = 0;
    for (std::u16string_view name : names)
      if (!SameName(path[i++], name)) return false;
    return true;
  }

  // The ODBC store `path` lies in, with the path below the store's top key.
  TRegStore* Odbc(const KeyPath& path, KeyPath& rest) {
    // At least three names are needed to reach a store, which also makes path[1] valid below.
    if (path.size() < 3 || !SameName(path[0], u"SOFTWARE")) return nullptr;
    // `at` is the position of the ODBC name. For SOFTWARE\ODBC\ODBC.INI\Foo it is 1 and `rest`
    // becomes {Foo}; with Wow6432Node in between it is 2 and `rest` is the same, which is how both
    // views meet in one store.
    const std::size_t at = SameName(path[1], u"WOW6432NODE") ? 2 : 1;
    // The length is checked again because `at` may be 2: SOFTWARE\Wow6432Node\ODBC has three names
    // but needs four, so it is left to VirtualChildren.
    if (path.size() < at + 2 || !SameName(path[at], u"ODBC")) return nullptr;
    const String& file = path[at + 1];
    const bool dataSources = SameName(file, u"ODBC.INI");
    if (!dataSources && !SameName(file, u"ODBCINST.INI")) return nullptr;
    rest.assign(path.begin() + static_cast<std::ptrdiff_t>(at + 2), path.end());
    // Each ODBC store is opened at the first path that leads to it and kept as long as this
    // object, so calls that stay in the hive do not open either one.
    auto& store = dataSources ? FDataSources : FDrivers;
    if (!store) store = OpenOdbcStore(!dataSources);
    return store.get();
  }

  // The children a key has regardless of the hive. An empty result also serves as the test that
  // `path` is not one of the fixed keys, so a key added here at once counts as existing and as
  // undeletable.
  static std::vector<String> VirtualChildren(const KeyPath& path) {
    // The deepest fixed key has three names, so the root and longer paths skip the comparisons.
    if (path.empty() || path.size() > 3) return {};
    if (Is(path, {u"SOFTWARE"})) return {u"ODBC", u"Wow6432Node"};
    if (Is(path, {u"SOFTWARE", u"WOW6432NODE"})) return {u"ODBC"};
    if (Is(path, {u"SOFTWARE", u"ODBC"}) || Is(path, {u"SOFTWARE", u"WOW6432NODE", u"ODBC"}))
      return {u"ODBC.INI", u"ODBCINST.INI"};
    return {};
  }

  std::unique_ptr<TRegStore> FHive;
  std::unique_ptr<TRegStore> FDataSources;
  std::unique_ptr<TRegStore> FDrivers;
};

// What a handle stands for: `path` runs from the root, not from the key it was opened through, and
// `access` holds the rights asked for at opening.
struct OpenKey {
  HKEY root;
  KeyPath path;
  REGSAM access;
};

// `lock` guards both the map and `next`. It is held only while the table is touched, not during
// work on a store.
struct HandleTable {
  std::mutex lock;
  std::map<std::uintptr_t, OpenKey> keys;
  // Ids go up by 4 from here (0x10000, 0x10004, ...) and closing a key does not give its id back,
  // so a closed handle is not mistaken for a newer key.
  std::uintptr_t next = 0x10000;
};

HandleTable* gHandles = nullptr;

// The null test keeps a table that Handles() has already built, together with the handles in it.
// Deleting the table drops the keys still open.
ORV_UNIT(OsRegistryHandles, UnitLevel::Os, 11, [] { if (!gHandles) gHandles = new HandleTable; },
         [] {
           delete gHandles;
           gHandles = nullptr;
         });

HandleTable& Handles() {
  if (!gHandles) gHandles = new HandleTable;
  return *gHandles;
}

// Copies the entry out, so the caller works on its own OpenKey after the lock is released, even if
// another thread closes the handle meanwhile. A root yields an empty path with full access. On
// failure `out` is left unchanged.
bool Lookup(HKEY key, OpenKey& out) {
  if (IsRootKey(key)) {
    out = OpenKey{key, {}, KEY_ALL_ACCESS};
    return true;
  }
  HandleTable& table = Handles();
  std::lock_guard guard(table.lock);
  auto it = table.keys.find(reinterpret_cast<std::uintptr_t>(key));
  if (it == table.keys.end()) return false;
  out = it->second;
  return true;
}

HKEY NewHandle(OpenKey key) {
  HandleTable& table = Handles();
  std::lock_guard guard(table.lock);
  const std::uintptr_t id = table.next;
  table.next += 4;
  table.keys.emplace(id, std::move(key));
  return reinterpret_cast<HKEY>(id);
}

// `machine` points to the same object that `store` owns, and is null for the other roots. It
// exists to reach the CheckWritable overload that takes a path.
struct Store {
  std::unique_ptr<TRegStore> store;
  TMachineStore* machine = nullptr;

  LONG CheckWritable(const KeyPath& path) {
    return machine ? machine->CheckWritable(path) : store->CheckWritable();
  }
  TRegStore* operator->() { return store.get(); }
};

Store StoreFor(HKEY root) {
  Store s;
  if (root == HKEY_LOCAL_MACHINE) {
    // The raw pointer is taken before the move. The object stays where it is on the heap, so the
    // pointer remains valid when the Store is returned.
    auto machine = std::make_unique<TMachineStore>(OpenHiveStore(HiveFile(root)));
    s.machine = machine.get();
    s.store = std::move(machine);
  } else {
    s.store = OpenHiveStore(HiveFile(root));
  }
  return s;
}

// Either bit makes opening a key check that its store can be written. KEY_WRITE contains both
// bits, KEY_READ neither.
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// Appends the names in `subKey` to the handle's path: a key at SOFTWARE with "ODBC\ODBC.INI" gives
// three names. A null `subKey` gives the handle's own path.
KeyPath Below(const OpenKey& key, const Char* subKey) {
  KeyPath path = key.path;
  if (subKey) {
    for (String& part : SplitKeyPath(subKey)) path.push_back(std::move(part));
  }
  return path;
}

String NameOf(const Char* name) { return name ? String(name) : String(); }

// `*size` counts the terminator on the way in but not on the way out: "ODBC" needs at least 5 and
// leaves 4.
LONG CopyName(const String& name, Char* buffer, DWORD* size) {
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size() * sizeof(Char));
  buffer[name.size()] = 0;
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// A null `data` asks for type and size only. With 8 bytes stored and room for 4, nothing is
// copied, `*dataSize` becomes 8 and the call returns ERROR_MORE_DATA, with the type already set.
LONG CopyData(const RegValue& value, DWORD* type, BYTE* data, DWORD* dataSize) {
  if (type) *type = value.type;
  const DWORD needed = static_cast<DWORD>(value.data.size());
  if (data) {
    if (!dataSize) return ERROR_INVALID_PARAMETER;
    if (*dataSize < needed) {
      *dataSize = needed;
      return ERROR_MORE_DATA;
    }
    if (needed) std::memcpy(data, value.data.data(), needed);
  }
  if (dataSize) *dataSize = needed;
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace orv::detail

using namespace orv::detail;

LONG RegOpenKeyEx(HKEY key, const Char* subKey, DWORD options, REGSAM desired, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  OpenKey base;
  if (!Lookup(key, base)) return ERROR_INVALID_HANDLE;
  const KeyPath path = Below(base, subKey);
  Store store = StoreFor(base.root);
  if (const LONG rc = store->KeyExists(path); rc != ERROR_SUCCESS) return rc;
  // Asking for write rights on a store that cannot be written fails here, at opening, rather than
  // at the first write.
  if (desired & kWriteRights) {
    if (const LONG rc = store.CheckWritable(path); rc != ERROR_SUCCESS) return rc;
  }
  *result = NewHandle(OpenKey{base.root, path, desired});
  return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, const Char* subKey, DWORD reserved, Char* keyClass, DWORD options, REGSAM desired,
                    void* securityAttributes, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  OpenKey base;
  if (!Lookup(key, base)) return ERROR_INVALID_HANDLE;
  const KeyPath path = Below(base, subKey);
  Store store = StoreFor(base.root);
  bool created = false;
  // The right to create is demanded of the handle passed in, and only when the key has to be
  // created; opening an existing key needs no such right. `created` stays false on the other
  // branch, which is what `disposition` reports.
  if (store->KeyExists(path) != ERROR_SUCCESS) {
    if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    if (const LONG rc = store.CheckWritable(path); rc != ERROR_SUCCESS) return rc;
    if (const LONG rc = store->CreateKey(path, created); rc != ERROR_SUCCESS) return rc;
  } else if (desired & kWriteRights) {
    if (const LONG rc = store.CheckWritable(path); rc != ERROR_SUCCESS) return rc;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(OpenKey{base.root, path, desired});
  return ERROR_SUCCESS;
}

// Closing a root succeeds and changes nothing. Closing another handle twice gives
// ERROR_INVALID_HANDLE the second time, as its entry is gone.
LONG RegCloseKey(HKEY key) {
  if (IsRootKey(key)) return ERROR_SUCCESS;
  HandleTable& table = Handles();
  std::lock_guard guard(table.lock);
  return table.keys.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Every change is written through to its file at once; flushing only checks the handle.
LONG RegFlushKey(HKEY key) {
  OpenKey base;
  return Lookup(key, base) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueEx(HKEY key, const Char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) {
  OpenKey base;
  if (!Lookup(key, base)) return ERROR_INVALID_HANDLE;
  if (!(base.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  RegValue value;
  if (const LONG rc = StoreFor(base.root)->QueryValue(base.path, NameOf(valueName), value); rc != ERROR_SUCCESS) {
    return rc;
  }
  return CopyData(value, type, data, dataSize);
}

LONG RegSetValueEx(HKEY key, const Char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
  OpenKey base;
  if (!Lookup(key, base)) return ERROR_INVALID_HANDLE;
  if (!(base.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // Null data is accepted with size 0 and stores an empty value.
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  RegValue value{NameOf(valueName), type, {}};
  if (dataSize) value.data.assign(data, data + dataSize);
  return StoreFor(base.root)->SetValue(base.path, value);
}

LONG RegDeleteValue(HKEY key, const Char* valueName) {
  OpenKey base;
  if (!Lookup(key, base)) return ERROR_INVALID_HANDLE;
  if (!(base.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return StoreFor(base.root)->DeleteValue(base.path, NameOf(valueName));
}

LONG RegDeleteKey(HKEY key, const Char* subKey) {
  OpenKey base;
  if (!Lookup(key, base)) return ERROR_INVALID_HANDLE;
  const KeyPath path = Below(base, subKey);
  // Below only appends, so equal lengths mean that `subKey` named nothing.
  if (path.size() == base.path.size()) return ERROR_INVALID_PARAMETER;  // a key does not delete itself
  Store store = StoreFor(base.root);
  if (const LONG rc = store->KeyExists(path); rc != ERROR_SUCCESS) return rc;
  if (const LONG rc = store.CheckWritable(path); rc != ERROR_SUCCESS) return rc;
  return store->DeleteKey(path);
}

// Callers count `index` up from 0 until ERROR_NO_MORE_ITEMS. The list is read anew for each call,
// so deleting keys during the walk can shift the remaining ones to lower positions and make it
// skip some.
LONG RegEnumKeyEx(HKEY key, DWORD index, Char* name, DWORD* nameSize, DWORD* reserved, Char* keyClass,
                  DWORD* classSize, FILETIME* lastWriteTime) {
  OpenKey base;
  if (!Lookup(key, base)) return ERROR_INVALID_HANDLE;
  if (!(base.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  std::vector<String> names;
  if (const LONG rc = StoreFor(base.root)->SubKeys(base.path, names); rc != ERROR_SUCCESS) return rc;
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  // The class is reported as an empty string of length 0; `lastWriteTime` is not touched.
  if (keyClass && classSize && *classSize) keyClass[0] = 0;
  if (classSize) *classSize = 0;
  return CopyName(names[index], name, nameSize);
}

LONG RegEnumValue(HKEY key, DWORD index, Char* valueName, DWORD* valueNameSize, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* dataSize) {
  OpenKey base;
  if (!Lookup(key, base)) return ERROR_INVALID_HANDLE;
  if (!(base.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  std::vector<RegValue> values;
  if (const LONG rc = StoreFor(base.root)->Values(base.path, values); rc != ERROR_SUCCESS) return rc;
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  // The name is copied before the data, so when only the data buffer is too small the name and its
  // length have already been stored.
  if (const LONG rc = CopyName(values[index].name, valueName, valueNameSize); rc != ERROR_SUCCESS) return rc;
  return CopyData(values[index], type, data, dataSize);
}

LONG RegQueryInfoKey(HKEY key, Char* keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                     DWORD* maxValueLen, DWORD* securityDescriptor, FILETIME* lastWriteTime) {
  OpenKey base;
  if (!Lookup(key, base)) return ERROR_INVALID_HANDLE;
  if (!(base.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  Store store = StoreFor(base.root);
  std::vector<String> names;
  std::vector<RegValue> vals;
  // Both lists are read before any result is stored, so a failure leaves the caller's variables
  // unchanged.
  if (const LONG rc = store->SubKeys(base.path, names); rc != ERROR_SUCCESS) return rc;
  if (const LONG rc = store->Values(base.path, vals); rc != ERROR_SUCCESS) return rc;
  // Name lengths are in characters without the terminator, data lengths in bytes. A longest value
  // name of 6 therefore calls for a buffer of 7 characters in RegEnumValue.
  DWORD longestKey = 0, longestName = 0, longestData = 0;
  for (const String& n : names) longestKey = std::max<DWORD>(longestKey, static_cast<DWORD>(n.size()));
  for (const RegValue& v : vals) {
    longestName = std::max<DWORD>(longestName, static_cast<DWORD>(v.name.size()));
    longestData = std::max<DWORD>(longestData, static_cast<DWORD>(v.data.size()));
  }
  if (keyClass && classSize && *classSize) keyClass[0] = 0;
  if (classSize) *classSize = 0;
  if (subKeys) *subKeys = static_cast<DWORD>(names.size());
  if (maxSubKeyLen) *maxSubKeyLen = longestKey;
  if (maxClassLen) *maxClassLen = 0;
  if (values) *values = static_cast<DWORD>(vals.size());
  if (maxValueNameLen) *maxValueNameLen = longestName;
  if (maxValueLen) *maxValueLen = longestData;
  if (securityDescriptor) *securityDescriptor = 0;
  return ERROR_SUCCESS;
}
