// INI files as the settings code reads them: the whole file through
// TMemIniFile (every section and its values, numbers and flags as read), and
// through TIniFile, which also writes a value back into the file. A file
// saved without a change must keep its bytes (line ends, a missing last line
// end and each line's encoding included; UTF-16 but for an odd last byte).
// The value written must read back unchanged, whatever the file held before,
// and so must every line once a value beyond the ANSI code page is written.
#include <cstdlib>
#include <memory>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Lists.h"

namespace {

// Inputs with very many sections are read in full; only the per-section
// look-ups are capped, to keep one input cheap.
constexpr int kSectionsLooked = 64;

void ReadAll(const String& fileName, std::string_view bytes) {
  TMemIniFile ini(fileName);
  const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  const std::string_view kept = utf16 ? bytes.substr(0, bytes.size() & ~std::size_t{1}) : bytes;
  if (ini.GetFileBytes() != kept) std::abort();
  TStringList sections, values;
  ini.ReadSections(&sections);
  for (int i = 0; i < sections.GetCount() && i < kSectionsLooked; ++i) {
    const String section = sections.Get(i);
    values.Clear();
    ini.ReadSectionValues(section, &values);
    if (values.GetCount() > 0) {
      const String key = values.GetNames(0);
      ini.ReadInteger(section, key, 0);
      ini.ReadBool(section, key, false);
      ini.ReadFloat(section, key, 0);
      ini.ReadDateTime(section, key, 0);
    }
  }
}

void WriteBack(const String& fileName) {
  static const String kSection = u"Fuzz", kKey = u"Key", kValue = u" \"quoted\" value ";
  static const String kWideValue = u"Łódź_Лагерь";
  {
    TIniFile ini(fileName);
    ini.ReadString(kSection, kKey, String());
    ini.WriteString(kSection, kKey, kValue);
  }
  TMemIniFile reread(fileName);
  if (reread.ReadString(kSection, kKey, String()) != kValue) std::abort();
  // A value beyond the code page goes in too, and nothing of the file is
  // stored as other text: it reads back line for line.
  reread.WriteString(kSection, kKey, kWideValue);
  TStringList written, again;
  reread.GetStrings(&written);
  reread.UpdateFile();
  TMemIniFile(fileName).GetStrings(&again);
  if (again.GetText() != written.GetText()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = orv::fuzz::TempPath("settings.ini");
  static const String fileName = Utf8ToString(path);
  orv::fuzz::WriteInputFile(path, data, size);
  try {
    ReadAll(fileName, std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Exception&) {
  }
  try {
    WriteBack(fileName);
  } catch (const Exception&) {
  }
  return 0;
}
