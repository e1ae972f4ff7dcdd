// TDataValue: one field value as the database classes pass it around: Null
// or a Boolean, an integer, a float (dates and times are TDateTime floats),
// a text, a byte block or an exact decimal (the digits as text). A stored
// value that could not be read as its field's type counts as Null and keeps
// the stored text for the error its typed reading raises. Locate and Lookup
// take their key values as these.
#pragma once
#include <string_view>
#include <variant>
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinDef.h"

// A decimal number as text: "-" when negative, the integer digits (at least
// one, no leading zeros), then "." and the fraction digits when there are
// any (no trailing zeros). One value has one text.
struct TDecimalText {
  String Text;
  bool operator==(const TDecimalText&) const = default;
};
// A stored value its field type cannot hold, with its text as stored.
struct TUnreadValue {
  String Stored;
  bool operator==(const TUnreadValue&) const = default;
};

class TDataValue {
 public:
  TDataValue() = default;  // Null
  TDataValue(bool v) : FValue(v) {}
  TDataValue(int v) : FValue(static_cast<Int64>(v)) {}
  TDataValue(long v) : FValue(static_cast<Int64>(v)) {}
  TDataValue(long long v) : FValue(static_cast<Int64>(v)) {}
  TDataValue(double v) : FValue(v) {}
  TDataValue(const String& v) : FValue(v) {}
  TDataValue(String&& v) : FValue(std::move(v)) {}
  TDataValue(const char16_t* v) : FValue(String(v)) {}
  TDataValue(TBytes v) : FValue(std::move(v)) {}

  static TDataValue Null() { return {}; }
  // An exact decimal from its canonical text (DecimalFromText makes one).
  static TDataValue Decimal(String canonical) {
    TDataValue v;
    v.FValue = TDecimalText{std::move(canonical)};
    return v;
  }
  // A stored value that could not be converted; it reads as Null.
  static TDataValue Unread(String stored) {
    TDataValue v;
    v.FValue = TUnreadValue{std::move(stored)};
    return v;
  }
  bool IsNull() const {
    return std::holds_alternative<std::monostate>(FValue) || std::holds_alternative<TUnreadValue>(FValue);
  }
  bool IsUnread() const { return std::holds_alternative<TUnreadValue>(FValue); }
  bool IsDecimal() const { return std::holds_alternative<TDecimalText>(FValue); }
  bool IsBool() const { return std::holds_alternative<bool>(FValue); }
  bool IsInt() const { return std::holds_alternative<Int64>(FValue); }
  bool IsFloat() const { return std::holds_alternative<double>(FValue); }
  bool IsNumber() const { return IsInt() || IsFloat() || IsBool() || IsDecimal(); }
  bool IsString() const { return std::holds_alternative<String>(FValue); }
  bool IsBytes() const { return std::holds_alternative<TBytes>(FValue); }

  // Raw access; the caller has checked the kind.
  bool Bool() const { return std::get<bool>(FValue); }
  Int64 Int() const { return std::get<Int64>(FValue); }
  double Float() const { return std::get<double>(FValue); }
  const String& Str() const { return std::get<String>(FValue); }
  const TBytes& Bytes() const { return std::get<TBytes>(FValue); }
  const String& DecimalText() const { return std::get<TDecimalText>(FValue).Text; }
  const String& UnreadText() const { return std::get<TUnreadValue>(FValue).Stored; }

  // Sets a number in place: a value that already holds one of the kind is
  // not rebuilt (a scan reads the same column row after row into it).
  void SetInt(Int64 v) {
    if (Int64* p = std::get_if<Int64>(&FValue))
      *p = v;
    else
      FValue.emplace<Int64>(v);
  }
  void SetFloat(double v) {
    if (double* p = std::get_if<double>(&FValue))
      *p = v;
    else
      FValue.emplace<double>(v);
  }

  // The text held, made an empty one when the value held another kind: a
  // scan decodes a column's text row after row into the same room.
  String& SetString() {
    if (String* p = std::get_if<String>(&FValue)) return *p;
    return FValue.emplace<String>();
  }
  // The same for the canonical text of a decimal.
  String& SetDecimalText() {
    if (TDecimalText* p = std::get_if<TDecimalText>(&FValue)) return p->Text;
    return FValue.emplace<TDecimalText>().Text;
  }

  // Asks memory for the characters of a text or a decimal held outside the
  // value, ahead of their reading: a walk does so for the row it reads next,
  // which another thread wrote.
  // With `write`, for the text to be written over: a scan reads rows into
  // the room of rows another thread read.
  void PrefetchText(bool write = false) const {
    if (const String* text = std::get_if<String>(&FValue)) Prefetch(text->data(), write);
    else if (const TDecimalText* decimal = std::get_if<TDecimalText>(&FValue)) Prefetch(decimal->Text.data(), write);
  }
  // A read of the memory at `at` started ahead, with `write` one that takes
  // it for writing. The instructions themselves on x86-64: the compiler
  // drops its built-in prefetch where two kinds of value lead to one.
  static void Prefetch(const void* at, bool write = false) {
#if defined(__x86_64__)
    if (write)
      asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(at)));
    else
      asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
    if (write)
      __builtin_prefetch(at, 1);
    else
      __builtin_prefetch(at);
#endif
  }

  // The same for every cache line the values of a row take up (not their texts).
  static void PrefetchValues(const std::vector<TDataValue>& values, bool write = false) {
    constexpr std::size_t kLine = 64;
    const char* p = reinterpret_cast<const char*>(values.data());
    const char* const end = p + values.size() * sizeof(TDataValue);
    for (; p < end; p += kLine) Prefetch(p, write);
  }

  // Numbers of any kind as a float (false/true as 0/1, a decimal the nearest float).
  double ToFloat() const;

  bool operator==(const TDataValue& other) const = default;

 private:
  std::variant<std::monostate, bool, Int64, double, String, TBytes, TDecimalText, TUnreadValue> FValue;
};

// --- exact decimals as text

// Reads a decimal number: an optional sign, digits with at most one
// `separator`, an optional exponent ("E-3"). Answers false for anything else.
bool DecimalFromText(const String& text, Char separator, String& canonical);
// The same of a plain decimal in ASCII (a server's text of a decimal
// column): an optional sign, digits, and a point with digits after it.
bool DecimalFromPlainText(std::string_view text, String& canonical);
// The shortest decimal that reads back as the float (at most 15 significant digits).
String DecimalFromFloat(double value);
// Rounds half away from zero to `places` fraction digits.
String RoundDecimal(const String& canonical, int places);
// Digits before the point (0 for "0.5"), and significant digits in all.
int DecimalIntegerDigits(const String& canonical);
int DecimalSignificantDigits(const String& canonical);
// Orders two canonical decimals: -1, 0, 1.
int CompareDecimals(const String& a, const String& b);
// The canonical text with another decimal separator.
String DecimalWithSeparator(const String& canonical, Char separator);

// Orders two values: Null first, numbers by value, texts by the locale's
// collation (case-insensitively when asked), byte blocks byte by byte.
// Values of different kinds order by kind.
int CompareDataValues(const TDataValue& a, const TDataValue& b, bool caseInsensitive = false);
