// INI files: the line model with the profile-file rules, the write-through
// file and the in-memory file, and the safe replacement of a file on disk.
#include "platform/rtl/IniFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextBytes.h"

ORV_CLASS_IMPL(TCustomIniFile, TObject)
ORV_CLASS_IMPL(TIniFile, TCustomIniFile)
ORV_CLASS_IMPL(TMemIniFile, TCustomIniFile)

namespace {

constexpr const char* kReadError = "Lesen von %s nicht möglich";
constexpr const char* kWriteError = "Schreiben in %s nicht möglich";
constexpr const char* kBadName = "Ungültiger Name oder Wert für %s";

[[noreturn]] void RaiseIniError(const char* pattern, const String& fileName, const std::string& reason) {
  std::string text = pattern;
  text.replace(text.find("%s"), 2, StringToUtf8(fileName));
  if (!reason.empty()) text += ": " + reason;
  throw EIniFileException(Utf8ToString(text));
}

[[noreturn]] void RaiseIniError(const char* pattern, const String& fileName, int error) {
  RaiseIniError(pattern, fileName, StringToUtf8(SysErrorMessage(error)));
}

bool IsBlank(Char c) { return c <= u' '; }

// Section and key names match without regard to case: they are looked up by
// their folded form. FoldInto writes that of name's part [from, to) into out.
void FoldInto(String& out, const String& name, size_t from, size_t to) {
  out.assign(name, from, to - from);
  for (Char& c : out) c = AnsiUpperChar(c);
}

String FoldName(const String& name) {
  String folded;
  FoldInto(folded, name, 0, name.size());
  return folded;
}

// Replaces the content of `strings` by the lines that `collect` passes to the
// adder it is given.
template <typename Collect>
void FillStrings(TStrings* strings, Collect collect) {
  strings->BeginUpdate();
  try {
    strings->Clear();
    collect([&](const String& line) { strings->Add(line); });
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

// The part [from, to) of `s` without the blanks at either end.
void TrimRange(const String& s, size_t& from, size_t& to) {
  while (from < to && IsBlank(s[from])) ++from;
  while (to > from && IsBlank(s[to - 1])) --to;
}

// "[Name]" with blanks around; the name runs to the first ']' (or the line end).
bool ParseHeader(const String& line, String& name) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size() || line[i] != u'[') return false;
  size_t from = i + 1;
  size_t to = std::min(line.find(u']', from), line.size());
  TrimRange(line, from, to);
  name.assign(line, from, to - from);
  return true;
}

// Where the key and the value of a "Key=Value" line lie, each without the
// blanks around it; comment lines (';') and lines without '=' are no keys.
// Found in place: the index of every key and each read parse lines.
struct KeyParts {
  size_t keyFrom, keyTo, valueFrom, valueTo;
};
bool FindKey(const String& line, KeyParts& parts) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size() || line[i] == u';' || line[i] == u'[') return false;
  const size_t eq = line.find(u'=', i);
  if (eq == String::npos) return false;
  parts = {i, eq, eq + 1, line.size()};
  TrimRange(line, parts.keyFrom, parts.keyTo);
  TrimRange(line, parts.valueFrom, parts.valueTo);
  return true;
}

bool ParseKey(const String& line, String& key, String& value) {
  KeyParts parts;
  if (!FindKey(line, parts)) return false;
  key.assign(line, parts.keyFrom, parts.keyTo - parts.keyFrom);
  value.assign(line, parts.valueFrom, parts.valueTo - parts.valueFrom);
  return true;
}

// A name in the folded form the indexes hold (a key's without the blanks
// around it), in a buffer of the thread that is reused from look-up to look-up.
const String& LookupName(const String& name, bool trim) {
  thread_local String folded;
  size_t from = 0;
  size_t to = name.size();
  if (trim) TrimRange(name, from, to);
  FoldInto(folded, name, from, to);
  return folded;
}

// One pair of matching outer quotes is not part of a value: the part
// [from, to) of `s` without them.
void UnquoteRange(const String& s, size_t& from, size_t& to) {
  if (to - from >= 2 && (s[from] == u'"' || s[from] == u'\'') && s[to - 1] == s[from]) {
    ++from;
    --to;
  }
}

String Unquote(const String& value) {
  size_t from = 0;
  size_t to = value.size();
  UnquoteRange(value, from, to);
  return value.substr(from, to - from);
}

struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified{};
  struct timespec changed{};  // also moves on a change of permissions

  bool operator==(const FileIdentity& o) const {
    const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           same(modified, o.modified) && same(changed, o.changed);
  }
};

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity id;
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified = st.st_mtim;
  id.changed = st.st_ctim;
  return id;
}

// The path a write must replace: the target of a symbolic link, so that the link stays.
// Replaces the file by `bytes` through a temporary file beside it.
void ReplaceFile(const String& fileName, const std::string& bytes) {
  const int error = orv::detail::ReplaceFileContents(StringToUtf8(fileName), bytes);
  if (error != 0) RaiseIniError(kWriteError, fileName, error);
}

// The text to store so that reading gives `value` back: a value that the
// trimming or quote stripping would change is put in double quotes.
String StoredValue(const String& value) {
  return Unquote(Trim(value)) == value ? value : u"\"" + value + u"\"";
}

void CheckWritable(const String& fileName, const String& section, const String& ident, const String& value) {
  const auto hasBreak = [](const String& s) { return s.find_first_of(u"\r\n") != String::npos; };
  const String key = Trim(ident);
  if (hasBreak(section) || hasBreak(ident) || hasBreak(value) || section.find(u']') != String::npos ||
      ident.find(u'=') != String::npos || key.empty() || key.front() == u';' || key.front() == u'[') {
    RaiseIniError(kBadName, fileName, "[" + StringToUtf8(section) + "] " + StringToUtf8(ident));
  }
}

}  // namespace

namespace orv::detail {

// The lines of an INI file, held section by section, and the profile-file
// rules over them. Sections and keys are found through indexes by folded
// name that keep the first of each name, so that a look-up costs the same
// whatever the size of the file and a whole section is read in one pass.
class TIniDocument {
 public:
  // A line and, for a line read from the file, its line end there and, in a
  // file of 8-bit lines, its bytes.
  struct TLine {
    String text;
    std::string bytes;
    bool read = false;
    std::string end;  // "\r\n", "\n", "\r", or none for a last line without one
  };

  // Ansi: a file of 8-bit lines in FCodePage. A new file, and one of ASCII
  // alone, is Utf8.
  TTextBytesEncoding FEncoding = TTextBytesEncoding::Utf8;
  int FCodePage = 0;
  // The line end of the file, which changed and new lines take, and whether
  // its last line has one.
  std::string FLineEnd = "\r\n";
  bool FFinalEnd = true;
  FileIdentity FIdentity;

  // A missing file reads as empty; any other failure raises and keeps the content.
  void Load(const String& fileName) {
    const std::string path = StringToUtf8(fileName);
    const FileIdentity identity = IdentityOf(path);
    std::string bytes;
    if (identity.exists) bytes = ReadBytes(fileName, path);
    SetBytes(bytes);
    FIdentity = identity;
  }

  // The content of a file of these bytes. Lines end at CR, LF or CR LF, as
  // in a string list's text, and each keeps its end. A file in UTF-16 is
  // text throughout. In a file of 8-bit lines each line keeps its bytes,
  // which a save writes back as they were unless the line changed: other
  // programs may have written them in their own code page, and read them in
  // it. A line that is not UTF-8 reads in the code page the file's other
  // such lines read best in (TextCodePageOf).
  void SetBytes(std::string_view bytes) {
    Clear();
    const TTextBytesEncoding found = TextBytesEncodingOf(bytes);
    String name;
    size_t ends[3] = {};  // CR LF, LF, CR
    const auto count = [&ends](std::string_view end) {
      if (!end.empty()) ++ends[end == "\r\n" ? 0 : end == "\n" ? 1 : 2];
    };
    const auto endsLine = [](const auto& text) { return text.empty() || text.back() == '\r' || text.back() == '\n'; };
    bool finalEnd = true;
    if (found == TTextBytesEncoding::Utf16LE || found == TTextBytesEncoding::Utf16BE) {
      const String text = DecodeTextBytes(bytes);
      EachLine(std::u16string_view(text), [&](std::u16string_view line, std::u16string_view end) {
        const std::string narrow(end.begin(), end.end());
        count(narrow);
        AddLine(TLine{String(line), {}, true, narrow}, name);
      });
      finalEnd = endsLine(text);
      FEncoding = found;
      FCodePage = 0;
    } else {
      const bool marked = found == TTextBytesEncoding::Utf8Bom;
      const std::string_view body = marked ? bytes.substr(3) : bytes;
      const bool ascii = std::all_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      // A file without a mark is a file of a code page where a line of it is
      // neither UTF-8 nor UTF-8 with a bad byte or two: its other lines in
      // UTF-8 are values a save could not put in the code page, or another
      // program's, and the file stays in the code page its program reads.
      bool codePageLine = false;
      if (!marked && !ascii) {
        EachLine(body, [&](std::string_view line, std::string_view) {
          codePageLine = codePageLine || (!IsValidUtf8(line) && !LooksLikeUtf8(line));
        });
      }
      const int codePage = ascii ? 0 : TextCodePageOf(body);
      EachLine(body, [&](std::string_view line, std::string_view end) {
        count(end);
        AddLine(TLine{marked ? Utf8ToString(line) : DecodeTextLineBytes(line, codePage), std::string(line), true,
                      std::string(end)},
                name);
      });
      finalEnd = endsLine(body);
      FEncoding = marked ? found : codePageLine ? TTextBytesEncoding::Ansi : TTextBytesEncoding::Utf8;
      FCodePage = FEncoding == TTextBytesEncoding::Ansi ? codePage : 0;
    }
    for (TSection& section : FSections) section.IndexKeys();
    static constexpr const char* kEnds[] = {"\r\n", "\n", "\r"};
    const size_t most = static_cast<size_t>(std::max_element(std::begin(ends), std::end(ends)) - std::begin(ends));
    FLineEnd = ends[most] > 0 ? kEnds[most] : "\r\n";
    FFinalEnd = finalEnd;
  }

  // `each(line, line end)` for the lines of `text`.
  template <typename View, typename Each>
  static void EachLine(View text, Each each) {
    for (size_t pos = 0; pos < text.size();) {
      const size_t start = pos;
      while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n') ++pos;
      const size_t end = pos;
      if (pos < text.size() && text[pos] == '\r') ++pos;
      if (pos < text.size() && text[pos] == '\n') ++pos;
      each(text.substr(start, end - start), text.substr(end, pos - end));
    }
  }

  static std::string ReadBytes(const String& fileName, const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseIniError(kReadError, fileName, errno);
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      RaiseIniError(kReadError, fileName, EISDIR);
    }
    std::string bytes;
    if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        ::close(fd);
        RaiseIniError(kReadError, fileName, error);
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
  }

  void Save(const String& fileName) {
    TTextBytesEncoding encoding = FEncoding;
    const std::string bytes = Bytes(encoding);
    ReplaceFile(fileName, bytes);
    FEncoding = encoding;
    FIdentity = IdentityOf(StringToUtf8(fileName));
  }

  // The bytes of the file, in the encoding it was read in. Every line not
  // changed since gets the bytes and the line end it was read with; a
  // changed or new line takes the file's line end, and the last line has
  // one only where the file's had one. In a file of 8-bit lines a changed or
  // new line goes in the file's code page where those bytes read back as the
  // line, else in UTF-8 (each line reads by its own bytes). A file whose
  // first line would read as a byte-order mark gets a real one. `encoding`
  // tells the one chosen.
  std::string Bytes(TTextBytesEncoding& encoding) const {
    std::vector<const TLine*> lines;
    EachFileLine([&](const TLine& line) { lines.push_back(&line); });
    const auto endOf = [&](size_t i) -> const std::string& {
      static const std::string kNone;
      if (i + 1 == lines.size() && !FFinalEnd) return kNone;
      return lines[i]->read && !lines[i]->end.empty() ? lines[i]->end : FLineEnd;
    };
    if (encoding == TTextBytesEncoding::Utf16LE || encoding == TTextBytesEncoding::Utf16BE) {
      const bool big = encoding == TTextBytesEncoding::Utf16BE;
      std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
      const auto put = [&](Char c) {
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        out += big ? high : low;
        out += big ? low : high;
      };
      for (size_t i = 0; i < lines.size(); ++i) {
        for (const Char c : lines[i]->text) put(c);
        for (const char c : endOf(i)) put(static_cast<Char>(c));
      }
      return out;
    }
    const bool marked = encoding == TTextBytesEncoding::Utf8Bom;
    std::string out = marked ? "\xEF\xBB\xBF" : "";
    for (size_t i = 0; i < lines.size(); ++i) {
      const TLine& line = *lines[i];
      if (line.read)
        out += line.bytes;
      else if (encoding == TTextBytesEncoding::Ansi)
        out += CodePageLineBytes(line.text);
      else
        out += StringToUtf8(line.text);
      out += endOf(i);
    }
    // Only a first line that was not read can make bytes that start like a
    // mark: no line of the file is kept as it was read, and all of them go
    // into the file as UTF-8 behind a mark.
    const TTextBytesEncoding head = TextBytesEncodingOf(std::string_view(out).substr(0, 3));
    if (!marked && head != TTextBytesEncoding::Utf8 && head != TTextBytesEncoding::Ansi) {
      encoding = TTextBytesEncoding::Utf8Bom;
      out = "\xEF\xBB\xBF";
      for (size_t i = 0; i < lines.size(); ++i) out += StringToUtf8(lines[i]->text) + endOf(i);
    }
    return out;
  }

  // A line in the file's code page where those bytes read back as it, else in UTF-8.
  std::string CodePageLineBytes(const String& text) const {
    std::string bytes = StringToCodePage(text, FCodePage);
    if (DecodeTextLineBytes(bytes, FCodePage) == text) return bytes;
    return StringToUtf8(text);
  }

  int CodePage() const { return FEncoding == TTextBytesEncoding::Ansi ? FCodePage : 0; }

  // The changed and new lines that a save writes in UTF-8 into a file of a
  // code page, which other programs read in that code page.
  void ReadLinesBeyondCodePage(TStrings* strings) const {
    FillStrings(strings, [&](const auto& add) {
      if (FEncoding != TTextBytesEncoding::Ansi) return;
      EachFileLine([&](const TLine& line) {
        const bool ascii = std::all_of(line.text.begin(), line.text.end(), [](Char c) { return c < 0x80; });
        if (!line.read && !ascii && CodePageLineBytes(line.text) == StringToUtf8(line.text)) add(line.text);
      });
    });
  }

  template <typename Each>
  void EachFileLine(Each each) const {
    for (const auto& line : FPreamble) each(line);
    for (const auto& section : FSections) {
      each(section.header);
      for (const auto& line : section.lines) each(line);
    }
  }

  void GetStrings(TStrings* list) const {
    FillStrings(list, [&](const auto& add) { EachFileLine([&](const TLine& line) { add(line.text); }); });
  }

  void SetStrings(const TStrings* list) {
    Clear();
    String name;
    for (Integer i = 0; i < list->GetCount(); ++i) AddLine(TLine{list->Get(i)}, name);
    for (TSection& section : FSections) section.IndexKeys();
  }

  void Clear() {
    FPreamble.clear();
    FSections.clear();
    FSectionIndex.clear();
  }

  bool Read(const String& section, const String& ident, String& value) const {
    const TSection* found = Find(section);
    const TLine* keyLine = found ? found->KeyLine(ident) : nullptr;
    if (!keyLine) return false;
    const String& line = keyLine->text;
    KeyParts parts;
    FindKey(line, parts);
    UnquoteRange(line, parts.valueFrom, parts.valueTo);
    value.assign(line, parts.valueFrom, parts.valueTo - parts.valueFrom);
    return true;
  }

  bool ValueExists(const String& section, const String& ident) const {
    const TSection* found = Find(section);
    return found && found->KeyLine(ident);
  }

  void Write(const String& section, const String& ident, const String& text) {
    const String name = Trim(ident);
    const String value = StoredValue(text);
    TSection* found = Find(section);
    if (!found) {
      if (TLine* last = LastLine(); last && !Trim(last->text).empty()) LastLines().emplace_back();
      const String header = u"[" + section + u"]";
      String parsed;
      ParseHeader(header, parsed);
      AddSection(TLine{header}, parsed).AddKey(name, TLine{name + u"=" + value});
      return;
    }
    if (TLine* existing = found->KeyLine(name)) {
      // The key keeps its spelling in the file, and a line that stays the
      // same keeps its bytes.
      String key, raw;
      ParseKey(existing->text, key, raw);
      String line = key + u"=" + value;
      if (line != existing->text) *existing = TLine{std::move(line)};
      return;
    }
    found->AddKey(name, TLine{name + u"=" + value});
  }

  // Every line of the key in its section goes.
  void DeleteKey(const String& section, const String& ident) {
    TSection* found = Find(section);
    if (found) found->DeleteKey(ident);
  }

  // Every section of that name goes, with all its lines.
  void EraseSection(const String& section) {
    const auto at = FSectionIndex.find(FoldName(section));
    if (at == FSectionIndex.end()) return;
    const String folded = at->first;
    std::erase_if(FSections, [&](const TSection& s) { return FoldName(s.name) == folded; });
    FSectionIndex.clear();
    for (size_t i = 0; i < FSections.size(); ++i) FSectionIndex.try_emplace(FoldName(FSections[i].name), i);
  }

  void ReadSection(const String& section, TStrings* strings) const {
    FillStrings(strings, [&](const auto& add) {
      if (const TSection* found = Find(section)) found->EachKey([&](const String& key, const String&) { add(key); });
    });
  }

  void ReadSections(TStrings* strings) const {
    FillStrings(strings, [&](const auto& add) {
      for (size_t i = 0; i < FSections.size(); ++i) {
        // A name once, as the first section of that name spells it.
        if (FSectionIndex.at(LookupName(FSections[i].name, false)) == i) add(FSections[i].name);
      }
    });
  }

  void ReadSectionValues(const String& section, TStrings* strings) const {
    FillStrings(strings, [&](const auto& add) {
      if (const TSection* found = Find(section))
        found->EachKey([&](const String& key, const String& raw) { add(key + u"=" + Unquote(raw)); });
    });
  }

  bool SectionExists(const String& section) const { return Find(section) != nullptr; }

 private:
  struct TSection {
    TLine header;  // the line as in the file
    String name;   // as the header gives it
    std::vector<TLine> lines;
    // The line of the first key of each folded name.
    std::unordered_map<String, size_t> keys;

    void IndexKeys() {
      keys.clear();
      keys.reserve(lines.size());
      String key;
      KeyParts parts;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (!FindKey(lines[i].text, parts)) continue;
        FoldInto(key, lines[i].text, parts.keyFrom, parts.keyTo);
        keys.try_emplace(key, i);
      }
    }

    const TLine* KeyLine(const String& ident) const {
      const auto at = keys.find(LookupName(ident, true));
      return at == keys.end() ? nullptr : &lines[at->second];
    }
    TLine* KeyLine(const String& ident) {
      return const_cast<TLine*>(static_cast<const TSection*>(this)->KeyLine(ident));
    }

    // A new key follows the last non-blank line; only blank lines move, so
    // the lines of the keys stay where the index has them.
    void AddKey(const String& name, TLine line) {
      size_t at = lines.size();
      while (at > 0 && Trim(lines[at - 1].text).empty()) --at;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
      keys.try_emplace(FoldName(name), at);
    }

    void DeleteKey(const String& ident) {
      const String folded = FoldName(Trim(ident));
      String key, raw;
      std::erase_if(lines, [&](const TLine& line) { return ParseKey(line.text, key, raw) && FoldName(key) == folded; });
      IndexKeys();
    }

    // `each(key, raw value)` for the first line of every key, in file order.
    template <typename Each>
    void EachKey(Each each) const {
      String key, raw;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (ParseKey(lines[i].text, key, raw) && keys.at(LookupName(key, false)) == i) each(key, raw);
      }
    }
  };

  const TSection* Find(const String& section) const {
    const auto at = FSectionIndex.find(LookupName(section, false));
    return at == FSectionIndex.end() ? nullptr : &FSections[at->second];
  }
  TSection* Find(const String& section) {
    return const_cast<TSection*>(static_cast<const TIniDocument*>(this)->Find(section));
  }

  // A line read, the header of a new section or a line of the last one;
  // `name` is room for the section's name.
  void AddLine(TLine line, String& name) {
    if (ParseHeader(line.text, name))
      AddSection(std::move(line), name);
    else
      LastLines().push_back(std::move(line));
  }

  TSection& AddSection(TLine header, const String& name) {
    FSectionIndex.try_emplace(FoldName(name), FSections.size());
    return FSections.emplace_back(TSection{std::move(header), name, {}, {}});
  }

  // The lines that the end of the file belongs to, and the last line of the file.
  std::vector<TLine>& LastLines() { return FSections.empty() ? FPreamble : FSections.back().lines; }
  TLine* LastLine() {
    if (!FSections.empty() && FSections.back().lines.empty()) return &FSections.back().header;
    std::vector<TLine>& lines = LastLines();
    return lines.empty() ? nullptr : &lines.back();
  }

  std::vector<TLine> FPreamble;  // the lines before the first section
  std::vector<TSection> FSections;
  // The first section of each folded name.
  std::unordered_map<String, size_t> FSectionIndex;
};

}  // namespace orv::detail

using orv::detail::TIniDocument;

// --- TCustomIniFile ---

TCustomIniFile::~TCustomIniFile() = default;

bool TCustomIniFile::SectionExists(const String& section) const {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.GetCount() > 0;
}

bool TCustomIniFile::ValueExists(const String& section, const String& ident) const {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.IndexOf(Trim(ident)) >= 0;
}

Integer TCustomIniFile::ReadInteger(const String& section, const String& ident, Integer defaultValue) const {
  return StrToIntDef(ReadString(section, ident, String()), defaultValue);
}

void TCustomIniFile::WriteInteger(const String& section, const String& ident, Integer value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const String& section, const String& ident, bool defaultValue) const {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& section, const String& ident, bool value) {
  WriteInteger(section, ident, value ? 1 : 0);
}

// --- TIniFile ---

TIniFile::TIniFile(const String& fileName) : TCustomIniFile(fileName) {}

TIniFile::~TIniFile() = default;

TIniDocument& TIniFile::Current() const {
  if (!FDocument || !(FDocument->FIdentity == IdentityOf(StringToUtf8(FFileName)))) {
    auto document = std::make_unique<TIniDocument>();
    document->Load(FFileName);
    FDocument = std::move(document);
  }
  return *FDocument;
}

void TIniFile::Store() {
  try {
    FDocument->Save(FFileName);
  } catch (...) {
    // The change did not reach the file; the next call reads the file again.
    FDocument.reset();
    throw;
  }
}

String TIniFile::ReadString(const String& section, const String& ident, const String& defaultValue) const {
  String value;
  return Current().Read(section, ident, value) ? value : defaultValue;
}

void TIniFile::WriteString(const String& section, const String& ident, const String& value) {
  CheckWritable(FFileName, section, ident, value);
  Current().Write(section, ident, value);
  Store();
}

void TIniFile::ReadSection(const String& section, TStrings* strings) const { Current().ReadSection(section, strings); }

void TIniFile::ReadSections(TStrings* strings) const { Current().ReadSections(strings); }

void TIniFile::ReadSectionValues(const String& section, TStrings* strings) const {
  Current().ReadSectionValues(section, strings);
}

void TIniFile::EraseSection(const String& section) {
  TIniDocument& document = Current();
  if (!document.SectionExists(section)) return;
  document.EraseSection(section);
  Store();
}

void TIniFile::DeleteKey(const String& section, const String& ident) {
  TIniDocument& document = Current();
  String value;
  if (!document.Read(section, ident, value)) return;
  document.DeleteKey(section, ident);
  Store();
}

bool TIniFile::SectionExists(const String& section) const { return Current().SectionExists(section); }

int TIniFile::GetCodePage() const { return Current().CodePage(); }

bool TIniFile::ValueExists(const String& section, const String& ident) const {
  return Current().ValueExists(section, ident);
}

// --- TMemIniFile ---

TMemIniFile::TMemIniFile(const String& fileName)
    : TCustomIniFile(fileName), FDocument(std::make_unique<TIniDocument>()) {
  FDocument->Load(fileName);
}

TMemIniFile::~TMemIniFile() = default;

String TMemIniFile::ReadString(const String& section, const String& ident, const String& defaultValue) const {
  String value;
  return FDocument->Read(section, ident, value) ? value : defaultValue;
}

void TMemIniFile::WriteString(const String& section, const String& ident, const String& value) {
  CheckWritable(FFileName, section, ident, value);
  FDocument->Write(section, ident, value);
}

void TMemIniFile::ReadSection(const String& section, TStrings* strings) const { FDocument->ReadSection(section, strings); }

void TMemIniFile::ReadSections(TStrings* strings) const { FDocument->ReadSections(strings); }

void TMemIniFile::ReadSectionValues(const String& section, TStrings* strings) const {
  FDocument->ReadSectionValues(section, strings);
}

void TMemIniFile::EraseSection(const String& section) { FDocument->EraseSection(section); }

void TMemIniFile::DeleteKey(const String& section, const String& ident) { FDocument->DeleteKey(section, ident); }

void TMemIniFile::UpdateFile() { FDocument->Save(FFileName); }

void TMemIniFile::SetFileBytes(std::string_view bytes) { FDocument->SetBytes(bytes); }

std::string TMemIniFile::GetFileBytes() const {
  TTextBytesEncoding encoding = FDocument->FEncoding;
  return FDocument->Bytes(encoding);
}

bool TMemIniFile::SectionExists(const String& section) const { return FDocument->SectionExists(section); }

bool TMemIniFile::ValueExists(const String& section, const String& ident) const {
  return FDocument->ValueExists(section, ident);
}

void TMemIniFile::Clear() { FDocument->Clear(); }

int TMemIniFile::GetCodePage() const { return FDocument->CodePage(); }

void TMemIniFile::ReadLinesBeyondCodePage(TStrings* strings) const { FDocument->ReadLinesBeyondCodePage(strings); }

void TMemIniFile::GetStrings(TStrings* list) const { FDocument->GetStrings(list); }

void TMemIniFile::SetStrings(const TStrings* list) { FDocument->SetStrings(list); }

void TMemIniFile::Rename(const String& fileName, bool reload) {
  FFileName = fileName;
  if (reload) FDocument->Load(fileName);
}

// --- floating-point values and dates, in the text of the format settings ---

namespace {
// The stored text converted by `convert`; the default when missing or not convertible.
template <typename Convert>
double ReadConverted(const TCustomIniFile& ini, const String& section, const String& ident, double defaultValue,
                     Convert convert) {
  const String text = ini.ReadString(section, ident, String());
  double value = defaultValue;
  if (text.empty() || !convert(text, value)) return defaultValue;
  return value;
}
}  // namespace

double TCustomIniFile::ReadFloat(const String& section, const String& ident, double defaultValue) const {
  return ReadConverted(*this, section, ident, defaultValue,
                       [](const String& s, double& v) { return TryStrToFloat(s, v); });
}

void TCustomIniFile::WriteFloat(const String& section, const String& ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

TDateTime TCustomIniFile::ReadDate(const String& section, const String& ident, TDateTime defaultValue) const {
  return ReadConverted(*this, section, ident, defaultValue,
                       [](const String& s, double& v) { return TryStrToDate(s, v); });
}

TDateTime TCustomIniFile::ReadTime(const String& section, const String& ident, TDateTime defaultValue) const {
  return ReadConverted(*this, section, ident, defaultValue,
                       [](const String& s, double& v) { return TryStrToTime(s, v); });
}

TDateTime TCustomIniFile::ReadDateTime(const String& section, const String& ident, TDateTime defaultValue) const {
  return ReadConverted(*this, section, ident, defaultValue,
                       [](const String& s, double& v) { return TryStrToDateTime(s, v); });
}

void TCustomIniFile::WriteDate(const String& section, const String& ident, TDateTime value) {
  WriteString(section, ident, DateToStr(value));
}

void TCustomIniFile::WriteTime(const String& section, const String& ident, TDateTime value) {
  WriteString(section, ident, TimeToStr(value));
}

void TCustomIniFile::WriteDateTime(const String& section, const String& ident, TDateTime value) {
  WriteString(section, ident, DateTimeToStr(value));
}
