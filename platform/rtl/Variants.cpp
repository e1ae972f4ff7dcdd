// Variant values and their conversions.
#include "platform/rtl/Variants.h"

#include <cmath>

#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"


namespace {

// Marked noreturn so that the conversions below can end with this call and need no return value
// after it.
[[noreturn]] void RaiseConversion(const char* to) {
  throw EVariantError(S("Variante kann nicht in den Typ ") + S(to) + S(" konvertiert werden"));
}

}  // namespace

// The index numbers follow the order of the alternatives in FValue's declaration; reordering them
// there means changing this switch and those of the As conversions.
WORD Variant::VarType() const {
  switch (FValue.index()) {
    case 0: return varEmpty;
    case 1: return varNull;
    case 2: return varBoolean;
    case 3: return varInt64;
    case 4: return varDouble;
    case 5: return varUString;
    default: return varArray;
  }
}

// Null and arrays reach the default case and raise, as does a text that TryStrToBool refuses.
bool Variant::AsBoolean() const {
  switch (FValue.index()) {
    case 0: return false;
    case 2: return std::get<bool>(FValue);
    case 3: return std::get<Int64>(FValue) != 0;
    case 4: return std::get<double>(FValue) != 0;
    case 5: {
      bool b;
      if (TryStrToBool(std::get<String>(FValue), b)) return b;
      break;
    }
    default: break;
  }
  RaiseConversion("Boolean");
}

Int64 Variant::AsInt64() const {
  switch (FValue.index()) {
    case 0: return 0;
    // True reads as -1, not 1, here and in AsDouble, so compare the result with 0.
    case 2: return std::get<bool>(FValue) ? -1 : 0;
    case 3: return std::get<Int64>(FValue);
    // llround takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    case 4: return static_cast<Int64>(std::llround(std::get<double>(FValue)));
    case 5: {
      Int64 i;
      if (TryStrToInt64(std::get<String>(FValue), i)) return i;
      break;
    }
    default: break;
  }
  RaiseConversion("Int64");
}

double Variant::AsDouble() const {
  switch (FValue.index()) {
    case 0: return 0;
    case 2: return std::get<bool>(FValue) ? -1 : 0;
    case 3: return static_cast<double>(std::get<Int64>(FValue));
    case 4: return std::get<double>(FValue);
    case 5: {
      double d;
      if (TryStrToFloat(std::get<String>(FValue), d)) return d;
      break;
    }
    default: break;
  }
  RaiseConversion("Double");
}

String Variant::AsString() const {
  switch (FValue.index()) {
    case 0: return String();
    case 2: return std::get<bool>(FValue) ? u"True" : u"False";
    case 3: return IntToStr(std::get<Int64>(FValue));
    case 4: return FloatToStr(std::get<double>(FValue));
    case 5: return std::get<String>(FValue);
    default: break;
  }
  RaiseConversion("String");
}

// The reference points into this variant and ends with its current value.
const std::vector<Variant>& Variant::AsArray() const {
  if (!IsArray()) RaiseConversion("Array");
  return std::get<std::vector<Variant>>(FValue);
}

// Null and arrays are sorted out first because AsString would raise for them.
String VarToStr(const Variant& v) {
  if (v.IsNull() || v.IsEmpty() || v.IsArray()) return String();
  return v.AsString();
}

bool VarToBoolDef(const Variant& v, bool def) {
  if (v.IsNull() || v.IsEmpty() || v.IsArray()) return def;
  // Reached by numbers, Booleans and texts; only a text can still fail, and its exception becomes
  // def.
  try {
    return v.AsBoolean();
  } catch (const EVariantError&) {
    return def;
  }
}
