// The data-aware Keyflow edit driven by keys through the headless display:
// bound to an in-memory dataset and to an SQLite table made by the sqlite3
// client, unbound, as the editor of a grid cell, with the date and time
// fill and the clipboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keyflow/common/KFListFormats.h"
#include "keyflow/edits/KFDBEdit.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysConst.h"
#include "platform/classes/TypInfo.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/keyflow/edits/KfEditTestSupport.h"
#include "tests/keyflow/edits/KfGridStandIn.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/platform/data/EngineTestSupport.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

// The grid stand-in (KfGridStandIn.h) is registered here, once for the test program.
ORV_ENUM_TYPEINFO(TTestGridOption, u"dgEditing", u"dgAlwaysShowEditor", u"dgTitles", u"dgIndicator",
                  u"dgColumnResize", u"dgColLines", u"dgRowLines", u"dgTabs")
ORV_SET_TYPEINFO(TTestGridOptions, TTestGridOption)
ORV_COMPONENT_IMPL_PUBLISHED(TkfDBGrid, TCustomGrid) {
  p.Set("Options", &TkfDBGrid::Options, &TkfDBGrid::Options, TTestGridOptions{});
  p.Event("OnKeyDown", &TkfDBGrid::OnKeyDown);
}

// A dataset that keeps picture masks per field, as the Keyflow table does.
class TPictureData : public TMemoryDataSet {
  ORV_CLASS(TPictureData, TMemoryDataSet)

 public:
  // The class owns the mask list for its whole life. SetPictureMasks copies lines into it with
  // Assign, so the pointer that GetPictureMasks hands out stays the same across a set.
  explicit TPictureData(TComponent* owner) : TMemoryDataSet(owner), FMasks(std::make_unique<TStringList>()) {}
  TStrings* GetPictureMasks() const { return FMasks.get(); }
  void SetPictureMasks(TStrings* value) { FMasks->Assign(value); }
  TkfInvalidValueEvent OnInvalidValue;

 private:
  std::unique_ptr<TStringList> FMasks;
};

// Publishes the mask list and the event under these names, so they can be found through the type
// information of a data set that is known only by its base class.
ORV_COMPONENT_IMPL_PUBLISHED(TPictureData, TMemoryDataSet) {
  p.Object("PictureMasks", &TPictureData::GetPictureMasks, &TPictureData::SetPictureMasks)
      .Event("OnInvalidValue", &TPictureData::OnInvalidValue);
}

namespace {

// Plays keys: characters, and {NAME} for Backspace, Delete, Escape, Enter,
// Tab, arrows, Home, End, F2 and Insert; "^" before a brace holds Ctrl,
// "!" Alt and "+" Shift for that key.
void Play(const String& script) {
  // The index is moved by hand inside the loop: a key name is consumed as a whole and the loop's
  // own increment then steps past its closing brace. Every opening brace in a script needs its
  // closing one.
  for (std::size_t i = 0; i < script.size(); ++i) {
    const Char c = script[i];
    // A modifier sign counts only directly before a brace. Anywhere else it is typed as a
    // character, so a plain "+" in a script reaches the edit as text.
    if ((c == u'^' || c == u'!' || c == u'+') && i + 1 < script.size() && script[i + 1] == u'{') {
      const int modifier = c == u'^' ? VK_CONTROL : c == u'!' ? VK_MENU : VK_SHIFT;
      InjectKey(modifier, true);
      const std::size_t end = script.find(u'}', i);
      // Plays the braced part by recursion while the modifier is held. For "^{HOME}" the sign is
      // at 0 and the closing brace at 6, so the six characters from 1 on, "{HOME}", are played
      // between Ctrl down and Ctrl up.
      Play(script.substr(i + 1, end - i));
      InjectKey(modifier, false);
      i = end;
      continue;
    }
    // Text goes in as characters, while the names below are pressed as virtual keys.
    if (c != u'{') {
      TypeText(String(1, c));
      continue;
    }
    const std::size_t end = script.find(u'}', i);
    // The name without its braces: for "{DEL}" at 0 the closing brace is at 4, which leaves the
    // three characters "DEL".
    const String name = script.substr(i + 1, end - i - 1);
    i = end;
    static const struct {
      const char16_t* name;
      int vk;
    } keys[] = {{u"BS", VK_BACK},     {u"DEL", VK_DELETE}, {u"ESC", VK_ESCAPE}, {u"ENTER", VK_RETURN},
                {u"TAB", VK_TAB},     {u"LEFT", VK_LEFT},  {u"RIGHT", VK_RIGHT}, {u"UP", VK_UP},
                {u"DOWN", VK_DOWN},   {u"HOME", VK_HOME},  {u"END", VK_END},     {u"F2", VK_F2},
                {u"INS", VK_INSERT},  {u"SPACE", VK_SPACE}, {u"A", 'A'},         {u"V", 'V'}};
    // An unknown name fails the test but does not stop the script, so the remaining keys are still
    // played.
    bool found = false;
    for (const auto& k : keys)
      if (name == k.name) {
        PressKey(k.vk);
        found = true;
      }
    if (!found) ADD_FAILURE() << "unknown key in script";
  }
}

// Gives each test one posted record in an in-memory dataset and a data source on it. The edits are
// made by the tests themselves, most through BoundEdit, and the texts they expect follow from the
// values set here.
class KfDBEditTest : public KfEditTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    FData = std::make_unique<TMemoryDataSet>(nullptr);
    FData->FieldDefs().Add(u"NAME", ftString, 10);
    FData->FieldDefs().Add(u"LONGNAME", ftString, 20);
    FData->FieldDefs().Add(u"BORN", ftDate);
    FData->FieldDefs().Add(u"AMOUNT", ftFloat);
    FData->FieldDefs().Add(u"QTY", ftInteger);
    FData->FieldDefs().Add(u"NOTES", ftMemo);
    // An integer column of 64 bits, as SQLite's INTEGER.
    FData->FieldDefs().Add(u"BIG", ftInteger).LargeIntegers = true;
    FData->Open();
    // NOTES and BIG get no value, so an edit on BIG starts out empty.
    FData->Append();
    FData->FieldByName(u"NAME")->SetAsString(u"Müller");
    FData->FieldByName(u"LONGNAME")->SetAsString(u"Grüße 😀");
    FData->FieldByName(u"BORN")->SetAsDateTime(EncodeDate(1970, 5, 17));
    FData->FieldByName(u"AMOUNT")->SetAsFloat(1234.5);
    FData->FieldByName(u"QTY")->SetAsInteger(7);
    FData->Post();
    // The casts rely on the field types above, float and integer, giving numeric fields. With this
    // format 1234.5 is displayed as "1.234,50", while its edit text stays "1234,5".
    static_cast<TNumericField*>(FData->FieldByName(u"AMOUNT"))->SetDisplayFormat(u"#,##0.00");
    static_cast<TNumericField*>(FData->FieldByName(u"BIG"))->SetDisplayFormat(u"0");
    FSource = std::make_unique<TDataSource>(nullptr);
    FSource->SetDataSet(FData.get());
  }
  // Makes an edit on the fixture's data source. A parent, when given, is set first, so that the
  // edit is already a child of the grid when it is bound and acts as a cell's editor.
  TkfDBEdit* BoundEdit(const String& field, TWinControl* parent = nullptr) {
    auto* edit = Make<TkfDBEdit>();
    if (parent) edit->SetParent(parent);
    edit->SetBounds(10, 10, 200, 22);
    edit->SetDataSource(FSource.get());
    edit->SetDataField(field);
    return edit;
  }
};

TEST_F(KfDBEditTest, ShowsTheFieldAndTakesItsSize) {
  TkfDBEdit* edit = BoundEdit(u"NAME");
  EXPECT_EQ(edit->GetText(), u"Müller");
  // The limit comes from the size in the field definition: 10 for NAME and 20 for LONGNAME.
  EXPECT_EQ(edit->GetMaxLength(), 10);
  edit->SetDataField(u"LONGNAME");
  EXPECT_EQ(edit->GetMaxLength(), 20) << "taken again from the new field";
  EXPECT_EQ(edit->GetText(), u"Grüße 😀");
  // Unfocused a numeric field shows its display text, focused its edit text.
  edit->SetDataField(u"AMOUNT");
  EXPECT_EQ(edit->GetText(), u"1.234,50");
  Focus(edit);
  EXPECT_EQ(edit->GetText(), u"1234,5");
  Focus(Other());
  EXPECT_EQ(edit->GetText(), u"1.234,50");
  // A bound edit's window is writable only while the dataset edits.
  EXPECT_TRUE(edit->TCustomEdit::GetReadOnly());
  FData->Edit();
  EXPECT_FALSE(edit->TCustomEdit::GetReadOnly());
  FData->Cancel();
  EXPECT_TRUE(edit->TCustomEdit::GetReadOnly());
}

// Each case types over the whole text, posts without leaving the edit and compares three things:
// the text in the edit, the text of the field and the number of beeps.
TEST_F(KfDBEditTest, TypingWritesTheField) {
  struct Case {
    const char* name;
    const char16_t* field;
    const char16_t* keys;  // typed after the focus selected the whole text
    const char16_t* text;  // the edit's text before posting
    const char16_t* stored;  // the field's text after posting
    // One beep for each refused character: "Lindenstraße" has 12 letters and the field holds 10,
    // so the last two beep, while "12x3" loses only its x.
    unsigned beeps;
    // With 0 the year 49 becomes 2049 and 50 becomes 1950. An epoch year of 1940 turns 49 into
    // 1949.
    int epochYear = 0;
  } cases[] = {
      {"text replaces the selection", u"NAME", u"Weiß", u"Weiß", u"Weiß", 0},
      {"the field size limits typing", u"NAME", u"Lindenstraße", u"Lindenstra", u"Lindenstra", 2},
      {"letters are refused by an integer field", u"QTY", u"12x3", u"123", u"123", 1},
      {"signs and digits go into an integer field", u"QTY", u"-42", u"-42", u"-42", 0},
      {"a float field with a format takes its separator and a minus", u"AMOUNT", u"-1,5x", u"-1,5", u"-1,5", 1},
      {"a formatted 64-bit integer field takes a number past 32 bits", u"BIG", u"5000000000", u"5000000000",
       u"5000000000", 0},
      {"an empty text clears the field", u"NAME", u"{DEL}", u"", u"", 0},
      {"two-digit years up to 49 are this century", u"BORN", u"1.2.49", u"1.2.49", u"01.02.2049", 0},
      {"two-digit years from 50 are the last", u"BORN", u"1.2.50", u"1.2.50", u"01.02.1950", 0},
      {"the epoch year moves the pivot", u"BORN", u"1.2.49", u"1.2.49", u"01.02.1949", 0, 1940},
      {"a date field refuses letters", u"BORN", u"1a.2.2000", u"1.2.2000", u"01.02.2000", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfDBEdit* edit = BoundEdit(c.field);
    edit->SetEpochYear(c.epochYear);
    Focus(edit);
    edit->SelectAll();
    // The counter runs on through the whole program, so only the difference from this value says
    // something about the case.
    const unsigned beeps = MessageBeepCount();
    Play(c.keys);
    Pump();
    EXPECT_EQ(edit->GetText(), String(c.text));
    // The accepted keys have put the dataset into edit mode by themselves, through the data
    // source's automatic editing.
    EXPECT_EQ(FData->GetState(), dsEdit);
    EXPECT_TRUE(edit->GetModified());
    // The edit still has the focus here, so posting alone has to fetch the typed text into the
    // field.
    FData->Post();
    // This is the field's edit text and not its display text: AMOUNT gives "-1,5" although its
    // format would show two decimals.
    EXPECT_EQ(FData->FieldByName(c.field)->GetText(), String(c.stored));
    EXPECT_EQ(MessageBeepCount() - beeps, c.beeps);
    // The edit goes before the next case, so that a single edit is bound to the source at any
    // time.
    delete edit;
  }
}

// A character the field refuses changes nothing: the record stays as it
// was, so Escape has no change to ask about.
TEST_F(KfDBEditTest, ARefusedCharacterLeavesTheRecordUnedited) {
  struct Case {
    const char16_t* field;
    const char16_t* keys;
  } const cases[] = {{u"QTY", u"x"}, {u"QTY", u"ł"}, {u"QTY", u"x,"}, {u"AMOUNT", u"x"}, {u"BORN", u"a"},
                     {u"BIG", u"Ж"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(String(c.field) + u" " + c.keys));
    TkfDBEdit* edit = BoundEdit(c.field);
    // Taken before the edit gets the focus, so a numeric field gives its display text here.
    const String before = edit->GetText();
    Focus(edit);
    const unsigned beeps = MessageBeepCount();
    Play(c.keys);
    Pump();
    // Each key of the script must beep, so "x," has to give two. The length counts UTF-16 units,
    // which equals the number of keys because each of these characters is a single unit.
    EXPECT_EQ(MessageBeepCount() - beeps, std::char_traits<char16_t>::length(c.keys));
    // A refused key must be turned away before the dataset is asked to edit. Otherwise the record
    // would stand in edit mode with nothing changed.
    EXPECT_EQ(FData->GetState(), dsBrowse);
    EXPECT_FALSE(edit->GetModified());
    // The focus has to leave before the comparison: a focused AMOUNT shows "1234,5", but the text
    // remembered above is "1.234,50".
    Focus(Other());
    EXPECT_EQ(edit->GetText(), before);
    delete edit;
  }
}

TEST_F(KfDBEditTest, EscapeLeavingAndReadOnlyData) {
  TkfDBEdit* edit = BoundEdit(u"NAME");
  Focus(edit);
  edit->SelectAll();
  Play(u"Neu");
  Pump();
  EXPECT_EQ(edit->GetText(), u"Neu");
  // Escape shows the field again, unmodified.
  Play(u"{ESC}");
  Pump();
  EXPECT_EQ(edit->GetText(), u"Müller");
  EXPECT_FALSE(edit->GetModified());
  // Ends whatever edit mode the typing began, so that the next part starts from a browsed record.
  FData->Cancel();

  // Leaving writes the record's field.
  edit->SelectAll();
  Play(u"Neu");
  Focus(Other());
  // Checked before the post, which shows that losing the focus is enough to write the text into
  // the field.
  EXPECT_EQ(FData->FieldByName(u"NAME")->GetAsString(), u"Neu");
  FData->Post();
  EXPECT_FALSE(edit->GetModified()) << "the posted field is shown as it is";

  // A source that does not edit by itself drops the keys; a read-only edit too.
  FSource->SetAutoEdit(false);
  Focus(edit);
  Play(u"x");
  Pump();
  EXPECT_EQ(edit->GetText(), u"Neu");
  EXPECT_EQ(FData->GetState(), dsBrowse);
  // Automatic editing is turned on again so that the edit's own read-only setting is the one thing
  // left that can stop the key.
  FSource->SetAutoEdit(true);
  edit->SetReadOnly(true);
  Play(u"x");
  Pump();
  EXPECT_EQ(edit->GetText(), u"Neu");
  EXPECT_FALSE(edit->GetModified());
}

TEST_F(KfDBEditTest, UnboundEdit) {
  auto* edit = Make<TkfDBEdit>();
  edit->SetBounds(10, 10, 200, 22);
  // No form file is read here, so the test calls Loaded itself, the step after which an unbound
  // edit has to be writable.
  static_cast<TComponent*>(edit)->Loaded();
  EXPECT_FALSE(edit->TCustomEdit::GetReadOnly()) << "an unbound edit is writable after loading";
  // The text set before the focus arrives is the one that Escape brings back further down.
  edit->SetText(u"anfangs");
  Focus(edit);
  edit->SelectAll();
  Play(u"geändert");
  Pump();
  EXPECT_EQ(edit->GetText(), u"geändert");
  EXPECT_TRUE(edit->GetModified());
  Play(u"{ESC}");
  Pump();
  EXPECT_EQ(edit->GetText(), u"anfangs") << "Escape restores the text of the entry";
  EXPECT_EQ(edit->GetUnboundValue(), 0.0) << "no display format";
  edit->SetText(u"12");
  // Even a text that reads as a number gives 0 as long as no display format is set.
  EXPECT_EQ(edit->GetUnboundValue(), 0.0);

  // With a display format the value reads through it and leaving reformats the text.
  edit->SetDisplayFormat(u"0.00");
  // The format works both ways: 2.5 is shown as "2,50" and read back as 2.5. The typed "3,5" stays
  // as typed until the focus leaves, and then becomes "3,50".
  edit->SetUnboundValue(2.5);
  EXPECT_EQ(edit->GetText(), u"2,50");
  EXPECT_DOUBLE_EQ(edit->GetUnboundValue(), 2.5);
  edit->SelectAll();
  Play(u"3,5");
  Focus(Other());
  EXPECT_EQ(edit->GetText(), u"3,50");

  // A read-only unbound edit refuses typing.
  auto* locked = Make<TkfDBEdit>();
  locked->SetBounds(10, 40, 200, 22);
  // Set before Loaded, because loading makes an ordinary unbound edit writable and must not do so
  // here.
  locked->SetReadOnly(true);
  static_cast<TComponent*>(locked)->Loaded();
  Focus(locked);
  Play(u"x");
  Pump();
  EXPECT_EQ(locked->GetText(), u"");
}

TEST_F(KfDBEditTest, SpaceFillsTodayAndNow) {
  // 15 March 2023, 14:05:09.
  FClock.SetNow(45000.0 + (14 * 3600 + 5 * 60 + 9) / 86400.0);
  struct Case {
    const char* name;
    TkfEditDataType type;
    const char16_t* start;
    // False leaves the start text unselected and puts the caret at its end, so that the space
    // continues the text instead of replacing it.
    bool selectAll;
    // Each space fills in one part. Three give day, month and year; seven give these three, a
    // blank, and then hour, minute and second.
    const char16_t* keys;
    const char16_t* text;
  } cases[] = {
      {"day first, then month and year", kfEdtDate, u"", true, u"   ", u"15.03.2023"},
      {"one part per space", kfEdtDate, u"", true, u" ", u"15."},
      {"a typed day gets its separator", kfEdtDate, u"3", false, u" ", u"3."},
      {"date and time", kfEdtDateTime, u"", true, u"       ", u"15.03.2023 14:05:09"},
      {"a complete date takes a space first", kfEdtDateTime, u"1.2.2000", false, u" ", u"1.2.2000 "},
      {"time alone", kfEdtTime, u"", true, u"   ", u"14:05:09"},
      {"a space in the middle is typed", kfEdtDate, u"1.2.2000", false, u"{HOME} ", u" 1.2.2000"},
      {"other edits type the space", kfDefault, u"a", false, u" ", u"a "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* edit = Make<TkfDBEdit>();
    edit->SetBounds(10, 10, 200, 22);
    // An unbound edit has no field to tell it what it holds, so the test states the type, and does
    // so before Loaded.
    edit->SetUnboundDataType(c.type);
    static_cast<TComponent*>(edit)->Loaded();
    // The start text comes after loading and before the focus, so it counts as the text the edit
    // was entered with.
    edit->SetText(c.start);
    Focus(edit);
    if (c.selectAll) edit->SelectAll();
    else edit->SetSelStart(static_cast<int>(String(c.start).size()));
    Play(c.keys);
    Pump();
    EXPECT_EQ(edit->GetText(), String(c.text));
    delete edit;
  }
}

// An edit inside a grid has to decide for each key whether to keep it or hand it to the grid. The
// outcome depends on the caret, on a change to the text and on whether the grid always shows its
// editor.
TEST_F(KfDBEditTest, KeysInAGridCell) {
  struct Case {
    const char* name;
    bool alwaysShowEditor;
    const char16_t* keys;  // after the focus, the caret at Caret
    int caret;             // -1: the end
    std::vector<WORD> gridKeys;
    bool gridHasFocus;
  } cases[] = {
      {"Down moves the grid", false, u"{DOWN}", 0, {VK_DOWN}, true},
      {"Alt+Down stays", false, u"!{DOWN}", 0, {}, false},
      {"Escape of an unchanged text goes to the grid", false, u"{ESC}", 0, {VK_ESCAPE}, true},
      {"Escape of a changed text resets it", false, u"x{ESC}", 0, {}, false},
      {"Left at the start, with the editor always shown", true, u"{LEFT}", 0, {VK_LEFT}, true},
      {"Left in the middle moves the caret", true, u"{LEFT}", 3, {}, false},
      {"Left without the editor always shown", false, u"{LEFT}", 0, {}, false},
      {"Right at the end", true, u"{RIGHT}", -1, {VK_RIGHT}, true},
      {"Ctrl+Home from the middle", true, u"^{HOME}", 3, {VK_HOME}, true},
      {"Insert goes to the grid", false, u"{INS}", 0, {VK_INSERT}, true},
      {"Ctrl+Delete goes to the grid", false, u"^{DEL}", 0, {VK_DELETE}, true},
      {"Enter goes to the grid", false, u"{ENTER}", 0, {VK_RETURN}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* grid = Make<TkfDBGrid>();
    grid->SetBounds(0, 0, 300, 100);
    if (c.alwaysShowEditor) grid->Options.Include(dgAlwaysShowEditor);
    std::vector<WORD> events;
    grid->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { events.push_back(key); };
    TkfDBEdit* edit = BoundEdit(u"NAME", grid);
    edit->SetBorderStyle(bsNone);
    Focus(edit);
    // "Müller" has six characters, so -1 puts the caret at 6, behind the last letter, and 3 stands
    // in the middle.
    edit->SetSelStart(c.caret < 0 ? static_cast<int>(edit->GetText().size()) : c.caret);
    Play(c.keys);
    Pump();
    EXPECT_EQ(grid->Keys, c.gridKeys);
    EXPECT_EQ(grid->Focused(), c.gridHasFocus);
    // Only the case that types before Escape changes the text, so only there is a restored text
    // worth checking.
    if (String(c.keys).find(u"x{ESC}") != String::npos) {
      EXPECT_EQ(edit->GetText(), u"Müller") << "the change is taken back";
    }
    // The case that types may leave the record in edit mode, and the cases share one dataset.
    FData->Cancel();
    // The edit is a child of the grid, so it is deleted before its parent.
    delete edit;
    delete grid;
  }
}

TEST_F(KfDBEditTest, F2AndLeftoverKeysReachTheGridsEvent) {
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(0, 0, 300, 100);
  std::vector<WORD> events;
  grid->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { events.push_back(key); };
  TkfDBEdit* edit = BoundEdit(u"NAME", grid);
  Focus(edit);
  // Without a selection to begin with, the check that F2 removes it would prove nothing.
  edit->SelectAll();
  Play(u"{F2}");
  Pump();
  EXPECT_EQ(events, std::vector<WORD>{VK_F2});
  EXPECT_EQ(edit->GetSelLength(), 0) << "F2 removes the selection";
  EXPECT_TRUE(edit->Focused());
  events.clear();
  Play(u"{END}");
  Pump();
  EXPECT_EQ(events, std::vector<WORD>{VK_END}) << "a key the edit keeps fires the grid's event";
  // The event has fired for both keys, yet neither was passed on, so the edit keeps the focus and
  // the caret movement.
  EXPECT_TRUE(grid->Keys.empty());
}

TEST_F(KfDBEditTest, PasteTakesTheFirstLineOfABorderlessEdit) {
  // Both border styles must give the same result: only the text before the first line break goes
  // in.
  for (TBorderStyle border : {bsNone, bsSingle}) {
    SCOPED_TRACE(border == bsNone ? "borderless" : "bordered");
    TkfDBEdit* edit = BoundEdit(u"LONGNAME");
    edit->SetBorderStyle(border);
    Focus(edit);
    edit->SelectAll();
    SetClipboardText(u"erste\r\nzweite");
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->GetText(), u"erste");
    EXPECT_EQ(GetClipboardText(), u"erste\r\nzweite") << "the clipboard keeps what it held";
    EXPECT_TRUE(edit->GetModified());
    // Posting writes the pasted text although the edit keeps the focus, just as it does for typed
    // text.
    FData->Post();
    EXPECT_EQ(FData->FieldByName(u"LONGNAME")->GetAsString(), u"erste");
    delete edit;
  }
  // Nothing is pasted into a dataset that cannot edit.
  TkfDBEdit* edit = BoundEdit(u"NAME");
  // Without automatic editing the paste cannot open the record, so the text must stay as the field
  // has it.
  FSource->SetAutoEdit(false);
  Focus(edit);
  SetClipboardText(u"x");
  edit->PasteFromClipboard();
  EXPECT_EQ(edit->GetText(), u"Müller");
}

// The same edit on a table the sqlite3 client made: umlauts and emoji come
// in and go out unchanged.
TEST_F(KfDBEditTest, SQLiteTableKeepsUmlautsAndEmoji) {
  // The table lives in a real database: the client creates it, the edit changes it, and the client
  // reads the result back, so the text passes through the database in both directions.
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("PEOPLE");
  const auto table = ClientTable(db, name, "ID INTEGER PRIMARY KEY, NAME VARCHAR(30)", "1, 'Jürgen 😀 Öß'");
  TkfDBEdit* edit = BoundEdit(u"NAME");
  EXPECT_EQ(edit->GetText(), u"Jürgen 😀 Öß");
  Focus(edit);
  // The size counts UTF-16 units, as the caret position does here. The emoji takes two of them,
  // and the end is still met exactly.
  edit->SetSelStart(static_cast<int>(edit->GetText().size()));
  Play(u" Ärger");
  // Leaving writes the text into the field, and the post after it writes the row into the table.
  Focus(Other());
  table->Post();
  delete edit;
  // The source belongs to the fixture and outlives this table, so it lets go of it before the
  // table is closed.
  FSource->SetDataSet(nullptr);
  table->Close();
  // Closed while the client runs, so that the client reads what has reached the database and not
  // something this connection still holds. It is opened again afterwards.
  db.Database().Close();
  EXPECT_EQ(orv::test::RunClient(db, "SELECT NAME FROM " + StringToUtf8(name) + ";"), "Jürgen 😀 Öß Ärger");
  db.Database().Open();
}

// The columns of row band [Top, Bottom) that hold other pixels than Background.
struct Ink {
  // Stays -1 when the band holds nothing but background.
  int left = -1;
  int right = -1;
};

class KfDBEditPaintTest : public KfDBEditTest {
 protected:
  // Walks the columns from left to right and leaves a column at its first differing pixel. The
  // first such column sets left once, and each later one moves right along, so gaps between
  // letters do not matter.
  Ink InkOf(TControl* c, std::uint32_t background, int top, int bottom) {
    Ink ink;
    for (int x = 0; x < c->GetWidth(); ++x)
      for (int y = top; y < bottom; ++y)
        if (Pixel(c, x, y) != background) {
          if (ink.left < 0) ink.left = x;
          ink.right = x;
          break;
        }
    return ink;
  }
  // The lowest colour channel of the pixels of rows [Top, Bottom).
  std::uint32_t Darkest(TControl* c, int top, int bottom) {
    std::uint32_t darkest = 0xFF;
    for (int x = 0; x < c->GetWidth(); ++x)
      for (int y = top; y < bottom; ++y) {
        const std::uint32_t p = Pixel(c, x, y);
        darkest = std::min({darkest, p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF});
      }
    return darkest;
  }
};

TEST_F(KfDBEditPaintTest, UnfocusedNumbersStandRightAndFocusedTextLeft) {
  TkfDBEdit* edit = BoundEdit(u"AMOUNT");
  // Without a border, the ink found in the measured rows belongs to the text.
  edit->SetBorderStyle(bsNone);
  Pump();
  const Ink unfocused = InkOf(edit, Argb(clWindow), 3, 16);
  // With nothing painted both ends would be -1, so the test stops here rather than compare
  // positions that do not exist.
  ASSERT_GE(unfocused.left, 0);
  EXPECT_GT(unfocused.left, 100) << "the display text stands at the right";
  EXPECT_GE(unfocused.right, edit->GetWidth() - 8);
  Focus(edit);
  // Drops the selection that came with the focus, so that its highlight is not measured as ink.
  edit->SetSelStart(0);
  Pump();
  const Ink focused = InkOf(edit, Argb(clWindow), 3, 16);
  // This has to come first: a left of -1 would pass the following check although no text was
  // drawn.
  ASSERT_GE(focused.left, 0);
  EXPECT_LT(focused.left, 10) << "the platform edit shows the edit text from the left";
}

TEST_F(KfDBEditPaintTest, DisabledTextIsGreyAndPasswordsAreHidden) {
  // Builds unbound edits that differ only in position, text and password character, so that their
  // painted pixels can be compared with each other.
  auto make = [&](int top, const String& text, Char password) {
    auto* edit = Make<TkfDBEdit>();
    edit->SetBounds(10, top, 200, 22);
    edit->SetBorderStyle(bsNone);
    edit->GetFrame()->SetEnabled(true);  // painted by the edit itself while unfocused
    edit->SetPasswordChar(password);
    edit->SetText(text);
    return edit;
  };
  TkfDBEdit* secret = make(10, u"abc", u'*');
  TkfDBEdit* stars = make(40, u"***", 0);
  Pump();
  // "abc" behind asterisks has to cover the same columns as a plain "***". Real letters showing
  // through would generally end at another column.
  const Ink a = InkOf(secret, Argb(clWindow), 2, 17);
  const Ink b = InkOf(stars, Argb(clWindow), 2, 17);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right) << "only password characters are shown";

  TkfDBEdit* grey = make(70, u"grau", 0);
  grey->SetEnabled(false);
  Pump();
  // The text is drawn anti-aliased: its darkest pixel tells its colour.
  TkfDBEdit* black = make(100, u"grau", 0);
  Pump();
  // The two limits leave a gap between them. Grey text may have no channel below 0x80, while black
  // text must reach below 0x60, which allows for strokes that smoothing has lightened.
  EXPECT_GE(Darkest(grey, 2, 16), 0x80u) << "grey text";
  EXPECT_LT(Darkest(black, 2, 16), 0x60u) << "enabled text is black";
}

TEST_F(KfDBEditPaintTest, TransparentFrameShowsTheParentWhileUnfocused) {
  // A parent colour unlike the window colour makes it possible to tell from one pixel whether the
  // edit painted its own background.
  FForm->SetColor(clTeal);
  auto* edit = Make<TkfDBEdit>();
  edit->SetBounds(10, 10, 200, 22);
  edit->SetBorderStyle(bsNone);
  edit->GetFrame()->SetEnabled(true);
  edit->GetFrame()->SetTransparent(true);
  edit->SetText(u"x");
  Focus(edit);
  // The point at 150, 8 lies far to the right of the single letter, so it shows the background and
  // never the text.
  EXPECT_EQ(Pixel(edit, 150, 8), Argb(clWindow)) << "opaque while focused";
  Focus(Other());
  EXPECT_TRUE(edit->GetFrame()->CreateTransparent);
  EXPECT_EQ(Pixel(edit, 150, 8), Argb(clTeal)) << "the parent shows through";
  Focus(edit);
  EXPECT_EQ(Pixel(edit, 150, 8), Argb(clWindow));
  // Scrolling the unfocused edit gives it the focus.
  Focus(Other());
  edit->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_TRUE(edit->Focused());
}

TEST_F(KfDBEditPaintTest, GridPaintCopyUsesTheCellHeightAndTheGridsColour) {
  auto* grid = Make<TkfDBGrid>();
  grid->SetBounds(0, 0, 300, 100);
  TkfDBEdit* edit = BoundEdit(u"NAME", grid);
  edit->SetBorderStyle(bsNone);
  // The edit is 40 pixels high while the paint message below names a cell height of 12, so
  // painting by the control's own height would show up in the lower rows.
  edit->SetBounds(0, 0, 200, 40);
  Pump();
  TBitmap cell(200, 40);
  TCanvas* canvas = cell.GetCanvas();
  canvas->GetBrush()->SetColor(clWhite);
  canvas->FillRect(TRect{0, 0, 200, 40});
  // The text colour is set on the device context that is handed over, and the painted copy has to
  // keep it.
  SetTextColor(canvas->GetHandle(), RGB(255, 0, 0));
  TControlState state = edit->GetControlState();
  state.Include(csPaintCopy);
  edit->SetControlState(state);
  // With csPaintCopy set, the message carries the target device context in its first parameter and
  // the cell height in its second.
  edit->Perform(WM_PAINT, reinterpret_cast<WPARAM>(canvas->GetHandle()), 12);
  // The flag is taken off again so that later paint messages draw the edit in the normal way.
  state.Exclude(csPaintCopy);
  edit->SetControlState(state);
  int lowest = -1;
  bool red = false;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      const TColor c = canvas->GetPixel(x, y);
      if (c == clWhite) continue;
      // The rows are scanned downwards, so the last assignment leaves the lowest row with any ink.
      lowest = y;
      // Smoothed edges mix red with white, so one pixel of the exact colour is enough.
      if (c == static_cast<TColor>(RGB(255, 0, 0))) red = true;
    }
  EXPECT_TRUE(red) << "the grid's text colour";
  EXPECT_GE(lowest, 0);
  // A cell of 12 rows covers rows 0 to 11; the limit lets one more row pass.
  EXPECT_LT(lowest, 13) << "nothing below the cell";
}

TEST_F(KfDBEditTest, PictureFromTheDataSet) {
  TPictureData data(nullptr);
  data.FieldDefs().Add(u"ZIP", ftString, 10);
  data.Open();
  data.Append();
  data.FieldByName(u"ZIP")->SetAsString(u"12345");
  data.Post();
  // An entry is one line of parts separated by tabs, with the field name first and its mask
  // second.
  data.GetPictureMasks()->Add(u"ZIP\t#####\tT\tT");
  FSource->SetDataSet(&data);
  TkfDBEdit* edit = BoundEdit(u"ZIP");
  EXPECT_TRUE(edit->GetPicture()->IsDatasetMask());
  EXPECT_EQ(edit->GetPicture()->GetPictureMask(), u"#####");
  EXPECT_TRUE(edit->HavePictureMask());

  // Typed keys follow the data set's picture.
  Focus(edit);
  edit->SelectAll();
  const unsigned beeps = MessageBeepCount();
  // The picture wants a digit in each of its five places, so "12" goes in and the letter is
  // refused with one beep.
  Play(u"12a");
  Pump();
  EXPECT_EQ(edit->GetText(), u"12");
  EXPECT_EQ(MessageBeepCount() - beeps, 1u);

  // Writing an incomplete text: the data set's OnInvalidValue hears of it ...
  std::vector<String> invalid;
  data.OnInvalidValue = [&](TDataSet*, TField* field) { invalid.push_back(field->GetFieldName()); };
  // The text "12" fills two of the five places. With a handler assigned, the post reports the
  // field to it once and raises nothing.
  data.Post();
  EXPECT_EQ(invalid, std::vector<String>{u"ZIP"});
  // ... and without one the platform's message is raised.
  data.OnInvalidValue = nullptr;
  Focus(edit);
  edit->SelectAll();
  Play(u"9");
  Pump();
  // Caught by hand because the message is compared as well as the type of the exception.
  try {
    data.Post();
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), String(SMaskEditErr));
  }
  // The failed post leaves the record in edit mode with the incomplete text, so the change is
  // dropped before the mask is altered.
  data.Cancel();

  // A mask set on the edit goes into the data set's entry.
  edit->GetPicture()->SetPictureMask(u"###");
  EXPECT_EQ(data.GetPictureMasks()->Get(0).substr(0, 7), u"ZIP\t###");
  // The local data set dies at the end of this test while the source lives on in the fixture, so
  // the source is pointed back to the fixture's data first.
  FSource->SetDataSet(FData.get());
  delete edit;
}

// A borderless edit is a multi-line window that keeps every key: an
// unchanged text hands Enter and Escape on to the form's default and cancel
// buttons, unless the host keeps them with the edit.
TEST_F(KfDBEditTest, EnterAndEscapeOfAMultiLineEditReachTheFormsButtons) {
  auto* ok = Make<TButton>();
  ok->SetBounds(220, 10, 80, 25);
  ok->SetDefault(true);
  auto* cancel = Make<TButton>();
  cancel->SetBounds(220, 40, 80, 25);
  cancel->SetCancel(true);
  // The click handlers capture these counters by reference, and the cases share the two buttons.
  int oks = 0;
  int cancels = 0;
  ok->OnClick = [&](TObject*) { ++oks; };
  cancel->OnClick = [&](TObject*) { ++cancels; };
  struct Case {
    const char* name;
    bool keep;  // Patch index 3
    const char16_t* keys;
    int oks;
    int cancels;
  } cases[] = {
      {"Enter clicks the default button", false, u"{ENTER}", 1, 0},
      {"Escape clicks the cancel button", false, u"{ESC}", 0, 1},
      {"the host keeps them", true, u"{ENTER}{ESC}", 0, 0},
      {"a changed text keeps Escape", false, u"x{ESC}", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case, because the buttons and their counters outlive the edit.
    oks = cancels = 0;
    auto* edit = Make<TkfDBEdit>();
    edit->SetBounds(10, 10, 200, 22);
    // The missing border makes this a multi-line edit, the kind that would otherwise keep Enter
    // and Escape for itself.
    edit->SetBorderStyle(bsNone);
    edit->Patch[3] = c.keep;
    static_cast<TComponent*>(edit)->Loaded();
    Focus(edit);
    Play(c.keys);
    Pump();
    // In the case that types x first, Escape takes the change back and therefore must not click
    // the cancel button as well.
    EXPECT_EQ(oks, c.oks);
    EXPECT_EQ(cancels, c.cancels);
    delete edit;
  }
}

TEST_F(KfDBEditTest, AFailedWriteKeepsTheTextForCorrection) {
  TkfDBEdit* edit = BoundEdit(u"BORN");
  Focus(edit);
  edit->SelectAll();
  // Digits and separators all pass the check on single characters. Only turning the whole text
  // into a date shows that February has no day 31.
  Play(u"31.02.2023");
  Pump();
  // Moves the caret and leaves nothing selected, so that the ten selected characters found below
  // must come from the failed write.
  edit->SetSelStart(2);
  EXPECT_THROW(edit->UpdateRecord(), Exception) << "no such day";
  EXPECT_TRUE(edit->Focused());
  EXPECT_TRUE(edit->GetModified());
  EXPECT_EQ(edit->GetSelLength(), 10) << "the text is selected";
  EXPECT_EQ(edit->GetText(), u"31.02.2023");
  // The field still has its old date, so the failed conversion has changed only the state of the
  // edit.
  EXPECT_EQ(FData->FieldByName(u"BORN")->GetAsDateTime(), EncodeDate(1970, 5, 17));
  // Drops the pending change, so that the faulty text is not left waiting to be written when the
  // fixture is taken down.
  FData->Cancel();
}

}  // namespace
