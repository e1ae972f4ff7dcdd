// The tab stops dialog answered by keys: positions kept in order whatever
// the typing order, repeats and out-of-range positions refused, texts
// without a number refused before closing, clearing, and the tab stops
// written back.
#include "keyflow/richedit/kfrichtabdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"

namespace {

String NumRichtabdlg(const char* text) {
  String s = Utf8ToString(text);
  const Char dp = FloatToStr(1.5)[1];
  for (Char& c : s)
    if (c == u'.') c = dp;
  return s;
}

class KfRichTabDlgTest : public KfRichEditTestBase {
 protected:
  TkfCustomRichEdit* Edit(const char* rtf = "{\\rtf1 Absatz\\par}") {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->SetBounds(10, 10, 360, 120);
    LoadRtf(edit, rtf);
    edit->SetSelStart(1);
    return edit;
  }
  // Runs the dialog; `answer` sees it before it shows and plays the keys.
  // The list and the edit as the dialog closed end up in Listed and Typed.
  bool Run(TkfCustomRichEdit* edit, const std::function<void(TkfRichTabDialog*)>& answer) {
    Listed.clear();
    Typed.clear();
    SetModalAnswerer([&](const TModalRequest& r) {
      auto* form = dynamic_cast<TkfRichTabDialog*>(FindControl(r.Window));
      if (!form) return static_cast<int>(mrCancel);
      form->OnClose = [this, form](TObject*, TCloseAction&) {
        Typed = form->Edit1->GetText();
        Listed.clear();
        for (int i = 0; i < form->ListBox1->GetItems()->GetCount(); ++i)
          Listed.push_back(form->ListBox1->GetItems()->Get(i));
      };
      answer(form);
      return static_cast<int>(mrNone);
    });
    return kfExecuteRichTabDialog(edit);
  }
  static std::vector<LONG> Tabs(TkfCustomRichEdit* edit) {
    PARAFORMAT2 pf;
    SendMessage(edit->GetHandle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    return std::vector<LONG>(pf.rgxTabs, pf.rgxTabs + pf.cTabCount);
  }
  std::vector<String> Listed;
  String Typed;
};

TEST_F(KfRichTabDlgTest, PositionsAreKeptInOrderAndApplied) {
  auto* edit = Edit();
  // Enter in the empty edit closes the dialog with OK.
  EXPECT_TRUE(Run(edit, [](TkfRichTabDialog*) { Play(NumRichtabdlg("2''{ENTER}1''{ENTER}3.5''{ENTER}{ENTER}")); }));
  EXPECT_EQ(Tabs(edit), (std::vector<LONG>{1440, 2880, 5040}));

  // The stops of the paragraph are listed; Escape changes nothing.
  std::vector<String> shown;
  EXPECT_FALSE(Run(edit, [&](TkfRichTabDialog* f) {
    for (int i = 0; i < f->ListBox1->GetItems()->GetCount(); ++i) shown.push_back(f->ListBox1->GetItems()->Get(i));
    Play(u"4''{ENTER}{ESC}");
  }));
  EXPECT_EQ(shown, (std::vector<String>{u"1''", u"2''", NumRichtabdlg("3.5''")}));
  EXPECT_EQ(Tabs(edit), (std::vector<LONG>{1440, 2880, 5040}));
}

TEST_F(KfRichTabDlgTest, SetRefusesRepeatsAndPositionsOutOfRange) {
  struct Case {
    const char* typed;
    std::vector<const char*> listed;  // after the 1'' already set
    const char* left;                 // the text left in the edit
  };
  const Case cases[] = {
      {"1''", {"1''"}, "1''"},                 // a repeat
      {"22''", {"1''", "22''"}, ""},           // the largest position
      {"22.01''", {"1''"}, "22.01''"},
      // A position counts in the unit it is typed in, listed in the editor's.
      {"2.54 cm", {"1''"}, "2.54 cm"},         // a repeat, 1''
      {"5 cm", {"1''", "1.968''"}, ""},
      {"30 mm", {"1''", "1.181''"}, ""},
      {"72 pt", {"1''"}, "72 pt"},
      {"56 cm", {"1''"}, "56 cm"},              // beyond 22''
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* edit = Edit();
    EXPECT_FALSE(Run(edit, [&](TkfRichTabDialog*) { Play(u"1''{ENTER}" + NumRichtabdlg(c.typed) + u"{ENTER}{ESC}"); }));
    std::vector<String> listed;
    for (const char* e : c.listed) listed.push_back(NumRichtabdlg(e));
    EXPECT_EQ(Listed, listed);
    EXPECT_EQ(Typed, NumRichtabdlg(c.left));
  }
  // A position that is refused stays in the edit; OK accepts it only when it is a length.
  auto* edit = Edit();
  EXPECT_TRUE(Run(edit, [](TkfRichTabDialog*) { Play(u"1''{ENTER}1''{TAB}{ENTER}"); }));
  EXPECT_EQ(Listed, (std::vector<String>{u"1''"}));
  EXPECT_EQ(Tabs(edit), (std::vector<LONG>{1440}));

  EXPECT_TRUE(Run(edit, [](TkfRichTabDialog*) { Play(NumRichtabdlg("22''{ENTER}22.01''{TAB}{ENTER}{HOME}+{END}{DEL}{ENTER}")); }));
  EXPECT_EQ(Tabs(edit), (std::vector<LONG>{1440, 31680}));
}

TEST_F(KfRichTabDlgTest, OkChecksTheTypedPosition) {
  struct Case {
    const char* typed;
    bool refused;
    std::vector<LONG> tabs;
  };
  const Case cases[] = {
      // A negative position passes the check but is not set.
      {"-1''", false, {}},
      {"3''", false, {4320}},
      {"cm", true, {720}},
      {"''", true, {720}},
      {"x", true, {720}},
      {"23''", true, {720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* edit = Edit();
    // Typed, then OK pressed through the default button from outside the edit.
    EXPECT_TRUE(Run(edit, [&](TkfRichTabDialog* f) {
      f->Edit1->SetText(NumRichtabdlg(c.typed));
      Play(u"{TAB}{ENTER}");
      // A refused text keeps the dialog open with the focus in the edit.
      if (c.refused) Play(NumRichtabdlg("{HOME}+{END}{DEL}0.5''{ENTER}{ENTER}"));
    }));
    EXPECT_EQ(Tabs(edit), c.tabs);
  }
}

TEST_F(KfRichTabDlgTest, ClearRemovesTheSelectedAndClearAllEverything) {
  auto* edit = Edit("{\\rtf1\\pard\\tx720\\tx1440\\tx2160\\tx2880 Absatz\\par}");
  EXPECT_TRUE(Run(edit, [](TkfRichTabDialog* f) {
    f->ListBox1->SetSelected(0, true);
    f->ListBox1->SetSelected(1, true);
    f->ListBox1->SetSelected(3, true);
    f->Button2->Click();
    Play(u"{ENTER}");
  }));
  EXPECT_EQ(Tabs(edit), (std::vector<LONG>{2160}));
  EXPECT_TRUE(Run(edit, [](TkfRichTabDialog* f) {
    f->Button4->Click();
    Play(u"{ENTER}");
  }));
  EXPECT_EQ(Tabs(edit), std::vector<LONG>{});
}

}  // namespace
