// Find and replace in the Keyflow rich edit: replacing every match (also one
// right after a replacement), the wrapped search cycle that ends with one
// message, and what the dialogs start with.
#include <gtest/gtest.h>

#include <algorithm>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

namespace {

class KfRichEditFindTest : public KfRichEditTestBase {
 protected:
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    SetModalAnswerer([this](const TModalRequest& r) {
      ++messages;
      message = r.Text;
      return mrOk;
    });
  }
  // A search cycle begins at the caret, as when a dialog opens.
  TkfCustomRichEdit* WithText(const String& text, int caret) {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->SetBounds(10, 10, 360, 60);
    edit->GetLines()->SetText(text);
    edit->SetSelStart(caret);
    edit->StartingFindPos = caret;
    edit->InResetToStart = false;
    return edit;
  }
  int messages = 0;
  String message;
};

TEST_F(KfRichEditFindTest, ReplaceAllReplacesEveryMatch) {
  struct Case {
    const char16_t* text;
    int caret;
    int selected;  // the dialog opened on a selection of this length
    const char16_t* find;
    const char16_t* replace;
    TFindOptions options;
    const char16_t* result;
  };
  const Case cases[] = {
      {u"aaaa", 0, 0, u"a", u"b", {}, u"bbbb"},
      {u"aaaa", 2, 0, u"a", u"b", {}, u"bbbb"},
      {u"abcabc", 0, 0, u"abc", u"x", {}, u"xx"},
      {u"ab ab", 0, 0, u"ab", u"abab", {}, u"abab abab"},
      // The selected match is replaced once, and the text a replacement brings is not searched again.
      {u"ab ab", 0, 2, u"ab", u"abab", {}, u"abab abab"},
      {u"ab ab", 3, 2, u"ab", u"abab", {}, u"abab abab"},
      {u"aa", 0, 0, u"a", u"aa", {}, u"aaaa"},
      {u"aaa", 0, 0, u"aa", u"b", {}, u"ba"},
      {u"aXa", 0, 0, u"a", u"", {}, u"X"},
      {u"Haus haus HAUS", 0, 0, u"haus", u"Heim", {frMatchCase}, u"Haus Heim HAUS"},
      {u"Haus haus HAUS", 0, 0, u"haus", u"Heim", {}, u"Heim Heim Heim"},
      {u"a aa a", 3, 0, u"a", u"b", {frWholeWord}, u"b aa b"},
      {u"nichts hier", 0, 0, u"zz", u"y", {}, u"nichts hier"},
      // Across paragraphs, into and out of line breaks.
      {u"ab\r\nab\r\n\r\nab", 0, 0, u"ab", u"x", {}, u"x\r\nx\r\n\r\nx"},
      {u"a;b;c", 0, 0, u";", u"\r\n", {}, u"a\r\nb\r\nc"},
      {u"eins\r\nzwei\r\ndrei", 0, 0, u"s\rz", u"s Z", {}, u"eins Zwei\r\ndrei"},
      {u"eins\r\nzwei\r\ndrei", 0, 0, u"i\r", u"", {}, u"eins\r\nzwedre"},
      // Text beyond Latin-1 and outside the basic plane.
      {u"Łódź 😀 łódź 😀", 0, 0, u"😀", u"Съешь", {}, u"Łódź Съешь łódź Съешь"},
      {u"日本 日本語", 0, 0, u"日本", u"にほん", {}, u"にほん にほん語"},
      // Case folded beyond ASCII: Polish, Cyrillic, letters that share their
      // low byte (ł U+0142, т U+0442), and the Kelvin sign folding to k.
      {u"Łódź łódź ŁÓDŹ", 0, 0, u"łódź", u"X", {}, u"X X X"},
      {u"Москва москва", 0, 0, u"мос", u"M", {}, u"Mква Mква"},
      {u"łт ŁТ тł", 0, 0, u"łт", u"x", {}, u"x x тł"},
      {u"\u212Aelvin kelvin", 0, 0, u"kelvin", u"K", {}, u"K K"},
  };
  for (const Case& c : cases) {
    TkfCustomRichEdit* edit = WithText(c.text, c.caret);
    edit->SetSelLength(c.selected);
    TReplaceDialog* dialog = edit->GetReplaceDialog();
    dialog->SetFindText(c.find);
    dialog->SetReplaceText(c.replace);
    TFindOptions options = c.options;
    options.Include(frReplaceAll);
    dialog->SetOptions(options);
    messages = 0;
    edit->FindReplace();
    EXPECT_EQ(Plain(edit), c.result) << StringToUtf8(c.text) << " " << StringToUtf8(c.find);
    EXPECT_EQ(messages, 1) << StringToUtf8(c.text);
    delete edit;
  }
}

TEST_F(KfRichEditFindTest, ReplaceAllKeepsFormatsAndUndoesInOneStep) {
  TkfCustomRichEdit* edit = Make<TkfCustomRichEdit>();
  LoadRtf(edit, R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 alt {\b alt} alt\par alt\par})");
  const String before = Plain(edit);
  TReplaceDialog* dialog = edit->GetReplaceDialog();
  dialog->SetFindText(u"alt");
  dialog->SetReplaceText(u"neu");
  dialog->SetOptions(TFindOptions{frReplaceAll});
  edit->FindReplace();
  EXPECT_EQ(Plain(edit), u"neu neu neu\r\nneu");
  // A replacement takes the format of the text it replaces; the text around keeps its own.
  const auto boldAt = [edit](int pos) {
    SelectRange(edit, pos, pos + 1);
    return edit->GetSelAttributes()->GetStyle().Contains(fsBold);
  };
  EXPECT_EQ((std::vector<bool>{boldAt(0), boldAt(3), boldAt(4), boldAt(7), boldAt(8)}),
            (std::vector<bool>{false, false, true, false, false}));
  EXPECT_TRUE(SendMessage(edit->GetHandle(), EM_UNDO, 0, 0));
  EXPECT_EQ(Plain(edit), before);
  EXPECT_FALSE(edit->CanUndo());
  EXPECT_TRUE(SendMessage(edit->GetHandle(), EM_REDO, 0, 0));
  EXPECT_EQ(Plain(edit), u"neu neu neu\r\nneu");

  // Matches across runs, and matches in runs of a paragraph of many runs.
  LoadRtf(edit, R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 x a{\b lt} {\i alt}{\b al}t {\b alt}y\par})");
  edit->FindReplace();
  EXPECT_EQ(Plain(edit), u"x neu neuneu neuy");
  EXPECT_EQ((std::vector<bool>{boldAt(2), boldAt(6), boldAt(9), boldAt(13), boldAt(16)}),
            (std::vector<bool>{false, false, true, true, false}));
  SelectRange(edit, 6, 7);
  EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsItalic));
  EXPECT_TRUE(SendMessage(edit->GetHandle(), EM_UNDO, 0, 0));
  EXPECT_EQ(Plain(edit), u"x alt altalt alty");
}

TEST_F(KfRichEditFindTest, ReplaceAllThatSplitsOrJoinsParagraphsUndoesAndRedoes) {
  struct Case {
    const char16_t* text;
    const char16_t* find;
    const char16_t* replace;
    const char16_t* result;
  };
  const Case cases[] = {
      {u"a;b;c\r\nd;e", u";", u"\r\n", u"a\r\nb\r\nc\r\nd\r\ne"},
      {u"eins\r\nzwei\r\ndrei\r\nvier", u"i\r", u"", u"eins\r\nzwedrevier"},
      {u"x ab\r\nab y\r\nkein\r\nab", u"ab", u"abab", u"x abab\r\nabab y\r\nkein\r\nabab"},
  };
  const auto lines = [](TkfCustomRichEdit* edit) { return SendMessage(edit->GetHandle(), EM_GETLINECOUNT, 0, 0); };
  // The lines' text ends with a line break: an empty paragraph follows.
  const auto paragraphs = [](const String& text) {
    return 2 + static_cast<LRESULT>(std::count(text.begin(), text.end(), u'\n'));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.text));
    TkfCustomRichEdit* edit = WithText(c.text, 0);
    EXPECT_GT(edit->ReplaceAllText(c.find, c.replace, TSearchTypes{}), 0);
    EXPECT_EQ(Plain(edit), c.result);
    EXPECT_EQ(lines(edit), paragraphs(c.result));
    EXPECT_TRUE(SendMessage(edit->GetHandle(), EM_UNDO, 0, 0));
    EXPECT_EQ(Plain(edit), c.text);
    EXPECT_EQ(lines(edit), paragraphs(c.text));
    EXPECT_FALSE(edit->CanUndo());
    EXPECT_TRUE(SendMessage(edit->GetHandle(), EM_REDO, 0, 0));
    EXPECT_EQ(Plain(edit), c.result);
    // Positions still agree with the text: typing at the end lands there.
    edit->SetSelStart(edit->GetTextLen());
    edit->SetSelText(u"!");
    EXPECT_EQ(Plain(edit), String(c.result) + u"\r\n!");
    delete edit;
  }
}

TEST_F(KfRichEditFindTest, ReplaceAllLeavesTheCaretBehindTheLastReplacement) {
  TkfCustomRichEdit* edit = WithText(u"x ab y ab z", 0);
  EXPECT_EQ(edit->ReplaceAllText(u"ab", u"abc", TSearchTypes{}), 2);
  EXPECT_EQ(Plain(edit), u"x abc y abc z");
  EXPECT_EQ(edit->GetSelStart(), 11);
  EXPECT_EQ(edit->GetSelLength(), 0);
  EXPECT_EQ(edit->ReplaceAllText(u"", u"q", TSearchTypes{}), 0);
  EXPECT_EQ(edit->ReplaceAllText(u"zz", u"q", TSearchTypes{}), 0);
  EXPECT_EQ(Plain(edit), u"x abc y abc z");
}

TEST_F(KfRichEditFindTest, FindsTheOnlyMatchAtTheCaret) {
  struct Case {
    const char16_t* text;
    int caret;
    const char16_t* find;
    int found;  // -1: the message instead
  };
  const Case cases[] = {
      {u"foo bar", 0, u"foo", 0},
      {u"foo bar", 4, u"bar", 4},
      {u"foo bar", 1, u"foo", 0},
      {u"foo bar", 0, u"baz", -1},
  };
  for (const Case& c : cases) {
    TkfCustomRichEdit* edit = WithText(c.text, c.caret);
    TFindDialog* dialog = edit->GetFindDialog();
    dialog->SetFindText(c.find);
    dialog->SetOptions(TFindOptions{frDown});
    messages = 0;
    edit->FindNextMatch();
    if (c.found < 0) {
      EXPECT_EQ(messages, 1) << StringToUtf8(c.find);
    } else {
      EXPECT_EQ(messages, 0) << StringToUtf8(c.find) << " at " << c.caret;
      EXPECT_EQ(edit->GetSelStart(), c.found) << StringToUtf8(c.find) << " at " << c.caret;
      EXPECT_EQ(edit->GetSelText(), c.find);
    }
    delete edit;
  }
}

TEST_F(KfRichEditFindTest, SearchFromTheMiddleWrapsOnceThenReports) {
  TkfCustomRichEdit* edit = WithText(u"ab ab ab ab", 4);
  TFindDialog* dialog = edit->GetFindDialog();
  dialog->SetFindText(u"ab");
  dialog->SetOptions(TFindOptions{frDown});
  std::vector<int> found;
  for (int step = 0; step < 5; ++step) {
    edit->FindNextMatch();
    found.push_back(messages ? -1 : edit->GetSelStart());
  }
  EXPECT_EQ(found, (std::vector<int>{6, 9, 0, 3, -1}));
  EXPECT_EQ(messages, 1);
  EXPECT_EQ(message, u"Keine weiteren Treffer gefunden");  // as the German dialogs
  // The next search starts a new cycle from where the last one ended.
  edit->FindNextMatch();
  EXPECT_EQ(edit->GetSelStart(), 6);
  EXPECT_EQ(edit->GetSelLength(), 2);
}

TEST_F(KfRichEditFindTest, ReplaceDialogReplacesOneMatchPerStep) {
  TkfCustomRichEdit* edit = WithText(u"eins zwei eins", 0);
  TReplaceDialog* dialog = edit->GetReplaceDialog();
  dialog->SetFindText(u"eins");
  dialog->SetReplaceText(u"drei");
  dialog->SetOptions(TFindOptions{frReplace});
  // A step replaces the selected match and selects the next; a bare caret
  // first selects the match it stands at.
  edit->FindReplace();
  EXPECT_EQ(edit->GetSelStart(), 0);
  EXPECT_EQ(edit->GetSelText(), u"eins");
  edit->FindReplace();
  EXPECT_EQ(Plain(edit), u"drei zwei eins");
  EXPECT_EQ(edit->GetSelStart(), 10);
  EXPECT_EQ(edit->GetSelLength(), 4);
  EXPECT_EQ(messages, 0);
  edit->FindReplace();
  EXPECT_EQ(Plain(edit), u"drei zwei drei");
  EXPECT_EQ(messages, 1);
}

TEST_F(KfRichEditFindTest, ReplaceTextWithoutDialogs) {
  TkfCustomRichEdit* edit = WithText(u"eins zwei eins", 1);
  EXPECT_TRUE(edit->FindReplaceText(u"eins", u"drei", TSearchTypes{}));
  EXPECT_EQ(Plain(edit), u"eins zwei drei");
  EXPECT_EQ(edit->GetSelStart(), 14);
  EXPECT_FALSE(edit->FindReplaceText(u"eins", u"drei", TSearchTypes{}));
  EXPECT_EQ(messages, 0);
}

TEST_F(KfRichEditFindTest, DialogStartsWithTheSelectionUnlessItSpansLines) {
  struct Case {
    int from, to;
    const char16_t* findText;
  };
  const Case cases[] = {
      {0, 4, u"erst"},
      {2, 8, u"zuletzt"},  // across the line break
      {3, 3, u"zuletzt"},  // nothing selected
  };
  for (const Case& c : cases) {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->GetLines()->SetText(u"erste\r\nzweite");
    edit->LastSearchText = u"zuletzt";
    edit->SetHideSelection(true);
    SelectRange(edit, c.from, c.to);
    edit->ExecuteFindDialog();
    EXPECT_EQ(edit->GetFindDialog()->GetFindText(), c.findText) << c.from << "-" << c.to;
    // The found text stays visible while the dialog is open, and hides again after.
    EXPECT_FALSE(edit->GetHideSelection());
    EXPECT_NE(GetWindowLong(edit->GetHandle(), GWL_STYLE) & ES_NOHIDESEL, 0);
    EXPECT_EQ(edit->GetSelStart(), c.from);
    EXPECT_EQ(edit->GetSelLength(), c.to - c.from);
    edit->GetFindDialog()->CloseDialog();
    Pump();
    EXPECT_TRUE(edit->GetHideSelection());
    EXPECT_EQ(GetWindowLong(edit->GetHandle(), GWL_STYLE) & ES_NOHIDESEL, 0);
    delete edit;
  }
}

}  // namespace
