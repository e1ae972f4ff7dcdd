// Format: text from a pattern and a list of values, the platform's printf.
//
//   Format(u"%s hat %d Einträge", {name, count})
//
// A specifier is "%" [index ":"] ["-"] [width] ["." precision] type, where
// index, width and precision may be "*" (taken from the arguments). Types:
//   d u x X    integers (precision = minimum digits; x and X both upper case)
//   e f g n m  floating point (n with thousand separators, m as currency)
//   s c        text and one character
//   p          pointer, at least eight hexadecimal digits
// "%%" is a percent sign. A bad specifier, a missing argument or an argument
// of the wrong kind raises EConvertError.
#pragma once
#include <cstddef>
#include <initializer_list>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

class TObject;
struct TFormatSettings;

// The kinds of values an argument list carries, numbered as the platform numbers them.
enum TVarType : unsigned char {
  vtInteger = 0,
  vtBoolean = 1,
  vtChar = 2,
  vtExtended = 3,
  vtPointer = 5,
  vtPChar = 6,
  vtObject = 7,
  vtWideChar = 9,
  vtPWideChar = 10,
  vtAnsiString = 11,
  vtInt64 = 16,
  vtUnicodeString = 17,
};

// One value of an argument list ("array of const"). Text arguments are copied,
// so a list may outlive the strings it was built from; 8-bit text is taken as
// the ANSI code page.
struct TVarRec {
  TVarType VType;
  union {
    Integer VInteger;
    bool VBoolean;
    char VChar;
    Char VWideChar;
    double VExtended;
    Int64 VInt64;
    const void* VPointer;
    const TObject* VObject;
  };
  String VString;  // the text of vtPChar, vtPWideChar, vtAnsiString and vtUnicodeString

  TVarRec(int v) : VType(vtInteger), VInteger(v) {}
  TVarRec(unsigned v);
  TVarRec(long v) : VType(vtInt64), VInt64(v) {}
  TVarRec(long long v) : VType(vtInt64), VInt64(v) {}
  TVarRec(unsigned long v) : VType(vtInt64), VInt64(static_cast<Int64>(v)) {}
  TVarRec(unsigned long long v) : VType(vtInt64), VInt64(static_cast<Int64>(v)) {}
  TVarRec(double v) : VType(vtExtended), VExtended(v) {}
  TVarRec(long double v) : VType(vtExtended), VExtended(static_cast<double>(v)) {}
  TVarRec(bool v) : VType(vtBoolean), VBoolean(v) {}
  TVarRec(char v) : VType(vtChar), VChar(v) {}
  TVarRec(char16_t v) : VType(vtWideChar), VWideChar(v) {}
  TVarRec(const String& v) : VType(vtUnicodeString), VInt64(0), VString(v) {}
  TVarRec(String&& v) : VType(vtUnicodeString), VInt64(0), VString(std::move(v)) {}
  TVarRec(const char16_t* v) : VType(vtPWideChar), VInt64(0), VString(v ? v : u"") {}
  TVarRec(const char* v);
  TVarRec(const AnsiString& v);
  TVarRec(const void* v) : VType(vtPointer), VPointer(v) {}
  TVarRec(std::nullptr_t) : VType(vtPointer), VPointer(nullptr) {}
  TVarRec(const TObject* v) : VType(vtObject), VObject(v) {}
};

String Format(const String& format, std::initializer_list<TVarRec> args);
String Format(const String& format, std::initializer_list<TVarRec> args, const TFormatSettings& settings);
String Format(const String& format, const TVarRec* args, std::size_t count);
String Format(const String& format, const TVarRec* args, std::size_t count, const TFormatSettings& settings);
