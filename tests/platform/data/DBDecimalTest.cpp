// Exact decimals: reading decimal text, rounding, ordering, and the decimal
// field that holds them (places, precision, the locale's separator), and a
// stored value a field could not read.
#include <gtest/gtest.h>

#include "platform/data/DBEngine.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

// Each text goes through two readers. DecimalFromText is told that '.' is the separator and may
// meet an exponent; DecimalFromPlainText must give the same answer, except that it refuses a text
// with an exponent. So "1.5E3" is 1500 to the first and refused by the second, while "1,5" is
// refused by both.
TEST(DecimalTextTest, ReadsDecimalTextExactlyAndRefusesTheRest) {
  struct {
    const char16_t* Text;
    // The canonical form has no plus sign, no exponent and no needless zeros, and zero has no
    // minus: "-0012.3400" becomes "-12.34" and "-0.000" becomes "0".
    const char16_t* Canonical;  // nullptr: refused
  } cases[] = {
      {u"12345678901234567.8912", u"12345678901234567.8912"},
      {u"-0012.3400", u"-12.34"},
      {u"+5", u"5"},
      {u".5", u"0.5"},
      {u"5.", u"5"},
      {u"-0.000", u"0"},
      {u"1.5E3", u"1500"},
      {u"25e-4", u"0.0025"},
      {u"99999999999999999999.9999", u"99999999999999999999.9999"},
      {u"", nullptr},
      {u"-", nullptr},
      {u".", nullptr},
      {u"1.2.3", nullptr},
      {u"1e", nullptr},
      {u"e5", nullptr},
      {u"12a", nullptr},
      {u"1,5", nullptr},
      {u"1e999999", nullptr},
  };
  for (const auto& c : cases) {
    String canonical;
    const bool ok = DecimalFromText(c.Text, u'.', canonical);
    EXPECT_EQ(ok, c.Canonical != nullptr) << StringToUtf8(c.Text);
    // A text wrongly accepted has already failed the check above; the second condition keeps its
    // null pointer out of the comparison.
    if (ok && c.Canonical) {
      EXPECT_EQ(canonical, c.Canonical) << StringToUtf8(c.Text);
    }
    // A server's plain text (no exponent) reads alike.
    const std::string ascii = StringToUtf8(c.Text);
    // Filled beforehand, so that a reader which reports success without writing its result fails
    // the comparison below.
    String plain = u"left over";
    const bool plainOk = DecimalFromPlainText(ascii, plain);
    EXPECT_EQ(plainOk, ok && ascii.find_first_of("eE") == std::string::npos) << ascii;
    if (plainOk) {
      EXPECT_EQ(plain, canonical) << ascii;
    }
  }
}

// Rounding cuts to at most Places digits and gives the canonical form again: "9.995" carries
// through every digit and ends as "10", not "10.00", "-0.004" loses its sign with its last digit,
// and "12" is not padded.
TEST(DecimalTextTest, RoundsHalfAwayFromZeroAndOrdersExactly) {
  struct {
    const char16_t* Value;
    int Places;
    const char16_t* Rounded;
  } rounding[] = {
      {u"1.2345", 2, u"1.23"},  {u"1.235", 2, u"1.24"},   {u"-1.235", 2, u"-1.24"}, {u"9.995", 2, u"10"},
      {u"-0.004", 2, u"0"},     {u"0.5", 0, u"1"},        {u"12", 2, u"12"},        {u"99.99", 1, u"100"},
  };
  for (const auto& c : rounding) EXPECT_EQ(RoundDecimal(c.Value, c.Places), c.Rounded) << StringToUtf8(c.Value);

  // Beyond a float's digits: 12345678901234567.8912 and ...8913 are one float but two decimals.
  EXPECT_LT(CompareDecimals(u"12345678901234567.8912", u"12345678901234567.8913"), 0);
  // Below zero the larger magnitude is the smaller number, and in the next check "10" must beat
  // "9.99" although it sorts first as text.
  EXPECT_LT(CompareDecimals(u"-2", u"-1.5"), 0);
  EXPECT_GT(CompareDecimals(u"10", u"9.99"), 0);
  EXPECT_EQ(CompareDecimals(u"1.5", u"1.5"), 0);
  EXPECT_LT(CompareDataValues(TDataValue::Decimal(u"12345678901234567.8912"),
                              TDataValue::Decimal(u"12345678901234567.8913")),
            0);
  // A decimal and an integer are compared by their number, not by their kind.
  EXPECT_EQ(CompareDataValues(TDataValue::Decimal(u"3"), TDataValue(3)), 0);
  // The sum is 0.30000000000000004 as a double; the conversion has to drop that tail. 1e20 lies
  // beyond a 64-bit integer and must still be written out without an exponent.
  EXPECT_EQ(DecimalFromFloat(0.1 + 0.2), u"0.3");
  EXPECT_EQ(DecimalFromFloat(1e20), u"100000000000000000000");
}

// No stored value here is Null itself, so a Null result means the conversion gave up, and it must
// then be marked unread as well. A value is refused rather than bent to fit: 1.5 is not cut to 1
// for an integer field, and 2024-02-30 does not roll over into March.
TEST(DecimalTextTest, StoredValuesTheFieldTypeCannotHoldReadAsNull) {
  struct {
    TDataValue Stored;
    TFieldType Type;
    bool Unread;
  } cases[] = {
      {TDataValue(u"abc"), ftInteger, true},       {TDataValue(u" 42 "), ftInteger, false},
      {TDataValue(1.5), ftInteger, true},          {TDataValue(u"true"), ftBoolean, false},
      {TDataValue(u"vielleicht"), ftBoolean, true}, {TDataValue(u"x1"), ftFloat, true},
      {TDataValue(u"2024-05-01"), ftDate, false},  {TDataValue(u"2024-02-30"), ftDate, true},
      {TDataValue(u"0000-00-00"), ftDate, true},   {TDataValue(u"2024-05-01T10:30:00"), ftDateTime, false},
      {TDataValue(u"10:30:99"), ftTime, true},     {TDataValue(u"zwölf"), ftBCD, true},
      {TDataValue(u"12.50"), ftBCD, false},        {TDataValue(u"Łódź 😀"), ftMemo, false},
  };
  for (const auto& c : cases) {
    const TDataValue read = EngineValueToField(c.Stored, c.Type);
    EXPECT_EQ(read.IsUnread(), c.Unread) << c.Type;
    EXPECT_EQ(read.IsNull(), c.Unread) << c.Type;
  }
  // A value that could be read is held in canonical form, so the trailing zero of "12.50" is gone.
  EXPECT_EQ(EngineValueToField(TDataValue(u"12.50"), ftBCD), TDataValue::Decimal(u"12.5"));
  EXPECT_EQ(EngineValueToField(TDataValue(u"Łódź 😀"), ftMemo), TDataValue(u"Łódź 😀"));
}

// A decimal field of a dataset in memory, DECIMAL(8,2).
class BcdFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.FieldDefs().Add(u"P", ftBCD, 2).Precision = 8;
    ds.Open();
    ds.Append();
    field = dynamic_cast<TBCDField*>(ds.FieldByName(u"P"));
    // Set on the field as well as on its definition, so the checks do not depend on the one being
    // carried over to the other.
    field->SetPrecision(8);
  }
  TMemoryDataSet ds{nullptr};
  TBCDField* field = nullptr;
};

TEST_F(BcdFieldTest, HoldsTheExactDecimalAndRefusesMoreDigitsThanItsPrecision) {
  const Char sep = FormatSettings.DecimalSeparator;
  auto dec = [&](const char16_t* text) { return StringReplace(text, u".", String(1, sep), rfReplaceAll); };
  // Eight digits with two places leave six before the point. The half cent rounds up to .79, and
  // GetValue below shows that the rounded number is what is stored, not just what is displayed.
  field->SetAsString(dec(u"123456.785"));
  EXPECT_EQ(field->GetAsString(), dec(u"123456.79"));
  EXPECT_EQ(field->GetValue(), TDataValue::Decimal(u"123456.79"));
  field->SetAsLargeInt(-999999);
  EXPECT_EQ(field->GetAsString(), u"-999999");
  field->SetAsFloat(0.1 + 0.2);
  EXPECT_EQ(field->GetAsString(), dec(u"0.3"));
  EXPECT_DOUBLE_EQ(field->GetAsFloat(), 0.3);

  // Seven digits before the point where 8 - 2 leave six: refused, the value stays.
  for (auto set : {+[](TBCDField* f) { f->SetAsString(u"1234567"); }, +[](TBCDField* f) { f->SetAsFloat(-1e6); },
                   +[](TBCDField* f) { f->SetAsLargeInt(10000000); }}) {
    try {
      set(field);
      // Reached only if the setter raised nothing; it records a failure without throwing, so the
      // handler below is not entered.
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(u"'P'"), String::npos) << StringToUtf8(e.Message());
      // The message names the largest value that fits, eight nines with two of them after the
      // point.
      EXPECT_NE(e.Message().find(dec(u"999999.99")), String::npos) << StringToUtf8(e.Message());
    }
    EXPECT_EQ(field->GetAsString(), dec(u"0.3"));
  }
  // A parameter takes the field's decimal as it is.
  TParam param;
  param.AssignField(field);
  EXPECT_EQ(param.GetAsString(), dec(u"0.3"));

  // Rounding up may carry past the room.
  EXPECT_THROW(field->SetAsString(dec(u"999999.995")), EDatabaseError);
  EXPECT_THROW(field->SetAsString(u"zwölf"), EDatabaseError);
  field->SetAsString(u"");
  EXPECT_TRUE(field->IsNull());
}

}  // namespace
