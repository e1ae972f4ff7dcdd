// The Keyflow rich edit control: its switches and window class, content kept
// over a new window, the find messages, keys inside a grid, and clicked links
// going to the opener only when safe or agreed.
#include "keyflow/richedit/kfrichedit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Grids.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"
#include "tests/support/Eventually.h"

namespace {

// Adds nothing to the shared base; the name only groups the tests of the control outside grids and
// without links.
class KfRichEditTest : public KfRichEditTestBase {};

TEST_F(KfRichEditTest, EveryControlHasItsSwitches) {
  // A plain control reads its switches when its window is made and when it searches.
  auto* edit = Make<TkfCustomRichEdit>();
  edit->HandleNeeded();
  for (int i = 0; i < kfRichEditPatchCount; ++i) {
    // These three switches hold numbers and start at 0, while the others start as false. The wide
    // switch is left out because making the window sets it according to the version.
    if (i == 5 || i == kfrpFirstPage || i == kfrpLastPage) {
      EXPECT_EQ(edit->Patch[i], Variant(0)) << i;
    } else if (i != kfrpWide) {
      EXPECT_EQ(edit->Patch[i], Variant(false)) << i;
    }
  }
  edit->GetLines()->SetText(u"eins zwei");
  // "zwei" begins behind "eins" and the blank, at position 5; the length 9 covers the whole text.
  EXPECT_EQ(edit->FindText(u"zwei", 0, 9, TSearchTypes{}), 5);
}

TEST_F(KfRichEditTest, WindowClassFollowsVersionAndSwitches) {
  struct Case {
    int richEditVersion;
    int msVersion;
    bool classic;    // Patch[1]
    bool no50;       // Patch[10]
    const char16_t* className;
    bool wide;       // Patch[11] afterwards
  };
  // Version 4 brings the newer class and turns the wide switch on. Patch[10] holds the class back
  // at 20A and Patch[1] at the oldest one, but neither changes the wide switch, which still
  // follows the version.
  const Case cases[] = {
      {2, 3, false, false, RICHEDIT_CLASS20A, false},
      {2, 4, false, false, RICHEDIT_CLASS, true},
      {2, 4, false, true, RICHEDIT_CLASS20A, true},
      {2, 4, true, false, RICHEDIT_CLASS10, true},
      {2, 3, true, false, RICHEDIT_CLASS10, false},
      // The classic control chooses its own class and leaves the switch alone.
      {1, 4, false, false, RICHEDIT_CLASS, true},
  };
  for (const Case& c : cases) {
    // The window is made when the control is first shown: the settings come before.
    auto* edit = CreateComponent<TkfCustomRichEdit>(FForm);
    edit->SetRichEditVersion(c.richEditVersion);
    edit->SetMSVersion(c.msVersion);
    edit->Patch[kfrpClassicClass] = c.classic;
    edit->Patch[kfrpNo50Class] = c.no50;
    // Starts on only for the classic control, so a true afterwards means "left alone" there and
    // "switched on by the window" in the other rows.
    edit->Patch[kfrpWide] = c.richEditVersion == 1;
    edit->SetParent(FForm);
    edit->HandleNeeded();
    EXPECT_EQ(edit->GetWindowClassName(), String(c.className)) << c.richEditVersion << " " << c.msVersion;
    EXPECT_EQ(edit->Patch[kfrpWide].AsBoolean(), c.wide) << c.richEditVersion << " " << c.msVersion;
    edit->GetLines()->SetText(u"Text");
    // The text read back ends with a line break, although none was set.
    EXPECT_EQ(edit->GetText(), u"Text\r\n");
    delete edit;
  }
}

TEST_F(KfRichEditTest, NewWindowKeepsTheContent) {
  auto* edit = Make<TkfCustomRichEdit>();
  LoadRtf(edit, "{\\rtf1 {\\b fett} normal}");
  // Changing the OLE options makes the control build a new window, and the text and its formats
  // have to be carried across.
  edit->SetOleOptions(TkfRichEditOleOptions{reoDisableOLE});
  EXPECT_EQ(Plain(edit), u"fett normal");
  // Positions 0 to 4 are "fett", the bold run: the formats must survive as well as the characters.
  SelectRange(edit, 0, 4);
  EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsBold));
  // A change the control made itself is no edit of the user's.
  EXPECT_FALSE(edit->GetModified());
}

TEST_F(KfRichEditTest, EditRectangleLeavesRoomForTheGutter) {
  struct Case {
    int gutter;
    bool inGrid;
    TBorderStyle border;
    int left, top;
    int bottomInset;  // from the control's height; the right edge is always 2 inside the client area
  };
  // Outside a grid the left edge is the gutter less 2, so 3 gives 1 and 10 gives 8; a gutter of 0
  // stops at 0 instead of going to -2. In a grid without a border other insets apply, and the text
  // area reaches down to the full height.
  const Case cases[] = {
      {3, false, bsSingle, 1, 2, 2},
      {10, false, bsSingle, 8, 2, 2},
      // Without a gutter the text still begins inside the window.
      {0, false, bsSingle, 0, 2, 2},
      {3, true, bsNone, 2, 1, 0},
  };
  for (const Case& c : cases) {
    TWinControl* parent = FForm;
    // Declared before the edit so that it is destroyed after it: the grid is the edit's parent.
    std::unique_ptr<TkfDBGrid> grid;
    if (c.inGrid) {
      grid = std::make_unique<TkfDBGrid>(nullptr);
      grid->SetParent(FForm);
      grid->SetBounds(0, 0, 300, 200);
      parent = grid.get();
    }
    auto edit = std::make_unique<TkfCustomRichEdit>(nullptr);
    edit->SetBorderStyle(c.border);
    edit->SetGutterWidth(c.gutter);
    edit->SetParent(parent);
    edit->SetBounds(10, 10, 200, 60);
    RECT r{};
    SendMessage(edit->GetHandle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, c.left) << c.gutter << " " << c.inGrid;
    EXPECT_EQ(r.top, c.top) << c.gutter << " " << c.inGrid;
    EXPECT_EQ(r.right, edit->GetClientWidth() - 2) << c.gutter << " " << c.inGrid;
    // Measured from the control's whole height, unlike the right edge: a height of 60 with an
    // inset of 2 gives 58.
    EXPECT_EQ(r.bottom, edit->GetHeight() - c.bottomInset) << c.gutter << " " << c.inGrid;
  }
}

// The find message searches downwards unless the control was told to keep the
// direction; backwards a search runs from cpMin down to cpMax.
TEST_F(KfRichEditTest, FindMessagesSearchDownUnlessSwitchedOff) {
  auto* edit = Make<TkfCustomRichEdit>();
  edit->GetLines()->SetText(u"xab ab");
  struct Case {
    UINT msg;
    CHARRANGE range;
    bool keepDirection;
    LRESULT expected;
  };
  // In "xab ab" the matches stand at 1 and 4. The messages carry no flags, which by itself means
  // searching upwards: kept that way, 0 to 6 finds nothing and 6 to 0 meets the match at 4 first.
  // Turned downwards, 0 to 6 finds 1 and 6 to 0 finds nothing.
  const Case cases[] = {
      {EM_FINDTEXTW, {0, 6}, false, 1}, {EM_FINDTEXT, {0, 6}, false, 1},   {EM_FINDTEXTW, {0, 6}, true, -1},
      {EM_FINDTEXTW, {6, 0}, true, 4},  {EM_FINDTEXTW, {6, 0}, false, -1},
  };
  for (const Case& c : cases) {
    edit->Patch[kfrpNoFindDown] = c.keepDirection;
    FINDTEXTW find;
    find.chrg = c.range;
    find.lpstrText = u"ab";
    EXPECT_EQ(SendMessage(edit->GetHandle(), c.msg, 0, reinterpret_cast<LPARAM>(&find)), c.expected)
        << c.msg << " " << c.range.cpMin << " " << c.keepDirection;
  }
  edit->Patch[kfrpNoFindDown] = false;
  // The negative length runs the search back from 6 to 0, so the later match at 4 is the first one
  // met.
  EXPECT_EQ(edit->FindTextBefore(u"ab", 6, -6, TSearchTypes{}), 4);
  // The backward search must leave the switch off, or later find messages would no longer be
  // turned downwards.
  EXPECT_EQ(edit->Patch[kfrpNoFindDown], Variant(false));
  EXPECT_EQ(edit->FindText(u"ab", 0, 6, TSearchTypes{}), 1);
  EXPECT_EQ(edit->FindText(u"AB", 0, 6, TSearchTypes{stMatchCase}), -1);
}

TEST_F(KfRichEditTest, SelectedTextReadAndReplacedInWideMode) {
  for (int msVersion : {3, 4}) {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->SetMSVersion(msVersion);
    edit->GetLines()->SetText(u"Grüße 😀 aus Köln");
    // The emoji takes two UTF-16 units, 6 and 7, so this range is one visible character. Its
    // replacement is a single unit, and the text behind it must move up without losing anything.
    SelectRange(edit, 6, 8);
    EXPECT_EQ(edit->GetSelText(), u"😀") << msVersion;
    edit->SetSelText(u"Ä");
    EXPECT_EQ(Plain(edit), u"Grüße Ä aus Köln") << msVersion;
    delete edit;
  }
}

TEST_F(KfRichEditTest, MaxLengthLimitsTypingAndZeroMeansNoLimit) {
  struct Case {
    int maxLength;
    int held;  // characters already in the control
    const char16_t* typed;
    int after;
  };
  // The limit counts what is already there: with 9 of 10 characters held, only the x of "xyz" gets
  // in, and with 10 of 10 nothing does. The large rows show that a limit of 0 sets no hidden
  // bound, and that 50000 still lets a text of 40000 grow.
  const Case cases[] = {
      {0, 40000, u"xy", 40002},  // a 40 KB memo
      {0, 70000, u"x", 70001},   // beyond what a 16-bit count holds
      {10, 9, u"xyz", 10},
      {10, 10, u"x", 10},
      {50000, 40000, u"x", 40001},
  };
  for (const Case& c : cases) {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->SetBounds(10, 10, 300, 80);
    edit->SetMaxLength(c.maxLength);
    edit->SetText(String(static_cast<std::size_t>(c.held), u'a'));
    Focus(edit);
    // The caret goes behind the existing text, so the typed characters are appended and do not
    // replace a selection.
    edit->SetSelStart(c.held);
    Play(c.typed);
    Pump();
    EXPECT_EQ(static_cast<int>(Plain(edit).size()), c.after) << c.maxLength << " " << c.held;
    delete edit;
  }
}

// ---- grids

class KfRichEditGridTest : public KfRichEditTestBase {
 protected:
  // Builds a new grid with an edit inside it, as a cell editor would sit, and gives the edit the
  // focus so that played keys arrive there first. The form owns the edit but the grid is its
  // parent; the grid is kept in the member for the tests to look at.
  TkfCustomRichEdit* InGrid(TGridOptions options, bool wantReturns) {
    grid = Make<TkfDBGrid>();
    grid->SetBounds(10, 10, 300, 200);
    grid->SetOptions(options);
    auto* edit = CreateComponent<TkfCustomRichEdit>(FForm);
    edit->SetParent(grid);
    edit->SetBounds(20, 20, 150, 40);
    edit->SetWantReturns(wantReturns);
    edit->GetLines()->SetText(u"Zelle");
    Focus(edit);
    return edit;
  }
  TkfDBGrid* grid = nullptr;
};

TEST_F(KfRichEditGridTest, EnterAndTabGoToTheGridAsItsOptionsSay) {
  struct Case {
    const char16_t* keys;
    bool wantReturns;
    bool tabs;
    bool toGrid;
  };
  // Enter stays in the edit only when it wants returns, and Ctrl+Enter goes to the grid even then.
  // Tab goes to the grid only when the grid's options include goTabs.
  const Case cases[] = {
      {u"{ENTER}", true, false, false},  {u"^{ENTER}", true, false, true}, {u"{ENTER}", false, false, true},
      {u"{TAB}", false, true, true},     {u"{TAB}", false, false, false},
  };
  for (const Case& c : cases) {
    TGridOptions options{goEditing};
    if (c.tabs) options.Include(goTabs);
    TkfCustomRichEdit* edit = InGrid(options, c.wantReturns);
    Play(c.keys);
    Pump();
    // Exactly one key is expected, so a key passed on twice would fail as well as one that is
    // lost.
    EXPECT_EQ(grid->Keys.size(), c.toGrid ? 1u : 0u) << StringToUtf8(c.keys) << " " << c.wantReturns;
    if (c.toGrid) {
      EXPECT_TRUE(grid->Focused()) << StringToUtf8(c.keys);
    }
    // A tab character never lands in a grid cell.
    EXPECT_EQ(edit->GetText().find(u'\t'), String::npos);
    // The edit goes before the grid, which is its parent. Both are deleted so that the next row
    // starts with a fresh pair.
    delete edit;
    delete grid;
  }
}

TEST_F(KfRichEditGridTest, SecondClickSoonAfterTheGridsOneIsADoubleClick) {
  TkfCustomRichEdit* edit = InGrid(TGridOptions{goEditing}, true);
  int doubleClicks = 0;
  edit->OnDblClick = [&](TObject*) { ++doubleClicks; };
  // A double click in the grid's cell opens the editor window.
  int windows = 0;
  SetModalAnswerer([&](const TModalRequest&) {
    ++windows;
    return static_cast<int>(mrCancel);
  });
  // Stands for the time of a click the grid has just received. The click that follows comes soon
  // enough after it to count as the second half of a double click.
  edit->ClickTime = static_cast<int>(GetMessageTime());
  Click(edit, 10, 10);
  EXPECT_EQ(doubleClicks, 1);
  EXPECT_EQ(windows, 1);
  // The time is used up by the double click; if it stayed, the next single click could be taken
  // for another one.
  EXPECT_EQ(edit->ClickTime, 0);
  // Without the grid's click a single click stays one.
  Click(edit, 10, 10);
  EXPECT_EQ(doubleClicks, 1);
  EXPECT_EQ(windows, 1);
  // The answerer refers to the local counter, so it is removed before that goes out of scope.
  SetModalAnswerer(nullptr);
}

// ---- links

class KfRichEditLinkTest : public KfRichEditTestBase {
 protected:
  // Links are not opened for real: ORV_OPENER names a small shell script that appends its first
  // argument to a log, one link per line. The process number in the folder's name keeps test
  // programs running at the same time apart.
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    dir = std::filesystem::path(ORV_BINARY_DIR) / ("richedit-opener-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    log = dir / "opened.txt";
    const auto opener = dir / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
    // The script was written as an ordinary file and needs the right to be executed before it can
    // serve as opener.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("ORV_OPENER", opener.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ORV_OPENER");
    std::filesystem::remove_all(dir);
    KfRichEditTestBase::TearDown();
  }
  // The lines the opener wrote once `count` arrived (or when they do not).
  std::vector<std::string> Opened(std::size_t count) {
    std::vector<std::string> lines;
    // The opener runs as a process of its own and may write after the click has returned, so the
    // log is read again until enough lines are there. Each try reads the whole file, hence the
    // clearing first.
    Eventually([&] {
      lines.clear();
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      return lines.size() >= count;
    });
    return lines;
  }
  void ClickLinkAt(TkfCustomRichEdit* edit, int charPos) {
    POINT p{};
    // This form of the message takes the address of the point in the first parameter and the
    // character's index in the second.
    SendMessage(edit->GetHandle(), EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), charPos);
    // The position is the upper left corner of the character; the small offset puts the click
    // inside it.
    Click(edit, p.x + 2, p.y + 3);
  }
  std::filesystem::path dir, log;
};

TEST_F(KfRichEditLinkTest, LinksOpenOnlyWhenSafeOrAgreed) {
  struct Case {
    const char16_t* link;
    bool asks;
    int answer;
    bool opened;
  };
  // The web and mail links must open without a question, so their answer is never used. A file
  // link asks once, and the answer alone decides: mrNo leaves the log without it, mrYes adds it.
  const Case cases[] = {
      {u"http://example.org/a", false, 0, true},
      {u"https://example.org/b", false, 0, true},
      {u"mailto:anna@example.org", false, 0, true},
      {u"file:///etc/passwd", true, mrNo, false},
      {u"file:///tmp/x.txt", true, mrYes, true},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    auto* edit = Make<TkfCustomRichEdit>();
    edit->SetBounds(10, 10, 380, 60);
    edit->SetAutoURLDetect(true);
    edit->GetLines()->SetText(u"Link: " + String(c.link) + u" Ende");
    Pump();
    int asked = 0;
    SetModalAnswerer([&](const TModalRequest&) {
      ++asked;
      return c.answer;
    });
    // "Link: " is 6 characters long, so position 9 lies inside the link for every row.
    ClickLinkAt(edit, 9);
    EXPECT_EQ(asked, c.asks ? 1 : 0) << StringToUtf8(c.link);
    if (c.opened) expected.push_back(StringToUtf8(c.link));
    delete edit;
  }
  std::vector<std::string> opened = Opened(expected.size());
  // Each link is opened by its own process and the lines may arrive in another order than the
  // clicks, so both lists are sorted before they are compared.
  std::sort(opened.begin(), opened.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
}

TEST_F(KfRichEditLinkTest, TheEventCanTakeTheLinkOver) {
  auto* edit = Make<TkfCustomRichEdit>();
  edit->SetBounds(10, 10, 380, 60);
  edit->SetAutoURLDetect(true);
  edit->GetLines()->SetText(u"Link: https://example.org/c Ende");
  Pump();
  std::vector<String> seen;
  edit->OnURLOpen = [&](TkfCustomRichEdit* sender, const String& url, bool& useDefault) {
    EXPECT_EQ(sender, edit);
    seen.push_back(url);
    // Clearing the flag tells the control that the handler has dealt with the link, and the opener
    // is not started.
    useDefault = false;
  };
  ClickLinkAt(edit, 9);
  EXPECT_EQ(seen, std::vector<String>{u"https://example.org/c"});
  EXPECT_TRUE(Opened(0).empty());
}

}  // namespace
