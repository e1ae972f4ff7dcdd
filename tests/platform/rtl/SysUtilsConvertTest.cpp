// Integer, floating-point and truth-value conversions under the German and US settings.
#include "platform/rtl/SysUtilsConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// One input text; value counts only where ok is true, and is a filler 0 in the failing rows.
struct IntCase {
  const char16_t* text;
  bool ok;
  Integer value;
};

TEST(StrToInt, PlatformSyntaxAndRange) {
  // Decimal text must fit the signed range, so 2147483648 fails while -2147483648 passes, its
  // magnitude being one more than the positive limit. Hexadecimal text fills the bit pattern
  // instead: $FFFFFFFF sets all 32 bits and reads as -1, and a ninth significant digit is too
  // many.
  const IntCase cases[] = {
      {u"0", true, 0},
      {u"-17", true, -17},
      {u"+17", true, 17},
      {u"  42", true, 42},           // leading blanks are skipped
      {u"42 ", false, 0},            // trailing ones are not
      {u"$1F", true, 31},
      {u"-$1F", true, -31},
      {u"0x1f", true, 31},
      {u"x10", true, 16},
      {u"$FFFFFFFF", true, -1},      // hexadecimal may use all 32 bits
      {u"$100000000", false, 0},
      {u"2147483647", true, 2147483647},
      {u"2147483648", false, 0},
      {u"-2147483648", true, std::numeric_limits<Integer>::min()},
      {u"-2147483649", false, 0},
      {u"99999999999999999999", false, 0},
      {u"", false, 0},
      {u"-", false, 0},
      {u"$", false, 0},
      {u"12a", false, 0},
      {u"1.5", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    // Neither 12345 nor the default -99 is the value of any row, so an untouched variable or a
    // returned default cannot be mistaken for a parsed number.
    Integer v = 12345;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok);
    EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
      EXPECT_EQ(v, 12345) << "a failed TryStrToInt leaves the value alone";
      EXPECT_THROW(StrToInt(c.text), EConvertError);
    }
  }
}

// The message quotes the rejected text, so the user can see which input was wrong.
TEST(StrToInt, ErrorNamesTheText) {
  try {
    StrToInt(u"abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), S("'abc' ist kein gültiger Integerwert"));
  }
}

// The same rules at 64 bits: sixteen F digits read as -1, and one past the largest value raises.
// 4294967296 is 2 to the power 32, which would come out as 0 if the value passed through 32 bits.
TEST(StrToInt64, RangeAndHex) {
  EXPECT_EQ(StrToInt64(u"9223372036854775807"), std::numeric_limits<Int64>::max());
  EXPECT_EQ(StrToInt64(u"-9223372036854775808"), std::numeric_limits<Int64>::min());
  EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64(u"4294967296"), 4294967296LL);
  EXPECT_THROW(StrToInt64(u"9223372036854775808"), EConvertError);
  EXPECT_EQ(StrToInt64Def(u"x", 7), 7);
}

TEST(IntToStr, DecimalAndHex) {
  EXPECT_EQ(IntToStr(0), u"0");
  // The smallest value has no positive counterpart in its own type, so a conversion that simply
  // negated it first would overflow.
  EXPECT_EQ(IntToStr(std::numeric_limits<int>::min()), u"-2147483648");
  EXPECT_EQ(IntToStr(std::numeric_limits<Int64>::min()), u"-9223372036854775808");
  // An unsigned argument must keep its value; taken as a 32-bit signed number this one would print
  // as -294967296.
  EXPECT_EQ(IntToStr(4000000000u), u"4000000000");
  // Digits are written two at a time: each count of digits, odd and even.
  for (const auto& [value, text] : std::initializer_list<std::pair<Int64, const char16_t*>>{
           {7, u"7"}, {10, u"10"}, {99, u"99"}, {100, u"100"}, {-905, u"-905"}, {1000, u"1000"}, {20304, u"20304"},
           {999999, u"999999"}, {1000001, u"1000001"}})
    EXPECT_EQ(IntToStr(value), text);
  // The second argument is a minimum width: 255 is padded to four digits, while 0x12345 keeps its
  // five although two are asked for. Negative numbers show their full bit pattern, so the
  // argument's type decides between 8 and 16 digits.
  EXPECT_EQ(IntToHex(255, 4), u"00FF");
  EXPECT_EQ(IntToHex(-1, 2), u"FFFFFFFF");
  EXPECT_EQ(IntToHex(Int64{-1}, 0), u"FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(0x12345, 2), u"12345");
}

struct FloatReadCase {
  const char16_t* text;
  bool ok;
  double value;
};

TEST(StrToFloat, GermanSeparators) {
  // The comma is the decimal separator, and a point is refused even where it would group
  // thousands, as in "1.000,5". Too large a number is an error, but one too small to represent
  // reads as 0; both hold as well when the exponent itself exceeds a long.
  const FloatReadCase cases[] = {
      {u"1,5", true, 1.5},        {u"-0,25", true, -0.25},  {u" 3 ", true, 3.0},
      {u",5", true, 0.5},         {u"1,5E3", true, 1500.0}, {u"1e-2", true, 0.01},
      {u"1.5", false, 0},         {u"1.000,5", false, 0},   {u"", false, 0},
      {u"1,5E", false, 0},        {u"abc", false, 0},       {u"1e999", false, 0},
      {u"1e-999", true, 0.0},     {u"0,1", true, 0.1},
      // exponents beyond the range of a long
      {u"0,5e99999999999999999999", false, 0}, {u"5e-99999999999999999999", true, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    double v = 0;
    ASSERT_EQ(TryStrToFloat(c.text, v), c.ok);
    if (c.ok) {
      // Compared exactly on purpose: the text has to give the same double as the C++ literal, so
      // "0,1" may not be off by even the last bit.
      EXPECT_EQ(v, c.value);
    }
    if (!c.ok) {
      EXPECT_THROW(StrToFloat(c.text), EConvertError);
    }
  }
  EXPECT_EQ(StrToFloatDef(u"x", 2.5), 2.5);
}

TEST(StrToFloat, FollowsTheSettings) {
  // The guard makes the US settings current for this test, while settings passed as an argument
  // take precedence over them. Later tests expect German texts again, so the change must not
  // outlive the guard.
  TFormatSettingsGuard us(TFormatSettings::EnglishUS());
  EXPECT_EQ(StrToFloat(u"1.5"), 1.5);
  EXPECT_THROW(StrToFloat(u"1,5"), EConvertError);
  EXPECT_EQ(StrToFloat(u"1,5", TFormatSettings::German()), 1.5);
}

// precision is the number of significant digits. digits is the number of decimals, except for
// ffExponent, where it is the minimum number of exponent digits: -0.000123 with 3 and 3 gives
// "-1,23E-004".
struct FloatTextCase {
  double value;
  TFloatFormat format;
  int precision;
  int digits;
  const char* text;
};

TEST(FloatToStrF, FormatsInGerman) {
  // The general format turns to an exponent when the integer part needs more digits than the
  // precision, or when the value is below 0.0001. Rounding can carry into a new digit:
  // 99999.99999999999 becomes 100000, and 999.5 becomes "1.000", gaining a group separator. With
  // ffFixed, 3.14159 at precision 3 is first cut to 3.14 and then padded to four decimals.
  const FloatTextCase cases[] = {
      {0.1, ffGeneral, 15, 0, "0,1"},
      {1.0 / 3, ffGeneral, 15, 0, "0,333333333333333"},
      {123456789012345678.0, ffGeneral, 15, 0, "1,23456789012346E17"},
      {1e20, ffGeneral, 15, 0, "1E20"},
      {0.0001, ffGeneral, 15, 0, "0,0001"},
      {0.00001, ffGeneral, 15, 0, "1E-5"},
      {-2.5, ffGeneral, 15, 0, "-2,5"},
      {100, ffGeneral, 15, 0, "100"},
      {0.0, ffGeneral, 15, 0, "0"},
      {0.1 + 0.2, ffGeneral, 15, 0, "0,3"},
      {0.1 + 0.2, ffGeneral, 17, 0, "0,30000000000000004"},
      {99999.99999999999, ffGeneral, 15, 0, "100000"},
      // Shortest text 3.8010181670119e-310: too few digits for a subnormal.
      {3.8010181670118897e-310, ffGeneral, 15, 0, "3,80101816701189E-310"},
      {2.5, ffFixed, 18, 0, "3"},                   // halves round away from zero
      {0.125, ffFixed, 18, 2, "0,13"},
      {-0.125, ffFixed, 18, 2, "-0,13"},
      {2.675, ffFixed, 18, 2, "2,67"},              // the double lies below 2.675
      {1.005, ffFixed, 5, 3, "1,005"},
      {3.14159, ffFixed, 3, 4, "3,1400"},           // precision limits the significant digits
      {0.1, ffFixed, 18, 5, "0,10000"},
      {-0.001, ffFixed, 18, 2, "0,00"},             // no sign on a value that rounds to zero
      {999.996, ffFixed, 18, 2, "1000,00"},
      {123456.0, ffFixed, 3, 2, "1,23E5"},          // more integer digits than precision
      {1234567.891, ffNumber, 18, 2, "1.234.567,89"},
      {-1234.5, ffNumber, 18, 0, "-1.235"},
      {999.5, ffNumber, 18, 0, "1.000"},
      {1234.5, ffExponent, 4, 2, "1,235E+03"},
      {-0.000123, ffExponent, 3, 3, "-1,23E-004"},
      {0.0, ffExponent, 3, 2, "0,00E+00"},
      {1234.5, ffCurrency, 18, 2, "1.234,50 €"},
      {-1234.5, ffCurrency, 18, 2, "-1.234,50 €"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Compared as UTF-8 because the expected texts are plain char strings, some with a euro sign.
    EXPECT_EQ(StringToUtf8(FloatToStrF(c.value, c.format, c.precision, c.digits)), c.text);
  }
}

// These values have no digits to lay out, so precision and decimals have no effect; only
// infinity's sign is kept.
TEST(FloatToStrF, NonFiniteValues) {
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), u"NAN");
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::infinity()), u"INF");
  EXPECT_EQ(FloatToStrF(-std::numeric_limits<double>::infinity(), ffFixed, 18, 2), u"-INF");
}

TEST(FloatToStrF, UsSettingsAndCurrencyPatterns) {
  // A local copy passed explicitly, so changing its patterns leaves the current settings alone.
  TFormatSettings fs = TFormatSettings::EnglishUS();
  EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 18, 2, fs), u"1,234,567.89");
  EXPECT_EQ(FloatToStrF(-5, ffCurrency, 18, 2, fs), u"-$5.00");
  // The pattern number places symbol, sign and brackets for negative amounts: 0 uses brackets
  // instead of a minus, and 12 puts the symbol and a blank before the minus.
  fs.NegCurrFormat = 0;
  EXPECT_EQ(FloatToStrF(-5, ffCurrency, 18, 2, fs), u"($5.00)");
  fs.NegCurrFormat = 12;
  EXPECT_EQ(FloatToStrF(-5, ffCurrency, 18, 2, fs), u"$ -5.00");
  // Positive amounts follow their own pattern, so NegCurrFormat, still 12, has no influence here.
  fs.CurrencyFormat = 1;
  EXPECT_EQ(FloatToStrF(5, ffCurrency, 18, 0, fs), u"5$");
}

// FloatToStr keeps 15 significant digits, too few to recover every double exactly, hence a
// tolerance relative to the value. The last value is the smallest normal double; its rounded text
// lies just below it, so the reader must also handle subnormal numbers.
TEST(FloatToStr, RoundTripsThroughStrToFloat) {
  for (double v : {0.1, 1.0 / 3, -12345.678, 1e-7, 6.02214076e23, 2.2250738585072014e-308}) {
    const double back = StrToFloat(FloatToStr(v));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
  }
}

// A whole number of up to 15 digits over a power of ten shows as exactly
// those digits, the separator placed by the power, whatever the double's
// binary digits beyond them; values that read back from no such number
// keep their 15 significant digits.
TEST(FloatToStr, DecimalsOfFifteenDigitsShowAsWritten) {
  // Builds the expected text from the integer's digits alone, so no floating-point formatting
  // enters the expectation. It counts characters to place the separator and therefore needs a
  // whole without a sign.
  const auto expected = [](long long whole, int places) {
    std::string digits = std::to_string(whole);
    // Zeros in front guarantee one digit before the separator: 7 with 4 places becomes "00007",
    // which splits into "0" and "0007" and gives "0,0007".
    if (static_cast<int>(digits.size()) <= places) digits.insert(0, places + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - places);
    std::string fraction = digits.substr(digits.size() - places);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // With all trailing zeros removed the fraction may be empty, and then the separator goes too:
    // 200 with 1 place is "20".
    return fraction.empty() ? text : text + "," + fraction;
  };
  const struct {
    long long whole;
    int places;
  } cases[] = {{1, 1},  {3, 1},  {123456789012345, 0}, {999999999999999, 0}, {999999999999999, 15},
               {1, 3},  {25, 2}, {-500000000, 2},      {123456789012345, 7}, {100000000000000, 14},
               {7, 4},  {1, 0},  {-999999999999999, 3}, {200, 1}};
  for (const auto& c : cases) {
    // Integers of up to 15 digits and powers of ten up to 10^15 have exact doubles, so the
    // division is the only step that rounds.
    const double value = static_cast<double>(c.whole) / std::pow(10.0, c.places);
    SCOPED_TRACE(testing::Message() << c.whole << "e-" << c.places);
    // The minus is added outside the lambda, which would otherwise count it as a digit.
    const std::string text = (c.whole < 0 ? "-" : "") + expected(std::llabs(c.whole), c.places);
    EXPECT_EQ(StringToUtf8(FloatToStr(value)), text);
  }
  // A spread of amounts and rates of every length (a fixed sequence, so a failure repeats).
  unsigned long long state = 88172645463325252ULL;
  for (int i = 0; i < 20000; ++i) {
    // A xorshift step. The state must start from a nonzero value, since zero would only ever
    // produce zero.
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    const int digits = 1 + static_cast<int>(state % 15);
    // Drawn below 10^digits, so the number may also come out shorter than digits says.
    long long whole = static_cast<long long>((state >> 8) % static_cast<unsigned long long>(std::pow(10.0, digits)));
    if (whole == 0) whole = 1;
    // Between 0 and 15 places. The check below keeps 7 with 4 places (1 - 4 = -3, text "0,0007")
    // and skips 7 with 5 places, which would be shown with an exponent that the lambda does not
    // produce.
    const int places = static_cast<int>((state >> 4) % 16);
    // Fixed notation down to 0.0001.
    if (static_cast<int>(std::to_string(whole).size()) - places < -3) continue;
    const double value = static_cast<double>(whole) / std::pow(10.0, places);
    // ASSERT ends the test at the first mismatch, so a broken conversion does not report thousands
    // of failures.
    ASSERT_EQ(StringToUtf8(FloatToStr(value)), expected(whole, places)) << whole << "e-" << places;
  }
  EXPECT_EQ(StringToUtf8(FloatToStr(0.1 + 0.2)), "0,3");
  EXPECT_EQ(StringToUtf8(FloatToStr(1.0 / 3)), "0,333333333333333");
  EXPECT_EQ(StringToUtf8(FloatToStr(2.0 / 3 * 1e14)), "66666666666666,7");
  // Sixteen digits rounded to fifteen carry up to 10^15, whose integer part then has 16 digits,
  // one more than the precision, so the exponent form is used.
  EXPECT_EQ(StringToUtf8(FloatToStr(999999999999999.9)), "1E15");
  EXPECT_EQ(StringToUtf8(FloatToStr(1234567.0)), "1234567");
  EXPECT_EQ(StringToUtf8(FloatToStrF(0.125, ffGeneral, 2, 0)), "0,13");
  EXPECT_EQ(StringToUtf8(FloatToStrF(123456.75, ffGeneral, 4, 0)), "1,235E5");
}

struct PictureCase {
  const char16_t* format;
  double value;
  const char* text;
};

TEST(FormatFloat, PicturePatterns) {
  // In a picture, point and comma stand for the decimal and group separators, whatever characters
  // the settings then print. A 0 prints a digit always and a # only where there is one, so "#.##"
  // shows 0.5 as ",5". Sections split by semicolons serve positive, negative and zero values; the
  // negative one supplies its own marks, so no minus is added. The section for zero is chosen
  // after rounding: 0.001 has two decimals of zero and gives "null". An empty picture falls back
  // to the general format.
  const PictureCase cases[] = {
      {u"0.00", 3.14159, "3,14"},
      {u"0.00", -0.5, "-0,50"},
      {u"0.00", 0.005, "0,01"},
      {u"#,##0.00", 1234567.891, "1.234.567,89"},
      {u"#,##0.00", 12.3, "12,30"},
      {u"#,##0.00", 0, "0,00"},
      {u"#.##", 0.5, ",5"},
      {u"0.##", 2, "2"},
      {u"0.##", 2.1, "2,1"},
      {u"000", 7, "007"},
      {u"0", 12345, "12345"},                   // surplus digits go to the first placeholder
      {u"#,##0", -1234, "-1.234"},
      {u"0.00 \"EUR\"", 5, "5,00 EUR"},
      {u"'Nr. '0", 5, "Nr. 5"},
      {u"0.00;(0.00)", -5, "(5,00)"},
      {u"0.00;(0.00);'null'", 0, "null"},
      {u"0.00;(0.00);'null'", 0.001, "null"},    // rounds to zero
      {u"0.00E+00", 12345, "1,23E+04"},
      {u"0.0E-0", 0.00012, "1,2E-4"},
      {u"", 2.5, "2,5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.format));
    EXPECT_EQ(StringToUtf8(FormatFloat(c.format, c.value)), c.text);
  }
  EXPECT_EQ(FormatFloat(u"#,##0.00", 1234.5, TFormatSettings::EnglishUS()), u"1,234.50");
}

TEST(StrToBool, WordsAndNumbers) {
  // Text that is not one of the two words, in any letter case, is read as a number and is true
  // unless zero. "2,5" therefore depends on the German decimal comma.
  const struct {
    const char16_t* text;
    bool ok;
    bool value;
  } cases[] = {
      {u"True", true, true}, {u"false", true, false}, {u"TRUE", true, true}, {u"0", true, false},
      {u"-1", true, true},   {u"2,5", true, true},    {u"yes", false, false}, {u"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    bool v = false;
    ASSERT_EQ(TryStrToBool(c.text, v), c.ok);
    if (c.ok) EXPECT_EQ(v, c.value);
    else EXPECT_THROW(StrToBool(c.text), EConvertError);
  }
  // Without the second argument the result is numeric, with true as -1; passing true asks for the
  // word.
  EXPECT_EQ(BoolToStr(true), u"-1");
  EXPECT_EQ(BoolToStr(false, true), u"False");
}

TEST(Rounding, RoundTruncFrac) {
  // Round sends halves to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, unlike FloatToStrF,
  // which writes 2.5 without decimals as "3". Trunc cuts toward zero. 1e15 + 0.5 is exactly
  // representable, so it is a true half and goes to the even 10^15.
  const struct {
    double value;
    Int64 rounded;
    Int64 truncated;
  } cases[] = {
      {2.5, 2, 2}, {3.5, 4, 3}, {-2.5, -2, -2}, {-3.5, -4, -3}, {2.4999, 2, 2}, {-0.6, -1, 0}, {1e15 + 0.5, 1000000000000000, 1000000000000000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Round(c.value), c.rounded) << c.value;
    EXPECT_EQ(Trunc(c.value), c.truncated) << c.value;
  }
  EXPECT_DOUBLE_EQ(Frac(-2.25), -0.25);
  // The largest Int64 is about 9.22e18, so 1e19 has no result to return; NaN has none either, and
  // both raise instead of giving an arbitrary number.
  EXPECT_THROW(Round(1e19), ERangeError);
  EXPECT_THROW(Trunc(std::numeric_limits<double>::quiet_NaN()), ERangeError);
}

TEST(Rounding, MulDiv) {
  const struct {
    // Halves round away from zero, whichever operand carries the sign. The product must be held in
    // more than 32 bits: in the last row it far exceeds an int although the quotient fits.
    // 0x40000000 * 4 / 2 is 2147483648, one too many, and gives -1, as does a zero divisor. Since
    // -1 can also be a genuine quotient, a caller cannot tell the two apart from the result alone.
    int a, b, c, result;
  } cases[] = {
      {10, 3, 4, 8},      // 7.5 -> 8
      {-10, 3, 4, -8},    // -7.5 -> -8
      {10, -3, 4, -8},
      {10, 3, -4, -8},
      {7, 1, 3, 2},       // 2.33 -> 2
      {5, 1, 3, 2},       // 1.67 -> 2
      {100, 96, 2540, 4},
      {0x40000000, 4, 2, -1},  // does not fit
      {5, 5, 0, -1},
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

}  // namespace
