// The file-open edit: its button runs the platform's open dialog (answered
// by the modal answerer), the dialog starts where the edit's settings say,
// and the name-only and shortened displays keep the full text behind them.
#include "klx/edits/KLXFileEdit.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "klx/controls/KLXSpeedButton.h"
#include "klx/edits/KLXSBtn.h"
#include "klx/edits/KLXEdit.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

using KLXFileEdit = KLXEditTest;

// Lets a test run Loaded() by hand on an edit created in code. An edit read from form text needs
// no such call, as the last test shows.
class TLoadedFileEdit : public TKLXFileOpenEdit {
 public:
  using TKLXFileOpenEdit::TKLXFileOpenEdit;
  void Load() { Loaded(); }
};

// A scratch folder holding ini/beta.ini, removed again by the destructor. The process id in the
// name keeps test processes running side by side apart. Two instances in one process would share
// the folder, so keep one alive at a time.
class TempFolderFileEdit {
 public:
  TempFolderFileEdit() {
    FPath = std::filesystem::temp_directory_path() / ("orv-file-edit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FPath / "ini");
    std::ofstream(FPath / "ini" / "beta.ini") << "[x]\n";
  }
  ~TempFolderFileEdit() { std::filesystem::remove_all(FPath); }
  // Without an argument the result ends in a slash, because joining an empty name adds one and
  // normalizing keeps it: ".../orv-file-edit-77/". Path("ini") has none:
  // ".../orv-file-edit-77/ini". The expected values below depend on this difference.
  String Path(const char* below = "") const { return Utf8ToString((FPath / below).lexically_normal().string()); }

 private:
  std::filesystem::path FPath;
};

// Null when the window has no control, the form has no component of that name, or the component is
// not a T.
template <typename T>
T* DialogControlFileEdit(const TModalRequest& request, const String& name) {
  TWinControl* form = FindControl(request.Window);
  return form ? dynamic_cast<T*>(form->FindComponent(name)) : nullptr;
}

// Load() comes last, so that Loaded() finds the filter, extension and start folder already set, as
// it would after form data was read.
TLoadedFileEdit* WizardFileEdit(TForm* form, const String& initialDir) {
  auto* e = PutOn<TLoadedFileEdit>(form, 10, 10, 200, 21);
  e->SetFilter(u"Ini-Dateien|*.ini");
  e->SetDefaultExt(u".ini");
  e->SetInitialDir(initialDir);
  e->Load();
  return e;
}

// Goes through the mouse instead of calling a handler, so the button's position and wiring are
// tested too. The edit needs at least one button, and its form must be on the screen.
void ClickBrowse(TKLXCustomEdit* e) {
  TKLXSpeedButton* b = e->GetCustomButtons()->Items(0)->GetBtn();
  const TPoint p = b->ClientToScreen(TPoint{5, 5});
  MouseClick(p.x, p.y);
}

TEST_F(KLXFileEdit, ButtonPicksAFileAsTheWizardUsesIt) {
  TempFolderFileEdit dirs;
  TForm* form = ShownForm();
  TLoadedFileEdit* e = WizardFileEdit(form, dirs.Path("ini"));
  Pump();
  std::vector<std::string> events;
  TObject* dialog = nullptr;
  // The sender here is the dialog, not the edit. Its address is kept only for comparison with the
  // sender of OnBrowse.
  e->OnBeforeBrowse = [&](TObject* s) {
    dialog = s;
    auto* d = dynamic_cast<TOpenDialog*>(s);
    // A failed ASSERT leaves just this lambda, not the test. "before" is then missing from the
    // log, and the comparison of events fails as well.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetFilter(), u"Ini-Dateien|*.ini");
    EXPECT_EQ(d->GetOptions(), TOpenOptions{ofHideReadOnly});
    events.push_back("before");
  };
  // A wrong sender is logged with a question mark, so one comparison of the list checks both the
  // order of the events and who sent them.
  e->OnDlgChange = [&](TObject* s) { events.push_back(s == e ? "changed" : "changed?"); };
  e->OnBrowse = [&](TObject* s) { events.push_back(s == dialog ? "browse" : "browse?"); };
  SetModalAnswerer([&](const TModalRequest& r) {
    // Only the bare name is entered. The start folder and the default extension have to complete
    // it: "beta" becomes ".../ini/beta.ini".
    DialogControlFileEdit<TEdit>(r, u"FileNameEdit")->SetText(u"beta");
    return mrOk;
  });
  ClickBrowse(e);
  Pump();
  EXPECT_EQ(events, (std::vector<std::string>{"before", "changed", "browse"}));
  const String chosen = dirs.Path("ini/beta.ini");
  EXPECT_EQ(StringToUtf8(e->GetText()), StringToUtf8(chosen));
  EXPECT_EQ(e->GetFilename(), chosen);
  EXPECT_EQ(e->DisplayText(), chosen);
  PutOn<TKLXCustomEdit>(form, 10, 40, 100, 21)->SetFocus();
  Pump();
  EXPECT_EQ(e->GetFullText(), chosen) << "taken over when the focus leaves";
  EXPECT_EQ(e->GetFilename(), chosen);
  EXPECT_EQ(e->DisplayText(), chosen);
  EXPECT_EQ(e->GetCustomButtons()->Items(0)->GetBtn()->GetGlyph()->GetWidth(), 14);

  // A cancel leaves the text and says nothing but OnBrowse.
  events.clear();
  SetModalAnswerer([&](const TModalRequest&) { return mrCancel; });
  ClickBrowse(e);
  Pump();
  EXPECT_EQ(events, (std::vector<std::string>{"before", "browse"}));
  EXPECT_EQ(e->GetText(), chosen);
}

TEST_F(KLXFileEdit, DialogStartsWhereTheSettingsSay) {
  TempFolderFileEdit dirs;
  // The text and the two flags go in; initialDir and fileName are what the dialog must hold before
  // it opens. With lastPath the folder comes from the text, trailing slash included, but a folder
  // that does not exist falls back to the configured one. With lastName the file name loses its
  // folder: ".../ini/beta.ini" becomes "beta.ini".
  struct Case {
    const char* name;
    String text;
    bool lastPath, lastName;
    String initialDir, fileName;
  } cases[] = {
      {"defaults", dirs.Path("ini/beta.ini"), false, false, dirs.Path(), dirs.Path("ini/beta.ini")},
      {"last folder", dirs.Path("ini/beta.ini"), true, false, dirs.Path("ini") + u"/", dirs.Path("ini/beta.ini")},
      {"last folder missing", u"/fehlt/x.ini", true, false, dirs.Path(), u"/fehlt/x.ini"},
      {"last name", dirs.Path("ini/beta.ini"), false, true, dirs.Path(), u"beta.ini"},
      {"last name of nothing", u"", false, true, dirs.Path(), u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* form = ShownForm();
    TLoadedFileEdit* e = WizardFileEdit(form, dirs.Path());
    e->SetFilename(c.text);
    e->SetStartWithLastPath(c.lastPath);
    e->SetStartWithLastName(c.lastName);
    Pump();
    String initialDir, fileName;
    // The values are read here because the dialog is already set up but not yet answered.
    // Cancelling afterwards leaves the edit's text as it was.
    e->OnBeforeBrowse = [&](TObject* s) {
      auto* d = static_cast<TOpenDialog*>(s);
      initialDir = d->GetInitialDir();
      fileName = d->GetFileName();
    };
    SetModalAnswerer([&](const TModalRequest&) { return mrCancel; });
    ClickBrowse(e);
    Pump();
    EXPECT_EQ(StringToUtf8(initialDir), StringToUtf8(c.initialDir));
    EXPECT_EQ(StringToUtf8(fileName), StringToUtf8(c.fileName));
  }
}

TEST_F(KLXFileEdit, NameOnlyAndShortenedDisplays) {
  TForm* form = ShownForm();
  // The width is chosen to be too small: the path below has 55 characters, which leaves about two
  // pixels for each.
  auto* e = PutOn<TLoadedFileEdit>(form, 10, 10, 120, 21);
  auto* other = PutOn<TKLXCustomEdit>(form, 10, 40, 100, 21);
  e->Load();
  const String full = u"/srv/orvane/daten/mandant-eins/konfiguration/orvane.ini";
  e->SetFilename(full);
  Pump();
  // A shortened display comes with the next refresh only.
  e->SetMinimizeName(true);
  EXPECT_EQ(e->DisplayText(), full);
  // Gaining and losing the focus brings about the refresh that shortens the display.
  e->SetFocus();
  other->SetFocus();
  Pump();
  EXPECT_NE(e->DisplayText(), full);
  EXPECT_NE(e->DisplayText().find(u"..."), String::npos);
  EXPECT_EQ(e->GetFilename(), full);
  EXPECT_EQ(e->GetText(), full) << "readers get the full text";

  // The name alone: the edit then keeps only the name.
  e->SetMinimizeName(false);
  e->SetFilenameOnly(true);
  EXPECT_EQ(e->DisplayText(), u"orvane.ini");
  EXPECT_EQ(e->GetFullText(), u"orvane.ini");
  // Switching back cannot restore the folder, since the full text was already cut down to the
  // name.
  e->SetFilenameOnly(false);
  EXPECT_EQ(e->GetText(), u"orvane.ini");
}

TEST_F(KLXFileEdit, FormDataBuildsTheEditsWithTheirButtons) {
  // The reader creates objects from the class names in the text, so both classes must be
  // registered before it runs.
  RegisterClasses({TKLXEdit::StaticClass(), TKLXFileOpenEdit::StaticClass()});
  TForm* form = NewForm();
  ReadComponentFromText(u"object Form1: TForm\n"
                        u"  object editIniFile: TKLXFileOpenEdit\n"
                        u"    Left = 10\n"
                        u"    Top = 10\n"
                        u"    Width = 200\n"
                        u"    Height = 21\n"
                        u"    CustomButtons = <\n"
                        u"      item\n"
                        u"        Hint = 'INI-Datei'\n"
                        u"      end>\n"
                        u"    CustomButtonWidth = 18\n"
                        u"    Filter = 'Ini-Dateien|*.ini'\n"
                        u"    DefaultExt = '.ini'\n"
                        u"    FilenameOnly = False\n"
                        u"  end\n"
                        u"  object editServer: TKLXEdit\n"
                        u"    Left = 10\n"
                        u"    Top = 40\n"
                        u"    Width = 200\n"
                        u"    Height = 21\n"
                        u"    CustomButtons = <\n"
                        u"      item\n"
                        u"        Caption = 'A'\n"
                        u"      end\n"
                        u"      item\n"
                        u"        Caption = 'B'\n"
                        u"      end>\n"
                        u"    CustomButtonStyle = ubsWinXPCombo\n"
                        u"    PasswordChar = '*'\n"
                        u"    Text = 'geheim'\n"
                        u"  end\n"
                        u"end\n",
                        form);
  auto* file = dynamic_cast<TKLXFileOpenEdit*>(form->FindComponent(u"editIniFile"));
  auto* server = dynamic_cast<TKLXEdit*>(form->FindComponent(u"editServer"));
  ASSERT_NE(file, nullptr);
  ASSERT_NE(server, nullptr);
  // The browse button is there once, and wired by loading.
  ASSERT_EQ(file->GetCustomButtons()->Count(), 1);
  // The hint shows that the one button is the item from the form data, not a default button in its
  // place.
  EXPECT_EQ(file->GetCustomButtons()->Items(0)->GetBtn()->GetHint(), u"INI-Datei");
  EXPECT_EQ(file->GetFilter(), u"Ini-Dateien|*.ini");
  // The old singular style name with an XP style: the style and the first button's theme.
  ASSERT_EQ(server->GetCustomButtons()->Count(), 2);
  EXPECT_EQ(server->GetCustomButtonsStyle(), ubsCombo);
  EXPECT_TRUE(server->GetCustomButtons()->Items(0)->GetCtlXP());
  EXPECT_FALSE(server->GetCustomButtons()->Items(1)->GetCtlXP());
  EXPECT_EQ(server->GetCustomButtons()->Items(1)->GetBtn()->GetCaption(), u"B");
  EXPECT_EQ(server->GetText(), u"geheim");
  // One mask character for each of the six letters of "geheim"; GetText still returns the plain
  // text.
  EXPECT_EQ(server->DisplayText(), u"******");

  // The form data gives the form no bounds and does not show it. The click needs a visible button
  // at a real screen position.
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 300, 200);
  form->Show();
  Pump();
  int dialogs = 0;
  SetModalAnswerer([&](const TModalRequest&) {
    ++dialogs;
    return mrCancel;
  });
  ClickBrowse(file);
  Pump();
  // Zero would mean that loading left the button unwired, two that one click started the dialog
  // twice.
  EXPECT_EQ(dialogs, 1);
}

}  // namespace
