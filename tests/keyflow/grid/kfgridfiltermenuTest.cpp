// The grid's title drop-down menu over an SQLite table made by the sqlite3
// client: each filter item, its values typed into the custom filter form,
// keeps the rows sqlite3 selects for the same condition; the periods
// relative to today match Python's datetime on fixed days, under German and
// English date settings; and what the menu offers for a column.
#include "keyflow/grid/kfgridfiltermenu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/edits/kfmenuitem.h"
#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kfgridselectcolumns.h"
#include "keyflow/grid/kffilterdialog.h"
#include "keyflow/grid/kfinputstringform.h"
#include "keyflow/grid/kfinputtwostringform.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/Menus.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "cannot run";
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  pclose(pipe);
  return output;
}

std::string Sqlite3Gridfiltermenu(const std::string& file, const std::string& sql) {
  const std::string script = file + ".sql";
  std::ofstream(script, std::ios::binary) << sql << "\n";
  const std::string out = Run("sqlite3 -batch -noheader '" + file + "' < '" + script + "' 2>&1");
  std::filesystem::remove(script);
  return out;
}

std::string Iso(TDateTime d) { return StringToUtf8(FormatDateTime(u"yyyy-mm-dd", d)); }

// The table: names, numbers, a date and a date-time with times of day at
// the edges of days, weeks, months, quarters and years around 10 Nov 2026.
constexpr const char* kTable =
    "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), QTY INTEGER, PRICE FLOAT, BIG BIGINT,"
    " BORN DATE, SEEN DATETIME);"
    "INSERT INTO T VALUES"
    "(1,'Müller',5,1.5,1,'2026-11-10','2026-11-10 00:00:00'),"
    "(2,'O''Brien',12,2.25,2,'2026-11-11','2026-11-10 23:59:59'),"
    "(3,'Smith',7,NULL,3,'2026-11-09','2026-11-11 08:00:00'),"
    "(4,'smaller',NULL,2.5,4,'2026-11-01','2026-11-09 12:30:00'),"
    "(5,'Eis am Stiel',20,3,5,'2026-10-31','2026-11-01 00:00:01'),"
    "(6,'Sn',1,0.75,6,'2026-12-31','2026-10-31 23:59:59'),"
    "(7,NULL,3,3,7,'2027-01-01','2027-01-01 00:00:00'),"
    "(8,'Jones',10,1,8,'2026-02-28','2026-12-31 23:59:59'),"
    "(9,'Smythe',4,4,9,'2024-02-29','2026-02-28 10:00:00'),"
    "(10,'Smith',2,NULL,10,NULL,NULL),"
    "(11,'Ann',12,0.5,11,'2026-11-16','2026-11-15 18:00:00'),"
    "(12,'Bea',8,1.25,12,'2026-11-14','2026-11-08 09:00:00'),"
    "(13,'Cid',6,2,13,'2026-03-10','2026-01-01 00:00:00'),"
    "(14,'Dora',9,5,14,'2025-10-01','2025-12-31 23:59:59'),"
    "(15,'Ede',11,6,15,'2026-11-22','2026-11-21 23:00:00'),"
    "(16,'Fay',13,7,16,'2026-11-08','2026-11-22 00:30:00');"
    "CREATE INDEX BYNAME ON T (NAME);";

class FilterMenuTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
    const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/grid/filtermenu";
    std::filesystem::create_directories(dir);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    File = (dir / (std::string(info->name()) + "-" + std::to_string(getpid()) + ".sqlite")).string();
    std::filesystem::remove(File);
    ASSERT_EQ(Sqlite3Gridfiltermenu(File, kTable), "");
    Table = std::make_unique<TTable>(nullptr);
    Table->SetDatabaseName(Utf8ToString(File));
    Table->SetTableName(u"T");
    Table->Open();
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Table.get());
    Grid = Make<TkfCustomDBGrid>();
    Grid->SetBounds(0, 0, 380, 200);
    Grid->SetDataSource(Source.get());
    Grid->GetTitleMenuAttributes()->SetMenuEnabled(true);
    Menu = kfGridFilterTypesNeeded(Grid);
    HookKeys();
    Pump();
  }
  void TearDown() override {
    Grid->SetDataSource(nullptr);
    Source.reset();
    Table.reset();
    std::filesystem::remove(File);
    ControlTest::TearDown();
  }

  // The menu as it pops up for the column of the field.
  void PopUpFor(const char16_t* field) {
    Menu->Column = Grid->ColumnByName(field);
    Menu->PopupFilterMenuPopup(Menu->PopupFilterMenu);
  }
  // Replaces the text of the focused edit by typing.
  static void Retype(const String& text) {
    PressKey(VK_END);
    for (int i = 0; i < 16; ++i) PressKey(VK_BACK);
    TypeText(text);
  }
  // Keys for the custom filter form: typed once the form shows. A message
  // posted now is taken by the form's modal loop, after the form came up.
  void WhenFormShows(std::function<void()> keys) {
    FKeys = std::move(keys);
    PostMessage(FForm->GetHandle(), kTypeKeys, 0, 0);
  }
  static constexpr UINT kTypeKeys = WM_USER + 71;
  std::function<void()> FKeys;
  void HookKeys() {
    auto previous = FForm->GetWindowProc();
    FForm->SetWindowProc([this, previous](TMessage& m) {
      if (m.Msg == kTypeKeys && FKeys) {
        auto keys = std::move(FKeys);
        FKeys = nullptr;
        keys();
        return;
      }
      previous(m);
    });
  }
  // Chooses an item of the field's menu. The custom filter form, when the
  // item asks for values, gets them typed into its edits one after the
  // other and is closed with its OK button from the keyboard.
  void Choose(const char16_t* field, TMenuItem* item, const std::vector<String>& typed = {},
              bool answer = false) {
    PopUpFor(field);
    if (answer || !typed.empty())
      WhenFormShows([typed] {
        for (const String& text : typed) {
          Retype(text);
          PressKey(VK_TAB);
        }
        if (typed.empty()) PressKey(VK_TAB);
        PressKey(VK_SPACE);
      });
    item->Click();
    FKeys = nullptr;
    Pump();
  }
  TMenuItem* Item(const char* name) {
    auto* item = dynamic_cast<TMenuItem*>(Menu->FindComponent(Utf8ToString(name)));
    EXPECT_NE(item, nullptr) << name;
    return item;
  }

  std::vector<int> Ids() {
    std::vector<int> ids;
    for (Table->First(); !Table->GetEOF(); Table->Next()) ids.push_back(Table->FieldByName(u"ID")->GetAsInteger());
    return ids;
  }
  std::vector<int> SqlIds(const std::string& where) {
    std::istringstream out(Sqlite3Gridfiltermenu(File, "SELECT ID FROM T WHERE " + where + " ORDER BY ID;"));
    std::vector<int> ids;
    for (std::string line; std::getline(out, line);) ids.push_back(std::atoi(line.c_str()));
    return ids;
  }

  std::vector<String> Messages;
  std::string File;
  std::unique_ptr<TTable> Table;
  std::unique_ptr<TDataSource> Source;
  TkfCustomDBGrid* Grid = nullptr;
  TkfFormGridFilterTypes* Menu = nullptr;
};

// ---- Filter items against sqlite3

TEST_F(FilterMenuTest, ValueItemsKeepTheRowsSqliteSelects) {
  struct Case {
    const char16_t* Field;
    const char* Item;
    std::vector<String> German;  // the values typed under German settings
    std::vector<String> English;
    const char* Where;
  };
  const Case cases[] = {
      {u"QTY", "Equals1", {u"12"}, {u"12"}, "QTY = 12"},
      {u"QTY", "Doesnotequal1", {u"12"}, {u"12"}, "QTY IS NOT 12"},
      {u"QTY", "LessThan1", {u"7"}, {u"7"}, "QTY < 7"},
      {u"QTY", "GreaterThan1", {u"12"}, {u"12"}, "QTY > 12"},
      {u"QTY", "Between1", {u"5", u"9"}, {u"5", u"9"}, "QTY BETWEEN 5 AND 9"},
      {u"PRICE", "LessThan1", {u"1,5"}, {u"1.5"}, "PRICE < 1.5"},
      {u"PRICE", "GreaterThan1", {u"2,5"}, {u"2.5"}, "PRICE > 2.5"},
      {u"PRICE", "Equals1", {u"3"}, {u"3"}, "PRICE = 3"},
      {u"NAME", "Equals2", {u"smith"}, {u"smith"}, "upper(NAME) = 'SMITH'"},
      {u"NAME", "Doesnotequal2", {u"smith"}, {u"smith"}, "NAME IS NULL OR upper(NAME) <> 'SMITH'"},
      {u"NAME", "Startswith1", {u"sm"}, {u"sm"}, "NAME LIKE 'sm%'"},
      {u"NAME", "Doesnotstartwith1", {u"sm"}, {u"sm"}, "NAME IS NULL OR NAME NOT LIKE 'sm%'"},
      {u"NAME", "Contains1", {u"e"}, {u"e"}, "NAME LIKE '%e%'"},
      {u"NAME", "Doesnotcontain1", {u"e"}, {u"e"}, "NAME IS NULL OR NAME NOT LIKE '%e%'"},
      {u"NAME", "Endswith1", {u"th"}, {u"th"}, "NAME LIKE '%th'"},
      {u"NAME", "Doesnotendwith1", {u"th"}, {u"th"}, "NAME IS NULL OR NAME NOT LIKE '%th'"},
      {u"NAME", "Contains1", {u"smith or jones"}, {u"smith or jones"}, "NAME IN ('Smith', 'Jones')"},
      {u"BORN", "Equals3", {u"10.11.2026"}, {u"11/10/2026"}, "BORN = '2026-11-10'"},
      {u"BORN", "Before1", {u"10.11.2026"}, {u"11/10/2026"}, "BORN < '2026-11-10'"},
      {u"BORN", "After1", {u"10.11.2026"}, {u"11/10/2026"}, "BORN > '2026-11-10'"},
      {u"BORN", "Between2", {u"01.11.2026", u"10.11.2026"}, {u"11/1/2026", u"11/10/2026"},
       "BORN BETWEEN '2026-11-01' AND '2026-11-10'"},
      {u"SEEN", "After1", {u"10.11.2026"}, {u"11/10/2026"}, "SEEN > '2026-11-10 00:00:00'"},
      {u"SEEN", "Between2", {u"01.11.2026", u"10.11.2026"}, {u"11/1/2026", u"11/10/2026"},
       "date(SEEN) BETWEEN '2026-11-01' AND '2026-11-10'"},
  };
  for (const bool german : {true, false}) {
    TFormatSettingsGuard settings(german ? TFormatSettings::German() : TFormatSettings::EnglishUS());
    for (const Case& c : cases) {
      const std::vector<int> expected = SqlIds(c.Where);
      Choose(c.Field, Item(c.Item), german ? c.German : c.English);
      EXPECT_EQ(Ids(), expected) << c.Where << (german ? " (German)" : " (English)");
      ASSERT_EQ(Menu->FilterDialog->FieldInfo.size(), 1u) << c.Where;
      Choose(c.Field, Menu->ClearFilter1);
      EXPECT_TRUE(Menu->FilterDialog->FieldInfo.empty());
      EXPECT_EQ(Ids().size(), 16u);
    }
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(FilterMenuTest, FiltersOfSeveralColumnsCombineAndReplaceTheirOwn) {
  Choose(u"QTY", Menu->GreaterThan1, {u"4"});
  Choose(u"NAME", Menu->Doesnotcontain1, {u"a"});
  // A second choice on the same column replaces the first.
  Choose(u"NAME", Menu->Doesnotcontain1, {u"i"});
  EXPECT_EQ(Menu->FilterDialog->FieldInfo.size(), 2u);
  EXPECT_EQ(Ids(), SqlIds("QTY > 4 AND (NAME IS NULL OR NAME NOT LIKE '%i%')"));
  // The menu's values come back into the form: OK alone keeps the criterion.
  Choose(u"NAME", Menu->Doesnotcontain1, {}, true);
  ASSERT_NE(Menu->FindItem(u"name"), nullptr);
  EXPECT_EQ(Menu->FindItem(u"name")->FilterValue, u"i");
  // Cancel changes nothing.
  PopUpFor(u"QTY");
  WhenFormShows([] { PressKey(VK_ESCAPE); });
  Menu->Equals1->Click();
  EXPECT_EQ(Menu->FindItem(u"QTY")->MinValue, u"4");
  EXPECT_EQ(Ids(), SqlIds("QTY > 4 AND (NAME IS NULL OR NAME NOT LIKE '%i%')"));
}

// ---- Periods relative to today

// Each period of each day, as Python's datetime reckons it (weeks from
// Sunday to Saturday): "day tag first last" lines, ISO dates.
std::map<std::pair<std::string, int>, std::pair<std::string, std::string>> PythonPeriods(
    const std::vector<std::string>& days) {
  std::string list;
  for (const std::string& d : days) list += "'" + d + "',";
  const std::string script = R"(
import calendar, datetime as dt
one = dt.timedelta(days=1)
def month(y, m): return dt.date(y, m, 1), dt.date(y, m, calendar.monthrange(y, m)[1])
def quarter(y, q): return dt.date(y, 3*q+1, 1), month(y, 3*q+3)[1]
for s in [)" + list + R"(]:
  d = dt.date.fromisoformat(s)
  sunday = d - dt.timedelta(days=(d.weekday()+1) % 7)
  nm = (d.replace(day=1) + 32*one).replace(day=1)
  lm = d.replace(day=1) - one
  q = (d.month-1)//3
  p = {111: (d+one, d+one), 112: (d, d), 113: (d-one, d-one),
       114: (sunday+7*one, sunday+13*one), 115: (sunday, sunday+6*one), 116: (sunday-7*one, sunday-one),
       117: month(nm.year, nm.month), 118: month(d.year, d.month), 119: month(lm.year, lm.month),
       120: quarter(d.year+1, 0) if q == 3 else quarter(d.year, q+1), 121: quarter(d.year, q),
       122: quarter(d.year-1, 3) if q == 0 else quarter(d.year, q-1),
       123: (dt.date(d.year+1,1,1), dt.date(d.year+1,12,31)), 124: (dt.date(d.year,1,1), dt.date(d.year,12,31)),
       125: (dt.date(d.year-1,1,1), dt.date(d.year-1,12,31))}
  for t, (a, b) in p.items(): print(s, t, a.isoformat(), b.isoformat())
)";
  const std::string file = std::string(ORV_BINARY_DIR) + "/periods-" + std::to_string(getpid()) + ".py";
  std::ofstream(file) << script;
  std::istringstream out(Run("python3 '" + file + "' 2>&1"));
  std::filesystem::remove(file);
  std::map<std::pair<std::string, int>, std::pair<std::string, std::string>> periods;
  std::string day, first, last;
  int tag = 0;
  while (out >> day >> tag >> first >> last) periods[{day, tag}] = {first, last};
  return periods;
}

TEST(FilterPeriods, MatchPythonsCalendar) {
  const std::vector<std::string> days = {"2026-11-10", "2026-11-15", "2026-11-21", "2026-03-15", "2026-05-15",
                                         "2024-03-10", "2026-03-10", "2026-01-01", "2026-12-31", "2024-02-29",
                                         "2023-12-31", "2027-01-03"};
  const auto periods = PythonPeriods(days);
  ASSERT_EQ(periods.size(), days.size() * 15);
  for (const std::string& day : days) {
    const int y = std::stoi(day.substr(0, 4)), m = std::stoi(day.substr(5, 2)), d = std::stoi(day.substr(8, 2));
    for (int tag = 111; tag <= 125; ++tag) {
      TDateTime first = 0, last = 0;
      kfFilterPeriod(tag, EncodeDate(y, m, d), first, last);
      EXPECT_EQ(std::make_pair(Iso(first), Iso(last)), periods.at({day, tag})) << day << " tag " << tag;
    }
  }
}

// Every period item, on a date field and on a date-time field whose times of
// day reach to the last second of the period's last day, keeps the rows
// whose day lies in the period, with German and English date settings.
TEST_F(FilterMenuTest, PeriodItemsKeepTheRowsOfTheirDays) {
  const std::vector<std::string> days = {"2026-11-10", "2026-11-15", "2026-12-31", "2027-01-01"};
  const auto periods = PythonPeriods(days);
  ASSERT_EQ(periods.size(), days.size() * 15);
  std::vector<TMenuItem*> items;
  for (int i = 0; i < Menu->DateFilters1->Count(); ++i)
    if (Menu->DateFilters1->Items(i)->GetTag() > 100) items.push_back(Menu->DateFilters1->Items(i));
  ASSERT_EQ(items.size(), 15u);
  for (const bool german : {true, false}) {
    TFormatSettingsGuard settings(german ? TFormatSettings::German() : TFormatSettings::EnglishUS());
    for (const std::string& day : days) {
      FClock.SetNow(EncodeDate(std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)), std::stoi(day.substr(8, 2))) +
                    EncodeTime(14, 30, 0, 0));
      for (TMenuItem* item : items) {
        const auto& [first, last] = periods.at({day, item->GetTag()});
        for (const char16_t* field : {u"BORN", u"SEEN"}) {
          const std::string column = StringToUtf8(field);
          Choose(field, item);
          EXPECT_EQ(Ids(), SqlIds("date(" + column + ") BETWEEN '" + first + "' AND '" + last + "'"))
              << day << " " << StringToUtf8(item->GetCaption()) << " on " << column << (german ? " (German)" : "");
          // The item that made the filter is the one checked.
          PopUpFor(field);
          EXPECT_TRUE(item->GetChecked());
          EXPECT_FALSE(Menu->Equals3->GetChecked());
          Choose(field, Menu->ClearFilter1);
        }
      }
    }
  }
  EXPECT_TRUE(Messages.empty());
}

// ---- What the menu offers

TEST_F(FilterMenuTest, FilterSubmenuFollowsTheFieldType) {
  struct Case {
    const char16_t* Field;
    bool Number, Date, Text;
  };
  const Case cases[] = {
      {u"QTY", true, false, false},   {u"PRICE", true, false, false}, {u"BIG", false, false, false},
      {u"ID", true, false, false},   {u"BORN", false, true, false},  {u"SEEN", false, true, false},
      {u"NAME", false, false, true},
  };
  for (const Case& c : cases) {
    PopUpFor(c.Field);
    EXPECT_EQ(Menu->NumberFilters1->GetVisible(), c.Number) << StringToUtf8(c.Field);
    EXPECT_EQ(Menu->DateFilters1->GetVisible(), c.Date) << StringToUtf8(c.Field);
    EXPECT_EQ(Menu->TextFilters1->GetVisible(), c.Text) << StringToUtf8(c.Field);
    EXPECT_EQ(Menu->ClearFilter1->GetVisible(), c.Number || c.Date || c.Text) << StringToUtf8(c.Field);
  }
  // A handler that refuses filtering hides them all; without the option none shows.
  Grid->OnCanFilter = [](TObject*, const String& name, bool& can) { can = name != u"NAME"; };
  PopUpFor(u"NAME");
  EXPECT_FALSE(Menu->TextFilters1->GetVisible());
  EXPECT_FALSE(Menu->ClearFilter1->GetVisible());
  Grid->OnCanFilter = nullptr;
  Grid->GetTitleMenuAttributes()->SetOptions(TkfSortFilterOptions{sfoSortAscending});
  PopUpFor(u"QTY");
  EXPECT_FALSE(Menu->NumberFilters1->GetVisible());
  EXPECT_FALSE(Menu->ClearFilter1->GetVisible());
}

TEST_F(FilterMenuTest, CheckMarksShowTheColumnsFilter) {
  struct Case {
    const char16_t* Field;
    const char* Item;
    std::vector<String> Typed;
  };
  const Case cases[] = {
      {u"QTY", "Equals1", {u"3"}},          {u"QTY", "Doesnotequal1", {u"3"}},
      {u"QTY", "LessThan1", {u"3"}},        {u"QTY", "GreaterThan1", {u"3"}},
      {u"QTY", "Between1", {u"3", u"4"}},   {u"NAME", "Equals2", {u"a"}},
      {u"NAME", "Doesnotequal2", {u"a"}},   {u"NAME", "Startswith1", {u"a"}},
      {u"NAME", "Doesnotstartwith1", {u"a"}}, {u"NAME", "Contains1", {u"a"}},
      {u"NAME", "Doesnotcontain1", {u"a"}}, {u"NAME", "Endswith1", {u"a"}},
      {u"NAME", "Doesnotendwith1", {u"a"}},
  };
  for (const Case& c : cases) {
    TMenuItem* chosen = Item(c.Item);
    Choose(c.Field, chosen, c.Typed);
    PopUpFor(c.Field);
    TMenuItem* sub = chosen->GetParent();
    EXPECT_TRUE(sub->GetChecked());
    EXPECT_TRUE(Menu->ClearFilter1->GetEnabled());
    for (int i = 0; i < sub->Count(); ++i)
      EXPECT_EQ(sub->Items(i)->GetChecked(), sub->Items(i) == chosen)
          << StringToUtf8(chosen->GetCaption()) << " / " << StringToUtf8(sub->Items(i)->GetCaption());
    // Another column shows no filter of its own.
    PopUpFor(c.Field == String(u"QTY") ? u"PRICE" : u"QTY");
    EXPECT_FALSE(Menu->ClearFilter1->GetEnabled());
    EXPECT_FALSE(Menu->NumberFilters1->GetChecked());
    Choose(c.Field, Menu->ClearFilter1);
  }
}

TEST_F(FilterMenuTest, SortItemsFollowIndexesOptionsAndTheirOwnAnswers) {
  Grid->GetTitleMenuAttributes()->SetOptions(TkfSortFilterOptions{sfoSortAscending, sfoSortDescending, sfoFilter});
  // NAME has an ascending index, QTY none: only NAME sorts up; nothing sorts down.
  PopUpFor(u"NAME");
  EXPECT_TRUE(Menu->SortSmallesttoLargest1->GetVisible());
  EXPECT_FALSE(Menu->SortLargesttoSmallest1->GetVisible());
  PopUpFor(u"QTY");
  EXPECT_FALSE(Menu->SortSmallesttoLargest1->GetVisible());

  // Each direction's handler call carries that direction's own answer.
  std::vector<std::pair<bool, bool>> asked;  // (descending, answer given)
  Grid->OnCanSort = [&](TObject*, const String&, bool descending, bool& can) {
    asked.emplace_back(descending, can);
    can = descending;  // only downwards
  };
  PopUpFor(u"NAME");
  EXPECT_EQ(asked, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
  EXPECT_FALSE(Menu->SortSmallesttoLargest1->GetVisible());
  EXPECT_TRUE(Menu->SortLargesttoSmallest1->GetVisible());
  Grid->OnCanSort = nullptr;

  // Sorting by the column checks its item.
  Choose(u"NAME", Menu->SortSmallesttoLargest1);
  PopUpFor(u"NAME");
  EXPECT_TRUE(Menu->SortSmallesttoLargest1->GetChecked());
  Table->First();
  EXPECT_EQ(Table->FieldByName(u"ID")->GetAsInteger(), 7);  // the empty name first

  // A data set that keeps its records on the client sorts any field.
  Grid->GetTitleMenuAttributes()->SetOptions(TkfSortFilterOptions{sfoSortAscending, sfoClientCursor});
  PopUpFor(u"QTY");
  EXPECT_TRUE(Menu->IsClientCursor());
  EXPECT_TRUE(Menu->SortSmallesttoLargest1->GetVisible());
}

TEST_F(FilterMenuTest, TitleImagesShowTheSortFieldAndTheFilters) {
  std::map<String, int> images;
  Grid->OnCalcTitleImage = [&](TObject*, TField* field, TkfTitleImageAttributes& a) {
    images[field->GetFieldName()] = a.ImageIndex;
  };
  auto shown = [&] {
    images.clear();
    Grid->Invalidate();
    Grid->Update();
    return std::make_pair(images[u"NAME"], images[u"QTY"]);
  };
  EXPECT_EQ(shown(), std::make_pair(0, 0));  // the drop-down marks
  Choose(u"NAME", Menu->SortSmallesttoLargest1);
  EXPECT_EQ(shown(), std::make_pair(1, 0));
  Choose(u"QTY", Menu->LessThan1, {u"7"});
  EXPECT_EQ(shown(), std::make_pair(1, 3));
  Choose(u"NAME", Menu->Contains1, {u"e"});
  EXPECT_EQ(shown(), std::make_pair(4, 3));
  // A handler may name another sort field, or hide the mark.
  Grid->OnQuerySortField = [](TObject*, String& name, bool& descending) {
    name = u"QTY";
    descending = true;
  };
  EXPECT_EQ(shown(), std::make_pair(3, 5));
  Grid->OnCanShowTitleDropDown = [](TObject*, const String& name, bool& can) { can = name != u"QTY"; };
  EXPECT_EQ(shown(), std::make_pair(3, -1));
  Grid->GetTitleMenuAttributes()->SetMenuEnabled(false);
  EXPECT_EQ(shown(), std::make_pair(-1, -1));
}

TEST_F(FilterMenuTest, GroupingByTheColumn) {
  Grid->GetTitleMenuAttributes()->SetOptions(TkfSortFilterOptions{sfoSortAscending, sfoGrouping});
  PopUpFor(u"NAME");
  EXPECT_TRUE(Menu->GroupBy1->GetVisible());
  EXPECT_EQ(Menu->GroupBy1->GetCaption(), u"Group By NAME");
  EXPECT_FALSE(Menu->ClearGroupBy1->GetVisible());

  std::vector<String> asked;
  bool allow = false;
  Grid->OnBeforeMenuGroup = [&](TObject*, const String& name, bool& doDefault) {
    asked.push_back(name);
    doDefault = allow;
  };
  Choose(u"NAME", Menu->GroupBy1);
  EXPECT_EQ(Grid->GetGroupFieldName(), u"");
  allow = true;
  Choose(u"NAME", Menu->GroupBy1);
  EXPECT_EQ(asked, (std::vector<String>{u"NAME", u"NAME"}));
  EXPECT_EQ(Grid->GetGroupFieldName(), u"NAME");
  EXPECT_EQ(Table->FieldByName(u"NAME")->GetIndex(), 0);

  // Grouped by it: checked, disabled, and Clear Group By offered.
  PopUpFor(u"NAME");
  EXPECT_TRUE(Menu->GroupBy1->GetChecked());
  EXPECT_FALSE(Menu->GroupBy1->GetEnabled());
  EXPECT_TRUE(Menu->ClearGroupBy1->GetVisible());
  PopUpFor(u"QTY");
  EXPECT_TRUE(Menu->GroupBy1->GetEnabled());
  EXPECT_FALSE(Menu->ClearGroupBy1->GetVisible());
  Choose(u"NAME", Menu->ClearGroupBy1);
  EXPECT_EQ(Grid->GetGroupFieldName(), u"");

  Grid->OnCanGroup = [](TObject*, const String& name, bool& can) { can = name != u"QTY"; };
  PopUpFor(u"QTY");
  EXPECT_FALSE(Menu->GroupBy1->GetVisible());
}

TEST_F(FilterMenuTest, ColumnItems) {
  Grid->GetTitleMenuAttributes()->SetOptions(TkfSortFilterOptions{sfoSortAscending, sfoSelectColumns});
  PopUpFor(u"QTY");
  ASSERT_TRUE(Menu->AddRemoveColumns1->GetVisible());

  // Remove: a handler may keep the column.
  bool allow = false;
  Grid->OnBeforeMenuColumnRemove = [&](TObject*, const String&, bool& doDefault) { doDefault = allow; };
  Choose(u"QTY", Menu->RemoveColumn1);
  EXPECT_TRUE(Grid->ColumnByName(u"QTY")->GetVisible());
  allow = true;
  Choose(u"QTY", Menu->RemoveColumn1);
  EXPECT_FALSE(Grid->ColumnByName(u"QTY")->GetVisible());

  // The add items are offered while a hidden field may be added.
  Menu->AddRemoveColumns1->Click();
  EXPECT_TRUE(Menu->AddColumnsAfter1->GetEnabled());
  Grid->OnAddSelectColumn = [](TObject*, TField*, String&, bool& canAdd) { canAdd = false; };
  Menu->AddRemoveColumns1->Click();
  EXPECT_FALSE(Menu->AddColumnsAfter1->GetEnabled());
  EXPECT_FALSE(Menu->AddColumnsBefore1->GetEnabled());
  Grid->OnAddSelectColumn = nullptr;
  Menu->AddRemoveColumns1->Click();

  // A handler that clears doDefault keeps the chooser closed (an Escape
  // waits for it should it open all the same).
  int choosers = 0;
  Grid->OnInitSelectColumnsDialog = [&](TCustomForm*, TkfSelectColumnsTreeView*, bool&) { ++choosers; };
  std::vector<std::pair<String, bool>> adds;
  Grid->OnBeforeMenuColumnAdd = [&](TObject*, const String& name, bool before, bool& doDefault) {
    adds.emplace_back(name, before);
    doDefault = false;
  };
  for (TMenuItem* add : {Menu->AddColumnsBefore1, Menu->AddColumnsAfter1}) {
    PressKey(VK_ESCAPE);
    Choose(u"NAME", add);
    ProcessMessages();  // the Escape, when no chooser took it
  }
  EXPECT_EQ(adds, (std::vector<std::pair<String, bool>>{{u"NAME", true}, {u"NAME", false}}));
  EXPECT_EQ(choosers, 0);
}

TEST_F(FilterMenuTest, CaptionsFromTheGlobalSettings) {
  TkfGridTitleMenuIntl* texts = kfGlobalIntl()->GetGridTitleMenu();
  texts->TextFiltersCaption = u"Textfilter";
  texts->GroupByCaption = u"Gruppieren nach ";
  Grid->GetTitleMenuAttributes()->SetOptions(TkfSortFilterOptions{sfoFilter, sfoGrouping});
  PopUpFor(u"NAME");
  EXPECT_EQ(Menu->TextFilters1->GetCaption(), u"Textfilter");
  EXPECT_EQ(Menu->GroupBy1->GetCaption(), u"Gruppieren nach NAME");
  EXPECT_EQ(Menu->Endswith1->GetCaption(), u"Ends wi&th...");
  texts->TextFiltersCaption.clear();
  texts->GroupByCaption.clear();
}

// ---- The custom filter forms at the keyboard

TEST_F(FilterMenuTest, OneValueFormKeepsAWrongValueUntilItSuits) {
  TField* qty = Table->FieldByName(u"QTY");
  String value = u"5";
  // "x" after the 5 does not make a number: the form says so and stays;
  // Backspace, then OK again.
  WhenFormShows([] {
    PressKey(VK_END);
    TypeText(u"x");
    PressKey(VK_TAB);
    PressKey(VK_SPACE);
    PressKey(VK_TAB);  // back to the edit, past Cancel
    PressKey(VK_TAB);
    PressKey(VK_END);
    PressKey(VK_BACK);
    PressKey(VK_TAB);
    PressKey(VK_SPACE);
  });
  EXPECT_TRUE(kfInputFilterValue(Grid, qty, u"Qty equals", value));
  EXPECT_EQ(value, u"5");
  ASSERT_EQ(Messages.size(), 1u);

  // Escape takes back the typing, a second one cancels; the value stays.
  WhenFormShows([] {
    TypeText(u"9");
    PressKey(VK_ESCAPE);
    PressKey(VK_ESCAPE);
  });
  EXPECT_FALSE(kfInputFilterValue(Grid, qty, u"Qty equals", value));
  EXPECT_EQ(value, u"5");
}

TEST_F(FilterMenuTest, FormLayoutFollowsThePrompt) {
  TkfInputStringForm form(nullptr);
  form.FilterLabel->SetCaption(u"A rather long prompt for the value");
  form.FormResize(&form);
  EXPECT_EQ(form.filtervalue->GetLeft(), form.FilterLabel->GetLeft() + form.FilterLabel->GetWidth() + 8);
  EXPECT_EQ(form.GetClientWidth(), form.filtervalue->GetLeft() + form.filtervalue->GetWidth() + 6);
  EXPECT_EQ(form.OKBtn->GetTop(), form.filtervalue->GetTop() + form.filtervalue->GetHeight() + 12);
  EXPECT_EQ(form.CancelBtn->GetLeft() + form.CancelBtn->GetWidth(), form.GetClientWidth() - 8);
  EXPECT_EQ(form.OKBtn->GetLeft() + form.OKBtn->GetWidth(), form.CancelBtn->GetLeft() - 8);
}

TEST_F(FilterMenuTest, TwoValueFormAsksTheBounds) {
  TField* price = Table->FieldByName(u"PRICE");
  String largest = u"2,5", smallest = u"1";
  // The bounds come in filled; the smallest is typed anew.
  WhenFormShows([] {
    Retype(u"0,5");
    PressKey(VK_TAB);
    PressKey(VK_TAB);
    PressKey(VK_SPACE);
  });
  EXPECT_TRUE(kfInputFilterRange(Grid, price, u"Price between", largest, smallest));
  EXPECT_EQ(smallest, u"0,5");
  EXPECT_EQ(largest, u"2,5");
  EXPECT_TRUE(Messages.empty());

  // A wrong bound keeps the form open, whichever it is.
  WhenFormShows([] {
    Retype(u"1");
    PressKey(VK_TAB);
    Retype(u"zwei");
    PressKey(VK_TAB);
    PressKey(VK_SPACE);
    PressKey(VK_ESCAPE);
  });
  EXPECT_FALSE(kfInputFilterRange(Grid, price, u"Price between", largest, smallest));
  EXPECT_EQ(Messages.size(), 1u);
  EXPECT_EQ(smallest, u"0,5");
}

}  // namespace
