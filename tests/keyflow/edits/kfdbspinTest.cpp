// The spin edit driven by keys and mouse through the headless display:
// numbers stepped and kept within their bounds, dates and times stepped by
// the part under the caret (checked against Python's datetime across month
// ends and the leap years 1900, 2000 and 2100), the held button repeating on
// the platform clock, typing without the editor, and the field of an
// in-memory dataset and of an SQLite table made by the sqlite3 client.
#include "keyflow/edits/kfdbspin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/keyflow/edits/KfEditTestSupport.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/platform/data/EngineTestSupport.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

// A stand-in for the Keyflow grid, known to the spin edit by its class name only.
class TkfCustomDBGrid : public TCustomControl {
  ORV_CLASS(TkfCustomDBGrid, TCustomControl)

 public:
  explicit TkfCustomDBGrid(TComponent* owner) : TCustomControl(owner) { FTabStop = true; }
};
ORV_COMPONENT_IMPL(TkfCustomDBGrid, TCustomControl)

namespace {

// Plays keys: characters, and {UP}, {DOWN}, {BS}, {DEL}.
void PlayDbspin(const String& script) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != u'{') {
      TypeText(String(1, script[i]));
      continue;
    }
    const std::size_t end = script.find(u'}', i);
    const String name = script.substr(i + 1, end - i - 1);
    i = end;
    PressKey(name == u"UP" ? VK_UP : name == u"DOWN" ? VK_DOWN : name == u"BS" ? VK_BACK : VK_DELETE);
  }
}

std::string RunCommand(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
  pclose(p);
  return out;
}

class KfSpinEditTest : public KfEditTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    FData = std::make_unique<TMemoryDataSet>(nullptr);
    FData->FieldDefs().Add(u"QTY", ftInteger);
    FData->Open();
    FData->Append();
    FData->FieldByName(u"QTY")->SetAsInteger(7);
    FData->Post();
    FSource = std::make_unique<TDataSource>(nullptr);
    FSource->SetDataSet(FData.get());
  }
  TkfDBSpinEdit* NewSpin(TkfEditDataType type = kfDefault) {
    auto* spin = Make<TkfDBSpinEdit>();
    spin->SetBounds(10, 10, 150, 22);
    spin->SetUnboundDataType(type);
    static_cast<TComponent*>(spin)->Loaded();
    Pump();
    return spin;
  }
};

TEST_F(KfSpinEditTest, NumbersSteppedWithinTheirBounds) {
  struct Case {
    const char* name;
    double min, max, increment;
    const char16_t* start;
    const char16_t* keys;
    const char16_t* text;
    double value;
    unsigned beeps;
  } cases[] = {
      {"no bounds when both are 0", 0, 0, 1, u"5", u"{UP}{UP}", u"7", 7, 0},
      {"down below zero without bounds", 0, 0, 1, u"1", u"{DOWN}{DOWN}", u"-1", -1, 0},
      {"up at the maximum stays there", 0, 10, 1, u"10", u"{UP}", u"10", 10, 0},
      {"down at the minimum stays there", 2, 10, 1, u"3", u"{DOWN}{DOWN}", u"2", 2, 0},
      {"a decimal increment", 0, 0, 0.5, u"1", u"{UP}", u"1,5", 1.5, 0},
      {"an empty text reads as the minimum", 3, 9, 1, u"", u"{UP}", u"4", 4, 0},
      {"letters are refused", 0, 0, 1, u"", u"1a2", u"12", 12, 1},
      {"signs and the decimal separator go in", 0, 0, 1, u"", u"-1,5", u"-1,5", -1.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfDBSpinEdit* spin = NewSpin();
    spin->SetMinValue(c.min);
    spin->SetMaxValue(c.max);
    spin->SetIncrement(c.increment);
    spin->SetText(c.start);
    Focus(spin);
    spin->SetSelStart(static_cast<int>(spin->GetText().size()));
    const unsigned beeps = MessageBeepCount();
    PlayDbspin(c.keys);
    Pump();
    EXPECT_EQ(spin->GetText(), String(c.text));
    EXPECT_DOUBLE_EQ(spin->GetValue(), c.value);
    EXPECT_EQ(MessageBeepCount() - beeps, c.beeps);
    delete spin;
  }
  // Leaving clamps a typed value.
  TkfDBSpinEdit* spin = NewSpin();
  spin->SetMinValue(1);
  spin->SetMaxValue(5);
  Focus(spin);
  spin->SelectAll();
  PlayDbspin(u"42");
  Focus(Other());
  EXPECT_EQ(spin->GetText(), u"5");
}

// A flat spin button shows its frame only while its edit has the focus.
TEST_F(KfSpinEditTest, FlatButtonsFramedOnlyWhileFocused) {
  TkfDBSpinEdit* spin = NewSpin();
  spin->SetBounds(10, 10, 150, 40);
  spin->GetButtonEffects()->SetFlat(true);
  TkfTimerSpeedButton* up = spin->GetButton()->GetUpButton();
  Focus(Other());
  // The frame's shadow runs along the bottom right.
  const int right = up->GetWidth() - 1;
  const int bottom = up->GetHeight() - 1;
  const std::uint32_t corner = Pixel(up, right, bottom);
  const std::uint32_t inside = Pixel(up, 2, up->GetHeight() / 2);
  EXPECT_EQ(corner, inside) << "no frame while unfocused";
  Focus(spin);
  EXPECT_NE(Pixel(up, right, bottom), corner) << "framed while focused";
  Focus(Other());
  EXPECT_EQ(Pixel(up, right, bottom), corner);
  // Hovered, too; the frame goes with the pointer.
  const TPoint over = up->ClientToScreen(TPoint{right / 2, bottom / 2});
  InjectMouseMove(over.x, over.y);
  Pump();
  EXPECT_NE(Pixel(up, right, bottom), corner) << "framed while hovered";
  InjectMouseMove(over.x + 300, over.y + 100);
  Pump();
  EXPECT_EQ(Pixel(up, right, bottom), corner) << "unframed when the pointer left";
  // Not flat, it is always framed.
  spin->GetButtonEffects()->SetFlat(false);
  Pump();
  EXPECT_NE(Pixel(up, right, bottom), corner);
}

// The edit's own painting asks the button's width and the text's right edge
// through the edit's virtual functions: right-aligned numbers end before the
// buttons.
TEST_F(KfSpinEditTest, TheTextAreaEndsBeforeTheButtons) {
  TkfDBSpinEdit* spin = NewSpin();
  TkfDBCustomEdit* edit = spin;
  const int buttonLeft = spin->GetButton()->GetLeft();
  EXPECT_EQ(edit->ButtonWidth(), spin->GetButton()->GetWidth());
  EXPECT_EQ(edit->TextRightEdge(), buttonLeft - 1);
  // Without the Keyflow frame the text area is the client area less the button.
  EXPECT_EQ(edit->GetTextClientRect().right, edit->GetClientWidth() - spin->GetButton()->GetWidth());
}

TEST_F(KfSpinEditTest, ValueShownAndReadBackPerKind) {
  struct Case {
    const char* name;
    TkfEditDataType type;
    const char16_t* format;
    double value;
    const char16_t* text;
  } cases[] = {
      {"a number", kfDefault, u"", 2.5, u"2,5"},
      {"a number in its display format", kfDefault, u"#,##0.00", 1234.5, u"1.234,50"},
      {"a date", kfEdtDate, u"", 36526, u"01.01.2000"},
      {"a time", kfEdtTime, u"", 0.75, u"18:00:00"},
      {"a whole date-time shows midnight", kfEdtDateTime, u"", 36526, u"01.01.2000 00:00:00"},
      {"a date-time", kfEdtDateTime, u"", 36526.5, u"01.01.2000 12:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkfDBSpinEdit* spin = NewSpin(c.type);
    if (c.type != kfDefault) {
      EXPECT_EQ(spin->GetText(), u"") << "loading clears the 0 of a date or time";
    }
    spin->SetDisplayFormat(c.format);
    spin->SetValue(c.value);
    EXPECT_EQ(spin->GetText(), String(c.text));
    EXPECT_DOUBLE_EQ(spin->GetValue(), c.value);
    EXPECT_TRUE(spin->GetModified());
    delete spin;
  }
  // A new display format shows the value again, clamped.
  TkfDBSpinEdit* spin = NewSpin();
  spin->SetText(u"12");
  spin->SetMaxValue(10);
  spin->SetDisplayFormat(u"0.0");
  EXPECT_EQ(spin->GetText(), u"10,0");
}

TEST_F(KfSpinEditTest, ButtonsStepAndRepeatWhileHeld) {
  TkfDBSpinEdit* spin = NewSpin();
  std::vector<std::string> events;
  spin->BeforeUpClick = [&](TObject*) { events.push_back("before up"); };
  spin->AfterUpClick = [&](TObject*) { events.push_back("after up"); };
  spin->BeforeDownClick = [&](TObject*) { events.push_back("before down"); };
  spin->AfterDownClick = [&](TObject*) { events.push_back("after down"); };
  TkfTimerSpeedButton* up = spin->GetButton()->GetUpButton();
  TkfTimerSpeedButton* down = spin->GetButton()->GetDownButton();
  // The halves share the button's height, overlapping by a pixel.
  EXPECT_EQ(up->GetTop(), 0);
  EXPECT_EQ(down->GetTop(), up->GetHeight() - 1);
  EXPECT_EQ(down->GetTop() + down->GetHeight(), spin->GetButton()->GetHeight());
  EXPECT_LT(spin->GetButton()->GetLeft() + spin->GetButton()->GetWidth(), spin->GetWidth());
  RECT text{};
  spin->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
  EXPECT_LT(text.right, spin->GetButton()->GetLeft()) << "no text runs under the button";

  Click(down, down->GetWidth() / 2, down->GetHeight() / 2);
  EXPECT_EQ(spin->GetText(), u"-1");
  EXPECT_TRUE(spin->Focused()) << "a click focuses the edit";
  EXPECT_EQ(events, (std::vector<std::string>{"before down", "after down"}));
  events.clear();

  const TPoint at = up->ClientToScreen(TPoint{up->GetWidth() / 2, up->GetHeight() / 2});
  InjectMouseMove(at.x, at.y);
  InjectMouseButton(TMouseButtonId::Left, true, at.x, at.y);
  Pump();
  struct Step {
    int advance;
    const char16_t* text;
  } steps[] = {{399, u"-1"}, {1, u"0"}, {100, u"1"}, {100, u"2"}};
  for (const Step& s : steps) {
    FClock.Advance(s.advance);
    Pump();
    EXPECT_EQ(spin->GetText(), String(s.text)) << "after " << s.advance;
  }
  InjectMouseButton(TMouseButtonId::Left, false, at.x, at.y);
  Pump();
  EXPECT_EQ(spin->GetText(), u"3") << "the release clicks once more";
  FClock.Advance(1000);
  Pump();
  EXPECT_EQ(spin->GetText(), u"3");
  EXPECT_EQ(events.size(), 8u);
}

// Dates stepped by the part under the caret, against the same rule in
// Python's datetime: the day goes round its month, and a month or year that
// lacks the day takes the month's last one.
TEST_F(KfSpinEditTest, DatesSteppedAcrossMonthEndsAndLeapYears) {
  struct Case {
    int year, month, day;
    int caret;  // 1 the day, 4 the month, 8 the year of "dd.mm.yyyy"
    int direction;
  } cases[] = {
      {1900, 1, 31, 4, 1},  {2000, 1, 31, 4, 1},  {2100, 1, 31, 4, 1},  {2000, 2, 29, 8, 1},
      {2000, 2, 29, 8, -1}, {1904, 2, 29, 8, -1}, {2000, 2, 28, 1, 1},  {1900, 2, 28, 1, 1},
      {2100, 2, 28, 1, 1},  {2100, 3, 1, 1, -1},  {2000, 3, 1, 1, -1},  {1999, 12, 31, 4, 1},
      {2000, 1, 1, 4, -1},  {2000, 3, 31, 4, -1}, {1900, 3, 31, 4, -1}, {2000, 12, 31, 1, 1},
      {2000, 5, 31, 4, 1},  {1999, 2, 28, 8, 1},
  };
  std::ostringstream script;
  script << "import datetime\n"
            "def last(y, m):\n"
            "    n = datetime.date(y + (m == 12), m % 12 + 1, 1)\n"
            "    return (n - datetime.timedelta(days=1)).day\n"
            "def step(y, m, d, part, dir):\n"
            "    if part == 'd':\n"
            "        d = (1 if d >= last(y, m) else d + 1) if dir > 0 else (last(y, m) if d <= 1 else d - 1)\n"
            "    elif part == 'm':\n"
            "        m = (1 if m == 12 else m + 1) if dir > 0 else (12 if m == 1 else m - 1)\n"
            "    else:\n"
            "        y += dir\n"
            "    while True:\n"
            "        try:\n"
            "            return datetime.date(y, m, d)\n"
            "        except ValueError:\n"
            "            d -= 1\n";
  for (const Case& c : cases)
    script << "print(step(" << c.year << ", " << c.month << ", " << c.day << ", '"
           << (c.caret == 1 ? 'd' : c.caret == 4 ? 'm' : 'y') << "', " << c.direction
           << ").strftime('%d.%m.%Y'))\n";
  const std::string file = ::testing::TempDir() + "kfspin_dates.py";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.str().c_str(), f);
  std::fclose(f);
  std::istringstream expected(RunCommand("python3 '" + file + "'"));
  std::remove(file.c_str());

  TkfDBSpinEdit* spin = NewSpin(kfEdtDate);
  Focus(spin);
  for (const Case& c : cases) {
    std::string want;
    ASSERT_TRUE(std::getline(expected, want));
    SCOPED_TRACE(want);
    spin->SetText(DateToStr(EncodeDate(c.year, c.month, c.day)));
    spin->SetSelStart(c.caret);
    PlayDbspin(c.direction > 0 ? u"{UP}" : u"{DOWN}");
    Pump();
    EXPECT_EQ(StringToUtf8(spin->GetText()), want);
    // The stepped part is selected again, so that the next step takes it too.
    const int partStart = c.caret == 1 ? 0 : c.caret == 4 ? 3 : 6;
    EXPECT_EQ(spin->GetSelStart(), partStart);
  }
}

TEST_F(KfSpinEditTest, TimesWrapRound) {
  struct Case {
    const char16_t* start;
    int caret;
    const char16_t* keys;
    const char16_t* text;
  } cases[] = {
      {u"23:10:00", 1, u"{UP}", u"00:10:00"},
      {u"00:10:00", 1, u"{DOWN}", u"23:10:00"},
      {u"12:00:30", 4, u"{DOWN}", u"12:59:30"},
      {u"12:59:59", 7, u"{UP}", u"12:59:00"},
  };
  TkfDBSpinEdit* spin = NewSpin(kfEdtTime);
  Focus(spin);
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.start));
    spin->SetText(c.start);
    spin->SetSelStart(c.caret);
    PlayDbspin(c.keys);
    Pump();
    EXPECT_EQ(spin->GetText(), String(c.text));
  }
  // With a 12-hour clock the AM/PM part moves the time by half a day either way.
  const TFormatSettings saved = FormatSettings;
  FormatSettings.LongTimeFormat = u"hh:nn:ss AMPM";
  FormatSettings.TimeAMString = u"AM";
  FormatSettings.TimePMString = u"PM";
  spin->SetText(u"11:30:00 AM");
  spin->SetSelStart(10);
  PlayDbspin(u"{UP}");
  Pump();
  EXPECT_EQ(spin->GetText(), u"11:30:00 PM");
  spin->SetSelStart(10);
  PlayDbspin(u"{DOWN}");
  Pump();
  EXPECT_EQ(spin->GetText(), u"11:30:00 AM");
  FormatSettings = saved;

  // A date and time keeps its time when the date steps, and its date when the time does.
  TkfDBSpinEdit* both = NewSpin(kfEdtDateTime);
  Focus(both);
  both->SetText(u"31.12.1999 23:59:59");
  both->SetSelStart(1);
  PlayDbspin(u"{UP}");
  Pump();
  EXPECT_EQ(both->GetText(), u"01.12.1999 23:59:59");
  both->SetSelStart(12);
  PlayDbspin(u"{UP}");
  Pump();
  EXPECT_EQ(both->GetText(), u"01.12.1999 00:59:59");
}

TEST_F(KfSpinEditTest, InAGridCellArrowsStepOnlyAPartlySelectedText) {
  struct Case {
    const char* name;
    bool selectAll;
    bool alt;
    const char16_t* text;
  } cases[] = {
      {"the whole text selected: the grid's key", true, false, u"4"},
      {"with Alt it steps", true, true, u"5"},
      {"a caret in the text steps", false, false, u"5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* grid = Make<TkfCustomDBGrid>();
    grid->SetBounds(0, 0, 300, 100);
    auto* spin = CreateComponent<TkfDBSpinEdit>(FForm);
    spin->SetParent(grid);
    spin->SetBounds(10, 10, 150, 22);
    static_cast<TComponent*>(spin)->Loaded();
    spin->SetText(u"4");
    Focus(spin);
    if (c.selectAll) spin->SelectAll();
    else spin->SetSelStart(1);
    if (c.alt) InjectKey(VK_MENU, true);
    PressKey(VK_UP);
    if (c.alt) InjectKey(VK_MENU, false);
    Pump();
    EXPECT_EQ(spin->GetText(), String(c.text));
    delete spin;
    delete grid;
  }
}

TEST_F(KfSpinEditTest, WithoutTheEditorOnlyTheButtonsAndArrowsChangeIt) {
  TkfDBSpinEdit* spin = NewSpin();
  spin->SetEditorEnabled(false);
  spin->SetText(u"4");
  Focus(spin);
  spin->SetSelStart(1);
  const unsigned beeps = MessageBeepCount();
  PlayDbspin(u"5{BS}{DEL}");
  Pump();
  EXPECT_EQ(spin->GetText(), u"4");
  EXPECT_EQ(MessageBeepCount() - beeps, 3u);
  PlayDbspin(u"{UP}");
  Pump();
  EXPECT_EQ(spin->GetText(), u"5");
  SetClipboardText(u"99");
  spin->SelectAll();
  spin->PasteFromClipboard();
  EXPECT_EQ(spin->GetText(), u"5") << "nothing is pasted";
}

TEST_F(KfSpinEditTest, BoundToAFieldAndRefusedWhenItIsReadOnly) {
  TkfDBSpinEdit* spin = NewSpin();
  spin->SetDataSource(FSource.get());
  spin->SetDataField(u"QTY");
  EXPECT_EQ(spin->GetText(), u"7");
  Focus(spin);
  PlayDbspin(u"{UP}{UP}");
  Focus(Other());
  FData->Post();
  EXPECT_EQ(FData->FieldByName(u"QTY")->GetAsInteger(), 9);

  // A read-only field refuses the step with a beep; the events still fire.
  FData->FieldByName(u"QTY")->SetReadOnly(true);
  int after = 0;
  spin->AfterUpClick = [&](TObject*) { ++after; };
  Focus(spin);
  const unsigned beeps = MessageBeepCount();
  PlayDbspin(u"{UP}");
  Pump();
  EXPECT_EQ(spin->GetText(), u"9");
  EXPECT_EQ(MessageBeepCount() - beeps, 1u);
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(spin->GetModified());
}

// A spin edit on a table the sqlite3 client made: the stepped number comes
// out of the table as the client reads it.
TEST_F(KfSpinEditTest, SQLiteTable) {
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("STOCK");
  const auto table = ClientTable(db, name, "ID INTEGER PRIMARY KEY, QTY INTEGER", "1, 41");
  TkfDBSpinEdit* spin = NewSpin();
  spin->SetDataSource(FSource.get());
  spin->SetDataField(u"QTY");
  spin->SetMaxValue(42);
  EXPECT_EQ(spin->GetText(), u"41");
  Focus(spin);
  PlayDbspin(u"{UP}{UP}{UP}");
  Focus(Other());
  table->Post();
  delete spin;
  FSource->SetDataSet(nullptr);
  table->Close();
  db.Database().Close();
  EXPECT_EQ(orv::test::RunClient(db, "SELECT QTY FROM " + StringToUtf8(name) + ";"), "42");
  db.Database().Open();
}

}  // namespace
