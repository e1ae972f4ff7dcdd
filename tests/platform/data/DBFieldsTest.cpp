// The field classes: text for display and editing, conversions, ranges,
// display properties and reordering.
#include "platform/data/DBFields.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/DateUtils.h"

namespace {

// One record with a column per type, in edit mode.
class FieldsTest : public ::testing::Test {
 protected:
  // Columns are defined before Open, and Append then leaves the data set on a new record, so a
  // test can write to fields at once without a stored row.
  void SetUp() override {
    const std::pair<const char16_t*, TFieldType> columns[] = {
        {u"S", ftString},      {u"W", ftWideString}, {u"SI", ftSmallint}, {u"I", ftInteger},  {u"WO", ftWord},
        {u"AI", ftAutoInc},    {u"L", ftLargeint},   {u"B", ftBoolean},   {u"F", ftFloat},    {u"C", ftCurrency},
        {u"BCD", ftBCD},       {u"D", ftDate},       {u"T", ftTime},      {u"DT", ftDateTime}, {u"TS", ftTimeStamp},
        {u"BY", ftBytes},      {u"BL", ftBlob},      {u"M", ftMemo},      {u"WM", ftWideMemo}, {u"G", ftGraphic},
    };
    // Only the BCD column gets a size. Its 2 is the number of decimals that the text cases rely
    // on: 2.345 comes back as 2,35. The string column is added with 0 and still reports
    // TStringField::DefaultSize as its width.
    for (const auto& [name, type] : columns) ds.FieldDefs().Add(name, type, type == ftBCD ? 2 : 0);
    ds.Open();
    ds.Append();
  }
  // The data set hands back the same field object for a name on each call, so a format, limit or
  // label set through one call is still there on the next.
  TField* F(const char16_t* name) { return ds.FieldByName(name); }
  TMemoryDataSet ds{nullptr};
};

// A dynamic_cast also succeeds for a descendant, so these checks prove that a field is at least of
// the named class, not exactly that class.
TEST_F(FieldsTest, ClassesFollowTheTypes) {
  EXPECT_TRUE(dynamic_cast<TWideStringField*>(F(u"W")));
  EXPECT_TRUE(dynamic_cast<TSmallintField*>(F(u"SI")));
  EXPECT_TRUE(dynamic_cast<TAutoIncField*>(F(u"AI")));
  EXPECT_TRUE(dynamic_cast<TLargeintField*>(F(u"L")));
  EXPECT_TRUE(dynamic_cast<TCurrencyField*>(F(u"C")));
  EXPECT_TRUE(dynamic_cast<TBCDField*>(F(u"BCD")));
  // Date and time fields are date-time fields.
  for (const char16_t* name : {u"D", u"T", u"DT", u"TS"}) EXPECT_TRUE(dynamic_cast<TDateTimeField*>(F(name)));
  EXPECT_TRUE(dynamic_cast<TMemoField*>(F(u"M")));
  EXPECT_TRUE(dynamic_cast<TWideMemoField*>(F(u"WM")));
  EXPECT_TRUE(dynamic_cast<TGraphicField*>(F(u"G")));
  EXPECT_EQ(F(u"G")->GetDataType(), ftGraphic);
}

// The cases run in order on one record and the same field objects. A display format or display
// values set by one case stay on the field for later cases, so the order of the table matters.
TEST_F(FieldsTest, TextAndDisplayText) {
  struct Case {
    const char16_t* field;
    std::function<void(TField*)> set;
    String text, display;
  };
  // Expected texts follow German formats. In a format string the comma and point are placeholders:
  // 12345 with "#,##0" shows as 12.345. GetText ignores the display format, which is why the
  // date-time case keeps its full text while its display is only 2024-03-07.
  const Case cases[] = {
      {u"S", [](TField* f) { f->SetAsString(u"Grüße"); }, u"Grüße", u"Grüße"},
      {u"I", [](TField* f) { f->SetAsString(u" 42 "); }, u"42", u"42"},
      {u"I", [](TField* f) { static_cast<TNumericField*>(f)->SetDisplayFormat(u"#,##0"); f->SetAsInteger(12345); },
       u"12345", u"12.345"},
      {u"F", [](TField* f) { f->SetAsString(u"2,5"); }, u"2,5", u"2,5"},
      {u"C", [](TField* f) { f->SetAsFloat(3); }, u"3", u"3,00 €"},
      {u"BCD", [](TField* f) { f->SetAsFloat(1.004); }, u"1", u"1"},
      {u"BCD", [](TField* f) { f->SetAsFloat(2.345); }, u"2,35", u"2,35"},
      {u"B", [](TField* f) { f->SetAsBoolean(true); }, u"True", u"True"},
      {u"B", [](TField* f) { static_cast<TBooleanField*>(f)->SetDisplayValues(u"Ja;Nein"); f->SetAsString(u"n"); },
       u"Nein", u"Nein"},
      {u"D", [](TField* f) { f->SetAsDateTime(EncodeDateTime(2024, 3, 7, 10, 30, 0, 0)); }, u"07.03.2024",
       u"07.03.2024"},
      {u"T", [](TField* f) { f->SetAsString(u"10:30:15"); }, u"10:30:15", u"10:30:15"},
      {u"DT", [](TField* f) { static_cast<TDateTimeField*>(f)->SetDisplayFormat(u"yyyy-mm-dd");
                              f->SetAsString(u"07.03.2024 10:30:00"); },
       u"07.03.2024 10:30:00", u"2024-03-07"},
      {u"M", [](TField* f) { f->SetAsString(u"Zeile"); }, u"Zeile", u"(MEMO)"},
      {u"M", [](TField* f) { f->Clear(); }, u"", u"(memo)"},
      {u"BL", [](TField* f) { f->SetAsBytes({1, 2}); }, u"(BLOB)", u"(BLOB)"},
      {u"WM", [](TField* f) { f->SetAsString(u"Ω"); }, u"Ω", u"(MEMO)"},
      {u"I", [](TField* f) { f->Clear(); }, u"", u""},
  };
  for (const auto& c : cases) {
    // The trace names only the column, and several cases share one; the compared texts tell them
    // apart.
    SCOPED_TRACE(StringToUtf8(c.field));
    TField* f = F(c.field);
    c.set(f);
    EXPECT_EQ(f->GetText(), c.text);
    EXPECT_EQ(f->GetDisplayText(), c.display);
  }
}

// A refused value must raise EDatabaseError with the field's name in quotes in the message, and
// must leave nothing behind in the field.
TEST_F(FieldsTest, ValuesOutsideTheRangeAreRefused) {
  struct Case {
    const char16_t* field;
    std::function<void(TField*)> set;
  };
  // Each value lies just outside what its type takes: 40000 is above the 16-bit maximum of 32767,
  // 1LL << 40 does not fit 32 bits, and February has no 31st. The case with the limits 1 to 9 is
  // the last for its column because the limits stay on the field.
  const Case cases[] = {
      {u"SI", [](TField* f) { f->SetAsInteger(40000); }},
      {u"WO", [](TField* f) { f->SetAsInteger(-1); }},
      {u"I", [](TField* f) { f->SetAsLargeInt(1LL << 40); }},
      {u"I", [](TField* f) { f->SetAsString(u"1,5"); }},
      {u"F", [](TField* f) { f->SetAsString(u"abc"); }},
      {u"D", [](TField* f) { f->SetAsString(u"31.02.2024"); }},
      {u"B", [](TField* f) { f->SetAsString(u"vielleicht"); }},
      {u"I", [](TField* f) { static_cast<TIntegerField*>(f)->SetMinValue(1);
                             static_cast<TIntegerField*>(f)->SetMaxValue(9); f->SetAsInteger(10); }},
      {u"BY", [](TField* f) { f->SetAsBytes(TBytes(17)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field));
    TField* f = F(c.field);
    // Starting from null gives the IsNull check below its meaning: a value stored before the
    // exception would show up there.
    f->Clear();
    try {
      c.set(f);
      // ADD_FAILURE records the failure without throwing, so the loop goes on to the remaining
      // cases. An exception of an unrelated type is not caught here and ends the test.
      ADD_FAILURE() << "no exception";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(e.Message().find(String(u"'") + c.field + u"'"), String::npos) << StringToUtf8(e.Message());
    }
    EXPECT_TRUE(f->IsNull());
  }
}

// Defaults are read before they are overwritten, so the order of the lines within each property
// matters.
TEST_F(FieldsTest, DisplayProperties) {
  EXPECT_EQ(F(u"S")->GetAlignment(), taLeftJustify);
  EXPECT_EQ(F(u"I")->GetAlignment(), taRightJustify);
  EXPECT_EQ(F(u"F")->GetAlignment(), taRightJustify);
  F(u"I")->SetAlignment(taCenter);
  EXPECT_EQ(F(u"I")->GetAlignment(), taCenter);
  EXPECT_EQ(F(u"S")->GetDisplayWidth(), TStringField::DefaultSize);
  // Six characters are what the longest smallint, -32768, takes.
  EXPECT_EQ(F(u"SI")->GetDisplayWidth(), 6);
  F(u"S")->SetDisplayWidth(3);
  EXPECT_EQ(F(u"S")->GetDisplayWidth(), 3);
  // Until a label is set, the field's name serves as the label.
  EXPECT_EQ(F(u"S")->GetDisplayLabel(), u"S");
  F(u"S")->SetDisplayLabel(u"Name");
  EXPECT_EQ(F(u"S")->GetDisplayLabel(), u"Name");
  EXPECT_TRUE(F(u"S")->GetVisible());
}

// A character is judged alone, without its place in a text: the minus is valid for an integer but
// not for the unsigned word, and the comma passes only where decimals exist.
TEST_F(FieldsTest, ValidCharacters) {
  struct Case {
    const char16_t* field;
    Char c;
    bool valid;
  };
  const Case cases[] = {
      {u"S", u'x', true}, {u"S", u'\x01', false}, {u"I", u'7', true},  {u"I", u'-', true},
      {u"I", u'x', false}, {u"I", u',', false}, {u"WO", u'-', false},  {u"F", u',', true},  {u"D", u'.', true},
      {u"D", u'x', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.field));
    EXPECT_EQ(F(c.field)->IsValidChar(c.c), c.valid);
  }
}

TEST_F(FieldsTest, IndexReordersTheFields) {
  TField* d = F(u"D");
  // Moving D to the front shifts the fields that stood before it by one, so S goes from index 0 to
  // 1.
  d->SetIndex(0);
  EXPECT_EQ(ds.Fields()[0], d);
  EXPECT_EQ(F(u"S")->GetIndex(), 1);
  // There are 20 fields, so 100 lies past the last index of 19. The position is limited to the end
  // rather than refused.
  d->SetIndex(100);
  EXPECT_EQ(ds.Fields()[ds.FieldCount() - 1], d);
}

TEST_F(FieldsTest, Events) {
  TField* f = F(u"I");
  // The display flag separates GetDisplayText from GetText. The handler reads GetAsString, which
  // does not pass through this event; calling GetText here would enter the handler again.
  f->OnGetText = [](TField* s, String& text, bool display) { text = display ? u"<" + s->GetAsString() + u">" : u"e"; };
  // The handler stores the length of the text. "abc" is no number, so reading 3 afterwards proves
  // that SetText left the conversion to the handler.
  f->OnSetText = [](TField* s, const String& text) { s->SetAsInteger(static_cast<Integer>(text.size())); };
  f->SetText(u"abc");
  EXPECT_EQ(f->GetAsInteger(), 3);
  EXPECT_EQ(f->GetDisplayText(), u"<3>");
  EXPECT_EQ(f->GetText(), u"e");
  // OnValidate refuses by raising; the old value stays.
  f->OnValidate = [](TField* s) {
    // While the handler runs, the field already reads as the new value: 6 is seen here and
    // refused, and afterwards the field reads 3 again.
    if (s->GetAsInteger() > 5) throw EDatabaseError(u"zu groß");
  };
  EXPECT_THROW(f->SetAsInteger(6), EDatabaseError);
  EXPECT_EQ(f->GetAsInteger(), 3);
}

}  // namespace
