// The content of the Keyflow rich edit: its Lines (long lines whole, the
// count, insertion past the end), the memory stream's growth, streams of rich
// and plain text, bitmaps, and the form data "RichEditVersion" and "Data".
#include "keyflow/richedit/kfrichstrings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Graphics.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

namespace {

// Drives a rich edit through its lines, streams and properties and compares what it gives back as
// plain text, as RTF and as form data. The helpers make up one round trip: TextForm writes a
// component in binary and converts it to text, BinaryProperty cuts one property's bytes out of
// that text, Hex turns altered bytes back into digits, and ReadTextForm loads the text into
// another control. A stream filled by these helpers must be set back to position 0 before the next
// call reads it. The growth tests use the memory stream alone and check it against a plain string.
class KfRichStringsTest : public KfRichEditTestBase {
 protected:
  // A control of the test's own, not on the form: a form read back names it again.
  std::unique_ptr<TkfCustomRichEdit> Loose(const String& name = u"Edit1") {
    // No owner is given, so the unique_ptr alone decides when the control goes.
    auto edit = std::make_unique<TkfCustomRichEdit>(nullptr);
    edit->SetName(name);
    edit->SetWordWrap(false);
    return edit;
  }
  static std::string TextForm(TComponent* c) {
    TMemoryStream binary;
    WriteComponentToStream(&binary, c);
    binary.SetPosition(0);
    TMemoryStream text;
    ObjectBinaryToText(&binary, &text);
    // The length is passed because nothing ends the stream's memory with a zero.
    return std::string(static_cast<const char*>(text.GetMemory()), static_cast<std::size_t>(text.GetSize()));
  }
  static void ReadTextForm(const std::string& form, TComponent* into) {
    TMemoryStream text;
    text.WriteBuffer(form.data(), static_cast<Integer>(form.size()));
    text.SetPosition(0);
    TMemoryStream binary;
    ObjectTextToBinary(&text, &binary);
    binary.SetPosition(0);
    ReadComponentFromStream(&binary, into);
  }
  // The bytes of the binary property `name` in a text form.
  static std::string BinaryProperty(const std::string& form, const std::string& name) {
    const std::size_t at = form.find(name + " = {");
    // A missing property gives a marker text, so that it can be told from a property with no
    // bytes.
    if (at == std::string::npos) return "<none>";
    const std::size_t end = form.find('}', at);
    std::string hex;
    // The offset skips the name and the four characters of " = {": for "Data = {0A00}" reading
    // starts at index 8. Line breaks and indents between the digits fall away.
    for (std::size_t i = at + name.size() + 4; i < end; ++i)
      if (std::isxdigit(static_cast<unsigned char>(form[i]))) hex += form[i];
    std::string bytes;
    // Two digits make one byte, so "0A00" gives 10 and 0.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
  }
  static std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // The unsigned type matters: a byte from 0x80 up could be negative as a plain char, and the
    // shift would then index before the table. 0xFC gives 15 and 12, hence "FC".
    for (unsigned char c : bytes) {
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    return hex;
  }
};

// ---- lines

TEST_F(KfRichStringsTest, LongLinesAreReadWhole) {
  auto* edit = Make<TkfCustomRichEdit>();
  // Without wrapping, index 0 is the whole line up to its break and not just the first displayed
  // row.
  edit->SetWordWrap(false);
  TStrings* lines = edit->GetLines();
  // The lengths sit just below, at and above 4096, and the last one no longer fits in 16 bits.
  for (std::size_t length : {4095u, 4096u, 4097u, 70000u}) {
    const String line(length, u'a');
    lines->SetText(line + u"\r\nzwei");
    EXPECT_EQ(lines->Get(0).size(), length);
    // Adding to a line keeps everything it had.
    lines->Put(0, lines->Get(0) + u"x");
    EXPECT_EQ(lines->Get(0), line + u"x") << length;
    EXPECT_EQ(lines->Get(1), u"zwei") << length;
  }
}

TEST_F(KfRichStringsTest, CountAndInsertAtTheEnd) {
  struct Case {
    const char16_t* text;
    int count;
    int insertAt;
    const char16_t* after;  // the text after inserting "neu"
  };
  const Case cases[] = {
      {u"eins\r\nzwei", 2, 2, u"eins\r\nzwei\r\nneu"},
      // The empty line after a final break is not counted, and nothing goes after it.
      {u"eins\r\nzwei\r\n", 2, 3, u"eins\r\nzwei"},
      {u"eins\r\nzwei", 2, 0, u"neu\r\neins\r\nzwei"},
      {u"eins\r\nzwei", 2, 1, u"eins\r\nneu\r\nzwei"},
      {u"eins", 1, -1, u"eins"},
  };
  for (const Case& c : cases) {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->SetWordWrap(false);
    TStrings* lines = edit->GetLines();
    lines->SetText(c.text);
    EXPECT_EQ(lines->GetCount(), c.count) << StringToUtf8(c.text);
    // An index equal to the count appends, 0 and 1 push the later lines down, and -1 changes
    // nothing. With a final break the count is 2, so 3 lies past the end and nothing is added; the
    // expected text there also lacks the final break.
    lines->Insert(c.insertAt, u"neu");
    EXPECT_EQ(Plain(edit), c.after) << StringToUtf8(c.text) << " at " << c.insertAt;
    delete edit;
  }
}

TEST_F(KfRichStringsTest, SettingTheTextSendsNoChangePerLine) {
  auto* edit = Make<TkfCustomRichEdit>();
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->GetLines()->SetText(u"a\r\nb\r\nc");
  // Not even one event comes for the whole text, although three lines went in.
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Plain(edit), u"a\r\nb\r\nc");
  // Change events come again afterwards.
  edit->GetLines()->Add(u"d");
  EXPECT_GT(changes, 0);
  // The control outlives this function's locals, so a later change would call a handler that
  // refers to a counter already gone.
  edit->OnChange = nullptr;
}

TEST_F(KfRichStringsTest, MemoryStreamGrowsInSteps) {
  struct Case {
    Int64 size;
    Int64 capacity;
  };
  // The capacity is the size rounded up to a multiple of 0x20000, so one byte over doubles it and
  // size 0 gives everything back. One stream runs through all the cases, so the last one also
  // tests shrinking.
  const Case cases[] = {{1, 0x20000}, {0x20000, 0x20000}, {0x20001, 0x40000}, {0, 0}};
  TkfRichMemoryStream stream;
  for (const Case& c : cases) {
    stream.SetSize(c.size);
    EXPECT_EQ(stream.GetCapacity(), c.capacity) << c.size;
  }
}

// The block grows apart from the reported capacity: whatever the steps, the
// bytes read back are the bytes written, a gap left by a write past the end
// reads as zeros, and a shrunk stream keeps its head.
TEST_F(KfRichStringsTest, MemoryStreamKeepsWhatWasWritten) {
  enum Op { kWrite, kSeek, kSize };
  struct Step {
    Op op;
    Int64 value;  // bytes to write, position or size
  };
  // The first three writes add up to 5701 bytes, so the seek to 9000 leaves a gap of 3299 bytes
  // and the next write makes the size 9003. The 0x1FFF0 bytes after it carry the size over the
  // first step of 0x20000. Later steps overwrite inside the data, shrink it and start again from
  // nothing.
  const Step steps[] = {{kWrite, 1},      {kWrite, 700},     {kWrite, 5000},   {kSeek, 9000},  {kWrite, 3},
                        {kWrite, 0x1FFF0}, {kSize, 0x10000},  {kWrite, 0x30000}, {kSeek, 12},    {kWrite, 40},
                        {kSize, 0x30001},  {kSeek, 0x60000},  {kWrite, 10},     {kSize, 100},   {kWrite, 0x21000},
                        {kSize, 0},        {kWrite, 0x20000}, {kWrite, 1}};
  TkfRichMemoryStream stream;
  std::string expected;
  Int64 position = 0;
  char next = 1;
  for (const Step& s : steps) {
    switch (s.op) {
      case kWrite: {
        std::string bytes(static_cast<std::size_t>(s.value), '\0');
        // The pattern runs 10, 73, 2 (514 cut to a byte) and goes on from one write to the next,
        // so data put in the wrong place shows up.
        for (char& c : bytes) c = next = static_cast<char>(next * 7 + 3);
        ASSERT_EQ(stream.Write(bytes.data(), static_cast<Integer>(bytes.size())), s.value);
        // The gap has to be filled first, because replace throws when its position is past the
        // end. Replace then overwrites what is there and appends the rest.
        if (position > static_cast<Int64>(expected.size())) expected.resize(static_cast<std::size_t>(position), '\0');
        expected.replace(static_cast<std::size_t>(position), bytes.size(), bytes);
        position += s.value;
        break;
      }
      case kSeek:
        stream.SetPosition(s.value);
        position = s.value;
        break;
      case kSize:  // only shrinks: grown bytes are undefined
        ASSERT_LE(s.value, static_cast<Int64>(expected.size()));
        stream.SetSize(s.value);
        expected.resize(static_cast<std::size_t>(s.value), '\0');
        // Shrinking can move the position, so the model takes over the one the stream reports.
        position = stream.GetPosition();
        break;
    }
    // This must stop the test on a mismatch, since the comparison below reads expected.size()
    // bytes straight from the stream's memory.
    ASSERT_EQ(stream.GetSize(), static_cast<Int64>(expected.size()));
    // Adding 0x1FFFF and clearing the low 17 bits rounds up: 9003 gives 0x20000, and 0 stays 0.
    EXPECT_EQ(stream.GetCapacity(), (stream.GetSize() + 0x1FFFF) & ~Int64{0x1FFFF});
    if (!expected.empty()) {
      ASSERT_EQ(std::string(static_cast<const char*>(stream.GetMemory()), expected.size()), expected) << s.value;
    }
  }
  // A stream loaded from another holds its bytes.
  TkfRichMemoryStream copy;
  // The source is not rewound here, yet the copy must hold all of it and not just what follows the
  // position.
  copy.LoadFromStream(&stream);
  EXPECT_EQ(std::string(static_cast<const char*>(copy.GetMemory()), static_cast<std::size_t>(copy.GetSize())),
            expected);
}

// ---- streams

TEST_F(KfRichStringsTest, StreamedContentIsRichOrPlain) {
  struct Case {
    std::string bytes;
    bool selection;
    bool plainText;
    const char16_t* text;
    bool bold;  // the first character
  };
  // Some literals are split before an "e" because a hex escape takes in all hex digits that follow
  // it. The bytes FC DF are not valid UTF-8 and so fall to the ANSI code page, while D0 A1 D1 8A
  // decode as two Cyrillic letters.
  const Case cases[] = {
      {"{\\rtf1 {\\b fett} normal}", false, false, u"fett normal", true},
      // Not rich text: taken as plain text.
      {"{\\rtx kein rtf}", false, false, u"{\\rtx kein rtf}", false},
      {"\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e", false, true, u"Grüße", false},
      // Text as a text file is read: UTF-8 without a mark, else the ANSI code page.
      {"Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xF0\x9F\x98\x80", false, true, u"Zażółć 😀", false},
      {"Gr\xFC\xDF" "e", false, true, u"Grüße", false},
      {"{\\rtx \xD0\xA1\xD1\x8A", false, false, u"{\\rtx Съ", false},
      {"\xD0\xA1\xD1\x8A", true, true, u"Съalt", false},
      {"{\\rtf1 {\\b fett}}", true, false, u"fettalt", true},
  };
  for (const Case& c : cases) {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->GetLines()->SetText(u"alt");
    // With the caret before "alt", streaming into the selection puts the new text in front, as in
    // "fettalt". Without the selection flag the old text is replaced.
    edit->SetSelStart(0);
    edit->SetPlainText(c.plainText);
    TMemoryStream stream;
    stream.WriteBuffer(c.bytes.data(), static_cast<Integer>(c.bytes.size()));
    stream.SetPosition(0);
    edit->StreamInRichText(&stream, c.selection);
    EXPECT_EQ(Plain(edit), c.text) << c.bytes;
    SelectRange(edit, 0, 1);
    EXPECT_EQ(edit->GetSelAttributes()->GetStyle().Contains(fsBold), c.bold) << c.bytes;
    delete edit;
  }
}

TEST_F(KfRichStringsTest, SelectionRichTextGoesOutAndIn) {
  auto* edit = Make<TkfCustomRichEdit>();
  LoadRtf(edit, "{\\rtf1 eins {\\i zwei} drei}");
  // The end is exclusive: in "eins zwei drei" the range 5 to 9 is exactly "zwei".
  SelectRange(edit, 5, 9);
  TMemoryStream part;
  edit->GetRTFSelection(&part);
  // An empty selection at the start makes the next call insert instead of replacing text.
  SelectRange(edit, 0, 0);
  // The stream is handed on as GetRTFSelection left it, so one of the two calls has to see to the
  // position.
  edit->PutRTFSelection(&part);
  EXPECT_EQ(Plain(edit), u"zweieins zwei drei");
  SelectRange(edit, 0, 4);
  EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsItalic));
  EXPECT_EQ(edit->GetRTFText().rfind("{\\rtf", 0), 0u);
}

TEST_F(KfRichStringsTest, BitmapGoesInAsAPicture) {
  auto* edit = Make<TkfCustomRichEdit>();
  TBitmap bitmap;
  bitmap.SetWidth(1);
  bitmap.SetHeight(1);
  edit->InsertBitmap(&bitmap);
  const std::string rtf = edit->GetRTFText();
  EXPECT_NE(rtf.find("\\pict"), std::string::npos) << rtf;
  // The picture stands in the text as a single character.
  EXPECT_EQ(edit->GetTextLen(), 1);
}

// ---- form data

TEST_F(KfRichStringsTest, FormDataHoldsTheExactRichText) {
  for (bool empty : {false, true}) {
    auto edit = Loose();
    if (!empty) LoadRtf(edit.get(), "{\\rtf1 {\\b Fett} und \\u252?berall}");
    const std::string form = TextForm(edit.get());
    EXPECT_NE(form.find("RichEditVersion = 2"), std::string::npos) << form;
    // The content is there once, as rich text.
    EXPECT_EQ(form.find("Lines."), std::string::npos) << form;
    EXPECT_EQ(form.find("Caption"), std::string::npos) << form;
    const std::string data = BinaryProperty(form, "Data");
    ASSERT_GE(data.size(), 4u) << form;
    std::int32_t size = 0;
    // The property is a 32-bit byte count followed by that many bytes of RTF. An empty control
    // still writes the count, as 0, with nothing after it.
    std::memcpy(&size, data.data(), 4);
    EXPECT_EQ(static_cast<std::size_t>(size), data.size() - 4) << empty;
    if (empty) {
      EXPECT_EQ(size, 0);
      continue;
    }
    EXPECT_EQ(data.substr(4), edit->GetRTFText());
    auto back = Loose();
    ReadTextForm(form, back.get());
    EXPECT_EQ(back->GetRichEditVersion(), 2);
    EXPECT_EQ(Plain(back.get()), u"Fett und überall");
    SelectRange(back.get(), 0, 4);
    EXPECT_TRUE(back->GetSelAttributes()->GetStyle().Contains(fsBold));
  }
}

TEST_F(KfRichStringsTest, DataLongerThanTheFormHoldsIsRefused) {
  auto edit = Loose();
  LoadRtf(edit.get(), "{\\rtf1 Inhalt}");
  std::string form = TextForm(edit.get());
  const std::string data = BinaryProperty(form, "Data");
  // The size word claims one byte more than follows.
  std::string damaged = data;
  // With 16 bytes of RTF after the size word, the word would now say 17.
  const std::int32_t claimed = static_cast<std::int32_t>(data.size() - 4 + 1);
  std::memcpy(damaged.data(), &claimed, 4);
  const std::size_t at = form.find("Data = {");
  const std::size_t end = form.find('}', at);
  // The replaced length includes the closing brace, which the new text brings along itself.
  form.replace(at, end - at + 1, "Data = {" + Hex(damaged) + "}");
  auto back = Loose();
  EXPECT_THROW(ReadTextForm(form, back.get()), EReadError);
  // The refusal must come before any of the short data reaches the control.
  EXPECT_EQ(Plain(back.get()), u"");
}

TEST_F(KfRichStringsTest, OldFormsWithRichTextLinesShowItFormatted) {
  auto back = Loose();
  // Neither string is complete RTF by itself; only the two joined make a document, and the break
  // between them adds no line to the text.
  ReadTextForm(
      "object Edit1: TkfCustomRichEdit\n"
      "  Lines.Strings = (\n"
      "    '{\\rtf1 {\\b alt}'\n"
      "    ' und neu}')\n"
      "end\n",
      back.get());
  // The form names no version, so the control reports 1, whereas the forms written above carry 2.
  EXPECT_EQ(back->GetRichEditVersion(), 1);
  EXPECT_FALSE(back->GetPlainText());
  EXPECT_EQ(Plain(back.get()), u"alt und neu");
  SelectRange(back.get(), 0, 3);
  EXPECT_TRUE(back->GetSelAttributes()->GetStyle().Contains(fsBold));
}

}  // namespace
