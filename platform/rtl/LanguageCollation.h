// The order of the user's language, for lists the user reads.
#pragma once
#include "platform/rtl/RtlString.h"

// The order of ICU's collation for the user's language (LC_ALL, else
// LC_COLLATE, else LANG): Polish "Ł" after "L" and "Ż" after "Z", Russian
// Cyrillic before Latin; case counts only when all else is equal (-1, 0 or
// 1). As AnsiCompareStr (SysUtilsStrings.h) where ICU cannot be loaded. The
// orders that keys and indexes keep stay AnsiCompareStr's, whoever reads them.
int LanguageCompareStr(const String& a, const String& b);
