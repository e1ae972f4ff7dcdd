#include <gtest/gtest.h>

#include "platform/rtl/RtlString.h"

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
  EXPECT_EQ(Utf8ToString("\xC0\x80"), (String{0xFFFD}));  // overlong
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
