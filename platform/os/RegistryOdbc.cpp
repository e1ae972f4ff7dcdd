// The ODBC keys of the local machine, kept in the driver manager's own files:
// under ODBC.INI each sub-key is a section of odbc.ini (a data source, or the
// list "ODBC Data Sources") and its string values are the section's entries;
// under ODBCINST.INI the same holds for odbcinst.ini (the drivers). Deeper
// keys, values on the top key and data that are not text have no place in
// those files and are refused.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/os/OdbcProfile.h"
#include "platform/os/RegistryStore.h"

namespace orv::detail {
namespace {

using odbc::ProfileFile;

constexpr char16_t kDataSourceList[] = u"ODBC Data Sources";

bool ValidEntryText(std::u16string_view text) {
  for (Char c : text) {
    if (c == u'\r' || c == u'\n' || c == 0) return false;
  }
  return true;
}

bool ValidSectionName(std::u16string_view name) {
  return !name.empty() && ValidEntryText(name) && name.find(u']') == std::u16string_view::npos &&
         name.find(u'[') == std::u16string_view::npos;
}

bool ValidKeyName(std::u16string_view name) {
  return !name.empty() && ValidEntryText(name) && name.find(u'=') == std::u16string_view::npos &&
         name.front() != u'[' && name.front() != u';' && name.front() != u'#' && name.front() != u' ' &&
         name.back() != u' ';
}

class TOdbcStore final : public TRegStore {
 public:
  explicit TOdbcStore(ProfileFile file) : FFile(file) {}

  LONG KeyExists(const KeyPath& path) override {
    if (path.empty()) return ERROR_SUCCESS;
    if (path.size() > 1) return ERROR_FILE_NOT_FOUND;
    String actual;
    return FindSection(path[0], actual) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }

  LONG CreateKey(const KeyPath& path, bool& created) override {
    created = false;
    if (path.empty()) return ERROR_SUCCESS;
    if (path.size() > 1 || !ValidSectionName(path[0])) return ERROR_ACCESS_DENIED;
    String actual;
    if (FindSection(path[0], actual)) return ERROR_SUCCESS;
    // The library makes a section only together with an entry: write one and
    // remove it again, which leaves the empty section.
    const std::string section = StringToUtf8(path[0]);
    constexpr const char* kPlaceholder = "OrvCreated";
    if (!odbc::Write(FFile, section, kPlaceholder, "") || !odbc::Write(FFile, section, kPlaceholder, nullptr)) {
      return ERROR_ACCESS_DENIED;
    }
    created = true;
    return ERROR_SUCCESS;
  }

  LONG DeleteKey(const KeyPath& path) override {
    if (path.size() != 1) return path.empty() ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    String actual;
    if (!FindSection(path[0], actual)) return ERROR_FILE_NOT_FOUND;
    return odbc::Write(FFile, StringToUtf8(actual), nullptr, nullptr) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  }

  LONG SubKeys(const KeyPath& path, std::vector<String>& names) override {
    if (path.size() == 1) return KeyExists(path) == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    if (!path.empty()) return ERROR_KEY_DELETED;
    names = SectionNames();
    return ERROR_SUCCESS;
  }

  LONG Values(const KeyPath& path, std::vector<RegValue>& values) override {
    if (path.empty()) return ERROR_SUCCESS;
    String section;
    if (path.size() > 1 || !FindSection(path[0], section)) return ERROR_KEY_DELETED;
    const std::string sectionUtf8 = StringToUtf8(section);
    std::vector<std::string> keys;
    odbc::Keys(FFile, sectionUtf8, keys);
    for (const std::string& key : keys) {
      values.push_back(RegValue{Utf8ToString(key), REG_SZ,
                                StringToRegData(Utf8ToString(odbc::Value(FFile, sectionUtf8, key)))});
    }
    return ERROR_SUCCESS;
  }

  LONG QueryValue(const KeyPath& path, std::u16string_view name, RegValue& value) override {
    if (path.empty()) return ERROR_FILE_NOT_FOUND;
    std::vector<RegValue> values;
    const LONG rc = Values(path, values);
    if (rc != ERROR_SUCCESS) return rc;
    for (RegValue& candidate : values) {
      if (SameName(candidate.name, name)) {
        value = std::move(candidate);
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  }

  LONG SetValue(const KeyPath& path, const RegValue& value) override {
    // The top key is no section: values written there would be lost.
    if (path.empty()) return ERROR_ACCESS_DENIED;
    String section;
    if (path.size() > 1 || !FindSection(path[0], section)) return ERROR_KEY_DELETED;
    if (!ValidKeyName(value.name)) return ERROR_INVALID_PARAMETER;
    String text;
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
      text = RegDataToString(value.data);
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
      const std::uint32_t n = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                              (static_cast<std::uint32_t>(value.data[3]) << 24);
      text = Utf8ToString(std::to_string(n));
    } else {
      return ERROR_INVALID_PARAMETER;
    }
    if (!ValidEntryText(text)) return ERROR_INVALID_PARAMETER;
    String key = value.name;
    RegValue existing;
    if (QueryValue(path, value.name, existing) == ERROR_SUCCESS) key = existing.name;
    return odbc::Write(FFile, StringToUtf8(section), StringToUtf8(key).c_str(), StringToUtf8(text).c_str())
               ? ERROR_SUCCESS
               : ERROR_ACCESS_DENIED;
  }

  LONG DeleteValue(const KeyPath& path, std::u16string_view name) override {
    RegValue existing;
    if (const LONG rc = QueryValue(path, name, existing); rc != ERROR_SUCCESS) return rc;
    String section;
    FindSection(path[0], section);
    return odbc::Write(FFile, StringToUtf8(section), StringToUtf8(existing.name).c_str(), nullptr)
               ? ERROR_SUCCESS
               : ERROR_ACCESS_DENIED;
  }

  LONG CheckWritable() override {
    const std::filesystem::path dir = odbc::SystemFolder();
    const std::filesystem::path file = dir / (FFile == ProfileFile::Drivers ? "odbcinst.ini" : "odbc.ini");
    if (::access(file.c_str(), F_OK) == 0) return ::access(file.c_str(), W_OK) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    return ::access(dir.c_str(), W_OK) == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  }

 private:
  std::vector<String> SectionNames() const {
    std::vector<std::string> sections;
    odbc::Sections(FFile, sections);
    std::vector<String> names;
    for (const std::string& s : sections) names.push_back(Utf8ToString(s));
    // The library leaves the data source list out of its section list; the
    // list is always there, empty or not.
    if (FFile == ProfileFile::DataSources) {
      bool listed = false;
      for (const String& n : names) listed = listed || SameName(n, kDataSourceList);
      if (!listed) names.insert(names.begin(), kDataSourceList);
    }
    return names;
  }

  bool FindSection(std::u16string_view name, String& actual) const {
    for (const String& n : SectionNames()) {
      if (SameName(n, name)) {
        actual = n;
        return true;
      }
    }
    return false;
  }

  ProfileFile FFile;
};

}  // namespace

std::unique_ptr<TRegStore> OpenOdbcStore(bool drivers) {
  return std::make_unique<TOdbcStore>(drivers ? ProfileFile::Drivers : ProfileFile::DataSources);
}

}  // namespace orv::detail
