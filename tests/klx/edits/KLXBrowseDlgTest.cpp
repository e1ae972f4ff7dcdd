// The folder browse dialog on the shell's folder browser, answered by the
// modal answerer or driven through the dialog's own controls.
#include "klx/edits/KLXBrowseDlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/os/SysInfo.h"
#include "platform/vcl/DialogsShell.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TreeView.h"
#include "tests/platform/vcl/VclTestSupport.h"

namespace {

using KLXBrowseDlgTest = VclTest;

// A folder with a few sub-folders, one of them with a long name.
class TempFolders {
 public:
  // The process id in the name keeps runs of different processes apart. create_directories makes
  // the parents on the way, so Daten and Archiv need one call, and it accepts folders that already
  // exist.
  TempFolders() {
    FPath = std::filesystem::temp_directory_path() / ("orv-browse-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FPath / "Daten" / "Archiv");
    std::filesystem::create_directories(FPath / "ein-recht-langer-ordnername" / "noch-ein-ordner");
  }
  ~TempFolders() { std::filesystem::remove_all(FPath); }
  // The comparisons below are on exact strings, so the path is normalised first. The default
  // argument appends an empty component and so gives the root folder with a trailing separator.
  String Path(const char* below = "") const { return Utf8ToString((FPath / below).lexically_normal().string()); }

 private:
  std::filesystem::path FPath;
};

// Goes from the window handle to its form and looks the component up by name. The result is null
// when the window has no form, the name is not found or the component is of another type, so T
// must match the control's class.
template <typename T>
T* DialogControl(const TModalRequest& request, const String& name) {
  TWinControl* form = FindControl(request.Window);
  return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}

// MouseClick is given screen coordinates, so the middle of the control is converted from its
// client area first. The control has to be at its final place when this runs.
void ClickCentre(TControl* c) {
  const TPoint p = c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2});
  MouseClick(p.x, p.y);
}

// Three runs share one dialog object on purpose. The cancelled run is checked against what the
// first run left behind, and the third must replace that choice, so the order of the runs matters.
TEST_F(KLXBrowseDlgTest, SetsUpTheDialogAndReturnsTheChoice) {
  TempFolders dirs;
  TKLXBrowseDlg dlg(nullptr);
  dlg.SetCaption(u"Ordner der Daten");
  dlg.SetCaptionTitle(u"Datenordner");
  dlg.SetStatusText(u"Bitte wählen");
  dlg.SetSelectedFolder(dirs.Path("Daten"));
  dlg.SetOptions(TKLXBrowseDlgOptions{doReturnFileSysDirs, doStatusText});
  dlg.SetRelatePos(brScreen);
  dlg.SetPosition(bpTopLeft);
  int inits = 0;
  // OnInit must fire once per Execute and at a time when the window already exists. After Execute
  // the handle is null again, which is checked further down.
  dlg.OnInit = [&](TObject*) {
    ++inits;
    EXPECT_NE(dlg.DialogHandle(), nullptr);
  };
  TModalRequest seen;
  bool okEnabled = true, okEnabledOnceChosen = false;
  String status, title, selectedAtStart;
  RECT placed{};
  // The answerer plays the user while Execute is still running. The controls belong to the open
  // dialog, so their state is copied into locals here and compared after Execute has returned.
  SetModalAnswerer([&](const TModalRequest& r) {
    seen = r;
    GetWindowRect(r.Window, &placed);
    // Read before the selection message below, because choosing a folder enables OK and would hide
    // the disabled start.
    okEnabled = DialogControl<TButton>(r, u"OKButton")->GetEnabled();
    status = DialogControl<TLabel>(r, u"StatusLabel")->GetCaption();
    title = DialogControl<TLabel>(r, u"TitleLabel")->GetCaption();
    selectedAtStart = DialogControl<TCustomTreeView>(r, u"FolderTree")->GetSelected()->GetText();
    // The user goes one folder deeper and confirms.
    SendMessage(r.Window, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(dirs.Path("Daten/Archiv").c_str()));
    // SendMessage returns only after the dialog has handled the new selection, so the button's
    // state can be read at once without pumping messages.
    okEnabledOnceChosen = DialogControl<TButton>(r, u"OKButton")->GetEnabled();
    return mrOk;
  });
  ASSERT_TRUE(dlg.Execute());
  EXPECT_EQ(inits, 1);
  // The two captions go to different places: SetCaptionTitle names the window, while SetCaption
  // fills the label above the tree.
  EXPECT_EQ(seen.Caption, u"Datenordner");
  // The request's Buttons field carries the browse flags here. The caption, the position and the
  // start folder add nothing to them; only the two options do.
  EXPECT_EQ(seen.Buttons, BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT);
  EXPECT_EQ(title, u"Ordner der Daten");
  EXPECT_EQ(status, S("Bitte wählen"));
  EXPECT_EQ(selectedAtStart, u"Daten");
  EXPECT_FALSE(okEnabled) << "without doEnableOK the dialog starts with OK disabled";
  EXPECT_TRUE(okEnabledOnceChosen) << "a folder chosen can be confirmed";
  // brScreen with bpTopLeft puts the window's corner at the screen origin, so both coordinates are
  // 0.
  EXPECT_EQ(placed.left, 0);
  EXPECT_EQ(placed.top, 0);
  EXPECT_EQ(dlg.GetSelectedFolder(), dirs.Path("Daten/Archiv"));
  EXPECT_EQ(dlg.GetSelectedName(), u"Archiv");
  EXPECT_EQ(dlg.DialogHandle(), nullptr);

  // Cancel keeps the last choice.
  dlg.SetOptions(TKLXBrowseDlgOptions{doReturnFileSysDirs});
  SetModalAnswerer([&](const TModalRequest&) { return mrCancel; });
  EXPECT_FALSE(dlg.Execute());
  EXPECT_EQ(dlg.GetSelectedFolder(), dirs.Path("Daten/Archiv"));
  EXPECT_EQ(dlg.GetSelectedName(), u"Archiv");

  // An item without a path (this computer) is chosen by its name; the folder is empty.
  dlg.SetOptions(TKLXBrowseDlgOptions{doBrowseForComputer});
  String shown;
  SetModalAnswerer([&](const TModalRequest& r) {
    auto* tree = DialogControl<TCustomTreeView>(r, u"FolderTree");
    // The first top-level node stands for the computer and has no file system path. Its text is
    // kept so that the name the dialog reports can be compared without fixing the wording.
    tree->SetSelected(tree->GetItems()->Top(0));
    shown = tree->GetSelected()->GetText();
    return mrOk;
  });
  EXPECT_TRUE(dlg.Execute());
  EXPECT_EQ(dlg.GetSelectedFolder(), u"");
  EXPECT_EQ(dlg.GetSelectedName(), shown);
  EXPECT_FALSE(shown.empty());
}

// Checks the translation of options to flags, including the options that have none: doShowPath and
// doEnableOK leave the expected value at just the two flags of doNewGUI and doShowFiles.
// doAllowEdit goes the other way and sets two flags at once.
TEST_F(KLXBrowseDlgTest, OptionsBecomeTheBrowserFlags) {
  struct Case {
    TKLXBrowseDlgOptions options;
    UINT flags;
  };
  const Case cases[] = {
      {{doAllowEdit}, BIF_EDITBOX | BIF_VALIDATE},
      {{doNewGUINoNewFolderBtn}, BIF_NONEWFOLDERBUTTON},
      {{doNewGUI, doShowFiles, doShowPath, doEnableOK}, BIF_NEWDIALOGSTYLE | BIF_BROWSEINCLUDEFILES},
      {{doBrowseForPrinter, doDontGoBelowDomain, doReturnFileSysAncestors},
       BIF_BROWSEFORPRINTER | BIF_DONTGOBELOWDOMAIN | BIF_RETURNFSANCESTORS},
  };
  // One dialog serves the whole table, so SetOptions has to replace the previous set. Flags that
  // piled up from an earlier row would fail the exact comparison.
  TKLXBrowseDlg dlg(nullptr);
  for (const Case& c : cases) {
    dlg.SetOptions(c.options);
    UINT seen = 0;
    bool okEnabled = false;
    SetModalAnswerer([&](const TModalRequest& r) {
      seen = r.Buttons;
      okEnabled = DialogControl<TButton>(r, u"OKButton")->GetEnabled();
      return mrCancel;
    });
    dlg.Execute();
    EXPECT_EQ(seen, c.flags);
    // Without a start folder, OK is enabled from the start exactly when doEnableOK is in the set.
    EXPECT_EQ(okEnabled, c.options.Contains(doEnableOK));
  }
}

TEST_F(KLXBrowseDlgTest, SelectionChangesShowTheShortenedPathAndReachTheProgram) {
  TempFolders dirs;
  TKLXBrowseDlg dlg(nullptr);
  dlg.SetOptions(TKLXBrowseDlgOptions{doReturnFileSysDirs, doStatusText, doShowPath});
  dlg.SetSelectedFolder(dirs.Path());
  // The two folder names with the separator between them already take 27 + 1 + 15 = 43 characters,
  // so the path is over the 40 allowed in the status line wherever the temporary folder lies.
  const String deep = dirs.Path("ein-recht-langer-ordnername/noch-ein-ordner");
  std::vector<String> changes;
  dlg.OnSelectionChanged = [&](TObject*, HWND wnd, const String& path, PItemIDList item) {
    EXPECT_EQ(wnd, dlg.DialogHandle());
    EXPECT_NE(item, nullptr);
    changes.push_back(path);
  };
  // Moving the selection from the start: the program's own write goes to the dialog.
  dlg.OnInit = [&](TObject*) { dlg.SetSelectedFolder(deep); };
  String status;
  SetModalAnswerer([&](const TModalRequest& r) {
    status = DialogControl<TLabel>(r, u"StatusLabel")->GetCaption();
    return mrCancel;
  });
  EXPECT_FALSE(dlg.Execute());
  // An assertion rather than an expectation, since back() on an empty vector is undefined.
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), deep);
  EXPECT_LE(status.size(), 40u);
  EXPECT_NE(status.find(u"..."), String::npos) << StringToUtf8(status);
  // The last folder with its separator is 16 characters long. Shortening must take the middle of
  // the path and leave this end whole.
  EXPECT_EQ(status.substr(status.size() - 16), u"/noch-ein-ordner");
  EXPECT_GT(deep.size(), 40u);
}

TEST_F(KLXBrowseDlgTest, ATypedNameThatIsNoFolderAsksTheProgram) {
  TempFolders dirs;
  // OK pressed twice, then Cancel: a program that keeps the dialog open is
  // asked twice; one that lets it close is asked once.
  for (bool keepOpen : {true, false}) {
    SCOPED_TRACE(keepOpen ? "kept open" : "closed");
    TKLXBrowseDlg dlg(nullptr);
    dlg.SetOptions(TKLXBrowseDlgOptions{doReturnFileSysDirs, doAllowEdit, doEnableOK});
    dlg.SetSelectedFolder(dirs.Path("Daten"));
    std::vector<String> asked;
    // The handler answers through the cancel reference: true keeps the dialog open for another
    // try, false lets it close.
    dlg.OnValidate = [&](TObject*, const String& path, bool& cancel) {
      asked.push_back(path);
      cancel = keepOpen;
    };
    SetModalAnswerer([&](const TModalRequest& r) {
      DialogControl<TEdit>(r, u"DirEdit")->SetText(u"fehlt");
      for (const Char* button : {u"OKButton", u"OKButton", u"CancelButton"}) {
        ClickCentre(DialogControl<TButton>(r, button));
        FClock.Advance(1000);  // no double click
      }
      // The clicks above decide how the dialog ends, so the answerer gives no answer of its own.
      return mrNone;
    });
    // Execute reports false in both rounds. Closing on a name that is no folder does not count as
    // a choice, and the folder set before stays selected.
    EXPECT_FALSE(dlg.Execute());
    // Builds the expected list by count and value: two entries of the typed text when kept open,
    // one when closed. The program gets the text as typed, not joined to the selected folder.
    EXPECT_EQ(asked, std::vector<String>(keepOpen ? 2 : 1, u"fehlt"));
    EXPECT_EQ(dlg.GetSelectedFolder(), dirs.Path("Daten"));
  }
}

TEST_F(KLXBrowseDlgTest, APathBecomesAnItemOnlyForAnExistingFolder) {
  TempFolders dirs;
  TKLXBrowseDlg dlg(nullptr);
  PItemIDList item = nullptr;
  ASSERT_TRUE(dlg.ConvertPathToItemIDList(dirs.Path("Daten"), item));
  // SHGetPathFromIDListW takes no length and expects room for MAX_PATH characters. Converting the
  // item back shows that it names the same folder.
  Char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(item, path));
  EXPECT_EQ(String(path), dirs.Path("Daten"));
  // The caller owns the item list and frees it. ILFree leaves the variable itself unchanged, so
  // the null checked below can only come from the failed conversion, which must clear its output.
  ILFree(item);
  EXPECT_FALSE(dlg.ConvertPathToItemIDList(dirs.Path("fehlt"), item));
  EXPECT_EQ(item, nullptr);
}

}  // namespace
