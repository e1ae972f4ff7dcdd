// Number text for reflection and form data, through the run-time conversion routines.
#include "platform/classes/Convert.h"

#include "platform/rtl/SysUtilsConvert.h"

namespace orv::detail {

String IntText(Int64 value) { return IntToStr(static_cast<long long>(value)); }
Int64 ParseInt(std::u16string_view text) { return StrToInt64(String(text)); }
String FloatText(double value) { return FloatToStr(value); }
double ParseFloat(std::u16string_view text) { return StrToFloat(String(text)); }

}  // namespace orv::detail
