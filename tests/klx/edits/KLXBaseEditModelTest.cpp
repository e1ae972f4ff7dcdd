// The edit engine against a plain model: replace-all compared with a
// left-to-right replacement of a string, and keys over texts with surrogate
// pairs compared with a list of code points, on random texts and keys.
#include <random>

#include "klx/edits/KLXBaseEdit.h"
#include "platform/vcl/Dialogs.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

using KLXBaseEditModel = KLXEditTest;

// Every hit of `pat`, left to right, replaced once; text a replacement
// brings is not looked at again.
String ReplacedAll(const String& text, const String& pat, const String& rep) {
  String r;
  size_t at = 0;
  // The pattern must not be empty: find would then hit at the same place for ever. In "x-y-" with
  // "-" replaced by "--" the hits are at 1 and 3, which gives "x--" and then "y--"; the rest from
  // 4 on is empty.
  for (size_t hit; (hit = text.find(pat, at)) != String::npos; at = hit + pat.size()) r += text.substr(at, hit - at) + rep;
  return r + text.substr(at);
}

// Most replacements here contain the pattern itself, so an engine that searched its own
// replacements again would find hits without end. Both directions must give the same text as one
// pass over the original.
TEST_F(KLXBaseEditModel, ReplaceAllEndsAndReplacesEachHitOnce) {
  struct Case {
    String text, pat, rep, expected;
    TKLXSearchDirection dir;
  } cases[] = {
      {u"a", u"a", u"aa", u"aa", sdDown},
      {u"a a a", u"a", u"aa", u"aa aa aa", sdDown},
      {u"x-y-", u"-", u" -", u"x -y -", sdDown},
      {u"a", u"a", u"aa", u"aa", sdUp},
      {u"a a a", u"a", u"aa", u"aa aa aa", sdUp},
      {u"x-y-", u"-", u"--", u"x--y--", sdUp},
      {u"abab", u"ab", u"", u"", sdDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + (c.dir == sdUp ? " up" : " down"));
    TKLXCustomEdit* e = FocusedEdit(c.text);
    int questions = 0;
    // The answers turn to no at the fifth question, so that a search which keeps asking to start
    // again comes to an end and the test can fail instead of hanging.
    SetModalAnswerer([&](const TModalRequest&) { return ++questions < 5 ? IDYES : IDNO; });
    // The start has to fit the direction: the top for a pass down, the bottom for a pass up. The
    // last two arguments mean without asking, and all hits.
    EXPECT_TRUE(e->SearchAndReplace(c.pat, c.rep, c.dir == sdDown ? stTop : stBottom, true, false, c.dir, false, true));
    SetModalAnswerer(nullptr);
    EXPECT_EQ(e->GetText(), c.expected);
    // The pass ends at the end of the text: no question to start again.
    EXPECT_EQ(questions, 0);
  }
}

TEST_F(KLXBaseEditModel, ReplaceAllMatchesAStringModel) {
  // The fixed seed repeats the same rounds on every run, so a failing one can be found again by
  // its trace.
  std::mt19937 rng(29);
  // With three letters and patterns of one or two, hits are frequent and often lie side by side,
  // and patterns such as "aa" can overlap themselves.
  const String alphabet = u"ab-";
  const auto word = [&](int lo, int hi) {
    // The string is built for its length alone; the loop then draws every character anew.
    String s(std::uniform_int_distribution<int>(lo, hi)(rng), u'a');
    for (Char& ch : s) ch = alphabet[rng() % alphabet.size()];
    return s;
  };
  TKLXCustomEdit* e = FocusedEdit(u"");
  for (int round = 0; round < 300; ++round) {
    // The pattern has at least one character, as the model needs. An empty replacement is allowed
    // and makes the call a plain deletion.
    const String text = word(0, 12), pat = word(1, 2), rep = word(0, 4);
    SCOPED_TRACE(std::string(text.begin(), text.end()) + " / " + std::string(pat.begin(), pat.end()) + " -> " +
                 std::string(rep.begin(), rep.end()));
    e->SetText(text);
    int questions = 0;
    // Without any hit the search asks once whether to start again from the top.
    SetModalAnswerer([&](const TModalRequest&) { return ++questions < 3 ? IDYES : IDNO; });
    const bool replaced = e->SearchAndReplace(pat, rep, stTop, true, false, sdDown, false, true);
    SetModalAnswerer(nullptr);
    EXPECT_EQ(e->GetText(), ReplacedAll(text, pat, rep));
    EXPECT_EQ(replaced, text.find(pat) != String::npos);
    // With a replacement there must be no question. Without a hit one is the upper limit and not a
    // must, so a text that is searched without asking passes too.
    EXPECT_LE(questions, replaced ? 0 : 1);
  }
}

// The text as UTF-16.
String Encoded(const std::u32string& cps) {
  String s;
  for (char32_t c : cps) {
    if (c < 0x10000) {
      s += static_cast<Char>(c);
    } else {
      // A code point from 0x10000 on becomes a surrogate pair: the upper ten bits of the offset go
      // into the first unit, the lower ten into the second. For U+1F600 the offset is 0xF600,
      // which gives 0xD83D and 0xDE00.
      s += static_cast<Char>(0xD800 + ((c - 0x10000) >> 10));
      s += static_cast<Char>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return s;
}

// An emoji takes two UTF-16 units, and one key must treat both as a single character, or half a
// pair would stay in the text. Behind "a" and an emoji the caret is at unit 3; one step left takes
// it to unit 1, reported as 2. In overwrite mode one typed character replaces one character,
// whatever number of units either has.
TEST_F(KLXBaseEditModel, KeysStepOverWholeCodePoints) {
  struct Case {
    const char* what;
    String text;
    int caret;  // zero-based, in UTF-16 units
    std::function<void()> act;
    String expected;
    int caretAfter;  // one-based
    int selLength;
  } cases[] = {
      {"backspace after an emoji", u"a\U0001F600", 3, [] { PressKey(VK_BACK); }, u"a", 2, 0},
      {"delete before an emoji", u"\U0001F600b", 0, [] { PressKey(VK_DELETE); }, u"b", 1, 0},
      {"left over an emoji", u"a\U0001F600", 3, [] { PressKey(VK_LEFT); }, u"a\U0001F600", 2, 0},
      {"right over an emoji", u"\U0001F600b", 0, [] { PressKey(VK_RIGHT); }, u"\U0001F600b", 3, 0},
      {"shift+left selects the pair", u"a\U0001F600", 3, [] { WithKey(VK_SHIFT, VK_LEFT); }, u"a\U0001F600", 2, 2},
      {"typed over in overwrite mode", u"\U0001F600b", 0,
       [] {
         KLXApplication()->SetEditMode(TKLXEditModes{});
         TypeText(u"x");
       },
       u"xb", 2, 0},
      {"emoji typed in overwrite mode", u"ab", 0,
       [] {
         KLXApplication()->SetEditMode(TKLXEditModes{});
         TypeText(u"\U0001F600");
       },
       u"\U0001F600b", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXCustomEdit* e = FocusedEdit(c.text);
    Select(e, c.caret, c.caret);
    c.act();
    Pump();
    // Put back after Pump, so that the typed text is still handled in the mode the case has set.
    KLXApplication()->SetEditMode(TKLXEditModes{emInsert});
    EXPECT_EQ(e->GetText(), c.expected);
    EXPECT_EQ(e->GetCurrentChar(), c.caretAfter);
    EXPECT_EQ(e->GetSelLength(), c.selLength);
  }
}

// The model holds whole code points and counts its caret in them, so it cannot split a pair. Two
// of the four letters take one unit in the edit and two take a pair.
TEST_F(KLXBaseEditModel, KeysOverSurrogatePairsMatchACodePointModel) {
  std::mt19937 rng(101);
  const char32_t letters[] = {U'a', U'\u00E4', U'\U0001F600', U'\U00010348'};
  TKLXCustomEdit* e = FocusedEdit(u"");
  for (int round = 0; round < 40; ++round) {
    std::u32string model;
    for (int i = std::uniform_int_distribution<int>(0, 6)(rng); i > 0; --i) model += letters[rng() % 4];
    e->SetText(Encoded(model));
    // The caret may also stand behind the last character, hence the plus one.
    size_t caret = rng() % (model.size() + 1);
    // The caret's place in the edit is the encoded length of what precedes it: behind one emoji
    // the model is at 1 and the edit at 2.
    Select(e, static_cast<int>(Encoded(model.substr(0, caret)).size()),
           static_cast<int>(Encoded(model.substr(0, caret)).size()));
    std::string keys;
    for (int step = 0; step < 25; ++step) {
      const int op = static_cast<int>(rng() % 6);
      // Collects one letter per key pressed, so that a failure shows the whole way to it.
      keys += "LRBDHT"[op];
      switch (op) {
        case 0:
          PressKey(VK_LEFT);
          if (caret > 0) --caret;
          break;
        case 1:
          PressKey(VK_RIGHT);
          if (caret < model.size()) ++caret;
          break;
        case 2:
          PressKey(VK_BACK);
          // The caret steps back first, and the character it then stands before is removed.
          // Delete, below, leaves the caret where it is.
          if (caret > 0) model.erase(--caret, 1);
          break;
        case 3:
          PressKey(VK_DELETE);
          if (caret < model.size()) model.erase(caret, 1);
          break;
        case 4:
          if (rng() % 2) {
            PressKey(VK_HOME);
            caret = 0;
          } else {
            // Home and End share one operation; the letter noted above as H is corrected when End
            // is drawn.
            keys.back() = 'E';
            PressKey(VK_END);
            caret = model.size();
          }
          break;
        default: {
          const char32_t c = letters[rng() % 4];
          TypeText(Encoded(std::u32string(1, c)));
          model.insert(caret++, 1, c);
          break;
        }
      }
      Pump();
      SCOPED_TRACE(keys);
      // Stops the test at the first difference, because edit and model would go on from different
      // states and later messages would mean nothing.
      ASSERT_EQ(e->GetText(), Encoded(model));
      ASSERT_EQ(e->GetCurrentChar(), static_cast<int>(Encoded(model.substr(0, caret)).size()) + 1);
    }
  }
}

}  // namespace
