// The value encoding of form data: reading and writing single values.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/classes/Collections.h"
#include "platform/classes/Filer.h"
#include "platform/classes/Idents.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

// Reads and writes the single values of form data. Most values are a type byte followed by a
// little-endian payload; names carry a length byte and no type, and lists and collections run
// until a vaNull byte. The reader peeks by reading a byte and seeking back, so the stream position
// is the state its methods share. Sizes are checked against the bytes left before anything is read
// or allocated. Writer and reader mirror each other, so a change to an encoding on one side needs
// the same change on the other, and in SkipValue.
constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;
// Currency is stored as a whole number of ten-thousandths: 1.5 is kept as 15000.
constexpr double kCurrencyScale = 10000.0;
// Nesting deeper than this is taken for damaged data rather than risking the stack.
constexpr int kMaxNesting = 512;
constexpr char kSignature[4] = {'T', 'P', 'F', '0'};

[[noreturn]] void ReadError() { throw EReadError(u"Stream-Lesefehler"); }
[[noreturn]] void ValueError() { throw EReadError(u"Ungültiger Eigenschaftswert"); }
constexpr char16_t kFloatRange[] = u"Gleitkommawert außerhalb des gültigen Bereichs";

// Starts with the last byte, so the first ends up lowest: 34 12 gives 0x1234. More than eight
// bytes would not fit the result.
std::uint64_t LoadLE(const BYTE* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Stores the low n bytes and drops the rest, which is how WriteInteger shortens negative numbers
// without changing them.
void StoreLE(BYTE* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i, v >>= 8) p[i] = static_cast<BYTE>(v & 0xFF);
}

struct TDepthGuard {
  explicit TDepthGuard(int& depth) : FDepth(depth) {
    if (++FDepth > kMaxNesting) {
      // The destructor does not run when a constructor throws, so the count has to be taken back
      // here or the reader's depth would stay one too high.
      --FDepth;
      throw EReadError(u"Formulardaten zu tief verschachtelt");
    }
  }
  ~TDepthGuard() { --FDepth; }
  int& FDepth;
};

}  // namespace

// Rebuilds the bits by hand, so no long double is needed. An extended value stores its leading 1
// explicitly in bit 63, with the 52 fraction bits just below it. For 1.0 the exponent 1023 becomes
// 16383 and the mantissa has bit 63 alone.
void DoubleToExtended(double value, BYTE out[10]) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const unsigned sign = static_cast<unsigned>(bits >> 63);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  std::uint64_t mantissa = 0;
  int extExponent = 0;
  if (exponent == 0x7FF) {
    // Infinity and NaN use the highest exponent in both formats. The fraction is carried over, so
    // the two stay distinct.
    extExponent = 0x7FFF;
    mantissa = (std::uint64_t{1} << 63) | (fraction << 11);
  } else if (exponent == 0) {
    if (fraction != 0) {  // subnormal double: normalise
      mantissa = fraction << 11;
      // A subnormal has the exponent -1022 and no leading 1. Shifting until bit 63 is set lowers
      // it by one per step: the smallest double takes 52 shifts and ends at -1074, stored as
      // 15309.
      int e = 1 - kDoubleBias;
      while (!(mantissa & (std::uint64_t{1} << 63))) {
        mantissa <<= 1;
        --e;
      }
      extExponent = e + kExtendedBias;
    }
  } else {
    mantissa = (std::uint64_t{1} << 63) | (fraction << 11);
    extExponent = exponent - kDoubleBias + kExtendedBias;
  }
  // The mantissa takes bytes 0 to 7; the sign and the 15-bit exponent share the last two.
  StoreLE(out, mantissa, 8);
  StoreLE(out + 8, (std::uint64_t{sign} << 15) | static_cast<std::uint64_t>(extExponent), 2);
}

double ExtendedToDouble(const BYTE in[10]) {
  const std::uint64_t mantissa = LoadLE(in, 8);
  const auto signExp = static_cast<unsigned>(LoadLE(in + 8, 2));
  const bool negative = (signExp >> 15) != 0;
  const int exponent = static_cast<int>(signExp & 0x7FFF);
  double v;
  if (exponent == 0x7FFF)
    v = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  else if (mantissa == 0)
    v = 0.0;
  else
    v = std::ldexp(static_cast<double>(mantissa), exponent - kExtendedBias - 63);
  // Applied to zero as well, so a negative zero keeps its sign.
  return negative ? -v : v;
}

// Makes sure that the scaled value fits the 64-bit integer WriteCurrency rounds it to. The limit
// is a little over 922 trillion in either direction.
bool CurrencyInRange(double value) {
  // 2^63 ten-thousandths; the comparison also fails for NaN.
  return std::fabs(value * kCurrencyScale) < 9223372036854775808.0;
}

ORV_CLASS_IMPL(TFiler, TObject)
ORV_CLASS_IMPL(TReader, TFiler)
ORV_CLASS_IMPL(TWriter, TFiler)

// ---- TReader: values ----

void TReader::Need(Int64 bytes) {
  // Called before buffers are sized from a stored length, so a damaged length raises here instead
  // of causing a huge allocation.
  if (bytes < 0 || FStream->GetSize() - FStream->GetPosition() < bytes) ReadError();
}

void TReader::ReadBytes(void* buffer, Int64 count) {
  Need(count);
  // A count of zero is valid, as for an empty string, and does not touch the stream.
  if (count > 0) FStream->ReadBuffer(buffer, static_cast<Integer>(count));
}

BYTE TReader::ReadByte() {
  BYTE b;
  ReadBytes(&b, 1);
  return b;
}

TValueType TReader::ReadValue() {
  const BYTE b = ReadByte();
  // Refuses bytes beyond the last known type, so the cast below yields no number above the
  // enumeration's range.
  if (b > vaMax) ValueError();
  return static_cast<TValueType>(b);
}

TValueType TReader::NextValue() {
  const TValueType v = ReadValue();
  // Steps back over the byte, so the next read sees it again. This requires a stream that can
  // seek.
  FStream->Seek(-1, soFromCurrent);
  return v;
}

void TReader::CheckValue(TValueType Value) {
  if (ReadValue() != Value) ValueError();
}

void TReader::ReadListBegin() { CheckValue(vaList); }
void TReader::ReadListEnd() { CheckValue(vaNull); }
// Peeks the raw byte: a component's prefix byte (0xF0 and up) is no value type.
bool TReader::EndOfList() {
  // Raises at the end of the data instead of returning true, so a loop over an unterminated list
  // stops with an error.
  const BYTE b = ReadByte();
  FStream->Seek(-1, soFromCurrent);
  return b == vaNull;
}

// Expects the type byte to be consumed already. The cast to the signed type of the stored width
// restores the sign: the single byte FF becomes -1, not 255.
Int64 TReader::ReadIntegerOf(TValueType type) {
  BYTE buf[8];
  switch (type) {
    case vaInt8:
      ReadBytes(buf, 1);
      return static_cast<std::int8_t>(buf[0]);
    case vaInt16:
      ReadBytes(buf, 2);
      return static_cast<std::int16_t>(LoadLE(buf, 2));
    case vaInt32:
      ReadBytes(buf, 4);
      return static_cast<std::int32_t>(LoadLE(buf, 4));
    case vaInt64:
      ReadBytes(buf, 8);
      return static_cast<Int64>(LoadLE(buf, 8));
    default:
      ValueError();
  }
}

Integer TReader::ReadInteger() {
  const TValueType t = ReadValue();
  // A 64-bit value is refused even if its number is small, because the result is an Integer;
  // ReadInt64 accepts all four widths.
  if (t != vaInt8 && t != vaInt16 && t != vaInt32) ValueError();
  return static_cast<Integer>(ReadIntegerOf(t));
}

Int64 TReader::ReadInt64() {
  const TValueType t = ReadValue();
  if (t != vaInt8 && t != vaInt16 && t != vaInt32 && t != vaInt64) ValueError();
  return ReadIntegerOf(t);
}

// Accepts each float type and the integers, whatever the caller expects. A float property written
// as "5" in the text is stored as an integer and still loads.
double TReader::ReadFloat() {
  const TValueType t = ReadValue();
  BYTE buf[10];
  switch (t) {
    case vaExtended: {
      ReadBytes(buf, 10);
      const double v = ExtendedToDouble(buf);
      // Infinity only where the stream holds it, not for a finite value too large for a double.
      const bool storedInfinite = (LoadLE(buf + 8, 2) & 0x7FFF) == 0x7FFF;
      if (std::isinf(v) && !storedInfinite) throw EReadError(kFloatRange);
      return v;
    }
    case vaDouble:
    case vaDate:
      ReadBytes(buf, 8);
      return std::bit_cast<double>(LoadLE(buf, 8));
    case vaSingle:
      ReadBytes(buf, 4);
      return std::bit_cast<float>(static_cast<std::uint32_t>(LoadLE(buf, 4)));
    case vaCurrency:
      ReadBytes(buf, 8);
      // Reverses the scaling of WriteCurrency: 15000 is returned as 1.5.
      return static_cast<double>(static_cast<Int64>(LoadLE(buf, 8))) / kCurrencyScale;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64:
      return static_cast<double>(ReadIntegerOf(t));
    default:
      ValueError();
  }
}

// The typed variants accept any numeric type too, because the type byte in the stream decides how
// the bytes are read.
double TReader::ReadSingle() { return ReadFloat(); }
double TReader::ReadDouble() { return ReadFloat(); }
double TReader::ReadCurrency() { return ReadFloat(); }
double TReader::ReadDate() { return ReadFloat(); }

// Reads a bare name: a length byte and that many ANSI bytes, with no type byte in front. Length 0
// gives an empty string, which ends a set and marks an unnamed component.
String TReader::ReadStr() {
  const BYTE len = ReadByte();
  std::string s(len, '\0');
  ReadBytes(s.data(), len);
  return AnsiToString(s);
}

String TReader::ReadString() {
  const TValueType t = ReadValue();
  BYTE lenBuf[4];
  switch (t) {
    case vaString: {
      const BYTE len = ReadByte();
      std::string s(len, '\0');
      ReadBytes(s.data(), len);
      return AnsiToString(s);
    }
    case vaLString:
    case vaUTF8String: {
      ReadBytes(lenBuf, 4);
      const auto len = static_cast<Int64>(LoadLE(lenBuf, 4));
      Need(len);
      std::string s(static_cast<std::size_t>(len), '\0');
      ReadBytes(s.data(), len);
      return t == vaLString ? AnsiToString(s) : Utf8ToString(s);
    }
    case vaWString: {
      ReadBytes(lenBuf, 4);
      const auto len = static_cast<Int64>(LoadLE(lenBuf, 4));
      // The length counts UTF-16 units, so twice as many bytes must be left. It comes from four
      // bytes, so doubling it cannot overflow an Int64.
      Need(len * 2);
      std::string bytes(static_cast<std::size_t>(len * 2), '\0');
      ReadBytes(bytes.data(), len * 2);
      String s(static_cast<std::size_t>(len), u'\0');
      // Puts the low byte first, independent of the machine. The casts to BYTE keep bytes from
      // 0x80 up from being sign-extended into the upper half.
      for (Int64 i = 0; i < len; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<Char>(static_cast<BYTE>(bytes[2 * i]) |
                                                           (static_cast<BYTE>(bytes[2 * i + 1]) << 8));
      return s;
    }
    default:
      ValueError();
  }
}

// Gives the constants that have their own type byte back as words, so callers can treat them like
// any other identifier.
String TReader::ReadIdent() {
  switch (ReadValue()) {
    case vaIdent:
      return ReadStr();
    case vaFalse:
      return u"False";
    case vaTrue:
      return u"True";
    case vaNil:
      return u"nil";
    case vaNull:
      return u"Null";
    default:
      ValueError();
  }
}

bool TReader::ReadBoolean() {
  const TValueType t = ReadValue();
  if (t != vaTrue && t != vaFalse) ValueError();
  return t == vaTrue;
}

Char TReader::ReadChar() {
  const TValueType t = NextValue();
  // A character may be stored as its code or as a string of length one; the code has to fit one
  // UTF-16 unit.
  if (t == vaInt8 || t == vaInt16 || t == vaInt32) {
    const Int64 v = ReadInt64();
    if (v < 0 || v > 0xFFFF) ValueError();
    return static_cast<Char>(v);
  }
  const String s = ReadString();
  if (s.size() != 1) ValueError();
  return s[0];
}

Int64 TReader::ReadSet(PTypeInfo setType) {
  CheckValue(vaSet);
  PTypeInfo element = setType ? setType->CompType : nullptr;
  std::uint64_t bits = 0;
  for (;;) {
    const String name = ReadStr();
    if (name.empty()) break;
    const Int64 v = GetEnumValue(element, name);
    // The range check comes before the shift, which is defined for 0 to 63 only. Names with the
    // values 0 and 2 give the bits 1 + 4 = 5.
    if (v < 0 || v > 63) ValueError();
    bits |= std::uint64_t{1} << v;
  }
  return static_cast<Int64>(bits);
}

std::vector<BYTE> TReader::ReadBinary() {
  CheckValue(vaBinary);
  BYTE lenBuf[4];
  ReadBytes(lenBuf, 4);
  const auto len = static_cast<Int64>(LoadLE(lenBuf, 4));
  Need(len);
  std::vector<BYTE> data(static_cast<std::size_t>(len));
  ReadBytes(data.data(), len);
  return data;
}

void TReader::ReadCollection(TCollection* Collection) {
  // The collection's type byte may still be there or may have been consumed by the caller; both
  // are accepted.
  if (NextValue() == vaCollection) ReadValue();
  TDepthGuard guard(FDepth);
  Collection->BeginUpdate();
  try {
    // Existing items are replaced only if the stream holds at least one; an empty stored
    // collection leaves them as they are.
    if (!EndOfList()) Collection->Clear();
    while (!EndOfList()) {
      const TValueType t = NextValue();
      // The stored index is read to get past it and then dropped, so items are added in stream
      // order.
      if (t == vaInt8 || t == vaInt16 || t == vaInt32) ReadInteger();
      TCollectionItem* item = Collection->Add();
      ReadListBegin();
      while (!EndOfList()) ReadProperty(item);
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    // Balances BeginUpdate when reading fails, before the error is passed on.
    Collection->EndUpdate();
    throw;
  }
  Collection->EndUpdate();
}

void TReader::SkipSetBody() {
  while (!ReadStr().empty()) {
  }
}

// A property is a bare name followed by a typed value, so the two are skipped in different ways.
void TReader::SkipProperty() {
  ReadStr();
  SkipValue();
}

// Moves past one value of any type without interpreting it. Every type needs a case with its exact
// size here, or the reader loses its place for everything that follows.
void TReader::SkipValue() {
  TDepthGuard guard(FDepth);
  auto skip = [this](Int64 n) {
    // Checked before moving, so a damaged length raises here and does not carry the position past
    // the end.
    Need(n);
    FStream->Seek(n, soFromCurrent);
  };
  BYTE lenBuf[4];
  switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
      return;
    case vaList:
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      return;
    case vaInt8:
      return skip(1);
    case vaInt16:
      return skip(2);
    case vaInt32:
    case vaSingle:
      return skip(4);
    case vaInt64:
    case vaDouble:
    case vaCurrency:
    case vaDate:
      return skip(8);
    case vaExtended:
      return skip(10);
    case vaString:
    case vaIdent:
      // Reading the length byte moves the position to the first character, so the length is all
      // that is left to skip.
      return skip(ReadByte());
    case vaLString:
    case vaUTF8String:
    case vaBinary:
      ReadBytes(lenBuf, 4);
      return skip(static_cast<Int64>(LoadLE(lenBuf, 4)));
    case vaWString:
      ReadBytes(lenBuf, 4);
      return skip(static_cast<Int64>(LoadLE(lenBuf, 4)) * 2);
    case vaSet:
      return SkipSetBody();
    case vaCollection:
      while (!EndOfList()) {
        const TValueType t = NextValue();
        // Skips the optional index, as ReadCollection does; the item's list follows.
        if (t == vaInt8 || t == vaInt16 || t == vaInt32) SkipValue();
        ReadListBegin();
        while (!EndOfList()) SkipProperty();
        ReadListEnd();
      }
      ReadListEnd();
      return;
  }
}

void TReader::ReadSignature() {
  char sig[4];
  ReadBytes(sig, 4);
  if (std::memcmp(sig, kSignature, 4) != 0) throw EReadError(u"Ungültiges Stream-Format");
}

void TReader::ReadPrefix(TFilerFlags& Flags, int& AChildPos) {
  Flags = TFilerFlags();
  AChildPos = 0;
  const BYTE b = ReadByte();
  // A high half of F marks a prefix byte, with the flags in the low half. Any other byte is the
  // length of the class name and is put back for ReadStr.
  if ((b & 0xF0) == 0xF0) {
    Flags = TFilerFlags::FromBits(b & 0x0F);
    if (Flags.Contains(ffChildPos)) AChildPos = ReadInteger();
  } else {
    FStream->Seek(-1, soFromCurrent);
  }
}

// ---- TWriter: values ----

void TWriter::WriteBytes(const void* data, std::size_t count) {
  if (count) FStream->WriteBuffer(data, static_cast<Integer>(count));
}

void TWriter::WriteValue(TValueType Value) {
  const BYTE b = Value;
  WriteBytes(&b, 1);
}

// Writes the type and then the low Size bytes of Bits; the buffer limits Size to 8.
void TWriter::WriteNumber(TValueType Type, std::uint64_t Bits, int Size) {
  BYTE buf[8];
  StoreLE(buf, Bits, Size);
  WriteValue(Type);
  WriteBytes(buf, static_cast<std::size_t>(Size));
}

// Picks the smallest signed width that holds the value: 100 takes one byte, while 200 exceeds 127
// and takes two, C8 00.
void TWriter::WriteInteger(Int64 Value) {
  const auto bits = static_cast<std::uint64_t>(Value);
  if (Value >= INT8_MIN && Value <= INT8_MAX) {
    WriteNumber(vaInt8, bits, 1);
  } else if (Value >= INT16_MIN && Value <= INT16_MAX) {
    WriteNumber(vaInt16, bits, 2);
  } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
    WriteNumber(vaInt32, bits, 4);
  } else {
    WriteNumber(vaInt64, bits, 8);
  }
}

// Extended has more exponent and mantissa bits than double, so a finite value is stored without
// loss.
void TWriter::WriteFloat(double Value) {
  BYTE buf[10];
  DoubleToExtended(Value, buf);
  WriteValue(vaExtended);
  WriteBytes(buf, 10);
}

void TWriter::WriteSingle(float Value) { WriteNumber(vaSingle, std::bit_cast<std::uint32_t>(Value), 4); }

void TWriter::WriteDouble(double Value) { WriteNumber(vaDouble, std::bit_cast<std::uint64_t>(Value), 8); }

void TWriter::WriteCurrency(double Value) {
  if (!CurrencyInRange(Value)) throw EWriteError(kFloatRange);
  // Rounds to the nearest ten-thousandth: 12.34 is stored as 123400. Truncating would lose a unit
  // whenever the product falls just short of a whole number.
  WriteNumber(vaCurrency, static_cast<std::uint64_t>(std::llround(Value * kCurrencyScale)), 8);
}

void TWriter::WriteDate(double Value) { WriteNumber(vaDate, std::bit_cast<std::uint64_t>(Value), 8); }

void TWriter::WriteStr(const String& Value) {
  const AnsiString s = StringToAnsi(Value);
  // The limit applies to the encoded bytes, because the length has to fit one byte. It is tested
  // before anything is written.
  if (s.size() > 255) throw EWriteError(u"Name zu lang für Formulardaten: " + Value);
  const BYTE len = static_cast<BYTE>(s.size());
  WriteBytes(&len, 1);
  WriteBytes(s.data(), s.size());
}

// Picks among three forms. Pure ASCII gets a one-byte length up to 255 characters and a four-byte
// length beyond that; 300 is written as 2C 01 00 00. One character above 0x7F sends the whole
// string to the wide form, which does not depend on a code page.
void TWriter::WriteString(const String& Value) {
  bool ascii = true;
  for (Char c : Value)
    if (c > 0x7F) ascii = false;
  if (!ascii) return WriteWideString(Value);
  BYTE buf[4];
  if (Value.size() <= 255) {
    WriteValue(vaString);
    buf[0] = static_cast<BYTE>(Value.size());
    WriteBytes(buf, 1);
  } else {
    WriteValue(vaLString);
    StoreLE(buf, Value.size(), 4);
    WriteBytes(buf, 4);
  }
  // Copies each character into one byte, which is correct only because the wide form has already
  // taken all non-ASCII text.
  const std::string s(Value.begin(), Value.end());
  WriteBytes(s.data(), s.size());
}

void TWriter::WriteWideString(const String& Value) {
  BYTE buf[4];
  WriteValue(vaWString);
  // Counts UTF-16 units and not bytes; ReadString and SkipValue double the number.
  StoreLE(buf, Value.size(), 4);
  WriteBytes(buf, 4);
  std::string bytes(Value.size() * 2, '\0');
  for (std::size_t i = 0; i < Value.size(); ++i) {
    bytes[2 * i] = static_cast<char>(Value[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(Value[i] >> 8);
  }
  WriteBytes(bytes.data(), bytes.size());
}

void TWriter::WriteUTF8Str(const String& Value) {
  const std::string s = StringToUtf8(Value);
  BYTE buf[4];
  WriteValue(vaUTF8String);
  // Unlike the wide form, this length counts encoded bytes, so it can exceed the number of
  // characters.
  StoreLE(buf, s.size(), 4);
  WriteBytes(buf, 4);
  WriteBytes(s.data(), s.size());
}

void TWriter::WriteIdent(const String& Ident) {
  // The four constants become a type byte without a name, as ReadIdent expects them.
  if (orv::detail::SameIdent(Ident, u"False"))
    WriteValue(vaFalse);
  else if (orv::detail::SameIdent(Ident, u"True"))
    WriteValue(vaTrue);
  else if (orv::detail::SameIdent(Ident, u"nil"))
    WriteValue(vaNil);
  else if (orv::detail::SameIdent(Ident, u"Null"))
    WriteValue(vaNull);
  else {
    WriteValue(vaIdent);
    WriteStr(Ident);
  }
}

void TWriter::WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }

// Stored as a string of length one, which ReadChar takes back.
void TWriter::WriteChar(Char Value) { WriteString(String(1, Value)); }

void TWriter::WriteSet(PTypeInfo setType, Int64 Value) {
  PTypeInfo element = setType ? setType->CompType : nullptr;
  WriteValue(vaSet);
  const auto bits = static_cast<std::uint64_t>(Value);
  // Writes one name for each bit that is set, from the lowest up: 5 gives the names of the values
  // 0 and 2. The empty name after the loop ends the set.
  for (int i = 0; i < 64; ++i)
    if (bits & (std::uint64_t{1} << i)) WriteStr(GetEnumName(element, i));
  WriteStr(String());
}

void TWriter::WriteBinary(const void* Data, Integer Count) {
  BYTE buf[4];
  WriteValue(vaBinary);
  StoreLE(buf, static_cast<std::uint32_t>(Count), 4);
  WriteBytes(buf, 4);
  WriteBytes(Data, static_cast<std::size_t>(Count));
}

void TWriter::WriteSignature() { WriteBytes(kSignature, 4); }

void TWriter::WritePrefix(TFilerFlags Flags, int AChildPos) {
  // Nothing is written without flags; ReadPrefix then finds the class name's length byte and puts
  // it back.
  if (Flags.Empty()) return;
  const BYTE b = static_cast<BYTE>(0xF0 | Flags.Bits());
  WriteBytes(&b, 1);
  // The position follows only with its flag set, the same condition under which ReadPrefix reads
  // it.
  if (Flags.Contains(ffChildPos)) WriteInteger(AChildPos);
}
