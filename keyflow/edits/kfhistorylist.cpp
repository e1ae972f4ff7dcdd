// History list: storage in INI files and the registry, trimming and merging.
#include "keyflow/edits/kfhistorylist.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "keyflow/common/KFIntl.h"
#include "platform/classes/TypInfo.h"
#include "platform/os/Processes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/TextBytes.h"

ORV_ENUM_TYPEINFO(TkfStorageType, u"stRegistry", u"stIniFile")
ORV_CLASS_IMPL(TPointerStream, TCustomMemoryStream)

ORV_CLASS_IMPL_PUBLISHED(TkfHistoryList, TPersistent) {
  using H = TkfHistoryList;
  p.Bool("Enabled", &H::GetEnabled, &H::SetEnabled, false)
      .Str("Section", &H::GetSection, &H::SetSection)
      .Str("FileName", &H::GetFileName, &H::SetFileName)
      .Int("MaxSize", &H::GetMaxSize, &H::SetMaxSize, -1)
      .Enum("StorageType", &H::GetStorageType, &H::SetStorageType, stIniFile)
      .Bool("MRUEnabled", &H::GetMRUEnabled, &H::SetMRUEnabled, false)
      .Int("MRUMaxSize", &H::GetMRUMaxSize, &H::SetMRUMaxSize, 2);
}

namespace {
// The program's name: its file name up to the first dot.
String ProgramName() {
  String path = ParamStr(0);
  const size_t slash = path.find_last_of(u"/\\");
  if (slash != String::npos) path.erase(0, slash + 1);
  const size_t dot = path.find(u'.');
  if (dot != String::npos) path.erase(dot);
  return path;
}

std::filesystem::path ConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".config";
  passwd entry{};
  passwd* found = nullptr;
  char work[4096];
  if (::getpwuid_r(::getuid(), &entry, work, sizeof work, &found) != 0 || !found) return {};
  return std::filesystem::path(found->pw_dir) / ".config";
}

// Lines are written in the 8-bit code page only where those bytes read back
// as the same text by the one rule for a text file's bytes: characters the
// code page cannot hold, a first entry whose bytes would read as a byte-order
// mark, and code-page bytes that happen to form UTF-8 are kept by writing
// UTF-8 with its mark.
bool NeedsUnicode(const TStrings* list) {
  const String text = list->GetText();
  return DecodeTextBytes(StringToAnsi(text)) != text;
}

// Entries go into an INI file as text, as the file takes any value (UTF-8
// beside its code page where that cannot hold it). Entries of old files
// stored behind this mark hold characters as \uXXXX, their UTF-16 unit in
// hexadecimal, and read so; an entry that begins with the mark itself is
// stored so, its backslashes as \u005C, to read back as it was.
constexpr std::u16string_view kUnicodeMark = u"{U}";

String StoredEntry(const String& entry) {
  if (!entry.starts_with(kUnicodeMark)) return entry;
  String out(kUnicodeMark);
  for (Char c : entry) out += c == u'\\' ? String(u"\\u005C") : String(1, c);
  return out;
}

String ReadEntry(const String& stored) {
  if (!stored.starts_with(kUnicodeMark)) return stored;
  const auto hex = [](Char c) {
    return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
  };
  String out;
  for (std::size_t i = kUnicodeMark.size(); i < stored.size(); ++i) {
    if (stored[i] == u'\\' && i + 5 < stored.size() && stored[i + 1] == u'u') {
      int value = 0;
      bool ok = true;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int d = hex(stored[k]);
        ok = ok && d >= 0;
        value = value * 16 + std::max(d, 0);
      }
      if (ok) {
        out += static_cast<Char>(value);
        i += 5;
        continue;
      }
    }
    out += stored[i];
  }
  return out;
}

}  // namespace

String kfProgramConfigFolder() {
  const String name = ProgramName();
  const std::filesystem::path home = ConfigHome();
  if (name.empty() || home.empty()) return String();
  return Utf8ToString((home / StringToUtf8(name)).string());
}

TkfHistoryList::TkfHistoryList() : FList(std::make_unique<TStringList>()) {}

TkfHistoryList::~TkfHistoryList() {
  if (FLoaded && !(Owner && Owner->ComponentState().Contains(csDesigning))) {
    try {
      Save();
    } catch (...) {
      // A history that cannot be written is not worth failing the teardown for.
    }
  }
}

void TkfHistoryList::Assign(const TPersistent* Source) {
  const auto* other = dynamic_cast<const TkfHistoryList*>(Source);
  if (!other) {
    TPersistent::Assign(Source);
    return;
  }
  FEnabled = other->FEnabled;
  FSection = other->FSection;
  FFileName = other->FFileName;
  FMaxSize = other->FMaxSize;
  FStorageType = other->FStorageType;
  FMRUEnabled = other->FMRUEnabled;
  FMRUMaxSize = other->FMRUMaxSize;
  FList->Assign(other->FList.get());
}

TStrings* TkfHistoryList::GetList() const { return FList.get(); }
void TkfHistoryList::SetList(TStrings* value) { FList->Assign(value); }

String TkfHistoryList::GetFileName() const {
  if (!FFileName.empty()) return FFileName;
  if (TkfIntl* intl = kfGlobalIntl(); intl && !intl->IniFileName.empty()) return intl->IniFileName;
  if (FStorageType != stIniFile || !Owner || Owner->ComponentState().Contains(csDesigning)) return String();
  // Never the current folder: the user's configuration folder of the program.
  const String folder = kfProgramConfigFolder();
  if (folder.empty()) return String();
  return folder + u"/" + ProgramName() + u".ini";
}

void TkfHistoryList::MergeInto(TStrings* syncList) const {
  if (!syncList) return;
  for (int i = 0; i < FList->GetCount(); ++i)
    if (syncList->IndexOf(FList->Get(i)) < 0) syncList->Add(FList->Get(i));
}

void TkfHistoryList::Load(TStrings* syncList) {
  const String fileName = GetFileName();
  if (FSection.empty() || fileName.empty()) {
    MergeInto(syncList);
    return;
  }
  if (FStorageType == stRegistry)
    LoadFromRegistry(syncList, FSection, fileName, HKEY_CURRENT_USER);
  else
    LoadFromIniFile(syncList, FSection, fileName);
  FLoaded = true;
}

void TkfHistoryList::Save() {
  const String fileName = GetFileName();
  if (FSection.empty() || fileName.empty()) return;
  if (FStorageType == stRegistry)
    SaveToRegistry(FSection, fileName, HKEY_CURRENT_USER);
  else
    SaveToIniFile(FSection, fileName);
}

void TkfHistoryList::LoadFromIniFile(TStrings* synchList, const String& section, const String& iniFile) {
  FList->Clear();
  TIniFile ini(iniFile);
  TStringList keys;
  ini.ReadSection(section, &keys);
  for (int i = 0; i < keys.GetCount(); ++i) FList->Add(ReadEntry(ini.ReadString(section, keys.Get(i), String())));
  MergeInto(synchList);
}

void TkfHistoryList::SaveToIniFile(const String& section, const String& iniFile) {
  const std::filesystem::path path(StringToUtf8(iniFile));
  std::error_code ec;
  // The configuration folder may not be there yet.
  if (path.has_parent_path() && Utf8ToString(path.parent_path().string()) == kfProgramConfigFolder())
    std::filesystem::create_directories(path.parent_path(), ec);
  TIniFile ini(iniFile);
  ini.EraseSection(section);
  const int count = FList->GetCount();
  const int first = FMaxSize > 0 && count > FMaxSize ? count - FMaxSize : 0;
  for (int i = first; i < count; ++i) ini.WriteString(section, IntToStr(i), StoredEntry(FList->Get(i)));
}

void TkfHistoryList::SaveToStream(TStream* stream) {
  if (FMaxSize > 0)
    while (FList->GetCount() > FMaxSize) FList->Delete(0);
  FList->SaveToStream(stream, NeedsUnicode(FList.get()) ? TEncoding::UTF8 : TEncoding::Default);
}

void TkfHistoryList::LoadFromStream(TStream* stream) { FList->LoadFromStream(stream); }

void TkfHistoryList::SaveToRegistry(const String& value, const String& key, HKEY rootKey) {
  TMemoryStream stream;
  SaveToStream(&stream);
  TRegistry registry;
  registry.SetRootKey(rootKey);
  if (!registry.OpenKey(key, true)) return;
  registry.WriteBinaryData(value, stream.GetMemory(), static_cast<int>(stream.GetSize()));
  registry.CloseKey();
}

void TkfHistoryList::LoadFromRegistry(TStrings* synchList, const String& value, const String& key, HKEY rootKey) {
  TRegistry registry;
  registry.SetRootKey(rootKey);
  if (!registry.OpenKey(key, true)) return;
  if (!registry.ValueExists(value) || registry.GetDataType(value) != rdBinary) return;
  const int size = registry.GetDataSize(value);
  if (size <= 0) return;
  std::vector<unsigned char> data(static_cast<size_t>(size));
  const int read = registry.ReadBinaryData(value, data.data(), size);
  TPointerStream stream(data.data(), read);
  LoadFromStream(&stream);
  MergeInto(synchList);
}

int TkfHistoryList::EffectiveMRUCount() const {
  if (!FEnabled || !FMRUEnabled) return 0;
  return std::min(FMRUMaxSize, FList->GetCount());
}
