// Message dialogs, message boxes and the file and folder dialogs, answered by
// the modal answerer or driven through their real buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/os/SysInfo.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/DialogsShell.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TreeView.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

using DialogTest = ControlTest;

// The control `name` of the dialog behind a request.
template <typename T>
T* DialogControl(const TModalRequest& request, const String& name) {
  // The lookup goes from the request's window handle to its VCL form and then by component name.
  // Null comes back when the window has no control, the name is absent or the component is of
  // another type, so one answerer can serve two different dialogs by testing the result.
  TWinControl* form = FindControl(request.Window);
  return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}

// Clicks the middle of the control, worked out in its own client coordinates and turned into
// screen coordinates: a 75 by 25 button is hit at 37,12 from its corner. The control must already
// be laid out, or the point lands elsewhere.
void ClickControl(TControl* control) {
  const TPoint p = control->ClientToScreen(TPoint{control->GetWidth() / 2, control->GetHeight() / 2});
  MouseClick(p.x, p.y);
}

// A folder with a few files and a sub-folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    // The process id keeps test processes running side by side apart. Within one process the path
    // is the same each time, so only one TempFolder may live at once: the destructor of a second
    // would delete the files of the first.
    FPath = std::filesystem::temp_directory_path() / ("orv-dialogs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FPath / "sub");
    // Each stream is a temporary, so the file is closed and written before the next one is made.
    for (const char* name : {"alpha.ini", "beta.ini", "notes.txt"}) std::ofstream(FPath / name) << "x";
  }
  // Also removes whatever a test made below the folder, such as neu/tief or sub/tief.
  ~TempFolder() { std::filesystem::remove_all(FPath); }
  String Path() const { return Utf8ToString(FPath.string()); }

 private:
  std::filesystem::path FPath;
};

}  // namespace

TEST_F(DialogTest, MessageDlgAnswererSeesCaptionTextAndButtons) {
  TModalRequest seen;
  // A result other than mrNone answers the dialog directly, with no button pressed. The answerer
  // stays installed after the first call and fills `seen` again for each dialog in the loop below.
  SetModalAnswerer([&](const TModalRequest& r) {
    seen = r;
    return mrNo;
  });
  EXPECT_EQ(MessageDlg(u"Datenbank anlegen?", mtConfirmation, mbYesNo), mrNo);
  EXPECT_EQ(seen.Caption, u"Bestätigen");
  EXPECT_EQ(seen.Text, u"Datenbank anlegen?");
  // Buttons is a bit mask in which the bit number is the button kind, so Yes and No together are
  // two set bits.
  EXPECT_EQ(seen.Buttons, (1u << mbYes) | (1u << mbNo));

  struct Case {
    TMsgDlgType type;
    const Char* caption;
  };
  const Case cases[] = {{mtWarning, u"Warnung"}, {mtError, u"Fehler"}, {mtInformation, u"Information"}};
  for (const Case& c : cases) {
    MessageDlg(u"x", c.type, TMsgDlgButtons{mbOK});
    EXPECT_EQ(seen.Caption, c.caption);
  }
}

TEST_F(DialogTest, MessageFormHasGermanButtonsWithTheirResults) {
  struct Case {
    TMsgDlgBtn button;
    const Char* name;
    String caption;
    TModalResult result;
  };
  // The rows must stay in left to right order of the buttons, because the loop below compares each
  // position with that of the row before. Help carries mrNone, the one button here without a
  // result of its own.
  const Case cases[] = {
      {mbYes, u"Yes", u"&Ja", mrYes},
      {mbNo, u"No", u"&Nein", mrNo},
      {mbOK, u"OK", u"OK", mrOk},
      {mbCancel, u"Cancel", u"Abbrechen", mrCancel},
      {mbAbort, u"Abort", u"&Abbrechen", mrAbort},
      {mbRetry, u"Retry", u"&Wiederholen", mrRetry},
      {mbIgnore, u"Ignore", u"&Ignorieren", mrIgnore},
      {mbAll, u"All", u"&Alle", mrAll},
      {mbNoToAll, u"NoToAll", S("N&ein für alle"), mrNoToAll},
      {mbYesToAll, u"YesToAll", S("Ja für &alle"), mrYesToAll},
      {mbHelp, u"Help", u"&Hilfe", mrNone},
  };
  TMsgDlgButtons all;
  for (const Case& c : cases) all.Include(c.button);
  // The caller owns the form that is returned; unique_ptr deletes it even when an ASSERT leaves
  // the test early.
  std::unique_ptr<TForm> form(CreateMessageDialog(u"Text", mtWarning, all));
  // Starts below zero so that the first button passes even when it stands at the left edge.
  int lastLeft = -1;
  for (const Case& c : cases) {
    auto* b = dynamic_cast<TButton*>(form->FindComponent(c.name));
    ASSERT_NE(b, nullptr) << StringToUtf8(c.name);
    EXPECT_EQ(b->GetCaption(), c.caption);
    EXPECT_EQ(b->GetModalResult(), c.result);
    EXPECT_GT(b->GetLeft(), lastLeft) << "buttons stand in the order of their kinds";
    lastLeft = b->GetLeft();
  }
  // With every button present, OK is the one Enter presses and Cancel the one Escape presses,
  // although Yes and No are there too.
  EXPECT_TRUE(dynamic_cast<TButton*>(form->FindComponent(u"OK"))->GetDefault());
  EXPECT_TRUE(dynamic_cast<TButton*>(form->FindComponent(u"Cancel"))->GetCancel());
}

TEST_F(DialogTest, RealDialogButtonsPressedByMouseAndKeys) {
  // The answerer clicks "Nein" on the real dialog and lets it run.
  SetModalAnswerer([](const TModalRequest& r) {
    // The click is made before the answerer returns. Returning mrNone then leaves the result to
    // the dialog, so mrNo here can only come from the button itself.
    ClickControl(DialogControl<TButton>(r, u"No"));
    return mrNone;
  });
  EXPECT_EQ(MessageDlg(u"Weiter?", mtConfirmation, mbYesNoCancel), mrNo);

  // Escape answers with the cancel button; Enter with the default one.
  SetModalAnswerer([](const TModalRequest&) {
    PressKey(VK_ESCAPE);
    return mrNone;
  });
  EXPECT_EQ(MessageDlg(u"Weiter?", mtConfirmation, mbYesNoCancel), mrCancel);
  // The Escape answerer is still installed; only the set of buttons differs from the call before.
  EXPECT_EQ(MessageDlg(u"Weiter?", mtConfirmation, mbYesNo), mrNo) << "without Cancel, No cancels";
  SetModalAnswerer([](const TModalRequest&) {
    PressKey(VK_RETURN);
    return mrNone;
  });
  EXPECT_EQ(MessageDlg(u"Weiter?", mtConfirmation, mbYesNo), mrYes);
  // Relies on the Enter answerer set above, which presses the OK button.
  ShowMessage(u"Fertig");  // returns once OK is pressed
}

TEST_F(DialogTest, ApplicationMessageBoxMapsFlagsToButtons) {
  TModalRequest seen;
  SetModalAnswerer([&](const TModalRequest& r) {
    seen = r;
    PressKey(VK_RETURN);
    return mrNone;
  });
  // MB_DEFBUTTON2 moves the default to the second button, so Enter gives IDNO. Without it the
  // first button would answer, as IDRETRY does in the last call of this test.
  EXPECT_EQ(Application->MessageBox(u"Löschen?", u"Frage", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(seen.Caption, u"Frage");
  EXPECT_EQ(Application->MessageBox(u"Fehler", u"App", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(Application->MessageBox(u"Nochmal?", u"App", MB_RETRYCANCEL), IDRETRY);
}

TEST_F(DialogTest, OpenDialogListsTheFilterAndAddsTheDefaultExtension) {
  TempFolder folder;
  TOpenDialog dialog(nullptr);
  // The filter is a row of name and pattern pairs separated by bars. The first pair applies at the
  // start, which is why notes.txt is missing from the expected list.
  dialog.SetFilter(u"Ini-Dateien|*.ini|Alle Dateien|*.*");
  // The extension is given with its dot, and the typed "beta" must still become "beta.ini" with a
  // single dot.
  dialog.SetDefaultExt(u".ini");
  dialog.SetInitialDir(folder.Path());
  dialog.SetTitle(u"INI-Datei wählen");
  dialog.SetOptions(TOpenOptions{ofFileMustExist});
  std::vector<String> listed;
  SetModalAnswerer([&](const TModalRequest& r) {
    auto* list = DialogControl<TListBox>(r, u"FileList");
    // The list is read before the name is typed, so it shows what the dialog offers on opening.
    for (int i = 0; i < list->GetCount(); ++i) listed.push_back(list->GetItems()->Get(i));
    DialogControl<TEdit>(r, u"FileNameEdit")->SetText(u"beta");
    return mrOk;
  });
  ASSERT_TRUE(dialog.Execute());
  // The parent entry comes first, then folders in square brackets, then the files that match the
  // filter.
  EXPECT_EQ(listed, (std::vector<String>{u"..", u"[sub]", u"alpha.ini", u"beta.ini"}));
  EXPECT_EQ(dialog.GetFileName(), folder.Path() + u"/beta.ini");
  EXPECT_EQ(dialog.GetFiles()->GetCount(), 1);

  // A missing file is refused with a warning when it must exist.
  int asked = 0;
  SetModalAnswerer([&](const TModalRequest& r) {
    ++asked;
    // The same answerer is called for the warning, which has no FileNameEdit; the null test lets
    // it fall through and answer that box with mrOk.
    if (auto* edit = DialogControl<TEdit>(r, u"FileNameEdit")) edit->SetText(u"gamma");
    return mrOk;
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(asked, 2) << "the dialog and then the warning";
  // A refused choice leaves the file name of the last successful Execute in place.
  EXPECT_EQ(dialog.GetFileName(), folder.Path() + u"/beta.ini");
}

TEST_F(DialogTest, OpenDialogDrivenThroughItsList) {
  TempFolder folder;
  TOpenDialog dialog(nullptr);
  dialog.SetFilter(u"Alle Dateien|*.*");
  dialog.SetInitialDir(folder.Path());
  SetModalAnswerer([&](const TModalRequest& r) {
    auto* list = DialogControl<TListBox>(r, u"FileList");
    // ItemRect is in the list's client coordinates, so the point is moved a little inside the row
    // and then turned into screen coordinates. IndexOf must find the entry, which the filter for
    // all files ensures.
    const TRect item = list->ItemRect(list->GetItems()->IndexOf(u"notes.txt"));
    const TPoint p = list->ClientToScreen(TPoint{item.left + 5, item.top + 2});
    MouseClick(p.x, p.y);
    ClickControl(DialogControl<TButton>(r, u"OKButton"));
    return mrNone;
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.GetFileName(), folder.Path() + u"/notes.txt");
}

TEST_F(DialogTest, OpenDialogOpensBesideItsFileAndOkKeepsIt) {
  TempFolder folder;
  const String sub = folder.Path() + u"/sub";
  struct Case {
    const char* name;
    String fileName, initialDir, shownFolder, chosen;
  };
  // Each row gives the file name and initial folder set beforehand, then the folder shown and the
  // file chosen. In the last row the folder "fehlt" does not exist, so the dialog falls back to
  // the initial folder but keeps the name: x.ini is chosen in sub. The chosen files need not
  // exist, as ofFileMustExist is not set.
  const Case cases[] = {
      {"file in a folder", sub + u"/neu.ini", folder.Path(), sub, sub + u"/neu.ini"},
      {"bare name", u"beta.ini", folder.Path(), folder.Path(), folder.Path() + u"/beta.ini"},
      {"folder missing", folder.Path() + u"/fehlt/x.ini", sub, sub, sub + u"/x.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOpenDialog dialog(nullptr);
    dialog.SetFilter(u"Ini-Dateien|*.ini");
    dialog.SetFileName(c.fileName);
    dialog.SetInitialDir(c.initialDir);
    String shown;
    // -1 can't be mistaken for an empty selection, so an answerer that was never called shows up.
    int selected = -1;
    SetModalAnswerer([&](const TModalRequest& r) {
      shown = DialogControl<TLabel>(r, u"FolderLabel")->GetCaption();
      // Read before anything is typed, so it tells what the dialog selected by itself.
      selected = DialogControl<TEdit>(r, u"FileNameEdit")->GetSelLength();
      return mrOk;
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(StringToUtf8(shown), StringToUtf8(c.shownFolder));
    // Only the name part counts, not the path: for sub/neu.ini the selection is the 7 characters
    // of "neu.ini".
    EXPECT_EQ(selected, static_cast<int>(ExtractFileName(c.fileName).size())) << "the name is selected";
    EXPECT_EQ(StringToUtf8(dialog.GetFileName()), StringToUtf8(c.chosen));
  }
}

TEST_F(DialogTest, FolderDialogStartsAtItsValueAndKeepsTheRoot) {
  TempFolder folder;
  const String sub = folder.Path() + u"/sub";
  struct Case {
    const char* name;
    String value, shownFolder;
  };
  // In the second row neither neu nor tief exists, so the dialog climbs to the nearest folder that
  // does, which is sub. The root must stay "/" and not lose its only separator.
  const Case cases[] = {
      {"existing folder", sub, sub},
      {"missing folders below it", sub + u"/neu/tief", sub},
      {"the root", u"/", u"/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    String shown;
    SetModalAnswerer([&](const TModalRequest& r) {
      shown = DialogControl<TLabel>(r, u"FolderLabel")->GetCaption();
      return mrOk;
    });
    // SelectDirectory takes the start folder from this variable and writes the choice back into
    // it, hence a copy of the table's value.
    String dir = c.value;
    ASSERT_TRUE(SelectDirectory(u"Ordner", u"/", dir));
    EXPECT_EQ(StringToUtf8(shown), StringToUtf8(c.shownFolder));
    EXPECT_EQ(StringToUtf8(dir), StringToUtf8(c.shownFolder)) << "OK takes the folder shown";
  }
}

TEST_F(DialogTest, FolderDialogEntersFoldersAndCreatesOnRequest) {
  TempFolder folder;
  String dir = folder.Path();
  // The double click enters the folder, OK takes it.
  SetModalAnswerer([&](const TModalRequest& r) {
    auto* list = DialogControl<TListBox>(r, u"FileList");
    const TRect item = list->ItemRect(list->GetItems()->IndexOf(u"[sub]"));
    const TPoint p = list->ClientToScreen(TPoint{item.left + 5, item.top + 2});
    // Two clicks on the same point, one right after the other, make the double click; the pointer
    // must not move between them.
    MouseClick(p.x, p.y);
    MouseClick(p.x, p.y);
    ClickControl(DialogControl<TButton>(r, u"OKButton"));
    return mrNone;
  });
  ASSERT_TRUE(SelectDirectory(u"Ordner", String(), dir));
  EXPECT_EQ(dir, folder.Path() + u"/sub");

  String created = folder.Path();
  SetModalAnswerer([&](const TModalRequest& r) {
    // The folder typed here lacks two levels, neu and tief below it, and both are expected to be
    // created.
    if (auto* edit = DialogControl<TEdit>(r, u"DirEdit")) edit->SetText(folder.Path() + u"/neu/tief");
    return mrOk;
  });
  // This overload takes its start folder and gives its result through the first argument. The two
  // options together allow a missing folder to be named and have it created on OK.
  ASSERT_TRUE(SelectDirectory(created, TSelectDirOpts{sdAllowCreate, sdPerformCreate}, 0));
  EXPECT_TRUE(DirectoryExists(folder.Path() + u"/neu/tief"));
  EXPECT_EQ(created, folder.Path() + u"/neu/tief");
}

namespace {
// What the callback was told and what it should answer. The test passes the address of one log
// through lParam of BROWSEINFOW, and it arrives as the last argument of each call, so the log must
// outlive the browser.
struct TBrowseLog {
  std::vector<UINT> messages;
  String selectTo;
  String validated;
  int keepOpen = 0;
};

// Records each message in order, steers the dialog once when it is initialized and answers a
// failed validation with keepOpen. Zero lets the dialog close, a nonzero value keeps it open.
int BrowseCallback(HWND wnd, UINT msg, LPARAM lParam, LPARAM data) {
  auto* log = reinterpret_cast<TBrowseLog*>(data);
  log->messages.push_back(msg);
  if (msg == BFFM_INITIALIZED) {
    SendMessage(wnd, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(u"Bitte wählen"));
    // TRUE says that the last argument is a path string; with FALSE it would be read as an item id
    // list.
    SendMessage(wnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(log->selectTo.c_str()));
  }
  if (msg == BFFM_VALIDATEFAILEDW) {
    // For this message lParam points to the text typed in the edit box. It is copied into the log,
    // so the test can read it after the dialog is gone.
    log->validated = reinterpret_cast<const Char*>(lParam);
    return log->keepOpen;
  }
  return 0;
}
}  // namespace

TEST_F(DialogTest, ShellFolderBrowserTalksToItsCallback) {
  TempFolder folder;
  TBrowseLog log;
  log.selectTo = folder.Path() + u"/sub";
  // The id list is allocated by the shell and belongs to the test. It serves both browser calls
  // below and is freed with ILFree only after the second.
  PIDLIST_ABSOLUTE root = ILCreateFromPathW(folder.Path().c_str());
  ASSERT_NE(root, nullptr);
  // The browser writes the display name of the chosen item here and takes no length, so the buffer
  // must hold MAX_PATH characters.
  Char name[MAX_PATH] = {};
  BROWSEINFOW bi;
  bi.pidlRoot = root;
  bi.pszDisplayName = name;
  bi.lpszTitle = u"Ordner für die Updates";
  // BIF_VALIDATE works only together with BIF_EDITBOX: without the edit box there is no typed name
  // to validate. BIF_STATUSTEXT provides the line that the callback fills.
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_EDITBOX | BIF_VALIDATE;
  bi.lpfn = &BrowseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&log);
  String status;
  SetModalAnswerer([&](const TModalRequest& r) {
    // The status text is already there when the answerer is called, so the callback must have
    // handled BFFM_INITIALIZED before that.
    status = DialogControl<TLabel>(r, u"StatusLabel")->GetCaption();
    return mrOk;
  });
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
  ASSERT_NE(chosen, nullptr);
  Char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(chosen, path));
  EXPECT_EQ(String(path), folder.Path() + u"/sub");
  EXPECT_EQ(String(name), u"sub");
  EXPECT_EQ(status, S("Bitte wählen"));
  // Checked with ASSERT so that the two indexed reads below stay within the vector.
  ASSERT_GE(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0], BFFM_INITIALIZED);
  // The selection set from within the callback is reported back to it as a change, as if the user
  // had made it.
  EXPECT_EQ(log.messages[1], BFFM_SELCHANGED);
  ILFree(chosen);

  // A typed name that is no folder goes to the callback, which lets the dialog close without a choice.
  SetModalAnswerer([&](const TModalRequest& r) {
    DialogControl<TEdit>(r, u"DirEdit")->SetText(u"fehlt");
    return mrOk;
  });
  // keepOpen is still 0, so the failed name closes the dialog and there is no id list to free.
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
  EXPECT_EQ(log.validated, u"fehlt");
  ILFree(root);
}

TEST_F(DialogTest, ShellFolderBrowserShowsAFolderTreeReadAsItOpens) {
  TempFolder folder;
  // Gives sub a folder of its own, so that it has something to read on opening.
  std::filesystem::create_directories(StringToUtf8(folder.Path() + u"/sub/tief"));
  PIDLIST_ABSOLUTE root = ILCreateFromPathW(folder.Path().c_str());
  ASSERT_NE(root, nullptr);
  Char name[MAX_PATH] = {};
  BROWSEINFOW bi;
  bi.pidlRoot = root;
  bi.pszDisplayName = name;
  std::vector<String> shown;
  bool placeholderBeforeOpening = false;
  SetModalAnswerer([&](const TModalRequest& r) {
    auto* tree = DialogControl<TCustomTreeView>(r, u"FolderTree");
    TTreeNode* top = tree->GetItems()->Top(0);
    for (int i = 0; i < top->Count(); ++i) shown.push_back(top->Item(i)->GetText());
    TTreeNode* sub = top->Item(0);
    // Not read before it is opened: one empty entry stands for its folders.
    placeholderBeforeOpening = sub->Count() == 1 && sub->Item(0)->GetText().empty();
    // Opening the node replaces the placeholder by the real folder tief. The count is 1 before and
    // after, so it is the chosen path checked below that proves the reading took place.
    sub->SetExpanded(true);
    if (sub->Count() == 1) tree->SetSelected(sub->Item(0));
    return mrOk;
  });
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(shown, std::vector<String>{u"sub"}) << "files are left out without BIF_BROWSEINCLUDEFILES";
  EXPECT_TRUE(placeholderBeforeOpening);
  Char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(chosen, path));
  EXPECT_EQ(String(path), folder.Path() + u"/sub/tief");
  EXPECT_EQ(String(name), u"tief");
  ILFree(chosen);

  // With files asked for, they follow the folders.
  bi.ulFlags = BIF_BROWSEINCLUDEFILES;
  // The answerers append to this vector, so the entries of the first run must go first.
  shown.clear();
  SetModalAnswerer([&](const TModalRequest& r) {
    TTreeNode* top = DialogControl<TCustomTreeView>(r, u"FolderTree")->GetItems()->Top(0);
    for (int i = 0; i < top->Count(); ++i) shown.push_back(top->Item(i)->GetText());
    return mrCancel;
  });
  // Cancelling returns null, so nothing is freed for this call.
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
  EXPECT_EQ(shown, (std::vector<String>{u"sub", u"alpha.ini", u"beta.ini", u"notes.txt"}));

  // A computer is an item without a path: the browser returns it with its
  // name, and it has no file system path.
  bi.ulFlags = BIF_BROWSEFORCOMPUTER;
  SetModalAnswerer([&](const TModalRequest& r) {
    auto* tree = DialogControl<TCustomTreeView>(r, u"FolderTree");
    tree->SetSelected(tree->GetItems()->Top(0));
    return mrOk;
  });
  chosen = SHBrowseForFolderW(&bi);
  ASSERT_NE(chosen, nullptr);
  EXPECT_FALSE(SHGetPathFromIDListW(chosen, path));
  // The buffer still held the path of sub/tief from above, so an empty string shows that the
  // failed call cleared it.
  EXPECT_EQ(path[0], 0);
  Char computer[MAX_PATH] = {};
  // In and out: the room in the buffer before the call, the length of the name after it.
  DWORD size = MAX_PATH;
  ASSERT_TRUE(GetComputerName(computer, &size));
  EXPECT_EQ(String(name), String(computer));
  ILFree(chosen);
  ILFree(root);
}

TEST_F(DialogTest, InputQueryAnsweredByKeysAndButtons) {
  // One row per way to end the dialog. With mrNone the keys or clicks in `act` decide the result;
  // with another answer the dialog is settled by that value alone.
  struct Case {
    const char* what;
    std::function<void(const TModalRequest&)> act;  // on the real dialog
    TModalResult answer;                             // mrNone: the dialog runs
    bool result;
    String value;
  } cases[] = {
      // The start text is selected: typing replaces it.
      {"typed and Enter", [](const TModalRequest&) { TypeText(u"neu"); PressKey(VK_RETURN); }, mrNone, true, u"neu"},
      {"typed and Escape", [](const TModalRequest&) { TypeText(u"neu"); PressKey(VK_ESCAPE); }, mrNone, false, u"alt"},
      {"typed and Abbrechen", [](const TModalRequest& r) {
         TypeText(u"neu");
         ClickControl(DialogControl<TButton>(r, u"Cancel"));
       }, mrNone, false, u"alt"},
      {"caret to the end, typed and OK", [](const TModalRequest& r) {
         // End drops the selection and puts the caret behind "alt", so typing "er Wert" gives
         // "alter Wert" instead of replacing the text.
         PressKey(VK_END);
         TypeText(u"er Wert");
         ClickControl(DialogControl<TButton>(r, u"OK"));
       }, mrNone, true, u"alter Wert"},
      {"answered without showing", nullptr, mrOk, true, u"alt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TModalRequest seen;
    SetModalAnswerer([&](const TModalRequest& r) {
      seen = r;
      // The last row has no action, and calling an empty std::function would throw.
      if (c.act) c.act(r);
      return c.answer;
    });
    String value = u"alt";
    EXPECT_EQ(InputQuery(u"Jahr", u"Jahr eingeben:", value), c.result);
    // On Escape or Abbrechen the variable must keep "alt", although "neu" already stands in the
    // edit by then.
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(seen.Caption, u"Jahr");
    EXPECT_EQ(seen.Text, u"Jahr eingeben:");
  }
  // The form's buttons and texts.
  SetModalAnswerer([](const TModalRequest& r) {
    auto* ok = DialogControl<TButton>(r, u"OK");
    auto* cancel = DialogControl<TButton>(r, u"Cancel");
    auto* prompt = DialogControl<TLabel>(r, u"Prompt");
    auto* edit = DialogControl<TEdit>(r, u"Edit");
    EXPECT_EQ(ok->GetCaption(), u"OK");
    EXPECT_TRUE(ok->GetDefault());
    EXPECT_EQ(cancel->GetCaption(), u"Abbrechen");
    EXPECT_TRUE(cancel->GetCancel());
    EXPECT_EQ(prompt->GetCaption(), u"Ein sehr langer Hinweis, der breiter ist als das Eingabefeld es sonst wäre:");
    EXPECT_GE(edit->GetWidth(), prompt->GetWidth()) << "the edit is as wide as the prompt";
    EXPECT_LT(edit->GetTop() + edit->GetHeight(), ok->GetTop()) << "the buttons stand below the edit";
    // The right edge of the last button may not pass that of the edit.
    EXPECT_LE(cancel->GetLeft() + cancel->GetWidth(), edit->GetLeft() + edit->GetWidth());
    return mrCancel;
  });
  String value;
  // The layout checks run inside the answerer, while the form exists; the mrCancel it returns
  // makes InputQuery give false.
  EXPECT_FALSE(InputQuery(u"Frage", u"Ein sehr langer Hinweis, der breiter ist als das Eingabefeld es sonst wäre:", value));
}
