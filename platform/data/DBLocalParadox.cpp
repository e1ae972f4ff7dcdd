// Paradox tables through pxlib: the header is checked here before pxlib
// reads the file, texts are decoded in the table's DOS code page, memos
// come from the .MB file beside the table. A table is written as a whole new
// file (records in key order for a keyed table) that replaces the old one.
// pxlib's header declares no C linkage of its own.
extern "C" {
#include <paradox.h>
// pxlib's decryption of a data block (of `size` bytes, a multiple of 256, the
// block's number counted from 1): exported by the library, not declared in
// its header.
void px_decrypt_db_block(unsigned char* src, unsigned char* dst, unsigned long encryption, unsigned long size,
                         unsigned long blockno);
}

#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/SharedLibrary.h"

// pxlib (and the libraries it brings: libgsf, GLib, libxml2) is loaded with
// dlopen at the first Paradox table, so that a program that never opens one
// does not map it at start.
#define ORV_PX_FUNCTIONS(X) \
  X(PX_GregorianToSdn) \
  X(PX_new2) \
  X(PX_SdnToGregorian) \
  X(PX_close) \
  X(PX_create_file) \
  X(PX_delete) \
  X(PX_get_data_alpha) \
  X(PX_get_data_bcd) \
  X(PX_get_data_blob) \
  X(PX_get_data_byte) \
  X(PX_get_data_double) \
  X(PX_get_data_long) \
  X(PX_get_data_short) \
  X(PX_get_fields) \
  X(PX_get_num_fields) \
  X(PX_get_num_records) \
  X(PX_get_record) \
  X(PX_get_recordsize) \
  X(PX_open_file) \
  X(PX_open_fp) \
  X(PX_put_data_alpha) \
  X(PX_put_data_blob) \
  X(PX_put_data_byte) \
  X(PX_put_data_double) \
  X(PX_put_data_long) \
  X(PX_put_data_short) \
  X(PX_put_record) \
  X(PX_set_blob_file) \
  X(PX_set_value) \
  X(PX_write_primary_index) \
  X(px_decrypt_db_block)

namespace orv::px_api {
namespace {

struct TApi {
#define ORV_PX_MEMBER(name) decltype(&::name) name = nullptr;
  ORV_PX_FUNCTIONS(ORV_PX_MEMBER)
#undef ORV_PX_MEMBER
};

const TApi& Api() {
  static const TBoundLibrary<TApi> loaded = OpenBoundLibrary<TApi>("libpx.so.0", [](TApi& api, auto bind) {
#define ORV_PX_BIND(name) bind(api.name, #name);
    ORV_PX_FUNCTIONS(ORV_PX_BIND)
#undef ORV_PX_BIND
  });
  if (!loaded.ok)
    RaiseEngineError(EngineErrorNotSupported,
                     u"Paradox-Tabellen brauchen die Bibliothek pxlib (libpx.so.0): " + Utf8ToString(loaded.error));
  return loaded.api;
}

}  // namespace
}  // namespace orv::px_api

#define PX_GregorianToSdn ::orv::px_api::Api().PX_GregorianToSdn
#define PX_new2 ::orv::px_api::Api().PX_new2
#define PX_SdnToGregorian ::orv::px_api::Api().PX_SdnToGregorian
#define PX_close ::orv::px_api::Api().PX_close
#define PX_create_file ::orv::px_api::Api().PX_create_file
#define PX_delete ::orv::px_api::Api().PX_delete
#define PX_get_data_alpha ::orv::px_api::Api().PX_get_data_alpha
#define PX_get_data_bcd ::orv::px_api::Api().PX_get_data_bcd
#define PX_get_data_blob ::orv::px_api::Api().PX_get_data_blob
#define PX_get_data_byte ::orv::px_api::Api().PX_get_data_byte
#define PX_get_data_double ::orv::px_api::Api().PX_get_data_double
#define PX_get_data_long ::orv::px_api::Api().PX_get_data_long
#define PX_get_data_short ::orv::px_api::Api().PX_get_data_short
#define PX_get_fields ::orv::px_api::Api().PX_get_fields
#define PX_get_num_fields ::orv::px_api::Api().PX_get_num_fields
#define PX_get_num_records ::orv::px_api::Api().PX_get_num_records
#define PX_get_record ::orv::px_api::Api().PX_get_record
#define PX_get_recordsize ::orv::px_api::Api().PX_get_recordsize
#define PX_open_file ::orv::px_api::Api().PX_open_file
#define PX_open_fp ::orv::px_api::Api().PX_open_fp
#define PX_put_data_alpha ::orv::px_api::Api().PX_put_data_alpha
#define PX_put_data_blob ::orv::px_api::Api().PX_put_data_blob
#define PX_put_data_byte ::orv::px_api::Api().PX_put_data_byte
#define PX_put_data_double ::orv::px_api::Api().PX_put_data_double
#define PX_put_data_long ::orv::px_api::Api().PX_put_data_long
#define PX_put_data_short ::orv::px_api::Api().PX_put_data_short
#define PX_put_record ::orv::px_api::Api().PX_put_record
#define PX_set_blob_file ::orv::px_api::Api().PX_set_blob_file
#define PX_set_value ::orv::px_api::Api().PX_set_value
#define PX_write_primary_index ::orv::px_api::Api().PX_write_primary_index
#define px_decrypt_db_block ::orv::px_api::Api().px_decrypt_db_block

namespace {

namespace fs = std::filesystem;

// pxlib reports errors through a handler; the last one is kept for the message.
thread_local std::string gPxError;

void PxErrorHandler(pxdoc_t*, int, const char* message, void*) { gPxError = message ? message : ""; }

[[noreturn]] void PxDamaged(const String& name, const String& what) {
  RaiseEngineError(EngineErrorNotADatabase, name + u": " + what);
}

// pxlib's document, closed and freed with its owner.
class TPxDoc {
 public:
  TPxDoc() : FDoc(PX_new2(PxErrorHandler, nullptr, nullptr, nullptr)) {}
  ~TPxDoc() {
    if (FOpen) PX_close(FDoc);
    PX_delete(FDoc);
  }
  TPxDoc(const TPxDoc&) = delete;
  TPxDoc& operator=(const TPxDoc&) = delete;
  pxdoc_t* operator->() const { return FDoc; }
  pxdoc_t* Get() const { return FDoc; }
  bool FOpen = false;

 private:
  pxdoc_t* FDoc;
};

// A stream pxlib reads a table from (it does not close one it is given),
// closed with its owner.
struct TReadStream {
  TReadStream() = default;
  TReadStream(const TReadStream&) = delete;
  TReadStream& operator=(const TReadStream&) = delete;
  ~TReadStream() {
    if (Stream) std::fclose(Stream);
  }
  std::FILE* Stream = nullptr;
};

struct TPxType {
  char Letter;
  int PxType;
  const char16_t* Declared;
};
constexpr TPxType kPxTypes[] = {
    {'A', pxfAlpha, nullptr},        {'D', pxfDate, u"DATE"},         {'S', pxfShort, u"SMALLINT"},
    {'I', pxfLong, u"INTEGER"},      {'$', pxfCurrency, u"MONEY"},    {'N', pxfNumber, u"DOUBLE"},
    {'L', pxfLogical, u"BOOLEAN"},   {'M', pxfMemoBLOb, u"MEMO"},     {'F', pxfFmtMemoBLOb, u"MEMO"},
    {'B', pxfBLOb, u"BLOB"},         {'G', pxfGraphic, u"GRAPHIC"},   {'T', pxfTime, u"TIME"},
    {'@', pxfTimestamp, u"DATETIME"}, {'+', pxfAutoInc, u"INTEGER"},  {'#', pxfBCD, u"DOUBLE"},
    {'Y', pxfBytes, nullptr},        {'O', pxfOLE, u"BLOB"},
};

const TPxType* TypeOfPx(int pxType) {
  for (const auto& t : kPxTypes)
    if (t.PxType == pxType) return &t;
  return nullptr;
}
const TPxType* TypeOfLetter(char letter) {
  for (const auto& t : kPxTypes)
    if (t.Letter == letter) return &t;
  return nullptr;
}

// The digits of a BCD number, and its bytes.
constexpr int kPxBcdDigits = 32;
constexpr int kPxBcdBytes = 17;

// The lengths a field of each type may have: most types have one.
bool LengthFits(int type, int length) {
  switch (type) {
    case pxfAlpha:
    case pxfBytes: return length >= 1;
    case pxfDate:
    case pxfLong:
    case pxfTime:
    case pxfAutoInc: return length == 4;
    case pxfShort: return length == 2;
    case pxfCurrency:
    case pxfNumber:
    case pxfTimestamp: return length == 8;
    case pxfLogical: return length == 1;
    // A BCD number's header names its places; it takes 17 bytes.
    case pxfBCD: return length <= kPxBcdDigits;
    case pxfMemoBLOb:
    case pxfBLOb:
    case pxfFmtMemoBLOb:
    case pxfOLE:
    case pxfGraphic: return length >= 10 && length <= 250;
  }
  return false;
}

std::uint16_t Le16(std::string_view d, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8);
}

// Puts a decimal (canonical text, at most `places` places) into a BCD
// field's bytes: the first holds the sign (0x80 for a number not below
// zero), 0x40 and the places; then 32 digits, two to a byte, the places
// last; a negative number's digits are stored as 15 less each. pxlib's own
// writer loses the digits of a number written without a point.
void PutParadoxBcd(char* at, const std::string& text, int places) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string number = negative ? text.substr(1) : text;
  const std::size_t point = number.find('.');
  const std::string whole = number.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : number.substr(point + 1);
  fraction.resize(static_cast<std::size_t>(places), '0');
  std::string digits = (whole == "0" ? std::string() : whole) + fraction;
  digits.insert(0, static_cast<std::size_t>(kPxBcdDigits) - std::min<std::size_t>(digits.size(), kPxBcdDigits), '0');
  const bool below = negative && digits.find_first_not_of('0') != std::string::npos;
  at[0] = static_cast<char>((below ? 0x00 : 0x80) | 0x40 | (places & 0x3F));
  for (int k = 0; k < kPxBcdDigits; k += 2) {
    int high = digits[static_cast<std::size_t>(k)] - '0', low = digits[static_cast<std::size_t>(k) + 1] - '0';
    if (below) high = 15 - high, low = 15 - low;
    at[1 + k / 2] = static_cast<char>(high << 4 | low);
  }
}

// A graphic's bytes in the memo file: a header (the count of pictures, 1;
// the picture's kind, 0x0100; the picture's size) before the picture.
constexpr std::size_t kPxGraphicHeader = 8;


// Paradox days count from 1 January of the year 1 (day 1) to 31 December 9999.
constexpr long kPxLastDay = 3652059;
constexpr double kPxDayMs = 86400000.0;

// The date of a day as ISO text; empty for a day outside the years 1 to 9999
// (a damaged field).
String IsoOfPxDate(long days) {
  if (days < 1 || days > kPxLastDay) return String();
  int y = 0, m = 0, d = 0;
  PX_SdnToGregorian(days + 1721425, &y, &m, &d);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
  return Utf8ToString(buffer);
}

TDateTime DateOfValue(const TDataValue& v, const String& field) {
  TDateTime date = 0;
  if (v.IsString()) {
    if (!IsoTextToDateTime(v.Str(), date))
      RaiseEngineError(EngineErrorInvalidParameter, Format(u"'%s' ist kein Datum für das Feld '%s'", {v.Str(), field}));
  } else {
    date = StoredDayNumberToDateTime(v.ToFloat());
  }
  return date;
}

double NumberOfValue(const TDataValue& v, const String& field) {
  if (v.IsString()) {
    const std::string ascii = StringToUtf8(Trim(v.Str()));
    char* end = nullptr;
    const double d = std::strtod(ascii.c_str(), &end);
    if (ascii.empty() || *end != '\0')
      RaiseEngineError(EngineErrorInvalidParameter, Format(u"'%s' ist keine Zahl für das Feld '%s'", {v.Str(), field}));
    return d;
  }
  return v.ToFloat();
}

// A number for a short or long integer field (of `bytes` bytes): one
// beyond its range is refused.
double WholeNumberOfValue(const TDataValue& v, const String& field, int bytes) {
  const double d = NumberOfValue(v, field);
  const double top = bytes == 2 ? 32767.0 : 2147483647.0;
  if (!(d > -top - 1 && d < top + 1))
    RaiseEngineError(EngineErrorInvalidParameter, Format(u"Der Wert %s passt nicht in das Feld '%s'",
                                                         {v.IsString() ? v.Str() : DecimalFromFloat(d), field}));
  return d;
}

}  // namespace

std::uint32_t CheckParadoxHeader(std::string_view header, const String& name) {
  if (header.size() < 0x60) PxDamaged(name, u"keine Paradox-Tabelle (zu kurz)");
  const std::uint16_t recordSize = Le16(header, 0);
  const std::uint16_t headerSize = Le16(header, 2);
  const std::uint8_t fileType = static_cast<std::uint8_t>(header[4]);
  const std::uint8_t maxTableSize = static_cast<std::uint8_t>(header[5]);
  const std::uint16_t fieldCount = Le16(header, 0x21);
  if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB)
    PxDamaged(name, u"keine Paradox-Tabelle (Dateityp)");
  if (recordSize == 0 || headerSize < 0x58 || headerSize > header.size() || maxTableSize < 1 || maxTableSize > 32 ||
      fieldCount == 0 || fieldCount > 255)
    PxDamaged(name, u"Kopf der Paradox-Tabelle ist beschädigt");
  // Each field has a type and length byte pair after the fixed header (0x58, or 0x78 from version 4 on).
  const std::uint8_t version = static_cast<std::uint8_t>(header[0x39]);
  if (version < 3 || version > 12) PxDamaged(name, u"unbekannte Version der Paradox-Tabelle");
  const std::size_t fieldsAt = version >= 5 ? 0x78 : 0x58;
  if (fieldsAt + std::size_t{fieldCount} * 2 > headerSize) PxDamaged(name, u"Felddefinitionen sind beschädigt");
  int total = 0;
  for (std::size_t i = 0; i < fieldCount; ++i) {
    const std::uint8_t type = static_cast<std::uint8_t>(header[fieldsAt + 2 * i]);
    const std::uint8_t length = static_cast<std::uint8_t>(header[fieldsAt + 2 * i + 1]);
    if (!TypeOfPx(type) || !LengthFits(type, length)) PxDamaged(name, u"Felddefinitionen sind beschädigt");
    total += type == pxfBCD ? kPxBcdBytes : length;
  }
  if (total != recordSize) PxDamaged(name, u"Feldlängen passen nicht zur Satzlänge");
  // A table protected by a password has its data blocks encrypted: the key
  // stands at 0x25, or, where 0xFF00FF00 stands there, at 0x5C in the longer
  // header of the newer versions.
  const std::uint32_t key1 = static_cast<std::uint32_t>(Le16(header, 0x25)) | static_cast<std::uint32_t>(Le16(header, 0x27)) << 16;
  if (key1 != 0xFF00FF00u) return key1;
  if (fieldsAt < 0x78) PxDamaged(name, u"Schlüssel der geschützten Tabelle fehlt");
  return static_cast<std::uint32_t>(Le16(header, 0x5C)) | static_cast<std::uint32_t>(Le16(header, 0x5E)) << 16;
}

namespace {

// The header of a data block: the next block (0: none) and the size of its
// records less one record (negative for an empty block).
struct TPxBlockHead {
  std::size_t Next = 0;
  long AddDataSize = 0;
};

std::uint32_t CheckParadoxBlocks(std::string_view file, const String& name) {
  const std::uint32_t key = CheckParadoxHeader(file.substr(0, std::min<std::size_t>(file.size(), 0x800 * 32)), name);
  const std::size_t headerSize = Le16(file, 2);
  const std::size_t blockSize = std::size_t{static_cast<std::uint8_t>(file[5])} * 0x400;
  const std::size_t recordSize = Le16(file, 0);
  const std::size_t fileBlocks = Le16(file, 0x0C);
  const std::size_t blocksInFile = (file.size() - headerSize) / blockSize;
  if (fileBlocks > blocksInFile) PxDamaged(name, u"Datei ist kürzer als ihre Datenblöcke (abgeschnitten)");
  // A block's head as pxlib reads it: decrypted first in an encrypted table
  // (its first 256 bytes are enough: each is decrypted on its own).
  const auto headOf = [&](std::size_t block) {
    const std::size_t at = headerSize + (block - 1) * blockSize;
    unsigned char plain[0x100];
    std::memcpy(plain, file.data() + at, sizeof plain);
    if (key != 0) {
      unsigned char cipher[0x100];
      std::memcpy(cipher, plain, sizeof cipher);
      px_decrypt_db_block(cipher, plain, key, sizeof plain, block);
    }
    const std::string_view head(reinterpret_cast<const char*>(plain), 6);
    return TPxBlockHead{Le16(head, 0), static_cast<std::int16_t>(Le16(head, 4))};
  };
  // The chain of data blocks from the first: each block in the file, none met twice.
  std::vector<bool> seen(blocksInFile + 1, false);
  std::size_t block = Le16(file, 0x0E);
  std::size_t walked = 0, records = 0;
  while (block != 0 && walked < fileBlocks) {
    if (block > blocksInFile || seen[block]) PxDamaged(name, u"Kette der Datenblöcke ist beschädigt");
    seen[block] = true;
    const TPxBlockHead head = headOf(block);
    const long size = head.AddDataSize + static_cast<long>(recordSize);
    if (size < 0 || static_cast<std::size_t>(size) > blockSize - 6 || size % static_cast<long>(recordSize) != 0)
      PxDamaged(name, u"Datenblock " + IntToStr(static_cast<int>(block)) + u" ist beschädigt");
    records += static_cast<std::size_t>(size) / recordSize;
    block = head.Next;
    ++walked;
  }
  if (block != 0) PxDamaged(name, u"Kette der Datenblöcke ist beschädigt");
  // The header counts the records the blocks hold.
  const std::uint32_t counted = static_cast<std::uint8_t>(file[6]) | static_cast<std::uint8_t>(file[7]) << 8 |
                                static_cast<std::uint8_t>(file[8]) << 16 |
                                static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[9])) << 24;
  if (counted != records) PxDamaged(name, u"Satzzahl im Kopf passt nicht zu den Datenblöcken");
  return key;
}

}  // namespace

void CheckParadoxFile(std::string_view file, const String& name) { CheckParadoxBlocks(file, name); }

void ReadParadoxFile(const String& path, TLocalTable& table, bool blobBytes) {
  table = TLocalTable();
  table.Format = TLocalFormat::Paradox;
  const std::string p = StringToUtf8(path);
  std::string file;
  {
    std::ifstream in(p, std::ios::binary);
    if (!in) RaiseEngineError(EngineErrorTableNotFound, path);
    file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    table.ParadoxKey = CheckParadoxBlocks(file, path);
  }
  // The memo file, handed to pxlib as a file in memory; it outlives the document.
  struct TMemoryFile {
    int Fd = -1;
    ~TMemoryFile() {
      if (Fd >= 0) ::close(Fd);
    }
  } mbFile;
  // pxlib reads the bytes just checked, from memory: its own opening of
  // the file asks to write it, which a table the user may only read (or
  // one on a read-only mount) refuses.
  TReadStream stream;
  stream.Stream = ::fmemopen(file.data(), file.size(), "rb");
  if (!stream.Stream) RaiseEngineError(EngineErrorNotADatabase, path + u": " + Utf8ToString(std::strerror(errno)));
  TPxDoc px;
  gPxError.clear();
  if (PX_open_fp(px.Get(), stream.Stream) < 0)
    PxDamaged(path, Utf8ToString(gPxError.empty() ? "pxlib kann die Datei nicht lesen" : gPxError));
  px.FOpen = true;
  pxhead_t* head = px->px_head;
  // pxlib decrypts with the key it found: the one checked, or it is given no block.
  if (static_cast<std::uint32_t>(head->px_encryption) != table.ParadoxKey) PxDamaged(path, u"Schlüssel der geschützten Tabelle ist beschädigt");
  table.CodePage = head->px_doscodepage > 0 ? head->px_doscodepage : 437;
  table.KeyFields = head->px_primarykeyfields;
  const int count = PX_get_num_fields(px.Get());
  pxfield_t* fields = PX_get_fields(px.Get());
  bool blobs = false;
  for (int i = 0; i < count; ++i) {
    const TPxType* type = TypeOfPx(static_cast<unsigned char>(fields[i].px_ftype));
    if (!type) PxDamaged(path, u"unbekannter Feldtyp");
    TLocalField f;
    f.Name = DecodeCodePage(fields[i].px_fname ? fields[i].px_fname : "", table.CodePage);
    f.Type = type->Letter;
    f.Length = fields[i].px_flen;
    f.Decimals = fields[i].px_fdc;
    if (type->Letter == 'Y') f.Declared = u"BYTES(" + IntToStr(f.Length) + u")";
    // A BCD number holds 32 digits: an exact decimal (see the dBASE tables' long numbers).
    else if (type->Letter == '#') f.Declared = u"DECIMAL BLOB(" + IntToStr(kPxBcdDigits) + u"," + IntToStr(std::min(f.Decimals, kPxBcdDigits)) + u")";
    else if (type->Declared) f.Declared = type->Declared;
    else f.Declared = u"VARCHAR(" + IntToStr(f.Length) + u")";
    // An OLE object reads as its bytes and is written back as they are.
    f.Kept = f.Type == 'O';
    blobs = blobs || std::strchr("MFBGO", f.Type);
    table.Fields.push_back(std::move(f));
  }
  if (blobs) {
    for (const char* ext : {".MB", ".mb"}) {
      fs::path mb(p);
      mb.replace_extension(ext);
      std::error_code ec;
      if (!fs::exists(mb, ec)) continue;
      std::ifstream in(mb, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.eof() && in.fail()) PxDamaged(path, u"die Memodatei (.MB) ist nicht lesbar");
      // pxlib indexes the blocks of a memo file that is whole blocks of 4 KB,
      // as every memo file is, and breaks its own stack doing so; one byte
      // more and it reads each blob where its record points, without the
      // index. It gets that copy as a file in memory, by its name (handed an
      // open stream instead, pxlib keeps part of what it makes for it).
      if (bytes.size() % 4096 == 0) bytes.push_back('\0');
      mbFile.Fd = ::memfd_create("orv-mb", MFD_CLOEXEC);
      std::size_t written = 0;
      while (mbFile.Fd >= 0 && written < bytes.size()) {
        const ssize_t n = ::write(mbFile.Fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
      }
      const std::string name = "/proc/self/fd/" + std::to_string(mbFile.Fd);
      if (written < bytes.size() || PX_set_blob_file(px.Get(), name.c_str()) < 0)
        PxDamaged(path, u"die Memodatei (.MB) ist nicht lesbar");
      break;
    }
  }
  const int records = PX_get_num_records(px.Get());
  std::vector<char> data(static_cast<std::size_t>(PX_get_recordsize(px.Get())) + 1);
  for (int r = 0; r < records; ++r) {
    if (!PX_get_record(px.Get(), r, data.data())) PxDamaged(path, u"Datensatz " + IntToStr(r + 1) + u" ist nicht lesbar");
    std::vector<TDataValue> values;
    int offset = 0;
    for (int i = 0; i < count; ++i) {
      const TLocalField& f = table.Fields[static_cast<std::size_t>(i)];
      char* at = data.data() + offset;
      offset += fields[i].px_flen;
      TDataValue v;
      const unsigned char type = static_cast<unsigned char>(fields[i].px_ftype);
      // A blank number, date or time is all zero bytes. pxlib read a blank
      // long integer before a field that holds something as a value.
      const bool fixed = type == pxfDate || type == pxfShort || type == pxfLong || type == pxfAutoInc ||
                         type == pxfCurrency || type == pxfNumber || type == pxfLogical || type == pxfTime ||
                         type == pxfTimestamp;
      if (fixed && std::all_of(at, at + fields[i].px_flen, [](char c) { return c == 0; })) {
        values.emplace_back();
        continue;
      }
      switch (type) {
        case pxfAlpha: {
          char* s = nullptr;
          if (PX_get_data_alpha(px.Get(), at, fields[i].px_flen, &s) > 0 && s) {
            v = DecodeCodePage(std::string_view(s, strnlen(s, static_cast<std::size_t>(fields[i].px_flen))), table.CodePage);
            px->free(px.Get(), s);
          }
          break;
        }
        case pxfDate: {
          long d = 0;
          if (PX_get_data_long(px.Get(), at, 4, &d) > 0) {
            const String iso = IsoOfPxDate(d);
            if (!iso.empty()) v = iso;
          }
          break;
        }
        case pxfShort: {
          short s = 0;
          if (PX_get_data_short(px.Get(), at, 2, &s) > 0) v = TDataValue(static_cast<Int64>(s));
          break;
        }
        case pxfLong:
        case pxfAutoInc: {
          long l = 0;
          if (PX_get_data_long(px.Get(), at, 4, &l) > 0) v = TDataValue(static_cast<Int64>(l));
          break;
        }
        case pxfCurrency:
        case pxfNumber: {
          double d = 0;
          if (PX_get_data_double(px.Get(), at, 8, &d) > 0 && std::isfinite(d)) v = TDataValue(d);
          break;
        }
        case pxfBCD: {
          char* s = nullptr;
          if (PX_get_data_bcd(px.Get(), reinterpret_cast<unsigned char*>(at), fields[i].px_fdc, &s) > 0 && s) {
            const String text = Trim(Utf8ToString(s));
            String canonical;
            v = DecimalFromText(text, u'.', canonical) ? LocalDecimalValue(canonical) : TDataValue::Unread(text);
            px->free(px.Get(), s);
          }
          break;
        }
        case pxfLogical: {
          char b = 0;
          if (PX_get_data_byte(px.Get(), at, 1, &b) > 0) v = TDataValue(static_cast<Int64>(b != 0));
          break;
        }
        case pxfTime: {
          long ms = 0;
          // The milliseconds of the day (a rounded day's end is midnight); a
          // value outside the day is damaged and read as blank.
          if (PX_get_data_long(px.Get(), at, 4, &ms) > 0 && ms >= 0 && ms <= static_cast<long>(kPxDayMs)) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%02ld:%02ld:%02ld", ms / 3600000 % 24, ms / 60000 % 60, ms / 1000 % 60);
            v = Utf8ToString(buffer);
          }
          break;
        }
        case pxfTimestamp: {
          double ts = 0;
          // Milliseconds from the start of day 0; one beyond the last day
          // (or not a number) is damaged and read as blank.
          if (PX_get_data_double(px.Get(), at, 8, &ts) > 0 && ts > 0 && ts < (kPxLastDay + 1) * kPxDayMs) {
            const long days = static_cast<long>(ts / kPxDayMs);
            const long ms = static_cast<long>(std::fmod(ts, kPxDayMs));
            const String date = IsoOfPxDate(days);
            if (!date.empty()) {
              char buffer[64];
              std::snprintf(buffer, sizeof buffer, " %02ld:%02ld:%02ld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
              v = date + Utf8ToString(buffer);
            }
          }
          break;
        }
        case pxfMemoBLOb:
        case pxfFmtMemoBLOb:
        case pxfBLOb:
        case pxfOLE:
        case pxfGraphic: {
          char* blob = nullptr;
          int mod = 0, size = 0;
          // The first bytes of a memo are kept in the record; the rest (or
          // all of a blob) in the .MB file. A graphic's picture follows a
          // header of its own (kPxGraphicHeader bytes), read here as a blob:
          // pxlib's reader of graphics finds the picture only in a block of
          // its own, not among the small blobs of a shared block.
          const int got = PX_get_data_blob(px.Get(), at, fields[i].px_flen, &mod, &size, &blob);
          if (got > 0 && blob && size > 0) {
            const std::string_view bytes(blob, static_cast<std::size_t>(size));
            if (f.Type == 'M' || f.Type == 'F')
              v = DecodeCodePage(bytes.substr(0, std::min(bytes.size(), bytes.find('\0'))), table.CodePage);
            else if (f.Type == 'B' || f.Type == 'O')
              v = TDataValue(TBytes(bytes.begin(), bytes.end()));
            else if (bytes.size() > kPxGraphicHeader)
              v = TDataValue(TBytes(bytes.begin() + kPxGraphicHeader, bytes.end()));
          }
          // The field as the record holds it, written back while its value stays.
          if (std::any_of(at, at + fields[i].px_flen, [](char c) { return c != 0; })) {
            TLocalTable::TParadoxBlobField& kept =
                table.ParadoxBlobs[{static_cast<std::uint32_t>(r + 1), static_cast<std::size_t>(i)}];
            kept.Bytes.assign(at, static_cast<std::size_t>(fields[i].px_flen));
            kept.Value = v;
            kept.Read = got > 0 && (size == 0 || blob);
            if (blobBytes && blob && size > 0) kept.Blob.assign(blob, static_cast<std::size_t>(size));
          }
          if (blob) px->free(px.Get(), blob);
          break;
        }
        case pxfBytes: {
          v = TDataValue(TBytes(at, at + fields[i].px_flen));
          break;
        }
      }
      values.push_back(std::move(v));
    }
    table.Rows.emplace_back(static_cast<std::uint32_t>(r + 1), std::move(values));
  }
  table.FileRecords = static_cast<std::uint32_t>(records);
}

namespace {

// The field a record held as read, while its value is still the one read from it.
const TLocalTable::TParadoxBlobField* KeptField(const TLocalTable& table, std::uint32_t recno, std::size_t field,
                                                const TDataValue& v) {
  if (recno == 0) return nullptr;
  const auto it = table.ParadoxBlobs.find({recno, field});
  if (it == table.ParadoxBlobs.end() || !(it->second.Value == v) ||
      it->second.Bytes.size() != static_cast<std::size_t>(table.Fields[field].Length))
    return nullptr;
  return &it->second;
}

void PutLe(std::string& out, std::size_t at, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out[at + static_cast<std::size_t>(k)] = static_cast<char>(value >> (8 * k) & 0xFF);
}

std::uint32_t Le32(std::string_view d, std::size_t at) { return Le16(d, at) | static_cast<std::uint32_t>(Le16(d, at + 2)) << 16; }

std::string GraphicHeader(std::size_t pictureSize) {
  std::string header(kPxGraphicHeader, '\0');
  PutLe(header, 0, 1, 2);
  PutLe(header, 2, 0x0100, 2);
  PutLe(header, 4, static_cast<std::uint32_t>(pictureSize), 4);
  return header;
}

// A graphic to be written: the record (in the order written), where its
// field stands in the record and how long it is, and its bytes.
struct TPxGraphic {
  std::size_t Row;
  std::size_t Offset, Length;
  std::string Bytes;
};

// Where the records of an unencrypted table's bytes stand, in the order of
// the chain of blocks (the order pxlib appended them in).
std::vector<std::size_t> RecordsOfBlocks(std::string_view db) {
  std::vector<std::size_t> records;
  if (db.size() < 0x60) return records;
  const std::size_t headerSize = Le16(db, 2), blockSize = std::size_t{static_cast<std::uint8_t>(db[5])} * 0x400;
  const std::size_t recordSize = Le16(db, 0);
  std::size_t block = Le16(db, 0x0E);
  for (std::size_t walked = 0; block != 0 && walked < 0x10000; ++walked) {
    const std::size_t at = headerSize + (block - 1) * blockSize;
    if (recordSize == 0 || at + blockSize > db.size()) break;
    const long size = static_cast<std::int16_t>(Le16(db, at + 4)) + static_cast<long>(recordSize);
    for (long k = 0; k < size / static_cast<long>(recordSize); ++k)
      records.push_back(at + 6 + static_cast<std::size_t>(k) * recordSize);
    block = Le16(db, at);
  }
  return records;
}

// Puts graphics into a table pxlib wrote (unencrypted) and its memo file,
// both in memory: each in a block of its own at the end of the memo file,
// where every reader finds it (9 bytes of block head: type 2, the count of
// 4 KB blocks, the size, the change number; then the bytes), and their place
// into their records' fields, which also hold their first bytes, as pxlib
// keeps a blob's.
void PutGraphics(std::string& db, std::string& mb, const std::vector<std::size_t>& records,
                 const std::vector<TPxGraphic>& graphics, const String& name) {
  mb.resize((mb.size() + 4095) / 4096 * 4096, '\0');
  for (const TPxGraphic& g : graphics) {
    if (g.Row >= records.size() || records[g.Row] + g.Offset + g.Length > db.size())
      RaiseEngineError(EngineErrorReadOnly, name + u": Schreibfehler (Datensatz nicht gefunden)");
    const std::uint64_t blocks = (9 + g.Bytes.size() + 4095) / 4096;
    if (blocks > 0xFFFF || mb.size() + blocks * 4096 > 0xFFFFFFFFu)
      RaiseEngineError(EngineErrorReadOnly, name + u": die Grafik ist für die Memodatei zu groß");
    const auto end = static_cast<std::uint32_t>(mb.size());
    std::string block(static_cast<std::size_t>(blocks * 4096), '\0');
    block[0] = 2;
    PutLe(block, 1, static_cast<std::uint32_t>(blocks), 2);
    PutLe(block, 3, static_cast<std::uint32_t>(g.Bytes.size()), 4);
    PutLe(block, 7, 1, 2);
    std::memcpy(block.data() + 9, g.Bytes.data(), g.Bytes.size());
    mb += block;
    // The field: its first bytes, then where the graphic stands, its size and its change number.
    std::string field(g.Length, '\0');
    std::memcpy(field.data(), g.Bytes.data(), std::min(g.Bytes.size(), g.Length - 10));
    PutLe(field, g.Length - 10, end | 0xFF, 4);
    PutLe(field, g.Length - 6, static_cast<std::uint32_t>(g.Bytes.size()), 4);
    PutLe(field, g.Length - 2, 1, 2);
    db.replace(records[g.Row] + g.Offset, g.Length, field);
  }
}

// A file in memory that pxlib writes by its name, read whole once pxlib is done.
class TMemoryFile {
 public:
  explicit TMemoryFile(const String& name) : FFd(::memfd_create("orv-px", MFD_CLOEXEC)) {
    if (FFd < 0) RaiseEngineError(EngineErrorReadOnly, name + u": " + Utf8ToString(std::strerror(errno)));
  }
  ~TMemoryFile() { ::close(FFd); }
  TMemoryFile(const TMemoryFile&) = delete;
  TMemoryFile& operator=(const TMemoryFile&) = delete;
  std::string Name() const { return "/proc/self/fd/" + std::to_string(FFd); }
  std::string Bytes(const String& name) const {
    struct stat st {};
    std::string bytes;
    if (::fstat(FFd, &st) == 0) bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pread(FFd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) RaiseEngineError(EngineErrorReadOnly, name + u": Schreibfehler (nicht lesbar)");
      done += static_cast<std::size_t>(n);
    }
    return bytes;
  }

 private:
  int FFd;
};

// Whether a Paradox file (a table or its primary index) pxlib wrote is
// whole: as long as its header and the blocks its header counts.
bool ParadoxFileWhole(std::string_view file) {
  if (file.size() < 0x60) return false;
  const std::size_t blockSize = std::size_t{static_cast<std::uint8_t>(file[5])} * 0x400;
  return blockSize > 0 && file.size() == Le16(file, 2) + std::size_t{Le16(file, 0x0C)} * blockSize;
}

[[noreturn]] void NotWhole(const String& name) {
  RaiseEngineError(EngineErrorReadOnly, name + u": Schreibfehler (die neue Datei ist nicht vollständig)");
}

// Cuts a memo file back to the size it had before blocks were appended.
void CutMemoFile(const std::string& mbPath, std::uint64_t size) {
  const int fd = ::open(mbPath.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (::ftruncate(fd, static_cast<off_t>(size)) == 0) ::fsync(fd);
  ::close(fd);
}

// Writes `blocks` at `at` of the memo file at `mbPath`, each write checked
// and flushed to the disk, where the file is `size` bytes long (`exactly`)
// or at least that long; answers 0 or the error, ESTALE where the file's
// length is not so. `opened` tells whether the file was opened.
int WriteMemoFile(const std::string& mbPath, std::string_view blocks, std::uint64_t at, std::uint64_t size, bool exactly,
                  bool& opened) {
  const int fd = ::open(mbPath.c_str(), O_WRONLY | O_CLOEXEC);
  opened = fd >= 0;
  struct stat st {};
  int error = fd < 0 || ::fstat(fd, &st) != 0 ? errno : 0;
  const auto length = static_cast<std::uint64_t>(st.st_size);
  if (error == 0 && (exactly ? length != size : length < size)) error = ESTALE;
  for (std::size_t done = 0; error == 0 && done < blocks.size();) {
    const ssize_t n = ::pwrite(fd, blocks.data() + done, blocks.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    else done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (fd >= 0) ::close(fd);
  return error;
}

[[noreturn]] void RaiseMemoWriteError(const std::string& mbPath, int error) {
  RaiseEngineError(EngineErrorReadOnly, Utf8ToString(mbPath) + u": Schreibfehler (" + Utf8ToString(std::strerror(error)) + u")");
}

// Appends blocks to the memo file at `mbPath` at `at`, its first whole
// block of 4 KB after the end it had at `size`, each write checked and
// flushed to the disk. Where the disk refuses, or the file is no longer as
// long, the file is cut back to that size.
void AppendMemoBlocks(const std::string& mbPath, std::string_view blocks, std::uint64_t at, std::uint64_t size) {
  bool opened = false;
  const int error = WriteMemoFile(mbPath, blocks, at, size, true, opened);
  if (error == 0) return;
  if (opened && error != ESTALE) CutMemoFile(mbPath, size);
  RaiseMemoWriteError(mbPath, error);
}

}  // namespace

namespace {

// A table's new file and the blocks of its memo file, as pxlib made them in
// memory (before they are put in place).
struct TParadoxBuilt {
  std::string Db;
  // The memo file whole blocks of 4 KB, its header block first; empty for a table without memo fields.
  std::string Mb;
  // Where the fields written anew name their blocks in Db: each names a place in Mb.
  std::vector<std::size_t> Places;
  // The rows' order in the file (indexes into the table's rows).
  std::vector<std::size_t> Order;
};

// Writes the rows into a new table file and memo file in memory. `fresh`:
// every memo, blob and graphic is written anew (the bytes the memo file
// held for it, a formatted memo's formatting with them), none keeps its
// blocks; a field whose bytes were not read (TLocalTable::TParadoxBlobField)
// raises EngineErrorReadOnly.
TParadoxBuilt BuildParadoxFiles(const String& path, const TLocalTable& source, bool fresh) {
  TLocalTable table = source;
  // Memos, formatted memos, binary blobs and graphics go to the .MB file.
  bool blobs = false;
  for (const TLocalField& f : table.Fields) blobs = blobs || std::strchr("MFBGO", f.Type);
  // pxlib encrypts the data blocks of a protected table as it writes them,
  // but writes its memo file unencrypted, where every reader (pxlib too)
  // decrypts it: such a table is not written.
  if (table.ParadoxKey != 0 && blobs)
    RaiseEngineError(EngineErrorReadOnly,
                     path + u": eine durch ein Kennwort geschützte Paradox-Tabelle mit Memo-, Blob- oder "
                            u"Grafikfeldern kann nicht geschrieben werden (ihre Memodatei wäre unverschlüsselt)");
  // A keyed table keeps its records in the order of its key.
  std::vector<std::size_t> order(table.Rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (table.KeyFields > 0) {
    const int keys = std::min<int>(table.KeyFields, static_cast<int>(table.Fields.size()));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t ia, std::size_t ib) {
      const auto& a = table.Rows[ia];
      const auto& b = table.Rows[ib];
      for (int k = 0; k < keys; ++k) {
        const TDataValue& x = a.second[static_cast<std::size_t>(k)];
        const TDataValue& y = b.second[static_cast<std::size_t>(k)];
        if (x == y) continue;
        if (x.IsNull()) return true;
        if (y.IsNull()) return false;
        if (x.IsString() && y.IsString()) {
          const int c = CompareStr(x.Str(), y.Str());
          if (c != 0) return c < 0;
          continue;
        }
        return x.ToFloat() < y.ToFloat();
      }
      return false;
    });
    std::vector<std::pair<std::uint32_t, std::vector<TDataValue>>> sorted;
    sorted.reserve(order.size());
    for (const std::size_t i : order) sorted.push_back(std::move(table.Rows[i]));
    table.Rows = std::move(sorted);
  }
  // A new record's auto-increment field takes the next number.
  for (std::size_t i = 0; i < table.Fields.size(); ++i) {
    if (table.Fields[i].Type != '+') continue;
    Int64 next = 0;
    for (const auto& row : table.Rows)
      if (i < row.second.size() && row.second[i].IsInt()) next = std::max(next, row.second[i].Int());
    for (auto& row : table.Rows)
      if (i < row.second.size() && row.second[i].IsNull()) row.second[i] = TDataValue(++next);
  }
  const std::string mbPath = FileBesideTable(StringToUtf8(path), ".mb");
  // pxlib writes the table and its memo file into memory, where no write of
  // its fails unseen; they reach the disk later, each write checked.
  TMemoryFile dbMemory(path), mbMemory(path);
  std::string db, mb;
  // The memos, blobs and graphics written anew (not kept as the record held
  // them), in the memo file pxlib wrote: the record (in the order written),
  // where the field stands in it and how long it is.
  struct TFreshBlob {
    std::size_t Row, Offset, Length;
  };
  std::vector<TFreshBlob> freshBlobs;
  std::vector<TPxGraphic> graphics;
  std::vector<pxfield_t> fields(table.Fields.size());
  std::vector<std::string> names;
  names.reserve(table.Fields.size());
  for (std::size_t i = 0; i < table.Fields.size(); ++i) {
    const TLocalField& f = table.Fields[i];
    names.push_back(EncodeCodePage(f.Name, table.CodePage, f.Name));
    const TPxType* type = TypeOfLetter(f.Type);
    if (!type) RaiseEngineError(EngineErrorNotSupported, u"Feldtyp von " + f.Name);
    fields[i].px_ftype = static_cast<char>(type->PxType);
    fields[i].px_flen = f.Length;
    fields[i].px_fdc = f.Decimals;
  }
  {
    TPxDoc px;
    // pxlib takes the field array (and its names) as its own: both come from its allocator.
    auto* owned = static_cast<pxfield_t*>(px->malloc(px.Get(), sizeof(pxfield_t) * fields.size(), "fields"));
    for (std::size_t i = 0; i < fields.size(); ++i) {
      owned[i] = fields[i];
      owned[i].px_fname = static_cast<char*>(px->malloc(px.Get(), names[i].size() + 1, "name"));
      std::memcpy(owned[i].px_fname, names[i].c_str(), names[i].size() + 1);
    }
    gPxError.clear();
    if (PX_create_file(px.Get(), owned, static_cast<int>(fields.size()), dbMemory.Name().c_str(),
                       table.KeyFields > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0)
      RaiseEngineError(EngineErrorReadOnly, path + u": " + Utf8ToString(gPxError));
    px.FOpen = true;
    if (blobs && PX_set_blob_file(px.Get(), mbMemory.Name().c_str()) < 0)
      RaiseEngineError(EngineErrorReadOnly, Utf8ToString(mbPath) + u": " + Utf8ToString(gPxError));
    // The header exists once the file is made.
    if (table.KeyFields > 0) PX_set_value(px.Get(), "numprimkeys", static_cast<float>(table.KeyFields));
    px->px_head->px_doscodepage = table.CodePage;
    // A protected table stays protected: pxlib encrypts its blocks with the key.
    px->px_head->px_encryption = table.ParadoxKey;
    std::vector<char> data(static_cast<std::size_t>(PX_get_recordsize(px.Get())));
    try {
      for (std::size_t row = 0; row < table.Rows.size(); ++row) {
        const auto& [recno, values] = table.Rows[row];
        std::fill(data.begin(), data.end(), '\0');
        int offset = 0;
        for (std::size_t i = 0; i < table.Fields.size(); ++i) {
          const TLocalField& f = table.Fields[i];
          char* at = data.data() + offset;
          offset += f.Length;
          const TDataValue& v = i < values.size() ? values[i] : TDataValue();
          // A memo, blob or graphic as it was keeps its field, and its blocks
          // in the memo file; written anew, it keeps the bytes it had there.
          const std::string* blobBytes = nullptr;
          if (std::strchr("MFBGO", f.Type))
            if (const TLocalTable::TParadoxBlobField* kept = KeptField(table, recno, i, v)) {
              if (!fresh) {
                std::memcpy(at, kept->Bytes.data(), kept->Bytes.size());
                continue;
              }
              if (!kept->Read)
                RaiseEngineError(EngineErrorReadOnly, Format(u"%s: das Memo des Feldes '%s' in Datensatz %d ist nicht lesbar",
                                                             {path, f.Name, static_cast<int>(recno)}));
              blobBytes = &kept->Blob;
            }
          if (v.IsNull() && !blobBytes) continue;  // zero bytes are a blank value
          switch (f.Type) {
            case 'A': {
              std::string bytes = EncodeCodePage(v.IsString() ? v.Str() : DecimalFromFloat(v.ToFloat()), table.CodePage, f.Name);
              if (static_cast<int>(bytes.size()) > f.Length)
                RaiseEngineError(EngineErrorInvalidParameter, Format(u"Der Text ist für das Feld '%s' zu lang", {f.Name}));
              PX_put_data_alpha(px.Get(), at, f.Length, bytes.data());
              break;
            }
            case 'D': {
              WORD y, m, d;
              DecodeDate(DateOfValue(v, f.Name), y, m, d);
              PX_put_data_long(px.Get(), at, 4, static_cast<int>(PX_GregorianToSdn(y, m, d) - 1721425));
              break;
            }
            case 'S': PX_put_data_short(px.Get(), at, 2, static_cast<short>(WholeNumberOfValue(v, f.Name, 2))); break;
            case 'I':
            case '+': PX_put_data_long(px.Get(), at, 4, static_cast<int>(WholeNumberOfValue(v, f.Name, 4))); break;
            case '$':
            case 'N': PX_put_data_double(px.Get(), at, 8, NumberOfValue(v, f.Name)); break;
            case '#': {
              // Every digit, from the decimal's text.
              std::string text = StringToUtf8(RoundDecimal(LocalDecimalText(v, f.Name), f.Decimals));
              if (DecimalIntegerDigits(Utf8ToString(text)) > kPxBcdDigits - std::min(f.Decimals, kPxBcdDigits))
                RaiseEngineError(EngineErrorInvalidParameter,
                                 Format(u"Der Wert %s passt nicht in das Feld '%s'", {Utf8ToString(text), f.Name}));
              PutParadoxBcd(at, text, f.Decimals);
              break;
            }
            case 'L': PX_put_data_byte(px.Get(), at, 1, static_cast<char>(LocalLogicalValue(v, f.Name) ? 1 : 0)); break;
            case 'T':
              PX_put_data_long(px.Get(), at, 4, static_cast<int>(std::llround(LocalTimeValue(v, f.Name) * 86400000.0)));
              break;
            case '@': {
              const TDateTime t = DateOfValue(v, f.Name);
              WORD y, m, d;
              DecodeDate(t, y, m, d);
              const double days = static_cast<double>(PX_GregorianToSdn(y, m, d) - 1721425);
              const double frac = t - std::floor(t);
              PX_put_data_double(px.Get(), at, 8, days * 86400000.0 + std::llround(frac * 86400000.0));
              break;
            }
            case 'M':
            case 'F':
            case 'B':
            case 'O': {
              // The first bytes of a memo stand in the record as well; pxlib puts them there.
              std::string bytes;
              if (blobBytes) bytes = *blobBytes;
              else if (v.IsBytes()) bytes.assign(v.Bytes().begin(), v.Bytes().end());
              else bytes = EncodeCodePage(v.IsString() ? v.Str() : DecimalFromFloat(v.ToFloat()), table.CodePage, f.Name);
              if (bytes.empty()) break;
              if (PX_put_data_blob(px.Get(), at, f.Length, bytes.data(), static_cast<int>(bytes.size())) < 0)
                RaiseEngineError(EngineErrorReadOnly, path + u": " + Utf8ToString(gPxError));
              freshBlobs.push_back({row, static_cast<std::size_t>(offset - f.Length), static_cast<std::size_t>(f.Length)});
              break;
            }
            case 'G': {
              // pxlib writes no graphic: it goes into the memo file once pxlib is done.
              TPxGraphic g{row, static_cast<std::size_t>(offset - f.Length), static_cast<std::size_t>(f.Length), {}};
              if (blobBytes) {
                // The header and picture as the memo file held them.
                if (blobBytes->empty()) break;
                g.Bytes = *blobBytes;
              } else {
                const std::string picture = v.IsBytes() ? std::string(v.Bytes().begin(), v.Bytes().end())
                                                        : StringToUtf8(v.IsString() ? v.Str() : DecimalFromFloat(v.ToFloat()));
                if (picture.empty()) break;
                g.Bytes = GraphicHeader(picture.size()) + picture;
              }
              freshBlobs.push_back({row, g.Offset, g.Length});
              graphics.push_back(std::move(g));
              break;
            }
            case 'Y': {
              if (v.IsBytes()) {
                const TBytes& b = v.Bytes();
                std::memcpy(at, b.data(), std::min<std::size_t>(b.size(), static_cast<std::size_t>(f.Length)));
              }
              break;
            }
          }
        }
        if (PX_put_record(px.Get(), data.data()) < 0)
          RaiseEngineError(EngineErrorReadOnly, path + u": " + Utf8ToString(gPxError));
      }
      PX_close(px.Get());
      px.FOpen = false;
    } catch (...) {
      if (px.FOpen) PX_close(px.Get());
      px.FOpen = false;
      throw;
    }
    db = dbMemory.Bytes(path);
    if (blobs) mb = mbMemory.Bytes(Utf8ToString(mbPath));
  }
  // The table is whole: its blocks, their chain and the records written.
  if (!ParadoxFileWhole(db)) NotWhole(path);
  CheckParadoxFile(db, path);
  if (Le32(db, 6) != table.Rows.size()) NotWhole(path);
  const std::vector<std::size_t> records = RecordsOfBlocks(db);
  if (!graphics.empty()) PutGraphics(db, mb, records, graphics, path);
  TParadoxBuilt built;
  built.Order = std::move(order);
  if (blobs) {
    mb.resize((mb.size() + 4095) / 4096 * 4096, '\0');
    if (mb.size() < 4096) NotWhole(Utf8ToString(mbPath));
    // Each new field names its blocks in the memo file (a memo kept in the record alone names none).
    for (const TFreshBlob& b : freshBlobs) {
      if (b.Row >= records.size() || records[b.Row] + b.Offset + b.Length > db.size()) NotWhole(path);
      const std::size_t at = records[b.Row] + b.Offset + b.Length - 10;
      const std::uint32_t place = Le32(db, at);
      if ((place & ~0xFFu) == 0) continue;
      if ((place & ~0xFFu) + 4096u > mb.size()) NotWhole(Utf8ToString(mbPath));
      built.Places.push_back(at);
    }
    built.Mb = std::move(mb);
  }
  built.Db = std::move(db);
  return built;
}

// The primary index pxlib makes for a keyed table's file; empty where it cannot.
std::string PrimaryIndexOf(const std::string& table, const String& name) {
  // The table is only read (it may be one the user can only read).
  TReadStream stream;
  stream.Stream = std::fopen(table.c_str(), "rbe");
  if (!stream.Stream) return std::string();
  TPxDoc data;
  TMemoryFile indexMemory(name);
  if (PX_open_fp(data.Get(), stream.Stream) < 0) return std::string();
  data.FOpen = true;
  TPxDoc primary;
  if (PX_create_file(primary.Get(), nullptr, 0, indexMemory.Name().c_str(), pxfFileTypPrimIndex) < 0) return std::string();
  primary.FOpen = true;
  const bool made = PX_write_primary_index(data.Get(), primary.Get()) >= 0;
  PX_close(primary.Get());
  primary.FOpen = false;
  std::string bytes = made ? indexMemory.Bytes(name) : std::string();
  return ParadoxFileWhole(bytes) ? bytes : std::string();
}

// The primary index files beside a table, in either case; for a keyed
// table without one, the name it is made under (in the case of the
// table's extension).
std::vector<std::string> IndexFilesOf(const std::string& p, bool keyed) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const char* ext : {".PX", ".px"}) {
    fs::path index(p);
    index.replace_extension(ext);
    if (fs::exists(index, ec)) found.push_back(index.string());
  }
  if (found.empty() && keyed) found.push_back(FileBesideTable(p, ".px"));
  return found;
}

// Writes the bytes at `at` of a memo file that is at least `size` bytes
// long, each write checked and flushed to the disk.
void WriteMemoBlocksAt(const std::string& mbPath, std::string_view blocks, std::uint64_t at, std::uint64_t size) {
  bool opened = false;
  if (const int error = WriteMemoFile(mbPath, blocks, at, size, false, opened)) RaiseMemoWriteError(mbPath, error);
}

// Puts a table built in memory in place of the table at `path`. Its memo
// blocks go after the end of the memo file, where the old table names none,
// or, where `front` is not 0, from the memo file's first block on, where
// they must end by `front` (before every block the old table names): once
// the table is in place, the memo file is cut after them.
void PlaceParadoxFiles(const String& path, int keyFields, TParadoxBuilt built, std::uint64_t front) {
  const std::string p = StringToUtf8(path);
  const std::string temp = NewFileOf(p);
  const std::string mbPath = FileBesideTable(p, ".mb");
  const bool blobs = !built.Mb.empty();
  std::string& db = built.Db;
  const std::string& mb = built.Mb;
  std::error_code ec;
  // The memo file: made where there is none. Where there is one, the new
  // blocks go after its end (or before the first block the old table
  // names), and the new table names them there; the old table and the memo
  // file read as they did until the table is put in place.
  const bool mbExists = blobs && fs::exists(mbPath, ec);
  const std::uint64_t mbSize = mbExists ? fs::file_size(mbPath, ec) : 0;
  if (ec) RaiseEngineError(EngineErrorReadOnly, Utf8ToString(mbPath) + u": " + Utf8ToString(ec.message()));
  const std::uint64_t mbEnd = (mbSize + 4095) / 4096 * 4096;
  if (front != 0 && (!mbExists || mb.size() > front || front > mbSize)) NotWhole(Utf8ToString(mbPath));
  bool appended = false;
  if (blobs) {
    if (mbExists && front == 0 && mbEnd + mb.size() - 4096 > 0xFFFFFFFFu)
      RaiseEngineError(EngineErrorReadOnly, Utf8ToString(mbPath) + u": die Memodatei wäre zu groß");
    const std::uint64_t moved = mbExists && front == 0 ? mbEnd - 4096 : 0;
    for (const std::size_t at : built.Places) PutLe(db, at, static_cast<std::uint32_t>(Le32(db, at) + moved), 4);
  }
  try {
    WriteWholeFile(temp, db, path);
    if (mbExists && mb.size() > 4096) {
      if (front != 0) {
        WriteMemoBlocksAt(mbPath, std::string_view(mb).substr(4096), 4096, front);
      } else {
        AppendMemoBlocks(mbPath, std::string_view(mb).substr(4096), mbEnd, mbSize);
        appended = true;
      }
    } else if (blobs && !mbExists) {
      WriteWholeFile(NewFileOf(mbPath), mb, Utf8ToString(mbPath));
      fs::rename(NewFileOf(mbPath), mbPath, ec);
      if (ec) RaiseEngineError(EngineErrorReadOnly, Utf8ToString(mbPath) + u": " + Utf8ToString(ec.message()));
    }
    // The primary index of a keyed table is made again for the new records
    // and put in place with them (made where the table has none); where that
    // fails it goes, as an index that no longer fits the table would lead a
    // reader astray.
    std::vector<std::string> indexes, stale;
    for (const std::string& index : IndexFilesOf(p, keyFields > 0)) {
      const std::string bytes = keyFields > 0 ? PrimaryIndexOf(temp, path) : std::string();
      if (bytes.empty()) {
        stale.push_back(index);
        continue;
      }
      WriteWholeFile(NewFileOf(index), bytes, Utf8ToString(index));
      indexes.push_back(index);
    }
    for (const std::string& index : stale) fs::remove(index, ec);
    ReplaceTableFile(p, indexes);
  } catch (...) {
    // Nothing of the write stays: the table and its memo file are as they were.
    fs::remove(temp, ec);
    fs::remove(NewFileOf(mbPath), ec);
    for (const char* ext : {".PX", ".px"}) {
      fs::path index(p);
      index.replace_extension(ext);
      fs::remove(NewFileOf(index.string()), ec);
    }
    if (appended) CutMemoFile(mbPath, mbSize);
    throw;
  }
  // The blocks after the new ones are named by no table now.
  if (front != 0) CutMemoFile(mbPath, mb.size());
}

// Refuses a write of a table the user may only read (its file or memo
// file not writable, or on a read-only file system): the folder could
// otherwise take a new file in its place.
void RefuseReadOnly(const std::string& p, const String& path, bool blobs) {
  std::vector<std::string> files{p};
  std::error_code ec;
  if (blobs && fs::exists(FileBesideTable(p, ".mb"), ec)) files.push_back(FileBesideTable(p, ".mb"));
  for (const std::string& file : files) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    if (errno == EACCES || errno == EPERM || errno == EROFS)
      RaiseEngineError(EngineErrorReadOnly, Utf8ToString(file) + u": " + Utf8ToString(std::strerror(errno)));
  }
}

bool HasBlobFields(const TLocalTable& table) {
  return std::any_of(table.Fields.begin(), table.Fields.end(), [](const TLocalField& f) { return std::strchr("MFBGO", f.Type); });
}

}  // namespace

std::vector<std::size_t> WriteParadoxFile(const String& path, const TLocalTable& table) {
  RefuseReadOnly(StringToUtf8(path), path, HasBlobFields(table));
  TParadoxBuilt built = BuildParadoxFiles(path, table, false);
  std::vector<std::size_t> order = std::move(built.Order);
  PlaceParadoxFiles(path, table.KeyFields, std::move(built), 0);
  return order;
}

void PackParadoxFile(const String& path) {
  TLocalTable table;
  ReadParadoxFile(path, table, true);
  const std::string p = StringToUtf8(path);
  const bool blobs = HasBlobFields(table);
  RefuseReadOnly(p, path, blobs);
  const std::string mbPath = FileBesideTable(p, ".mb");
  std::error_code ec;
  const std::uint64_t mbSize = blobs && fs::exists(mbPath, ec) ? fs::file_size(mbPath, ec) : 0;
  const bool allRead = std::all_of(table.ParadoxBlobs.begin(), table.ParadoxBlobs.end(),
                                   [](const auto& field) { return field.second.Read; });
  if (mbSize > 0 && !ec && allRead) {
    TParadoxBuilt built = BuildParadoxFiles(path, table, true);
    // The memos take less room written anew than the memo file's blocks:
    // they go after its end first, then (the old blocks named by no table
    // now) from its first block on, and the file is cut after them. Each
    // step puts a whole table in place, so that whenever the writer stops
    // the table reads with its memos.
    if (built.Mb.size() < mbSize) {
      PlaceParadoxFiles(path, table.KeyFields, built, 0);
      PlaceParadoxFiles(path, table.KeyFields, std::move(built), mbSize);
      return;
    }
  }
  // Otherwise (a memo pxlib cannot read among them) the memos keep their blocks.
  PlaceParadoxFiles(path, table.KeyFields, BuildParadoxFiles(path, table, false), 0);
}

bool RemakeParadoxIndex(const std::string& table, const std::string& index) {
  try {
    const std::string bytes = PrimaryIndexOf(table, Utf8ToString(index));
    if (bytes.empty()) return false;
    WriteWholeFile(NewFileOf(index), bytes, Utf8ToString(index));
    std::error_code ec;
    fs::rename(NewFileOf(index), index, ec);
    if (!ec) return true;
    fs::remove(NewFileOf(index), ec);
  } catch (const Exception&) {
  }
  return false;
}
