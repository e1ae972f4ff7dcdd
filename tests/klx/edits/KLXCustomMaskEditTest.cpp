// The mask edit: the mask syntax, masked and unmasked text, type and base
// changes, streaming through form text, format changes, and the checks
// made when the focus comes and goes.
#include <memory>

#include "klx/edits/KLXDateFormat.h"
#include "klx/edits/KLXTimeFormat.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/DateUtils.h"
#include "tests/klx/edits/KLXMaskEditTestSupport.h"

namespace {

// A mask edit as a form would publish it.
class TTestMaskEdit : public TKLXCustomMaskEdit {
  ORV_CLASS(TTestMaskEdit, TKLXCustomMaskEdit)

 public:
  using TKLXCustomMaskEdit::TKLXCustomMaskEdit;
  String GetTextValue() { return GetText(); }
};

}  // namespace

// Stands outside the unnamed namespace, between its two halves. The published list gives the form
// text its names and defaults.
ORV_CLASS_IMPL_PUBLISHED_AS(TTestMaskEdit, TKLXCustomMaskEdit, &orv::detail::ConstructComponent<TTestMaskEdit>) {
  // MaskType and NumberBase name the defaults meMask and 10. Text is stored only when IsTextStored
  // says so, because the number and date types write a Value instead; that property is not in this
  // list and comes from the base class. MaskType stands in front of Text, so a reader that follows
  // this order knows the type before it gets the text.
  p.Enum("MaskType", &TTestMaskEdit::GetMaskType, &TTestMaskEdit::SetMaskType, meMask)
      .Int("NumberBase", &TTestMaskEdit::GetNumberBase, &TTestMaskEdit::SetNumberBase, 10)
      .Str("Mask", &TTestMaskEdit::GetMask, &TTestMaskEdit::SetMask)
      .Str("Text", &TTestMaskEdit::GetTextValue, &TTestMaskEdit::SetText)
      .Stored(&TTestMaskEdit::IsTextStored);
}

namespace {

using KLXMaskEdit = KLXMaskTest;

// The mask 99, escaped point, 99 shows the counting: the leading '!' takes no position, and an
// escaped character is a literal that takes one. Position 3 of the first mask is therefore the
// point, which accepts itself and the blank character but no digit.
TEST(KLXMaskSyntax, ItemsClassesAndEmptyText) {
  // position counts from 1 in the empty text. accepted and refused are sets of single characters,
  // tried one at a time against that position, not words to be typed.
  struct Case {
    const char16_t* mask;
    const char16_t* empty;
    int position;
    const char16_t* accepted;
    const char16_t* refused;
  } cases[] = {
      {u"!99\\.99\\.9999", u"__.__.____", 1, u"19_", u"0a."},
      {u"!99\\.99\\.9999", u"__.__.____", 3, u"._", u"1"},
      {u"0", u"_", 1, u"09", u"a"},
      {u"x99", u"___", 1, u"_", u"1x"},   // no class before the first item
      {u"99x", u"___", 3, u"19", u"0x"},  // a plain character takes the class before it
      {u"\\-x", u"-_", 2, u"x", u"-1"},   // after a literal only its own character
      {u"a", u"_", 1, u"zä", u"Z1"},
      {u"A", u"_", 1, u"ZÄ", u"z1"},
      {u"b", u"_", 1, u"zZ", u"1"},
      {u"c", u"_", 1, u"z1", u"-"},
      {u"v", u"_", 1, u"+-", u"1"},
      {u"1", u"_", 1, u"01", u"2"},
      {u"8", u"_", 1, u" 9", u"a"},
      {u"#", u"_", 1, u"+-0", u"a"},
      {u"*", u"_", 1, u"+-1", u"0"},
      {u"r", u"_", 1, u"_", u"1a"},  // no rule handler: nothing
  };
  TFormatSettingsGuard german(TFormatSettings::German());
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.mask));
    // A new edit without owner or window for each mask, so nothing of the mask before it remains.
    TKLXCustomMaskEdit e(nullptr);
    e.SetMask(c.mask);
    EXPECT_EQ(StringToUtf8(e.GetEmptyMaskText()), StringToUtf8(c.empty));
    for (const char16_t* a = c.accepted; *a; ++a) EXPECT_TRUE(e.IsAcceptedMaskChar(c.position, *a)) << char(*a);
    for (const char16_t* r = c.refused; *r; ++r) EXPECT_FALSE(e.IsAcceptedMaskChar(c.position, *r)) << char(*r);
  }
  // A '\' at the end stands for the character #0.
  TKLXCustomMaskEdit e(nullptr);
  e.SetMask(u"9\\");
  EXPECT_EQ(e.GetEmptyMaskText(), String(u"_") + Char(0));
  // The user rule decides for 'r' items and learns the position.
  e.SetMask(u"9r");
  // The handler writes the position here, so the test can see that it was called and for which
  // item.
  int at = 0;
  e.OnUserRule = [&](TObject*, bool& ok, Char c, int pos) {
    // The answer comes in as false, so a handler that leaves it alone refuses the character.
    EXPECT_FALSE(ok);
    at = pos;
    ok = c == u'x';
  };
  EXPECT_TRUE(e.IsValidMaskChar(2, u'x'));
  EXPECT_EQ(at, 2);
  EXPECT_FALSE(e.IsValidMaskChar(2, u'y'));
  // The mask has two positions. Asking beyond them is allowed and gives -1 for the class and a
  // blank for the literal.
  EXPECT_EQ(e.GetMaskCharClass(3), -1);
  EXPECT_EQ(e.GetMaskLiteral(5), u' ');
}

TEST(KLXMaskSyntax, MaskedAndUnmaskedText) {
  TFormatSettingsGuard german(TFormatSettings::German());
  TKLXCustomMaskEdit e(nullptr);
  e.SetMask(u"99\\-99");
  EXPECT_EQ(e.GetText(), u"__-__");
  // A literal is put in when the text lacks it and is not doubled when the text already has it:
  // 123 and 12-3 both give 12-3.
  EXPECT_EQ(e.FormatTextByMask(u"123"), u"12-3");
  EXPECT_EQ(e.FormatTextByMask(u"12-3"), u"12-3");
  e.SetText(u"1_-2_");
  // Unmasking drops the blanks as well as the literals, so 1_-2_ leaves 12 and the gap between the
  // digits is lost.
  EXPECT_EQ(e.GetUnMaskedText(), u"12");
  e.SetUnMaskedText(u"1234");
  EXPECT_EQ(e.GetText(), u"12-34");
  // A mask edit can be read as an integer too; the digits are taken without the literal.
  EXPECT_EQ(e.GetAsInteger(), 1234);
  // Validity asks whether the text fits so far, not whether it is complete: two characters pass, a
  // sixth one or a letter in a digit's place does not.
  EXPECT_TRUE(e.IsTextMaskValid(u"1_"));
  EXPECT_FALSE(e.IsTextMaskValid(u"12-345"));
  EXPECT_FALSE(e.IsTextMaskValid(u"1a"));
  // Here the '!' stands before the second item and makes only that one required. The search
  // returns the first required position still blank, or 0 if there is none; a text that ends
  // before it, such as 1, counts as blank there.
  e.SetMask(u"9!9\\-99");
  EXPECT_EQ(e.FindInvalidRequiredPos(u"1_-__"), 2);
  EXPECT_EQ(e.FindInvalidRequiredPos(u"12-__"), 0);
  EXPECT_EQ(e.FindInvalidRequiredPos(u"1"), 2);
  // For a type other than meMask the mask is left out of account and the text comes back
  // unchanged.
  e.SetMaskType(meInteger);
  EXPECT_EQ(e.FormatTextByMask(u"123"), u"123");
}

// An edit of the mask type without a mask has no positions at all, so nothing can be typed, yet
// both keys raise their events.
TEST_F(KLXMaskEdit, EmptyMaskRefusesEveryCharacter) {
  TKLXCustomMaskEdit* e = Focused(meMask, nullptr);
  Keys(u"a1");
  EXPECT_EQ(e->GetText(), u"");
  EXPECT_EQ(keypresses, 2);
}

// A type change reads the value under the old type and writes it under the new one. Going to an
// integer cuts the fraction, 3,7 to 3, without rounding. A source with no value, such as a mask,
// gives 0, and a date gives the current day, which needs the clock of the fixture to stand at
// 15.03.2023.
TEST_F(KLXMaskEdit, TypeAndBaseChanges) {
  struct Case {
    const char* what;
    TKLXMaskType from;
    const char16_t* text;
    TKLXMaskType to;
    const char16_t* result;
  } cases[] = {
      {"the value is carried over", meInteger, u"42", meFloat, u"42"},
      {"a float to an integer", meFloatFixed, u"3,7", meInteger, u"3"},
      {"an amount to a fixed float", meCurrency, u"12,50 €", meFloatFixed, u"12,5"},
      {"a mask carries nothing", meMask, nullptr, meInteger, u"0"},
      {"free text stays", meInteger, u"42", meNone, u"42"},
      {"a date is today", meNone, u"x", meDate, u"15.03.2023"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomMaskEdit e(nullptr);
    e.SetMaskType(c.from);
    // No text leaves the edit as its type made it; that is not the same as setting an empty text.
    if (c.text) e.SetText(c.text);
    e.SetMaskType(c.to);
    EXPECT_EQ(StringToUtf8(e.GetText()), StringToUtf8(c.result));
  }
  TKLXCustomMaskEdit e(nullptr);
  e.SetMaskType(meCurrency);
  // For an amount another base is ignored without an error, while a date edit raises one. In both
  // cases the base must still read 10.
  e.SetNumberBase(16);
  EXPECT_EQ(e.GetNumberBase(), 10);
  e.SetMaskType(meDate);
  EXPECT_THROW(e.SetNumberBase(16), EKLXWrongDataType);
  EXPECT_EQ(e.GetNumberBase(), 10);
  e.SetMaskType(meInteger);
  e.SetText(u"255");
  // The text is written anew from the value, 255 to FF; it is not read again as digits of base 16.
  e.SetNumberBase(16);
  EXPECT_EQ(e.GetText(), u"FF");
}

TEST_F(KLXMaskEdit, Streaming) {
  // Done before the form texts below name the class.
  RegisterClass(TTestMaskEdit::StaticClass());
  struct Case {
    const char* what;
    TKLXMaskType type;
    const char16_t* text;
    // Tells which of two lines the form text must hold. Just one of Value and Text may be there,
    // so both are looked for and the one not wanted must be missing.
    bool storesText;
  } cases[] = {
      {"an integer stores its value", meInteger, u"-42", false},
      {"a float stores its value", meFloat, u"3,25", false},
      {"an amount stores its value", meCurrency, u"1.234,50 €", false},
      {"a date stores its value", meDate, u"05.03.2014", false},
      {"a date and time stores its text", meDateTime, u"05.03.2014 13:30", true},
      {"free text stores its text", meNone, u"abc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTestMaskEdit e(nullptr);
    static_cast<TComponent&>(e).SetName(u"Edit1");
    e.SetMaskType(c.type);
    e.SetText(c.text);
    const String form = ComponentToText(&e);
    EXPECT_EQ(form.find(u"Value =") != String::npos, !c.storesText) << StringToUtf8(form);
    EXPECT_EQ(form.find(u"Text =") != String::npos, c.storesText) << StringToUtf8(form);
    // Read back where the decimal separator is another one.
    TFormatSettings us = TFormatSettings::German();
    // Only the float row is read back under these settings, and 3,25 must then appear as 3.25: the
    // stored value does not depend on the separator in force when it was written. The other rows
    // stay with the German settings, because their expected texts are German.
    us.DecimalSeparator = u'.';
    us.ThousandSeparator = u',';
    TFormatSettingsGuard other(c.type == meFloat ? us : TFormatSettings::German());
    TTestMaskEdit back(nullptr);
    ReadComponentFromText(form, &back);
    EXPECT_EQ(StringToUtf8(back.GetText()), StringToUtf8(c.type == meFloat ? u"3.25" : c.text));
    EXPECT_EQ(back.GetMaskType(), c.type);
  }
  // A float text written where the separator was '.' takes the current one.
  TTestMaskEdit old(nullptr);
  ReadComponentFromText(u"object Edit1: TTestMaskEdit\n  MaskType = meFloat\n  Text = '3.14'\nend\n", &old);
  EXPECT_EQ(old.GetText(), u"3,14");
  // Forms of older versions carry the value as "DateTime".
  TTestMaskEdit dated(nullptr);
  // 41703 is the day number of 5 March 2014, so this value reads the same under any date format.
  ReadComponentFromText(u"object Edit1: TTestMaskEdit\n  MaskType = meDate\n  DateTime = 41703.000000000000000000\nend\n",
                        &dated);
  EXPECT_EQ(dated.GetText(), u"05.03.2014");
}

// The text is only a view of the date: changing the kind of format or its string rewrites it from
// the value. Going to yyyy-MM-dd and back must therefore return the first text. With a sign in the
// time format the hours run to twelve, so 13:30 becomes 1:30 pm.
TEST_F(KLXMaskEdit, FormatChangesKeepTheDate) {
  TKLXCustomMaskEdit e(nullptr);
  e.SetMaskType(meDate);
  e.SetText(u"05.03.2014");
  e.GetDateSettings()->SetFormat(dfCustom);
  e.GetDateSettings()->SetFormatStr(u"yyyy-MM-dd");
  EXPECT_EQ(e.GetText(), u"2014-03-05");
  e.GetDateSettings()->SetFormat(dfShortSystem);
  EXPECT_EQ(e.GetText(), u"05.03.2014");
  e.SetMaskType(meTime);
  e.SetText(u"13:30");
  e.GetTimeSettings()->SetFormat(tfCustom);
  e.GetTimeSettings()->SetFormatStr(u"h:mm t");
  EXPECT_EQ(e.GetText(), u"1:30 pm");
}

// An invalid text at focus loss is reported and marked; the focus goes
// where the user sends it, so two invalid fields cannot trap the user.
TEST_F(KLXMaskEdit, InvalidTextOnFocusLossIsMarkedNotTrapped) {
  // Three edits that will be invalid for different reasons: a day its month does not have, a
  // required mask position left blank, and an hour past 23.
  TForm* form = ShownForm();
  auto* date = PutOn<TKLXCustomMaskEdit>(form, 10, 10, 100, 21);
  auto* mask = PutOn<TKLXCustomMaskEdit>(form, 10, 40, 100, 21);
  auto* time = PutOn<TKLXCustomMaskEdit>(form, 10, 70, 100, 21);
  date->SetMaskType(meDate);
  mask->SetMask(u"!99\\-99");
  time->SetMaskType(meTime);
  // The form goes after this body has returned, and its edits lose the focus
  // then too: the counters live as long as the handlers that count.
  struct TErrors {
    int date = 0, mask = 0, time = 0;
  };
  const auto errors = std::make_shared<TErrors>();
  int& dateErrors = errors->date;
  int& maskErrors = errors->mask;
  int& timeErrors = errors->time;
  date->OnValidationError = [errors](TObject*) { ++errors->date; };
  mask->OnValidationError = [errors](TObject*) { ++errors->mask; };
  time->OnValidationError = [errors](TObject*) { ++errors->time; };
  date->SetFocus();
  Pump();
  // Setting an impossible date raises nothing that would break the count below; the single error
  // expected there includes the one for leaving the edit.
  date->SetText(u"31.04.2023");
  mask->SetFocus();
  Pump();
  EXPECT_TRUE(mask->Focused());
  EXPECT_EQ(dateErrors, 1);
  EXPECT_EQ(date->GetText(), u"31.04.2023");
  EXPECT_TRUE(date->GetErrorIndication());
  // The mask was never filled in. Leaving it reports one error and selects the first required
  // blank, position 1 with length 1, so the user returns to the place that needs a character.
  time->SetFocus();
  Pump();
  EXPECT_TRUE(time->Focused());
  EXPECT_EQ(maskErrors, 1);
  EXPECT_EQ(mask->GetSelStart(), 1);
  EXPECT_EQ(mask->GetSelLength(), 1);
  EXPECT_TRUE(mask->GetErrorIndication());
  time->SetText(u"25:00");
  // The date is still invalid at this point. Going back to it from an invalid time must work, or
  // the two would hold the user between them.
  date->SetFocus();
  Pump();
  EXPECT_TRUE(date->Focused());
  EXPECT_EQ(timeErrors, 1);
  EXPECT_EQ(time->GetText(), u"25:00");
  // Mended, the mark goes at the next focus loss.
  date->SetText(u"30.04.2023");
  time->SetFocus();
  Pump();
  EXPECT_FALSE(date->GetErrorIndication());
  EXPECT_EQ(date->GetText(), u"30.04.2023");
}

TEST_F(KLXMaskEdit, FocusSwitchesBetweenDisplayAndEditForms) {
  TKLXCustomMaskEdit* e = Focused(meDate, nullptr, 1, 0, [](TKLXCustomMaskEdit* e) {
    e->GetDateSettings()->SetFormat(dfCustom);
    e->GetDateSettings()->SetFormatStr(u"d.M.yyyy");
    e->SetText(u"5.3.2014");
  });
  EXPECT_EQ(e->GetText(), u"5 .3 .2014");
  // A forced check while the focus is still here must not switch to the display form, or the
  // fields would shift under the caret.
  e->ForceMaskValidation();
  EXPECT_EQ(e->GetText(), u"5 .3 .2014");
  auto* other = PutOn<TKLXCustomMaskEdit>(e->GetParent(), 10, 40, 100, 21);
  // Lets the new edit come up on the form before it is given the focus.
  Pump();
  other->SetFocus();
  Pump();
  ASSERT_TRUE(other->Focused());
  EXPECT_EQ(e->GetText(), u"5.3.2014");
}

// Overwriting is a mode of the whole application, so a mask edit has to hand insert mode back when
// it loses the focus; other edits would overwrite too if it did not. The text keeps its blank, 1_,
// after the focus has gone.
TEST_F(KLXMaskEdit, TypingInAMaskOverwritesUntilTheFocusLeaves) {
  TKLXCustomMaskEdit* e = Focused(meMask, nullptr, 1, 0, [](TKLXCustomMaskEdit* e) { e->SetMask(u"99"); });
  Keys(u"1");
  EXPECT_FALSE(KLXApplication()->GetEditMode().Contains(emInsert));
  auto* other = PutOn<TKLXCustomMaskEdit>(e->GetParent(), 10, 40, 100, 21);
  Pump();
  other->SetFocus();
  Pump();
  EXPECT_TRUE(KLXApplication()->GetEditMode().Contains(emInsert));
  EXPECT_EQ(e->GetText(), u"1_");
}

}  // namespace
