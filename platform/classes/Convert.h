// Number text for reflection and form data, in one place for this folder.
#pragma once
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

namespace orv::detail {

String IntText(Int64 value);
// Decimal or "$"/"0x" hexadecimal; EConvertError otherwise.
Int64 ParseInt(std::u16string_view text);
// The float text of the current format settings.
String FloatText(double value);
double ParseFloat(std::u16string_view text);

}  // namespace orv::detail
