#include <gtest/gtest.h>

#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/TextBytes.h"
#include "tests/support/RunCommand.h"
#include "tests/support/UserLocale.h"

TEST(AnsiCodePage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(StringToAnsi(AnsiToString(all)), all);
}

TEST(AnsiCodePage, MapsTheHighRangeAndReplacesWhatItLacks) {
  struct Case {
    const char* utf8;
    std::string ansi;
  } cases[] = {
      {"€", "\x80"},
      {"Straße", "Stra\xDF" "e"},
      {"ÄÖÜäöü", "\xC4\xD6\xDC\xE4\xF6\xFC"},
      {"„x“", "\x84x\x93"},
      {"Ω", "?"},
      {"😀", "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StringToAnsi(S(c.utf8)), c.ansi) << c.utf8;
  }
}

TEST(Utf8, RoundTripsAndReplacesMalformedInput) {
  const std::string text = "Grüße € 😀";
  EXPECT_EQ(StringToUtf8(Utf8ToString(text)), text);
  EXPECT_EQ(Utf8ToString("😀").size(), 2u);  // a surrogate pair
  EXPECT_EQ(Utf8ToString("a\xC3"), (String{u'a', 0xFFFD}));
  EXPECT_EQ(Utf8ToString("\xC0\x80"), (String{0xFFFD, 0xFFFD}));  // overlong: no valid sequence starts so
  EXPECT_EQ(StringToUtf8(String{0xD800}), "\xEF\xBF\xBD");
  // ASCII runs are passed over by words: a character beyond ASCII, or a
  // malformed byte, at any place of a run and its last word.
  for (std::size_t at = 0; at <= 20; ++at) {
    const std::string run = std::string(at, 'a') + "ł" + std::string(20 - at, 'b') + "Жд東🙂";
    EXPECT_EQ(StringToUtf8(Utf8ToString(run)), run) << at;
    const String bad = Utf8ToString(std::string(at, 'a') + "\xFF" + std::string(20 - at, 'b'));
    EXPECT_EQ(bad.size(), 21u) << at;
    EXPECT_EQ(bad[at], 0xFFFD) << at;
  }
}

TEST(AnsiCodePage, FollowsTheLanguageOfTheLocale) {
  const std::pair<const char*, int> cases[] = {
      {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},        {"bg_BG.utf8", 1251}, {"be_BY", 1251},
      {"mk_MK", 1251},       {"sr_RS", 1251},        {"sr_RS@latin", 1250}, {"pl_PL.UTF-8", 1250},
      {"cs_CZ", 1250},       {"sk", 1250},           {"hu_HU", 1250},       {"sl_SI", 1250},
      {"hr_HR", 1250},       {"ro_RO", 1250},        {"sq_AL", 1250},       {"de_DE.UTF-8", 1252},
      {"en_US", 1252},       {"fr_FR@euro", 1252},   {"es", 1252},          {"nb_NO", 1252},
      {"fi_FI", 1252},       {"el_GR", 1253},        {"tr_TR", 1254},       {"az_AZ", 1254},
      {"he_IL", 1255},       {"ar_EG", 1256},        {"fa_IR", 1256},       {"ur_PK", 1256},
      {"et_EE", 1257},       {"lv_LV", 1257},        {"lt_LT", 1257},       {"vi_VN", 1258},
      {"th_TH", 874},        {"ja_JP.UTF-8", 932},   {"zh_CN.UTF-8", 936},  {"zh_SG", 936},
      {"zh_TW.UTF-8", 950},  {"zh_HK", 950},         {"ko_KR.UTF-8", 949},  {"C", 1252},
      {"POSIX", 1252},       {"C.UTF-8", 1252},      {"", 1252},            {"xx_YY", 1252},
  };
  for (const auto& [locale, codePage] : cases) EXPECT_EQ(AnsiCodePageOfLocale(locale), codePage) << locale;

  // Until set, the code page is read from the locale variables.
  {
    TUserLocale russian("ru_RU.UTF-8");
    EXPECT_EQ(AnsiCodePage(), 1251);
  }
}

// Texts of three languages in the code page of each language, and what
// another code page makes of them; the double-byte code pages convert whole
// texts and give '?' where they lack a character.
TEST(AnsiCodePage, ConvertsInTheCodePageOfTheLanguage) {
  struct Case {
    const char* locale;
    const char* utf8;
    std::string ansi;
  } cases[] = {
      {"pl_PL.UTF-8", "Zażółć gęślą jaźń", "Za\xBF\xF3\xB3\xE6 g\xEA\x9C" "l\xB9 ja\x9F\xF1"},
      {"ru_RU.UTF-8", "Съешь же ещё", "\xD1\xFA\xE5\xF8\xFC \xE6\xE5 \xE5\xF9\xB8"},
      {"de_DE.UTF-8", "Größe € „x“", "Gr\xF6\xDF" "e \x80 \x84x\x93"},
      {"de_DE.UTF-8", "Łódź", "?\xF3" "d?"},
      {"ru_RU.UTF-8", "Größe", "Gr??e"},
      {"el_GR", "Αθήνα", "\xC1\xE8\xDE\xED\xE1"},
      {"ja_JP.UTF-8", "東京ｱ", "\x93\x8C\x8B\x9E\xB1"},
      {"zh_TW.UTF-8", "台北 Ω", "\xA5\x78\xA5\x5F \xA3\x5B"},
      {"ko_KR.UTF-8", "서울 ä", "\xBC\xAD\xBF\xEF ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.utf8);
    TUserLocale user(c.locale);
    EXPECT_EQ(StringToAnsi(S(c.utf8)), c.ansi);
    if (c.ansi.find('?') == std::string::npos) {
      EXPECT_EQ(AnsiToString(c.ansi), S(c.utf8));
    }
  }
  // Every byte of every single-byte code page comes back from its character.
  for (const char* locale : {"pl_PL", "ru_RU", "de_DE", "el_GR", "tr_TR", "he_IL", "ar_EG", "lt_LT", "vi_VN", "th_TH"}) {
    TUserLocale user(locale);
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(StringToAnsi(AnsiToString(all)), all) << locale;
    for (int b = 0x80; b < 0x100; ++b) EXPECT_EQ(CharToAnsi(AnsiToChar(static_cast<unsigned char>(b))), b) << locale;
  }
}

// Mac Roman, byte by byte, as python3's mac_roman codec has it ("∆" is the
// increment sign, 0xF0 the private character of the maker's logo), and back.
TEST(MacRoman, EveryByteReadsAsPythonReadsIt) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string python;
  ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)).decode(\"mac_roman\")"
                         ".encode(\"utf-16-le\"))'",
                         python));
  ASSERT_EQ(python.size(), 512u);
  for (int b = 0; b < 256; ++b) {
    const Char expected = static_cast<Char>(static_cast<unsigned char>(python[2 * b]) |
                                            static_cast<unsigned char>(python[2 * b + 1]) << 8);
    EXPECT_EQ(CodePageToChar(static_cast<unsigned char>(b), kMacRomanCodePage), expected) << b;
    EXPECT_EQ(CharToCodePage(expected, kMacRomanCodePage), b) << b;
  }
  EXPECT_EQ(StringToCodePage(CodePageToString(all, kMacRomanCodePage), kMacRomanCodePage), all);
  EXPECT_EQ(CodePageToChar(0xC6, kMacRomanCodePage), 0x2206);
}

// Short UTF-8 texts with a bad byte or a broken sequence read as UTF-8, each
// bad part as one U+FFFD where python3's decode(errors='replace') has one,
// in every user's language; texts with nothing valid beyond ASCII stay in
// the code page.
TEST(TextBytes, NearlyValidUtf8ReadsAsOtherReadersReadIt) {
  const std::string utf8Cases[] = {
      "\xC5\x81\xC3\xB3" "d\xC5\xBA;\xB3x",  // "Łódź;" and a Polish code-page byte
      "g\xC3\xBCltig \xFF",
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\xD0",  // cut in its last character
      "\xE2\x82x \xC3\xA4",                                      // a cut euro sign
      "\xF0\x9F\x99x \xF0\x9F\x99\x82",                         // a cut emoji before a whole one
      std::string(2000, 'a') + "\xC3\xA4\xFC",
  };
  for (const char* locale : {"pl_PL.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8"}) {
    TUserLocale user(locale);
    for (const std::string& bytes : utf8Cases) {
      SCOPED_TRACE(std::string(locale) + " " + bytes.substr(0, 40));
      std::string python;
      std::string hex;
      for (unsigned char b : bytes) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
      ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1])"
                             ".decode(\"utf-8\", errors=\"replace\").encode(\"utf-8\"))' " + hex,
                             python));
      TTextBytesEncoding kind = TTextBytesEncoding::Ansi;
      EXPECT_EQ(StringToUtf8(DecodeTextBytes(bytes, &kind)), python);
      EXPECT_EQ(kind, TTextBytesEncoding::Utf8);
    }
  }
  // Surrogates, overlong forms, values past U+10FFFF and bytes no form has,
  // each bad part one U+FFFD as python3 reads them (too many for a text file
  // to read as UTF-8: the decoder alone).
  std::string python;
  ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1])"
                         ".decode(\"utf-8\", errors=\"replace\").encode(\"utf-8\"))' "
                         "eda08020c3a420c0af20e080af20f490808020f888808080",
                         python));
  EXPECT_EQ(StringToUtf8(Utf8ToString("\xED\xA0\x80 \xC3\xA4 \xC0\xAF \xE0\x80\xAF \xF4\x90\x80\x80 \xF8\x88\x80\x80\x80")),
            python);
  TUserLocale polish("pl_PL.UTF-8");
  EXPECT_EQ(StringToUtf8(DecodeTextBytes("abc \xB3\xF3")), "abc łó");
}

// Short upper-case words of a code page whose bytes hold as many valid UTF-8
// sequences as bad ones, each sequence decoding to a character of no script
// the user writes in ("ВСЁ" holds D1 A8, U+0468): they read in the code page,
// as python3's codec of that code page reads them.
TEST(TextBytes, ShortCodePageWordsReadInTheCodePage) {
  struct Case {
    const char* locale;
    const char* encoding;
    const char* words;  // UTF-8, parted by blanks
  } cases[] = {
      {"ru_RU.UTF-8", "cp1251", "ВСЁ ЕЩЁ ЛЁД ЁЖ ЧЁРТ"},
      {"pl_PL.UTF-8", "cp1250", "ŻÓŁW GĘŚLĄ ŁÓDŹ ŹLE"},
  };
  for (const Case& c : cases) {
    TUserLocale user(c.locale);
    std::string words = c.words;
    for (size_t at = 0; at < words.size();) {
      const size_t end = std::min(words.find(' ', at), words.size());
      const std::string word = words.substr(at, end - at);
      at = end + 1;
      SCOPED_TRACE(std::string(c.locale) + " " + word);
      std::string bytes, python;
      ASSERT_TRUE(RunCommand(std::string("/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode(\"") +
                                 c.encoding + "\"))' '" + word + "'",
                             bytes));
      ASSERT_TRUE(RunCommand(std::string("/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(sys.argv[1])"
                                         ".decode(\"") + c.encoding + "\").encode(\"utf-8\"))' " + [&] {
                               std::string hex;
                               for (unsigned char b : bytes) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
                               return hex;
                             }(),
                             python));
      TTextBytesEncoding kind = TTextBytesEncoding::Utf8;
      EXPECT_EQ(StringToUtf8(DecodeTextBytes(bytes, &kind)), python);
      EXPECT_EQ(kind, TTextBytesEncoding::Ansi);
    }
  }
}

// Files python3 writes in a Polish, Russian and German user's code page read
// as that user reads them; a UTF-8 file with one bad byte still reads as
// UTF-8 (the byte as U+FFFD), while a code-page file whose bytes hold a
// valid UTF-8 sequence or two by chance stays in the code page.
TEST(TextBytes, ReadsTheCodePageOfTheUserAndNearlyValidUtf8) {
  struct Case {
    const char* locale;
    const char* pythonEncoding;  // python3 writes the text so; none: `bytes` as given
    std::string bytes;
    const char* text;  // UTF-8
    TTextBytesEncoding kind;
  } cases[] = {
      {"pl_PL.UTF-8", "cp1250", "", "Zażółć gęślą jaźń;Łódź;Kraków", TTextBytesEncoding::Ansi},
      {"ru_RU.UTF-8", "cp1251", "", "Съешь же ещё этих мягких французских булок;Вёдра", TTextBytesEncoding::Ansi},
      {"de_DE.UTF-8", "cp1252", "", "Größe;Grüße aus Köln;Maß", TTextBytesEncoding::Ansi},
      {"ru_RU.UTF-8", "utf-8", "", "Съешь же ещё;Größe", TTextBytesEncoding::Utf8},
      {"de_DE.UTF-8", nullptr, "g\xC3\xBCltig \xFF kaputt \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       "gültig \xEF\xBF\xBD kaputt Привет", TTextBytesEncoding::Utf8},
      {"pl_PL.UTF-8", nullptr, "g\xC3\xBCltig \xFF kaputt \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       "gültig \xEF\xBF\xBD kaputt Привет", TTextBytesEncoding::Utf8},
      // "Вё" in Windows-1251 is C2 B8, a valid UTF-8 sequence.
      {"ru_RU.UTF-8", nullptr, "\xC2\xB8\xE4\xF0\xE0", "Вёдра", TTextBytesEncoding::Ansi},
      {"de_DE.UTF-8", nullptr, "nur ASCII", "nur ASCII", TTextBytesEncoding::Ansi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.text);
    std::string bytes = c.bytes;
    if (c.pythonEncoding) {
      std::string out;
      ASSERT_TRUE(RunCommand(std::string("/usr/bin/python3 -c 'import sys; sys.stdout.buffer.write(sys.argv[1].encode(\"") +
                                 c.pythonEncoding + "\"))' '" + c.text + "'",
                             out))
          << out;
      bytes = out;
    }
    TUserLocale user(c.locale);
    TTextBytesEncoding kind = TTextBytesEncoding::Utf16BE;
    EXPECT_EQ(StringToUtf8(DecodeTextBytes(bytes, &kind)), c.text);
    EXPECT_EQ(kind, c.kind);
    // Written back in the form it was read, python3 reads the same text.
    if (c.pythonEncoding && kind == TTextBytesEncoding::Ansi) {
      EXPECT_EQ(StringToAnsi(S(c.text)), bytes);
    }
  }
}
