// The lookup combo on the SDL back end and a virtual X server, worked by a
// real keyboard and pointer: the drop-down grid opens under the edit without
// taking the focus, the arrow keys move in it, a click elsewhere closes it;
// letters beyond Latin-1 typed on the real keyboard, and text pasted by a
// middle click, edit the record.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "keyflow/common/Kftable.h"
#include "keyflow/edits/kfdropdownhook.h"
#include "keyflow/lookup/Kfkeycb.h"
#include "keyflow/lookup/kfdblook.h"
#include "platform/data/DBEngine.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/SdlX11Keyboard.h"
#include "platform/win/WinUser.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/keyflow/lookup/KfLookupTestSupport.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using LookupComboSdl = SdlDisplayTest;

std::uint32_t Rgb(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// A borderless form holding a lookup combo that shows NAME of `table` and
// looks up its ID (LookupCombo finds it).
std::unique_ptr<TForm> LookupForm(TDataSet* table) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 420, 320);
  auto* combo = new TkfDBCustomLookupCombo(form.get());
  combo->SetParent(form.get());
  combo->SetBounds(20, 20, 150, 22);
  combo->GetSelected()->Add(u"NAME\t20\tName");
  combo->SetLookupTable(table);
  combo->SetLookupField(u"ID");
  return form;
}

TkfDBCustomLookupCombo* LookupCombo(TForm* form) { return static_cast<TkfDBCustomLookupCombo*>(form->Controls(0)); }

// Customers by name, looked up by ID, in a yellow combo on a blue form.
struct TLookupScene {
  TMemoryDataSet Customers{nullptr};
  std::unique_ptr<TForm> Form;
  TkfDBCustomLookupCombo* Combo = nullptr;

  explicit TLookupScene(std::initializer_list<const char16_t*> names) {
    Customers.FieldDefs().Add(u"ID", ftInteger);
    Customers.FieldDefs().Add(u"NAME", ftString, 20);
    Customers.Open();
    int id = 0;
    for (const char16_t* name : names) {
      Customers.Append();
      Customers.FieldByName(u"ID")->SetAsInteger(++id);
      Customers.FieldByName(u"NAME")->SetAsString(name);
      Customers.Post();
    }
    Customers.First();
    Form = LookupForm(&Customers);
    Form->SetColor(clBlue);
    Combo = LookupCombo(Form.get());
    Combo->SetColor(clYellow);
  }
};

TEST_F(LookupComboSdl, DropDownOpensUnderTheEditAndAnswersKeysAndThePointer) {
  RunOnSdlDisplay([](TXUser& user) {
    TLookupScene scene({u"Adler", u"Becker", u"Meier", u"Schulz"});
    TForm* form = scene.Form.get();
    TkfDBCustomLookupCombo* combo = scene.Combo;
    combo->GetDropDownGridOptions()->SetColor(clYellow);
    form->Show();
    combo->SetFocus();
    const TPoint corner = combo->ClientToScreen(TPoint{0, 0});
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(corner.x + 4, corner.y + 4) == Rgb(clYellow); }))
        << "the combo appears";
    const HWND focus = GetFocus();
    ASSERT_EQ(focus, combo->GetHandle());

    user.PressKey(XK_F4);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetDroppedDown(); })) << "F4 opens the grid";
    RECT grid{};
    GetWindowRect(combo->GetGrid()->GetHandle(), &grid);
    EXPECT_EQ(grid.left, corner.x) << "under the edit, at its left";
    EXPECT_EQ(grid.top, corner.y + combo->GetHeight() - 1);
    EXPECT_GE(grid.right - grid.left, combo->GetWidth() - 4);
    const int spotX = grid.right - 30, spotY = grid.top + 4;
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(spotX, spotY) == Rgb(clYellow); }))
        << "the grid shows on the screen";
    EXPECT_EQ(GetFocus(), focus) << "the grid never takes the focus";

    // The arrow keys move in the grid, and the edit shows the row.
    user.PressKey(XK_Down);
    EXPECT_TRUE(PumpUntil([&] { return combo->GetText() == u"Adler"; })) << "the first row, from no row";
    user.PressKey(XK_Down);
    EXPECT_TRUE(PumpUntil([&] { return combo->GetText() == u"Becker"; }));
    EXPECT_EQ(combo->GetLookupValue(), u"2");
    EXPECT_TRUE(combo->GetDroppedDown());
    EXPECT_EQ(GetFocus(), focus);

    // A click on the form beside edit and grid closes the grid and keeps the row.
    user.Click(form->GetLeft() + 400, form->GetTop() + 300);
    EXPECT_TRUE(PumpUntil([&] { return !combo->GetDroppedDown(); })) << "a click elsewhere closes the grid";
    EXPECT_FALSE(kfDropDownHook::Installed());
    EXPECT_TRUE(PumpUntil([&] { return user.Pixel(spotX, spotY) == Rgb(clBlue); })) << "the grid is gone";
    EXPECT_EQ(combo->GetText(), u"Becker");
    EXPECT_EQ(combo->GetLookupValue(), u"2");
  });
}

// The button pressed and dragged into the open grid: the row under the
// pointer follows it, the release picks it; the wheel moves the row of the
// grid opened again.
TEST_F(LookupComboSdl, TheButtonDraggedIntoTheGridAndTheWheelPickRows) {
  RunOnSdlDisplay([](TXUser& user) {
    TLookupScene scene({u"Adler", u"Becker", u"Meier", u"Schulz", u"Zander"});
    TForm* form = scene.Form.get();
    TkfDBCustomLookupCombo* combo = scene.Combo;
    form->Show();
    const TPoint corner = combo->ClientToScreen(TPoint{0, 0});
    ASSERT_TRUE(PumpUntil([&] { return user.Pixel(corner.x + 4, corner.y + 4) == Rgb(clYellow); }))
        << "the combo appears";

    TControl* button = combo->GetButton();
    const TPoint press = button->ClientToScreen(TPoint{button->GetWidth() / 2, button->GetHeight() / 2});
    user.MoveTo(press.x, press.y);
    user.Button(1, true);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetDroppedDown(); })) << "the press opens the grid";
    TkfPopupGrid* grid = combo->GetGrid();
    for (int row = 0; row <= 2; ++row) {
      const TRect cell = grid->CellRect(grid->GetColCount() - 1, row);
      const TPoint p = grid->ClientToScreen(TPoint{cell.left + 10, (cell.top + cell.bottom) / 2});
      user.MoveTo(p.x, p.y);
      EXPECT_TRUE(PumpUntil([&] { return grid->GetRow() == row; })) << "row " << row << " follows the pointer";
    }
    user.Button(1, false);
    EXPECT_TRUE(PumpUntil([&] { return !combo->GetDroppedDown(); })) << "the release picks the row";
    EXPECT_EQ(combo->GetText(), u"Meier");
    EXPECT_EQ(combo->GetLookupValue(), u"3");
    EXPECT_EQ(GetCapture(), nullptr);

    // The wheel over the grid opened again: two notches down, one up.
    user.Click(press.x, press.y);
    ASSERT_TRUE(PumpUntil([&] { return combo->GetDroppedDown(); }));
    const TRect first = grid->CellRect(grid->GetColCount() - 1, 0);
    const TPoint over = grid->ClientToScreen(TPoint{first.left + 10, first.top + 4});
    user.MoveTo(over.x, over.y);
    const struct {
      int button;  // 5: the wheel turned towards the user, 4: away
      const char16_t* text;
    } notches[] = {{5, u"Schulz"}, {5, u"Zander"}, {4, u"Schulz"}};
    for (const auto& n : notches) {
      user.Click(over.x, over.y, n.button);
      EXPECT_TRUE(PumpUntil([&] { return combo->GetText() == n.text; }))
          << StringToUtf8(n.text) << " after " << StringToUtf8(combo->GetText());
    }
    EXPECT_TRUE(combo->GetDroppedDown());
    user.PressKey(XK_Return);
    EXPECT_TRUE(PumpUntil([&] { return !combo->GetDroppedDown(); }));
    EXPECT_EQ(combo->GetLookupValue(), u"4");
  });
}

// A Polish or Cyrillic letter typed on the real keyboard into the bound
// combo reaches it and puts the record into edit mode, as a Latin one does.
TEST_F(LookupComboSdl, ALetterBeyondLatin1EditsTheRecord) {
  RunOnSdlDisplay([](TXUser& user) {
    TLookupScene scene({u"Adler", u"Łukasiewicz", u"Жуков"});
    TMemoryDataSet orders(nullptr);
    orders.FieldDefs().Add(u"CUSTID", ftInteger);
    orders.Open();
    orders.Append();
    orders.FieldByName(u"CUSTID")->SetAsInteger(1);
    orders.Post();
    TDataSource source(nullptr);
    source.SetDataSet(&orders);
    TkfDBCustomLookupCombo* combo = scene.Combo;
    combo->SetDataSource(&source);
    combo->SetDataField(u"CUSTID");
    scene.Form->Show();
    ASSERT_TRUE(PumpUntil([&] {
      return user.Pixel(scene.Form->GetLeft() + 400, scene.Form->GetTop() + 300) == Rgb(clBlue);
    })) << "the form appears";
    for (const char32_t typed : {U'a', U'ł', U'Ł', U'ж', U'Ж', U'東'}) {
      const String letter = typed < 0x10000 ? String(1, static_cast<Char>(typed)) : String();
      SCOPED_TRACE(StringToUtf8(letter));
      orders.Cancel();
      combo->SetFocus();
      ASSERT_TRUE(PumpUntil([&] { return combo->Focused() && orders.GetState() == dsBrowse; }));
      combo->SelectAll();
      user.TypeCharacter(typed);
      EXPECT_TRUE(PumpUntil([&] { return combo->GetText().find(letter) != String::npos; }))
          << "the combo shows " << StringToUtf8(combo->GetText());
      EXPECT_EQ(orders.GetState(), dsEdit);
    }
    orders.Cancel();
    combo->SetDataSource(nullptr);
  });
}

// Another program's selection (xclip holds the primary selection) pasted by
// a middle click right of the name a combo shows for a record in browse
// mode: the record goes into edit mode, as for a typed letter, and the post
// stores what the combo shows.
TEST_F(LookupComboSdl, AMiddleClickEditsTheRecordAndThePostStoresIt) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    TLookupScene scene({u"Adler", u"Becker"});
    TkfDBCustomLookupCombo* combo = scene.Combo;
    combo->SetLookupField(u"NAME");
    TMemoryDataSet orders(nullptr);
    orders.FieldDefs().Add(u"CUSTNAME", ftString, 20);
    orders.Open();
    orders.Append();
    orders.FieldByName(u"CUSTNAME")->SetAsString(u"Adler");
    orders.Post();
    TDataSource source(nullptr);
    source.SetDataSet(&orders);
    combo->SetDataSource(&source);
    combo->SetDataField(u"CUSTNAME");
    scene.Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return combo->HandleAllocated() && combo->GetText() == u"Adler"; }));
    RunOnDisplayShell(user.DisplayName(), "printf yz | xclip -i -selection primary >/dev/null 2>&1 &");
    ASSERT_TRUE(PumpUntil([&] { return GetPrimarySelectionText() == u"yz"; }));
    ASSERT_EQ(orders.GetState(), dsBrowse);
    const TPoint at = combo->ClientToScreen(TPoint{combo->GetClientWidth() / 2 + 20, combo->GetClientHeight() / 2});
    user.Click(at.x, at.y, 2);
    EXPECT_TRUE(PumpUntil([&] { return combo->GetText() == u"Adleryz"; })) << StringToUtf8(combo->GetText());
    EXPECT_EQ(orders.GetState(), dsEdit);
    if (orders.GetState() == dsEdit) orders.Post();
    EXPECT_EQ(orders.FieldByName(u"CUSTNAME")->GetAsString(), u"Adleryz");
    EXPECT_EQ(combo->GetText(), u"Adleryz");
    combo->SetDataSource(nullptr);
  });
}

// A search of typed text that runs long (100,000 names the combo sorts by
// the collation to find the first one beginning with the typed letter) lets
// the window answer: a key pressed while it runs is handled at once (the
// edit shows "na", not the letter typed over a completed "Name …"), the
// search giving way to it, and the search of the text it leaves finds the
// name.
TEST_F(LookupComboSdl, AKeyIsAnsweredWhileASearchRunsLong) {
  const std::string file = orv::test::MakePeopleFile("sdl-long-search");
  ASSERT_EQ(orv::test::Sqlite3(file,
                               "CREATE TABLE BIG (ID INTEGER PRIMARY KEY, NAME VARCHAR(20));"
                               "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) "
                               "INSERT INTO BIG SELECT x, 'Name ' || printf('%05d', (x * 7919) % 100000) FROM c;"
                               "INSERT INTO BIG VALUES (100001, 'Anton');"),
            "");
  RunOnSdlDisplay([&](TXUser& user) {
    TTable table(nullptr);
    table.SetDatabaseName(Utf8ToString(file));
    table.SetTableName(u"BIG");
    table.SetIndexFieldNames(u"NAME");
    table.Open();
    auto form = LookupForm(&table);
    TkfDBCustomLookupCombo* combo = LookupCombo(form.get());
    combo->SetSeqSearchOptions(TkfSeqSearchOptions{ssoEnabled});
    combo->SetShowMatchText(true);
    std::vector<String> texts;
    combo->OnChange = [&](TObject*) { texts.push_back(combo->GetText()); };
    form->Show();
    combo->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == combo->GetHandle(); }));

    // The engine tells that a statement runs long by the hook the combo's
    // search chains to: the user types on then, from a thread of its own.
    std::mutex lock;
    std::condition_variable changed;
    bool running = false, done = false;
    SetEngineWaitHook([&] {
      std::lock_guard<std::mutex> guard(lock);
      running = true;
      changed.notify_all();
      return false;
    });
    std::thread person([&, display = user.DisplayName()] {
      TXUser hand(display);
      std::unique_lock<std::mutex> guard(lock);
      if (!changed.wait_for(guard, std::chrono::minutes(2), [&] { return running || done; }) || done) return;
      guard.unlock();
      hand.Type("a");
    });
    user.Type("n");
    const bool found = PumpUntil([&] { return table.FieldByName(u"ID")->GetAsInteger() == 100000 && texts.size() >= 3; });
    {
      std::lock_guard<std::mutex> guard(lock);
      done = true;
      changed.notify_all();
    }
    person.join();
    SetEngineWaitHook(nullptr);
    ASSERT_TRUE(running) << "the search never ran long";
    EXPECT_TRUE(found) << StringToUtf8(table.FieldByName(u"NAME")->GetAsString());
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], u"n");
    EXPECT_EQ(texts[1], u"na") << "the key waited for the search";
    EXPECT_EQ(combo->GetText(), u"Name 00000");
  });
  std::filesystem::remove(file);
}

// Polish and Cyrillic letters typed on a keyboard that has no keys for them
// (the symbols put on spare key codes, as a typing tool does) reach the
// lookup combo and the incremental search over a Keyflow table the sqlite3
// client made, and each lands on the record the client's ordered search on
// the case-insensitive index finds.
TEST_F(LookupComboSdl, LettersWithoutKeysFindTheRecordTheClientFinds) {
  const std::string file = orv::test::MakePeopleFile("sdl-letters");
  ASSERT_EQ(orv::test::Sqlite3(file,
                               "INSERT INTO PEOPLE VALUES (14,'Жуков','Москва'),(15,'жук','Омск'),"
                               "(16,'Łukasz','Kraków'),(17,'Żak','Łódź');"),
            "");
  RunOnSdlDisplay([&](TXUser& user) {
    auto open = [&] {
      auto t = std::make_unique<TkfTable>(nullptr);
      t->SetDatabaseName(Utf8ToString(file));
      t->SetTableName(u"PEOPLE");
      t->SetIndexName(u"BYNAME");
      t->Open();
      return t;
    };
    auto names = open();
    auto searched = open();
    auto id = [&] { return searched->FieldByName(u"ID")->GetAsInteger(); };
    TDataSource source(nullptr);
    source.SetDataSet(searched.get());
    auto form = LookupForm(names.get());
    TkfDBCustomLookupCombo* combo = LookupCombo(form.get());
    combo->SetShowMatchText(true);
    auto* search = new TkfIncrementalSearch(form.get());
    search->SetParent(form.get());
    search->SetBounds(20, 60, 150, 22);
    search->SetDataSource(&source);
    form->Show();
    combo->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == combo->GetHandle(); }));

    ASSERT_EQ(orv::test::SqliteSeek(file, "Ł"), 16);
    user.TypeUnicode("Ł");
    EXPECT_TRUE(PumpUntil([&] { return combo->GetText() == u"Łukasz"; }))
        << "the letter arrives and completes: " << StringToUtf8(combo->GetText());
    EXPECT_TRUE(combo->GetInList());
    EXPECT_EQ(names->FieldByName(u"ID")->GetAsInteger(), 16);

    search->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == search->GetHandle(); }));
    for (const char* text : {"Ж", "жу", "Ł"}) {
      SCOPED_TRACE(text);
      const int expected = orv::test::ClientSearchId(file, "PEOPLE", text);
      ASSERT_NE(expected, 0);
      searched->First();
      search->Clear();
      user.TypeUnicode(text);
      EXPECT_TRUE(PumpUntil([&] { return search->GetText() == Utf8ToString(text) && id() == expected; }))
          << "text " << StringToUtf8(search->GetText()) << ", record " << id();
    }
  });
  std::filesystem::remove(file);
}

// One letter without a key of its own (an input method's or a typing tool's)
// searches as a letter on a key does: in a combo bound to a record over a
// Keyflow table the sqlite3 client made, the text completes to the name the
// client's seek finds, and Tab, pressed at once or after the search, keeps
// what was typed and writes its key into the record.
TEST_F(LookupComboSdl, OneLetterWithoutAKeySearchesAndTabKeepsIt) {
  const std::string file = orv::test::MakePeopleFile("sdl-one-letter");
  ASSERT_EQ(orv::test::Sqlite3(file,
                               "INSERT INTO PEOPLE VALUES (14,'Жуков','Москва'),(15,'łoś','Łódź'),"
                               "(16,'äpfel','Wien');"),
            "");
  RunOnSdlDisplay([&](TXUser& user) {
    auto names = std::make_unique<TkfTable>(nullptr);
    names->SetDatabaseName(Utf8ToString(file));
    names->SetTableName(u"PEOPLE");
    names->SetIndexName(u"BYNAME");
    names->Open();
    TMemoryDataSet orders(nullptr);
    orders.FieldDefs().Add(u"CUSTID", ftInteger);
    orders.Open();
    orders.Append();
    orders.FieldByName(u"CUSTID")->SetAsInteger(1);
    orders.Post();
    TDataSource source(nullptr);
    source.SetDataSet(&orders);
    auto form = LookupForm(names.get());
    TkfDBCustomLookupCombo* combo = LookupCombo(form.get());
    combo->SetShowMatchText(true);
    combo->SetDataSource(&source);
    combo->SetDataField(u"CUSTID");
    auto* next = new TEdit(form.get());
    next->SetParent(form.get());
    next->SetBounds(20, 60, 150, 22);
    form->Show();
    struct Case {
      char32_t letter;
      const char16_t* name;
      int id;
      bool tabAtOnce;
    } const cases[] = {
        {U'ł', u"łoś", 15, false}, {U'ä', u"äpfel", 16, false}, {U'Ж', u"Жуков", 14, false},
        {U'ł', u"łoś", 15, true},  {U'Ж', u"Жуков", 14, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(StringToUtf8(c.name) + (c.tabAtOnce ? " (Tab at once)" : ""));
      orders.Cancel();
      orders.Edit();
      orders.FieldByName(u"CUSTID")->SetAsInteger(1);
      orders.Post();
      combo->SetFocus();
      ASSERT_TRUE(PumpUntil([&] { return GetFocus() == combo->GetHandle() && combo->GetText() == u"Adler"; }));
      combo->SelectAll();
      user.TypeCharacter(c.letter);
      if (!c.tabAtOnce) {
        EXPECT_TRUE(PumpUntil([&] { return combo->GetText() == c.name; }))
            << "the search completes the letter: " << StringToUtf8(combo->GetText());
      }
      user.PressKey(XK_Tab);
      ASSERT_TRUE(PumpUntil([&] { return GetFocus() == next->GetHandle(); }));
      EXPECT_EQ(combo->GetText(), c.name);
      EXPECT_EQ(orders.FieldByName(u"CUSTID")->GetAsInteger(), c.id);
    }
    orders.Cancel();
    combo->SetDataSource(nullptr);
  });
  std::filesystem::remove(file);
}

// A typing tool that gives each character's key symbol (the older symbols of
// Polish and Cyrillic letters among them) to a spare key of its own and
// leaves it there: a press made after the watcher of the key map has read
// the change types the letter, and the search completes it.
TEST_F(LookupComboSdl, LettersOnKeysMappedForThemComplete) {
  RunOnSdlDisplay([&](TXUser& user) {
    TLookupScene scene({u"Adler", u"Łukasz", u"Москва"});
    TkfDBCustomLookupCombo* combo = scene.Combo;
    combo->SetShowMatchText(true);
    scene.Form->Show();
    combo->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == combo->GetHandle(); }));
    const orv::detail::TX11Keyboard* watch = orv::detail::DisplayX11Keyboard();
    ASSERT_NE(watch, nullptr) << "the display's key map is not watched";
    const struct {
      const char* typed;
      std::vector<unsigned long> symbols;
      const char16_t* found;
    } cases[] = {
        {"ł as lstroke", {XK_lstroke}, u"Łukasz"},
        {"Мос as Cyrillic_EM, Cyrillic_o, Cyrillic_es", {XK_Cyrillic_EM, XK_Cyrillic_o, XK_Cyrillic_es}, u"Москва"},
        {"ł as U0142", {0x1000142}, u"Łukasz"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.typed);
      combo->SelectAll();
      user.TypeSymbolsOnKeysLeftMapped(c.symbols, [&, before = watch->ChangesRead()]() mutable {
        EXPECT_TRUE(WaitUntil([&] { return watch->ChangesRead() > before; }));
        before = watch->ChangesRead();
      });
      EXPECT_TRUE(PumpUntil([&] { return combo->GetText() == c.found; }))
          << "the combo shows " << StringToUtf8(combo->GetText());
    }
  });
}

}  // namespace

