// Which code page the ANSI conversions of RtlString.h use: the one of the
// user's language, as the locale names it, and Windows-1252 where nothing
// says otherwise.
#pragma once
#include <string>
#include <string_view>

// The ANSI code page of a locale name ("ru_RU.UTF-8", "sr_RS@latin", "pl"):
// 1250 for the Central European languages, 1251 for the Cyrillic ones, 1253
// Greek, 1254 Turkish, 1255 Hebrew, 1256 Arabic, 1257 Baltic, 1258
// Vietnamese, 874 Thai, 932 Japanese, 936 and 950 Chinese (simplified,
// traditional), 949 Korean; 1252 for every other name, "C" and "POSIX".
int AnsiCodePageOfLocale(std::string_view locale);

// The code page in use. Until it is set, that of the user's locale
// (LC_ALL, else LC_CTYPE, else LANG), read once.
int AnsiCodePage();
// Uses `codePage` from now on (one that AnsiCodePageOfLocale gives; any
// other means 1252); gives the one used before.
int SetAnsiCodePage(int codePage);

// The name readers know the code page by ("windows-1251", "shift_jis").
const char* AnsiCodePageCharset(int codePage);

constexpr int kMacRomanCodePage = 10000;

// The conversions of RtlString.h in a code page named by the data rather than
// the user (a table's mark, a document's \ansicpg): 874, 1250 to 1258, 932,
// 936, 949 and 950, and 10000 (Mac Roman); any other means 1252.
char16_t CodePageToChar(unsigned char b, int codePage);
int CharToCodePage(char16_t c, int codePage);
std::u16string CodePageToString(std::string_view bytes, int codePage);
std::string StringToCodePage(std::u16string_view s, int codePage);
