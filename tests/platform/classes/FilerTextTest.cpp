#include <gtest/gtest.h>

#include <memory>

#include "platform/classes/Filer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/platform/classes/TestComponents.h"

namespace {

std::string Contents(TMemoryStream& s) {
  return std::string(static_cast<const char*>(s.GetMemory()), static_cast<std::size_t>(s.GetSize()));
}

void Fill(TMemoryStream& s, const std::string& bytes) {
  s.SetSize(0);
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  s.SetPosition(0);
}

TEST(FilerText, HandWrittenFormIsReadThroughTheBinaryReader) {
  RegisterTestClasses();
  TTestForm form(nullptr);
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
  EXPECT_EQ(static_cast<TTestItem*>(b->GetItems()->Items(1))->GetValue(), 9);
  EXPECT_EQ(b->GetLines()->GetCommaText(), u"x,y");
  EXPECT_EQ(b->Colors, (std::vector<Integer>{1, 2}));
  EXPECT_EQ(b->Data, (std::vector<BYTE>{0x00, 0xFF, 0x10}));
  EXPECT_TRUE(b->OnClick);
  EXPECT_EQ(b->GetBuddy(), form.Panel1);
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
  EXPECT_EQ(Contents(again), Contents(binary));
  again.SetPosition(0);
  ObjectBinaryToText(&again, &text2);
  EXPECT_EQ(Contents(text2), Contents(text));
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
    const std::size_t valueAt = 4 + 3 + 2 + 2;  // signature, "TX", "F", "P"
    ASSERT_GT(b.size(), valueAt);
    EXPECT_EQ(static_cast<BYTE>(b[valueAt]), c.type);
    binary.SetPosition(0);
    ObjectBinaryToText(&binary, &text2);
    text2.SetPosition(0);
    ObjectTextToBinary(&text2, &binary2);
    EXPECT_EQ(Contents(binary2), b) << Contents(text2);
  }
}

TEST(FilerText, TextInTheAnsiCodePageIsAccepted) {
  RegisterTestClasses();
  TMemoryStream text, binary;
  Fill(text, "object F: TTestForm\r\n  object B: TTestWidget\r\n    Caption = 'Stra\xDF" "e'\r\n  end\r\nend\r\n");
  ObjectTextToBinary(&text, &binary);
  binary.SetPosition(0);
  TTestForm form(nullptr);
  ReadComponentFromStream(&binary, &form);
  EXPECT_EQ(static_cast<TTestWidget*>(form.Components(0))->GetCaption(), S("Straße"));
}

TEST(FilerText, MalformedTextRaisesParserError) {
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
  for (std::size_t n = 0; n + 2 < text.size(); ++n) {  // all but the final line break
    TMemoryStream in, out;
    Fill(in, text.substr(0, n));
    EXPECT_THROW(ObjectTextToBinary(&in, &out), EParserError) << n;
  }
}

}  // namespace

namespace {

TEST(FilerText, ComponentHeadersKeepTheirFlags) {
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
