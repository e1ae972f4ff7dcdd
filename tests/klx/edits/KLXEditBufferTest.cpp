// The gap buffers of the edit's text and prefix widths against a plain
// string and a plain width table, through long runs of random edits at
// random places, and at the edges.
#include "klx/edits/KLXEditBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Character i is (i % 5) + 1 pixels wide.
int WidthOf(Char c) { return c % 5 + 1; }

std::vector<int> Prefixes(const String& s) {
  std::vector<int> w(s.size() + 1, 0);
  for (std::size_t i = 0; i < s.size(); ++i) w[i + 1] = w[i] + WidthOf(s[i]);
  return w;
}

std::vector<int> Running(const String& s) {
  std::vector<int> w = Prefixes(s);
  w.erase(w.begin());
  return w;
}

TEST(KLXEditBuffer, RandomEditsKeepTextAndWidthsAsAPlainCopyDoes) {
  std::mt19937 rnd(7);
  String plain = u"Hello";
  TKLXEditText text(plain);
  TKLXPrefixWidths widths;
  widths.Assign(Prefixes(plain));
  for (int step = 0; step < 4000; ++step) {
    const std::size_t pos = rnd() % (plain.size() + 1);
    if (rnd() % 3 != 0 || plain.empty()) {
      // Mostly short runs, now and then one that makes the buffer grow.
      String s(rnd() % 9 == 0 ? 100 + rnd() % 200 : 1 + rnd() % 4, u'a');
      for (Char& c : s) c = Char(u'a' + rnd() % 26);
      plain.insert(pos, s);
      text.insert(pos, s);
      widths.Insert(pos, Running(s));
    } else {
      const std::size_t n = rnd() % (plain.size() - std::min(pos, plain.size()) + 1);
      plain.erase(pos, n);
      text.erase(pos, n);
      widths.Erase(pos, n);
    }
    ASSERT_EQ(text.size(), plain.size()) << "step " << step;
    // The whole string, read now and then, follows the edits in between.
    if (rnd() % 5 == 0) {
      ASSERT_EQ(text.Whole(), plain) << "step " << step;
    }
    if (step % 97 == 0 || step > 3990) {
      ASSERT_EQ(text.str(), plain) << "step " << step;
      ASSERT_TRUE(text == plain);
      const std::vector<int> expect = Prefixes(plain);
      ASSERT_EQ(widths.size(), expect.size());
      for (std::size_t i = 0; i < expect.size(); ++i) ASSERT_EQ(widths[i], expect[i]) << "step " << step << " at " << i;
      const std::size_t from = rnd() % (plain.size() + 1);
      ASSERT_EQ(text.substr(from, 7), plain.substr(from, 7));
    }
  }
}

TEST(KLXEditBuffer, EdgesBehaveAsTheStandardString) {
  TKLXEditText text(u"abc");
  EXPECT_THROW(text.substr(4), std::out_of_range);
  EXPECT_EQ(text.substr(3), u"");
  EXPECT_EQ(text.substr(1, 100), u"bc");
  text.erase(1, 100);
  EXPECT_EQ(text.str(), u"a");
  text.insert(0, u"xy");
  text.insert(3, u"z");
  EXPECT_EQ(text.str(), u"xyaz");
  EXPECT_FALSE(text == u"xya");
  EXPECT_TRUE(u"xyaz" == text);
  Char out[4];
  text.CopyTo(1, 3, out);
  EXPECT_EQ(String(out, 3), u"yaz");
  text = String();
  EXPECT_TRUE(text.empty());
}

}  // namespace
