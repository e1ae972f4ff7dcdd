// Variant: a value of one of the kinds the platform's variants carry here:
// Unassigned (the empty variant), Null, a Boolean, an integer, a float, a
// text or an array of variants. Reading a value as another kind converts
// where the platform converts; Null and other impossible conversions raise
// EVariantError.
#pragma once
#include <variant>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

ORV_DECLARE_EXCEPTION(EVariantError, Exception);

// The platform's type codes of these kinds.
enum TVarTypeCode : WORD {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varDouble = 0x0005,
  varBoolean = 0x000B,
  varInt64 = 0x0014,
  varUString = 0x0102,
  varArray = 0x2000,
};

class Variant {
 public:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };

  Variant() = default;  // Unassigned
  Variant(bool v) : FValue(v) {}
  Variant(int v) : FValue(static_cast<Int64>(v)) {}
  Variant(long v) : FValue(static_cast<Int64>(v)) {}
  Variant(long long v) : FValue(static_cast<Int64>(v)) {}
  Variant(double v) : FValue(v) {}
  Variant(const String& v) : FValue(v) {}
  Variant(String&& v) : FValue(std::move(v)) {}
  Variant(const char16_t* v) : FValue(String(v ? v : u"")) {}
  Variant(std::vector<Variant> items) : FValue(std::move(items)) {}

  static Variant Null() {
    Variant v;
    v.FValue = NullTag{};
    return v;
  }
  static Variant Unassigned() { return Variant(); }

  WORD VarType() const;
  bool IsEmpty() const { return FValue.index() == 0; }
  bool IsNull() const { return std::holds_alternative<NullTag>(FValue); }
  bool IsArray() const { return std::holds_alternative<std::vector<Variant>>(FValue); }

  // Conversions: numbers and texts convert into each other as the platform's
  // variants do (texts by the locale's number rules, "True"/"False" for
  // Booleans); Unassigned reads as 0, false or the empty text; Null raises.
  bool AsBoolean() const;
  Int64 AsInt64() const;
  Integer AsInteger() const { return static_cast<Integer>(AsInt64()); }
  double AsDouble() const;
  String AsString() const;
  const std::vector<Variant>& AsArray() const;

  bool operator==(const Variant& other) const = default;

 private:
  std::variant<std::monostate, NullTag, bool, Int64, double, String, std::vector<Variant>> FValue;
};

// The text of a value; empty for Null and Unassigned.
String VarToStr(const Variant& v);
// A Boolean read that answers `def` for Null, Unassigned or a value without a Boolean reading.
bool VarToBoolDef(const Variant& v, bool def);
