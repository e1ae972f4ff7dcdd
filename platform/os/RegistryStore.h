// Inside the registry: the stores that hold keys and values (the hive files and
// the ODBC driver manager's files) behind one interface, and the name rules
// they share. Used only by the registry's own sources.
#pragma once
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/Registry.h"

namespace orv::detail {

using KeyPath = std::vector<String>;

// Keys nest at most this deep below their root, as on the platform; a store
// refuses to create deeper ones (ERROR_BADKEY).
inline constexpr std::size_t kMaxKeyDepth = 512;

// The file name of the current user's hive.
extern const char* const kUserHiveName;

// Key and value names compare without regard to case.
String FoldName(std::u16string_view name);
bool SameName(std::u16string_view a, std::u16string_view b);
// "A\B\\C\" -> {A, B, C}: empty parts are skipped.
KeyPath SplitKeyPath(std::u16string_view path);
String JoinKeyPath(const KeyPath& path);

struct RegValue {
  String name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The data of a string value as stored: UTF-16 little-endian with a terminating zero.
std::vector<BYTE> StringToRegData(std::u16string_view text);
// The text of string data, without the terminating zero(s).
String RegDataToString(const std::vector<BYTE>& data);

// Paths given to a store are relative to the store's own top key. Calls return
// ERROR_SUCCESS or an error code.
class TRegStore {
 public:
  virtual ~TRegStore() = default;
  virtual LONG KeyExists(const KeyPath& path) = 0;
  virtual LONG CreateKey(const KeyPath& path, bool& created) = 0;
  // Only a key without sub-keys can be deleted.
  virtual LONG DeleteKey(const KeyPath& path) = 0;
  virtual LONG SubKeys(const KeyPath& path, std::vector<String>& names) = 0;
  virtual LONG Values(const KeyPath& path, std::vector<RegValue>& values) = 0;
  virtual LONG QueryValue(const KeyPath& path, std::u16string_view name, RegValue& value) = 0;
  virtual LONG SetValue(const KeyPath& path, const RegValue& value) = 0;
  virtual LONG DeleteValue(const KeyPath& path, std::u16string_view name) = 0;
  // ERROR_ACCESS_DENIED when the store cannot be changed by this process.
  virtual LONG CheckWritable() = 0;
};

// The hive stored in `file`; its state is shared by all stores on the same file.
std::unique_ptr<TRegStore> OpenHiveStore(const std::filesystem::path& file);
// odbc.ini (data sources) or odbcinst.ini (drivers) of the driver manager's system files.
std::unique_ptr<TRegStore> OpenOdbcStore(bool drivers);

}  // namespace orv::detail
