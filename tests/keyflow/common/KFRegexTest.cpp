// Regular-expression checks with the library present and missing.
#include "keyflow/common/KFRegex.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

namespace {

// Runs the regular-expression calls once with the library out of reach and once with it present.
// The fixture frees the library before and after each test, so a test starts with nothing loaded
// and its own ORV_LIBRARY_PATH decides the outcome. Message boxes are answered with IDOK and their
// texts are collected in Messages for the tests to check.
class KFRegex : public ::testing::Test {
 protected:
  void SetUp() override {
    kfFreeRegexLibrary();
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
  }
  void TearDown() override {
    // The answerer captures this, so it has to go before the fixture object does.
    SetModalAnswerer(nullptr);
    unsetenv("ORV_LIBRARY_PATH");
    kfFreeRegexLibrary();
  }
  std::vector<String> Messages;
};

TEST_F(KFRegex, MissingLibraryAnswersFalseAndTellsOnce) {
  unsetenv("ORV_LIBRARY_PATH");
  EXPECT_FALSE(kfRegexMatch(u"[0-9]+", false, u"123"));
  // Without the library even an empty value fails, although it passes every mask once the library
  // is loaded.
  EXPECT_FALSE(kfRegexMatch(u"x", false, u""));
  EXPECT_FALSE(kfRegexSyntaxValid(u"[0-9]+"));
  // Three failed calls leave a single message.
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0], u"Unable to load KFREGEX.DLL for regular expression support.");
}

TEST_F(KFRegex, MatchesWholeValues) {
  setenv("ORV_LIBRARY_PATH", KFREGEX_DIR, 1);
  struct Case {
    const char* pattern;
    bool ignoreCase;
    const char* value;
    bool match;
  } cases[] = {
      {"[0-9]+", false, "123", true},
      {"[0-9]+", false, "12a", false},
      {"[A-Z]{2}-\\d{3}", false, "ab-123", false},
      {"[A-Z]{2}-\\d{3}", true, "ab-123", true},
      {"ÄPFEL", true, "äpfel", true},
      {"\\w+", false, "Grüße", true},
      {"never", false, "", true},  // an empty value passes every mask
      {"(", false, "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kfRegexMatch(S(c.pattern), c.ignoreCase, S(c.value)), c.match) << c.pattern << " / " << c.value;
  EXPECT_TRUE(kfRegexSyntaxValid(u"^\\S+@\\S+$"));
  EXPECT_FALSE(kfRegexSyntaxValid(u"(["));
  // The malformed patterns above only answer false; they bring up no message.
  EXPECT_TRUE(Messages.empty());
}

}  // namespace
