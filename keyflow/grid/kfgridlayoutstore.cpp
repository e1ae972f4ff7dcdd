// The published grid's layout store: where the layout lies, its names and
// value format, writing and reading it, and the unit that plugs it into the
// grid.
#include "keyflow/grid/kfgridlayoutstore.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/edits/kfhistorylist.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/os/Registry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"

// Stores a grid's column layout in an INI file or the registry and rebuilds the grid's Selected
// list from it. The settings object supplies file name, section name and delimiter, with fallbacks
// for empty names. Saving takes the columns from the fields or from Selected, escapes names and
// items and writes one key per column; loading splits the values with the same delimiter, undoes
// the escapes, refills Selected and ends with ApplySelected. Writer and reader depend on one
// escape format, so a change to AppendEscaped needs the matching change in EscapeAt.
ORV_CLASS_IMPL_PUBLISHED(TkfIniAttributes, TPersistent) {
  p.Str("FileName", &TkfIniAttributes::GetFileName, &TkfIniAttributes::SetFileName)
      .Str("SectionName", &TkfIniAttributes::GetSectionName, &TkfIniAttributes::SetSectionName)
      .Str("Delimiter", &TkfIniAttributes::GetDelimiter, &TkfIniAttributes::SetDelimiter)
      .StoredUnless(u";;")
      .Bool("Enabled", &TkfIniAttributes::GetEnabled, &TkfIniAttributes::SetEnabled, false)
      .Bool("SaveToRegistry", &TkfIniAttributes::GetSaveToRegistry, &TkfIniAttributes::SetSaveToRegistry, false)
      .Bool("CheckNewFields", &TkfIniAttributes::GetCheckNewFields, &TkfIniAttributes::SetCheckNewFields, false);
}

// Load comes first in the pair, save second. Registering an empty pair at the end takes both
// functions away from the grid again.
ORV_UNIT(kfgridlayoutstore, UnitLevel::KeyflowGrid, 20,
         [] { kfRegisterGridLayoutStore({kfLoadGridLayout, kfSaveGridLayout}); },
         [] { kfRegisterGridLayoutStore({}); });

namespace {

const Char* const kFileNameRequired = u"FileName required when saving to registry";
const Char* const kDirectoryMissing = u"Directory does not exist";
const Char* const kDelimiterRequired = u"Key delimiter required";
const Char* const kDelimiterNotFound = u"Key Delimiter Not Found";

constexpr Char kEscape = u'\\';
constexpr Char kTab = u'\t';

bool Designing(const TComponent* c) { return c && c->ComponentState().Contains(csDesigning); }
bool Destroying(const TComponent* c) { return c && c->ComponentState().Contains(csDestroying); }

void Warn(const String& text) { MessageDlg(text, mtWarning, TMsgDlgButtons{mbOK}); }

const Char* const kHex = u"0123456789ABCDEF";

void AppendEscaped(String& out, Char c) {
  out += kEscape;
  out += u'u';
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

int HexDigit(Char c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// The length of the escape at `at` (0: none) and the character it stands for.
size_t EscapeAt(const String& text, size_t at, Char& c) {
  // A backslash that ends the text or starts no complete escape yields 0, and the callers go on
  // with it as plain text. The index must lie inside the text.
  if (text[at] != kEscape || at + 1 >= text.size()) return 0;
  if (text[at + 1] == kEscape) {
    c = kEscape;
    return 2;
  }
  if (text[at + 1] != u'u' || at + 6 > text.size()) return 0;
  int value = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return 0;
    value = value * 16 + digit;
  }
  c = static_cast<Char>(value);
  return 6;
}

String Unescape(const String& text) {
  String out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    Char c = 0;
    if (const size_t n = EscapeAt(text, i, c)) {
      out += c;
      i += n;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool IsControl(Char c) { return c < 0x20 || c == 0x7F; }

// Characters a code-page file cannot hold.
bool NotInCodePage(Char c) { return c >= 0x80 && CharToAnsi(c) < 0; }

// What else a layout being written must escape.
struct TEscapeRules {
  bool CodePageFile = false;  // an existing 8-bit file: escape what it cannot hold
};

// The index must not lie past the end, or compare throws. An empty pattern matches everywhere, so
// callers that advance by its length rule it out first.
bool StartsWithAt(const String& text, size_t at, const String& pattern) {
  return text.compare(at, pattern.size(), pattern) == 0;
}

String ProgramFileName(const String& folder) {
  const size_t slash = folder.find_last_of(u'/');
  return folder + u"/" + folder.substr(slash == String::npos ? 0 : slash + 1) + u".ini";
}

std::filesystem::path PathOf(const String& name) { return std::filesystem::path(StringToUtf8(name)); }

String DirectoryPart(const String& fileName) { return Utf8ToString(PathOf(fileName).parent_path().string()); }

bool DirectoryExists(const String& dir) {
  std::error_code ec;
  return std::filesystem::is_directory(PathOf(dir), ec);
}

// An existing file without a byte-order mark is read and written in the
// 8-bit code page; a new one is made UTF-8, so any name reads back.
bool PrepareIniFile(const String& fileName) {
  const std::filesystem::path path = PathOf(fileName);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    std::ofstream file(path, std::ios::binary);
    file.write("\xEF\xBB\xBF", 3);
    file.close();
    if (!file) throw EIniFileException(u"Die Datei " + fileName + u" kann nicht angelegt werden");
    return false;
  }
  char head[3] = {};
  std::ifstream file(path, std::ios::binary);
  file.read(head, 3);
  const std::string start(head, static_cast<size_t>(file.gcount()));
  return !(start.starts_with("\xEF\xBB\xBF") || start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF"));
}

String KeyEncode(const String& name, const TEscapeRules& rules) {
  String out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const Char c = name[i];
    const bool edge = i == 0 || i + 1 == name.size();
    bool escape = IsControl(c) || (rules.CodePageFile && NotInCodePage(c));
    switch (c) {
      case u'\\': case u'=': case u':': case u'[': case u']': case u';': case u'#': case u'"': case u'\'':
        escape = true;
        break;
      case u' ':
        escape = escape || edge;
        break;
      default:
        break;
    }
    if (c == kEscape) out += u"\\\\";
    else if (escape) AppendEscaped(out, c);
    else out += c;
  }
  return out;
}

// An item of a value. A character where the delimiter would match (also
// one that runs on into the delimiter after the item) is escaped, so that
// the reader finds the delimiter only between items.
void AppendItem(String& out, const String& item, const String& delimiter, bool first, bool last,
                const TEscapeRules& rules) {
  const String tail = item + delimiter;
  for (size_t i = 0; i < item.size(); ++i) {
    const Char c = item[i];
    // Only the two ends of the whole value are at risk of trimming, so a blank next to an inner
    // delimiter is written as it is.
    const bool blankEdge = (first && i == 0) || (last && i + 1 == item.size());
    const bool trimmed = blankEdge && (c == u' ' || c == u'"' || c == u'\'');
    if (c == kEscape) out += u"\\\\";
    else if (IsControl(c) || trimmed || StartsWithAt(tail, i, delimiter) || (rules.CodePageFile && NotInCodePage(c)))
      AppendEscaped(out, c);
    else out += c;
  }
}

String ValueJoin(const std::vector<String>& items, const String& delimiter, const TEscapeRules& rules) {
  String out;
  // A delimiter with the escape character in it could not be told from an
  // escape: such layouts are written as they are.
  const bool plain = delimiter.find(kEscape) != String::npos;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += delimiter;
    if (plain) out += items[i];
    else AppendItem(out, items[i], delimiter, i == 0, i + 1 == items.size(), rules);
  }
  return out;
}

// A read item goes into a tab-separated column entry, one line: tabs and
// line breaks become blanks.
String EntryItem(const String& item) {
  String out = item;
  for (Char& c : out)
    if (IsControl(c)) c = u' ';
  return out;
}

String FirstItem(const String& entry) { return entry.substr(0, entry.find(kTab)); }

}  // namespace

// ---- the settings

void TkfIniAttributes::Assign(const TPersistent* Source) {
  auto* other = dynamic_cast<const TkfIniAttributes*>(Source);
  if (!other) {
    TPersistent::Assign(Source);
    return;
  }
  // Owner and FFormName stay as they are, so with an empty section name the receiver still falls
  // back to its own form and grid name.
  FFileName = other->FFileName;
  FSectionName = other->FSectionName;
  FDelimiter = other->FDelimiter;
  FEnabled = other->FEnabled;
  FSaveToRegistry = other->FSaveToRegistry;
  FCheckNewFields = other->FCheckNewFields;
}

// The first name found wins: the component's own, then the program-wide one, then a file in the
// configuration folder. The registry and design time get no such last fallback; saving and loading
// test for the empty result.
String TkfIniAttributes::GetEffectiveFileName() const {
  if (!FFileName.empty()) return FFileName;
  if (TkfIntl* intl = kfGlobalIntl(); intl && !intl->IniFileName.empty()) return intl->IniFileName;
  if (FSaveToRegistry || Designing(Owner)) return String();
  // Never the current folder: the user's configuration folder of the program.
  const String folder = kfProgramConfigFolder();
  return folder.empty() ? String() : ProgramFileName(folder);
}

// The fallback joins form and owner name with nothing between: Form1 and Grid1 give Form1Grid1. A
// change to either name leads to another section.
String TkfIniAttributes::GetEffectiveSectionName() const {
  if (!FSectionName.empty()) return FSectionName;
  if (Designing(Owner)) return String();
  return FFormName + (Owner ? Owner->GetName() : String());
}

// ---- names and values

String kfReplaceText(const String& Text, const String& Pattern, const String& Replacement) {
  if (Pattern.empty()) return Text;
  String out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    if (StartsWithAt(Text, i, Pattern)) {
      out += Replacement;
      i += Pattern.size();
    } else {
      out += Text[i++];
    }
  }
  return out;
}

String kfLayoutKeyEncode(const String& FieldName) { return KeyEncode(FieldName, TEscapeRules{}); }

String kfLayoutKeyDecode(const String& Key) { return Unescape(Key); }

String kfLayoutValueJoin(const std::vector<String>& Items, const String& Delimiter) {
  return ValueJoin(Items, Delimiter, TEscapeRules{});
}

std::vector<String> kfLayoutValueSplit(const String& Value, const String& Delimiter) {
  std::vector<String> items;
  if (Delimiter.empty()) return items;
  if (Delimiter.find(kEscape) != String::npos) {
    if (Value.find(Delimiter) == String::npos) return items;
    return kfLineItems(kfReplaceText(Value, Delimiter, String(1, kTab)), kTab);
  }
  String item;
  bool found = false;
  for (size_t i = 0; i < Value.size();) {
    Char c = 0;
    if (const size_t n = EscapeAt(Value, i, c)) {
      // The escape is kept undecoded until the item is complete; decoding it here would let a
      // decoded backslash be read by Unescape as the start of a new escape.
      item.append(Value, i, n);
      i += n;
    } else if (StartsWithAt(Value, i, Delimiter)) {
      items.push_back(Unescape(item));
      item.clear();
      found = true;
      i += Delimiter.size();
    } else {
      item += Value[i++];
    }
  }
  // Without a single delimiter the value does not fit this setting; the empty result makes
  // kfLoadGridLayout give up the whole layout.
  if (!found) return {};
  items.push_back(Unescape(item));
  return items;
}

// ---- writing and reading

void kfSaveGridLayout(TkfDBGrid* Grid) {
  if (!Grid || Designing(Grid)) return;
  TkfIniAttributes* attributes = Grid->GetIniAttributes();
  const bool toRegistry = attributes->GetSaveToRegistry();
  const bool quiet = Destroying(Grid);
  const String fileName = attributes->GetEffectiveFileName();
  if (toRegistry && fileName.empty()) {
    if (!quiet) Warn(kFileNameRequired);
    return;
  }
  if (!toRegistry && fileName.empty()) {
    // No place for it at all (no home folder): said, not skipped in silence.
    throw EIniFileException(u"Kein Ort für das Spaltenlayout");
  }
  const String dir = toRegistry ? String() : DirectoryPart(fileName);
  if (!toRegistry && !dir.empty() && !DirectoryExists(dir)) {
    // The program's own configuration folder is made on first use.
    const String folder = kfProgramConfigFolder();
    std::error_code ec;
    // Only the fallback location is created. A missing folder in a file name set on the component
    // is reported instead, so a mistyped path makes no folders.
    if (attributes->GetFileName().empty() && !folder.empty() && dir == folder)
      std::filesystem::create_directories(PathOf(dir), ec);
    if (!DirectoryExists(dir)) {
      if (!quiet) Warn(kDirectoryMissing);
      return;
    }
  }
  const String delimiter = attributes->GetDelimiter();
  if (delimiter.empty()) {
    Warn(kDelimiterRequired);
    return;
  }

  const bool useFields = Grid->GetUseTFields();
  TStrings* selected = Grid->GetSelected();
  const int count = useFields ? Grid->GetFieldCount() : selected->GetCount();
  const String section = attributes->GetEffectiveSectionName();

  TEscapeRules rules;
  std::unique_ptr<TRegIniFile> registry;
  std::unique_ptr<TIniFile> ini;
  if (toRegistry) {
    registry = std::make_unique<TRegIniFile>(fileName);
  } else {
    // Must run before TIniFile is created: it gives a new file its UTF-8 mark, and its result
    // decides whether characters outside the code page need escaping.
    rules.CodePageFile = PrepareIniFile(fileName);
    ini = std::make_unique<TIniFile>(fileName);
  }
  // Clearing the section drops the keys of columns that are gone and lets the new keys follow the
  // current column order, which loading uses. With no columns nothing is erased, so an earlier
  // layout survives.
  if (count > 0) {
    if (registry) registry->EraseSection(section);
    else ini->EraseSection(section);
  }
  for (int i = 0; i < count; ++i) {
    String name;
    std::vector<String> items;
    if (useFields) {
      TField* field = Grid->GetFields(i);
      if (!field) continue;
      name = field->GetFieldName();
      // The same order in which loading puts the items behind the name. The read-only mark is
      // fixed to F here, and no group name is written.
      items = {IntToStr(field->GetDisplayWidth()), field->GetDisplayLabel(), u"F"};
    } else {
      const std::vector<String> entry = kfLineItems(selected->Get(i), kTab);
      // Short entries are allowed: a name and the width 10 alone give the items 10, an empty title
      // and F.
      auto item = [&](size_t n) { return n < entry.size() ? entry[n] : String(); };
      name = item(0);
      items = {item(1), item(2), entry.size() < 4 ? String(u"F") : entry[3]};
      if (entry.size() == 5 && !entry[4].empty()) items.push_back(entry[4]);
    }
    const String key = KeyEncode(name, rules);
    const String value = ValueJoin(items, delimiter, rules);
    if (registry) registry->WriteString(section, key, value);
    else ini->WriteString(section, key, value);
  }
}

void kfLoadGridLayout(TkfDBGrid* Grid) {
  if (!Grid || Designing(Grid)) return;
  TStrings* selected = Grid->GetSelected();
  // Set before the first early return, so OrigSelected holds the list as it was even when no
  // layout is loaded.
  Grid->GetOrigSelected()->Assign(selected);
  TkfIniAttributes* attributes = Grid->GetIniAttributes();
  const bool toRegistry = attributes->GetSaveToRegistry();
  const String fileName = attributes->GetEffectiveFileName();
  const String delimiter = attributes->GetDelimiter();
  if (toRegistry && fileName.empty()) {
    Warn(kFileNameRequired);
    return;
  }
  if (delimiter.empty()) {
    Warn(kDelimiterRequired);
    return;
  }
  if (!toRegistry && fileName.empty()) return;  // nowhere to look: nothing stored
  const String dir = toRegistry ? String() : DirectoryPart(fileName);
  if (!toRegistry && !dir.empty() && !DirectoryExists(dir)) {
    // The program's own folder not being there yet only means nothing was stored.
    if (attributes->GetFileName().empty() && dir == kfProgramConfigFolder()) return;
    Warn(kDirectoryMissing);
    return;
  }

  TStringList kept;
  // Selected is cleared below; the copy serves both to restore it and to find columns the stored
  // layout lacks.
  kept.Assign(selected);
  TStringList lines;
  const String section = attributes->GetEffectiveSectionName();
  if (toRegistry) {
    TRegIniFile registry(fileName);
    registry.ReadSectionValues(section, &lines);
  } else {
    TIniFile ini(fileName);
    ini.ReadSectionValues(section, &lines);
  }
  if (lines.GetCount() == 0) return;

  const bool useFields = Grid->GetUseTFields();
  TDataSource* source = Grid->GetDataSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  selected->Clear();
  for (int i = 0; i < lines.GetCount(); ++i) {
    const String& line = lines.Get(i);
    // The first equals sign ends the key, since KeyEncode escapes those in the name; a title such
    // as a=b keeps its own in the value.
    const size_t equals = line.find(u'=');
    const String key = equals == String::npos ? line : line.substr(0, equals);
    const String value = equals == String::npos ? String() : line.substr(equals + 1);
    const std::vector<String> items = kfLayoutValueSplit(value, delimiter);
    // One unreadable line rejects the whole layout, with the entries added so far. Without TFields
    // the former list comes back; with them Selected stays empty.
    if (items.empty()) {
      Warn(kDelimiterNotFound);
      selected->Clear();
      if (!useFields) selected->Assign(&kept);
      return;
    }
    const String name = EntryItem(kfLayoutKeyDecode(key));
    String entry = name;
    for (size_t n = 0; n < items.size(); ++n) {
      String item = EntryItem(items[n]);
      // A width that is no number (a file edited by hand) would stop the
      // fields half laid out: the field keeps its own width instead. A width
      // past the widest column (or below none) is taken as the widest (none).
      Integer width = 0;
      // Numbers are clamped, so -5 becomes 0. Without TFields a width that is no number stays as
      // text.
      if (n == 0 && TryStrToInt(item, width)) {
        if (width > kfWidestColumnChars || width < 0) item = IntToStr(std::clamp(width, 0, kfWidestColumnChars));
      } else if (n == 0 && useFields) {
        if (TField* field = dataSet ? dataSet->FindField(name) : nullptr) item = IntToStr(field->GetDisplayWidth());
      }
      entry += kTab + item;
    }
    selected->Add(entry);
  }
  // Columns missing from the stored layout go to the end with their former entry. The search also
  // covers entries just added, so a name that occurs twice in kept is added once.
  if (attributes->GetCheckNewFields()) {
    for (int i = 0; i < kept.GetCount(); ++i) {
      const String name = FirstItem(kept.Get(i));
      bool known = false;
      for (int j = 0; j < selected->GetCount() && !known; ++j) known = kfEqualIgnoreCase(FirstItem(selected->Get(j)), name);
      if (!known) selected->Add(kept.Get(i));
    }
  }
  Grid->ApplySelected();
}
