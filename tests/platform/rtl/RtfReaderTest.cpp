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
      // A broken \'hh adds nothing and leaves what follows it alone.
      {R"({\rtf1 a\'x{\b c}d})", u"[\\rtf1ax[\\bc]d]"},
      {R"({\rtf1 a\'4}b)", u"[\\rtf1a]"},
      {R"({\rtf1 a\'\'e4})", S("[\\rtf1aä]")},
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
      {R"({\rtf1 a{\*\x \'{b}}c})", R"(a<{\*\x \'{b}}>c)"},
  };
  for (const auto& c : cases) {
    TKeeper k;
    ReadRtf(c.rtf, k);
    EXPECT_EQ(k.Log, c.log) << c.rtf;
  }
}

// Every destination the reader knows is dropped with what it holds, and every
// symbol word is its one character; a word that only starts like one is neither.
TEST(RtfReader, NamedDestinationsAndSymbolWords) {
  for (const char* dest : {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "headerl",
                           "headerr", "footerl", "footerr", "object", "themedata", "listtable", "listoverridetable",
                           "xmlnstbl", "rsidtbl", "generator", "datastore", "latentstyles", "headerf", "footerf",
                           "filetbl", "revtbl", "fldinst", "nonshppict"}) {
    const std::string rtf = std::string("{\\rtf1 a{\\") + dest + " hidden{\\b deep}}b}";
    EXPECT_EQ(Events(rtf.c_str()), u"[\\rtf1ab]") << dest;
  }
  struct Case {
    const char* word;
    Char c;
  } symbols[] = {{"tab", u'\t'},        {"emdash", u'\x2014'}, {"endash", u'\x2013'},    {"bullet", u'\x2022'},
                 {"lquote", u'\x2018'}, {"rquote", u'\x2019'}, {"ldblquote", u'\x201C'}, {"rdblquote", u'\x201D'}};
  for (const auto& c : symbols) {
    const std::string rtf = std::string("{\\rtf1 a\\") + c.word + " b}";
    EXPECT_EQ(Events(rtf.c_str()), u"[\\rtf1a" + String(1, c.c) + u"b]") << c.word;
  }
  EXPECT_EQ(Events(R"({\rtf1 {\picture x}{\tabs y}})"), u"[\\rtf1[\\picturex][\\tabsy]]");
}

TEST(RtfReader, PlainText) {
  EXPECT_EQ(RtfToPlainText(R"({\rtf1 Zeile\par {\i zwei}\line drei\tab vier})"), u"Zeile\r\nzwei\r\ndrei\tvier");
  EXPECT_EQ(RtfToPlainText(R"({\rtf1 Ende\)"), u"Ende");
  EXPECT_EQ(RtfToPlainText(R"({\rtf1 \u9999999999999999999? x})"), String(1, Char(0xFFFF)) + u" x");
  EXPECT_TRUE(IsRtf("{\\RTF1"));
  EXPECT_FALSE(IsRtf("{\\rt"));
}

}  // namespace
