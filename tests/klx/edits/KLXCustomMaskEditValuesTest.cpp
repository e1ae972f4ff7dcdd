// Typed values of the mask edit: reading and writing by type, the wrong-type
// errors, unreadable text reported as a validation error, the range check,
// and the number-base routines checked against Python's int().
#include <climits>
#include <random>

#include "klx/edits/KLXCurrencySettings.h"
#include "platform/rtl/DateUtils.h"
#include "tests/klx/edits/KLXMaskEditTestSupport.h"
#include "tests/klx/edits/KLXPythonSupport.h"
#include "tests/support/Services.h"

namespace {

// Exposes the settings the class keeps for descendants.
class TRangedMaskEdit : public TKLXCustomMaskEdit {
 public:
  using TKLXCustomMaskEdit::TKLXCustomMaskEdit;
  // Turns the check on with both bounds, by way of the protected fields. It does not touch the
  // text; a value already outside stays until the next validation.
  void Range(double lo, double hi) {
    FRangeCheck = true;
    FMinValue = lo;
    FMaxValue = hi;
  }
  void Decimals(int n) { FDecimals = n; }
};

// Works on edits without a window, so nothing here needs focus or messages. The format guard is
// declared before the edit and therefore outlives it: the edit is built, used and destroyed under
// the German settings.
class KLXMaskValues : public ::testing::Test {
 protected:
  TFormatSettingsGuard FGerman{TFormatSettings::German()};
  // Builds a new edit and destroys the one before it, so a pointer from an earlier call must not
  // be used again. The order counts: the type first because a base is not allowed for every type,
  // then the base because the text is read in it. The handler comes last and the count is cleared,
  // so errors during the setup are not seen.
  TKLXCustomMaskEdit* Edit(TKLXMaskType type, const char16_t* text = nullptr, int base = 10) {
    FEdit = std::make_unique<TRangedMaskEdit>(nullptr);
    FEdit->SetMaskType(type);
    if (base != 10) FEdit->SetNumberBase(base);
    if (text) FEdit->SetText(text);
    FEdit->OnValidationError = [this](TObject*) { ++validations; };
    validations = 0;
    return FEdit.get();
  }
  std::unique_ptr<TRangedMaskEdit> FEdit;
  int validations = 0;
};

// Refused texts come in two kinds with the same outcome here, the value 0 and one error. 12a or 1G
// cannot be read. 2147483648 can, but is one past the largest integer, and the 0 is the value the
// new edit already had. Fourteen Z in base 36 are about 6e21, past 64 bits as well.
TEST_F(KLXMaskValues, IntegersInBases) {
  struct Case {
    const char* what;
    int base;
    const char16_t* text;
    Integer value;
    int validations;
  } cases[] = {
      {"hexadecimal", 16, u"FF", 255, 0},
      {"negative binary", 2, u"-101", -5, 0},
      {"a letter in base 10", 10, u"12a", 0, 1},
      // Characters outside the base are refused, not counted as digits.
      {"a sign character in base 16", 16, u"1$", 0, 1},
      {"a digit above the base", 16, u"1G", 0, 1},
      {"a sign without digits", 10, u"-", 0, 1},
      {"beyond 32 bits", 10, u"2147483648", 0, 1},
      {"the smallest integer", 10, u"-2147483648", INT_MIN, 0},
      {"beyond 64 bits in base 36", 36, u"ZZZZZZZZZZZZZZ", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomMaskEdit* e = Edit(meInteger, nullptr, c.base);
    validations = 0;
    // Unreadable text is reported as it is read, a number out of range as it
    // is set (and then refused).
    FEdit->SetText(c.text);
    EXPECT_EQ(e->GetAsInteger(), c.value);
    EXPECT_EQ(validations, c.validations);
  }
  TKLXCustomMaskEdit* e = Edit(meInteger, nullptr, 16);
  // The value stays the same through a change of base: 255 is FF and then eight ones.
  e->SetValue(255);
  EXPECT_EQ(e->GetText(), u"FF");
  e->SetNumberBase(2);
  EXPECT_EQ(e->GetText(), u"11111111");
  // The smallest integer has no positive counterpart in 32 bits, so its digits cannot be had by
  // simply negating it. Base 2 must show a minus, a 1 and 31 zeros, and read back to the same
  // value.
  e->SetAsInteger(INT_MIN);
  EXPECT_EQ(e->GetText(), u"-10000000000000000000000000000000");
  EXPECT_EQ(e->GetAsInteger(), INT_MIN);
}

// Writes the same kind of double through each type. Dates are whole day numbers and times are
// fractions of a day: 0.5625 times 24 is 13.5 hours, so 13:30. The fixed and grouped types keep
// one decimal even for whole numbers, and an amount is rounded to two, 1234.567 to 1.234,57.
TEST_F(KLXMaskValues, WritesEachType) {
  struct Case {
    const char* what;
    TKLXMaskType type;
    double value;
    const char16_t* text;
  } cases[] = {
      {"word", meWord, 3000000000.0, u"3000000000"},
      {"float without fraction", meFloat, 2.0, u"2"},
      {"float", meFloat, 2.5, u"2,5"},
      {"fixed", meFloatFixed, 2.0, u"2,0"},
      {"grouped", meFloatNumber, -1234567.5, u"-1.234.567,5"},
      {"grouped whole", meFloatNumber, -123456.0, u"-123.456,0"},
      {"currency, rounded", meCurrency, 1234.567, u"1.234,57 €"},
      {"date", meDate, 41703.0, u"05.03.2014"},
      {"time", meTime, 0.5625, u"13:30"},
      {"date and time", meDateTime, 41703.5625, u"05.03.2014 13:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomMaskEdit* e = Edit(c.type);
    e->SetValue(c.value);
    EXPECT_EQ(StringToUtf8(e->GetText()), StringToUtf8(c.text));
  }
  // A mask edit has no number to show, so the value is dropped and the text stays empty.
  TKLXCustomMaskEdit* e = Edit(meMask);
  e->SetValue(5);
  EXPECT_EQ(e->GetText(), u"");
}

// Covers the getters type by type, with the edges of the 32-bit word first.
TEST_F(KLXMaskValues, ReadsEachType) {
  TKLXCustomMaskEdit* e = Edit(meWord);
  e->SetAsCardinal(3000000000u);
  // The value lies above the signed 32-bit range, so a getter that went through a signed integer
  // would fail here.
  EXPECT_EQ(e->GetAsCardinal(), 3000000000u);
  // A number the word cannot hold is refused as text and reported; the
  // value stays.
  for (const char16_t* outside : {u"4294967296", u"-1", u"99999999999999999999999"}) {
    SCOPED_TRACE(StringToUtf8(outside));
    validations = 0;
    e->SetText(outside);
    EXPECT_EQ(e->GetText(), u"3000000000");
    EXPECT_EQ(e->GetAsCardinal(), 3000000000u);
    EXPECT_EQ(validations, 1);
  }
  e->SetText(u"4294967295");
  EXPECT_EQ(e->GetAsCardinal(), 4294967295u);
  e = Edit(meWord, nullptr, 16);
  const String before = e->GetText();
  // In base 16 this is 2 to the 32nd, one more than FFFFFFFF. It is refused just like its decimal
  // form above, and the text from before remains.
  e->SetText(u"100000000");
  EXPECT_EQ(e->GetText(), before);
  EXPECT_EQ(validations, 1);
  e->SetText(u"FFFFFFFF");
  EXPECT_EQ(e->GetAsCardinal(), 4294967295u);
  e = Edit(meWord);
  // A number set as a value is handled unlike one set as text: 5e9 is drawn in to the largest word
  // instead of being refused.
  e->SetValue(5e9);
  EXPECT_EQ(e->GetText(), u"4294967295");
  e = Edit(meFloatFixed, u"1,2345");
  EXPECT_DOUBLE_EQ(e->GetAsFloat(), 1.2);  // cut to the decimals
  e = Edit(meCurrency, u"1.234,56 €");
  EXPECT_DOUBLE_EQ(e->GetAsFloat(), 1234.56);
  EXPECT_DOUBLE_EQ(e->GetAsCurrency(), 1234.56);
  // An integer edit may also be read as a currency or as a 64-bit number; reading it as a float
  // raises an error.
  e = Edit(meInteger, u"12");
  EXPECT_DOUBLE_EQ(e->GetAsCurrency(), 12);
  EXPECT_EQ(e->GetAsInt64(), 12);
  // One text serves three getters: the date is the whole part, the time the fraction, and the date
  // and time their sum. The tolerance of 1e-9 days is under a tenth of a millisecond.
  e = Edit(meDateTime, u"05.03.2014 13:30");
  EXPECT_EQ(e->GetAsDate(), EncodeDate(2014, 3, 5));
  EXPECT_NEAR(e->GetAsTime(), 0.5625, 1e-9);
  EXPECT_NEAR(e->GetAsDateTime(), 41703.5625, 1e-9);
  // A time alone has 0 for its day, so the combined value is just the fraction.
  e = Edit(meTime, u"13:30");
  EXPECT_NEAR(e->GetAsDateTime(), 0.5625, 1e-9);
}

// An empty or unreadable date reads as 0; the date of an earlier text does
// not stand in for it.
TEST_F(KLXMaskValues, UnreadableDatesReadAsZero) {
  TKLXCustomMaskEdit* e = Edit(meDate, u"05.03.2014");
  EXPECT_EQ(e->GetAsDate(), EncodeDate(2014, 3, 5));
  e->SetText(u"");
  // An empty text is a missing date and not a wrong one, so it reads as 0 without a validation
  // error.
  EXPECT_EQ(e->GetAsDate(), 0);
  EXPECT_EQ(validations, 0);
  for (const char16_t* bad : {u"xx", u"31.04.2023"}) {
    SCOPED_TRACE(StringToUtf8(bad));
    validations = 0;
    // A good date is set before the bad one, so that a value left over from it would show up as
    // something other than 0.
    e->SetText(u"05.03.2014");
    e->SetText(bad);
    EXPECT_EQ(e->GetAsDate(), 0);
    EXPECT_EQ(validations, 1);
  }
}

// A getter that does not suit the type must raise, even when a conversion would be possible: a
// word is not read as an Int64, nor an integer as a float. The message names the kind that was
// asked for.
TEST_F(KLXMaskValues, WrongTypesRaise) {
  struct Case {
    // get only calls the getter and drops its result; the exception is what counts.
    TKLXMaskType type;
    std::function<void(TKLXCustomMaskEdit*)> get;
    const char16_t* message;
  } cases[] = {
      {meDate, [](TKLXCustomMaskEdit* e) { e->GetAsInteger(); }, u"No integer entered"},
      {meInteger, [](TKLXCustomMaskEdit* e) { e->GetAsCardinal(); }, u"No word entered"},
      {meWord, [](TKLXCustomMaskEdit* e) { e->GetAsInt64(); }, u"No integer entered"},
      {meInteger, [](TKLXCustomMaskEdit* e) { e->GetAsFloat(); }, u"No float entered"},
      {meTime, [](TKLXCustomMaskEdit* e) { e->GetAsDate(); }, u"No date entered"},
      {meDate, [](TKLXCustomMaskEdit* e) { e->GetAsTime(); }, u"No time entered"},
      {meNone, [](TKLXCustomMaskEdit* e) { e->GetAsDateTime(); }, u"No datetime entered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.message));
    TKLXCustomMaskEdit* e = Edit(c.type);
    try {
      c.get(e);
      // Reached only if the getter returned. An exception of another type is not caught here and
      // fails the test by itself.
      ADD_FAILURE() << "no exception";
    } catch (const EKLXWrongDataType& x) {
      EXPECT_EQ(x.Message(), String(c.message));
    }
  }
}

TEST_F(KLXMaskValues, RangeCheckClampsAndAsks) {
  // handler tells whether OnRangeError is set, and asked how often it must have been called;
  // without a handler the value is drawn in to the nearer bound.
  struct Case {
    const char* what;
    const char16_t* text;
    bool handler;
    const char16_t* result;
    int asked;
  } cases[] = {
      {"above", u"15", false, u"10", 0},
      {"below", u"-3", false, u"0", 0},
      {"inside", u"7", false, u"7", 0},
      {"the bounds pass", u"10", false, u"10", 0},
      {"the handler changes the value", u"15", true, u"5", 1},
      {"a lone sign is cleared", u"-", false, u"0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Edit(meInteger);
    // This must come after Edit, which replaces the object and with it the bounds.
    FEdit->Range(0, 10);
    int asked = 0;
    if (c.handler)
      FEdit->OnRangeError = [&](TObject*, double lo, double hi, double& v) {
        ++asked;
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 10);
        v = 5;
      };
    FEdit->SetText(c.text);
    // Stands in for the check at focus loss, as there is no window here. 15 becomes 10, and a lone
    // sign becomes 0.
    FEdit->ForceMaskValidation();
    EXPECT_EQ(StringToUtf8(FEdit->GetText()), StringToUtf8(c.result));
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(KLXNumberBases, EdgesOfTheRoutines) {
  TFormatSettingsGuard german(TFormatSettings::German());
  // The magnitude is 2 to the 31st, which a positive Integer cannot hold; in base 16 that is
  // 80000000 with the minus in front.
  EXPECT_EQ(IntToStrBase(10, INT_MIN), u"-2147483648");
  EXPECT_EQ(IntToStrBase(16, INT_MIN), u"-80000000");
  EXPECT_EQ(IntToStrBase(36, 0), u"0");
  // With a minus the magnitude may be one larger than without: 8000000000000000 in base 16 is
  // accepted only as a negative number.
  EXPECT_EQ(StrToIntBase(16, u"-8000000000000000"), LLONG_MIN);
  EXPECT_EQ(StrToIntBase(16, u"7FFFFFFFFFFFFFFF"), LLONG_MAX);
  EXPECT_THROW(StrToIntBase(16, u"8000000000000000"), EConvertError);
  // A lone sign, or nothing, is no number in any base.
  for (const TKLXNumberBase base : {2, 8, 16, 36}) {
    EXPECT_THROW(StrToIntBase(base, u"-"), EConvertError) << base;
    EXPECT_THROW(StrToIntBase(base, u""), EConvertError) << base;
  }
  // Base 10 takes decimal digits only.
  for (const char16_t* notDecimal : {u"$FF", u"0x1A", u"1A", u"", u"+", u"-"}) {
    SCOPED_TRACE(StringToUtf8(notDecimal));
    EXPECT_THROW(StrToIntBase(10, notDecimal), EConvertError);
  }
  EXPECT_EQ(StrToIntBase(10, u"-9223372036854775808"), LLONG_MIN);
  EXPECT_THROW(StrToIntBase(10, u"9223372036854775808"), EConvertError);
  // Whole numbers past 64 bits are written digit for digit.
  EXPECT_EQ(FloatToStrBase(10, 2, 1e20), u"100000000000000000000,00");
  // This is 2 to the 66th, which a double holds exactly, so the digits must be exact too. The
  // others follow the same idea: 2 to the 70th is a 1 and 70 zeros in base 2, and 2 to the 64th is
  // a 1 and 16 zeros in base 16.
  EXPECT_EQ(FloatToStrBase(10, 0, 73786976294838206464.0), u"73786976294838206464");
  EXPECT_EQ(FloatToStrBase(16, 0, 1e20), u"56BC75E2D63100000");
  EXPECT_EQ(FloatToStrBase(2, 0, 1180591620717411303424.0), u"1" + String(70, u'0'));
  EXPECT_EQ(FloatToStrBase(16, 1, -1.8446744073709552e19), u"-10000000000000000,0");
  EXPECT_EQ(FloatToStrBase(10, 0, 1e300).size(), 301u);
  // The sign of values between -1 and 0 stays.
  EXPECT_EQ(FloatToStrBase(16, 2, -0.5), u"-0,80");
  EXPECT_EQ(FloatToStrBase(2, 3, -2.75), u"-10,110");
  EXPECT_EQ(FloatToStrBase(10, 2, -0.005), u"-0,01");
  EXPECT_DOUBLE_EQ(StrToFloatBase(16, u"-0,8"), -0.5);
  EXPECT_DOUBLE_EQ(StrToFloatBase(2, u"-10,11"), -2.75);
  String s;
  // Two decimals are allowed, yet 2.5 is written without a zero at the end.
  FormatFloatBase(0, 10, 2, s, 0, 2.5);
  EXPECT_EQ(s, u"2,5");
  // Three digits behind a minus get no separator: the sign must not be counted as a digit, or a
  // point would follow it.
  FormatFloatBase(3, 10, 1, s, 0, -123.0);
  EXPECT_EQ(s, u"-123,0");
  // The second argument limits how far the text is searched: the first five characters, 1.234,
  // hold one point, and a limit past the end counts them both.
  EXPECT_EQ(CountThousandSeparators(u"1.234.567", 5), 1);
  EXPECT_EQ(CountThousandSeparators(u"1.234.567", 99), 2);
  // The exponent comes first and the number second: 2 to the 3rd is 8.
  EXPECT_EQ(PowerOf(3, 2.0), 8.0);
  EXPECT_EQ(PowerOf(0, 7.0), 1.0);
}

// Random texts in every base, read by StrToIntBase and by Python's int(s, b):
// both take the same texts and give the same values, and writing a value
// back gives Python's digits.
TEST(KLXNumberBases, AgreeWithPython) {
  if (!PythonAvailable()) ORV_SKIP_WITHOUT_TOOL() << "python3 missing";
  // A fixed seed, so a failing text comes up again in the next run.
  std::mt19937 rng(36);
  // The first 36 characters stand in the order of their digit values, so an index below the base
  // always picks a digit of that base. The lower-case letters, '$' and '-' behind them are reached
  // only by the draw over the whole string.
  const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabz$-";
  std::vector<std::string> input;
  for (int i = 0; i < 2000; ++i) {
    const int base = 2 + static_cast<int>(rng() % 35);
    std::string s = rng() % 5 == 0 ? "-" : "";
    // Up to 16 digits: in the higher bases this goes past 64 bits, so overflow is tried as well as
    // bad characters.
    const int n = 1 + static_cast<int>(rng() % 16);
    for (int k = 0; k < n; ++k) {
      // Mostly digits of the base, now and then a character outside it.
      s += rng() % 12 == 0 ? alphabet[rng() % alphabet.size()] : alphabet[rng() % base];
    }
    input.push_back(std::to_string(base) + " " + s);
  }
  // The script checks the characters itself before it calls int(), which would also take a prefix
  // such as 0b in base 2 or 0x in base 16. It prints x for a text that must be refused or a value
  // outside 64 bits, otherwise the value and its digits. A '-' in place of the digits marks a
  // value too large for IntToStrBase, which takes a 32-bit integer.
  const std::vector<std::string> out = RunPython(
      "import sys\n"
      "D='0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'\n"
      "def w(v,b):\n"
      "  if v==0: return '0'\n"
      "  s=''; m=abs(v)\n"
      "  while m: s=D[m%b]+s; m//=b\n"
      "  return ('-' if v<0 else '')+s\n"
      "for line in open(sys.argv[1]):\n"
      "  b,t=line.split()\n"
      "  b=int(b)\n"
      "  try:\n"
      "    if not all(c in D[:b] for c in t.lstrip('-').upper()) or t.count('-')>1: raise ValueError\n"
      "    v=int(t,b)\n"
      "    print('x' if v>=2**63 or v<-2**63 else '%d %s' % (v, w(v,b) if -2**31<=v<2**31 else '-'))\n"
      "  except ValueError: print('x')\n",
      input);
  // The answers are matched to the texts by index, so one line more or less would compare the
  // wrong pairs; the test stops instead.
  ASSERT_EQ(out.size(), input.size());
  TFormatSettingsGuard german(TFormatSettings::German());
  for (size_t i = 0; i < input.size(); ++i) {
    SCOPED_TRACE(input[i]);
    const size_t space = input[i].find(' ');
    const int base = std::stoi(input[i].substr(0, space));
    const String text = Utf8ToString(input[i].substr(space + 1));
    if (out[i] == "x") {
      EXPECT_THROW(StrToIntBase(base, text), EConvertError);
      continue;
    }
    const size_t sep = out[i].find(' ');
    const long long expected = std::stoll(out[i].substr(0, sep));
    EXPECT_EQ(StrToIntBase(base, text), expected);
    // Writing is compared only where the script gave digits. They are upper case whatever the
    // input was, so a text with lower-case letters does not have to come back as it went in.
    if (out[i].substr(sep + 1) != "-") {
      EXPECT_EQ(StringToUtf8(IntToStrBase(base, static_cast<Integer>(expected))), out[i].substr(sep + 1));
    }
  }
}

}  // namespace
