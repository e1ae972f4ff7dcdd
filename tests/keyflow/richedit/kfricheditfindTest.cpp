// Find and replace in the Keyflow rich edit: replacing every match (also one
// right after a replacement), the wrapped search cycle that ends with one
// message, and what the dialogs start with.
#include <gtest/gtest.h>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

namespace {

class KfRichEditFindTest : public KfRichEditTestBase {
 protected:
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    SetModalAnswerer([this](const TModalRequest&) {
      ++messages;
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
};

TEST_F(KfRichEditFindTest, ReplaceAllReplacesEveryMatch) {
  struct Case {
    const char16_t* text;
    int caret;
    const char16_t* find;
    const char16_t* replace;
    TFindOptions options;
    const char16_t* result;
  };
  const Case cases[] = {
      {u"aaaa", 0, u"a", u"b", {}, u"bbbb"},
      {u"aaaa", 2, u"a", u"b", {}, u"bbbb"},
      {u"abcabc", 0, u"abc", u"x", {}, u"xx"},
      {u"ab ab", 0, u"ab", u"abab", {}, u"abab abab"},
      {u"aXa", 0, u"a", u"", {}, u"X"},
      {u"Haus haus HAUS", 0, u"haus", u"Heim", {frMatchCase}, u"Haus Heim HAUS"},
      {u"a aa a", 3, u"a", u"b", {frWholeWord}, u"b aa b"},
      {u"nichts hier", 0, u"zz", u"y", {}, u"nichts hier"},
  };
  for (const Case& c : cases) {
    TkfCustomRichEdit* edit = WithText(c.text, c.caret);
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
  // A step replaces the selected match and selects the next; the search
  // begins behind the caret and comes round to the start once.
  edit->FindReplace();
  EXPECT_EQ(edit->GetSelStart(), 10);
  EXPECT_EQ(edit->GetSelText(), u"eins");
  edit->FindReplace();
  EXPECT_EQ(Plain(edit), u"eins zwei drei");
  EXPECT_EQ(edit->GetSelStart(), 0);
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
