// TDataValue: one field value as the database classes pass it around: Null
// or a Boolean, an integer, a float (dates and times are TDateTime floats),
// a text or a byte block. Locate and Lookup take their key values as these.
#pragma once
#include <variant>
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinDef.h"

class TDataValue {
 public:
  TDataValue() = default;  // Null
  TDataValue(bool v) : FValue(v) {}
  TDataValue(int v) : FValue(static_cast<Int64>(v)) {}
  TDataValue(long v) : FValue(static_cast<Int64>(v)) {}
  TDataValue(long long v) : FValue(static_cast<Int64>(v)) {}
  TDataValue(double v) : FValue(v) {}
  TDataValue(String v) : FValue(std::move(v)) {}
  TDataValue(const char16_t* v) : FValue(String(v)) {}
  TDataValue(TBytes v) : FValue(std::move(v)) {}

  static TDataValue Null() { return {}; }
  bool IsNull() const { return std::holds_alternative<std::monostate>(FValue); }
  bool IsBool() const { return std::holds_alternative<bool>(FValue); }
  bool IsInt() const { return std::holds_alternative<Int64>(FValue); }
  bool IsFloat() const { return std::holds_alternative<double>(FValue); }
  bool IsNumber() const { return IsInt() || IsFloat() || IsBool(); }
  bool IsString() const { return std::holds_alternative<String>(FValue); }
  bool IsBytes() const { return std::holds_alternative<TBytes>(FValue); }

  // Raw access; the caller has checked the kind.
  bool Bool() const { return std::get<bool>(FValue); }
  Int64 Int() const { return std::get<Int64>(FValue); }
  double Float() const { return std::get<double>(FValue); }
  const String& Str() const { return std::get<String>(FValue); }
  const TBytes& Bytes() const { return std::get<TBytes>(FValue); }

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

  // Numbers of any kind as a float (false/true as 0/1).
  double ToFloat() const;

  bool operator==(const TDataValue& other) const = default;

 private:
  std::variant<std::monostate, bool, Int64, double, String, TBytes> FValue;
};

// Orders two values: Null first, numbers by value, texts by the locale's
// collation (case-insensitively when asked), byte blocks byte by byte.
// Values of different kinds order by kind.
int CompareDataValues(const TDataValue& a, const TDataValue& b, bool caseInsensitive = false);
