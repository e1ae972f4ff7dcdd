// dBASE tables: the header and field descriptors, records of fixed length
// with a deletion flag, memo texts in the .dbt file beside the table (blocks
// of 512 bytes ended by 0x1A in the older format, blocks with a length
// header in the newer one) or, in the other dialect's tables, in the .fpt
// file (big-endian: a header with the next free block and the block size,
// each memo a block of its type and length), texts in the code page the
// language driver names.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/data/DBConsts.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/data/DBLocalJournal.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

struct TDriverPage {
  std::uint8_t Driver;
  int CodePage;
};
// The language drivers and their code pages; the first of a code page names it in a new table.
constexpr TDriverPage kDriverPages[] = {
    {0x03, 1252}, {0x01, 437}, {0x02, 850}, {0x64, 852}, {0x65, 866}, {0x66, 865}, {0x67, 861}, {0x6A, 737},
    {0x6B, 857},  {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0x7D, 1255}, {0x7E, 1256}, {0x57, 1252},
    {0x58, 1252}, {0x59, 1252}, {0x08, 865}, {0x09, 437}, {0x0A, 850}, {0x0B, 437}, {0x0D, 437}, {0x0E, 850},
    {0x0F, 437},  {0x10, 850}, {0x11, 437}, {0x12, 850}, {0x14, 850}, {0x15, 437}, {0x16, 850}, {0x17, 865},
    {0x18, 437},  {0x19, 437}, {0x1A, 850}, {0x1B, 437}, {0x1C, 863}, {0x1D, 850}, {0x1F, 852}, {0x22, 852},
    {0x23, 852},  {0x24, 860}, {0x25, 850}, {0x26, 866}, {0x37, 850}, {0x40, 852}, {0x50, 874}, {0x7C, 874},
};

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kLevel7Header = 68;
constexpr std::size_t kLevel7Descriptor = 48;
constexpr char kDeletedMark = '*';
constexpr std::uint32_t kOldMemoBlock = 512;
// The most a writer puts into one write of many records or memo blocks.
constexpr std::size_t kWritePiece = 64 * 1024;

[[noreturn]] void Damaged(const String& name, const String& what) {
  RaiseEngineError(EngineErrorNotADatabase, name + u": " + what);
}

std::uint32_t Le32(std::string_view d, std::size_t at) {
  return static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8 |
         static_cast<std::uint8_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(d[at + 3])) << 24;
}
std::uint16_t Le16(std::string_view d, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8);
}
void PutLe32(std::string& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
}

bool HasNewMemos(std::uint8_t version) { return version == 0x8B || version == 0x8C || version == 0x8E; }
// The newer dBASE tables (level 7): a longer header, field descriptors of 48 bytes.
bool IsLevel7(std::uint8_t version) { return version == 0x04 || version == 0x8C; }
// Tables whose memos are in an .fpt file; their memo fields hold the block in
// ten digits, or (length 4) as a binary number.
bool HasFptMemos(std::uint8_t version) { return version == 0xF5 || version == 0x30 || version == 0x31 || version == 0x32; }

constexpr std::uint32_t kFptHeader = 512;
constexpr std::uint32_t kFptBlock = 64;
constexpr std::uint32_t kFptText = 1;

std::uint32_t Be32(std::string_view d, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(d[at])) << 24 | static_cast<std::uint8_t>(d[at + 1]) << 16 |
         static_cast<std::uint8_t>(d[at + 2]) << 8 | static_cast<std::uint8_t>(d[at + 3]);
}
void PutBe32(std::string& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(v >> (8 * (3 - i)));
}
// The block size an .fpt header names; 0 for a header that names none.
std::uint32_t FptBlockSize(std::string_view memo) {
  if (memo.size() < 8) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(memo[6]) << 8 | static_cast<std::uint8_t>(memo[7]));
}
// A text memo's block in an .fpt file, padded to whole blocks.
std::string FptBlock(const std::string& text, std::uint32_t blockSize) {
  std::string block(8, '\0');
  PutBe32(block, 0, kFptText);
  PutBe32(block, 4, static_cast<std::uint32_t>(text.size()));
  block += text;
  block.resize((block.size() + blockSize - 1) / blockSize * blockSize, '\0');
  return block;
}
// The header of a new .fpt file: the first free block after it, and the block size.
std::string FptHeader(std::uint32_t blockSize) {
  std::string head(kFptHeader, '\0');
  PutBe32(head, 0, (kFptHeader + blockSize - 1) / blockSize);
  head[6] = static_cast<char>(blockSize >> 8);
  head[7] = static_cast<char>(blockSize & 0xFF);
  return head;
}

String IconvName(int codePage) { return u"CP" + IntToStr(codePage); }

// A field's bytes without the blanks around them (and the zeros after them).
std::string_view TrimmedBytes(std::string_view bytes) {
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\0')) --end;
  std::size_t start = 0;
  while (start < end && bytes[start] == ' ') ++start;
  return bytes.substr(start, end - start);
}

String Trimmed(std::string_view bytes) {
  const std::string_view kept = TrimmedBytes(bytes);
  return String(kept.begin(), kept.end());
}

// A number field of more digits than a float holds: its values are exact decimals.
bool ExactNumber(const TLocalField& f) {
  return (f.Type == 'N' || f.Type == 'F') && f.Length - (f.Decimals > 0 ? 1 : 0) > 15;
}

// The mirror's declaration of a dBASE field; the binary types only in the
// other dialect's tables; empty for a type the engine does not write.
String DeclaredOf(const TLocalField& f, bool binaryTypes) {
  // An exact number's column has no numeric affinity ("BLOB"), where SQLite
  // would keep 15 digits of a long number: it holds whole numbers and floats
  // as such, a longer decimal as its text.
  if (ExactNumber(f))
    return u"DECIMAL BLOB(" + IntToStr(f.Length - (f.Decimals > 0 ? 1 : 0)) + u"," + IntToStr(f.Decimals) + u")";
  switch (f.Type) {
    case 'C': return u"VARCHAR(" + IntToStr(f.Length) + u")";
    case 'N':
      if (f.Decimals == 0 && f.Length <= 4) return u"SMALLINT";
      if (f.Decimals == 0 && f.Length <= 9) return u"INTEGER";
      return u"DOUBLE";
    case 'F': return u"DOUBLE";
    case 'L': return u"BOOLEAN";
    case 'D': return u"DATE";
    case 'M': return u"MEMO";
  }
  if (!binaryTypes) return String();
  switch (f.Type) {
    case 'I': return f.Length == 4 ? u"INTEGER" : u"";
    case 'Y': return f.Length == 8 ? u"MONEY" : u"";
    case 'T': return f.Length == 8 ? u"DATETIME" : u"";
    case 'B': return f.Length == 8 ? u"DOUBLE" : u"";
  }
  return String();
}

bool IsVfp(std::uint8_t version) { return version == 0x30 || version == 0x31 || version == 0x32; }

std::int64_t Le64(std::string_view d, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(d[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int64_t>(v);
}
void PutLe64(std::string& d, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) d[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// The other dialect's date and time: the Julian day number and the milliseconds of the day.
constexpr std::int64_t kJulianDayOfZeroDate = 2415019;  // 30 December 1899

TDataValue DecodeDateTime(std::string_view raw) {
  const std::int64_t day = static_cast<std::int32_t>(Le32(raw, 0));
  const std::int64_t ms = static_cast<std::int32_t>(Le32(raw, 4));
  if (day == 0 && ms == 0) return TDataValue();
  if (day < 1721426 || day > 5373484 || ms < 0 || ms >= 86400000) return TDataValue::Unread(u"T " + IntToStr(day) + u" " + IntToStr(ms));
  WORD y, m, d;
  ::DecodeDate(static_cast<TDateTime>(day - kJulianDayOfZeroDate), y, m, d);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02d:%02d:%02d", unsigned{y}, unsigned{m}, unsigned{d},
                static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60));
  String text = Utf8ToString(buffer);
  if (ms % 1000 != 0) {
    std::snprintf(buffer, sizeof buffer, ".%03d", static_cast<int>(ms % 1000));
    text += Utf8ToString(buffer);
  }
  return TDataValue(text);
}

TDataValue DecodeNumber(std::string_view bytes, const TLocalField& f) {
  const std::string_view trimmed = TrimmedBytes(bytes);
  if (trimmed.empty()) return TDataValue();
  // A whole number of a field that holds whole numbers, as most are: its digits read as they stand.
  const std::size_t first = trimmed[0] == '-' ? 1 : 0;
  if (trimmed.size() > first && trimmed.size() - first <= 15 && f.Decimals == 0 && !ExactNumber(f) &&
      f.Declared != u"DOUBLE" &&
      std::all_of(trimmed.begin() + static_cast<std::ptrdiff_t>(first), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    Int64 v = 0;
    for (std::size_t i = first; i < trimmed.size(); ++i) v = v * 10 + (trimmed[i] - '0');
    return TDataValue(first ? -v : v);
  }
  // Digits with a point, fifteen at most, as most numbers of places are:
  // the whole number of the digits divided by the power of ten of the
  // places, both exact in a double, is the one double nearest the number,
  // which strtod reads too.
  if (!ExactNumber(f)) {
    static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    Int64 whole = 0;
    int digits = 0, places = -1;
    std::size_t i = first;
    for (; i < trimmed.size(); ++i) {
      const char c = trimmed[i];
      if (c >= '0' && c <= '9') {
        whole = whole * 10 + (c - '0');
        ++digits;
        if (places >= 0) ++places;
      } else if (c == '.' && places < 0) {
        places = 0;
      } else {
        break;
      }
      if (digits > 15) break;
    }
    if (i == trimmed.size() && digits > 0) {
      const double magnitude = static_cast<double>(whole) / kTens[places > 0 ? places : 0];
      const double v = first ? -magnitude : magnitude;
      if (f.Declared != u"DOUBLE" && std::floor(v) == v && std::fabs(v) < 1e15) return TDataValue(static_cast<Int64>(v));
      return TDataValue(v);
    }
  }
  char buffer[256];
  std::string ascii;
  const char* digits = buffer;
  if (trimmed.size() < sizeof buffer) {
    std::memcpy(buffer, trimmed.data(), trimmed.size());
    buffer[trimmed.size()] = '\0';
  } else {
    ascii.assign(trimmed);
    digits = ascii.c_str();
  }
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(digits, &end);
  if (end == digits || *end != '\0' || !std::isfinite(v)) return TDataValue::Unread(String(trimmed.begin(), trimmed.end()));
  if (ExactNumber(f)) {
    const String text(trimmed.begin(), trimmed.end());
    String canonical;
    if (!DecimalFromText(text, u'.', canonical)) return TDataValue::Unread(text);
    return LocalDecimalValue(canonical);
  }
  if (f.Declared != u"DOUBLE" && std::floor(v) == v && std::fabs(v) < 1e15) return TDataValue(static_cast<Int64>(v));
  return TDataValue(v);
}

TDataValue DecodeDate(std::string_view bytes) {
  const std::string_view digits = TrimmedBytes(bytes);
  if (digits.empty()) return TDataValue();
  if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return TDataValue::Unread(String(digits.begin(), digits.end()));
  const auto number = [&](std::size_t at, std::size_t count) {
    int n = 0;
    for (std::size_t i = at; i < at + count; ++i) n = n * 10 + (digits[i] - '0');
    return n;
  };
  TDateTime date;
  if (!TryEncodeDate(number(0, 4), number(4, 2), number(6, 2), date)) return TDataValue::Unread(String(digits.begin(), digits.end()));
  const Char iso[] = {Char(digits[0]), Char(digits[1]), Char(digits[2]), Char(digits[3]), u'-', Char(digits[4]),
                      Char(digits[5]), u'-', Char(digits[6]), Char(digits[7])};
  return TDataValue(String(iso, std::size(iso)));
}

// The memo text of a block; empty for block 0 or one beyond the file.
std::string ReadMemo(std::string_view memo, std::uint32_t block, std::uint8_t version, const String& name) {
  if (block == 0 || memo.empty()) return std::string();
  if (HasFptMemos(version)) {
    const std::uint32_t size = FptBlockSize(memo);
    if (memo.size() < kFptHeader || size == 0) Damaged(name, u"Kopf der Memodatei (.fpt) ist beschädigt");
    const std::uint64_t at = std::uint64_t{block} * size;
    if (at < kFptHeader || at + 8 > memo.size())
      Damaged(name, u"Memoblock " + IntToStr(static_cast<Int64>(block)) + u" fehlt");
    const std::uint32_t length = Be32(memo, at + 4);
    if (at + 8 + length > memo.size())
      Damaged(name, u"Memoblock " + IntToStr(static_cast<Int64>(block)) + u" ist beschädigt");
    return std::string(memo.substr(at + 8, length));
  }
  const bool newFormat = HasNewMemos(version);
  std::uint32_t blockSize = kOldMemoBlock;
  if (newFormat && memo.size() >= 22) {
    const std::uint16_t size = Le16(memo, 20);
    if (size >= 64 && size % 64 == 0) blockSize = size;
  }
  const std::uint64_t at = std::uint64_t{block} * blockSize;
  if (at >= memo.size()) Damaged(name, u"Memoblock " + IntToStr(static_cast<Int64>(block)) + u" fehlt");
  if (newFormat && at + 8 <= memo.size() && Le32(memo, at) == 0x0008FFFF) {
    const std::uint32_t length = Le32(memo, at + 4);
    if (length < 8 || at + length > memo.size()) Damaged(name, u"Memoblock " + IntToStr(static_cast<Int64>(block)) + u" ist beschädigt");
    return std::string(memo.substr(at + 8, length - 8));
  }
  const std::size_t end = memo.find('\x1A', at);
  return std::string(memo.substr(at, (end == std::string_view::npos ? memo.size() : end) - at));
}

std::string ReadWholeFile(const std::string& path, bool mustExist, const String& name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (!mustExist) return std::string();
    RaiseEngineError(EngineErrorTableNotFound, name);
  }
  // Read in one piece where the file tells its size (a device or a pipe is read to its end).
  std::string data;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size > 0 && in) {
    data.resize(static_cast<std::size_t>(size));
    in.read(data.data(), size);
    data.resize(static_cast<std::size_t>(in.gcount()));
  }
  in.clear(in.rdstate() & ~std::ios::failbit);
  data.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) RaiseEngineError(EngineErrorNotADatabase, name + u": Lesefehler");
  return data;
}

std::string MemoPathOf(const std::string& path, std::uint8_t version) {
  return FileBesideTable(path, HasFptMemos(version) ? ".fpt" : ".dbt");
}

// Whether a field holds the number of a block of the memo file: a memo, or a
// picture, OLE object or binary block the engine keeps as it is.
bool NamesMemoBlock(const TLocalTable& t, const TLocalField& f) {
  if (f.Length != 10 && !(f.Length == 4 && HasFptMemos(t.Version))) return false;
  if (f.Type == 'M') return true;
  if (!f.Kept) return false;
  return HasFptMemos(t.Version) ? (f.Type == 'G' || f.Type == 'P' || f.Type == 'W') : (f.Type == 'B' || f.Type == 'G');
}

bool HasMemoField(const TLocalTable& t) {
  return std::any_of(t.Fields.begin(), t.Fields.end(), [&](const TLocalField& f) { return NamesMemoBlock(t, f); });
}

// The memo block a field names (0 for none); false for digits that name no block.
bool MemoBlockOf(const TLocalField& f, std::string_view raw, std::uint32_t& block) {
  block = 0;
  if (f.Length == 4) {
    block = Le32(raw, 0);
    return true;
  }
  const String digits = Trimmed(raw);
  Int64 n = 0;
  if (digits.empty()) return true;
  if (!TryStrToInt64(digits, n) || n < 0 || n > 0xFFFFFFFF) return false;
  block = static_cast<std::uint32_t>(n);
  return true;
}

[[noreturn]] void RefuseKeptField(const TLocalField& f) {
  RaiseEngineError(EngineErrorReadOnly,
                   Format(u"Das Feld '%s' (Typ '%s') kann nicht geschrieben werden",
                          {f.Name, String(1, static_cast<Char>(static_cast<unsigned char>(f.Type)))}));
}

// A decimal as a field's text: rounded to its places, and as many of them.
String FixedDecimal(const String& canonical, int decimals) {
  String text = RoundDecimal(canonical, decimals);
  if (decimals <= 0) return text;
  std::size_t point = text.find(u'.');
  if (point == String::npos) {
    text += u'.';
    point = text.size() - 1;
  }
  text.append(static_cast<std::size_t>(decimals) - (text.size() - point - 1), u'0');
  return text;
}

// A stored value that is no text, as text.
String ValueText(const TDataValue& v) {
  if (v.IsString()) return v.Str();
  if (v.IsInt()) return IntToStr(v.Int());
  if (v.IsBool()) return v.Bool() ? u"1" : u"0";
  if (v.IsDecimal()) return v.DecimalText();
  if (v.IsFloat()) return DecimalFromFloat(v.Float());
  return String();
}

bool AsciiToFloat(const String& text, double& value) {
  const std::string ascii = StringToUtf8(Trim(text));
  if (ascii.empty()) return false;
  char* end = nullptr;
  value = std::strtod(ascii.c_str(), &end);
  return *end == '\0' && std::isfinite(value);
}

String FixedText(double v, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  return Utf8ToString(buffer);
}

}  // namespace

TDataValue LocalDecimalValue(const String& canonical) {
  Int64 n = 0;
  if (TryStrToInt64(canonical, n)) return TDataValue(n);
  if (DecimalSignificantDigits(canonical) <= 15) return TDataValue(std::strtod(StringToUtf8(canonical).c_str(), nullptr));
  return TDataValue::Decimal(canonical);
}

String LocalDecimalText(const TDataValue& v, const String& fieldName) {
  String canonical;
  if (v.IsDecimal()) return v.DecimalText();
  if (v.IsInt()) return IntToStr(v.Int());
  if (!v.IsString()) return DecimalFromFloat(v.ToFloat());
  if (!DecimalFromText(Trim(v.Str()), u'.', canonical))
    RaiseEngineError(EngineErrorInvalidParameter, Format(u"'%s' ist keine Zahl für das Feld '%s'", {v.Str(), fieldName}));
  return canonical;
}

int DbfCodePageOfDriver(std::uint8_t driver) {
  for (const auto& p : kDriverPages)
    if (p.Driver == driver) return p.CodePage;
  return 0;
}

std::uint8_t DbfDriverOfCodePage(int codePage) {
  for (const auto& p : kDriverPages)
    if (p.CodePage == codePage) return p.Driver;
  return 0;
}

// A table without a code page mark is in the user's ANSI code page; one that
// names 1252 stays in it, whoever reads it.
String DecodeCodePage(std::string_view bytes, int codePage) {
  if (codePage == 0) return AnsiToString(bytes);
  if (codePage == 1252) return CodePageToString(bytes, 1252);
  iconv_t cd = iconv_open("UTF-8", StringToUtf8(IconvName(codePage)).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return AnsiToString(bytes);
  std::string out(bytes.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(bytes.data());
  std::size_t srcLeft = bytes.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    // A byte the code page leaves undefined reads as the replacement character.
    static const char kReplacement[] = "\xEF\xBF\xBD";
    if (dstLeft < 3) break;
    std::memcpy(dst, kReplacement, 3);
    dst += 3;
    dstLeft -= 3;
    ++src;
    --srcLeft;
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return Utf8ToString(out);
}

std::string EncodeCodePage(const String& text, int codePage, const String& fieldName) {
  auto refuse = [&](Char c) {
    RaiseEngineError(EngineErrorInvalidParameter,
                     Format(u"Das Zeichen '%s' im Feld '%s' gibt es in der Codepage %d der Tabelle nicht",
                            {String(1, c), fieldName, codePage ? codePage : AnsiCodePage()}));
  };
  if (codePage == 1252 || codePage == 0) {
    std::string out;
    out.reserve(text.size());
    for (Char c : text) {
      const int b = codePage == 0 ? CharToAnsi(c) : CharToCodePage(c, 1252);
      if (b < 0) refuse(c);
      out += static_cast<char>(b);
    }
    return out;
  }
  iconv_t cd = iconv_open(StringToUtf8(IconvName(codePage)).c_str(), "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1))
    RaiseEngineError(EngineErrorNotSupported, u"Codepage " + IntToStr(codePage));
  std::string in(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  std::string out(text.size() * 4 + 4, '\0');
  char* src = in.data();
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || rc > 0) {
    // iconv stops at the character it cannot convert (or counts the ones it replaced).
    const std::size_t at = (in.size() - srcLeft) / 2;
    refuse(at < text.size() ? text[at] : u'?');
  }
  out.resize(out.size() - dstLeft);
  return out;
}

namespace {

// Where a field's null flag is: its byte in the record, and its bit there.
std::pair<std::size_t, char> NullFlagOf(const TLocalTable& table, const TLocalField& f) {
  return {static_cast<std::size_t>(table.NullFlagsOffset + f.NullBit / 8), static_cast<char>(1u << (f.NullBit % 8))};
}

// A field's value in a record; `memo` answers the bytes of a memo block (never block 0).
TDataValue DecodeDbfField(const TLocalTable& table, const TLocalField& f, std::string_view rec,
                          const std::function<std::string(std::uint32_t)>& memo) {
  const std::string_view raw = rec.substr(static_cast<std::size_t>(f.Offset), static_cast<std::size_t>(f.Length));
  if (f.NullBit >= 0) {
    const auto [at, bit] = NullFlagOf(table, f);
    if (rec[at] & bit) return TDataValue();
  }
  if (f.Kept) {
    if (NamesMemoBlock(table, f)) {
      std::uint32_t block = 0;
      if (!MemoBlockOf(f, raw, block)) return TDataValue::Unread(Trimmed(raw));
      if (block == 0) return TDataValue();
      const std::string bytes = memo(block);
      return TDataValue(TBytes(bytes.begin(), bytes.end()));
    }
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return c == ' ' || c == '\0'; })) return TDataValue();
    return TDataValue(TBytes(raw.begin(), raw.end()));
  }
  switch (f.Type) {
    case 'C': {
      std::size_t end = raw.size();
      while (end > 0 && (raw[end - 1] == ' ' || raw[end - 1] == '\0')) --end;
      return TDataValue(DecodeCodePage(raw.substr(0, end), table.CodePage));
    }
    case 'N':
    case 'F': return DecodeNumber(raw, f);
    case 'L': {
      const char c = raw.empty() ? ' ' : raw[0];
      if (std::strchr("TtYy", c) && c) return TDataValue(Int64{1});
      if (std::strchr("FfNn", c) && c) return TDataValue(Int64{0});
      return TDataValue();
    }
    case 'D': return DecodeDate(raw);
    case 'I': return TDataValue(static_cast<Int64>(static_cast<std::int32_t>(Le32(raw, 0))));
    case 'Y': return TDataValue(static_cast<double>(Le64(raw, 0)) / 10000.0);
    case 'B': {
      double d = 0;
      const std::uint64_t bits = static_cast<std::uint64_t>(Le64(raw, 0));
      std::memcpy(&d, &bits, sizeof d);
      return std::isfinite(d) ? TDataValue(d) : TDataValue();
    }
    case 'T': return DecodeDateTime(raw);
    case 'M': {
      std::uint32_t block = 0;
      if (!MemoBlockOf(f, raw, block)) return TDataValue::Unread(Trimmed(raw));
      if (block == 0) return TDataValue();
      // An empty memo is no memo, as the engine writes it (no block): one
      // that names an empty block (as other programs write it) reads the same.
      const std::string text = memo(block);
      if (text.empty()) return TDataValue();
      return TDataValue(DecodeCodePage(text, table.CodePage));
    }
  }
  return TDataValue();
}

// A record's values.
void DecodeDbfRecord(const TLocalTable& table, std::string_view rec,
                     const std::function<std::string(std::uint32_t)>& memo, std::vector<TDataValue>& values) {
  values.clear();
  for (const TLocalField& f : table.Fields) values.push_back(DecodeDbfField(table, f, rec, memo));
}

}  // namespace

namespace {

// A table's header and fields, without its rows.
// `fileSize`: the file's, where `data` holds its first bytes only.
void ParseDbfHeader(std::string_view data, std::string_view memo, const String& name, TLocalTable& table,
                    std::uint64_t fileSize = 0) {
  if (fileSize == 0) fileSize = data.size();
  table = TLocalTable();
  table.Format = TLocalFormat::Dbf;
  if (data.size() < kHeaderSize + 1) Damaged(name, u"keine dBASE-Tabelle (zu kurz)");
  table.Version = static_cast<std::uint8_t>(data[0]);
  const std::uint8_t level = table.Version & 0x07;
  if (level != 3 && level != 4 && !IsVfp(table.Version) && table.Version != 0xF5)
    Damaged(name, Format(u"keine dBASE-Tabelle (Kennung %d)", {static_cast<int>(table.Version)}));
  table.FileRecords = Le32(data, 4);
  const std::uint16_t headerLength = Le16(data, 8);
  const std::uint16_t recordLength = Le16(data, 10);
  table.LanguageDriver = static_cast<std::uint8_t>(data[29]);
  // 0 where the table has no mark: the user's ANSI code page.
  table.CodePage = DbfCodePageOfDriver(table.LanguageDriver);
  // The newer tables name their language driver after the header, then
  // describe each field in 48 bytes: its name in 32, its type, length and
  // places after it.
  const bool level7 = IsLevel7(table.Version);
  const std::size_t descriptorsAt = level7 ? kLevel7Header : kHeaderSize;
  const std::size_t descriptorSize = level7 ? kLevel7Descriptor : kDescriptorSize;
  const std::size_t nameSize = level7 ? 32 : 11, typeAt = level7 ? 32 : 11, lengthAt = level7 ? 33 : 16;
  if (headerLength < descriptorsAt + 1 || headerLength > data.size() || headerLength > fileSize || recordLength < 1)
    Damaged(name, u"Kopf der Tabelle ist beschädigt");
  // The field descriptors up to the 0x0D mark.
  std::uint32_t offset = 1;
  int nullBits = 0;
  for (std::size_t at = descriptorsAt; at + 1 <= headerLength && data[at] != '\x0D'; at += descriptorSize) {
    if (at + descriptorSize > headerLength) Damaged(name, u"Felddefinition ist beschädigt");
    TLocalField f;
    std::string_view rawName = data.substr(at, nameSize);
    rawName = rawName.substr(0, rawName.find('\0'));
    while (!rawName.empty() && rawName.back() == ' ') rawName.remove_suffix(1);
    f.Name = DecodeCodePage(rawName, table.CodePage);
    f.Type = static_cast<char>(std::toupper(static_cast<unsigned char>(data[at + typeAt])));
    f.Length = static_cast<std::uint8_t>(data[at + lengthAt]);
    f.Decimals = static_cast<std::uint8_t>(data[at + lengthAt + 1]);
    if (f.Type == 'C') f.Length |= static_cast<std::uint8_t>(data[at + lengthAt + 1]) << 8, f.Decimals = 0;
    if (f.Name.empty() || f.Length == 0) Damaged(name, u"Felddefinition ist beschädigt");
    f.Offset = static_cast<int>(offset);
    // The other dialect's hidden field of null flags: one bit for each field that may be Null.
    if (IsVfp(table.Version) && f.Type == '0') {
      if (table.NullFlagsLength != 0) Damaged(name, u"Felddefinition ist beschädigt");
      table.NullFlagsOffset = f.Offset;
      table.NullFlagsLength = f.Length;
      offset += f.Length;
      if (offset > recordLength) Damaged(name, u"Felder sind länger als der Datensatz");
      continue;
    }
    if (IsVfp(table.Version) && (static_cast<std::uint8_t>(data[at + 18]) & 0x02)) f.NullBit = nullBits++;
    f.Declared = DeclaredOf(f, IsVfp(table.Version));
    // A memo whose block number is neither ten digits nor four bytes is kept as it is too.
    if (f.Declared.empty() || (f.Type == 'M' && f.Length != 10 && !(f.Length == 4 && HasFptMemos(table.Version)))) {
      f.Kept = true;
      f.Declared = u"BLOB";
    }
    offset += f.Length;
    if (offset > recordLength) Damaged(name, u"Felder sind länger als der Datensatz");
    table.Fields.push_back(std::move(f));
  }
  if (table.Fields.empty()) Damaged(name, u"Tabelle ohne Felder");
  if (nullBits > table.NullFlagsLength * 8) Damaged(name, u"das Feld der Null-Kennungen fehlt oder ist zu kurz");
  table.HeaderLength = headerLength;
  table.RecordLength = recordLength;
  const std::uint64_t need = headerLength + std::uint64_t{table.FileRecords} * recordLength;
  if (need > fileSize) Damaged(name, u"Datei ist kürzer als ihre Datensätze (abgeschnitten)");
  if (HasMemoField(table) && memo.empty() && HasFptMemos(table.Version)) Damaged(name, u"die Memodatei (.fpt) fehlt");
  if (HasMemoField(table) && memo.empty() && (table.Version & 0x80) && !HasFptMemos(table.Version))
    Damaged(name, u"die Memodatei (.dbt) fehlt");
}

// Each live record's number and values, in the file's order.
void ForEachDbfRecord(std::string_view data, std::string_view memo, const String& name, const TLocalTable& table,
                      const std::function<void(std::uint32_t, std::vector<TDataValue>&)>& row) {
  const std::function<std::string(std::uint32_t)> readMemo = [&](std::uint32_t block) {
    return ReadMemo(memo, block, table.Version, name);
  };
  std::vector<TDataValue> values;
  for (std::uint32_t r = 0; r < table.FileRecords; ++r) {
    const std::string_view rec = data.substr(table.HeaderLength + std::size_t{r} * table.RecordLength, table.RecordLength);
    if (rec[0] == kDeletedMark) continue;
    values.reserve(table.Fields.size());
    DecodeDbfRecord(table, rec, readMemo, values);
    row(r + 1, values);
  }
}

// A table file's bytes and its memo file's.
// The memo file of the table at `p` whose file holds `data` (empty where its version keeps none).
std::string ReadDbfMemo(const std::string& p, std::string_view data, const String& path) {
  const std::uint8_t version = data.empty() ? 0 : static_cast<std::uint8_t>(data[0]);
  if ((version & 0x80) || HasFptMemos(version)) return ReadWholeFile(MemoPathOf(p, version), false, path);
  return std::string();
}

void ReadDbfFiles(const String& path, std::string& data, std::string& memo) {
  const std::string p = StringToUtf8(path);
  data = ReadWholeFile(p, true, path);
  memo = ReadDbfMemo(p, data, path);
}

}  // namespace

void ParseDbf(std::string_view data, std::string_view memo, const String& name, TLocalTable& table) {
  ParseDbfHeader(data, memo, name, table);
  table.Rows.reserve(table.FileRecords);
  ForEachDbfRecord(data, memo, name, table,
                   [&](std::uint32_t recno, std::vector<TDataValue>& values) { table.Rows.emplace_back(recno, std::move(values)); });
}

void ReadDbfFile(const String& path, TLocalTable& table) {
  std::string data, memo;
  ReadDbfFiles(path, data, memo);
  ParseDbf(data, memo, path, table);
}

void ReadDbfHeader(const String& path, TLocalTable& table) {
  const std::string p = StringToUtf8(path);
  std::ifstream in(p, std::ios::binary | std::ios::ate);
  if (!in) RaiseEngineError(EngineErrorTableNotFound, path);
  const std::uint64_t size = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
  // The header's length stands in its first bytes.
  std::string data(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderSize)), '\0');
  in.seekg(0);
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  if (data.size() >= kHeaderSize) {
    data.resize(std::min<std::uint64_t>(size, Le16(data, 8)) + 1);
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(in.gcount()));
  }
  // Only whether the memo file is there counts here.
  const std::uint8_t version = data.empty() ? 0 : static_cast<std::uint8_t>(data[0]);
  std::error_code ec;
  const std::string memoPath = MemoPathOf(p, version);
  const std::string memo = ((version & 0x80) || HasFptMemos(version)) && std::filesystem::file_size(memoPath, ec) > 0 && !ec
                               ? std::string(1, '\0')
                               : std::string();
  ParseDbfHeader(data, memo, path, table, size);
}

namespace {
// Large pages are asked for where an array takes at least half of one.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kLargeFrom = kLargePage / 2;
}  // namespace

void* AllocateLarge(std::size_t bytes) {
  if (bytes < kLargeFrom) return ::operator new(bytes);
  const std::size_t size = (bytes + kLargePage - 1) & ~(kLargePage - 1);
  void* at = std::aligned_alloc(kLargePage, size);
  if (!at) throw std::bad_alloc();
  ::madvise(at, size, MADV_HUGEPAGE);
  return at;
}

void FreeLarge(void* at, std::size_t bytes) {
  if (bytes < kLargeFrom)
    ::operator delete(at);
  else
    std::free(at);
}

TDbfFileRecords::TDbfFileRecords(const String& path, TLocalTable& table, const std::function<TScan(const TLocalTable&)>& start,
                                 std::string* copy)
    : FPath(path), FTable(table) {
  if (copy) copy->clear();
  const std::string p = StringToUtf8(path);
  // A file of a size it tells is read in one piece into the large pages; another (a pipe) to its end.
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  bool whole = false, asked = false;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && start) {
    try {
      if (Scan(fd, static_cast<std::uint64_t>(st.st_size), table, start, asked, copy)) {
        ::close(fd);
        return;
      }
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    FData.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < FData.size()) {
      const ssize_t n = ::read(fd, FData.data() + done, FData.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    whole = done == FData.size();
  }
  if (fd >= 0) ::close(fd);
  std::string data;
  if (!whole) {
    ReadDbfFiles(path, data, FMemo);
    FData.assign(data.begin(), data.end());
  } else {
    FMemo = ReadDbfMemo(p, std::string_view(FData.data(), FData.size()), path);
  }
  if (copy) copy->assign(FData.data(), FData.size());
  ParseDbfHeader(std::string_view(FData.data(), FData.size()), FMemo, path, table);
  // A scan asked for sees the records of the file read whole.
  if (const TScan scan = start && !asked ? start(table) : TScan()) {
    for (std::uint32_t recno = 1; recno <= table.FileRecords; ++recno)
      if (const std::string_view bytes = Live(recno); !bytes.empty()) scan(recno, bytes);
  }
}

bool TDbfFileRecords::Scan(int fd, std::uint64_t size, TLocalTable& table, const std::function<TScan(const TLocalTable&)>& start,
                           bool& asked, std::string* copy) {
  // The first piece holds the header (at most 64 KB) whole.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(size, kPiece)), '\0');
  const auto readAt = [&](std::uint64_t at, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd, piece.data() + done, length - done, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
  if (!readAt(0, piece.size())) return false;
  // The copy asked for: the first piece, each piece of records where it stands, and what follows them.
  const auto copied = [&](std::uint64_t at, std::size_t length) {
    if (copy) copy->replace(static_cast<std::size_t>(at), length, piece, 0, length);
  };
  if (copy) copy->assign(static_cast<std::size_t>(size), '\0');
  copied(0, piece.size());
  const std::string p = StringToUtf8(FPath);
  FMemo = ReadDbfMemo(p, piece, FPath);
  ParseDbfHeader(piece, FMemo, FPath, table, size);
  asked = true;
  const TScan scan = start(table);
  if (!scan) return false;
  // Whole records a piece at a time: the file's bytes are not held, only those of the records kept.
  const std::size_t length = table.RecordLength;
  const std::uint32_t perPiece =
      std::min(table.FileRecords, static_cast<std::uint32_t>(std::max<std::size_t>(1, kPiece / length)));
  piece.resize(std::size_t{perPiece} * length);
  char* into = nullptr;
  std::size_t room = 0;
  for (std::uint32_t first = 1; first <= table.FileRecords;) {
    const std::uint32_t n = std::min(perPiece, table.FileRecords - first + 1);
    // The header counted the records against the file's size as it was opened: one cut short since is damaged.
    if (!readAt(table.HeaderLength + std::uint64_t{first - 1} * length, std::size_t{n} * length))
      Damaged(FPath, u"Datei ist kürzer als ihre Datensätze (abgeschnitten)");
    copied(table.HeaderLength + std::uint64_t{first - 1} * length, std::size_t{n} * length);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::string_view rec(piece.data() + std::size_t{i} * length, length);
      if (rec[0] == kDeletedMark || !scan(first + i, rec)) continue;
      if (room < length) {
        // A block for as many of the records left as a piece of the file holds.
        room = std::size_t{std::min(perPiece, table.FileRecords - (first + i) + 1)} * length;
        FKept.push_back(std::unique_ptr<char[]>(new char[room]));
        into = FKept.back().get();
      }
      std::memcpy(into, rec.data(), length);
      FKeptAt.emplace_back(first + i, std::string_view(into, length));
      into += length;
      room -= length;
    }
    first += n;
  }
  if (const std::uint64_t end = table.HeaderLength + std::uint64_t{table.FileRecords} * length; copy && end < size) {
    const auto tail = static_cast<std::size_t>(size - end);
    piece.resize(std::max(piece.size(), tail));
    if (readAt(end, tail))
      copied(end, tail);
    else
      copy->clear();
  }
  FScanned = true;
  return true;
}

std::string_view TDbfFileRecords::Live(std::uint32_t recno) const {
  if (FScanned) {
    const auto it = std::lower_bound(FKeptAt.begin(), FKeptAt.end(), recno,
                                     [](const auto& kept, std::uint32_t r) { return kept.first < r; });
    if (it == FKeptAt.end() || it->first != recno) throw std::logic_error("a record the scan did not keep");
    return it->second;
  }
  const std::string_view rec =
      std::string_view(FData.data(), FData.size()).substr(FTable.HeaderLength + std::size_t{recno - 1} * FTable.RecordLength, FTable.RecordLength);
  return rec[0] == kDeletedMark ? std::string_view() : rec;
}

void TDbfFileRecords::Read(std::uint32_t recno, std::vector<TDataValue>& values) const {
  const std::function<std::string(std::uint32_t)> readMemo = [&](std::uint32_t block) {
    return ReadMemo(FMemo, block, FTable.Version, FPath);
  };
  values.reserve(FTable.Fields.size());
  DecodeDbfRecord(FTable, Live(recno), readMemo, values);
}

namespace {

// Code page 1252 a byte at a time, as CodePageToString reads it: each
// byte's UTF-16 unit and its UTF-8 bytes (at most three, the count in the
// fourth); no table where a byte reads as other than one unit of the
// basic plane.
struct TByteTexts {
  bool Usable = true;
  Char Units[256] = {};
  char Utf8[256][4] = {};
};

const TByteTexts& Cp1252Texts() {
  static const TByteTexts texts = [] {
    TByteTexts t;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const std::u16string u = CodePageToString(std::string_view(&byte, 1), 1252);
      if (u.size() != 1 || (u[0] >= 0xD800 && u[0] < 0xE000)) {
        t.Usable = false;
        continue;
      }
      t.Units[b] = u[0];
      const std::string utf8 = StringToUtf8(u);  // one to three bytes for one unit of the basic plane
      std::copy(utf8.begin(), utf8.end(), t.Utf8[b]);
      t.Utf8[b][3] = static_cast<char>(utf8.size());
    }
    return t;
  }();
  return texts;
}

}  // namespace

void TDbfFileRecords::ReadForMirror(std::uint32_t recno, TMirrorRow& row) const {
  const std::size_t count = FTable.Fields.size();
  row.Values.resize(count);
  row.Texts.resize(count);
  row.UnitsAt.resize(count);
  row.AsText.assign(count, 0);
  row.Units.clear();
  const std::string_view rec = Live(recno);
  const TByteTexts& cp1252 = Cp1252Texts();
  const bool texts = FTable.CodePage == 1252 && cp1252.Usable;
  for (std::size_t i = 0; i < count; ++i) {
    const TLocalField& f = FTable.Fields[i];
    const std::string_view raw = rec.substr(static_cast<std::size_t>(f.Offset), static_cast<std::size_t>(f.Length));
    std::string& text = row.Texts[i];
    if (!f.Kept && f.NullBit < 0 && f.Type == 'C' && texts) {
      // The characters without the blanks and zeros after them, as Read keeps them.
      std::size_t end = raw.size();
      while (end > 0 && (raw[end - 1] == ' ' || raw[end - 1] == '\0')) --end;
      const std::size_t from = row.Units.size();
      row.Units.resize(from + end);
      text.resize(end * 3);
      Char* unit = row.Units.data() + from;
      char* out = text.data();
      for (std::size_t k = 0; k < end; ++k) {
        const auto b = static_cast<unsigned char>(raw[k]);
        unit[k] = cp1252.Units[b];
        const char* utf8 = cp1252.Utf8[b];
        out[0] = utf8[0];
        out[1] = utf8[1];
        out[2] = utf8[2];
        out += utf8[3];
      }
      text.resize(static_cast<std::size_t>(out - text.data()));
      row.UnitsAt[i] = {from, end};
      row.AsText[i] = 1;
      continue;
    }
    if (!f.Kept && f.NullBit < 0 && f.Type == 'D') {
      // A date of eight digits that is a day: its ISO text, as Read gives it.
      const std::string_view digits = TrimmedBytes(raw);
      const auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t k = at; k < at + n; ++k) v = v * 10 + (digits[k] - '0');
        return v;
      };
      TDateTime date;
      if (digits.size() == 8 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
          TryEncodeDate(number(0, 4), number(4, 2), number(6, 2), date)) {
        text.assign(digits.substr(0, 4)).append(1, '-').append(digits.substr(4, 2)).append(1, '-').append(digits.substr(6, 2));
        row.UnitsAt[i] = {row.Units.size(), text.size()};
        row.Units.append(text.begin(), text.end());
        row.AsText[i] = 1;
        continue;
      }
    }
    if (!row.Memo) row.Memo = [this](std::uint32_t block) { return ReadMemo(FMemo, block, FTable.Version, FPath); };
    row.Values[i] = DecodeDbfField(FTable, f, rec, row.Memo);
  }
}

namespace {

// A field's bytes for a value (and its null flag set or cleared in the record).
void EncodeDbfField(const TLocalTable& table, const TLocalField& f, const TDataValue& v,
                    const std::function<std::uint32_t(const std::string&)>& memo, std::string& rec) {
  std::string cell;
  if (f.Kept) {
    // A new record leaves it blank.
    if (!v.IsNull()) RefuseKeptField(f);
    cell.assign(f.Length, NamesMemoBlock(table, f) && f.Length != 4 ? ' ' : '\0');
  }
  switch (f.Kept ? '\0' : f.Type) {
    case 'C':
      if (!v.IsNull()) cell = EncodeCodePage(v.IsString() ? v.Str() : ValueText(v), table.CodePage, f.Name);
      if (static_cast<int>(cell.size()) > f.Length)
        RaiseEngineError(EngineErrorInvalidParameter, Format(u"Der Text ist für das Feld '%s' zu lang", {f.Name}));
      cell.resize(f.Length, ' ');
      break;
    case 'N':
    case 'F':
      if (!v.IsNull()) {
        double d = 0;
        String text;
        if (ExactNumber(f)) {
          // Every digit: from the decimal, never through a float.
          text = FixedDecimal(LocalDecimalText(v, f.Name), f.Decimals);
        } else if (v.IsString()) {
          if (!AsciiToFloat(v.Str(), d))
            RaiseEngineError(EngineErrorInvalidParameter, Format(u"'%s' ist keine Zahl für das Feld '%s'", {v.Str(), f.Name}));
        } else {
          d = v.ToFloat();
        }
        if (!ExactNumber(f)) text = FixedText(d, f.Decimals);
        if (static_cast<int>(text.size()) > f.Length)
          RaiseEngineError(EngineErrorInvalidParameter,
                           Format(u"Der Wert %s passt nicht in das Feld '%s' (%d Stellen)", {text, f.Name, f.Length}));
        cell = std::string(f.Length - text.size(), ' ') + StringToUtf8(text);
      } else {
        cell.assign(f.Length, ' ');
      }
      break;
    case 'L': {
      cell = v.IsNull() ? "?" : (LocalLogicalValue(v, f.Name) ? "T" : "F");
      cell.resize(f.Length, ' ');
      break;
    }
    case 'D': {
      cell.assign(f.Length, ' ');
      if (v.IsNull()) break;
      TDateTime date = 0;
      if (v.IsString()) {
        if (!IsoTextToDateTime(v.Str(), date))
          RaiseEngineError(EngineErrorInvalidParameter, Format(u"'%s' ist kein Datum für das Feld '%s'", {v.Str(), f.Name}));
      } else {
        date = StoredDayNumberToDateTime(v.ToFloat());
      }
      WORD y, m, d;
      ::DecodeDate(date, y, m, d);
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%04u%02u%02u", unsigned{y}, unsigned{m}, unsigned{d});
      cell = std::string(buffer, 8);
      cell.resize(f.Length, ' ');
      break;
    }
    case 'I': {
      cell.assign(4, '\0');
      if (v.IsNull()) break;
      double d = 0;
      if (v.IsString() ? !AsciiToFloat(v.Str(), d) : (d = v.ToFloat(), false))
        RaiseEngineError(EngineErrorInvalidParameter, Format(u"'%s' ist keine Zahl für das Feld '%s'", {v.Str(), f.Name}));
      if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
        RaiseEngineError(EngineErrorInvalidParameter,
                         Format(u"Der Wert %s passt nicht in das Feld '%s'", {ValueText(v), f.Name}));
      PutLe32(cell, 0, static_cast<std::uint32_t>(static_cast<std::int32_t>(d)));
      break;
    }
    case 'Y':
    case 'B': {
      cell.assign(8, '\0');
      if (v.IsNull()) break;
      double d = 0;
      if (v.IsString() ? !AsciiToFloat(v.Str(), d) : (d = v.ToFloat(), false))
        RaiseEngineError(EngineErrorInvalidParameter, Format(u"'%s' ist keine Zahl für das Feld '%s'", {v.Str(), f.Name}));
      if (f.Type == 'B') {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        PutLe64(cell, 0, bits);
        break;
      }
      // Currency: whole ten-thousandths.
      if (!(std::fabs(d) < 922337203685477.0))
        RaiseEngineError(EngineErrorInvalidParameter,
                         Format(u"Der Wert %s passt nicht in das Feld '%s'", {ValueText(v), f.Name}));
      PutLe64(cell, 0, static_cast<std::uint64_t>(std::llround(d * 10000.0)));
      break;
    }
    case 'T': {
      cell.assign(8, '\0');
      if (v.IsNull()) break;
      TDateTime t = 0;
      if (v.IsString()) {
        if (!IsoTextToDateTime(v.Str(), t))
          RaiseEngineError(EngineErrorInvalidParameter, Format(u"'%s' ist kein Datum für das Feld '%s'", {v.Str(), f.Name}));
      } else {
        t = StoredDayNumberToDateTime(v.ToFloat());
      }
      std::int64_t day = static_cast<std::int64_t>(std::floor(t));
      std::int64_t ms = std::llround((t - std::floor(t)) * 86400000.0);
      if (ms >= 86400000) ++day, ms -= 86400000;
      PutLe32(cell, 0, static_cast<std::uint32_t>(day + kJulianDayOfZeroDate));
      PutLe32(cell, 4, static_cast<std::uint32_t>(ms));
      break;
    }
    case 'M': {
      // A binary block number is 0 for none.
      cell.assign(f.Length, f.Length == 4 ? '\0' : ' ');
      if (v.IsNull()) break;
      const String text = v.IsString() ? v.Str() : ValueText(v);
      if (text.empty()) break;
      const std::uint32_t block = memo(EncodeCodePage(text, table.CodePage, f.Name));
      if (f.Length == 4) {
        cell.assign(4, '\0');
        PutLe32(cell, 0, block);
        break;
      }
      const std::string digits = std::to_string(block);
      cell = std::string(f.Length - digits.size(), ' ') + digits;
      break;
    }
  }
  rec.replace(static_cast<std::size_t>(f.Offset), static_cast<std::size_t>(f.Length), cell);
  if (f.NullBit >= 0) {
    const auto [at, bit] = NullFlagOf(table, f);
    rec[at] = static_cast<char>(v.IsNull() ? (rec[at] | bit) : (rec[at] & ~bit));
  }
}

// A new record's bytes before its fields are written: blanks, and zero bytes in the null flags.
std::string BlankDbfRecord(const TLocalTable& table) {
  std::size_t length = 1;
  for (const TLocalField& f : table.Fields) length = std::max(length, static_cast<std::size_t>(f.Offset + f.Length));
  length = std::max(length, static_cast<std::size_t>(table.NullFlagsOffset + table.NullFlagsLength));
  length = std::max<std::size_t>(length, table.RecordLength);
  std::string rec(length, ' ');
  if (table.NullFlagsLength > 0) rec.replace(static_cast<std::size_t>(table.NullFlagsOffset), static_cast<std::size_t>(table.NullFlagsLength), static_cast<std::size_t>(table.NullFlagsLength), '\0');
  return rec;
}

}  // namespace

std::string EncodeDbfRecord(const TLocalTable& table, const std::vector<TDataValue>& values,
                            const std::function<std::uint32_t(const std::string&)>& memo) {
  std::string rec = BlankDbfRecord(table);
  for (std::size_t i = 0; i < table.Fields.size(); ++i)
    EncodeDbfField(table, table.Fields[i], i < values.size() ? values[i] : TDataValue(), memo, rec);
  return rec;
}

bool LocalLogicalValue(const TDataValue& v, const String& field) {
  if (v.IsString()) {
    const String t = Trim(v.Str());
    for (const bool on : {true, false}) {
      const String word = on ? u"true" : u"false";
      if (!t.empty() && t.size() <= word.size() && SameText(word.substr(0, t.size()), t)) return on;
    }
    if (SameText(t, u"Y") || t == u"1") return true;
    if (SameText(t, u"N") || t == u"0") return false;
  } else if (v.IsBool()) {
    return v.Bool();
  } else if (v.IsNumber() && (v.ToFloat() == 0 || v.ToFloat() == 1)) {
    return v.ToFloat() != 0;
  }
  RaiseEngineError(EngineErrorInvalidParameter, Format(SFieldValueError, {ValueText(v), field}));
}

TDateTime LocalTimeValue(const TDataValue& v, const String& field) {
  TDateTime t = 0;
  if (v.IsString() ? !IsoTextToDateTime(v.Str(), t) : !v.IsNumber())
    RaiseEngineError(EngineErrorInvalidParameter, Format(SFieldValueError, {ValueText(v), field}));
  if (!v.IsString()) t = v.ToFloat();
  return t - std::floor(t);
}

std::string CheckDbfValues(const TLocalTable& table, const std::vector<TDataValue>& values,
                           const std::vector<bool>& changed) {
  std::string rec = BlankDbfRecord(table);
  const std::function<std::uint32_t(const std::string&)> noMemo = [](const std::string&) { return std::uint32_t{0}; };
  for (std::size_t i = 0; i < table.Fields.size(); ++i) {
    if (!changed.empty() && (i >= changed.size() || !changed[i])) continue;
    const TLocalField& f = table.Fields[i];
    if (f.Kept && !changed.empty()) RefuseKeptField(f);
    EncodeDbfField(table, f, i < values.size() ? values[i] : TDataValue(), noMemo, rec);
  }
  return rec;
}

// --- writing in place

TDbfWriter::TDbfWriter(const String& path, TLocalTable& table, int fd, const std::string& header)
    : FPath(path), FTable(table), FFd(fd), FHeader(header) {
  const std::string p = StringToUtf8(path);
  if (FFd < 0) {
    FFd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    if (FFd < 0) RaiseEngineError(EngineErrorReadOnly, path + u": " + Utf8ToString(std::strerror(errno)));
    FOwnsFd = true;
  }
  try {
    Open(p);
  } catch (...) {
    CloseFiles();
    throw;
  }
}

void TDbfWriter::Open(const std::string& p) {
  const String& path = FPath;
  TLocalTable& table = FTable;
  // A statement another process left half written is undone before the file is looked at.
  if (RecoverDbfJournal(p, FFd)) FHeader.clear();
  if (FHeader.size() != kHeaderSize) {
    FHeader.assign(kHeaderSize, '\0');
    if (::pread(FFd, FHeader.data(), kHeaderSize, 0) != static_cast<ssize_t>(kHeaderSize)) Damaged(path, u"Kopf nicht lesbar");
  }
  const auto* header = reinterpret_cast<const unsigned char*>(FHeader.data());
  FHeadBytes.assign(FHeader, 0, 8);
  FHeaderLength = header[8] | header[9] << 8;
  FRecordLength = header[10] | header[11] << 8;
  // Another program may have rebuilt the table or added records since it was read.
  if ((table.HeaderLength != 0 && FHeaderLength != table.HeaderLength) ||
      (table.RecordLength != 0 && FRecordLength != table.RecordLength) || FRecordLength == 0)
    throw EDBEngineError(EngineErrorRecordChanged, Format(SRecordChanged, {path}));
  table.FileRecords = static_cast<std::uint32_t>(header[4]) | static_cast<std::uint32_t>(header[5]) << 8 |
                      static_cast<std::uint32_t>(header[6]) << 16 | static_cast<std::uint32_t>(header[7]) << 24;
  FOpenedRecords = table.FileRecords;
  struct stat st {};
  if (::fstat(FFd, &st) != 0) Damaged(path, u"Datei nicht lesbar");
  FTableSize = static_cast<std::uint64_t>(st.st_size);
  if (HasMemoField(table)) {
    const std::string memoPath = MemoPathOf(p, table.Version);
    FMemoPath = memoPath;
    FMemo = std::fopen(memoPath.c_str(), "r+b");
    if (!FMemo) {
      // A new memo file: its header holds the next free block.
      FMemo = std::fopen(memoPath.c_str(), "w+b");
      if (!FMemo) RaiseEngineError(EngineErrorReadOnly, Utf8ToString(memoPath));
      std::string head(kOldMemoBlock, '\0');
      PutLe32(head, 0, 1);
      if (HasNewMemos(table.Version)) head[20] = 0x00, head[21] = 0x02;
      if (HasFptMemos(table.Version)) head = FptHeader(kFptBlock);
      WriteMemoAt(0, head, Utf8ToString(memoPath));
    }
    unsigned char head[24] = {};
    std::fseek(FMemo, 0, SEEK_SET);
    const std::size_t got = std::fread(head, 1, sizeof head, FMemo);
    if (HasFptMemos(table.Version)) {
      FMemoBlockSize = got >= 8 ? static_cast<std::uint32_t>(head[6] << 8 | head[7]) : 0;
      if (FMemoBlockSize == 0) Damaged(Utf8ToString(memoPath), u"Kopf der Memodatei (.fpt) ist beschädigt");
    } else if (got >= 22 && HasNewMemos(table.Version)) {
      const unsigned size = head[20] | head[21] << 8;
      if (size >= 64 && size % 64 == 0) FMemoBlockSize = size;
    }
    if (std::fflush(FMemo) != 0 || ::fstat(fileno(FMemo), &st) != 0) WriteFailed();
    FMemoSize = static_cast<std::uint64_t>(st.st_size);
  }
}

TDbfWriter::~TDbfWriter() { CloseFiles(); }

void TDbfWriter::CloseFiles() {
  if (FOwnsFd && FFd >= 0) ::close(FFd);
  FFd = -1;
  if (FMemo) std::fclose(FMemo);
  FMemo = nullptr;
}

bool TDbfWriter::ReadRecord(std::uint32_t recno, std::string& rec) {
  if (const auto pending = FPendingAt.find(recno); pending != FPendingAt.end()) {
    rec.assign(FPendingRecords, pending->second * FRecordLength, FRecordLength);
    return true;
  }
  if (recno == FHeldRecNo) {
    rec = FHeld;
    return true;
  }
  rec.assign(FRecordLength, '\0');
  const auto at = static_cast<off_t>(FHeaderLength + std::uint64_t{recno - 1} * FRecordLength);
  if (::pread(FFd, rec.data(), rec.size(), at) != static_cast<ssize_t>(rec.size())) return false;
  FHeldRecNo = recno;
  FHeld = rec;
  return true;
}

void TDbfWriter::WriteRecord(std::uint32_t recno, std::string_view bytes) {
  auto pending = FPendingAt.find(recno);
  if (pending == FPendingAt.end()) {
    std::string rec;
    // A record appended starts blank.
    if (!ReadRecord(recno, rec)) rec.assign(FRecordLength, ' ');
    pending = FPendingAt.emplace(recno, FPendingOrder.size()).first;
    FPendingOrder.push_back(recno);
    FPendingRecords += rec;
  }
  const std::size_t length = std::min<std::size_t>(bytes.size(), FRecordLength);
  FPendingRecords.replace(pending->second * FRecordLength, length, bytes.substr(0, length));
}

void TDbfWriter::WriteFailed() {
  RaiseEngineError(EngineErrorReadOnly, FPath + u": Schreibfehler (" + Utf8ToString(std::strerror(errno)) + u")");
}

void TDbfWriter::WriteAt(long long offset, std::string_view bytes) {
  const ssize_t wrote = ::pwrite(FFd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  if (wrote != static_cast<ssize_t>(bytes.size())) {
    if (wrote >= 0) errno = ENOSPC;
    WriteFailed();
  }
  if (FCopy) {
    const auto at = static_cast<std::size_t>(offset);
    if (FCopy->size() < at + bytes.size()) FCopy->resize(at + bytes.size(), '\0');
    FCopy->replace(at, bytes.size(), bytes);
  }
}

void TDbfWriter::WriteMemoAt(long offset, std::string_view bytes, const String& name) {
  if (std::fseek(FMemo, offset, SEEK_SET) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), FMemo) != bytes.size())
    RaiseEngineError(EngineErrorReadOnly, name + u": Schreibfehler (" + Utf8ToString(std::strerror(errno)) + u")");
}

std::uint32_t TDbfWriter::WriteMemo(const std::string& text) {
  if (!FMemo) RaiseEngineError(EngineErrorNotSupported, FPath + u": Memodatei");
  const std::string head = ReadMemoAt(0, 4);
  if (head.size() != 4) Damaged(FPath, u"Memodatei ist beschädigt");
  const bool fpt = HasFptMemos(FTable.Version);
  std::uint32_t next = fpt ? Be32(head, 0) : Le32(head, 0);
  // The next free block is at the end of the file at the latest, and after the header.
  const std::uint64_t size = FMemoSize + FMemoAppended.size();
  const auto atEnd = static_cast<std::uint32_t>((std::max<std::uint64_t>(size, fpt ? kFptHeader : 0) + FMemoBlockSize - 1) / FMemoBlockSize);
  if (next == 0 || next < atEnd) next = std::max<std::uint32_t>(atEnd, 1);
  std::string block;
  if (fpt) {
    block = FptBlock(text, FMemoBlockSize);
  } else if (HasNewMemos(FTable.Version)) {
    block.assign(8, '\0');
    PutLe32(block, 0, 0x0008FFFF);
    PutLe32(block, 4, static_cast<std::uint32_t>(text.size() + 8));
    block += text;
  } else {
    block = text + "\x1A\x1A";
  }
  block.resize((block.size() + FMemoBlockSize - 1) / FMemoBlockSize * FMemoBlockSize, '\0');
  // Past the memo file's end: kept here until Finish, which appends it.
  const std::uint64_t at = std::uint64_t{next} * FMemoBlockSize - FMemoSize;
  if (FMemoAppended.size() < at + block.size()) FMemoAppended.resize(at + block.size(), '\0');
  FMemoAppended.replace(at, block.size(), block);
  FMemoHead.assign(4, '\0');
  if (fpt)
    PutBe32(FMemoHead, 0, next + static_cast<std::uint32_t>(block.size() / FMemoBlockSize));
  else
    PutLe32(FMemoHead, 0, next + static_cast<std::uint32_t>(block.size() / FMemoBlockSize));
  return next;
}

std::string TDbfWriter::ReadMemoAt(std::uint64_t offset, std::size_t length) {
  const std::uint64_t end = FMemoSize + FMemoAppended.size();
  if (offset >= end) return std::string();
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(length, end - offset)), '\0');
  std::size_t got = 0;
  if (offset < FMemoSize) {
    const auto inFile = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), FMemoSize - offset));
    if (std::fseek(FMemo, static_cast<long>(offset), SEEK_SET) != 0) return std::string();
    got = std::fread(bytes.data(), 1, inFile, FMemo);
    if (got < inFile) return bytes.substr(0, got);
  }
  if (got < bytes.size())
    FMemoAppended.copy(bytes.data() + got, bytes.size() - got, static_cast<std::size_t>(offset + got - FMemoSize));
  // The head as written here.
  for (std::size_t i = 0; i < FMemoHead.size() && offset + i < FMemoHead.size() && i < bytes.size(); ++i)
    bytes[i] = FMemoHead[static_cast<std::size_t>(offset) + i];
  return bytes;
}

std::string TDbfWriter::ReadMemoBlock(std::uint32_t block) {
  if (!FMemo) Damaged(FPath, u"die Memodatei fehlt");
  const std::uint64_t at = std::uint64_t{block} * FMemoBlockSize;
  auto readAt = [&](std::uint64_t offset, std::size_t length) { return ReadMemoAt(offset, length); };
  const String blockName = u"Memoblock " + IntToStr(static_cast<Int64>(block));
  if (HasFptMemos(FTable.Version)) {
    const std::string head = readAt(at, 8);
    if (at < kFptHeader || head.size() < 8) Damaged(FPath, blockName + u" fehlt");
    const std::uint32_t length = Be32(head, 4);
    std::string text = readAt(at + 8, length);
    if (text.size() < length) Damaged(FPath, blockName + u" ist beschädigt");
    return text;
  }
  const std::string head = readAt(at, 8);
  if (head.empty()) Damaged(FPath, blockName + u" fehlt");
  if (HasNewMemos(FTable.Version) && head.size() == 8 && Le32(head, 0) == 0x0008FFFF) {
    const std::uint32_t length = Le32(head, 4);
    std::string text = length >= 8 ? readAt(at + 8, length - 8) : std::string();
    if (length < 8 || text.size() < length - 8) Damaged(FPath, blockName + u" ist beschädigt");
    return text;
  }
  // The older memos end at the first 0x1A.
  std::string text;
  for (std::uint64_t offset = at;; offset += kOldMemoBlock) {
    const std::string part = readAt(offset, kOldMemoBlock);
    // A plain search: gcc 12 misreads the bound of string::find inlined here.
    const auto end = std::find(part.begin(), part.end(), '\x1A');
    text.append(part.begin(), end);
    if (end != part.end() || part.size() < kOldMemoBlock) return text;
  }
}

bool TDbfWriter::Read(std::uint32_t recno, std::vector<TDataValue>& values) {
  values.clear();
  if (recno == 0 || recno > FTable.FileRecords) return false;
  std::string rec;
  if (!ReadRecord(recno, rec)) return false;
  if (rec[0] == kDeletedMark && std::find(FAppended.begin(), FAppended.end(), recno) == FAppended.end()) return false;
  DecodeDbfRecord(FTable, rec, [&](std::uint32_t block) { return ReadMemoBlock(block); }, values);
  return true;
}

bool TDbfWriter::Bytes(std::uint32_t recno, std::string& rec) {
  return recno != 0 && recno <= FTable.FileRecords && ReadRecord(recno, rec);
}

void TDbfWriter::Update(std::uint32_t recno, const std::vector<TDataValue>& values, const std::vector<bool>& changed,
                        const std::string& checked) {
  if (recno == 0 || recno > FTable.FileRecords) RaiseEngineError(EngineErrorNoCurrentRecord, FPath);
  std::string rec;
  if (!ReadRecord(recno, rec)) Damaged(FPath, u"Datensatz " + IntToStr(static_cast<Int64>(recno)) + u" ist nicht lesbar");
  for (std::size_t i = 0; i < FTable.Fields.size(); ++i) {
    if (!changed.empty() && (i >= changed.size() || !changed[i])) continue;
    const TLocalField& f = FTable.Fields[i];
    const TDataValue& v = i < values.size() ? values[i] : TDataValue();
    if (f.Kept) {
      // Kept as the record holds it; another value is refused.
      if (DecodeDbfField(FTable, f, rec, [&](std::uint32_t block) { return ReadMemoBlock(block); }) == v) continue;
      RefuseKeptField(f);
    }
    const auto end = static_cast<std::size_t>(f.Offset + f.Length);
    if (f.Type != 'M' && end <= checked.size() && end <= rec.size()) {
      rec.replace(static_cast<std::size_t>(f.Offset), static_cast<std::size_t>(f.Length), checked,
                  static_cast<std::size_t>(f.Offset), static_cast<std::size_t>(f.Length));
      if (f.NullBit >= 0) {
        const auto [at, bit] = NullFlagOf(FTable, f);
        if (at < checked.size() && at < rec.size()) rec[at] = static_cast<char>((rec[at] & ~bit) | (checked[at] & bit));
      }
      continue;
    }
    EncodeDbfField(FTable, f, v, [&](const std::string& t) { return WriteMemo(t); }, rec);
  }
  WriteRecord(recno, rec);
}

std::uint32_t TDbfWriter::Append(const std::vector<TDataValue>& values) {
  std::string rec = EncodeDbfRecord(FTable, values, [&](const std::string& t) { return WriteMemo(t); });
  rec[0] = kDeletedMark;
  const std::uint32_t recno = FTable.FileRecords + 1;
  WriteRecord(recno, rec + "\x1A");
  FTable.FileRecords = recno;
  FAppended.push_back(recno);
  return recno;
}

void TDbfWriter::Delete(std::uint32_t recno) {
  if (recno == 0 || recno > FTable.FileRecords) RaiseEngineError(EngineErrorNoCurrentRecord, FPath);
  WriteRecord(recno, std::string_view("*", 1));
  FAppended.erase(std::remove(FAppended.begin(), FAppended.end(), recno), FAppended.end());
}

void TDbfWriter::Finish() {
  std::string head(8, '\0');
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  head[0] = static_cast<char>(FTable.Version);
  head[1] = static_cast<char>(local.tm_year % 256);
  head[2] = static_cast<char>(local.tm_mon + 1);
  head[3] = static_cast<char>(local.tm_mday);
  PutLe32(head, 4, FTable.FileRecords);
  if (FMemo && std::fflush(FMemo) != 0) WriteFailed();
  // A change of one record is one write of it (its memos before it, the
  // header after it); a statement of more first keeps what it writes over
  // on the disk, and is undone from there where its process stops.
  TDbfUndo undo;
  PlanUndo(head, undo);
  const bool journaled = FPendingOrder.size() > 1;
  std::unique_ptr<TDbfJournal> journal;
  if (journaled) journal = std::make_unique<TDbfJournal>(StringToUtf8(FPath), undo, FPath);
  try {
    WritePending(head, journaled);
    if (journal) {
      if (::fsync(FFd) != 0 || (FMemo && ::fsync(fileno(FMemo)) != 0)) WriteFailed();
      DbfJournalStage("synced");
      journal->Remove();
    }
  } catch (...) {
    // Where the files cannot be put back, the journal stays for the next open.
    if (UndoDbfStatement(undo, FFd, FMemo ? fileno(FMemo) : -1) && journal) journal->Remove();
    FHeldRecNo = 0;
    throw;
  }
  FHeadBytes = head;
  FHeader.replace(0, head.size(), head);
  FAppended.clear();
  FPendingAt.clear();
  FPendingOrder.clear();
  FPendingRecords.clear();
  FMemoAppended.clear();
  FMemoHead.clear();
  FHeldRecNo = 0;
}

void TDbfWriter::PlanUndo(const std::string& head, TDbfUndo& undo) {
  const auto readFile = [&](int fd, std::uint64_t offset, std::uint64_t end) {
    std::string bytes(static_cast<std::size_t>(end - offset), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size())) WriteFailed();
    return bytes;
  };
  const auto recordAt = [&](std::uint32_t recno) { return FHeaderLength + std::uint64_t{recno - 1} * FRecordLength; };
  undo.TableSize = undo.TableEnd = FTableSize;
  const std::string oldHead = readFile(FFd, 0, head.size());
  if (oldHead != head) undo.Ranges.push_back({false, 0, oldHead, head});
  if (FMemo) {
    undo.MemoName = std::filesystem::path(FMemoPath).filename().string();
    undo.MemoSize = FMemoSize;
    undo.MemoEnd = FMemoSize + FMemoAppended.size();
    if (!FMemoHead.empty()) {
      const int memoFd = fileno(FMemo);
      undo.Ranges.push_back({true, 0, readFile(memoFd, 0, std::min<std::uint64_t>(FMemoHead.size(), FMemoSize)), FMemoHead});
      undo.Ranges.back().New.resize(undo.Ranges.back().Old.size());
    }
  }
  // The records the file held, in runs of neighbours, each at most a piece long.
  std::vector<std::uint32_t> order;
  for (const std::uint32_t recno : FPendingOrder)
    if (recno <= FOpenedRecords) order.push_back(recno);
  std::sort(order.begin(), order.end());
  const std::size_t perPiece = std::max<std::size_t>(1, kWritePiece / FRecordLength);
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    while (j < order.size() && order[j] == order[j - 1] + 1 && j - i < perPiece) ++j;
    const std::uint64_t from = recordAt(order[i]), to = recordAt(order[j - 1]) + FRecordLength;
    undo.TableEnd = std::max(undo.TableEnd, to);
    if (from < FTableSize) {
      TDbfUndo::TRange range{false, from, readFile(FFd, from, std::min(to, FTableSize)), std::string()};
      for (std::size_t k = i; k < j; ++k) range.New.append(FPendingRecords, FPendingAt.at(order[k]) * FRecordLength, FRecordLength);
      range.New.resize(range.Old.size());
      undo.Ranges.push_back(std::move(range));
    }
    i = j;
  }
  // The records appended, and the end mark after them, over the file's end.
  if (FTable.FileRecords > FOpenedRecords) {
    const std::uint64_t from = recordAt(FOpenedRecords + 1);
    undo.TableEnd = std::max(undo.TableEnd, recordAt(FTable.FileRecords) + FRecordLength + 1);
    if (from < FTableSize) undo.Ranges.push_back({false, from, readFile(FFd, from, FTableSize), std::string()});
  }
}

void TDbfWriter::WritePending(const std::string& head, bool journaled) {
  const auto piece = [&] {
    if (journaled) DbfJournalStage("write");
  };
  const auto recordAt = [&](std::uint32_t recno) { return FHeaderLength + std::uint64_t{recno - 1} * FRecordLength; };
  // The memos first: the records that name them come after.
  if (!FMemoAppended.empty()) {
    const int memoFd = fileno(FMemo);
    for (std::size_t at = 0; at < FMemoAppended.size(); at += kWritePiece) {
      const std::string_view bytes = std::string_view(FMemoAppended).substr(at, kWritePiece);
      const ssize_t wrote = ::pwrite(memoFd, bytes.data(), bytes.size(), static_cast<off_t>(FMemoSize + at));
      if (wrote != static_cast<ssize_t>(bytes.size())) {
        if (wrote >= 0) errno = ENOSPC;
        WriteFailed();
      }
      piece();
    }
  }
  // The records appended, marked deleted until the header counts them, and the end mark.
  if (FTable.FileRecords > FOpenedRecords) {
    std::string appended;
    for (std::uint32_t recno = FOpenedRecords + 1; recno <= FTable.FileRecords; ++recno) {
      std::string rec;
      ReadRecord(recno, rec);
      appended += rec;
      if (appended.size() >= kWritePiece || recno == FTable.FileRecords) {
        const std::uint64_t from = recordAt(recno) + FRecordLength - appended.size();
        if (recno == FTable.FileRecords) appended += '\x1A';
        WriteAt(static_cast<long long>(from), appended);
        appended.clear();
        piece();
      }
    }
  }
  // The records changed, each run of neighbours in one write.
  std::vector<std::uint32_t> order;
  for (const std::uint32_t recno : FPendingOrder)
    if (recno <= FOpenedRecords) order.push_back(recno);
  std::sort(order.begin(), order.end());
  std::string run;
  for (std::size_t i = 0; i < order.size(); ++i) {
    run.append(FPendingRecords, FPendingAt.at(order[i]) * FRecordLength, FRecordLength);
    if (i + 1 == order.size() || order[i + 1] != order[i] + 1 || run.size() >= kWritePiece) {
      WriteAt(static_cast<long long>(recordAt(order[i]) + FRecordLength - run.size()), run);
      run.clear();
      piece();
    }
  }
  if (!FMemoHead.empty()) {
    if (::pwrite(fileno(FMemo), FMemoHead.data(), FMemoHead.size(), 0) != static_cast<ssize_t>(FMemoHead.size())) WriteFailed();
  }
  // The header that counts the records appended; they show once it does. A
  // header that would stay as it is (a change on the day of the last) is
  // not written again.
  if (head != FHeadBytes) WriteAt(0, head);
  for (const std::uint32_t recno : FAppended) WriteAt(static_cast<long long>(recordAt(recno)), std::string_view(" ", 1));
  if (!FAppended.empty()) piece();
}

void PackDbfFile(const String& path) {
  const std::string p = StringToUtf8(path);
  const std::string data = ReadWholeFile(p, true, path);
  // The memo file is read to check the records (ParseDbf), not written: a
  // new one could not be put in place together with the table.
  const std::uint8_t version = data.empty() ? 0 : static_cast<std::uint8_t>(data[0]);
  const std::string memoPath = MemoPathOf(p, version);
  const bool withMemo = (version & 0x80) || (HasFptMemos(version) && std::filesystem::exists(memoPath));
  const std::string memo = withMemo ? ReadWholeFile(memoPath, false, path) : std::string();
  TLocalTable table;
  ParseDbf(data, memo, path, table);
  const std::uint16_t headerLength = Le16(data, 8);
  const std::uint16_t recordLength = Le16(data, 10);
  // The header and descriptors stay as they are; the live records follow as they are.
  std::string out(data.substr(0, headerLength));
  out.reserve(headerLength + std::size_t{recordLength} * table.Rows.size() + 1);
  for (std::uint32_t r = 0; r < table.FileRecords; ++r) {
    const std::string_view rec = std::string_view(data).substr(headerLength + std::size_t{r} * recordLength, recordLength);
    if (rec[0] != kDeletedMark) out += rec;
  }
  out += '\x1A';
  PutLe32(out, 4, static_cast<std::uint32_t>(table.Rows.size()));
  WriteWholeFile(NewFileOf(p), out, path);
  ReplaceTableFile(p, {});
}
