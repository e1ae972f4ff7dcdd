// The search form on the headless display, worked by injected keys and
// clicks: the fields it lists and the one it starts on, values and ranges
// typed, the checks that keep the selection on a faulty field, the Searched
// tab and Delete, the field order, OK and Cancel; and the criteria a user
// enters applied to an SQLite table made by the sqlite3 client, keeping the
// rows sqlite3 selects for the same condition.
#include "keyflow/grid/kffilterdlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"

namespace {

// Writes the SQL to a script beside the database, feeds it to the sqlite3 client and returns what
// the client prints. Standard error is merged into the output, so a failed statement shows up as
// text, while statements that print nothing return an empty string.
std::string Sqlite3Filterdlg(const std::string& file, const std::string& sql) {
  const std::string script = file + ".sql";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before the client reads it.
  std::ofstream(script, std::ios::binary) << sql << "\n";
  std::string output;
  FILE* pipe = popen(("sqlite3 -batch -noheader '" + file + "' < '" + script + "' 2>&1").c_str(), "r");
  if (!pipe) return "no sqlite3";
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  // Waits for the client to end, so its changes are in the database file and the script is no
  // longer being read when it is removed.
  pclose(pipe);
  std::filesystem::remove(script);
  return output;
}

// Mouse input is injected in screen coordinates, so a control's own middle has to be converted
// first.
TPoint Center(TControl* c) { return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }
void ClickOn(TControl* c) {
  const TPoint p = Center(c);
  MouseClick(p.x, p.y);
}
// The rectangle is in the control's client coordinates, as ItemRect and TabRect give it. For 0,20
// to 100,40 the click lands on 50,30, moved to the screen.
void ClickAt(TControl* c, const TRect& r) {
  const TPoint p = c->ClientToScreen(TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  MouseClick(p.x, p.y);
}
// The search type's radio button, clicked on its circle.
void ClickType(TkfFilterDlg* form, int index) {
  // The tests rely on this order of buttons: 0 is the exact match, 1 the start of the text, 2
  // anywhere in it.
  TRadioButton* button = form->MatchTypeGroup->Buttons(index);
  const TPoint p = button->ClientToScreen(TPoint{6, button->GetHeight() / 2});
  MouseClick(p.x, p.y);
}
// Copies the list into a vector, so that a test can compare order and content with one EXPECT_EQ.
std::vector<String> Items(TStrings* items) {
  std::vector<String> result;
  for (int i = 0; i < items->GetCount(); ++i) result.push_back(items->Get(i));
  return result;
}

// Fixture that gives each test its own SQLite file with table T, opened through a table, a data
// source and the dialog under test. Run drives the modal form with injected input, Ids reads the
// rows the dialog's filter leaves, and SqlIds asks the sqlite3 client for the rows that ought to
// be left.
class FilterForm : public ::testing::Test {
 protected:
  void SetUp() override {
    kfRegisterFilterDlg();
    // Key state lives outside the fixture. A modifier left down by an earlier test would change
    // the meaning of the keys typed in this one.
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) InjectKey(key, false);
    // Message boxes are answered with OK at once, since nobody is there to click them, and their
    // texts are kept so that tests can check which ones came, or that none did.
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
    const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/grid/filterdlg";
    std::filesystem::create_directories(dir);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process number together keep test processes running side by side from sharing
    // one database.
    File = (dir / (std::string(info->name()) + "-" + std::to_string(getpid()) + ".sqlite")).string();
    // A file left over under the same name would make CREATE TABLE fail.
    std::filesystem::remove(File);
    // Creating and filling the table prints nothing, so any text here is an error. The rows are
    // chosen for edge cases: a NULL in NAME, QTY, PRICE, BORN and SEEN, mixed case, umlauts, an
    // apostrophe, and times right at midnight and noon around 4 May 2020.
    ASSERT_EQ(Sqlite3Filterdlg(File,
                      "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), CITY VARCHAR(20), QTY INTEGER,"
                      " PRICE FLOAT, BORN DATE, SEEN DATETIME, PIC BLOB);"
                      "INSERT INTO T VALUES"
                      "(1,'Müller','Köln',5,1.5,'1980-02-01','2020-05-04 08:00:00',NULL),"
                      "(2,'Smith','Berlin',12,2.25,'1975-12-24','2020-05-04 23:59:00',NULL),"
                      "(3,'smythe','Köln',7,NULL,NULL,'2020-05-05 00:00:00',NULL),"
                      "(4,'Jones','Bonn',NULL,2.5,'1990-07-01','2020-05-03 12:00:00',NULL),"
                      "(5,'Smöller','Berlin',20,3,'1980-02-02',NULL,NULL),"
                      "(6,NULL,'Köln',1,0.75,'2001-01-01','2021-01-01 00:00:00',NULL),"
                      "(7,'O''Brien','Bonn',9,4,'1980-01-31','2020-05-04 12:01:00',NULL),"
                      "(8,'Jonas','Köln',3,1,'1999-09-09','2020-05-04 12:00:00',NULL);"),
              "");
    Table = std::make_unique<TTable>(nullptr);
    Table->SetDatabaseName(Utf8ToString(File));
    Table->SetTableName(u"T");
    Table->Open();
    // Two labels differ from their field names, so tests can tell which of the two the dialog
    // uses. The tilde in this one shows as a space in the form's list, where the field is found as
    // "Wohn Ort".
    Table->FieldByName(u"CITY")->SetDisplayLabel(u"Wohn~Ort");
    Table->FieldByName(u"QTY")->SetDisplayLabel(u"Menge");
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Table.get());
    Dialog = std::make_unique<TkfFilterDialog>(nullptr);
    Dialog->SetDataSource(Source.get());
  }
  void TearDown() override {
    // Taken down against the order of construction: the dialog refers to the source and the source
    // to the table.
    Dialog.reset();
    Source.reset();
    Table.reset();
    // The answerer holds a pointer to this fixture and must not outlive it.
    SetModalAnswerer(nullptr);
    // Empties the message queue, so that nothing posted during this test is delivered in the next
    // one.
    ProcessMessages();
    std::filesystem::remove(File);
  }

  using TStep = std::function<void(TkfFilterDlg*)>;
  // Runs the dialog; the steps run one after the other once the form is
  // shown, inside its modal loop: the input a step injects is handled before
  // the form's loop looks whether the form closes, then the next step runs.
  bool Run(const std::vector<TStep>& steps) {
    std::size_t next = 0;
    // Execute does not return while the form is open, so the steps have to run from inside. The
    // hook replaces the form's window procedure with one that runs a step at each kAct message.
    // The lambdas hold references to locals of Run, which stay alive until Execute returns.
    Dialog->OnInitDialog = [&](TkfFilterDlg* form) {
      auto previous = form->GetWindowProc();
      form->SetWindowProc([&, form, previous](TMessage& m) {
        if (m.Msg == kAct && next < steps.size()) {
          steps[next++](form);
          ProcessMessages();
          // The next step is posted only after the current one's input has been handled, and only
          // if that input has not destroyed the window. Steps that never got their turn are
          // reported after Execute.
          if (next < steps.size() && IsWindow(form->GetHandle())) PostMessage(form->GetHandle(), kAct, 0, 0);
        }
        // The form's own procedure still gets every message, or the form would stop working.
        previous(m);
      });
      // Posted, not sent: the message waits in the queue until the form's modal loop fetches it,
      // so the first step meets a form that is already running.
      PostMessage(form->GetHandle(), kAct, 0, 0);
    };
    const bool result = Dialog->Execute();
    // The hook refers to locals that end with this call, so it must not remain for a later
    // Execute.
    Dialog->OnInitDialog = nullptr;
    EXPECT_EQ(next, steps.size()) << "steps left when the form closed";
    return result;
  }
  bool Run(const TStep& act) { return Run(std::vector<TStep>{act}); }
  // Private message that triggers the next step. The number must not be one the form uses itself.
  static constexpr UINT kAct = WM_USER + 19;

  // Clicks the field of that label in the list.
  static void PickField(TkfFilterDlg* form, const String& label) {
    // Looks for the label as the list shows it, so CITY is "Wohn Ort" here, without the tilde.
    const int index = form->FieldsListBox->GetItems()->IndexOf(label);
    // A failed ASSERT leaves only this helper. The calling step goes on with the field that was
    // selected before.
    ASSERT_GE(index, 0) << StringToUtf8(label);
    ClickAt(form->FieldsListBox, form->FieldsListBox->ItemRect(index));
    ProcessMessages();
  }
  static void ShowPage(TkfFilterDlg* form, TTabSheet* page) {
    ClickAt(form->SelectNotebook, form->SelectNotebook->TabRect(page->GetTabIndex()));
    ProcessMessages();
  }
  // The click gives the control the keyboard. Text already there is not cleared by this helper, so
  // a test that replaces a value deletes the old one first.
  static void TypeInto(TControl* control, const String& text) {
    ClickOn(control);
    TypeText(text);
    ProcessMessages();
  }

  // Walks the data set from the first record, so only rows that pass the current filter are
  // collected. The walk moves the cursor and makes the filter run, which matters to tests that
  // count evaluations. Results are compared with SqlIds in order, so the table has to deliver its
  // rows by ID.
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (Table->First(); !Table->GetEOF(); Table->Next()) ids.push_back(Table->FieldByName(u"ID")->GetAsInteger());
    return ids;
  }
  // One ID per output line: "1\n12\n" gives 1 and 12. An error message from the client turns into
  // 0 through atoi, and since no row has that ID, the comparison with Ids fails instead of passing
  // by accident.
  std::vector<int> SqlIds(const std::string& where) {
    const std::string out = Sqlite3Filterdlg(File, "SELECT ID FROM T WHERE " + where + " ORDER BY ID;");
    std::vector<int> ids;
    std::size_t pos = 0;
    while (pos < out.size()) {
      const std::size_t end = out.find('\n', pos);
      ids.push_back(std::atoi(out.substr(pos, end - pos).c_str()));
      // A last line without a line break ends the loop; adding 1 to npos would wrap round to 0 and
      // start again.
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    return ids;
  }

  std::vector<String> Messages;
  std::string File;
  std::unique_ptr<TTable> Table;
  std::unique_ptr<TDataSource> Source;
  std::unique_ptr<TkfFilterDialog> Dialog;
};

// ---- What the form shows

TEST_F(FilterForm, ListsTheSearchableFieldsAndStartsOnTheDefaultField) {
  struct Case {
    TkfFilterDialogSort Sort;
    const char16_t* DefaultField;
    TkfDefaultFilterBy FilterBy;
    std::vector<String> Listed;
    const char16_t* Selected;
    bool RangePage;
  };
  // PIC is a BLOB and is not offered for searching, so seven of the eight columns are listed.
  const std::vector<String> logical{u"ID", u"NAME", u"Wohn Ort", u"Menge", u"PRICE", u"BORN", u"SEEN"};
  // Sorted by the label shown, not by the field name: QTY stands under M as "Menge", CITY under W.
  const std::vector<String> alphabetic{u"BORN", u"ID", u"Menge", u"NAME", u"PRICE", u"SEEN", u"Wohn Ort"};
  // The default field may be given by name or by label and in any case, as "menge" shows. An empty
  // or unknown name falls back to the first field listed, which is BORN in the alphabetic order.
  const Case cases[] = {
      // Numbers and dates start on the range page, texts on the value page.
      {fdSortByFieldNo, u"QTY", fdSmartFilter, logical, u"Menge", true},
      {fdSortByFieldNo, u"CITY", fdSmartFilter, logical, u"Wohn Ort", false},
      {fdSortByFieldName, u"", fdSmartFilter, alphabetic, u"BORN", true},
      {fdSortByFieldName, u"nope", fdFilterByValue, alphabetic, u"BORN", false},
      {fdSortByFieldNo, u"menge", fdFilterByRange, logical, u"Menge", true},
  };
  for (const Case& c : cases) {
    Dialog->SortBy = c.Sort;
    Dialog->DefaultField = c.DefaultField;
    Dialog->DefaultFilterBy = c.FilterBy;
    // Set inside the step, so a dialog that returned without ever showing its form cannot pass for
    // a cancelled one.
    bool shown = false;
    EXPECT_FALSE(Run([&](TkfFilterDlg* form) {
      shown = true;
      EXPECT_EQ(Dialog->Form, form);
      EXPECT_EQ(form->GetCaption(), u"Super Search");
      EXPECT_EQ(Items(form->FieldsListBox->GetItems()), c.Listed);
      EXPECT_EQ(form->FieldOrder->GetItemIndex(), c.Sort == fdSortByFieldName ? 0 : 1);
      ASSERT_GE(form->FieldsListBox->GetItemIndex(), 0);
      EXPECT_EQ(form->FieldsListBox->GetItems()->Get(form->FieldsListBox->GetItemIndex()), c.Selected);
      EXPECT_EQ(form->FieldCriteria->GetCaption(), c.Selected);
      EXPECT_EQ(form->SelectNotebook->GetActivePage(), c.RangePage ? form->TabSheet2 : form->TabSheet1);
      // The control with the keyboard follows the page and the field's type: the date picker or
      // plain edit of the lower bound on the range page, the value edit on the other. The casts
      // give both branches a common pointer type.
      EXPECT_EQ(form->GetActiveControl(),
                c.RangePage ? (form->MinDateEdit->GetVisible() ? static_cast<TWinControl*>(form->MinDateEdit)
                                                               : form->MinValueEdit)
                            : static_cast<TWinControl*>(form->FilterValueEdit));
      EXPECT_EQ(GetFocus(), form->GetActiveControl()->GetHandle());
      // With no criterion present and nothing entered there is nothing to apply or to clear.
      EXPECT_FALSE(form->OKBtn->GetEnabled());
      EXPECT_FALSE(form->ClearSearchButton->GetEnabled());
      ClickOn(form->CancelBtn);
    })) << StringToUtf8(c.DefaultField);
    EXPECT_TRUE(shown);
    // The pointer to the form is valid only while Execute runs.
    EXPECT_EQ(Dialog->Form, nullptr);
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(FilterForm, DateFieldsTakeDatePickersUnlessTheyAreSwitchedOff) {
  // The pickers come first because the option, once included, stays in the dialog for the second
  // pass.
  for (bool pickers : {true, false}) {
    if (!pickers) Dialog->Options.Include(fdDisableDateTimePicker);
    Dialog->DefaultField = u"SEEN";
    EXPECT_FALSE(Run([&](TkfFilterDlg* form) {
      EXPECT_EQ(form->MinDateEdit->GetVisible(), pickers);
      EXPECT_EQ(form->MaxDateEdit->GetVisible(), pickers);
      EXPECT_EQ(form->MinValueEdit->GetVisible(), !pickers);
      EXPECT_EQ(form->StartingRangeLbl->GetFocusControl(),
                pickers ? static_cast<TWinControl*>(form->MinDateEdit) : form->MinValueEdit);
      // Moving on to a number field must bring back the plain edits, even where the pickers were
      // showing.
      PickField(form, u"PRICE");
      EXPECT_FALSE(form->MinDateEdit->GetVisible());
      EXPECT_TRUE(form->MinValueEdit->GetVisible());
      PressKey(VK_ESCAPE);
    }));
  }
}

TEST_F(FilterForm, OptionsShapeTheForm) {
  struct Case {
    TkfFilterDialogOptions Options;
    int SearchTypes;
    bool OKCancel, Summary, FieldOrder, Tabs, CaseBox, NonMatching;
  };
  // Keeps the dialog's defaults, since each case overwrites Options.
  const TkfFilterDialogOptions standard = Dialog->Options;
  // The second case replaces the whole set, so every default option is missing as well: buttons,
  // summary, field order, tabs and case box go, and fdHidePartialAnywhere takes one of the three
  // search types away. The third only adds to the defaults.
  const Case cases[] = {
      {standard, 3, true, true, true, true, true, false},
      {TkfFilterDialogOptions{fdShowNonMatching, fdHidePartialAnywhere}, 2, false, false, false, false, false, true},
      {standard + TkfFilterDialogOptions{fdShowNonMatching, fdTabsAtTop, fdSizeable}, 3, true, true, true, true, true,
       true},
  };
  std::vector<int> widths;
  for (const Case& c : cases) {
    Dialog->Options = c.Options;
    int panelWidth = 0;
    EXPECT_FALSE(Run([&](TkfFilterDlg* form) {
      EXPECT_EQ(form->MatchTypeGroup->GetItems()->GetCount(), c.SearchTypes);
      // The buttons are judged by position: without OK and Cancel, the OK button lies below the
      // visible height of its panel.
      EXPECT_EQ(form->OKBtn->GetTop() < form->OKCancelPanel->GetHeight(), c.OKCancel);
      EXPECT_EQ(form->ViewButton->GetVisible(), c.Summary);
      EXPECT_EQ(form->FieldOrderPanel->GetVisible(), c.FieldOrder);
      EXPECT_EQ(form->TabSheet1->GetTabVisible(), c.Tabs);
      EXPECT_EQ(form->CaseSensitive->GetVisible(), c.CaseBox);
      EXPECT_EQ(form->Nonmatching->GetVisible(), c.NonMatching);
      // Without the summary button, New Search moves into its place.
      if (!c.Summary) {
        EXPECT_EQ(form->ClearSearchButton->GetLeft(), form->ViewButton->GetLeft());
      }
      EXPECT_EQ(form->GetBorderStyle(), c.Options.Contains(fdSizeable) ? bsSizeable : bsDialog);
      if (c.Options.Contains(fdTabsAtTop)) {
        EXPECT_EQ(form->FieldTabSet->GetTabPosition(), tpTop);
        EXPECT_EQ(form->SelectNotebook->GetTabPosition(), tpTop);
      }
      widths.push_back(form->GetWidth());
      panelWidth = form->OKCancelPanel->GetWidth();
      // Closes the form by its result, because one of the cases has no Cancel button in reach.
      form->SetModalResult(mrCancel);
    }));
    // The panel is not removed altogether; a strip of 10 pixels stays as the margin.
    if (!c.OKCancel) {
      EXPECT_EQ(panelWidth, 10);
    }
  }
  // Without OK and Cancel the form is narrower by the button and a margin.
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_LT(widths[1], widths[0]);
}

// Numbers and dates that a filter text must state are compared exactly.
TEST_F(FilterForm, NumbersInAFilterTextCompareOnlyExactly) {
  // A data set in memory replaces the table, since the case needs just one text and one number
  // field.
  TMemoryDataSet data(nullptr);
  data.FieldDefs().Add(u"NAME", ftString, 20);
  data.FieldDefs().Add(u"QTY", ftInteger);
  data.Open();
  Source->SetDataSet(&data);
  struct Case {
    TkfDatasetFilterType Type;
    const char16_t* Field;
    bool Free;  // search type and case box can be chosen
    int SearchTypes;
  };
  // A number field loses the choice of search type and case as soon as the Filter property is
  // involved, alone or together with the event. A text field keeps it. The Filter property on its
  // own also offers one search type fewer.
  const Case cases[] = {
      {fdUseOnFilter, u"QTY", true, 3},
      {fdUseFilterProp, u"QTY", false, 2},
      {fdUseFilterProp, u"NAME", true, 2},
      {fdUseBothFilterTypes, u"QTY", false, 3},
  };
  // Otherwise the number field would open on the range page rather than on the value page with the
  // search types.
  Dialog->DefaultFilterBy = fdFilterByValue;
  for (const Case& c : cases) {
    Dialog->FilterPropertyOptions.DatasetFilterType = c.Type;
    Dialog->DefaultField = c.Field;
    EXPECT_FALSE(Run([&](TkfFilterDlg* form) {
      EXPECT_EQ(form->MatchTypeGroup->GetEnabled(), c.Free);
      EXPECT_EQ(form->CaseSensitive->GetEnabled(), c.Free);
      // Index 0 is the exact match, which has to be preselected when the user cannot change it.
      if (!c.Free) {
        EXPECT_EQ(form->MatchTypeGroup->GetItemIndex(), 0);
      }
      EXPECT_EQ(form->MatchTypeGroup->GetItems()->GetCount(), c.SearchTypes);
      PressKey(VK_ESCAPE);
    })) << StringToUtf8(c.Field) << " " << c.Type;
  }
  // The data set in memory ends with this function, while the source lives until TearDown, so the
  // source must be pointed back at the table first.
  Source->SetDataSet(Table.get());
}

// ---- Entering criteria

// Criteria typed and clicked on the form keep the rows sqlite3 selects.
TEST_F(FilterForm, TypedCriteriaKeepTheRowsSqliteSelects) {
  struct Case {
    std::function<void(TkfFilterDlg*)> Enter;
    std::string Where;
  };
  // Each case enters criteria through the form and states the same condition in SQL. The criteria
  // of different fields must all hold; the word "or" inside one value separates alternatives.
  const Case cases[] = {
      {[](TkfFilterDlg* form) {
         // Start of text, ignoring case, is the search type in force without a click: Smith,
         // smythe, Smöller, Jones and Jonas stay, rows 2, 3, 4, 5 and 8.
         PickField(form, u"NAME");
         TypeInto(form->FilterValueEdit, u"sm or jon");
       },
       "upper(NAME) LIKE 'SM%' OR upper(NAME) LIKE 'JON%'"},
      {[](TkfFilterDlg* form) {
         PickField(form, u"NAME");
         // Row 2 alone passes both fields. Its QTY is 12, so the case also shows that the upper
         // bound is included.
         TypeInto(form->FilterValueEdit, u"Smith");
         ClickType(form, 0);
         ClickOn(form->CaseSensitive);
         PickField(form, u"Menge");
         TypeInto(form->MinValueEdit, u"5");
         TypeInto(form->MaxValueEdit, u"12");
       },
       "NAME = 'Smith' AND QTY BETWEEN 5 AND 12"},
      {[](TkfFilterDlg* form) {
         // Non-matching turns the condition round: the Köln rows go, and rows 2, 4, 5 and 7 from
         // Berlin and Bonn stay.
         PickField(form, u"Wohn Ort");
         TypeInto(form->FilterValueEdit, u"ö");
         ClickType(form, 2);
         ClickOn(form->Nonmatching);
       },
       "CITY NOT LIKE '%ö%'"},
      {[](TkfFilterDlg* form) {
         PickField(form, u"PRICE");
         // The decimal comma is read as 2.5, and "null" stands for a missing value. O'Brien passes
         // the name but costs 4, so only row 6 is left, with no name and a price of 0.75. Row 3
         // has no price and fails the upper bound.
         TypeInto(form->MaxValueEdit, u"2,5");
         PickField(form, u"NAME");
         TypeInto(form->FilterValueEdit, u"null or o'");
       },
       "PRICE <= 2.5 AND (NAME IS NULL OR NAME LIKE 'o''%')"},
      {[](TkfFilterDlg* form) {
         PickField(form, u"BORN");
         // The dates are set on the pickers directly instead of being typed. Both ends belong to
         // the range, so rows 1, 5 and 7 stay.
         form->MinDateEdit->SetDateTime(EncodeDate(1980, 1, 31));
         form->MaxDateEdit->SetDateTime(EncodeDate(1980, 2, 2));
       },
       "BORN BETWEEN '1980-01-31' AND '1980-02-02'"},
  };
  Dialog->Options.Include(fdShowNonMatching);
  for (const Case& c : cases) {
    // Applying an empty list takes the previous case's filter off the table, so that each case
    // starts from all rows.
    Dialog->FieldInfo.clear();
    Dialog->ApplyFilter();
    const std::vector<int> expected = SqlIds(c.Where);
    EXPECT_TRUE(Run([&](TkfFilterDlg* form) {
      c.Enter(form);
      ClickOn(form->OKBtn);
    })) << c.Where;
    EXPECT_EQ(Ids(), expected) << c.Where;
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(FilterForm, DateTimeBoundsAreWrittenWithTheirTime) {
  struct Case {
    TDateTime Min, Max;
    const char16_t* MinText;
    const char16_t* MaxText;
    std::string Where;
  };
  // The first case keeps rows 1, 2, 7 and 8, up to 23:59, but not row 3 at midnight of the next
  // day. With noon given as the time for both bounds, only row 8 matches. The text of a bound
  // carries a time only if the value has one.
  const Case cases[] = {
      // A bound without time: the whole day of the upper bound is in.
      {EncodeDate(2020, 5, 4), EncodeDate(2020, 5, 4), u"04.05.2020", u"04.05.2020",
       "SEEN >= '2020-05-04' AND SEEN < '2020-05-05'"},
      {EncodeDate(2020, 5, 4) + EncodeTime(12, 0, 0, 0), EncodeDate(2020, 5, 4) + EncodeTime(12, 0, 0, 0),
       u"04.05.2020 12:00:00", u"04.05.2020 12:00:00", "SEEN = '2020-05-04 12:00:00'"},
  };
  Dialog->DefaultField = u"SEEN";
  for (const Case& c : cases) {
    Dialog->FieldInfo.clear();
    Dialog->ApplyFilter();
    EXPECT_TRUE(Run([&](TkfFilterDlg* form) {
      form->MinDateEdit->SetDateTime(c.Min);
      form->MaxDateEdit->SetDateTime(c.Max);
      ClickOn(form->OKBtn);
    }));
    ASSERT_EQ(Dialog->FieldInfo.size(), 1u);
    EXPECT_EQ(Dialog->FieldInfo[0].MatchType, fdMatchRange);
    EXPECT_EQ(Dialog->FieldInfo[0].MinValue, c.MinText);
    EXPECT_EQ(Dialog->FieldInfo[0].MaxValue, c.MaxText);
    EXPECT_EQ(Ids(), SqlIds(c.Where)) << c.Where;
  }
}

// ---- Checks

TEST_F(FilterForm, FaultyValuesKeepTheSelectionOnTheirField) {
  struct Case {
    const char16_t* Field;
    bool RangePage;
    bool Upper;
    const char16_t* Text;
    bool Valid;
  };
  // Each alternative of a value is checked on its own: "5 or null" passes because null is accepted
  // for a number field, "5 or x" fails on its second part. A decimal comma is valid for PRICE.
  const Case cases[] = {
      {u"Menge", false, false, u"zwölf", false},
      {u"Menge", false, false, u"5 or null", true},
      {u"Menge", false, false, u"5 or x", false},
      {u"PRICE", false, false, u"2,5", true},
      {u"Menge", true, false, u"1e", false},
      {u"Menge", true, true, u"x", false},
      {u"PRICE", true, true, u"3,25", true},
      // A value's text is not checked for a text field, nor its bounds.
      {u"NAME", false, false, u"12 or x", true},
  };
  Dialog->Options.Include(fdDisableDateTimePicker);
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Text));
    Dialog->FieldInfo.clear();
    // Shared by both steps, so the second one knows which edit holds the faulty text.
    TWinControl* control = nullptr;
    auto enter = [&](TkfFilterDlg* form) {
      PickField(form, c.Field);
      ShowPage(form, c.RangePage ? form->TabSheet2 : form->TabSheet1);
      control = !c.RangePage ? static_cast<TWinControl*>(form->FilterValueEdit)
                : c.Upper    ? form->MaxValueEdit
                             : form->MinValueEdit;
      TypeInto(control, c.Text);
      // Leaving the field is what triggers the check. A valid text lets the selection move to
      // BORN; a faulty one keeps field, page and keyboard where the text was typed.
      PickField(form, u"BORN");
      const String selected = form->FieldsListBox->GetItems()->Get(form->FieldsListBox->GetItemIndex());
      EXPECT_EQ(selected, c.Valid ? u"BORN" : c.Field);
      if (!c.Valid) {
        EXPECT_EQ(form->SelectNotebook->GetActivePage(), c.RangePage ? form->TabSheet2 : form->TabSheet1);
        EXPECT_EQ(form->GetActiveControl(), control);
      }
      ClickOn(form->OKBtn);
    };
    // OK is refused as well, until the text is cleared.
    auto clear = [&](TkfFilterDlg* form) {
      EXPECT_TRUE(form->GetVisible());
      EXPECT_EQ(form->GetActiveControl(), control);
      // The click may put the caret inside the text, so End moves it behind the last character,
      // and one Backspace per character then empties the edit: five for "zwölf".
      ClickOn(control);
      PressKey(VK_END);
      for (std::size_t i = 0; i < String(c.Text).size(); ++i) PressKey(VK_BACK);
      ClickOn(form->OKBtn);
    };
    // A valid value closes the form with the first OK. A faulty one leaves it open, and the second
    // step has to clear the text before OK is accepted.
    const bool closed = c.Valid ? Run(enter) : Run({enter, clear});
    EXPECT_TRUE(closed);
    // The cleared edit leaves no criterion behind, so only valid texts end up in FieldInfo.
    EXPECT_EQ(Dialog->FieldInfo.size(), c.Valid ? 1u : 0u);
  }
  // Refusing a faulty value is silent: the form keeps the user on the field and shows no message
  // box.
  EXPECT_TRUE(Messages.empty());
}

TEST_F(FilterForm, PageKeysMoveByTheListAndAFaultyValueKeepsTheTab) {
  // NAME opens on the value page with the keyboard in its edit, so the page keys below are pressed
  // there and not in the list.
  Dialog->DefaultField = u"NAME";
  EXPECT_FALSE(Run([&](TkfFilterDlg* form) {
    auto selected = [form] { return form->FieldsListBox->GetItems()->Get(form->FieldsListBox->GetItemIndex()); };
    // The list shows all seven fields: a page down reaches the last, a page up the first.
    PressKey(VK_NEXT);
    ProcessMessages();
    EXPECT_EQ(selected(), u"SEEN");
    PressKey(VK_PRIOR);
    ProcessMessages();
    EXPECT_EQ(selected(), u"ID");
    PickField(form, u"Menge");
    ShowPage(form, form->TabSheet1);
    TypeInto(form->FilterValueEdit, u"viele");
    // Changing tabs also leaves the field, so the same check applies: "viele" is no number, and
    // the form stays on the first tab with the edit active.
    ClickAt(form->FieldTabSet, form->FieldTabSet->TabRect(1));
    ProcessMessages();
    EXPECT_EQ(form->FieldTabSet->GetTabIndex(), 0);
    EXPECT_EQ(selected(), u"Menge");
    EXPECT_EQ(form->GetActiveControl(), static_cast<TWinControl*>(form->FilterValueEdit));
    PressKey(VK_ESCAPE);
  }));
  EXPECT_TRUE(Messages.empty());
}

// ---- The Searched tab, Delete and New Search

TEST_F(FilterForm, SearchedFieldsCanBeDeletedAndClearedAway) {
  // Only the label is given here, not the field name. The dialog has to find the field by its
  // label and fill in the name, as the checks on FieldName after OK confirm.
  auto add = [&](const char16_t* label, TkfFilterMatchType type, const String& value) {
    TkfFieldInfo& c = Dialog->AddFieldInfo();
    c.DisplayLabel = label;
    c.MatchType = type;
    c.FilterValue = value;
  };
  add(u"Wohn~Ort", fdMatchExact, u"Köln");
  add(u"NAME", fdMatchAny, u"m");
  TkfFieldInfo& range = Dialog->AddFieldInfo();
  range.DisplayLabel = u"Menge";
  range.MatchType = fdMatchRange;
  range.MinValue = u"3";
  EXPECT_TRUE(Run([&](TkfFilterDlg* form) {
    // The form opens on the Searched tab, on the first field searched, loaded.
    EXPECT_EQ(form->FieldTabSet->GetTabIndex(), 1);
    // The list follows the order of the fields in the table, not the order in which the criteria
    // were added.
    EXPECT_EQ(Items(form->FieldsListBox->GetItems()), (std::vector<String>{u"NAME", u"Wohn Ort", u"Menge"}));
    EXPECT_EQ(form->FieldsListBox->GetItemIndex(), 0);
    EXPECT_EQ(form->FilterValueEdit->GetText(), u"m");
    EXPECT_EQ(form->MatchTypeGroup->GetItemIndex(), 2);
    EXPECT_TRUE(form->OKBtn->GetEnabled());
    EXPECT_TRUE(form->ClearSearchButton->GetEnabled());
    // Delete in the list forgets the selected field's criterion.
    ClickAt(form->FieldsListBox, form->FieldsListBox->ItemRect(0));
    PressKey(VK_DELETE);
    ProcessMessages();
    // The next field moves up into the selection and its criterion is loaded, while the keyboard
    // stays in the list so that Delete can be pressed again.
    EXPECT_EQ(Items(form->FieldsListBox->GetItems()), (std::vector<String>{u"Wohn Ort", u"Menge"}));
    EXPECT_EQ(form->FilterValueEdit->GetText(), u"Köln");
    EXPECT_EQ(form->GetActiveControl(), form->FieldsListBox);
    // Down from the value moves to the next field, on its page.
    ClickOn(form->FilterValueEdit);
    PressKey(VK_DOWN);
    ProcessMessages();
    EXPECT_EQ(form->FieldCriteria->GetCaption(), u"Menge");
    EXPECT_EQ(form->SelectNotebook->GetActivePage(), form->TabSheet2);
    EXPECT_EQ(form->MinValueEdit->GetText(), u"3");
    ClickOn(form->OKBtn);
  }));
  ASSERT_EQ(Dialog->FieldInfo.size(), 2u);
  EXPECT_EQ(Dialog->FieldInfo[0].FieldName, u"CITY");
  EXPECT_EQ(Dialog->FieldInfo[1].FieldName, u"QTY");
  // Of the four Köln rows, row 6 has a QTY of 1 and drops out, which leaves 1, 3 and 8.
  EXPECT_EQ(Ids(), SqlIds("CITY = 'Köln' AND QTY >= 3"));

  // New Search forgets them all; the Searched tab then has nothing to show.
  EXPECT_TRUE(Run([&](TkfFilterDlg* form) {
    ClickOn(form->ClearSearchButton);
    ProcessMessages();
    EXPECT_EQ(form->FieldTabSet->GetTabIndex(), 0);
    EXPECT_EQ(form->FieldsListBox->GetCount(), 7);
    EXPECT_FALSE(form->ClearSearchButton->GetEnabled());
    // With nothing searched, the click on the Searched tab brings a message and the form stays on
    // the first tab. The summary button gives the same message, hence two equal texts at the end.
    ClickAt(form->FieldTabSet, form->FieldTabSet->TabRect(1));
    ProcessMessages();
    EXPECT_EQ(form->FieldTabSet->GetTabIndex(), 0);
    ClickOn(form->ViewButton);
    ProcessMessages();
    // OK is accepted with the criteria gone and takes the filter off, so all eight rows are back.
    ClickOn(form->OKBtn);
  }));
  EXPECT_TRUE(Dialog->FieldInfo.empty());
  EXPECT_EQ(Ids().size(), 8u);
  EXPECT_EQ(Messages, (std::vector<String>{u"You have not selected any search criteria",
                                           u"You have not selected any search criteria"}));
}

TEST_F(FilterForm, CancelKeepsTheCriteriaAndAnUnchangedOKAppliesNothingAgain) {
  TkfFieldInfo& c = Dialog->AddFieldInfo();
  c.DisplayLabel = u"NAME";
  c.FieldName = u"NAME";
  c.MatchType = fdMatchStart;
  c.FilterValue = u"s";
  int evaluated = 0;
  // Counts the records tested against the filter and leaves the decision untouched. A count above
  // zero shows that the filter has been run.
  Dialog->OnAcceptFilterRecord = [&](TObject*, TDataSet*, bool&, bool&) { ++evaluated; };
  Dialog->ApplyFilter();
  const std::vector<int> filtered = Ids();
  EXPECT_EQ(filtered, SqlIds("upper(NAME) LIKE 'S%'"));
  // ApplyFilter and the walk in Ids have both raised the count, so it starts again before the part
  // under test.
  evaluated = 0;
  EXPECT_FALSE(Run([&](TkfFilterDlg* form) {
    TypeInto(form->FilterValueEdit, u"x");
    ClickOn(form->CancelBtn);
  }));
  ASSERT_EQ(Dialog->FieldInfo.size(), 1u);
  EXPECT_EQ(Dialog->FieldInfo[0].FilterValue, u"s");
  EXPECT_EQ(evaluated, 0);
  // OK without a change: true, and the filter in force is not applied again,
  // unless the data set is no longer filtered.
  for (bool filteredBefore : {true, false}) {
    Table->SetFiltered(filteredBefore);
    // Reset after SetFiltered, as switching the filter can test records too.
    evaluated = 0;
    EXPECT_TRUE(Run([&](TkfFilterDlg* form) { ClickOn(form->OKBtn); }));
    // Checked before Ids, whose walk tests the records again.
    EXPECT_EQ(evaluated > 0, !filteredBefore);
    EXPECT_EQ(Ids(), filtered);
  }
}

// ---- Criteria the form cannot show as they are, and the field order

TEST_F(FilterForm, CriteriaOfTheTitleMenuSurviveAVisit) {
  // The form has buttons for exact, start and anywhere only, so a match at the end cannot be
  // shown, nor can an excluded upper bound. Both must come back unchanged if the user does not
  // touch them.
  TkfFieldInfo& end = Dialog->AddFieldInfo();
  end.DisplayLabel = u"NAME";
  end.MatchType = fdMatchEnd;
  end.FilterValue = u"er";
  TkfFieldInfo& less = Dialog->AddFieldInfo();
  less.DisplayLabel = u"Menge";
  less.MatchType = fdMatchRange;
  less.MaxValue = u"9";
  less.MaxExclusive = true;
  EXPECT_TRUE(Run([&](TkfFilterDlg* form) {
    // Going to the other field and back makes the form leave and load both criteria, the moment at
    // which the hidden settings could get lost.
    PickField(form, u"Menge");
    PickField(form, u"NAME");
    ClickOn(form->OKBtn);
  }));
  ASSERT_EQ(Dialog->FieldInfo.size(), 2u);
  EXPECT_EQ(Dialog->FieldInfo[0].MatchType, fdMatchEnd);
  EXPECT_TRUE(Dialog->FieldInfo[1].MaxExclusive);
  // A search type chosen anew replaces it; a bound typed anew is included.
  EXPECT_TRUE(Run([&](TkfFilterDlg* form) {
    ClickType(form, 0);
    PickField(form, u"Menge");
    ClickOn(form->MaxValueEdit);
    // Deletes the single character "9" before typing the new bound, which then counts as entered
    // by the user and is included.
    PressKey(VK_END);
    PressKey(VK_BACK);
    TypeText(u"8");
    ProcessMessages();
    ClickOn(form->OKBtn);
  }));
  ASSERT_EQ(Dialog->FieldInfo.size(), 2u);
  EXPECT_EQ(Dialog->FieldInfo[0].MatchType, fdMatchExact);
  EXPECT_EQ(Dialog->FieldInfo[1].MaxValue, u"8");
  EXPECT_FALSE(Dialog->FieldInfo[1].MaxExclusive);
}

TEST_F(FilterForm, ChangingTheOrderKeepsTheValueWithItsField) {
  EXPECT_TRUE(Run([&](TkfFilterDlg* form) {
    PickField(form, u"NAME");
    TypeInto(form->FilterValueEdit, u"Jo");
    // Alphabetic: NAME moves from the second place to the fourth.
    ClickOn(form->FieldOrder->Buttons(0));
    ProcessMessages();
    EXPECT_EQ(form->FieldsListBox->GetItems()->Get(form->FieldsListBox->GetItemIndex()), u"NAME");
    // Leaves NAME, so that its value is stored under that field. ID gets no value and therefore
    // adds no criterion.
    PickField(form, u"ID");
    ClickOn(form->OKBtn);
  }));
  ASSERT_EQ(Dialog->FieldInfo.size(), 1u);
  EXPECT_EQ(Dialog->FieldInfo[0].DisplayLabel, u"NAME");
  EXPECT_EQ(Dialog->FieldInfo[0].FilterValue, u"Jo");
}

// ---- Choices and masks from the application

TEST_F(FilterForm, SelectedFieldsAndTheirChoices) {
  // An entry is a field name, optionally followed by a semicolon and the label to show. GONE names
  // no field of the table and is left out of the list without an error.
  TStringList selected;
  selected.Add(u"CITY;Ort");
  selected.Add(u"GONE");
  selected.Add(u"NAME");
  Dialog->SetSelectedFields(&selected);
  std::vector<String> asked;
  // The dialog asks for each field when it is selected. Entries put into the list turn the value
  // control into a combo box; a mask becomes the picture of the edit.
  Dialog->OnSelectField = [&](TObject*, const String& field, String& mask, TStrings* list) {
    asked.push_back(field);
    if (field == u"CITY") {
      list->Add(u"Bonn");
      list->Add(u"Köln");
    }
    if (field == u"NAME") mask = u"*@";
  };
  EXPECT_TRUE(Run([&](TkfFilterDlg* form) {
    EXPECT_EQ(Items(form->FieldsListBox->GetItems()), (std::vector<String>{u"Ort", u"NAME"}));
    EXPECT_EQ(form->FieldCriteria->GetCaption(), u"Ort");
    // Only the field selected at the start has been asked for so far; NAME follows when it is
    // picked.
    EXPECT_EQ(asked, (std::vector<String>{u"CITY"}));
    EXPECT_EQ(form->FilterValueControl, form->FilterValueCombo);
    EXPECT_TRUE(form->FilterValueCombo->GetVisible());
    EXPECT_FALSE(form->FilterValueEdit->GetVisible());
    EXPECT_EQ(Items(form->FilterValueCombo->GetItems()), (std::vector<String>{u"Bonn", u"Köln"}));
    // The value control has the keyboard from the start.
    TypeText(u"Bonn");
    ProcessMessages();
    EXPECT_EQ(form->FilterValueCombo->GetText(), u"Bonn");
    // Anywhere takes the plain edit, with the text.
    ClickType(form, 2);
    ProcessMessages();
    EXPECT_EQ(form->FilterValueControl, form->FilterValueEdit);
    EXPECT_EQ(form->FilterValueEdit->GetText(), u"Bonn");
    // Back to the start of the text before leaving the field, which is why the result is compared
    // with LIKE 'Bonn%'.
    ClickType(form, 1);
    PickField(form, u"NAME");
    EXPECT_EQ(form->FilterValueEdit->GetPicture()->GetPictureMask(), u"*@");
    ClickOn(form->OKBtn);
  }));
  EXPECT_EQ(asked.back(), u"NAME");
  ASSERT_EQ(Dialog->FieldInfo.size(), 1u);
  EXPECT_EQ(Dialog->FieldInfo[0].DisplayLabel, u"Ort");
  EXPECT_EQ(Ids(), SqlIds("CITY LIKE 'Bonn%'"));
}

}  // namespace
