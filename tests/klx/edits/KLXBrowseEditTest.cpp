// The folder edit: its browse button runs the folder dialog (answered by
// the modal answerer), and a shortened display never hides the full path
// from whoever reads the edit.
#include "klx/edits/KLXBrowseEdit.h"

#include <unistd.h>

#include <filesystem>

#include "klx/controls/KLXSpeedButton.h"
#include "klx/edits/KLXSBtn.h"
#include "platform/vcl/DialogsShell.h"
#include "platform/vcl/TreeView.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

using KLXBrowseEdit = KLXEditTest;

// A folder edit as form data leaves it: loaded, its button wired.
class TLoadedBrowseEdit : public TKLXBrowseEdit {
 public:
  using TKLXBrowseEdit::TKLXBrowseEdit;
  // Does by hand what reading a form would do at its end. Until this has run, a click on the
  // browse button opens no dialog, as a test below shows.
  void Load() { Loaded(); }
};

class TempFolder {
 public:
  // The prefix differs from the one in the dialog's tests, so removing one folder tree cannot take
  // the other with it, even in the same process.
  TempFolder() {
    FPath = std::filesystem::temp_directory_path() / ("orv-browse-edit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FPath / "Daten" / "Archiv");
  }
  ~TempFolder() { std::filesystem::remove_all(FPath); }
  String Path(const char* below = "") const { return Utf8ToString((FPath / below).lexically_normal().string()); }

 private:
  std::filesystem::path FPath;
};

// The browse button is the first custom button and is there from construction, so this also works
// on an edit that was never loaded.
TKLXSpeedButton* BrowseButton(TKLXCustomEdit* e) { return e->GetCustomButtons()->Items(0)->GetBtn(); }

// Runs one click per row and checks the order of the events, who sends them, the folder the dialog
// starts with and the text left in the edit.
TEST_F(KLXBrowseEdit, ButtonBrowsesForAFolder) {
  TempFolder dirs;
  struct Case {
    const char* name;
    String text;
    bool startWithLast, readOnly, accept;
    String presetFolder, result;
    // Says whether OnDlgChange is expected. It is not the same as accept: choosing the computer is
    // accepted but yields no path, so the text stays and no change is reported.
    bool changed;
    bool computer = false;  // the computer, which has no path, is chosen
  } cases[] = {
      {"accepted", u"", false, false, true, u"", dirs.Path("Daten/Archiv"), true},
      {"cancelled", u"/alt", false, false, false, u"", u"/alt", false},
      {"start with the text", dirs.Path("Daten"), true, false, true, dirs.Path("Daten"), dirs.Path("Daten/Archiv"),
       true},
      {"start with an empty text", u"", true, false, false, u"", u"", false},
      {"read-only", u"/alt", false, true, true, u"", dirs.Path("Daten/Archiv"), true},
      {"a computer chosen", u"/alt", false, false, true, u"", u"/alt", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* form = ShownForm();
    auto* e = PutOn<TLoadedBrowseEdit>(form, 10, 10, 200, 21);
    e->SetOptions(TKLXBrowseDlgOptions{doBrowseForComputer, doReturnFileSysDirs, doShowFiles, doShowPath, doNewGUI});
    e->SetStartFolder(bfoMyComputer);
    // Has to come before the click, since loading wires the button.
    e->Load();
    e->SetText(c.text);
    e->SetStartWithLast(c.startWithLast);
    e->SetReadOnly(c.readOnly);
    Pump();
    std::vector<std::string> events;
    // Remembers the dialog from OnExecute, the first event, so the later handlers can check their
    // sender against it. OnBeforeBrowse and OnBrowse come from the dialog, OnDlgChange from the
    // edit.
    TKLXBrowseDlg* seen = nullptr;
    e->SetOnExecute([&](TObject* s, TKLXBrowseDlg* dlg) {
      EXPECT_EQ(s, e);
      seen = dlg;
      EXPECT_EQ(dlg->GetOptions(), e->GetOptions());
      EXPECT_EQ(dlg->GetStartFolder(), bfoMyComputer);
      // The edit's text becomes the start folder only with StartWithLast. The rows with /alt leave
      // it off and expect an empty folder here.
      EXPECT_EQ(dlg->GetSelectedFolder(), c.presetFolder);
      events.push_back("execute");
    });
    e->OnBeforeBrowse = [&](TObject* s) {
      EXPECT_EQ(s, seen);
      events.push_back("before");
    };
    e->OnDlgChange = [&](TObject* s) {
      EXPECT_EQ(s, e);
      events.push_back("changed");
    };
    e->OnBrowse = [&](TObject* s) {
      EXPECT_EQ(s, seen);
      events.push_back("browse");
    };
    SetModalAnswerer([&](const TModalRequest& r) {
      events.push_back("dialog");
      // Selects a folder in the cancelled rows too, which shows that Cancel drops a choice already
      // made in the tree.
      SendMessage(r.Window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(dirs.Path("Daten/Archiv").c_str()));
      if (c.computer) {
        auto* tree = dynamic_cast<TCustomTreeView*>(FindControl(r.Window)->FindComponent(u"FolderTree"));
        tree->SetSelected(tree->GetItems()->Top(0));
      }
      return c.accept ? mrOk : mrCancel;
    });
    Click(BrowseButton(e), 5, 5);
    Pump();
    std::vector<std::string> expected{"execute", "before", "dialog"};
    if (c.changed) expected.push_back("changed");
    // OnBrowse closes the sequence after Cancel as well, so a handler cannot take it as a sign
    // that a folder was chosen.
    expected.push_back("browse");
    EXPECT_EQ(events, expected);
    EXPECT_EQ(StringToUtf8(e->GetText()), StringToUtf8(c.result));
    EXPECT_TRUE(e->Focused()) << "the browse gives the edit the focus";
  }
}

// The button gets its glyph and width at construction but its action only on loading, so the click
// has to pass without opening a dialog.
TEST_F(KLXBrowseEdit, ButtonOfAnEditNeverLoadedDoesNothing) {
  TForm* form = ShownForm();
  auto* e = PutOn<TKLXBrowseEdit>(form, 10, 10, 200, 21);
  Pump();
  int dialogs = 0;
  SetModalAnswerer([&](const TModalRequest&) {
    ++dialogs;
    return mrCancel;
  });
  Click(BrowseButton(e), 5, 5);
  Pump();
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(BrowseButton(e)->GetGlyph()->GetWidth(), 13) << "the folder glyph";
  EXPECT_EQ(e->GetCustomButtonWidth(), 18);
}

// Follows one path through shortening, focus, typing and leaving. The display and the stored path
// differ only while the edit is unfocused and MinimizeName is on.
TEST_F(KLXBrowseEdit, ShortenedDisplayKeepsTheFullPath) {
  TForm* form = ShownForm();
  auto* e = PutOn<TKLXBrowseEdit>(form, 10, 10, 120, 21);
  auto* other = PutOn<TKLXCustomEdit>(form, 10, 40, 100, 21);
  const String full = u"/srv/orvane/daten/mandant-eins/formulare/vorlagen";
  e->SetPath(full);
  e->SetMinimizeName(true);
  Pump();
  const String shown = e->DisplayText();
  EXPECT_LT(shown.size(), full.size());
  EXPECT_NE(shown.find(u"..."), String::npos) << StringToUtf8(shown);
  // The last folder and its separator are 9 characters; the shortening must leave them readable at
  // the end.
  EXPECT_EQ(shown.substr(shown.size() - 9), u"/vorlagen");
  // Whoever reads the edit gets the whole path, never the shortened one.
  EXPECT_EQ(e->GetPath(), full);
  EXPECT_EQ(e->GetText(), full);
  EXPECT_EQ(e->GetFullText(), full);

  e->SetFocus();
  Pump();
  EXPECT_EQ(e->DisplayText(), full) << "entering shows the whole path";
  // Moves the caret behind the whole path, so the typed digit extends the last folder name instead
  // of landing inside the path or replacing a selection.
  PressKey(VK_END);
  TypeText(u"2");
  Pump();
  // Leaving the edit takes over the typed text and shortens the display again, so the two checks
  // below look at different strings: the end of the display and the whole text.
  other->SetFocus();
  Pump();
  EXPECT_EQ(e->DisplayText().back(), u'2');
  EXPECT_EQ(e->GetText(), full + u"2") << "what was typed becomes the full path";

  // The path it already has changes nothing; another one replaces it.
  e->SetPath(full + u"2");
  EXPECT_EQ(e->GetFullText(), full + u"2");
  EXPECT_EQ(e->DisplayText().back(), u'2');
  // Plain SetText also has to replace the stored full path, otherwise GetText would go on
  // returning the old one.
  e->SetText(u"/tmp");
  EXPECT_EQ(e->GetText(), u"/tmp");

  // Switched off, the full path is shown again.
  e->SetPath(full);
  e->SetMinimizeName(false);
  EXPECT_EQ(e->DisplayText(), full);
}

}  // namespace
