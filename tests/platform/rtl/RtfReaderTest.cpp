// The rich-text reader: what a handler sees, and the plain-text conversion.
#include "platform/rtl/RtfReader.h"

#include <gtest/gtest.h>

namespace {

// Records the events as one line of text: [ ] for groups, \word[param] for
// control words, the text as it is.
class TRecorder : public TRtfHandler {
 public:
  void GroupStart() override { Log += u"["; }
  void GroupEnd() override { Log += u"]"; }
  void ControlWord(std::string_view word, bool hasParam, long param) override {
    Log += u"\\" + AnsiToString(std::string(word));
    if (hasParam) Log += AnsiToString(std::to_string(param));
  }
  void Text(const String& text) override { Log += text; }
  String Log;
};

String Events(const char* rtf) {
  TRecorder r;
  ReadRtf(rtf, r);
  return r.Log;
}

TEST(RtfReader, HandlerSeesGroupsWordsAndDecodedText) {
  struct Case {
    const char* rtf;
    String log;
  } cases[] = {
      {R"({\rtf1\ansi{\b fett}\par x})", u"[\\rtf1\\ansi[\\bfett]\\parx]"},
      {R"({\rtf1{\fonttbl{\f0 Arial;}}\fs-20 a})", u"[\\rtf1\\fs-20a]"},
      {R"({\rtf1 \'e4\u8364?\uc0\u65 b})", S("[\\rtf1ä€Ab]")},
      {R"({\rtf1 a\bin3 {}x\b b})", u"[\\rtf1a\\bb]"},
      {R"({\rtf1 {\*\unknown {deep}}c})", u"[\\rtf1c]"},
      {R"({\rtf1 x}trailing)", u"[\\rtf1x]"},
      {R"({\rtf1 \u-4064?})", u"[\\rtf1\xF020]"},
      // A group is told with its first word or text (or its end), once, outermost first.
      {R"({\rtf1 {{{x}}{}{\b}}})", u"[\\rtf1[[[x]][][\\b]]]"},
      {R"({\rtf1 {{a{\*\d {b}}c}{{\*\e}d}}})", u"[\\rtf1[[ac][d]]]"},
  };
  for (const auto& c : cases) EXPECT_EQ(Events(c.rtf), c.log) << c.rtf;
}

// Skipped groups come whole, the outermost of a nest only, in document order.
TEST(RtfReader, SkippedGroupsComeWhole) {
  class TKeeper : public TRtfHandler {
   public:
    void Text(const String& text) override { Log += StringToUtf8(text); }
    void SkippedGroup(std::string_view raw) override { Log += "<" + std::string(raw) + ">"; }
    std::string Log;
  };
  struct Case {
    const char* rtf;
    const char* log;
  } cases[] = {
      {R"({\rtf1{\fonttbl{\f0 A;}}x{\*\unk {n}}y})", R"(<{\fonttbl{\f0 A;}}>x<{\*\unk {n}}>y)"},
      {R"({\rtf1 {\pict\bin2 }{}z})", R"(<{\pict\bin2 }{}>z)"},
      {R"({\rtf1 a{\*\x {\*\y b}}c})", R"(a<{\*\x {\*\y b}}>c)"},
      {R"({\rtf1 a{\pict 00)", "a"},
  };
  for (const auto& c : cases) {
    TKeeper k;
    ReadRtf(c.rtf, k);
    EXPECT_EQ(k.Log, c.log) << c.rtf;
  }
}

TEST(RtfReader, PlainText) {
  EXPECT_EQ(RtfToPlainText(R"({\rtf1 Zeile\par {\i zwei}\line drei\tab vier})"), u"Zeile\r\nzwei\r\ndrei\tvier");
  EXPECT_EQ(RtfToPlainText(R"({\rtf1 Ende\)"), u"Ende");
  EXPECT_EQ(RtfToPlainText(R"({\rtf1 \u9999999999999999999? x})"), String(1, Char(0xFFFF)) + u" x");
  EXPECT_TRUE(IsRtf("{\\RTF1"));
  EXPECT_FALSE(IsRtf("{\\rt"));
}

}  // namespace
