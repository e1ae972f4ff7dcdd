// Format and its argument type.
#include "platform/rtl/SysUtilsFormat.h"

#include <climits>
#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsConvert.h"

// Expands "%" specifiers into text, drawing on arguments that TVarRec has tagged with their type.
// The constructors here normalize on the way in: unsigned values become Integer or Int64, narrow
// strings become String. Each Format overload runs a TFormatter once; Run copies literal text and
// hands every specifier to Specifier, which reads index, width and precision and lets Convert
// produce the text. All of them draw arguments through the shared cursor FNext, so the order of
// reading matters. A malformed specifier, a mismatched type or a missing argument raises
// EConvertError.
TVarRec::TVarRec(unsigned v) : VInt64(0) {
  if (v <= static_cast<unsigned>(INT_MAX)) {
    VType = vtInteger;
    VInteger = static_cast<Integer>(v);
  } else {
    // 3000000000 exceeds INT_MAX and would turn negative as an Integer; as Int64 it keeps its
    // value.
    VType = vtInt64;
    VInt64 = v;
  }
}

// A null pointer becomes an empty String, so "%s" prints nothing for it.
TVarRec::TVarRec(const char* v) : VType(vtPChar), VInt64(0), VString(v ? AnsiToString(v) : String()) {}

TVarRec::TVarRec(const AnsiString& v) : VType(vtAnsiString), VInt64(0), VString(AnsiToString(v)) {}

namespace {

// Default digits of the floating-point types when the specifier gives no precision.
constexpr int kDefaultSignificantDigits = 15;  // %e %g
constexpr int kDefaultDecimals = 2;            // %f %n
// Counts significant digits, not decimals; a longer integer part makes FloatToStrF switch to
// scientific notation.
constexpr int kFixedPrecision = 18;            // %f %n %m: all digits a value has
constexpr int kExponentDigits = 3;             // %e %g: "E+000"
constexpr int kPointerDigits = 8;

// Good for one Run: FNext is not reset, and the format, arguments and settings are borrowed, so
// they must outlive the object.
class TFormatter {
 public:
  TFormatter(const String& format, const TVarRec* args, std::size_t count, const TFormatSettings& settings)
      : FFormat(format), FArgs(args), FCount(count), FSettings(settings) {}

  String Run() {
    String out;
    const std::size_t n = FFormat.size();
    std::size_t i = 0;
    while (i < n) {
      const Char c = FFormat[i++];
      if (c != u'%') {
        out += c;
        continue;
      }
      // "%%" is settled before Specifier is called, so it uses up no argument.
      if (i < n && FFormat[i] == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      // Specifier moves i past the type letter, where the literal text resumes.
      out += Specifier(i);
    }
    return out;
  }

 private:
  // The format is passed as an argument, so percent signs inside it are not expanded again while
  // the message is built.
  [[noreturn]] void Invalid() const { throw EConvertError(Format(SInvalidFormat, {FFormat})); }

  const TVarRec& NextArg() {
    // Checked on use, so an explicit index past the end also fails here; surplus arguments are
    // simply ignored.
    if (FNext >= FCount) throw EConvertError(Format(SArgumentMissing, {FFormat}));
    return FArgs[FNext++];
  }

  static constexpr int kAbsent = INT_MIN;

  // A number of the specifier, or "*" taken from the arguments; kAbsent when there is none.
  int Number(std::size_t& i) {
    if (i < FFormat.size() && FFormat[i] == u'*') {
      ++i;
      const TVarRec& arg = NextArg();
      // An Int64 argument is refused for "*", even when its value is small.
      if (arg.VType != vtInteger) Invalid();
      return arg.VInteger;
    }
    if (i >= FFormat.size() || FFormat[i] < u'0' || FFormat[i] > u'9') return kAbsent;
    long value = 0;
    while (i < FFormat.size() && FFormat[i] >= u'0' && FFormat[i] <= u'9') {
      value = value * 10 + (FFormat[i++] - u'0');
      // Tested after each digit, so a long digit run stops at the first value beyond INT_MAX.
      if (value > INT_MAX) Invalid();
    }
    return static_cast<int>(value);
  }

  String Specifier(std::size_t& i) {
    const std::size_t n = FFormat.size();
    // Argument index: a number (or "*") followed by ":".
    std::size_t look = i;
    while (look < n && FFormat[look] >= u'0' && FFormat[look] <= u'9') ++look;
    // The scan only looks ahead, because the digits may turn out to be the width. In "%5d" no
    // colon follows and i stays put for the width to be read below.
    if (look < n && FFormat[look] == u':' && look > i) {
      // Moves the cursor for later specifiers too: "%1:s %s" prints arguments 1 and 2, counted
      // from 0.
      FNext = static_cast<std::size_t>(Number(i));
      ++i;
    } else if (i + 1 < n && FFormat[i] == u'*' && FFormat[i + 1] == u':') {
      const int index = Number(i);
      if (index < 0) Invalid();  // also a negative "*" index
      FNext = static_cast<std::size_t>(index);
      ++i;
    }
    bool left = false;
    if (i < n && FFormat[i] == u'-') {
      left = true;
      ++i;
    }
    int width = Number(i);
    // Must come before the sign test, as kAbsent is itself negative. A "*" width of INT_MIN also
    // lands here, so the negation below cannot overflow.
    if (width == kAbsent) {
      width = 0;
    } else if (width < 0) {  // a negative "*" width justifies left, as "-" does
      left = true;
      width = -width;
    }
    // -1 tells Convert that no precision was given, so it picks the default of the type. A bare
    // dot or a negative "*" gives 0 instead: "%.f" prints no decimals.
    int precision = -1;
    if (i < n && FFormat[i] == u'.') {
      ++i;
      precision = Number(i);
      if (precision < 0) precision = 0;
    }
    if (i >= n) Invalid();
    const Char type = FFormat[i++];
    String text = Convert(type, precision);
    // Width is a minimum and never shortens: "%5d" with 42 gives three blanks and "42", while
    // longer text stays whole.
    if (width > static_cast<int>(text.size())) {
      const String pad(static_cast<std::size_t>(width) - text.size(), u' ');
      text = left ? text + pad : pad + text;
    }
    return text;
  }

  static bool IsInteger(const TVarRec& a) { return a.VType == vtInteger || a.VType == vtInt64; }

  // Precision is a minimum number of digits, and the sign does not count: "-7" with precision 3
  // becomes "-007". A precision of -1 leaves the text alone.
  static String ZeroPad(String digits, int precision) {
    const bool negative = !digits.empty() && digits[0] == u'-';
    const std::size_t count = digits.size() - (negative ? 1 : 0);
    if (precision > static_cast<int>(count))
      digits.insert(negative ? 1 : 0, static_cast<std::size_t>(precision) - count, u'0');
    return digits;
  }

  String Convert(Char type, int precision) {
    switch (type) {
      case u'd': case u'D': {
        const TVarRec& a = NextArg();
        if (!IsInteger(a)) Invalid();
        return ZeroPad(a.VType == vtInteger ? IntToStr(a.VInteger) : IntToStr(a.VInt64), precision);
      }
      case u'u': case u'U': {
        const TVarRec& a = NextArg();
        if (!IsInteger(a)) Invalid();
        // Narrowing to 32 bits first keeps the argument's own width: -1 as Integer prints
        // 4294967295, not the 64-bit maximum.
        return ZeroPad(a.VType == vtInteger ? UIntToStr(static_cast<std::uint32_t>(a.VInteger))
                                            : UIntToStr(static_cast<std::uint64_t>(a.VInt64)),
                       precision);
      }
      case u'x': case u'X': {
        const TVarRec& a = NextArg();
        if (!IsInteger(a)) Invalid();
        const int digits = precision < 0 ? 0 : precision;
        return a.VType == vtInteger ? IntToHex(a.VInteger, digits) : IntToHex(a.VInt64, digits);
      }
      case u'e': case u'E':
        return FloatToStrF(FloatArg(), ffExponent, precision < 0 ? kDefaultSignificantDigits : precision,
                           kExponentDigits, FSettings);
      case u'g': case u'G':
        return FloatToStrF(FloatArg(), ffGeneral, precision < 0 ? kDefaultSignificantDigits : precision,
                           kExponentDigits, FSettings);
      case u'f': case u'F':
        return FloatToStrF(FloatArg(), ffFixed, kFixedPrecision, precision < 0 ? kDefaultDecimals : precision, FSettings);
      case u'n': case u'N':
        return FloatToStrF(FloatArg(), ffNumber, kFixedPrecision, precision < 0 ? kDefaultDecimals : precision, FSettings);
      case u'm': case u'M':
        return FloatToStrF(FloatArg(), ffCurrency, kFixedPrecision,
                           precision < 0 ? FSettings.CurrencyDecimals : precision, FSettings);
      case u'p': case u'P': {
        const TVarRec& a = NextArg();
        if (a.VType != vtPointer && a.VType != vtObject) Invalid();
        // Eight digits are a minimum; a larger address prints in full.
        return IntToHex(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(a.VPointer)), kPointerDigits);
      }
      case u's': case u'S': {
        const TVarRec& a = NextArg();
        String text;
        switch (a.VType) {
          case vtUnicodeString: case vtPWideChar: case vtAnsiString: case vtPChar:
            text = a.VString;
            break;
          case vtWideChar:
            text = String(1, a.VWideChar);
            break;
          case vtChar:
            // Going through unsigned char keeps bytes above 0x7F from being sign-extended where
            // char is signed.
            text = String(1, AnsiToChar(static_cast<unsigned char>(a.VChar)));
            break;
          default:
            Invalid();
        }
        // For strings the precision is a maximum: "%.3s" with "Hallo" gives "Hal".
        if (precision >= 0 && precision < static_cast<int>(text.size())) text.resize(static_cast<std::size_t>(precision));
        return text;
      }
      case u'c': case u'C': {
        const TVarRec& a = NextArg();
        if (a.VType == vtWideChar) return String(1, a.VWideChar);
        if (a.VType == vtChar) return String(1, AnsiToChar(static_cast<unsigned char>(a.VChar)));
        // An Integer is taken as a character code, provided it fits one 16-bit Char.
        if (a.VType == vtInteger && a.VInteger >= 0 && a.VInteger <= 0xFFFF) return String(1, static_cast<Char>(a.VInteger));
        Invalid();
      }
      default:
        Invalid();
    }
  }

  double FloatArg() {
    const TVarRec& a = NextArg();
    // Integers are not converted, so "%f" with an integer argument raises EConvertError.
    if (a.VType != vtExtended) Invalid();
    return a.VExtended;
  }

  const String& FFormat;
  const TVarRec* FArgs;
  std::size_t FCount;
  const TFormatSettings& FSettings;
  // Zero-based index of the next argument; an index prefix overwrites it, and NextArg checks it
  // against FCount.
  std::size_t FNext = 0;
};

}  // namespace

// The array behind the braced list lives until the call ends, which is long enough because the
// result is built before returning.
String Format(const String& format, std::initializer_list<TVarRec> args) {
  return TFormatter(format, args.begin(), args.size(), FormatSettings).Run();
}

String Format(const String& format, std::initializer_list<TVarRec> args, const TFormatSettings& settings) {
  return TFormatter(format, args.begin(), args.size(), settings).Run();
}

String Format(const String& format, const TVarRec* args, std::size_t count) {
  return TFormatter(format, args, count, FormatSettings).Run();
}

String Format(const String& format, const TVarRec* args, std::size_t count, const TFormatSettings& settings) {
  return TFormatter(format, args, count, settings).Run();
}
