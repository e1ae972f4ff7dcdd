/*
 * Exercises the conversion between form text and binary form data in both directions. Fill puts
 * text or bytes into a stream, ObjectTextToBinary and ObjectBinaryToText convert them, and
 * Contents takes out the result, often to compare it byte for byte after a second conversion.
 * Where the values themselves matter, a form is read from the result and its properties are
 * checked. The converters go by syntax alone, so many tests use class names such as TX that are
 * registered nowhere. Malformed text must raise EParserError, while binary data without a text
 * form raises EReadError or EWriteError.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "platform/classes/Filer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/platform/classes/TestComponents.h"

namespace {

// Takes the whole buffer by its size, not up to a zero byte, since binary form data contains
// zeros; the stream's position plays no part.
std::string Contents(TMemoryStream& s) {
  return std::string(static_cast<const char*>(s.GetMemory()), static_cast<std::size_t>(s.GetSize()));
}

// Replaces the old content and rewinds, because the converters read from the current position.
// Empty input leaves an empty stream, which is a test case of its own.
void Fill(TMemoryStream& s, const std::string& bytes) {
  s.SetSize(0);
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  s.SetPosition(0);
}

TEST(FilerText, HandWrittenFormIsReadThroughTheBinaryReader) {
  RegisterTestClasses();
  TTestForm form(nullptr);
  // Several spellings need work by the parser: $10 is hexadecimal for 16, '' inside quotes is one
  // quote, + joins texts across lines, #13#10 adds a line break, and 1.25E2 is 125. The lines end
  // in a bare \n here, while written text uses \r\n.
  ReadComponentFromText(S("object Form1: TTestForm\n"
                          "  Tag = $10\n"
                          "  object Button1: TTestWidget\n"
                          "    Left = -3\n"
                          "    Align = taTop\n"
                          "    Caption = 'It''s ' +\n"
                          "      'long'#13#10'Straße'\n"
                          "    Visible = False\n"
                          "    Ratio = 1.25E2\n"
                          "    When = 45000.5d\n"
                          "    Accel = '&'\n"
                          "    Big = 8589934592\n"
                          "    Font.Style = [tsBold, tsUnderline]\n"
                          "    Items = <\n"
                          "      item\n"
                          "        Caption = 'a'\n"
                          "      end\n"
                          "      item\n"
                          "        Value = 9\n"
                          "      end>\n"
                          "    Lines.Strings = (\n"
                          "      'x'\n"
                          "      'y')\n"
                          "    ColorList = (\n"
                          "      1\n"
                          "      2)\n"
                          "    Data = {\n"
                          "      00FF\n"
                          "      10}\n"
                          "    OnClick = ButtonClick\n"
                          "    Buddy = Panel1\n"
                          "  end\n"
                          "  object Panel1: TTestWidget\n"
                          "  end\n"
                          "end\n"),
                        &form);
  EXPECT_EQ(form.GetTag(), 16);
  TTestWidget* b = form.Button1;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetLeft(), -3);
  EXPECT_EQ(b->GetAlign(), taTop);
  EXPECT_EQ(b->GetCaption(), S("It's long\r\nStraße"));
  EXPECT_FALSE(b->GetVisible());
  EXPECT_EQ(b->GetRatio(), 125.0);
  EXPECT_EQ(b->GetWhen(), 45000.5);
  EXPECT_EQ(b->GetAccel(), u'&');
  EXPECT_EQ(b->GetBig(), INT64_C(8589934592));
  EXPECT_EQ(b->GetFont()->GetStyle(), (TTestStyles{tsBold, tsUnderline}));
  ASSERT_EQ(b->GetItems()->Count(), 2);
  // The first item sets only Caption and the second only Value, so this also shows that each item
  // takes its own properties.
  EXPECT_EQ(static_cast<TTestItem*>(b->GetItems()->Items(1))->GetValue(), 9);
  EXPECT_EQ(b->GetLines()->GetCommaText(), u"x,y");
  EXPECT_EQ(b->Colors, (std::vector<Integer>{1, 2}));
  // The hex digits are spread over two lines in the text but form one block of three bytes.
  EXPECT_EQ(b->Data, (std::vector<BYTE>{0x00, 0xFF, 0x10}));
  EXPECT_TRUE(b->OnClick);
  // Panel1 is declared after Button1, so the reference can be resolved only once the later object
  // has been read.
  EXPECT_EQ(b->GetBuddy(), form.Panel1);
}

// A collection item's event is bound by the name of a form method and
// written back under that name, as a component's is; unbound, it is not written.
TEST(FilerText, AnItemsEventKeepsTheNameOfItsMethod) {
  RegisterTestClasses();
  const String text = S("object Form1: TTestForm\n"
                        "  object Button1: TTestWidget\n"
                        "    Items = <\n"
                        "      item\n"
                        "        Caption = 'a'\n"
                        "      end\n"
                        "      item\n"
                        "        OnSelect = OtherClick\n"
                        "      end>\n"
                        "  end\n"
                        "end\n");
  TTestForm form(nullptr);
  ReadComponentFromText(text, &form);
  ASSERT_NE(form.Button1, nullptr);
  ASSERT_EQ(form.Button1->GetItems()->Count(), 2);
  auto* item = static_cast<TTestItem*>(form.Button1->GetItems()->Items(1));
  ASSERT_TRUE(item->OnSelect);
  // The call shows which form the method belongs to: it must be recorded in the form that was
  // read.
  item->OnSelect(item);
  EXPECT_EQ(form.Clicks, std::vector<String>{u"OtherClick"});
  EXPECT_FALSE(static_cast<TTestItem*>(form.Button1->GetItems()->Items(0))->OnSelect);
  const String written = ComponentToText(&form);
  // The fragment runs from "item" to "end>" without a gap, so it also shows that the empty Caption
  // of this item is not written.
  EXPECT_NE(StringToUtf8(written).find("      item\r\n        OnSelect = OtherClick\r\n      end>"), std::string::npos)
      << StringToUtf8(written);
  TTestForm again(nullptr);
  ReadComponentFromText(written, &again);
  // Writing the form that was read back must give the same text again, so nothing is lost or added
  // on the second pass.
  EXPECT_EQ(StringToUtf8(ComponentToText(&again)), StringToUtf8(written));

  // An empty TMethod unbinds the event. The item belongs to the first form, so that form is
  // written again, not the copy.
  SetMethodProp(item, u"OnSelect", TMethod());
  EXPECT_EQ(StringToUtf8(ComponentToText(&form)).find("OnSelect"), std::string::npos);
}

TEST(FilerText, BinaryAndTextConvertBothWaysWithoutLoss) {
  RegisterTestClasses();
  auto form = MakeSampleForm();
  TMemoryStream binary, text, again, text2;
  WriteComponentToStream(&binary, form.get());
  binary.SetPosition(0);
  ObjectBinaryToText(&binary, &text);
  text.SetPosition(0);
  ObjectTextToBinary(&text, &again);
  // Equal binaries show that the text kept every value with its type, including those whose
  // encoding cannot be seen in the text.
  EXPECT_EQ(Contents(again), Contents(binary));
  again.SetPosition(0);
  ObjectBinaryToText(&again, &text2);
  EXPECT_EQ(Contents(text2), Contents(text));
  // The two comparisons above would also hold if writer and parser shared an odd spelling, so some
  // lines are checked literally. Characters beyond ASCII become codes such as #252, a quote is
  // doubled, and the one-byte Mark appears as the Unicode code 8364.
  const std::string t = Contents(text);
  EXPECT_NE(t.find("  object Button1: TTestWidget\r\n    Left = -300\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    Caption = 'Gr'#252#223'e ''x'''\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    Font.Style = [tsBold, tsItalic]\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    Mark = #8364\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    When = 45000.5d\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    OnClick = ButtonClick\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    Buddy = Inner\r\n"), std::string::npos) << t;
  EXPECT_NE(t.find("    Data = {\r\n      00FF10}\r\n"), std::string::npos) << t;
}

// Each value is converted text -> binary -> text -> binary; both binaries
// must agree, and the value must reach the binary as the given type.
TEST(FilerText, EveryValueKindSurvivesBothConversions) {
  struct Case {
    const char* value;
    TValueType type;
  };
  // Includes the empty form of lists, collections, blocks, texts and sets, as well as nested
  // lists, an item with an index, and a block of 37 bytes.
  const Case cases[] = {
      {"((1 2) (3) ())", vaList},
      {"()", vaList},
      {"<>", vaCollection},
      {"<\n item [3]\n  A = 1\n end\n item\n end>", vaCollection},
      {"{}", vaBinary},
      {"{000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F2021222324}", vaBinary},
      {"1.5s", vaSingle},
      {"-2.25c", vaCurrency},
      {"1E300", vaExtended},
      {"-9223372036854775807", vaInt64},
      {"'a'#0#10'b'''", vaString},
      {"''", vaString},
      {"True", vaTrue},
      {"nil", vaNil},
      {"[]", vaSet},
      {"[x, y]", vaSet},
      {"Ident", vaIdent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TMemoryStream text, binary, text2, binary2;
    Fill(text, std::string("object F: TX\n  P = ") + c.value + "\nend\n");
    ObjectTextToBinary(&text, &binary);
    const std::string b = Contents(binary);
    // Names are stored as a length byte plus characters: 4 for the signature, 1 + 2 for TX, 1 + 1
    // for F and 1 + 1 for P. That gives 11, the place of the value's type tag.
    const std::size_t valueAt = 4 + 3 + 2 + 2;  // signature, "TX", "F", "P"
    ASSERT_GT(b.size(), valueAt);
    EXPECT_EQ(static_cast<BYTE>(b[valueAt]), c.type);
    binary.SetPosition(0);
    ObjectBinaryToText(&binary, &text2);
    text2.SetPosition(0);
    ObjectTextToBinary(&text2, &binary2);
    // The binaries are compared and not the texts, because the text in the table need not be laid
    // out as the writer would do it.
    EXPECT_EQ(Contents(binary2), b) << Contents(text2);
  }
}

TEST(FilerText, TextInTheAnsiCodePageIsAccepted) {
  RegisterTestClasses();
  TMemoryStream text, binary;
  // 0xDF followed by e is not valid UTF-8, so the text has to be taken as ANSI. The literal is
  // split because the compiler would otherwise read the e as a further digit of the hex escape.
  Fill(text, "object F: TTestForm\r\n  object B: TTestWidget\r\n    Caption = 'Stra\xDF" "e'\r\n  end\r\nend\r\n");
  ObjectTextToBinary(&text, &binary);
  binary.SetPosition(0);
  TTestForm form(nullptr);
  ReadComponentFromStream(&binary, &form);
  EXPECT_EQ(static_cast<TTestWidget*>(form.Components(0))->GetCaption(), S("Straße"));
}

TEST(FilerText, MalformedTextRaisesParserError) {
  // Each text is wrong in one respect, for instance a missing "=", an odd count of hex digits, an
  // integer beyond 64 bits, or the character code 70000, which is above the 65535 a UTF-16 unit
  // can hold.
  const char* cases[] = {
      "",
      "objekt F: TTestForm\nend\n",
      "object F: TTestForm\n",
      "object F: TTestForm\n  Tag 5\nend\n",
      "object F: TTestForm\n  Caption = 'open\nend\n",
      "object F: TTestForm\n  Style = [a, ]\nend\n",
      "object F: TTestForm\n  Data = {0F1}\nend\n",
      "object F: TTestForm\n  Data = {0G}\nend\n",
      "object F: TTestForm\n  Items = <\n    thing\n  end>\nend\n",
      "object F: TTestForm\n  Tag = 99999999999999999999\nend\n",
      "object F: TTestForm\n  Tag = #70000\nend\n",
      "object F: TTestForm\nend\nrest\n",
      "object F: TTestForm\n  Ratio = 1E300s\nend\n",  // no single holds it
      "object F: TTestForm\n  Ratio = -1E15c\nend\n",  // nor a currency
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    TMemoryStream in, out;
    Fill(in, text);
    EXPECT_THROW(ObjectTextToBinary(&in, &out), EParserError);
  }
  TMemoryStream in, out;
  Fill(in, "object F: TTestForm\n\n  Tag = @\nend\n");
  try {
    ObjectTextToBinary(&in, &out);
    ADD_FAILURE();
  } catch (const EParserError& e) {
    EXPECT_NE(e.Message().find(u"Zeile 3"), String::npos);
  }
}

}  // namespace

namespace {

TEST(FilerText, EveryPrefixOfAFormTextIsRefusedCleanly) {
  RegisterTestClasses();
  auto form = MakeSampleForm();
  const std::string text = StringToUtf8(ComponentToText(form.get()));
  // Without its final \r\n the text is still complete and would be accepted, so the longest prefix
  // ends inside the last "end". Writing n + 2 on the left avoids a subtraction on an unsigned
  // size.
  for (std::size_t n = 0; n + 2 < text.size(); ++n) {  // all but the final line break
    TMemoryStream in, out;
    Fill(in, text.substr(0, n));
    EXPECT_THROW(ObjectTextToBinary(&in, &out), EParserError) << n;
  }
}

}  // namespace

namespace {

TEST(FilerText, ComponentHeadersKeepTheirFlags) {
  // The text must come back character for character, so it has to keep the writer's own layout
  // with two blanks per level and \r\n. It covers inherited, inline, an index in brackets, and a
  // lone identifier, which is the class of an object without a name.
  const std::string text =
      "inherited F: TX [2]\r\n"
      "  object C: TY\r\n"
      "  end\r\n"
      "  inline D: TZ\r\n"
      "  end\r\n"
      "  object TNameless\r\n"
      "  end\r\n"
      "end\r\n";
  TMemoryStream in, binary, out;
  Fill(in, text);
  ObjectTextToBinary(&in, &binary);
  binary.SetPosition(0);
  ObjectBinaryToText(&binary, &out);
  EXPECT_EQ(Contents(out), text);
}

}  // namespace

namespace {

// A root "F: TX" with the one property `prop` whose value `value` writes; the
// class and object names can be given too.
std::string OneProperty(const String& prop, const std::function<void(TWriter&)>& value, const String& className = u"TX",
                        const String& objectName = u"F") {
  // WriteStr puts down a bare name without a type tag, as the format wants for class, object and
  // property names, whereas the value writes its own tag. No name is checked here, which is how
  // the tests get data that the text form has to refuse.
  TMemoryStream binary;
  TWriter w(&binary);
  w.WriteSignature();
  w.WriteStr(className);
  w.WriteStr(objectName);
  w.WriteStr(prop);
  value(w);
  // The first end closes the property list and the second the list of child objects, which is
  // empty.
  w.WriteListEnd();
  w.WriteListEnd();
  // The writer still exists at this point, so the function relies on its bytes going to the stream
  // at once.
  return Contents(binary);
}

// Binary form data that the text form cannot hold is refused with an error
// instead of giving text that does not read back.
TEST(FilerText, BinaryTheTextCannotHoldIsRefused) {
  const auto number = [](TWriter& w) { w.WriteInteger(1); };
  const auto extended = [](std::uint64_t mantissa, std::uint16_t signExponent) {
    // Captures by copy, because the parameters of the outer call are gone by the time OneProperty
    // runs this function.
    return [=](TWriter& w) {
      w.WriteValue(vaExtended);
      BYTE bytes[10];
      // Low byte first: for the mantissa 0x8000000000000000 the shift by 56 at i = 7 gives 0x80,
      // and the seven bytes before it are 0.
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<BYTE>(mantissa >> (8 * i));
      bytes[8] = static_cast<BYTE>(signExponent);
      bytes[9] = static_cast<BYTE>(signExponent >> 8);
      w.Stream()->WriteBuffer(bytes, 10);
    };
  };
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::string binary;
    // Tells the two errors apart. A finite extended number too large for a double fails while it
    // is read, with EReadError. Infinity, NaN and bad names can be read, and fail with EWriteError
    // when the text is produced.
    bool readError;  // refused as it is read, not only as text
  };
  // The keywords are given in different cases, such as End and INHERITED, because the parser would
  // take them for the keyword either way. The property name with a blank would fall apart into two
  // symbols.
  const Case cases[] = {
      {"extended beyond a double", OneProperty(u"P", extended(0x8000000000000000u, 0x7FFE)), true},
      {"negative extended beyond a double", OneProperty(u"P", extended(0xC000000000000000u, 0xFFF0)), true},
      {"extended infinity", OneProperty(u"P", [&](TWriter& w) { w.WriteFloat(inf); }), false},
      {"double NaN", OneProperty(u"P", [](TWriter& w) { w.WriteDouble(std::nan("")); }), false},
      {"single infinity", OneProperty(u"P", [&](TWriter& w) { w.WriteSingle(static_cast<float>(-inf)); }), false},
      {"date infinity", OneProperty(u"P", [&](TWriter& w) { w.WriteDate(inf); }), false},
      {"property with a blank", OneProperty(u"Tab Order", number), false},
      {"property starting with a digit", OneProperty(u"1st", number), false},
      {"empty property name", OneProperty(String(), number), false},
      {"property named end", OneProperty(u"End", number), false},
      {"property named object", OneProperty(u"object", number), false},
      {"property named inherited", OneProperty(u"INHERITED", number), false},
      {"class name with a dash", OneProperty(u"P", number, u"T-X"), false},
      {"empty class name", OneProperty(u"P", number, String()), false},
      {"object name with an umlaut", OneProperty(u"P", number, u"TX", S("Größe")), false},
      {"identifier with a quote", OneProperty(u"P", [](TWriter& w) { w.WriteIdent(u"a'b"); }), false},
      {"empty identifier", OneProperty(u"P", [](TWriter& w) { w.WriteIdent(String()); }), false},
      {"set element with a blank", OneProperty(u"P", [](TWriter& w) {
         // A set has no list end: its element names follow the tag directly, and an empty name
         // closes it.
         w.WriteValue(vaSet);
         w.WriteStr(u"fs Bold");
         w.WriteStr(String());
       }), false},
      {"item property named end", OneProperty(u"Items", [](TWriter& w) {
         // Inside the collection each item is a property list of its own, so the first end below
         // closes the item and the second the collection.
         w.WriteValue(vaCollection);
         w.WriteListBegin();
         w.WriteStr(u"end");
         w.WriteInteger(1);
         w.WriteListEnd();
         w.WriteListEnd();
       }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream in, out;
    Fill(in, c.binary);
    if (c.readError) {
      EXPECT_THROW(ObjectBinaryToText(&in, &out), EReadError);
    } else {
      EXPECT_THROW(ObjectBinaryToText(&in, &out), EWriteError);
    }
  }
}

// Names that look odd but are symbols of the text form, and a value that is
// a keyword, go through text and back unchanged.
TEST(FilerText, NamesThatAreSymbolsRoundTrip) {
  // The empty object name makes a header with the class alone, and the dot in Font.Style belongs
  // to the property name. The word end is refused as a property name but allowed as a value, where
  // the parser does not expect the end of an object.
  const std::string binary = OneProperty(
      u"Font.Style",
      [](TWriter& w) {
        w.WriteListBegin();
        w.WriteIdent(u"end");
        w.WriteIdent(u"_x1.y");
        w.WriteListEnd();
      },
      u"_T1", String());
  TMemoryStream in, text, again;
  Fill(in, binary);
  ObjectBinaryToText(&in, &text);
  text.SetPosition(0);
  ObjectTextToBinary(&text, &again);
  EXPECT_EQ(Contents(again), binary) << Contents(text);
}

TEST(FilerText, CurrencyOutsideItsRangeIsNotWritten) {
  TMemoryStream binary;
  TWriter w(&binary);
  EXPECT_THROW(w.WriteCurrency(1e300), EWriteError);
  EXPECT_THROW(w.WriteCurrency(std::nan("")), EWriteError);
  // A refused value must leave nothing behind, not even its type tag. The range therefore has to
  // be checked before the first byte goes out, or the next value would follow a stray tag.
  EXPECT_EQ(binary.GetSize(), 0);
  // Close to the limit: currency is a 64-bit integer counting ten-thousandths, so -9e14 becomes
  // -9e18, just inside the range that ends near -9.22e18.
  w.WriteCurrency(-9e14);
  binary.SetPosition(0);
  TReader r(&binary);
  EXPECT_EQ(r.ReadCurrency(), -9e14);
}

}  // namespace
