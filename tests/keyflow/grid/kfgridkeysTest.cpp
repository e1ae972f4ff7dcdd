// The grid's keyboard driven through the window manager: editing with Enter,
// Tab and Escape, record and column steps, append at the end and its
// cancel, delete, ditto, leaving the grid, and keys of an embedded edit
// routed by the thread keyboard hook; on the in-memory data set and on a
// SQLite table the sqlite3 client made.
#include <gtest/gtest.h>

#include <cstdlib>

#include "keyflow/common/KFIntl.h"
#include "keyflow/grid/kfinplaceedit.h"
#include "platform/data/DBTables.h"
#include "platform/vcl/Menus.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/support/TypedCharacters.h"

namespace {

// A grid that shows an edit as the embedded control of its current cell.
class TEmbeddingGrid : public TProbeDBGrid {
 public:
  using TProbeDBGrid::TProbeDBGrid;
  // Returns whatever the test has put into Embedded. Null, the default, stands for a cell without
  // an embedded control, so a test sets the pointer only once its edit exists and has its parent.
  TWinControl* GetCurrentCustomEdit() const override { return Embedded; }
  TWinControl* Embedded = nullptr;
};

// Builds on an in-memory table of three records whose numbers equal their IDs, with ID, NAME and
// CITY as columns 0, 1 and 2. The tests rely on this: SetSelectedIndex(1) means NAME, and record 2
// has a neighbour on either side. The key helpers inject keys and then process messages, so a test
// can check the state right after a call.
class KfGridKeysTest : public KfGridTest {
 protected:
  void SetUp() override {
    KfGridTest::SetUp();
    // The last argument 1 replaces a value the environment already has, so the result does not
    // depend on the shell that started the test.
    setenv("ORV_LIBRARY_PATH", KFREGEX_DIR, 1);
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"NAME", ftString, 20);
    FData->FieldDefs().Add(u"CITY", ftString, 20);
    FData->Open();
    Row({{u"ID", u"1"}, {u"NAME", u"Anna"}, {u"CITY", u"Köln"}});
    Row({{u"ID", u"2"}, {u"NAME", u"Bernd"}, {u"CITY", u"Bonn"}});
    Row({{u"ID", u"3"}, {u"NAME", u"Clara"}, {u"CITY", u"Essen"}});
    FData->First();
  }
  // The keys the tests inject go to whatever has the focus, so a grid comes back from here only
  // after it was given its data and the focus, with the messages of both steps processed.
  template <typename G = TProbeDBGrid>
  G* FocusedGrid() {
    auto* grid = Make<G>();
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 400, 200);
    grid->SetDataSource(FSource.get());
    Pump();
    grid->SetFocus();
    Pump();
    return grid;
  }
  // Presses the keys in the order given and calls ProcessMessages once, after the last. Where a
  // test has to look at the state between two keys, it makes two calls.
  static void Keys(std::initializer_list<int> keys) {
    for (int k : keys) PressKey(k);
    ProcessMessages();
  }
  // Shift goes down before the key and up after it. Left down, it would turn the keys of the
  // following steps into Shift chords too.
  static void WithShift(int key) {
    InjectKey(VK_SHIFT, true);
    PressKey(key);
    InjectKey(VK_SHIFT, false);
    ProcessMessages();
  }
  static void WithCtrl(int key) {
    InjectKey(VK_CONTROL, true);
    PressKey(key);
    InjectKey(VK_CONTROL, false);
    ProcessMessages();
  }
  // Reads another record by moving the data set itself there and back by bookmark, so a grid
  // attached to it sees the moves. The tests call it only after a Post or a check for dsBrowse,
  // when no edit is pending that a move could disturb.
  String Value(int recNo, const char16_t* field) {
    TBookmark b = FData->GetBookmark();
    FData->SetRecNo(recNo);
    const String v = FData->FieldByName(field)->GetAsString();
    FData->GotoBookmark(b);
    return v;
  }
};

TEST_F(KfGridKeysTest, EnterOpensTheEditorTabWritesAndMovesEscapeTakesBack) {
  TProbeDBGrid* grid = FocusedGrid();
  grid->SetSelectedIndex(1);
  Keys({VK_RETURN});
  ASSERT_TRUE(grid->GetEditorMode());
  ASSERT_NE(grid->GetKfInplaceEditor(), nullptr) << "the grid's own editor";
  // With all of "Anna" selected, the typed text replaces it and is not added to it.
  grid->GetInplaceEditor()->SelectAll();
  TypeText(u"Anne");
  Pump();
  Keys({VK_TAB});
  EXPECT_EQ(grid->GetSelectedIndex(), 2) << "Tab moves one column on";
  // Tab stayed in the same record and so did not post it. The test posts the change itself before
  // Value moves through the records.
  FData->Post();
  EXPECT_EQ(Value(1, u"NAME"), u"Anne");

  // Escape puts the cell's text back; the record keeps what it had.
  Keys({VK_RETURN});
  // Tab left the grid on column 2, so the text replaced here is "Köln", the value checked again
  // below.
  grid->GetInplaceEditor()->SelectAll();
  TypeText(u"Xanten");
  Pump();
  Keys({VK_ESCAPE});
  EXPECT_FALSE(grid->GetEditorMode());
  // The first Escape only closed the editor. The second goes to the grid, which may ask before it
  // takes back the record's edit, and the answer has to be ready before the key is pressed.
  SetModalAnswerer([](const TModalRequest&) { return mrYes; });
  Keys({VK_ESCAPE});
  EXPECT_EQ(FData->GetState(), dsBrowse);
  EXPECT_EQ(Value(1, u"CITY"), u"Köln");

  // F2, a typed text, Escape and a step down: the stored value stays and
  // nothing is asked or written (the hidden editor wrote its text back).
  int asked = 0;
  // Takes the place of the answerer above and counts the questions. It still says yes, so an
  // unexpected question shows up in the count at the end.
  SetModalAnswerer([&](const TModalRequest&) {
    ++asked;
    return mrYes;
  });
  FData->First();
  grid->SetSelectedIndex(1);
  Keys({VK_F2});
  ASSERT_TRUE(grid->GetEditorMode());
  grid->GetInplaceEditor()->SelectAll();
  TypeText(u"ESC1");
  Pump();
  Keys({VK_ESCAPE});
  // The hidden editor has to hold "Anne", the value posted above, before Down leaves the record. A
  // leftover "ESC1" could otherwise be written by that step.
  EXPECT_EQ(grid->GetInplaceEditor()->GetText(), u"Anne");
  Keys({VK_DOWN});
  EXPECT_EQ(FData->GetRecNo(), 2);
  EXPECT_EQ(FData->GetState(), dsBrowse);
  EXPECT_EQ(Value(1, u"NAME"), u"Anne");
  EXPECT_EQ(asked, 0);
  FData->First();

  // Enter with dgEnterToTab steps like Tab; Shift+Tab goes back.
  grid->SetKeyOptions(grid->GetKeyOptions().Include(dgEnterToTab));
  grid->SetSelectedIndex(0);
  // The same key that opened the editor at the start of this test now moves from column 0 to
  // column 1.
  Keys({VK_RETURN});
  EXPECT_EQ(grid->GetSelectedIndex(), 1);
  WithShift(VK_TAB);
  EXPECT_EQ(grid->GetSelectedIndex(), 0);
}

TEST_F(KfGridKeysTest, ColumnSteppingOverRecordEnds) {
  // The options in extra are added to the grid's own, back means Shift+Tab in place of Tab, and
  // focusLeft says whether the edit beside the grid has the focus afterwards. In the first case,
  // for example, Tab from column 2 of record 1 ends in column 0 of record 2.
  struct Case {
    const char* what;
    TkfDBGridOptions extra;
    int startCol, startRec;
    bool back;
    int col, rec;
    bool focusLeft;
  };
  const Case cases[] = {
      {"Tab in the last column goes to the next record's first", {}, 2, 1, false, 0, 2, false},
      {"Shift+Tab in the first column goes to the previous record's last", {}, 0, 2, true, 2, 1, false},
      {"with dgTabExitsOnLastCol Tab leaves the grid", {dgTabExitsOnLastCol}, 2, 1, false, 2, 1, true},
  };
  for (const Case& c : cases) {
    // Gives the focus somewhere to go when the grid is left. It starts at 210, below the grid's
    // height of 200, so the two do not overlap.
    auto* next = Make<TEdit>();
    next->SetBounds(0, 210, 100, 20);
    TProbeDBGrid* grid = FocusedGrid();
    grid->SetOptions(grid->GetOptions() + c.extra);
    FData->SetRecNo(c.startRec);
    grid->SetSelectedIndex(c.startCol);
    grid->SetFocus();
    Pump();
    if (c.back)
      WithShift(VK_TAB);
    else
      Keys({VK_TAB});
    EXPECT_EQ(grid->GetSelectedIndex(), c.col) << c.what;
    EXPECT_EQ(FData->GetRecNo(), c.rec) << c.what;
    EXPECT_EQ(next->Focused(), c.focusLeft) << c.what;
    // Each case gets a new grid and a new edit. Kept, the old grid would still show the same data
    // source, and the old edit would still be there for the focus to go to.
    delete grid;
    delete next;
  }
}

TEST_F(KfGridKeysTest, DownOnTheLastRecordAppendsAndUpCancelsTheUntouchedRecord) {
  TProbeDBGrid* grid = FocusedGrid();
  FData->Last();
  Pump();
  Keys({VK_DOWN});
  EXPECT_EQ(FData->GetState(), dsInsert) << "a record is appended";
  // At the end of the data, so the new record was appended and not inserted before record 3.
  EXPECT_TRUE(FData->GetEOF());
  Keys({VK_UP});
  EXPECT_EQ(FData->GetState(), dsBrowse);
  // Three records again: Up dropped the empty record and did not post it as a fourth.
  EXPECT_EQ(FData->GetRecordCount(), 3);

  // Without dgAllowInsert the last record stays the last.
  grid->SetKeyOptions(TkfDBGridKeyOptions{});
  Keys({VK_DOWN});
  EXPECT_EQ(FData->GetState(), dsBrowse);
  EXPECT_EQ(FData->GetRecNo(), 3);
}

TEST_F(KfGridKeysTest, RecordKeys) {
  TProbeDBGrid* grid = FocusedGrid();
  // Each case starts in the middle, record 2 of 3 and column 1 of 3, so a step in any direction
  // has room and shows. Home and End alone change the column and keep the record, while with Ctrl
  // they change the record and keep the column.
  struct Case {
    int key;
    bool ctrl;
    int recNo;  // after the key, from record 2
    int col;    // after the key, from column 1
  };
  const Case cases[] = {
      {VK_UP, false, 1, 1},  {VK_DOWN, false, 3, 1}, {VK_HOME, false, 2, 0}, {VK_END, false, 2, 2},
      {VK_LEFT, false, 2, 0}, {VK_RIGHT, false, 2, 2}, {VK_HOME, true, 1, 1}, {VK_END, true, 3, 1},
      {VK_LEFT, true, 2, 0},  {VK_RIGHT, true, 2, 2}, {VK_PRIOR, true, 1, 1}, {VK_NEXT, true, 3, 1},
  };
  for (const Case& c : cases) {
    FData->SetRecNo(2);
    grid->SetSelectedIndex(1);
    Pump();
    c.ctrl ? WithCtrl(c.key) : Keys({c.key});
    EXPECT_EQ(FData->GetRecNo(), c.recNo) << c.key << (c.ctrl ? " with Ctrl" : "");
    EXPECT_EQ(grid->GetSelectedIndex(), c.col) << c.key << (c.ctrl ? " with Ctrl" : "");
  }
}

TEST_F(KfGridKeysTest, CtrlDeleteDeletesOnlyWhenAllowedAndAlwaysTakesTheKey) {
  TProbeDBGrid* grid = FocusedGrid();
  int keysSeen = 0;
  grid->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { keysSeen += key == VK_DELETE; };
  grid->SetKeyOptions(TkfDBGridKeyOptions{});
  WithCtrl(VK_DELETE);
  EXPECT_EQ(FData->GetRecordCount(), 3) << "without dgAllowDelete nothing goes";

  grid->SetKeyOptions(TkfDBGridKeyOptions{dgAllowDelete});
  int asked = 0;
  // The first question gets Cancel and the second OK, so the two strokes below leave three records
  // and then two. The German wording is checked each time the grid asks.
  SetModalAnswerer([&](const TModalRequest& r) {
    ++asked;
    EXPECT_EQ(r.Text, u"Datensatz löschen?");
    return asked == 1 ? mrCancel : mrOk;
  });
  WithCtrl(VK_DELETE);
  EXPECT_EQ(FData->GetRecordCount(), 3) << "Cancel keeps the record";
  WithCtrl(VK_DELETE);
  EXPECT_EQ(FData->GetRecordCount(), 2);
  EXPECT_EQ(asked, 2);
}

TEST_F(KfGridKeysTest, DittoCopiesFromTheNeighbourRecord) {
  TProbeDBGrid* grid = FocusedGrid();
  TkfDittoAttributes* ditto = grid->GetDittoAttributes();
  // Both shortcuts are set here, so the test does not depend on the keys the grid starts with.
  ditto->ShortCutDittoField = ShortCut(u'D', TShiftState{ssCtrl});
  ditto->ShortCutDittoRecord = ShortCut(u'R', TShiftState{ssCtrl});
  FData->SetRecNo(2);
  grid->SetSelectedIndex(2);
  Pump();
  WithCtrl(u'D');
  EXPECT_EQ(FData->FieldByName(u"CITY")->GetAsString(), u"Köln") << "the previous record's city";
  // Throws the copied city away, so the record copy below starts again from Bernd in Bonn.
  FData->Cancel();

  // The whole record, but only the shown fields with kfdoSkipHiddenFields.
  FData->FieldByName(u"ID")->SetVisible(false);
  Pump();
  ditto->Options = TkfDittoOptions{kfdoSkipHiddenFields};
  // The source is now record 3. NAME and CITY become Clara and Essen, whereas a copied ID would
  // read 3 and not 2.
  ditto->DittoDirection = kfDittoNext;
  grid->SetSelectedIndex(0);
  WithCtrl(u'R');
  EXPECT_EQ(FData->FieldByName(u"NAME")->GetAsString(), u"Clara");
  EXPECT_EQ(FData->FieldByName(u"CITY")->GetAsString(), u"Essen");
  EXPECT_EQ(FData->FieldByName(u"ID")->GetAsInteger(), 2) << "a hidden field keeps its value";
  FData->Cancel();
}

TEST_F(KfGridKeysTest, DittoFieldTellsWhetherItCopied) {
  TProbeDBGrid* grid = FocusedGrid();
  FData->SetRecNo(2);
  grid->SetSelectedIndex(1);
  // The value in allow is what the handler hands back through its reference parameter, and copied
  // is the result expected from DittoField. Record 2 has a neighbour in both directions, so a
  // false result cannot come from a missing source record.
  struct Case {
    const char* what;
    bool readOnlyGrid;
    TkfDittoDirection direction;
    bool allow;
    bool copied;
  };
  const Case cases[] = {
      {"a copy", false, kfDittoPrior, true, true},
      {"the handler refuses", false, kfDittoPrior, false, false},
      {"a read-only grid copies nothing", true, kfDittoNext, true, false},
  };
  for (const Case& c : cases) {
    grid->SetReadOnly(c.readOnlyGrid);
    grid->OnDitto = [&](TObject*, TDataSet*, TField*, String&, bool& allow) { allow = c.allow; };
    EXPECT_EQ(grid->DittoField(FData->FieldByName(u"NAME"), c.direction), c.copied) << c.what;
    // Drops a copied value, so the next case meets the stored record again.
    FData->Cancel();
  }
  EXPECT_FALSE(grid->DittoField(nullptr, kfDittoPrior));
}

TEST_F(KfGridKeysTest, LeavingCancelsAnUntouchedInsertAndReportsAFailedPost) {
  auto* other = Make<TEdit>();
  other->SetBounds(0, 210, 100, 20);
  TProbeDBGrid* grid = FocusedGrid();
  EXPECT_TRUE(kfGridKeyboardHookInstalled()) << "the grid took the focus";
  FData->Last();
  // Appends a record in which nothing is typed, and only such an untouched one is expected to
  // vanish when the focus leaves.
  Keys({VK_DOWN});
  ASSERT_EQ(FData->GetState(), dsInsert);
  other->SetFocus();
  Pump();
  EXPECT_EQ(FData->GetState(), dsBrowse) << "dgCancelOnExit";
  EXPECT_EQ(FData->GetRecordCount(), 3);
  EXPECT_FALSE(kfGridKeyboardHookInstalled()) << "a top-level grid leaving removes the hook";

  // A write that fails as the focus leaves keeps the focus and says why.
  grid->SetRegex(u"NAME", u"[A-Z].*", true, u"Capital first");
  grid->SetFocus();
  Pump();
  grid->SetSelectedIndex(1);
  // The rule asks for a capital letter first, so the "x" typed over the name below is refused when
  // the grid tries to write it.
  Keys({VK_RETURN});
  grid->GetInplaceEditor()->SelectAll();
  TypeText(u"x");
  Pump();
  std::vector<String> shown;
  SetModalAnswerer([&](const TModalRequest& r) {
    shown.push_back(r.Text);
    return mrOk;
  });
  // Moving the focus is what sets off the write. It fails on the rule, the message is answered
  // with OK, and the focus has to end up in the grid again.
  other->SetFocus();
  Pump();
  // This has to be an assertion that stops the test, since the next line reads shown[0].
  ASSERT_EQ(shown.size(), 1u) << "the error is shown";
  EXPECT_NE(shown[0].find(u"Capital first"), String::npos);
  EXPECT_TRUE(grid->IsFocusedGrid()) << "the grid keeps the focus";
  // Takes back the refused text, so the data set is not still in edit with it when the test ends.
  FData->Cancel();
}

TEST_F(KfGridKeysTest, TheHookRoutesKeysOfAnEmbeddedEdit) {
  auto* grid = FocusedGrid<TEmbeddingGrid>();
  // The grid is both owner and parent of the edit, so the edit goes away with the grid and the
  // test does not delete it.
  auto* edit = CreateComponent<TEdit>(grid);
  edit->SetParent(grid);
  edit->SetBounds(100, 40, 80, 18);
  edit->SetText(u"abc");
  grid->Embedded = edit;
  FData->SetRecNo(2);
  grid->SetSelectedIndex(1);
  // The edit has the focus here, not the grid, so the keys below reach the grid only if the hook
  // passes them on.
  edit->SetFocus();
  Pump();
  ASSERT_TRUE(edit->Focused());

  // The caret after "b": Left moves the caret, not the grid.
  edit->SetSelStart(2);
  edit->SetSelLength(0);
  Keys({VK_LEFT});
  // The caret went from 2 to 1, so the edit handled the key itself, and the column checked next
  // has not changed.
  EXPECT_EQ(edit->GetSelStart(), 1);
  EXPECT_EQ(grid->GetSelectedIndex(), 1);
  Keys({VK_UP});
  EXPECT_EQ(FData->GetRecNo(), 2) << "Up stays while only part of the text is selected";

  // All text selected: Up goes to the grid, which moves a record.
  edit->SelectAll();
  Keys({VK_UP});
  EXPECT_EQ(FData->GetRecNo(), 1);
  // Tab always goes to the grid.
  grid->SetSelectedIndex(1);
  // Puts the focus back into the edit, so that Tab again starts from the embedded control whatever
  // the step before did with the focus.
  edit->SetFocus();
  Pump();
  Keys({VK_TAB});
  EXPECT_EQ(grid->GetSelectedIndex(), 2);
  // Cleared before the grid and its edit are destroyed, so the grid cannot be handed a pointer to
  // an edit that is gone.
  grid->Embedded = nullptr;
}

TEST_F(KfGridKeysTest, FindNextTabControlWalksTheParentsTabOrder) {
  auto* a = Make<TEdit>();
  auto* b = Make<TEdit>();
  auto* c = Make<TEdit>();
  c->SetTabStop(false);
  // The second argument chooses the direction, forward when true. The third limits the search to
  // tab stops: from b, c is found only with false. At either end the result is null.
  EXPECT_EQ(kfFindNextTabControl(a, true, true), b);
  EXPECT_EQ(kfFindNextTabControl(b, true, true), nullptr) << "c is no tab stop, and nothing wraps";
  EXPECT_EQ(kfFindNextTabControl(b, true, false), c);
  EXPECT_EQ(kfFindNextTabControl(b, false, true), a);
  EXPECT_EQ(kfFindNextTabControl(a, false, true), nullptr);
}

// ---- an SQLite table

TEST_F(KfGridKeysTest, EditingAndAppendingOnAClientTable) {
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("PEOPLE");
  // The database is closed while the sqlite3 client works on the file and opened again afterwards.
  // The reading at the end of the test keeps the same order.
  db.Database().Close();
  const std::string table = StringToUtf8(name);
  orv::test::RunClient(db, "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, NAME VARCHAR(30));"
                                                     "INSERT INTO " + table + " VALUES (1, 'Zoë'), (2, 'Jörg');");
  db.Database().Open();
  auto people = std::make_unique<TTable>(nullptr);
  people->SetDatabaseName(u"TESTDB");
  people->SetTableName(name);
  people->Open();
  FSource->SetDataSet(people.get());
  TProbeDBGrid* grid = FocusedGrid();
  grid->SetSelectedIndex(1);
  Keys({VK_RETURN});
  grid->GetInplaceEditor()->SelectAll();
  TypeText(u"Zora");
  Pump();
  // Down with the editor open writes "Zora" and moves to record 2. The next Down finds no further
  // record and appends one.
  Keys({VK_DOWN});
  EXPECT_EQ(people->GetRecNo(), 2);
  Keys({VK_DOWN});
  ASSERT_EQ(people->GetState(), dsInsert) << "Down on the last record appends";
  grid->SetSelectedIndex(0);
  Keys({VK_RETURN});
  TypeText(u"3");
  Keys({VK_TAB});
  Keys({VK_RETURN});
  TypeText(u"Ute");
  Keys({VK_RETURN});
  // Comes before Post, so that a text the editor still holds is in the record when it is written.
  grid->FlushChanges();
  people->Post();
  // The source belongs to the fixture and outlives this table, so it has to let go of the table
  // before the table is destroyed.
  FSource->SetDataSet(nullptr);
  people->Close();
  db.Database().Close();
  // "Zora" replaced "Zoë", "Jörg" was only passed over, and "Ute" comes last because its typed ID
  // is 3.
  EXPECT_EQ(orv::test::RunClient(db, "SELECT NAME FROM " + table + " ORDER BY ID;"), "Zora\nJörg\nUte");
  db.Database().Open();
}

// Every printable character typed into a cell is text of the cell: none is
// taken for the key of the same number ('!' for PageUp, '"' for PageDown,
// '-' for Insert), so typing never adds, moves or posts a record. On a
// table the sqlite3 client made, read back by it.
TEST_F(KfGridKeysTest, EveryTypedCharacterIsTextOfTheCell) {
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("TYPED");
  db.Database().Close();
  const std::string table = StringToUtf8(name);
  orv::test::RunClient(db, "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, NAME VARCHAR(200), AMOUNT INTEGER);"
                                                     "INSERT INTO " + table + " VALUES (1, 'Anna', 1), (2, 'Bernd', 2), (3, 'Clara', 3);");
  db.Database().Open();
  auto people = std::make_unique<TTable>(nullptr);
  people->SetDatabaseName(u"TESTDB");
  people->SetTableName(name);
  people->Open();
  FSource->SetDataSet(people.get());
  TProbeDBGrid* grid = FocusedGrid();
  // The second Escape in the loop may bring up the grid's question, and yes lets it take the edit
  // back.
  SetModalAnswerer([](const TModalRequest&) { return mrYes; });
  for (const String& t : TypedCharacters()) {
    SCOPED_TRACE(StringToUtf8(t));
    // Starts each character on the middle one of three records. Taken for PageUp or PageDown it
    // would move to another record, and taken for Insert it would add one, which the checks below
    // would show.
    people->SetRecNo(2);
    grid->SetSelectedIndex(1);
    Pump();
    // The character opens the editor; the letter after it goes to the same cell.
    TypeText(t + u"q");
    Pump();
    ASSERT_TRUE(grid->GetEditorMode());
    EXPECT_EQ(StringToUtf8(grid->GetInplaceEditor()->GetText()), StringToUtf8(t + u"q"));
    EXPECT_EQ(people->GetRecNo(), 2);
    EXPECT_EQ(people->GetState(), dsEdit);
    // The first Escape is for the editor's text, the second for the record's edit. Without both,
    // the next character would start on a record still in edit.
    Keys({VK_ESCAPE, VK_ESCAPE});
    EXPECT_EQ(people->GetState(), dsBrowse);
    EXPECT_EQ(people->GetRecordCount(), 3);
  }
  // All of them in one cell, and a signed number in an integer cell, posted by Down.
  people->SetRecNo(2);
  grid->SetSelectedIndex(1);
  const String all = AllTypedCharacters();
  TypeText(all);
  Keys({VK_TAB});
  // The minus sign is character 45, the same number as VK_INSERT, and here it is the key that
  // opens the editor of the integer cell.
  TypeText(u"-5");
  Keys({VK_DOWN});
  EXPECT_EQ(people->GetRecNo(), 3);
  EXPECT_EQ(people->GetState(), dsBrowse);
  FSource->SetDataSet(nullptr);
  people->Close();
  db.Database().Close();
  // Records 1 and 3 have to read as they were inserted, which shows that no character reached a
  // neighbouring record.
  EXPECT_EQ(orv::test::RunClient(db, "SELECT ID, NAME, AMOUNT FROM " + table + " ORDER BY ID;"),
            "1\tAnna\t1\n2\t" + StringToUtf8(all) + "\t-5\n3\tClara\t3");
  db.Database().Open();
}

}  // namespace
