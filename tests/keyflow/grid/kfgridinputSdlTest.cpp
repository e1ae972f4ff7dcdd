// The grid over a table of 100,000 rows the sqlite3 client made, on the SDL
// back end under a desktop window manager, worked by a real keyboard and
// pointer: Escape after a typed text writes nothing, the grid's question
// and a duplicate key's error open above the main window and are answered by
// clicks, a memo cell opens the memo dialog with its OK and Cancel buttons,
// and sizing a column by its title border keeps the current cell.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "keyflow/grid/kfmemodialog.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/data/DBTables.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/support/KeyChords.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using KfGridInputSdl = SdlDisplayTest;

std::string SqliteOut(const std::string& file, const std::string& sql) {
  std::string out;
  FILE* p = popen(("sqlite3 -batch '" + file + "' \"" + sql + "\"").c_str(), "r");
  if (!p) return out;
  char buf[512];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// While a modal window of the program runs, a timer on the windows' thread
// finds the control the person is to click in the active form and clicks it
// once the screen shows that form there (a form kept below the main window
// would never show, and the click would never come).
class TModalClicker {
 public:
  TModalClicker(TXUser& user, TForm* main) : FUser(user), FMain(main) {
    FTimer.SetInterval(30);
    FTimer.SetOnTimer([this](TObject*) { Tick(); });
    FTimer.SetEnabled(false);
  }
  // Arms the clicker: `find` gives the control to click in the modal form.
  void Arm(std::function<TControl*(TForm*)> find) {
    FFind = std::move(find);
    FClicked = false;
    FFormName.clear();
    FTimer.SetEnabled(true);
  }
  bool Clicked() const { return FClicked; }
  // The name of the form clicked in (the form itself is gone after it closed).
  const String& FormName() const { return FFormName; }

 private:
  void Tick() {
    TForm* active = Screen ? Screen->GetActiveForm() : nullptr;
    if (FClicked || !active || active == FMain || !active->GetVisible()) return;
    TControl* target = FFind(active);
    if (!target || !target->GetVisible()) return;
    const TPoint at = target->ClientToScreen(TPoint{target->GetWidth() / 2, target->GetHeight() / 2});
    // The main window's grid paints no button face: the face of the button
    // at its place means the form is on top.
    const auto face = static_cast<std::uint32_t>(ColorToRGB(clBtnFace));
    const std::uint32_t rgb = ((face & 0xFFu) << 16) | (face & 0xFF00u) | ((face >> 16) & 0xFFu);
    const TPoint corner = target->ClientToScreen(TPoint{3, target->GetHeight() / 2});
    if (FUser.Pixel(corner.x, corner.y) != rgb) return;
    FFormName = active->GetName();
    FClicked = true;
    FTimer.SetEnabled(false);
    FUser.Click(at.x, at.y);
  }

  TXUser& FUser;
  TForm* FMain;
  TTimer FTimer{nullptr};
  std::function<TControl*(TForm*)> FFind;
  bool FClicked = false;
  String FFormName;
};

TEST_F(KfGridInputSdl, EscapeMemoColumnSizingAndQuestionsWithRealInput) {
  const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/grid/input";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / ("rows-" + std::to_string(getpid()) + ".sqlite")).string();
  std::filesystem::remove(file);
  {
    std::ofstream(file + ".sql")
        << "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), NOTE TEXT);\n"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)\n"
           "INSERT INTO T SELECT i, 'Zeile ' || i, 'Notiz ' || i || ' – Grüße' FROM n;\n";
    ASSERT_EQ(std::system(("sqlite3 -batch '" + file + "' < '" + file + ".sql'").c_str()), 0);
    std::filesystem::remove(file + ".sql");
  }
  RunOnSdlDisplay(
      [&](TXUser& user) {
        TTable table(nullptr);
        table.SetDatabaseName(Utf8ToString(file));
        table.SetTableName(u"T");
        table.Open();
        TDataSource source(nullptr);
        source.SetDataSet(&table);
        auto form = std::make_unique<TForm>(nullptr);
        form->SetCaption(u"Zeilen");
        form->SetBounds(100, 100, 600, 420);
        auto* grid = new TkfDBGrid(form.get());
        grid->SetParent(form.get());
        grid->SetAlign(alClient);
        grid->SetDataSource(&source);
        form->Show();
        ASSERT_TRUE(PumpUntil([&] { return grid->HandleAllocated() && grid->GetVisibleRowCount() > 3; }));
        const TPoint middle = form->ClientToScreen(TPoint{form->GetClientWidth() / 2, form->GetClientHeight() - 5});
        user.FocusWindowAt(middle.x, middle.y);
        TModalClicker clicker(user, form.get());
        const int nameCol = grid->GetIndicatorOffset() + 1;
        const int noteCol = grid->GetIndicatorOffset() + 2;
        auto cellPoint = [&](int col, int row) {
          const TRect r = grid->CellRect(col, row);
          return grid->ClientToScreen(TPoint{r.left + 6, (r.top + r.bottom) / 2});
        };
        auto clickCell = [&](int col, int row) {
          const TPoint p = cellPoint(col, row);
          user.Click(p.x, p.y);
        };
        auto stored = [&](int id) {
          return SqliteOut(file, "SELECT NAME FROM T WHERE ID = " + std::to_string(id));
        };

        // F2, a text, Escape, Down: the old value stays, nothing is written or asked.
        clickCell(nameCol, 1);
        ASSERT_TRUE(PumpUntil([&] { return grid->Focused() && grid->GetCol() == nameCol; }));
        user.PressKey(XK_F2);
        ASSERT_TRUE(PumpUntil([&] { return grid->GetEditorMode(); })) << "F2 opens the editor";
        user.Type("esc1");
        ASSERT_TRUE(PumpUntil([&] { return grid->GetInplaceEditor()->GetText().find(u"esc1") != String::npos; }));
        user.PressKey(XK_Escape);
        user.PressKey(XK_Down);
        ASSERT_TRUE(PumpUntil([&] { return table.FieldByName(u"ID")->GetAsInteger() == 2; })) << "Down moved on";
        EXPECT_EQ(table.GetState(), dsBrowse);
        EXPECT_EQ(stored(1), "Zeile 1\n");
        user.PressKey(XK_Up);
        ASSERT_TRUE(PumpUntil([&] { return table.FieldByName(u"ID")->GetAsInteger() == 1; }));
        EXPECT_EQ(table.FieldByName(u"NAME")->GetAsString(), u"Zeile 1");

        // A written change and Escape: the question opens above the main
        // window, and a click on Yes takes the change back.
        user.PressKey(XK_F2);
        ASSERT_TRUE(PumpUntil([&] { return grid->GetEditorMode(); }));
        user.Type("neu");
        user.PressKey(XK_Tab);
        ASSERT_TRUE(PumpUntil([&] { return table.GetModified() && grid->GetCol() == noteCol; }))
            << "Tab wrote the text into the field";
        clicker.Arm([](TForm* f) { return dynamic_cast<TControl*>(f->FindComponent(u"Yes")); });
        user.PressKey(XK_Escape);
        ASSERT_TRUE(PumpUntil([&] { return clicker.Clicked() && table.GetState() == dsBrowse; }))
            << "the question was answered by a click";
        EXPECT_EQ(clicker.FormName(), u"MessageDlg");
        EXPECT_EQ(table.FieldByName(u"NAME")->GetAsString(), u"Zeile 1");
        EXPECT_EQ(stored(1), "Zeile 1\n");

        // A key that another record holds: Post fails, the error opens above
        // the main window and a click on OK closes it; Escape and a click on
        // Yes take the change back.
        const int idCol = grid->GetIndicatorOffset();
        clickCell(idCol, 2);
        ASSERT_TRUE(PumpUntil([&] { return table.FieldByName(u"ID")->GetAsInteger() == 2 && grid->GetCol() == idCol; }));
        user.PressKey(XK_F2);
        ASSERT_TRUE(PumpUntil([&] { return grid->GetEditorMode(); }));
        user.Key(XK_Control_L, true);
        user.PressKey(XK_a);
        user.Key(XK_Control_L, false);
        user.Type("1");
        ASSERT_TRUE(PumpUntil([&] { return grid->GetInplaceEditor()->GetText() == u"1"; }));
        clicker.Arm([](TForm* f) { return dynamic_cast<TControl*>(f->FindComponent(u"OK")); });
        user.PressKey(XK_Down);
        ASSERT_TRUE(PumpUntil([&] { return clicker.Clicked() && Screen->GetActiveForm() == form.get(); }))
            << "the duplicate key was said and the message closed by a click";
        EXPECT_EQ(clicker.FormName(), u"MessageDlg");
        EXPECT_NE(table.GetState(), dsBrowse) << "the record stays in edit";
        clicker.Arm([](TForm* f) { return dynamic_cast<TControl*>(f->FindComponent(u"Yes")); });
        user.PressKey(XK_Escape);
        // The first Escape may only give the editor the field's text back.
        ASSERT_TRUE(PumpUntil([&] { return clicker.Clicked() || !grid->GetEditorMode(); }));
        if (!clicker.Clicked()) user.PressKey(XK_Escape);
        ASSERT_TRUE(PumpUntil([&] { return clicker.Clicked() && table.GetState() == dsBrowse; }));
        EXPECT_EQ(SqliteOut(file, "SELECT COUNT(*) FROM T WHERE ID IN (1, 2)"), "2\n");
        EXPECT_EQ(stored(2), "Zeile 2\n");
        clickCell(nameCol, 1);
        ASSERT_TRUE(PumpUntil([&] { return table.FieldByName(u"ID")->GetAsInteger() == 1 && grid->GetCol() == nameCol; }));

        // A memo cell: the dialog shows OK and Cancel; Cancel closes it.
        bool okShown = false;
        clicker.Arm([&](TForm* f) -> TControl* {
          auto* memo = dynamic_cast<TkfMemoDlg*>(f);
          if (!memo) return nullptr;
          okShown = memo->OKBtn->GetVisible();
          return memo->CancelBtn;
        });
        const TPoint note = cellPoint(noteCol, 1);
        user.Click(note.x, note.y);
        user.Click(note.x, note.y);
        ASSERT_TRUE(PumpUntil([&] { return clicker.Clicked() && Screen->GetActiveForm() == form.get(); }))
            << "the memo dialog opened and its Cancel button closed it";
        EXPECT_TRUE(okShown);
        EXPECT_EQ(table.GetState(), dsBrowse);

        // Sizing the name column by its title border keeps the current cell.
        clickCell(nameCol, 2);
        ASSERT_TRUE(PumpUntil([&] { return table.FieldByName(u"ID")->GetAsInteger() == 2 && grid->GetCol() == nameCol; }));
        const int width = grid->GetColWidths(nameCol);
        const TRect title = grid->CellRect(nameCol, 0);
        const TPoint border = grid->ClientToScreen(TPoint{title.right - 1, (title.top + title.bottom) / 2});
        user.MoveTo(border.x, border.y);
        user.Button(1, true);
        user.MoveTo(border.x + 20, border.y);
        user.MoveTo(border.x + 40, border.y);
        user.Button(1, false);
        ASSERT_TRUE(PumpUntil([&] { return grid->GetColWidths(nameCol) > width + 20; })) << "the column widened";
        ASSERT_TRUE(PumpUntilPointerTaken(user));
        EXPECT_EQ(grid->GetCol(), nameCol) << "the current cell stayed in its column";
        EXPECT_EQ(table.FieldByName(u"ID")->GetAsInteger(), 2);
        grid->SetDataSource(nullptr);
      },
      TXDesktop::WithWindowManager);
  std::filesystem::remove(file);
}

// Every printable ASCII character typed on the real keyboard (US layout,
// Shift where the key needs it) and letters beyond Latin-1 on keys of their
// own: in a grid cell, a data-aware edit and a combo box each is text, and
// no record is added, moved or posted by typing; what is posted is what was
// typed.
// A grid, a data-aware edit and a combo box on NAME of the table T in the
// SQLite file `file`, on a form of 600 x 340 at (100, 100), not yet shown.
// A table file the sqlite3 client made with `sql` (one line, no double
// quote), named for the test; empty where the client failed.
std::string ClientTableFile(const std::string& stem, const std::string& sql) {
  const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/grid/input";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / (stem + "-" + std::to_string(getpid()) + ".sqlite")).string();
  std::filesystem::remove(file);
  return std::system(("sqlite3 -batch '" + file + "' \"" + sql + "\"").c_str()) == 0 ? file : std::string();
}

struct TTypingForm {
  TTable table{nullptr};
  TDataSource source{nullptr};
  std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
  TkfDBGrid* grid = new TkfDBGrid(form.get());
  TkfDBEdit* edit = new TkfDBEdit(form.get());
  TkfDBComboBox* combo = new TkfDBComboBox(form.get());

  explicit TTypingForm(const std::string& file) {
    table.SetDatabaseName(Utf8ToString(file));
    table.SetTableName(u"T");
    table.Open();
    source.SetDataSet(&table);
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 600, 200);
    grid->SetDataSource(&source);
    edit->SetParent(form.get());
    edit->SetBounds(10, 220, 560, 24);
    edit->SetDataSource(&source);
    edit->SetDataField(u"NAME");
    combo->SetParent(form.get());
    combo->SetBounds(10, 250, 560, 24);
    combo->SetDataSource(&source);
    combo->SetDataField(u"NAME");
    form->SetBounds(100, 100, 600, 340);
  }
  ~TTypingForm() {
    combo->SetDataSource(nullptr);
    edit->SetDataSource(nullptr);
    grid->SetDataSource(nullptr);
  }
};

TEST_F(KfGridInputSdl, PunctuationTypedIntoACellAndAnEditIsText) {
  const std::string file =
      ClientTableFile("typed", "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(300), AMOUNT INTEGER); "
                                 "INSERT INTO T VALUES (1, 'Anna', 1), (2, 'Bernd', 2), (3, 'Clara', 3);");
  ASSERT_FALSE(file.empty());
  RunOnSdlDisplay(
      [&](TXUser& user) {
        TTypingForm typing(file);
        TTable& table = typing.table;
        auto& form = typing.form;
        TkfDBGrid* grid = typing.grid;
        TkfDBEdit* edit = typing.edit;
        TkfDBComboBox* combo = typing.combo;
        form->SetCaption(u"Tippen");
        form->Show();
        ASSERT_TRUE(PumpUntil([&] { return grid->HandleAllocated() && grid->GetVisibleRowCount() >= 3; }));
        const TPoint middle = form->ClientToScreen(TPoint{form->GetClientWidth() / 2, form->GetClientHeight() - 5});
        user.FocusWindowAt(middle.x, middle.y);
        const int nameCol = grid->GetIndicatorOffset() + 1;
        auto id = [&] { return table.FieldByName(u"ID")->GetAsInteger(); };

        std::string ascii;
        for (char c = ' '; c <= '~'; ++c) ascii += c;
        const std::string beyond = "łäЖ日";
        auto typeAscii = [&](const std::string& text) { user.TypeOnKeys(text); };

        // The grid cell: the first character opens the editor, the rest follow it.
        const TRect cell = grid->CellRect(nameCol, 2);
        const TPoint at = grid->ClientToScreen(TPoint{cell.left + 6, (cell.top + cell.bottom) / 2});
        user.Click(at.x, at.y);
        ASSERT_TRUE(PumpUntil([&] { return grid->Focused() && grid->GetCol() == nameCol && id() == 2; }));
        typeAscii(ascii);
        user.TypeUnicode(beyond);
        const String typed = Utf8ToString(ascii + beyond);
        EXPECT_TRUE(PumpUntil([&] {
          return grid->GetEditorMode() && grid->GetInplaceEditor()->GetText() == typed;
        })) << StringToUtf8(grid->GetEditorMode() ? grid->GetInplaceEditor()->GetText() : String());
        EXPECT_EQ(id(), 2);
        EXPECT_EQ(table.GetState(), dsEdit);
        user.PressKey(XK_Tab);
        typeAscii("-5");
        ASSERT_TRUE(PumpUntil([&] { return grid->GetEditorMode() && grid->GetInplaceEditor()->GetText() == u"-5"; }));
        user.PressKey(XK_Down);
        ASSERT_TRUE(PumpUntil([&] { return id() == 3 && table.GetState() == dsBrowse; })) << "Down posted and moved on";
        EXPECT_EQ(SqliteOut(file, "SELECT COUNT(*), MAX(ID) FROM T"), "3|3\n");
        EXPECT_EQ(SqliteOut(file, "SELECT AMOUNT FROM T WHERE ID = 2"), "-5\n");
        EXPECT_EQ(SqliteOut(file, "SELECT NAME FROM T WHERE ID = 2"), ascii + beyond + "\n");

        // The edit: the same characters after its text, on the record it shows.
        const TPoint inEdit = edit->ClientToScreen(TPoint{edit->GetWidth() - 8, edit->GetHeight() / 2});
        user.Click(inEdit.x, inEdit.y);
        ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
        user.PressKey(XK_End);
        typeAscii(ascii);
        user.TypeUnicode(beyond);
        EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == u"Clara" + typed; })) << StringToUtf8(edit->GetText());
        EXPECT_EQ(id(), 3);
        EXPECT_EQ(table.GetState(), dsEdit);
        edit->UpdateRecord();
        table.Post();
        EXPECT_EQ(SqliteOut(file, "SELECT COUNT(*) FROM T"), "3\n");
        EXPECT_EQ(SqliteOut(file, "SELECT NAME = 'Clara' || (SELECT NAME FROM T WHERE ID = 2) FROM T WHERE ID = 3"),
                  "1\n");

        // The combo box, on the first record.
        table.First();
        const TPoint inCombo = combo->ClientToScreen(TPoint{combo->GetWidth() / 2, combo->GetHeight() / 2});
        user.Click(inCombo.x, inCombo.y);
        ASSERT_TRUE(PumpUntil([&] { return combo->Focused() && combo->GetText() == u"Anna"; }));
        user.PressKey(XK_End);
        typeAscii(ascii);
        user.TypeUnicode(beyond);
        EXPECT_TRUE(PumpUntil([&] { return combo->GetText() == u"Anna" + typed; })) << StringToUtf8(combo->GetText());
        EXPECT_EQ(id(), 1);
        combo->UpdateRecord();
        table.Post();
        EXPECT_EQ(SqliteOut(file, "SELECT COUNT(*) FROM T"), "3\n");
        EXPECT_EQ(SqliteOut(file, "SELECT NAME FROM T WHERE ID = 1"), "Anna" + ascii + beyond + "\n");
      },
      TXDesktop::WithWindowManager);
  std::filesystem::remove(file);
}

// The chords of every layout in a grid cell, the data-aware edit and the
// combo box: AltGr letters are text, Ctrl chords shortcuts that type nothing.
// A French password with AltGr's æ typed into the edit is what the sqlite3
// client reads back.
TEST_F(KfGridInputSdl, CtrlChordsAreShortcutsAndAltGrChordsTextOnEveryLayout) {
  const std::string file =
      ClientTableFile("chords", "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(300)); "
                                 "INSERT INTO T VALUES (1, 'Anna'), (2, 'Bernd');");
  ASSERT_FALSE(file.empty());
  RunOnSdlDisplay([&](TXUser& user) {
    TTypingForm typing(file);
    TTable& table = typing.table;
    auto& form = typing.form;
    TkfDBGrid* grid = typing.grid;
    TkfDBEdit* edit = typing.edit;
    TkfDBComboBox* combo = typing.combo;
    form->SetBorderStyle(bsNone);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return grid->HandleAllocated() && grid->GetVisibleRowCount() >= 2; }));
    const auto clickInto = [&](TWinControl* c, TPoint at) {
      const TPoint p = c->ClientToScreen(at);
      user.FocusWindowAt(p.x, p.y);
      user.Click(p.x, p.y);
    };
    // The chords work on a record in edit mode (a data-aware control shows
    // the record anew when its first key starts the edit); what they type
    // is thrown away with the edit.
    const auto chordsInto = [&](auto* c) {
      table.Edit();
      PressChordsInto(user, ChordControlOf(c));
      table.Cancel();
    };

    // The grid cell's editor, opened by F2.
    const int nameCol = grid->GetIndicatorOffset() + 1;
    const TRect cell = grid->CellRect(nameCol, 1);
    clickInto(grid, TPoint{cell.left + 6, (cell.top + cell.bottom) / 2});
    ASSERT_TRUE(PumpUntil([&] { return grid->Focused() && grid->GetCol() == nameCol; }));
    user.PressKey(XK_F2);
    ASSERT_TRUE(PumpUntil([&] { return grid->GetEditorMode() && grid->GetInplaceEditor()->Focused(); }))
        << "F2 opened no editor";
    TInplaceEdit* cellEdit = grid->GetInplaceEditor();
    chordsInto(cellEdit);
    user.PressKey(XK_Escape);

    clickInto(edit, TPoint{8, edit->GetHeight() / 2});
    ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
    chordsInto(edit);

    clickInto(combo, TPoint{8, combo->GetHeight() / 2});
    ASSERT_TRUE(PumpUntil([&] { return combo->Focused(); }));
    chordsInto(combo);

    // The password as a French keyboard types it, into the edit.
    clickInto(edit, TPoint{8, edit->GetHeight() / 2});
    ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
    ASSERT_TRUE(user.SetLayout("fr"));
    edit->SelectAll();
    TypeFrenchPassword(user);
    EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == kFrenchPassword; })) << StringToUtf8(edit->GetText());
    ASSERT_TRUE(user.SetLayout("us"));
    const int id = table.FieldByName(u"ID")->GetAsInteger();
    table.Post();
    EXPECT_EQ(SqliteOut(file, "SELECT NAME FROM T WHERE ID = " + std::to_string(id)), StringToUtf8(kFrenchPassword) + "\n");
    EXPECT_EQ(SqliteOut(file, "SELECT COUNT(*) FROM T"), "2\n");
  });
  std::filesystem::remove(file);
}

// Another program's selection (xclip holds the primary selection) pasted by
// a middle click into the grid's cell editor, the data-aware edit and the
// data-aware combo box, each on a record of its own in browse mode: the
// click puts the record into edit mode, the text goes in where it was
// clicked, and the post stores it, as the sqlite3 client reads it back.
TEST_F(KfGridInputSdl, AMiddleClickPastesThePrimarySelectionAndThePostStoresIt) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  const std::string file =
      ClientTableFile("middle", "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(300)); "
                                 "INSERT INTO T VALUES (1, 'Anna'), (2, 'Bernd'), (3, 'Clara');");
  ASSERT_FALSE(file.empty());
  RunOnSdlDisplay([&](TXUser& user) {
    TTypingForm typing(file);
    TTable& table = typing.table;
    TkfDBGrid* grid = typing.grid;
    typing.form->SetBorderStyle(bsNone);
    typing.form->Show();
    ASSERT_TRUE(PumpUntil([&] { return grid->HandleAllocated() && grid->GetVisibleRowCount() >= 3; }));
    RunOnDisplayShell(user.DisplayName(), "printf 'von dort ✓' | xclip -i -selection primary >/dev/null 2>&1 &");
    ASSERT_TRUE(PumpUntil([&] { return GetPrimarySelectionText() == Utf8ToString("von dort ✓"); }));
    const int nameCol = grid->GetIndicatorOffset() + 1;
    const struct {
      const char* name;
      int id;
      std::function<TWinControl*()> open;  // the control to click, ready for it
    } cases[] = {
        {"the grid's cell editor", 1,
         [&]() -> TWinControl* {
           const TRect cell = grid->CellRect(nameCol, 1);
           const TPoint at = grid->ClientToScreen(TPoint{cell.left + 6, (cell.top + cell.bottom) / 2});
           user.FocusWindowAt(at.x, at.y);
           user.Click(at.x, at.y);
           if (!PumpUntil([&] { return grid->Focused() && grid->GetCol() == nameCol; })) return nullptr;
           user.PressKey(XK_F2);
           if (!PumpUntil([&] { return grid->GetEditorMode() && grid->GetInplaceEditor()->Focused(); })) return nullptr;
           return grid->GetInplaceEditor();
         }},
        {"the data-aware edit", 2, [&]() -> TWinControl* { return typing.edit; }},
        {"the data-aware combo box", 3, [&]() -> TWinControl* { return typing.combo; }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(table.Locate(u"ID", c.id, {}));
      ASSERT_EQ(table.GetState(), dsBrowse);
      TWinControl* control = c.open();
      ASSERT_NE(control, nullptr);
      const String before = table.FieldByName(u"NAME")->GetAsString();
      // Right of the text: the caret goes to its end.
      const TPoint at = control->ClientToScreen(TPoint{control->GetClientWidth() - 60, control->GetClientHeight() / 2});
      user.Click(at.x, at.y, 2);
      const String pasted = before + Utf8ToString("von dort ✓");
      EXPECT_TRUE(PumpUntil([&] { return control->GetText() == pasted; })) << StringToUtf8(control->GetText());
      EXPECT_EQ(table.GetState(), dsEdit);
      table.Post();
      EXPECT_EQ(SqliteOut(file, "SELECT NAME FROM T WHERE ID = " + std::to_string(c.id)), StringToUtf8(pasted) + "\n");
    }
    EXPECT_EQ(SqliteOut(file, "SELECT COUNT(*) FROM T"), "3\n");
  });
  std::filesystem::remove(file);
}

}  // namespace
