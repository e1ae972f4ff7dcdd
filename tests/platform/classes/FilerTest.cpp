/*
 * Drives the form filer from single values up to whole component trees. A TWriter or a hand-built
 * byte vector fills a TMemoryStream, the position goes back to 0, and a TReader or
 * ReadComponentFromStream takes the bytes in again; some tests use form text instead, because its
 * expected result can be read in the source. Tests that handle components call RegisterTestClasses
 * first, since a stream names its classes and the reader has to find them. ExpectSameForm holds
 * the checks for the sample form, and later tests feed the reader cut, damaged or nested data and
 * expect exceptions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/platform/classes/TestComponents.h"

// A component whose text and ratio start otherwise than '' and 0, beside a
// text that starts empty.
class TStartedWidget : public TComponent {
  ORV_CLASS(TStartedWidget, TComponent)

 public:
  explicit TStartedWidget(TComponent* owner) : TComponent(owner) {}
  // This start value and the one of Ratio must equal the StoredUnless arguments below. A property
  // left out of the stream keeps what the constructor gave it, so a mismatch would change the
  // value on a round trip.
  String Text = u"Anfang";
  double Ratio = 0.5;
  String Plain;
};

ORV_COMPONENT_IMPL_PUBLISHED(TStartedWidget, TComponent) {
  // StoredUnless belongs to the property declared just before it. Plain gets no such rule, which
  // makes it the counterpart that is left out while empty.
  p.Str("Text", &TStartedWidget::Text, &TStartedWidget::Text)
      .StoredUnless(u"Anfang")
      .Float("Ratio", &TStartedWidget::Ratio, &TStartedWidget::Ratio)
      .StoredUnless(0.5)
      .Str("Plain", &TStartedWidget::Plain, &TStartedWidget::Plain);
}

namespace {

// Copies the whole content from the start, whatever the current position, so a test can look at
// the bytes and then rewind the stream for a reader.
std::vector<BYTE> Bytes(TMemoryStream& s) {
  const auto* p = static_cast<const BYTE*>(s.GetMemory());
  return std::vector<BYTE>(p, p + s.GetSize());
}

// Compares both directions with fixed bytes, not only with each other, so an error shared by the
// two conversions cannot cancel itself out. The ten bytes are the mantissa, low byte first,
// followed by two bytes for sign and exponent.
TEST(FilerValues, ExtendedFormatWithoutTheFpu) {
  struct Case {
    double value;
    BYTE bytes[10];
  };
  const Case cases[] = {
      {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0.75, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFE, 0x3F}},
      {std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    BYTE out[10];
    DoubleToExtended(c.value, out);
    EXPECT_EQ(std::memcmp(out, c.bytes, 10), 0);
    EXPECT_EQ(ExtendedToDouble(c.bytes), c.value);
  }
  // These must come back exactly, with no tolerance: the 64-bit mantissa of the extended format
  // holds the 53 bits of a double, and its wider exponent covers the smallest denormal as well as
  // the largest value.
  for (double v : {3.141592653589793, -1e-300, std::numeric_limits<double>::denorm_min(),
                   std::numeric_limits<double>::max(), 1.0 / 3.0}) {
    BYTE out[10];
    DoubleToExtended(v, out);
    EXPECT_EQ(ExtendedToDouble(out), v);
  }
  BYTE nan[10];
  DoubleToExtended(std::numeric_limits<double>::quiet_NaN(), nan);
  // A NaN is unequal even to itself, so EXPECT_EQ would fail here on a correct result.
  EXPECT_TRUE(std::isnan(ExtendedToDouble(nan)));
  // A value beyond the double range becomes infinity.
  const BYTE huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F};
  EXPECT_TRUE(std::isinf(ExtendedToDouble(huge)));
}

// The cases sit on the edges of the signed ranges: 127 still fits one byte and 128 needs two,
// -32768 fits two and 32768 needs four.
TEST(FilerValues, IntegersTakeTheSmallestEncoding) {
  struct Case {
    Int64 value;
    TValueType type;
  };
  const Case cases[] = {{0, vaInt8},         {-128, vaInt8},       {127, vaInt8},
                        {128, vaInt16},      {-32768, vaInt16},    {32768, vaInt32},
                        {INT32_MIN, vaInt32}, {INT64_C(1) << 40, vaInt64}, {INT64_MIN, vaInt64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TMemoryStream s;
    TWriter(&s).WriteInteger(c.value);
    // The first byte of a written value is its type tag; the payload follows it.
    EXPECT_EQ(Bytes(s)[0], c.type);
    s.SetPosition(0);
    TReader r(&s);
    EXPECT_EQ(r.ReadInt64(), c.value);
    // ReadInteger delivers 32 bits and takes the three smaller encodings. A value tagged vaInt64,
    // such as 1 << 40, must raise an error instead of being cut down.
    if (c.type != vaInt64) {
      s.SetPosition(0);
      EXPECT_EQ(TReader(&s).ReadInteger(), c.value);
    } else {
      s.SetPosition(0);
      EXPECT_THROW(TReader(&s).ReadInteger(), EReadError);
    }
  }
}

TEST(FilerValues, StringsAndOtherValuesRoundTrip) {
  // 300 characters do not fit behind a one-byte length, which ends at 255, so this text has to
  // take the vaLString form checked below.
  const String longAscii(300, u'x');
  TMemoryStream s;
  {
    TWriter w(&s);
    w.WriteString(u"abc");
    w.WriteString(longAscii);
    w.WriteString(S("Grüße €"));
    w.WriteUTF8Str(S("Ökonom"));
    w.WriteIdent(u"taTop");
    w.WriteBoolean(true);
    w.WriteFloat(2.5);
    w.WriteSingle(0.5f);
    w.WriteCurrency(12.3456);
    w.WriteDate(45000.25);
    // The set travels as a bit mask here: 0b101 has bits 0 and 2 set, thus the elements with
    // ordinals 0 and 2.
    w.WriteSet(TypeInfoOf<TTestStyles>(), 0b101);
    const BYTE blob[] = {1, 2, 3};
    w.WriteBinary(blob, 3);
    w.WriteListBegin();
    w.WriteInteger(1);
    w.WriteListEnd();
  }
  const std::vector<BYTE> bytes = Bytes(s);
  EXPECT_EQ(bytes[0], vaString);
  s.SetPosition(0);
  // The values carry no names, so the reads below must follow the order of the writes above
  // exactly. A new value has to be added at the same place in both.
  TReader r(&s);
  EXPECT_EQ(r.ReadString(), u"abc");
  EXPECT_EQ(r.NextValue(), vaLString);
  EXPECT_EQ(r.ReadString(), longAscii);
  EXPECT_EQ(r.NextValue(), vaWString);
  EXPECT_EQ(r.ReadString(), S("Grüße €"));
  EXPECT_EQ(r.ReadString(), S("Ökonom"));
  EXPECT_EQ(r.ReadIdent(), u"taTop");
  // WriteBoolean wrote this one. ReadIdent also accepts a boolean and returns its name as text.
  EXPECT_EQ(r.ReadIdent(), u"True");
  EXPECT_EQ(r.ReadFloat(), 2.5);
  EXPECT_EQ(r.ReadSingle(), 0.5);
  EXPECT_EQ(r.ReadCurrency(), 12.3456);
  EXPECT_EQ(r.ReadDate(), 45000.25);
  EXPECT_EQ(r.ReadSet(TypeInfoOf<TTestStyles>()), 0b101);
  EXPECT_EQ(r.ReadBinary(), (std::vector<BYTE>{1, 2, 3}));
  // One call has to consume the whole list, meaning its begin, the integer inside and its end. The
  // position check after it shows that nothing is left over.
  r.SkipValue();
  EXPECT_EQ(s.GetPosition(), s.GetSize());
}

// Call this once per form: it fires OnClick and then expects exactly one entry in Clicks, so a
// second call would find two. A failed ASSERT leaves only this function, and the calling test goes
// on.
void ExpectSameForm(TTestForm& form) {
  EXPECT_EQ(form.GetName(), u"Form1");
  EXPECT_EQ(form.GetTag(), 7);
  // The count covers Button1, Panel1 and Inner. The form owns all three, although Inner has Panel1
  // as its parent widget, so owner and parent must be restored separately.
  ASSERT_EQ(form.ComponentCount(), 3);
  ASSERT_NE(form.Button1, nullptr);
  TTestWidget* button = form.Button1;
  EXPECT_EQ(button->GetLeft(), -300);
  EXPECT_EQ(button->GetAlign(), taClient);
  EXPECT_EQ(button->GetCaption(), S("Grüße 'x'"));
  EXPECT_FALSE(button->GetVisible());
  EXPECT_EQ(button->GetRatio(), 0.1);
  EXPECT_EQ(button->GetWhen(), 45000.5);
  EXPECT_EQ(button->GetAccel(), u'&');
  // A character of the ANSI code page outside ASCII; the byte itself must come back, although the
  // text form spells it as a Unicode code.
  EXPECT_EQ(button->GetMark(), '\x80');
  EXPECT_EQ(button->GetBig(), INT64_C(1) << 33);
  EXPECT_EQ(button->GetColor(), 0x123456);
  EXPECT_EQ(button->GetAnsi(), "plain");
  EXPECT_EQ(button->GetFont()->GetName(), u"Arial");
  EXPECT_EQ(button->GetFont()->GetSize(), 8);
  EXPECT_EQ(button->GetFont()->GetStyle(), (TTestStyles{tsBold, tsItalic}));
  ASSERT_EQ(button->GetItems()->Count(), 2);
  EXPECT_EQ(static_cast<TTestItem*>(button->GetItems()->Items(1))->GetCaption(), u"second");
  EXPECT_EQ(static_cast<TTestItem*>(button->GetItems()->Items(1))->GetValue(), 2);
  EXPECT_EQ(button->GetLines()->GetText(), S("line one\r\nzwei €\r\n"));
  EXPECT_EQ(button->Colors, (std::vector<Integer>{1, -1, 100000}));
  EXPECT_EQ(button->Data, (std::vector<BYTE>{0, 255, 16}));
  ASSERT_TRUE(button->OnClick);
  // Firing the event shows that the method name was bound to this very form, because the call is
  // recorded in the form's own Clicks.
  button->OnClick(button);
  EXPECT_EQ(form.Clicks, std::vector<String>{u"ButtonClick"});
  ASSERT_NE(form.Panel1, nullptr);
  auto* inner = dynamic_cast<TTestWidget*>(form.FindComponent(u"Inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetParentWidget(), form.Panel1);
  EXPECT_EQ(inner->GetLeft(), 5);
  // Button1 comes before Inner in the stream, so the name cannot be resolved when the property is
  // read. It has to be kept until Inner exists.
  EXPECT_EQ(button->GetBuddy(), inner);
  EXPECT_TRUE(button->BuddyWasSetWhileLoading);  // references are resolved before Loaded
  // Loaded must run exactly once per component, with the loading and reading states cleared by the
  // end. The cast relies on the sample form owning nothing but TTestWidget objects.
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* w = static_cast<TTestWidget*>(form.Components(i));
    EXPECT_EQ(w->LoadedCalls, 1);
    EXPECT_FALSE(w->ComponentState().Contains(csLoading));
    EXPECT_FALSE(w->ComponentState().Contains(csReading));
  }
}

TEST(Filer, ComponentTreeRoundTrip) {
  RegisterTestClasses();
  auto source = MakeSampleForm();
  TMemoryStream stream;
  WriteComponentToStream(&stream, source.get());
  EXPECT_EQ(std::memcmp(stream.GetMemory(), "TPF0", 4), 0);

  stream.SetPosition(0);
  TTestForm copy(nullptr);
  // An instance that is passed in gets filled and is itself returned, so no second form comes into
  // being.
  ASSERT_EQ(ReadComponentFromStream(&stream, &copy), &copy);
  ExpectSameForm(copy);

  // Without an instance, the stream's class is created.
  stream.SetPosition(0);
  // Given nullptr, the function makes the form and the caller owns it, hence the unique_ptr.
  std::unique_ptr<TComponent> created(ReadComponentFromStream(&stream, nullptr));
  auto* form = dynamic_cast<TTestForm*>(created.get());
  ASSERT_NE(form, nullptr);
  ExpectSameForm(*form);
}

// A text or number with a stored rule is written whenever the rule says so,
// an empty text and a zero too; one without a rule leaves them out.
TEST(Filer, StoredRulesKeepEmptyTextsAndZeros) {
  RegisterTestClasses();
  // The registration outlasts the test, for example when the tests are repeated within one
  // process, so the class is registered only if it is not known yet.
  if (!GetClass(u"TStartedWidget")) RegisterClass(TStartedWidget::StaticClass());
  struct Case {
    const char16_t* text;
    double ratio;
    bool written;  // Text and Ratio are in the form text
  };
  // The middle case matters most: if the empty text and the zero were left out, reading would
  // bring back Anfang and 0.5 from the constructor.
  const Case cases[] = {{u"Anfang", 0.5, false}, {u"", 0.0, true}, {u"Ende", 0.25, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    TTestForm form(nullptr);
    form.SetName(u"Form1");
    // The form owns the widget and frees it, so there is no delete here.
    auto* w = new TStartedWidget(&form);
    w->SetName(u"W");
    w->Text = c.text;
    w->Ratio = c.ratio;
    const String text = ComponentToText(&form);
    EXPECT_EQ(text.find(u"Text = ") != String::npos, c.written) << StringToUtf8(text);
    EXPECT_EQ(text.find(u"Ratio = ") != String::npos, c.written) << StringToUtf8(text);
    // The component is called W so that the word Plain could come only from the property.
    EXPECT_EQ(text.find(u"Plain"), String::npos) << StringToUtf8(text);
    TTestForm again(nullptr);
    ReadComponentFromText(text, &again);
    auto* read = dynamic_cast<TStartedWidget*>(again.FindComponent(u"W"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Text, c.text);
    EXPECT_EQ(read->Ratio, c.ratio);
  }
}

TEST(Filer, DefaultsAndUnstoredPropertiesAreNotWritten) {
  RegisterTestClasses();
  TTestForm form(nullptr);
  form.SetName(u"Form1");
  auto* w = new TTestWidget(&form);
  w->SetName(u"Plain");
  // An empty caption would be written as Caption = '', as the test for descendents shows, so the
  // test sets the one text that the caption's rule leaves out.
  w->SetCaption(u"-");  // not stored
  EXPECT_EQ(ComponentToText(&form),
            u"object Form1: TTestForm\r\n"
            u"  object Plain: TTestWidget\r\n"
            u"    Font.Name = 'Tahoma'\r\n"
            u"  end\r\n"
            u"end\r\n");
}

// Both forms come from the same builder, so the differences are just the changes made below.
// Headers of unchanged components such as Panel1 and Inner still appear. Items is expected in full
// although neither form changed it, because a collection is not split into single differences.
TEST(Filer, DescendentWritesOnlyTheDifferences) {
  RegisterTestClasses();
  auto ancestor = MakeSampleForm();
  auto descendant = MakeSampleForm();
  descendant->Button1->SetLeft(11);
  descendant->Button1->GetFont()->SetSize(12);
  // This widget has no counterpart in the ancestor, so it is written as "object" instead of
  // "inherited" and compared with the defaults of its class.
  auto* added = new TTestWidget(descendant.get());
  added->SetName(u"Added");
  TMemoryStream binary, text;
  TWriter(&binary).WriteDescendent(descendant.get(), ancestor.get());
  binary.SetPosition(0);
  ObjectBinaryToText(&binary, &text);
  const std::string out(static_cast<const char*>(text.GetMemory()), static_cast<std::size_t>(text.GetSize()));
  EXPECT_EQ(out,
            "inherited Form1: TTestForm\r\n"
            "  inherited Button1: TTestWidget\r\n"
            "    Left = 11\r\n"
            "    Font.Size = 12\r\n"
            "    Items = <\r\n"
            "      item\r\n"
            "        Caption = 'first'\r\n"
            "      end\r\n"
            "      item\r\n"
            "        Caption = 'second'\r\n"
            "        Value = 2\r\n"
            "      end>\r\n"
            "  end\r\n"
            "  inherited Panel1: TTestWidget\r\n"
            "    inherited Inner: TTestWidget\r\n"
            "    end\r\n"
            "  end\r\n"
            "  object Added: TTestWidget\r\n"
            // Its caption's stored rule stores the empty one too.
            "    Caption = ''\r\n"
            "    Font.Name = 'Tahoma'\r\n"
            "  end\r\n"
            "end\r\n");
}

TEST(Filer, ReferencesIntoAnotherRootWaitForIt) {
  RegisterTestClasses();
  std::unique_ptr<TComponent> formB;
  // The lambda holds formB by reference and is asked again later, so it sees the form as soon as
  // it exists and has its name. The null check covers calls before that and after the reset.
  const int handle = RegisterFindGlobalComponentProc([&](const String& name) -> TComponent* {
    return formB && name == formB->GetName() ? formB.get() : nullptr;
  });

  formB = std::make_unique<TTestForm>(nullptr);  // exists, but is not read yet
  TTestForm formA(nullptr);
  ReadComponentFromText(u"object FormA: TTestForm\n"
                        u"  object Button1: TTestWidget\n"
                        u"    Buddy = FormB.Target\n"
                        u"  end\n"
                        u"end\n",
                        &formA);
  // The unresolved name is no error: the property stays null and the full name is kept as pending
  // for this root.
  EXPECT_EQ(formA.Button1->GetBuddy(), nullptr);
  EXPECT_EQ(GetFixupReferenceNames(&formA), std::vector<String>{u"FormB.Target"});

  // Reading FormB is enough to settle the waiting reference; the test does not call
  // GlobalFixupReferences itself.
  ReadComponentFromText(u"object FormB: TTestForm\n"
                        u"  object Target: TTestWidget\n"
                        u"  end\n"
                        u"end\n",
                        formB.get());
  ASSERT_NE(formA.Button1->GetBuddy(), nullptr);
  EXPECT_EQ(formA.Button1->GetBuddy()->GetName(), u"Target");
  EXPECT_TRUE(GetFixupReferenceNames(&formA).empty());
  // Freeing the target must clear the property in the other form, which would otherwise keep a
  // dangling pointer.
  formB.reset();
  EXPECT_EQ(formA.Button1->GetBuddy(), nullptr);
  // The handler refers to local variables, so it has to be removed before they go out of scope.
  UnregisterFindGlobalComponentProc(handle);
}

TEST(Filer, PendingReferencesGoWithTheirHolder) {
  RegisterTestClasses();
  auto formA = std::make_unique<TTestForm>(nullptr);
  ReadComponentFromText(u"object FormC: TTestForm\n"
                        u"  object Button1: TTestWidget\n"
                        u"    Buddy = FormD.Target\n"
                        u"  end\n"
                        u"end\n",
                        formA.get());
  // The form dies while its reference to FormD.Target is still pending, so the entry has to be
  // dropped together with it.
  formA.reset();
  // The other root appears only now; the freed holder must not be touched.
  TTestForm formD(nullptr);
  formD.SetName(u"FormD");
  auto* target = new TTestWidget(&formD);
  target->SetName(u"Target");
  const int handle =
      RegisterFindGlobalComponentProc([&](const String& name) -> TComponent* { return name == u"FormD" ? &formD : nullptr; });
  // Target can be found now, so an entry left behind would write into the freed Button1. There is
  // no value to compare; the test passes if this call does no harm.
  GlobalFixupReferences();
  UnregisterFindGlobalComponentProc(handle);
  SUCCEED();
}

TEST(Filer, UnknownPropertiesAndClasses) {
  RegisterTestClasses();
  const char16_t* text =
      u"object Form1: TTestForm\n"
      u"  object Button1: TTestWidget\n"
      u"    Colour = 5\n"
      u"    Left = 3\n"
      u"  end\n"
      u"end\n";
  {
    TTestForm form(nullptr);
    // The message is checked as well as the type, so the exception is caught by hand; ADD_FAILURE
    // is reached only if nothing was thrown.
    try {
      ReadComponentFromText(text, &form);
      ADD_FAILURE();
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), u"Fehler beim Lesen von Button1.Colour: Eigenschaft Colour existiert nicht");
    }
  }
  {
    // An error handler may skip the property; reading goes on.
    TMemoryStream in, binary;
    const std::string utf8 = StringToUtf8(text);
    in.WriteBuffer(utf8.data(), static_cast<Integer>(utf8.size()));
    in.SetPosition(0);
    // The handler hangs on a TReader, which reads the binary form, so the text is converted first
    // instead of using ReadComponentFromText.
    ObjectTextToBinary(&in, &binary);
    binary.SetPosition(0);
    TReader reader(&binary);
    std::vector<String> errors;
    reader.OnError = [&](TReader*, const String& message, bool& handled) {
      errors.push_back(message);
      handled = true;
    };
    TTestForm form(nullptr);
    reader.ReadRootComponent(&form);
    EXPECT_EQ(errors.size(), 1u);
    // Left comes after the unknown property. It reads as 3 only if the value of Colour was skipped
    // to its exact end.
    EXPECT_EQ(form.Button1->GetLeft(), 3);
  }
  TTestForm form(nullptr);
  EXPECT_THROW(ReadComponentFromText(u"object Form1: TTestForm\n  object X: TNoSuchWidget\n  end\nend\n", &form),
               EClassNotFound);
  // The failed read must not leave a half-made component in the form, which is used again just
  // below.
  EXPECT_EQ(form.ComponentCount(), 0);
  EXPECT_THROW(ReadComponentFromText(u"object Form1: TTestForm\n  object B: TTestWidget\n    OnClick = Missing\n  end\nend\n",
                                     &form),
               EReadError);
}

// Every prefix of a valid stream is refused with EReadError; the sanitizers
// check that no read goes past the data and nothing leaks.
TEST(Filer, TruncatedDataRaisesReadError) {
  RegisterTestClasses();
  auto source = MakeSampleForm();
  TMemoryStream full;
  WriteComponentToStream(&full, source.get());
  const std::vector<BYTE> bytes = Bytes(full);
  // n stops one short of the full size, because the complete stream is valid and would not throw.
  // The empty stream is part of the series.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    TMemoryStream part;
    if (n) part.WriteBuffer(bytes.data(), static_cast<Integer>(n));
    part.SetPosition(0);
    // The unique_ptr frees the form if the read should succeed against expectation.
    EXPECT_THROW(std::unique_ptr<TComponent>(ReadComponentFromStream(&part, nullptr)), EReadError);
  }
}

TEST(Filer, CorruptValuesRaiseReadError) {
  RegisterTestClasses();
  struct Case {
    const char* name;
    std::vector<BYTE> tail;  // after "TPF0", class TTestForm, name F, property "Tag"
  };
  const Case cases[] = {
      {"unknown value type", {0x50}},
      {"string longer than the data", {vaLString, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
      {"wide string longer than the data", {vaWString, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"wrong type for an integer", {vaString, 1, 'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each name follows its length: 9 for TTestForm, 1 for F and 3 for Tag. The tail therefore
    // starts where the reader expects the type tag of the value.
    std::vector<BYTE> data = {'T', 'P', 'F', '0', 9, 'T', 'T', 'e', 's', 't', 'F', 'o', 'r', 'm', 1, 'F', 3, 'T', 'a', 'g'};
    data.insert(data.end(), c.tail.begin(), c.tail.end());
    TMemoryStream s;
    s.WriteBuffer(data.data(), static_cast<Integer>(data.size()));
    s.SetPosition(0);
    EXPECT_THROW(std::unique_ptr<TComponent>(ReadComponentFromStream(&s, nullptr)), EReadError);
  }
  // Deep nesting is refused instead of exhausting the stack.
  std::vector<BYTE> deep = {'T', 'P', 'F', '0', 9, 'T', 'T', 'e', 's', 't', 'F', 'o', 'r', 'm', 1, 'F', 3, 'T', 'a', 'g'};
  // Each vaList opens another list inside the one before, and none is closed. A reader that
  // recursed without a limit would go 100000 levels deep.
  deep.insert(deep.end(), 100000, vaList);
  TMemoryStream s;
  s.WriteBuffer(deep.data(), static_cast<Integer>(deep.size()));
  s.SetPosition(0);
  EXPECT_THROW(std::unique_ptr<TComponent>(ReadComponentFromStream(&s, nullptr)), EReadError);
  // Not form data at all.
  TMemoryStream junk;
  junk.WriteBuffer("TPF1", 4);
  junk.SetPosition(0);
  EXPECT_THROW(ReadComponentFromStream(&junk, nullptr), EReadError);
}

}  // namespace

namespace {

// Any damaged byte ends in an exception of the library or in a form read
// from it, never in a crash, an overrun or a leak (the sanitizers watch).
TEST(Filer, DamagedBytesEndInExceptions) {
  RegisterTestClasses();
  auto source = MakeSampleForm();
  TMemoryStream full;
  WriteComponentToStream(&full, source.get());
  const std::vector<BYTE> bytes = Bytes(full);
  // Starts behind the four signature bytes. Each later position takes each of the four values in
  // turn, in a fresh copy, so one byte at most differs from the valid stream.
  for (std::size_t at = 4; at < bytes.size(); ++at)
    for (BYTE value : {BYTE{0x00}, BYTE{0x07}, BYTE{0xF3}, BYTE{0xFF}}) {
      std::vector<BYTE> damaged = bytes;
      damaged[at] = value;
      TMemoryStream s;
      s.WriteBuffer(damaged.data(), static_cast<Integer>(damaged.size()));
      s.SetPosition(0);
      // Either outcome is accepted. Only exceptions derived from Exception are caught, so one of
      // another kind, such as std::bad_alloc from an oversized length, would fail the test.
      try {
        std::unique_ptr<TComponent> form(ReadComponentFromStream(&s, nullptr));
      } catch (const Exception&) {
      }
    }
}

}  // namespace

namespace {

TEST(Filer, ComponentsTheRootAlreadyOwnsTakeTheirData) {
  RegisterTestClasses();
  TTestForm form(nullptr);
  auto* made = CreateComponent<TTestWidget>(&form);
  made->SetName(u"Button1");
  ReadComponentFromText(u"object Form1: TTestForm\n"
                        u"  object Button1: TTestWidget\n"
                        u"    Left = 4\n"
                        u"  end\n"
                        u"  object Button2: TTestWidget\n"
                        u"  end\n"
                        u"end\n",
                        &form);
  ASSERT_EQ(form.ComponentCount(), 2);
  // The name in the stream matches a component that the form already owns, so that object is
  // filled in place and keeps its position. Only Button2 is created, which makes two.
  EXPECT_EQ(form.Components(0), made);
  EXPECT_EQ(made->GetLeft(), 4);
  // Loaded also has to reach a component that the reader did not create itself.
  EXPECT_EQ(made->LoadedCalls, 1);
}

}  // namespace
