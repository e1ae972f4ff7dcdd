// The older order of the collation (SysUtilsStrings.h), which weighed a
// character beyond the Latin tables as its Unicode case fold ("ё" after "я").
// Indexes of older files were made in it; they keep it.
#pragma once
#include "platform/rtl/RtlString.h"

// AnsiCompareStr and AnsiCompareText in the older order.
int AnsiCompareStrByCodePoint(const String& a, const String& b);
int AnsiCompareTextByCodePoint(const String& a, const String& b);
