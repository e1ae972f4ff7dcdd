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

// \uN: a code beyond 16 bits stands for nothing and leaves its fallback as
// the text; the fallback count ends with the group; \_ never breaks.
TEST(RtfReader, UnicodeCharactersAndTheirFallbacks) {
  struct Case {
    const char* rtf;
    String text;
  } cases[] = {
      {R"({\rtf1 {\u915}W})", u"\x393W"},
      {R"({\rtf1 {\uc2\u915?}WX})", u"\x393WX"},
      {R"({\rtf1 \uc2\u915?XY})", u"\x393Y"},
      {R"({\rtf1 \u9999999999999999999? x})", u"? x"},
      {R"({\rtf1 \u70000?x})", u"?x"},
      {R"({\rtf1 \u65536?x})", u"?x"},
      {R"({\rtf1 \u-40000?x})", u"?x"},
      {R"({\rtf1 \u65535?x})", u"\xFFFFx"},
      {R"({\rtf1 \u-32768?x})", u"\x8000x"},
      {R"({\rtf1 non\_breaking\~space})", u"non\x2011" u"breaking\xA0space"},
      // A symbol word is one fallback character.
      {R"({\rtf1 \u8212\emdash x})", u"\x2014x"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.rtf;
}

// Bytes of text are read in the code page of their font's character set or
// own code page, else in the document's; double-byte code pages take trail
// bytes that look like braces or a backslash (escaped, as writers write them).
TEST(RtfReader, CodePagesOfTheDocumentAndTheFonts) {
  struct Case {
    const char* rtf;
    String text;
  } cases[] = {
      {R"({\rtf1\ansi\ansicpg1250{\fonttbl{\f0\fcharset238 Arial;}}\f0 Za\'bf\'f3\'b3\'e6 ja\'9f\'f1})",
       u"Zażółć jaźń"},
      {R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0 Arial;}}\f0 \'d1\'fa\'e5\'f8\'fc})", u"Съешь"},
      {R"({\rtf1\ansi\ansicpg1253 \'f8\'f5\'f7\'de})", u"ψυχή"},
      // The font's set wins over the document's code page, ANSI being 1252.
      {R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset161 Greek;}}\f0 \'fc{\f1 \'e1}\'fc})",
       u"üαü"},
      // The default set, a symbol set and a set unknown to us: the document's code page.
      {R"({\rtf1\ansicpg1251{\fonttbl{\f0\fcharset1 A;}{\f1\fcharset2 S;}{\f2\fcharset99 U;}}\f0\'e0{\f1\'e0}\f2\'e0})",
       u"ааа"},
      // \cpg wins over the set, in either order.
      {R"({\rtf1{\fonttbl{\f0\cpg1251\fcharset0 A;}{\f1\fcharset0\cpg1253 B;}}\f0\'e1\f1\'e1})", u"бα"},
      // The default font's set until another font, again after \plain, and after a group.
      {R"({\rtf1\deff1{\fonttbl{\f0\fcharset0 A;}{\f1\fcharset204 C;}}\'e0{\f0\'e0}\'e0\f0\'e0\plain\'e0})",
       u"аàаàа"},
      {R"({\rtf1\ansi\ansicpg932{\fonttbl{\f0\fcharset128 M;}}\f0 \'93\'fa\'96\'7b\'83\'5c\'95\'5c{}\'82\'a0})",
       u"日本ソ表あ"},
      {R"({\rtf1\ansi\ansicpg936 \'d6\'d0\'ce\'c4})", u"中文"},
      {R"({\rtf1\ansi\ansicpg949 \'c7\'d1\'b1\'db})", u"한글"},
      {R"({\rtf1\ansi\ansicpg950 \'a4\'a4\'a4\'e5})", u"中文"},
      // A double-byte fallback counts its bytes.
      {R"({\rtf1\ansicpg932\uc2\u26085\'93\'fa\u26412\'96\'7b ok})", u"日本 ok"},
      // A lone lead byte and a byte the code page lacks: U+FFFD; an unknown code page: 1252.
      {R"({\rtf1\ansicpg932 a\'93})", u"a\xFFFD"},
      {R"({\rtf1\ansicpg1253 \'aa})", u"\xFFFD"},
      {R"({\rtf1\ansicpg77777 \'fc})", u"ü"},
      // Mac Roman as the Macintosh has it, by the document's set or a font's.
      {R"({\rtf1\mac \'c6\'f0\'a5})", u"\x2206\xF8FF\x2022"},
      {R"({\rtf1\ansi{\fonttbl{\f0\fcharset77 M;}}\f0 \'c6})", u"\x2206"},
      // Symbols are characters, not bytes of the code page.
      {R"({\rtf1\ansicpg932 \bullet\~\emdash})", u"\x2022\xA0\x2014"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.rtf;
}

TEST(RtfReader, PlainText) {
  EXPECT_EQ(RtfToPlainText(R"({\rtf1 Zeile\par {\i zwei}\line drei\tab vier})"), u"Zeile\r\nzwei\r\ndrei\tvier");
  EXPECT_EQ(RtfToPlainText(R"({\rtf1 Ende\)"), u"Ende");
  EXPECT_TRUE(IsRtf("{\\RTF1"));
  EXPECT_FALSE(IsRtf("{\\rt"));
}

}  // namespace
