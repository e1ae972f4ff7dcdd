// The dBase header and descriptors, the record cursor and the parser.
//
// Header values are not trusted: descriptors end at the header's length and
// at the record's end, the record count is limited to the records the stream
// holds, and a record size of 0 is refused, so a damaged file cannot make the
// reader loop, or build more cells than the file has bytes.
#include "klx/text/KLXDBFParser.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "klx/text/KLXCSVParser.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTextEncoding.h"
#include "klx/text/KLXTextTable.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"

// The field types read unqualified in this unit (the data layer has names of its own alike).
using enum TKLXDBFFieldType;

namespace {

TObject* NewDBFParser(TObject*) { return new TKLXDBFParser; }

constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
constexpr int kNameSize = 11;
constexpr BYTE kDescriptorEnd = 0x0D;
constexpr BYTE kDeletedFlag = '*';
constexpr int kDeletionFlagSize = 1;  // first byte of every record
constexpr int kDateDigits = 8;        // YYYYMMDD

// Searched in both directions, by letter when a descriptor is read and by type when one is
// written. The first match wins, so a letter or a type listed twice would not survive a round
// trip.
struct TypeLetter {
  char letter;
  TKLXDBFFieldType type;
};
constexpr TypeLetter kTypeLetters[] = {{'C', ftChar},    {'N', ftNumber},   {'L', ftBoolean}, {'M', ftMemo},
                                       {'D', ftDate},    {'F', ftFloat},    {'P', ftPattern}, {'I', ftLongInt},
                                       {'B', ftIEEEDouble},  {'Y', ftMoney}, {'T', ftStamp}};

// The code pages of the header's language driver byte; a table without one
// (0) is in the ANSI code page of the user's language, and any other byte
// reads as Windows-1252.
struct CodePageEntry {
  BYTE id;
  const char* charset;
};
// DecodeCharacters looks the driver byte up here and hands the name to KLXDecodeCharset, so a new
// entry needs a name that function knows. A name it refuses has the same effect as no entry.
constexpr CodePageEntry kCodePages[] = {
    {0x01, "CP437"},  {0x02, "CP850"},  {0x03, "CP1252"}, {0x04, "MACINTOSH"}, {0x08, "CP865"},  {0x09, "CP437"},
    {0x0A, "CP850"},  {0x0B, "CP437"},  {0x0D, "CP437"},  {0x0E, "CP850"},     {0x0F, "CP437"},  {0x10, "CP850"},
    {0x11, "CP437"},  {0x12, "CP850"},  {0x13, "CP932"},  {0x14, "CP850"},     {0x15, "CP437"},  {0x16, "CP850"},
    {0x17, "CP865"},  {0x18, "CP437"},  {0x19, "CP437"},  {0x1A, "CP850"},     {0x1B, "CP437"},  {0x1C, "CP863"},
    {0x1D, "CP850"},  {0x1F, "CP852"},  {0x22, "CP852"},  {0x23, "CP852"},     {0x24, "CP860"},  {0x25, "CP850"},
    {0x26, "CP866"},  {0x37, "CP850"},  {0x40, "CP852"},  {0x4D, "CP936"},     {0x4E, "CP949"},  {0x4F, "CP950"},
    {0x50, "CP874"},  {0x57, "CP1252"}, {0x58, "CP1252"}, {0x59, "CP1252"},    {0x64, "CP852"},  {0x65, "CP866"},
    {0x66, "CP865"},  {0x67, "CP861"},  {0x6A, "CP737"},  {0x6B, "CP857"},     {0x6C, "CP863"},  {0x78, "CP950"},
    {0x79, "CP949"},  {0x7A, "CP936"},  {0x7B, "CP932"},  {0x7C, "CP874"},     {0x7D, "CP1255"}, {0x7E, "CP1256"},
    {0x96, "MAC-CYRILLIC"}, {0x97, "MAC-CENTRALEUROPE"}, {0x98, "MACGREEK"},   {0xC8, "CP1250"}, {0xC9, "CP1251"},
    {0xCA, "CP1254"}, {0xCB, "CP1253"}, {0xCC, "CP1257"}};

// Pure ASCII text skips the table and goes straight to the Windows-1252 decoder, which agrees with
// ASCII below 0x80. Only text with higher bytes depends on the driver byte.
String DecodeCharacters(const BYTE* aBytes, size_t aCount, BYTE aCodePage) {
  const std::string_view bytes(reinterpret_cast<const char*>(aBytes), aCount);
  bool ascii = true;
  // Without the cast a byte such as 0xE4 would be negative where char is signed, and would pass as
  // ASCII.
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii && aCodePage == 0) return AnsiToString(bytes);
  if (!ascii) {
    for (const auto& e : kCodePages) {
      if (e.id != aCodePage) continue;
      std::u16string text;
      if (KLXDecodeCharset(bytes, e.charset, text)) return text;
      // The byte was found but its charset could not be decoded; leaving the loop lets the
      // Windows-1252 fallback below still give a text.
      break;
    }
  }
  return KLXDecodeWindows1252(bytes);
}

// Builds the number from the highest byte down, for n from 1 to 8. The bytes FE FF FF FF with n =
// 4 give 0xFFFFFFFE; bit 31 is set, so the upper half is filled with ones and the result is -2.
// With n = 8 the sign bit is already in place, and a shift by 64 would be undefined.
std::int64_t LittleEndian(const BYTE* b, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[i];
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~std::uint64_t{0} << (8 * n);  // sign
  return static_cast<std::int64_t>(v);
}

String DoubleText(double v) {
  char buf[32];
  // Writes the shortest digits that read back as the same double, with a point in every locale. No
  // terminating zero is written, so the end of the text is r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return String(buf, r.ptr);
}

// Puts the point before the last four digits: -12345 becomes "-1.2345". The sign is written
// separately, because -5 has a whole part of 0 and would otherwise lose its minus.
String CurrencyText(std::int64_t v) {
  const bool negative = v < 0;
  // The negation is done on the unsigned value, since the lowest 64-bit integer has no positive
  // counterpart and negating it as signed would overflow.
  const std::uint64_t a = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char frac[8];
  // The leading zeros carry the value: 10005 has the remainder 5 and must read "1.0005", not
  // "1.5".
  std::snprintf(frac, sizeof frac, "%04u", static_cast<unsigned>(a % 10000));
  return (negative ? u"-" : u"") + IntToStr(static_cast<Int64>(a / 10000)) + u"." + String(frac, frac + 4);
}

// Julian day 2440588 is 1 January 1970.
String DateTimeText(const BYTE* b) {
  const std::int64_t julian = LittleEndian(b, 4);
  const std::int64_t ms = LittleEndian(b + 4, 4);
  // A stamp of zeros counts as no value. The upper limit on the milliseconds also keeps the hours
  // below 24, so the clock text built below is exactly eight characters long.
  if (julian <= 0 || ms < 0 || ms >= 86400000) return {};
  // Civil date from the Julian day number (proleptic Gregorian calendar).
  std::int64_t a = julian + 32044;
  // The years counted here begin in March, which puts a leap day at the end of its year. 146097
  // days make four centuries and 1461 days four years, so bb is the century, d the year within it,
  // e the day of that year and m the month from March.
  const std::int64_t bb = (4 * a + 3) / 146097;
  const std::int64_t c = a - 146097 * bb / 4;
  const std::int64_t d = (4 * c + 3) / 1461;
  const std::int64_t e = c - 1461 * d / 4;
  const std::int64_t m = (5 * e + 2) / 153;
  const std::int64_t day = e - (153 * m + 2) / 5 + 1;
  // January and February are months 10 and 11 of the March year, so m / 10 is 1 for them and moves
  // them into the next calendar year. Day 2440588 gives bb = 67, d = 69, e = 306 and m = 10, hence
  // day 1, month 1 and year 6700 + 69 - 4800 + 1 = 1970.
  const std::int64_t month = m + 3 - 12 * (m / 10);
  const std::int64_t year = 100 * bb + d - 4800 + m / 10;
  const std::int64_t secs = ms / 1000;
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                static_cast<int>(secs % 60));
  return IntToStr(static_cast<Int64>(day)) + u"." + IntToStr(static_cast<Int64>(month)) + u"." +
         IntToStr(static_cast<Int64>(year)) + u" " + String(clock, clock + 8);
}

TKLXDBFFieldType TypeOfLetter(char c) {
  for (const auto& t : kTypeLetters)
    if (t.letter == c) return t.type;
  // A letter outside the table still yields a column: its bytes are shown as characters, and its
  // length is read as that of a character field.
  return ftChar;
}

char LetterOfType(TKLXDBFFieldType type) {
  for (const auto& t : kTypeLetters)
    if (t.type == type) return t.letter;
  return 'C';
}

// N and F fields keep their decimal count in the length's second byte;
// character fields of some dialects use it as the length's high byte.
bool HasDecimals(TKLXDBFFieldType type) { return type == ftNumber || type == ftFloat; }

String AsciiDigitsDate(const BYTE* d) {
  int v[kDateDigits];
  for (int i = 0; i < kDateDigits; ++i) {
    // An empty date is commonly stored as eight blanks; it fails here at the first byte and gives
    // an empty text.
    if (d[i] < '0' || d[i] > '9') return {};
    v[i] = d[i] - '0';
  }
  const int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  const int month = v[4] * 10 + v[5];
  const int day = v[6] * 10 + v[7];
  // The encoded date is not needed, only the calendar check: 20240230 gives an empty text, while
  // 20240305 gives "5.3.2024".
  TDateTime ignored;
  if (!TryEncodeDate(year, month, day, ignored)) return {};
  return IntToStr(day) + u"." + IntToStr(month) + u"." + IntToStr(year);
}

}  // namespace

ORV_COLLECTION_ITEM_IMPL(TKLXDBFFieldDef, TCollectionItem)
ORV_CLASS_IMPL(TKLXDBFFieldDefs, TCollection)
ORV_CLASS_IMPL(TKLXDBFHeader, TObject)
ORV_CLASS_IMPL(TKLXDBF, TObject)
ORV_CLASS_IMPL_FACTORY(TKLXDBFParser, TKLXParser, NewDBFParser)

TKLXDBFFieldDefs::TKLXDBFFieldDefs() : TCollection(TKLXDBFFieldDef::StaticClass()) {}

// ---- descriptors ----

void TKLXDBFFieldDef::Load(TStream* aStream) {
  BYTE d[kDescriptorSize];
  aStream->ReadBuffer(d, kDescriptorSize);
  // A name may fill all 11 bytes without a terminating zero, so the search for the end is bounded.
  const size_t nameLength = strnlen(reinterpret_cast<const char*>(d), kNameSize);
  FieldName = AnsiToString(std::string_view(reinterpret_cast<const char*>(d), nameLength));
  // The type has to be known before the length, because it decides what byte 17 means. With 10 and
  // 2 in bytes 16 and 17, a number is 10 wide with 2 decimals, but a character field is 10 + 2 *
  // 256 = 522 bytes long.
  FieldType = TypeOfLetter(static_cast<char>(d[11]));
  if (HasDecimals(FieldType)) {
    FieldSize = d[16];
    FieldDecimals = d[17];
  } else {
    FieldSize = static_cast<WORD>(d[16] | (d[17] << 8));
    FieldDecimals = 0;
  }
}

// Copies the values only; the target stays in its own collection. Any other source, null included,
// is left to the base class.
void TKLXDBFFieldDef::Assign(const TPersistent* Source) {
  if (auto* def = dynamic_cast<const TKLXDBFFieldDef*>(Source)) {
    FieldName = def->FieldName;
    FieldType = def->FieldType;
    FieldOffset = def->FieldOffset;
    FieldSize = def->FieldSize;
    FieldDecimals = def->FieldDecimals;
    return;
  }
  TCollectionItem::Assign(Source);
}

void TKLXDBFFieldDef::Save(TStream* aStream) const {
  // Starts from zeros, so a short name is padded and the bytes not set below are written as 0. A
  // name of 11 or more bytes fills its place without a terminator, which Load accepts.
  BYTE d[kDescriptorSize] = {};
  const std::string name = StringToAnsi(FieldName);
  std::memcpy(d, name.data(), std::min<size_t>(name.size(), kNameSize));
  d[11] = static_cast<BYTE>(LetterOfType(FieldType));
  d[16] = static_cast<BYTE>(FieldSize & 0xFF);
  d[17] = HasDecimals(FieldType) ? FieldDecimals : static_cast<BYTE>(FieldSize >> 8);
  aStream->WriteBuffer(d, kDescriptorSize);
}

// ---- header ----

void TKLXDBFHeader::Load(TStream* aStream) {
  aStream->SetPosition(0);
  const Int64 size = aStream->GetSize();
  // A stream with nothing after the fixed header is no error: the defaults remain, and the cursor
  // then finds neither fields nor records.
  if (size <= kHeaderSize) return;
  BYTE h[kHeaderSize];
  aStream->ReadBuffer(h, kHeaderSize);
  Version = h[0];
  // A missing or damaged last-update date is common; it carries no data.
  if (!TryEncodeDate(1900 + h[1], h[2], h[3], Modified)) Modified = 0;
  // Kept as stored. TKLXDBF limits its own count and leaves this one alone, so code that walks
  // records must use GetRecordCount.
  std::memcpy(&RecordCount, h + 4, 4);
  FirstRecordOffset = static_cast<WORD>(h[8] | (h[9] << 8));
  RecordSize = static_cast<WORD>(h[10] | (h[11] << 8));
  CDXPresent = h[28] != 0;
  CodePage = h[29];
  if (RecordSize == 0) throw EKLXDBFError(u"Invalid dBase table: the record size is 0");
  // Without a usable data offset there are no descriptors to read, and the cursor counts no
  // records either. Past this line the whole header area lies inside the stream, so the reads in
  // the loop cannot run off its end.
  if (FirstRecordOffset == 0 || FirstRecordOffset >= size) return;

  // The running offset starts behind the deletion flag. Fields of 10 and 8 bytes get the offsets 1
  // and 11 and need a record size of at least 19.
  Integer offset = kDeletionFlagSize;
  // Only whole descriptors before the first record count. With the first record at 97, those at 32
  // and 64 are read; the one at 96 would end at 128, so the loop stops even if the end mark is
  // missing.
  for (Int64 p = kHeaderSize; p + kDescriptorSize <= FirstRecordOffset && p + 1 < size; p += kDescriptorSize) {
    aStream->SetPosition(p);
    BYTE mark = 0;
    aStream->ReadBuffer(&mark, 1);
    if (mark == kDescriptorEnd) break;
    // The mark was read from the descriptor's own first byte, so the stream goes back before Load
    // takes all 32 bytes.
    aStream->SetPosition(p);
    // The probe belongs to no collection, so a descriptor that is turned down leaves no trace in
    // FieldDefs.
    TKLXDBFFieldDef probe(nullptr);
    probe.Load(aStream);
    // A field must lie within the record; one of no length holds nothing.
    if (offset + probe.FieldSize > RecordSize) break;
    if (probe.FieldSize == 0) continue;
    TKLXDBFFieldDef* def = FieldDefs->Add();
    def->Assign(&probe);
    def->FieldOffset = offset;
    offset += def->FieldSize;
  }
}

void TKLXDBFHeader::Save(TStream* aStream) const {
  aStream->SetPosition(0);
  BYTE h[kHeaderSize] = {};
  h[0] = Version;
  // A date of 0 leaves the three bytes 0; Load finds month 0 invalid and returns to 0, so an
  // absent date survives a round trip.
  if (Modified != 0) {
    WORD year = 0, month = 0, day = 0;
    DecodeDate(Modified, year, month, day);
    // One byte holds the years since 1900: 2024 is stored as 124. Years from 1900 to 2155 read
    // back unchanged.
    h[1] = static_cast<BYTE>((year - 1900) & 0xFF);
    h[2] = static_cast<BYTE>(month);
    h[3] = static_cast<BYTE>(day);
  }
  std::memcpy(h + 4, &RecordCount, 4);
  // The offset and the record size are written as they stand and are not worked out from
  // FieldDefs; the caller has to keep them in step with the fields.
  h[8] = static_cast<BYTE>(FirstRecordOffset & 0xFF);
  h[9] = static_cast<BYTE>(FirstRecordOffset >> 8);
  h[10] = static_cast<BYTE>(RecordSize & 0xFF);
  h[11] = static_cast<BYTE>(RecordSize >> 8);
  h[28] = CDXPresent ? 1 : 0;
  h[29] = CodePage;
  aStream->WriteBuffer(h, kHeaderSize);
  for (int i = 0; i < FieldDefs->Count(); ++i) FieldDefs->GetItem(i)->Save(aStream);
  aStream->WriteBuffer(&kDescriptorEnd, 1);
}

// ---- cursor ----

TKLXDBF::TKLXDBF(TStream* aStream) : FStream(aStream), FHeader(new TKLXDBFHeader) {
  // The destructor does not run when a constructor throws, so the header has to be released here.
  try {
    FHeader->Load(aStream);
  } catch (...) {
    delete FHeader;
    throw;
  }
  // Later bounds checks rely on this size, so the stream must not be shortened while the cursor is
  // in use.
  FStreamSize = aStream->GetSize();
  const Int64 dataSize = FStreamSize - FHeader->FirstRecordOffset;
  if (FHeader->RecordSize > 0 && FHeader->FirstRecordOffset > 0 && dataSize > 0) {
    // Only whole records count, and a negative count becomes 0. A header that claims 1000 records
    // of 100 bytes over 2550 bytes of data gives 25.
    FRecordCount = static_cast<Integer>(
        std::clamp<Int64>(FHeader->RecordCount, 0, dataSize / FHeader->RecordSize));
  }
  MoveFirst();
}

// The pointer leads into FWindow and holds only until the next call, which may refill it. It is
// null when nothing is available, so callers check aAvailable first.
const BYTE* TKLXDBF::Bytes(Int64 aStart, Integer aCount, Integer& aAvailable) const {
  aAvailable = static_cast<Integer>(std::clamp<Int64>(FStreamSize - aStart, 0, aCount));
  if (aAvailable == 0) return nullptr;
  const Int64 windowEnd = FWindowStart + static_cast<Int64>(FWindow.size());
  if (aStart < FWindowStart || aStart + aAvailable > windowEnd) {
    // The window holds whole records, so that the next window of a reading
    // in order begins where this one ends.
    constexpr Int64 kWindowSize = 64 << 10;
    Int64 from = aStart;
    Int64 size = kWindowSize;
    const Int64 first = FHeader->FirstRecordOffset;
    const Int64 record = FHeader->RecordSize;
    if (record > 0 && aStart >= first) {
      // Rounds down to the start of a record: with the first record at 97 and 100 bytes each,
      // position 350 gives 297.
      from = first + (aStart - first) / record * record;
      // Rounds up to whole records: at 100 bytes each, 65536 becomes 65600.
      size = (kWindowSize + record - 1) / record * record;
    }
    // The window reaches at least to the end of the request and at most to the end of the stream.
    // The second limit cannot cut the request, because aAvailable already stops there.
    size = std::min(std::max<Int64>(size, aStart + aAvailable - from), FStreamSize - from);
    FWindow.resize(static_cast<size_t>(size));
    if (FStream->GetPosition() != from) FStream->SetPosition(from);
    FWindowStart = from;
    try {
      FStream->ReadBuffer(FWindow.data(), static_cast<Integer>(size));
    } catch (...) {
      // The window was resized and its start moved before the read. Emptying it makes the next
      // call read again instead of answering with bytes that never arrived.
      FWindow.clear();
      throw;
    }
  }
  return FWindow.data() + (aStart - FWindowStart);
}

bool TKLXDBF::IsDeleted(Integer aRecord) const {
  Integer have = 0;
  const BYTE* flag =
      Bytes(FHeader->FirstRecordOffset + static_cast<Int64>(aRecord) * FHeader->RecordSize, 1, have);
  return have == 1 && *flag == kDeletedFlag;
}

void TKLXDBF::MoveFirst() {
  FRecord = 0;
  while (FRecord < FRecordCount && IsDeleted(FRecord)) ++FRecord;
  // Bof compares with this position rather than 0, since the table may begin with deleted records.
  FFirstLive = FRecord;
}

// No record is current here; MovePrev from this position reaches the last live record.
void TKLXDBF::MoveLast() { FRecord = FRecordCount; }

void TKLXDBF::MoveNext() {
  if (FRecord >= FRecordCount) return;
  ++FRecord;
  while (FRecord < FRecordCount && IsDeleted(FRecord)) ++FRecord;
}

void TKLXDBF::MovePrev() {
  // The search runs on a copy, so the cursor stays where it is when no live record comes before
  // it.
  Integer r = FRecord - 1;
  while (r >= 0 && IsDeleted(r)) --r;
  if (r >= 0) FRecord = r;
}

bool TKLXDBF::Bof() const { return FRecord <= FFirstLive; }

Int64 TKLXDBF::FieldStart(Integer FieldNo) const {
  // The record number is widened before the product, which can exceed 32 bits in a large table.
  return FHeader->FirstRecordOffset + static_cast<Int64>(FRecord) * FHeader->RecordSize +
         FHeader->FieldDefs->GetItem(FieldNo)->FieldOffset;
}

bool TKLXDBF::FieldInStream(Integer FieldNo) const {
  return FieldStart(FieldNo) + FHeader->FieldDefs->GetItem(FieldNo)->FieldSize <= FStreamSize;
}

// Reads past the window and moves the stream, which is why Bytes compares the position before it
// reads. Buffer stays untouched when the field lies beyond the stream.
void TKLXDBF::ReadField(Integer FieldNo, void* Buffer, Integer Count) {
  if (!FieldInStream(FieldNo)) return;
  FStream->SetPosition(FieldStart(FieldNo));
  FStream->ReadBuffer(Buffer, Count);
}

String TKLXDBF::ReadFieldAsString(Integer FieldNo) {
  if (Eof() || !FieldInStream(FieldNo)) return {};
  const TKLXDBFFieldDef* def = FHeader->FieldDefs->GetItem(FieldNo);
  Integer have = 0;
  const BYTE* bytes = Bytes(FieldStart(FieldNo), def->FieldSize, have);
  if (have < def->FieldSize) return {};
  return FieldText(def, bytes, FHeader->CodePage);
}

// Needs no cursor, so Parse can apply it to a copied record. All FieldSize bytes must be present
// at aBytes; the binary types check for their exact size so that they never read into the next
// field.
String TKLXDBF::FieldText(const TKLXDBFFieldDef* aDef, const BYTE* aBytes, BYTE aCodePage) {
  switch (aDef->FieldType) {
    case ftChar:
      return DecodeCharacters(aBytes, aDef->FieldSize, aCodePage);
    case ftLongInt:
      return aDef->FieldSize == 4 ? IntToStr(static_cast<Int64>(LittleEndian(aBytes, 4))) : String();
    case ftIEEEDouble: {
      if (aDef->FieldSize != 8) return {};
      double v = 0;
      // Going through an integer makes the result independent of the machine's own byte order.
      std::uint64_t bits = static_cast<std::uint64_t>(LittleEndian(aBytes, 8));
      std::memcpy(&v, &bits, 8);
      return DoubleText(v);
    }
    case ftMoney:
      return aDef->FieldSize == 8 ? CurrencyText(LittleEndian(aBytes, 8)) : String();
    case ftStamp:
      return aDef->FieldSize == 8 ? DateTimeText(aBytes) : String();
    case ftNumber:
    case ftFloat:
      return AnsiToString(std::string_view(reinterpret_cast<const char*>(aBytes), aDef->FieldSize));
    case ftBoolean:
      if (aDef->FieldSize == 0) return {};
      switch (aBytes[0]) {
        case 'T': case 't': case 'Y': case 'y': return u"True";
        case 'F': case 'f': case 'N': case 'n': return u"False";
        default: return {};  // "?" or blank: no value
      }
    case ftDate:
      if (aDef->FieldSize < kDateDigits) return {};
      return AsciiDigitsDate(aBytes);
    default:
      return {};
  }
}

Integer TKLXDBF::ReadRecord(std::vector<BYTE>& aBuffer) {
  // At the end aBuffer keeps its old content, so the answer has to be checked rather than the
  // buffer's size.
  if (Eof()) return 0;
  const Int64 start = FHeader->FirstRecordOffset + static_cast<Int64>(FRecord) * FHeader->RecordSize;
  Integer available = 0;
  const BYTE* bytes = Bytes(start, FHeader->RecordSize, available);
  aBuffer.assign(bytes, bytes + available);
  return available;
}

// ---- parser ----

std::unique_ptr<TKLXParsedTextList> TKLXDBFParser::Parse(TStream* aStream, TKLXGraphicErrorEvent,
                                                         TKLXGetVariableEvent, TKLXEmbdControlEvent,
                                                         TKLXRepeatEvent) {
  TKLXDBF reader(aStream);
  auto root = std::make_unique<TKLXParsedTextList>(nullptr);
  auto* table = static_cast<TKLXTable*>(root->AddSubitem(new TKLXTable(root.get())));
  const TKLXDBFFieldDefs* defs = reader.GetHeader()->FieldDefs;
  const Integer fields = defs->Count();
  const BYTE codePage = reader.GetHeader()->CodePage;
  // Most values take no more characters than their field has bytes.
  const auto records = static_cast<size_t>(reader.GetRecordCount());
  // The record count is already limited to the stream, so a damaged header cannot inflate these
  // figures. Deleted records are included, which makes the cell count an upper bound.
  TKLXCellStore cells(records * reader.GetHeader()->RecordSize, records * static_cast<size_t>(fields));
  // Each record is read once; its fields are cut from the buffer as
  // ReadFieldAsString would read them one by one.
  std::vector<BYTE> record;
  String text;
  while (!reader.Eof()) {
    const Integer have = reader.ReadRecord(record);
    // Each live record makes a row and each field a cell, even when its text is empty, so the
    // columns stay aligned.
    cells.AddRow();
    for (Integer f = 0; f < fields; ++f) {
      const TKLXDBFFieldDef* def = defs->GetItem(f);
      text.clear();
      // The buffer begins with the deletion flag and FieldOffset counts from there too, so the
      // offset is used unchanged.
      if (def->FieldOffset + def->FieldSize <= have) {
        text = TKLXDBF::FieldText(def, record.data() + def->FieldOffset, codePage);
        // The padding of the stored field is no part of its value: trailing
        // blanks of every field, and the leading blanks of right-aligned numbers.
        text.erase(text.find_last_not_of(u' ') + 1);
        // Numbers lose their leading blanks, so "   12.50" becomes "12.50"; in a character field
        // they may be part of the text and stay.
        if (def->FieldType == ftNumber || def->FieldType == ftFloat) text.erase(0, text.find_first_not_of(u' '));
      }
      cells.AddCell(text);
    }
    reader.MoveNext();
  }
  table->SetCells(std::move(cells));
  table->Prepare();
  return root;
}

ORV_UNIT(KLXDBFParser, UnitLevel::KlxText, 30, [] { RegisterTextParser(TKLXDBFParser::StaticClass(), {"DBF"}, false); },
         [] {});
