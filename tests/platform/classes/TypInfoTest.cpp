/*
 * Tests access to published properties by name, using the sample widget and form. They go from the
 * property list and its type data to typed getters and setters, then to events bound to published
 * methods, and last to values converted from and to text. Most cases write through the property
 * functions and check the object itself or read the value back. Failures are part of the contract:
 * a plain search reports a missing name by its result, while access to a value raises an
 * exception.
 */
#include <gtest/gtest.h>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/platform/classes/TestComponents.h"

namespace {

// Keeps the order of the list, which the comparisons below depend on.
std::vector<String> Names(const TPropList& list) {
  std::vector<String> names;
  for (PPropInfo p : list) names.push_back(p->Name);
  return names;
}

// Redeclares Left with another default and adds a property of its own.
class TWideWidget : public TTestWidget {
  ORV_CLASS(TWideWidget, TTestWidget)
 public:
  using TTestWidget::TTestWidget;
  Integer GetWidth() const { return FWidth; }
  void SetWidth(Integer v) { FWidth = v; }

 private:
  Integer FWidth = 0;
};
ORV_COMPONENT_IMPL_PUBLISHED(TWideWidget, TTestWidget) {
  // Left uses the inherited accessors again; only its default changes, from 0 to 10.
  p.Int("Width", &TWideWidget::GetWidth, &TWideWidget::SetWidth, 0).Int("Left", &TWideWidget::GetLeft,
                                                                       &TWideWidget::SetLeft, 10);
}

TEST(TypInfo, PropertyListInheritsInDeclarationOrder) {
  const std::vector<String> widget = Names(GetPropList(TTestWidget::StaticClass()));
  const std::vector<String> expected{u"Name", u"Tag",   u"Left",  u"Align", u"Caption", u"Visible",
                                     u"Ratio", u"When", u"Accel", u"Mark", u"Big",   u"Color",   u"Ansi",
                                     u"Count", u"Font", u"Items", u"Lines", u"Buddy", u"OnClick"};
  EXPECT_EQ(widget, expected);

  const TPropList wide = GetPropList(TWideWidget::StaticClass());
  std::vector<String> wideExpected = expected;
  // Only Width is added at the end. The redeclared Left keeps its inherited third place and is not
  // listed twice, so 19 names become 20.
  wideExpected.push_back(u"Width");
  EXPECT_EQ(Names(wide), wideExpected);
  // Found in spite of the small letter, and with the default of the derived class.
  PPropInfo left = GetPropInfo(TWideWidget::StaticClass(), u"left");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->Default, 10);
  EXPECT_EQ(Names(GetPropList(TTestWidget::StaticClass(), TTypeKinds{tkClass})),
            (std::vector<String>{u"Font", u"Items", u"Lines", u"Buddy"}));
}

TEST(TypInfo, KindsAndTypeNames) {
  struct Case {
    const char16_t* name;
    TTypeKind kind;
    const char* typeName;
  };
  // The kind alone does not identify a type: Boolean is an enumeration like TTestAlign, and
  // TDateTime is a float like Double, so the type name is checked too.
  const Case cases[] = {
      {u"Left", tkInteger, "Integer"},       {u"Align", tkEnumeration, "TTestAlign"},
      {u"Caption", tkUString, "string"},     {u"Visible", tkEnumeration, "Boolean"},
      {u"Ratio", tkFloat, "Double"},         {u"When", tkFloat, "TDateTime"},
      {u"Accel", tkWChar, "Char"},           {u"Mark", tkChar, "AnsiChar"},
      {u"Big", tkInt64, "Int64"},
      {u"Color", tkInteger, "TColor"},       {u"Ansi", tkLString, "AnsiString"},
      {u"Font", tkClass, "TTestFont"},       {u"OnClick", tkMethod, "TNotifyEvent"},
  };
  TTestWidget w(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.name));
    PPropInfo p = GetPropInfo(&w, String(c.name));
    // Must stop the test here, as the pointer is used on the next lines.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Kind(), c.kind);
    EXPECT_STREQ(p->PropType->Name, c.typeName);
    EXPECT_TRUE(PropIsType(&w, c.name, c.kind));
  }
  EXPECT_EQ(GetPropInfo(&w, u"NoSuch"), nullptr);
  EXPECT_FALSE(IsPublishedProp(&w, u"NoSuch"));
  // GetPropInfo and IsPublishedProp answer null and false for an unknown name, but PropType has no
  // such answer to give and raises.
  EXPECT_THROW(PropType(&w, u"NoSuch"), EPropertyError);
}

TEST(TypInfo, GetAndSetByKind) {
  TTestWidget w(nullptr);
  SetOrdProp(&w, u"left", 42);
  EXPECT_EQ(w.GetLeft(), 42);
  SetOrdProp(&w, u"Align", taClient);
  EXPECT_EQ(w.GetAlign(), taClient);
  // Bit 40 lies beyond 32 bits, so this fails if the ordinal path narrows the value.
  SetOrdProp(&w, u"Big", INT64_C(1) << 40);
  EXPECT_EQ(GetInt64Prop(&w, GetPropInfo(&w, u"Big")), INT64_C(1) << 40);
  SetStrProp(&w, u"Caption", S("Grüße"));
  EXPECT_EQ(GetStrProp(&w, u"CAPTION"), S("Grüße"));
  SetStrProp(&w, u"Ansi", S("Grüße"));
  // The property takes a UTF-16 string, but the widget holds it in the ANSI code page.
  EXPECT_EQ(w.GetAnsi(), StringToAnsi(S("Grüße")));
  SetFloatProp(&w, u"Ratio", 2.5);
  EXPECT_EQ(GetFloatProp(&w, u"Ratio"), 2.5);
  // A set travels as an ordinal with one bit for each element: tsBold is bit 0 and tsUnderline bit
  // 2, which gives 0b101, or 5.
  SetOrdProp(w.GetFont(), u"Style", static_cast<Int64>(TTestStyles{tsBold, tsUnderline}.Bits()));
  EXPECT_TRUE(w.GetFont()->GetStyle().Contains(tsUnderline));
  EXPECT_EQ(GetOrdProp(w.GetFont(), u"Style"), 0b101);

  TTestWidget buddy(nullptr);
  SetObjectProp(&w, u"Buddy", &buddy);
  EXPECT_EQ(w.GetBuddy(), &buddy);
  EXPECT_EQ(GetObjectProp(&w, u"Buddy"), &buddy);
  // An object of the wrong class is refused.
  TTestFont font;
  EXPECT_THROW(SetObjectProp(&w, u"Buddy", &font), EPropertyError);
  // Null is a valid object value and ends the reference; SetBuddy then withdraws its free
  // notification.
  SetObjectProp(&w, u"Buddy", nullptr);

  // Wrong kind and read-only properties raise.
  EXPECT_THROW(GetStrProp(&w, u"Left"), EPropertyError);
  // Count has no setter.
  EXPECT_THROW(SetOrdProp(&w, u"Count", 3), EPropertyError);
  EXPECT_THROW(SetOrdProp(&w, u"NoSuch", 3), EPropertyError);
  EXPECT_THROW(SetOrdProp(&w, u"Align", 3), EPropertyError);  // outside the enumeration
  // The refused value never reached the setter, so the one set at the start still stands.
  EXPECT_EQ(w.GetAlign(), taClient);
  // A property of another class is not applied to this object.
  EXPECT_THROW(GetOrdProp(&font, GetPropInfo(&w, u"Left")), EPropertyError);
}

TEST(TypInfo, EventsAndPublishedMethods) {
  TTestForm form(nullptr);
  // Owned by the form, which frees it at the end of the test.
  auto* w = new TTestWidget(&form);
  TMethod m = MethodAddress(&form, u"buttonclick");
  ASSERT_TRUE(m.Assigned());
  // The search ignores case, but the result carries the name as declared. That name is also the
  // text of the event property below.
  EXPECT_EQ(m.Name, u"ButtonClick");
  SetMethodProp(w, u"OnClick", m);
  w->OnClick(w);
  EXPECT_EQ(form.Clicks, std::vector<String>{u"ButtonClick"});
  EXPECT_EQ(GetMethodProp(w, u"OnClick").Name, u"ButtonClick");
  EXPECT_EQ(GetPropValue(w, u"OnClick"), u"ButtonClick");

  // As text, an event is the name of a method. It is resolved to the form that owns the widget, as
  // the entry in Clicks shows.
  SetPropValue(w, u"OnClick", u"OtherClick");
  w->OnClick(w);
  EXPECT_EQ(form.Clicks.back(), u"OtherClick");
  EXPECT_THROW(SetPropValue(w, u"OnClick", u"Missing"), EPropertyError);

  // An unassigned method clears the event instead of raising.
  SetMethodProp(w, u"OnClick", TMethod());
  EXPECT_FALSE(w->OnClick);
  EXPECT_FALSE(MethodAddress(&form, u"Missing").Assigned());
  // A callable of another type does not fit the event.
  TMethod wrong;
  // TNotifyEvent takes the sender, this callable takes nothing. The mismatch has to be noticed
  // when it is set, not when the event fires.
  wrong.Code = std::function<void()>([] {});
  EXPECT_THROW(SetMethodProp(w, u"OnClick", wrong), EPropertyError);
}

TEST(TypInfo, EnumerationAndSetText) {
  PTypeInfo align = TypeInfoOf<TTestAlign>();
  EXPECT_EQ(GetEnumName(align, taTop), u"taTop");
  // An ordinal without a name comes back as its number, while an unknown name below gives -1.
  EXPECT_EQ(GetEnumName(align, 7), u"7");
  EXPECT_EQ(GetEnumValue(align, u"TACLIENT"), taClient);
  EXPECT_EQ(GetEnumValue(align, u"taLeft"), -1);
  EXPECT_EQ(GetEnumValue(TypeInfoOf<bool>(), u"true"), 1);

  PTypeInfo styles = TypeInfoOf<TTestStyles>();
  // Bits 0 and 1 are tsBold and tsItalic. The last argument decides whether the brackets are
  // written.
  EXPECT_EQ(SetToString(styles, 0b011), u"[tsBold,tsItalic]");
  EXPECT_EQ(SetToString(styles, 0b011, false), u"tsBold,tsItalic");
  EXPECT_EQ(SetToString(styles, 0), u"[]");
  struct Case {
    const char16_t* text;
    Int64 bits;
  };
  // Brackets and blanks are optional when reading, and empty text means the empty set.
  const Case cases[] = {{u"[tsBold,tsItalic]", 0b011}, {u"tsItalic, tsUnderline", 0b110}, {u"", 0},
                        {u"[]", 0},                     {u" [ tsUnderline ] ", 0b100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    EXPECT_EQ(StringToSet(styles, c.text), c.bits);
  }
  // An unknown element, a missing closing bracket and a type that is not a set are each refused.
  EXPECT_THROW(StringToSet(styles, u"[tsBold,tsStrike]"), EPropertyError);
  EXPECT_THROW(StringToSet(styles, u"[tsBold"), EPropertyError);
  EXPECT_THROW(StringToSet(align, u"[]"), EPropertyError);
}

TEST(TypInfo, ValuesAsText) {
  // Numbers are converted with the current format settings, so until the guard goes out of scope
  // the decimal sign is a comma, as in 1,5.
  TFormatSettingsGuard german(TFormatSettings::German());
  TTestWidget w(nullptr);
  struct Case {
    const char16_t* prop;
    const char16_t* text;
    const char16_t* readBack;
  };
  // What is read back may differ from what was written: hexadecimal $10 returns as 16, and the
  // ordinal 2 as the name taClient.
  const Case cases[] = {
      {u"Left", u"-12", u"-12"},         {u"Left", u"$10", u"16"},
      {u"Align", u"taTop", u"taTop"},     {u"Align", u"2", u"taClient"},
      {u"Visible", u"False", u"False"},   {u"Ratio", u"1,5", u"1,5"},
      {u"Accel", u"&", u"&"},             {u"Mark", u"\u20ac", u"\u20ac"},
      {u"Caption", u"Hallo", u"Hallo"},
      {u"Big", u"8589934592", u"8589934592"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.prop) + "=" + StringToUtf8(c.text));
    SetPropValue(&w, c.prop, c.text);
    EXPECT_EQ(GetPropValue(&w, c.prop), c.readBack);
  }
  SetPropValue(w.GetFont(), u"Style", u"[tsItalic]");
  EXPECT_EQ(GetPropValue(w.GetFont(), u"Style"), u"[tsItalic]");
  // Text that cannot be converted raises EConvertError. The 9 two lines below does convert, but
  // lies past taClient, which is 2, so the range check raises EPropertyError instead.
  EXPECT_THROW(SetPropValue(&w, u"Left", u"zwölf"), EConvertError);
  EXPECT_THROW(SetPropValue(&w, u"Align", u"taLeft"), EConvertError);
  EXPECT_THROW(SetPropValue(&w, u"Align", u"9"), EPropertyError);
  EXPECT_THROW(SetPropValue(&w, u"Ratio", u"x"), EConvertError);
}

TEST(TypInfo, StoredAndIntegerIdentifiers) {
  TTestWidget w(nullptr);
  PPropInfo caption = GetPropInfo(&w, u"Caption");
  EXPECT_TRUE(IsStoredProp(&w, caption));
  // IsCaptionStored, which the Caption property names as its Stored test, returns false for
  // exactly this text.
  w.SetCaption(u"-");
  EXPECT_FALSE(IsStoredProp(&w, caption));
  EXPECT_FALSE(IsStoredProp(&w, GetPropInfo(&w, u"Name")));

  RegisterIntegerConsts(
      TestColorType(),
      [](std::u16string_view ident, Int64& v) {
        // Returning false tells the caller that the identifier is unknown and that v was not set.
        // The second callback does the same for values without a name.
        if (ident != u"clRed") return false;
        v = 0xFF;
        return true;
      },
      [](Int64 v, String& ident) {
        if (v != 0xFF) return false;
        ident = u"clRed";
        return true;
      });
  // The registered callback turns the name into 255 before the setter is called.
  SetPropValue(&w, u"Color", u"clRed");
  EXPECT_EQ(w.GetColor(), 0xFF);
  String ident;
  // The type comes from the property here, so this also shows that Color was published with the
  // type the identifiers were registered for.
  EXPECT_TRUE(IntToIdentOf(GetPropInfo(&w, u"Color")->PropType, 0xFF, ident));
  EXPECT_EQ(ident, u"clRed");
}

}  // namespace
