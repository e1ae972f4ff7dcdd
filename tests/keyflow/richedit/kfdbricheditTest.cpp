// The data-aware Keyflow rich edit: a blob shown when displayed, typing that
// starts an edit without reloading, the content written back on post, a
// blob that cannot be loaded, plain and wide text fields, keys and painting
// inside a grid, and a table the sqlite3 client made and reads back.
#include "keyflow/richedit/kfdbrichedit.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "keyflow/common/KFEditFrame.h"
#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/keyflow/richedit/KfRichEditTestSupport.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/support/TypedCharacters.h"

namespace {

// A memo whose content cannot be read, as with a blob too large for memory,
// as bytes or as text, until it is made readable.
class TUnreadableMemo : public TMemoField {
 public:
  using TMemoField::TMemoField;
  TBytes GetAsBytes() const override {
    if (Unreadable) throw EOutOfResources(u"Nicht genug Speicher");
    return TMemoField::GetAsBytes();
  }
  String GetAsString() const override {
    if (Unreadable) throw EOutOfResources(u"Nicht genug Speicher");
    return TMemoField::GetAsString();
  }
  bool Unreadable = true;
};

constexpr const char* kHelloRtf = "{\\rtf1 {\\b Hallo}}";

class KfDBRichEditTest : public KfRichEditTestBase {
 protected:
  void SetUp() override {
    KfRichEditTestBase::SetUp();
    FSource = std::make_unique<TDataSource>(nullptr);
  }
  void TearDown() override {
    KfRichEditTestBase::TearDown();
    FSource.reset();
    FData.reset();
  }
  // ID, NOTES of the given type and NAME, one row per entry of notes.
  void MemoryData(TFieldType notesType, const std::vector<std::string>& notes) {
    FData = std::make_unique<TMemoryDataSet>(nullptr);
    FData->FieldDefs().Add(u"ID", ftInteger);
    FData->FieldDefs().Add(u"NOTES", notesType);
    FData->FieldDefs().Add(u"NAME", ftString, 30);
    FData->Open();
    int id = 0;
    for (const std::string& n : notes) {
      FData->Append();
      FData->FieldByName(u"ID")->SetAsInteger(++id);
      if (notesType == ftWideMemo) FData->FieldByName(u"NOTES")->SetAsString(Utf8ToString(n));
      else FData->FieldByName(u"NOTES")->SetAsBytes(TBytes(n.begin(), n.end()));
      FData->FieldByName(u"NAME")->SetAsString(u"Jürgen");
      FData->Post();
    }
    FData->First();
    FSource->SetDataSet(FData.get());
  }
  TkfDBRichEdit* Bound(const String& field, bool autoDisplay = true, TWinControl* parent = nullptr) {
    auto* edit = CreateComponent<TkfDBRichEdit>(FForm);
    edit->SetAutoDisplay(autoDisplay);
    edit->SetParent(parent ? parent : FForm);
    edit->SetBounds(10, 10, 300, 80);
    edit->SetDataSource(FSource.get());
    edit->SetDataField(field);
    Pump();
    return edit;
  }
  TEdit* Other() {
    if (!FOther) {
      FOther = Make<TEdit>();
      FOther->SetBounds(10, 200, 100, 22);
    }
    return FOther;
  }
  // The text a fresh control shows for the bytes of a blob.
  String Reloaded(const std::string& rtf, bool* firstBold = nullptr) {
    auto edit = std::make_unique<TkfCustomRichEdit>(nullptr);
    LoadRtf(edit.get(), rtf);
    if (firstBold) {
      SelectRange(edit.get(), 0, 1);
      *firstBold = edit->GetSelAttributes()->GetStyle().Contains(fsBold);
    }
    return Plain(edit.get());
  }
  std::string NotesBytes() {
    const TBytes b = FData->FieldByName(u"NOTES")->GetAsBytes();
    return std::string(b.begin(), b.end());
  }
  void End(TkfDBRichEdit* edit) { edit->SetSelStart(edit->GetTextLen()); }

  std::unique_ptr<TMemoryDataSet> FData;
  std::unique_ptr<TDataSource> FSource;
  TEdit* FOther = nullptr;
};

TEST_F(KfDBRichEditTest, TypingStartsAnEditKeepsTheWindowAndPostWritesBack) {
  MemoryData(ftMemo, {kHelloRtf});
  TkfDBRichEdit* edit = Bound(u"NOTES");
  EXPECT_TRUE(edit->GetMemoLoaded());
  EXPECT_EQ(Plain(edit), u"Hallo");
  EXPECT_EQ(FData->GetState(), dsBrowse);
  Focus(edit);
  End(edit);
  Play(u" Welt");
  Pump();
  EXPECT_EQ(FData->GetState(), dsEdit);
  EXPECT_EQ(Plain(edit), u"Hallo Welt");
  Focus(Other());
  FData->Post();
  const std::string stored = NotesBytes();
  EXPECT_EQ(stored.rfind("{\\rtf", 0), 0u) << stored;
  bool bold = false;
  EXPECT_EQ(Reloaded(stored, &bold), u"Hallo Welt");
  EXPECT_TRUE(bold);
}

TEST_F(KfDBRichEditTest, ALongMemoTakesTypingWithoutALimit) {
  // 40 KB of text in a memo: without MaxLength nothing stops the typing.
  MemoryData(ftMemo, {"{\\rtf1 " + std::string(40000, 'a') + "}"});
  TkfDBRichEdit* edit = Bound(u"NOTES");
  ASSERT_EQ(edit->GetMaxLength(), 0);
  ASSERT_EQ(Plain(edit).size(), 40000u);
  Focus(edit);
  End(edit);
  Play(u"zz");
  Pump();
  EXPECT_EQ(FData->GetState(), dsEdit);
  Focus(Other());
  FData->Post();
  EXPECT_EQ(Reloaded(NotesBytes()), String(40000, u'a') + u"zz");
}

TEST_F(KfDBRichEditTest, EditingKeysStartAnEditAndMarkTheField) {
  struct Case {
    const char16_t* keys;
    const char16_t* text;
  };
  const Case cases[] = {
      {u"{BS}", u"Hall"},
      {u"{HOME}{DEL}", u"allo"},
      {u"{HOME}+{RIGHT}^{X}", u"allo"},
      {u"{HOME}^{V}", u"neuHallo"},
      {u"{ENTER}", u"Hallo\r\n"},
  };
  for (const Case& c : cases) {
    MemoryData(ftMemo, {kHelloRtf});
    TkfDBRichEdit* edit = Bound(u"NOTES");
    SetClipboardText(u"neu");
    Focus(edit);
    End(edit);
    Play(c.keys);
    Pump();
    EXPECT_EQ(FData->GetState(), dsEdit) << StringToUtf8(c.keys);
    EXPECT_TRUE(edit->GetDataLink()->GetModified()) << StringToUtf8(c.keys);
    edit->GetDataLink()->UpdateRecord();
    String expected = c.text;
    while (!expected.empty() && (expected.back() == u'\n' || expected.back() == u'\r')) expected.pop_back();
    EXPECT_EQ(Reloaded(NotesBytes()), expected) << StringToUtf8(c.keys);
    FData->Cancel();
    delete edit;
  }
}

TEST_F(KfDBRichEditTest, WithoutAutoDisplayTheLabelShowsUntilLoaded) {
  for (bool byDoubleClick : {false, true}) {
    MemoryData(ftMemo, {kHelloRtf});
    TkfDBRichEdit* edit = Bound(u"NOTES", false);
    EXPECT_EQ(Plain(edit), u"(NOTES)");
    EXPECT_FALSE(edit->GetMemoLoaded());
    Focus(edit);
    Play(u"x{DEL}");
    Pump();
    EXPECT_EQ(Plain(edit), u"(NOTES)");
    EXPECT_EQ(FData->GetState(), dsBrowse);
    if (byDoubleClick) DblClick(edit, 20, 10);
    else Play(u"{ENTER}");
    Pump();
    EXPECT_TRUE(edit->GetMemoLoaded()) << byDoubleClick;
    EXPECT_EQ(Plain(edit), u"Hallo") << byDoubleClick;
    EXPECT_EQ(FData->GetState(), dsBrowse) << byDoubleClick;
    delete edit;
  }
}

TEST_F(KfDBRichEditTest, NextRecordShowsItsContent) {
  MemoryData(ftMemo, {kHelloRtf, "{\\rtf1 Zweiter}", ""});
  TkfDBRichEdit* edit = Bound(u"NOTES");
  FData->Next();
  EXPECT_EQ(Plain(edit), u"Zweiter");
  FData->Next();
  EXPECT_EQ(Plain(edit), u"");
  EXPECT_FALSE(edit->GetModified());
}

TEST_F(KfDBRichEditTest, EscapeBringsTheFieldBack) {
  MemoryData(ftMemo, {kHelloRtf});
  TkfDBRichEdit* edit = Bound(u"NOTES");
  Focus(edit);
  End(edit);
  Play(u"xy");
  Pump();
  ASSERT_EQ(Plain(edit), u"Halloxy");
  Play(u"{ESC}");
  Pump();
  EXPECT_EQ(Plain(edit), u"Hallo");
  EXPECT_FALSE(edit->GetDataLink()->GetModified());
}

// A new parent makes a new window: the field's content comes back, not a copy of the old window.
TEST_F(KfDBRichEditTest, NewParentShowsTheFieldAgain) {
  MemoryData(ftMemo, {kHelloRtf});
  TkfDBRichEdit* edit = Bound(u"NOTES");
  auto* panel = Make<TPanel>();
  panel->SetBounds(0, 100, 380, 100);
  edit->SetParent(panel);
  Pump();
  EXPECT_EQ(Plain(edit), u"Hallo");
  EXPECT_TRUE(edit->GetMemoLoaded());
  EXPECT_FALSE(edit->GetModified());
}

TEST_F(KfDBRichEditTest, FailingPostOnExitKeepsTheFocus) {
  MemoryData(ftMemo, {kHelloRtf});
  TkfDBRichEdit* edit = Bound(u"NOTES");
  FData->FieldByName(u"NOTES")->OnValidate = [](TField*) { throw EDatabaseError(u"abgelehnt"); };
  Focus(edit);
  End(edit);
  Play(u"!");
  Pump();
  std::vector<String> shown;
  Application->OnException = [&](TObject*, const Exception& e) { shown.push_back(e.Message()); };
  Focus(Other());
  Application->OnException = nullptr;
  EXPECT_EQ(shown, std::vector<String>{u"abgelehnt"});
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(FData->GetState(), dsEdit);
  FData->FieldByName(u"NOTES")->OnValidate = nullptr;
}

TEST_F(KfDBRichEditTest, BlobStartComesInFormattedAndLeavesTheFieldToLoad) {
  MemoryData(ftMemo, {"{\\rtf1 {\\i schr\\'e4g} gerade}"});
  auto* edit = CreateComponent<TkfDBRichEdit>(FForm);
  edit->SetParent(FForm);
  edit->LoadBlobStart(FData->FieldByName(u"NOTES"), 1);
  EXPECT_EQ(Plain(edit), u"schräg gerade");
  SelectRange(edit, 0, 1);
  EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsItalic));
  EXPECT_FALSE(edit->GetPlainText());
  EXPECT_FALSE(edit->GetMemoLoaded());
}

// Content that could not be loaded must never be posted over the field.
TEST_F(KfDBRichEditTest, ABlobThatFailsToLoadLeavesTheControlReadOnly) {
  FData = std::make_unique<TMemoryDataSet>(nullptr);
  auto* id = new TIntegerField(FData.get());
  id->SetFieldName(u"ID");
  id->SetDataSet(FData.get());
  auto* notes = new TUnreadableMemo(FData.get());
  notes->SetFieldName(u"NOTES");
  notes->SetDataSet(FData.get());
  FData->Open();
  FData->Append();
  id->SetAsInteger(1);
  notes->SetAsString(u"{\\rtf1 wertvoll}");
  FData->Post();
  FSource->SetDataSet(FData.get());
  TkfDBRichEdit* edit = Bound(u"NOTES");
  EXPECT_EQ(Plain(edit), u"(Nicht genug Speicher)");
  EXPECT_TRUE(edit->GetLoadFailed());
  EXPECT_TRUE(edit->GetReadOnly());
  Focus(edit);
  Play(u"x{BS}{DEL}");
  Pump();
  Focus(Other());
  EXPECT_EQ(FData->GetState(), dsBrowse);
  // An edit started elsewhere does not take the control's text either.
  FData->Edit();
  FData->Post();
  notes->Unreadable = false;
  EXPECT_EQ(notes->GetAsString(), u"{\\rtf1 wertvoll}");
}

TEST_F(KfDBRichEditTest, TextFieldsRoundTrip) {
  struct Case {
    TFieldType type;
    const char16_t* field;
    const char16_t* typed;
    const char16_t* stored;
  };
  const Case cases[] = {
      {ftString, u"NAME", u" Öß", u"Jürgen Öß"},
      {ftWideMemo, u"NOTES", u" 😀", u"Grüße 😀"},
  };
  for (const Case& c : cases) {
    MemoryData(c.type == ftWideMemo ? ftWideMemo : ftMemo, {"Grüße"});
    TkfDBRichEdit* edit = Bound(c.field);
    Focus(edit);
    End(edit);
    TypeText(c.typed);
    Pump();
    Focus(Other());
    FData->Post();
    const String stored = FData->FieldByName(c.field)->GetAsString();
    if (c.type == ftString) {
      EXPECT_EQ(stored, c.stored);
    } else {
      // A wide memo keeps the rich text as text.
      EXPECT_EQ(Reloaded(StringToUtf8(stored)), c.stored) << StringToUtf8(stored);
    }
    FData->First();
    EXPECT_EQ(Plain(edit), c.stored);
    delete edit;
  }
}

// Every printable character typed into the rich edit of a text memo is its
// text; the record stays where it is, and the memo takes them all.
TEST_F(KfDBRichEditTest, EveryCharacterTypedIsTheTextOfTheField) {
  MemoryData(ftWideMemo, {"eins", "zwei"});
  FData->Last();
  TkfDBRichEdit* edit = Bound(u"NOTES");
  Focus(edit);
  for (const String& t : TypedCharacters()) {
    SCOPED_TRACE(StringToUtf8(t));
    edit->SelectAll();
    TypeText(t + u"q");
    Pump();
    EXPECT_EQ(StringToUtf8(Plain(edit)), StringToUtf8(t + u"q"));
    EXPECT_EQ(FData->GetRecNo(), 2);
    EXPECT_EQ(FData->GetRecordCount(), 2);
  }
  edit->SelectAll();
  TypeText(AllTypedCharacters());
  Focus(Other());
  FData->Post();
  EXPECT_EQ(FData->GetRecordCount(), 2);
  EXPECT_EQ(Reloaded(StringToUtf8(FData->FieldByName(u"NOTES")->GetAsString())), AllTypedCharacters());
}

TEST_F(KfDBRichEditTest, CharactersTheFieldRefusesBeepAndStayOut) {
  MemoryData(ftMemo, {kHelloRtf});
  TkfDBRichEdit* edit = Bound(u"ID");
  EXPECT_EQ(Plain(edit), u"1");
  Focus(edit);
  End(edit);
  const unsigned beeps = MessageBeepCount();
  Play(u"2x3");
  Pump();
  EXPECT_EQ(Plain(edit), u"123");
  EXPECT_EQ(MessageBeepCount() - beeps, 1u);
  Focus(Other());
  FData->Post();
  EXPECT_EQ(FData->FieldByName(u"ID")->GetAsInteger(), 123);
}

TEST_F(KfDBRichEditTest, FrameColourWhileNotFocused) {
  MemoryData(ftMemo, {kHelloRtf});
  auto* edit = CreateComponent<TkfDBRichEdit>(FForm);
  edit->GetFrame()->SetEnabled(true);
  edit->GetFrame()->NonFocusColor = clYellow;
  edit->SetParent(FForm);
  edit->SetBounds(10, 10, 300, 80);
  edit->SetDataSource(FSource.get());
  edit->SetDataField(u"NOTES");
  Pump();
  EXPECT_EQ(edit->GetColor(), clYellow);
  Focus(edit);
  EXPECT_EQ(edit->GetColor(), clWindow);
  Focus(Other());
  EXPECT_EQ(edit->GetColor(), clYellow);
  // A new window while unfocused keeps the colour to come back to.
  edit->RecreateWnd();
  Pump();
  Focus(edit);
  EXPECT_EQ(edit->GetColor(), clWindow);
}

// ---- breaks the editing took away

// A document with a page break before its second paragraph and a section
// break before its third; taking away the marks between "eins" and "drei"
// takes both breaks away.
constexpr const char* kBreaksRtf = "{\\rtf1 eins\\par\\page zwei\\par\\sect drei\\par}";

// Whether rich text holds a page or section break.
bool HasBreakWord(const std::string& rtf) { return std::regex_search(rtf, std::regex(R"(\\(page|sect)(?![a-z]))")); }

// The post of a record whose editing took breaks away asks first, with
// their count, as does leaving the control: "no" refuses the post (the
// field keeps its content, the record stays in edit, the text stays as
// edited) or keeps the focus, "yes" stores the text without them. A post that lost none asks nothing, and a control off the
// screen, edited by its program, stores without asking.
TEST_F(KfDBRichEditTest, APostThatLosesBreaksAsksFirst) {
  std::vector<String> asked;
  int answer = mrNo;
  SetModalAnswerer([&](const TModalRequest& r) {
    asked.push_back(r.Text);
    return answer;
  });
  struct Unset {
    ~Unset() { SetModalAnswerer(nullptr); }
  } unset;

  MemoryData(ftMemo, {kBreaksRtf, kBreaksRtf, kBreaksRtf});
  TkfDBRichEdit* edit = Bound(u"NOTES");
  ASSERT_EQ(Plain(edit), u"eins\r\nzwei\r\ndrei");
  Focus(edit);
  SelectRange(edit, 4, 10);
  Play(u"{DEL}");
  Pump();
  ASSERT_EQ(Plain(edit), u"einsdrei");
  ASSERT_EQ(FData->GetState(), dsEdit);
  // Leaving the control writes the field: refused, the focus stays.
  Focus(Other());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(u"took away 2 section or page break(s)"), String::npos) << StringToUtf8(asked[0]);
  EXPECT_TRUE(edit->Focused());
  EXPECT_THROW(FData->Post(), EAbort);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(FData->GetState(), dsEdit);
  EXPECT_EQ(NotesBytes(), kBreaksRtf);
  EXPECT_EQ(Plain(edit), u"einsdrei");

  answer = mrYes;
  FData->Post();
  EXPECT_EQ(asked.size(), 3u);
  EXPECT_EQ(FData->GetState(), dsBrowse);
  EXPECT_EQ(Reloaded(NotesBytes()), u"einsdrei");
  EXPECT_FALSE(HasBreakWord(NotesBytes())) << NotesBytes();

  // Typing that keeps the breaks.
  asked.clear();
  FData->Next();
  Pump();
  ASSERT_EQ(Plain(edit), u"eins\r\nzwei\r\ndrei");
  End(edit);
  Play(u"!");
  Pump();
  FData->Post();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Reloaded(NotesBytes()), u"eins\r\nzwei\r\ndrei!");
  EXPECT_TRUE(HasBreakWord(NotesBytes())) << NotesBytes();

  // A hidden control whose program took the breaks away.
  FData->Next();
  Pump();
  ASSERT_EQ(Plain(edit), u"eins\r\nzwei\r\ndrei");
  Focus(Other());
  FData->Edit();
  edit->SetVisible(false);
  SelectRange(edit, 4, 10);
  edit->SetSelText(String());
  ASSERT_EQ(Plain(edit), u"einsdrei");
  ASSERT_TRUE(edit->GetModified());
  FData->Post();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Reloaded(NotesBytes()), u"einsdrei");
}

// ---- grids

class KfDBRichEditGridTest : public KfDBRichEditTest {
 protected:
  TkfDBRichEdit* InGrid(bool wantNavigationKeys) {
    grid = Make<TkfDBGrid>();
    grid->SetBounds(10, 10, 360, 200);
    TkfDBRichEdit* edit = Bound(u"NOTES", true, grid);
    edit->SetBounds(20, 20, 200, 40);
    edit->SetWantNavigationKeys(wantNavigationKeys);
    Focus(edit);
    return edit;
  }
  TkfDBGrid* grid = nullptr;
};

TEST_F(KfDBRichEditGridTest, NavigationKeysGoToTheGrid) {
  struct Case {
    const char16_t* keys;
    bool wantNavigationKeys;
    WORD toGrid;  // 0: the key stays in the control
  };
  const Case cases[] = {
      {u"{UP}", false, VK_UP},     {u"{PGDN}", false, VK_NEXT}, {u"{UP}", true, 0},
      {u"!{UP}", false, 0},        {u"^{HOME}", false, VK_HOME}, {u"{HOME}", false, 0},
      {u"{ESC}", false, VK_ESCAPE},
  };
  for (const Case& c : cases) {
    MemoryData(ftMemo, {kHelloRtf});
    TkfDBRichEdit* edit = InGrid(c.wantNavigationKeys);
    Play(c.keys);
    Pump();
    if (c.toGrid) {
      EXPECT_EQ(grid->Keys, std::vector<WORD>{c.toGrid}) << StringToUtf8(c.keys);
      EXPECT_TRUE(grid->Focused()) << StringToUtf8(c.keys);
    } else {
      EXPECT_TRUE(grid->Keys.empty()) << StringToUtf8(c.keys) << " " << c.wantNavigationKeys;
    }
    delete edit;
    delete grid;
  }
}

// The grid paints other rows through the control: the field's content, not the window's.
TEST_F(KfDBRichEditGridTest, PaintedAsACellItShowsTheField) {
  MemoryData(ftMemo, {"{\\rtf1 WWWWWWWWWWWWWWWWWWWWWWWW}"});
  grid = Make<TkfDBGrid>();
  grid->SetBounds(10, 10, 360, 200);
  TkfDBRichEdit* edit = Bound(u"NOTES", false, grid);
  edit->SetBounds(20, 20, 300, 30);
  ASSERT_EQ(Plain(edit), u"(NOTES)");
  auto inkRight = [&](HDC dc, int w, int h) {
    int right = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((GetPixel(dc, x, y) & 0xFFFFFF) != 0xFFFFFF) right = std::max(right, x);
    return right;
  };
  TBitmap cell;
  cell.SetWidth(300);
  cell.SetHeight(30);
  HDC dc = cell.GetCanvas()->GetHandle();
  cell.GetCanvas()->GetBrush()->SetColor(clWhite);
  cell.GetCanvas()->FillRect(TRect{0, 0, 300, 30});
  edit->SetControlState(edit->GetControlState() + TControlState{csPaintCopy});
  SendMessage(edit->GetHandle(), WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  edit->SetControlState(edit->GetControlState() - TControlState{csPaintCopy});
  // Twenty-four capital W reach far beyond what "(NOTES)" would cover.
  EXPECT_GT(inkRight(dc, 300, 30), 150);
  // The window itself is untouched.
  EXPECT_EQ(Plain(edit), u"(NOTES)");
}

// ---- a table other programs made and read

TEST_F(KfDBRichEditTest, SQLiteBlobsFromOurWriterAndOthers) {
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("RICHNOTES");
  const std::string table = StringToUtf8(name);
  // Rich text as this system writes it, and as another program writes
  // umlauts (code page escapes) and an emoji (a surrogate pair of \u).
  auto writer = std::make_unique<TkfCustomRichEdit>(nullptr);
  LoadRtf(writer.get(), "{\\rtf1 {\\b Gr\\u252?\\u223?e} \\u-10179?\\u-8704?}");
  const std::string ours = writer->GetRTFText();
  writer.reset();
  const std::string others =
      "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 \\'c4rger \\'fcber \\u-10179?\\u-8704? Stra\\'dfe\\par}";
  db.Database().Close();
  orv::test::RunClient(db, "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, NOTES BLOB); INSERT INTO " + table +
                               " VALUES (1, X'" + orv::test::HexOf(ours) + "'), (2, X'" + orv::test::HexOf(others) +
                               "');");
  db.Database().Open();
  auto data = std::make_unique<TTable>(nullptr);
  data->SetDatabaseName(u"TESTDB");
  data->SetTableName(name);
  data->Open();
  FSource->SetDataSet(data.get());
  TkfDBRichEdit* edit = Bound(u"NOTES");
  EXPECT_EQ(Plain(edit), u"Grüße 😀");
  SelectRange(edit, 0, 1);
  EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsBold));
  data->Next();
  EXPECT_EQ(Plain(edit), u"Ärger über 😀 Straße");
  Focus(edit);
  End(edit);
  TypeText(u" 🎉 Öl");
  Pump();
  Focus(Other());
  data->Post();
  delete edit;
  FSource->SetDataSet(nullptr);
  data->Close();
  db.Database().Close();
  // The client sees rich text, 7-bit clean, that reads back as typed.
  const std::string hex = orv::test::RunClient(db, "SELECT HEX(NOTES) FROM " + table + " WHERE ID = 2;");
  std::string stored;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    stored += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  EXPECT_EQ(stored.rfind("{\\rtf", 0), 0u) << stored;
  EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }));
  EXPECT_EQ(Reloaded(stored), u"Ärger über 😀 Straße 🎉 Öl");
  db.Database().Open();
}

// Text the sqlite3 client stored in a memo (TEXT) or wide memo (NTEXT)
// column, plain or rich, comes in with every character (also characters
// rich text in another code page holds as text); a post that changed
// nothing leaves it as it was, and typed text goes back with it.
TEST_F(KfDBRichEditTest, SQLiteTextInEveryScriptComesAndGoesWhole) {
  const std::string text = "Grüße 😀 Съешь 日本 Zażółć";
  for (const char* type : {"TEXT", "NTEXT"}) {
    SCOPED_TRACE(type);
    orv::test::TTestDatabase db("sqlite");
    const String name = db.Table("TEXTNOTES");
    const std::string table = StringToUtf8(name);
    db.Database().Close();
    orv::test::RunClient(db, "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, NOTES " + type + "); INSERT INTO " +
                                 table + " VALUES (1, '" + text + "'), (2, '{\\rtf1 {\\b " + text + "} Ölçü}'), " +
                                 "(3, '{\\rtf1\\ansi\\ansicpg1251 € ó \\''d1\\''fa\\''e5\\''f8\\''fc}');");
    db.Database().Open();
    std::unique_ptr<TTable> data = orv::test::OpenTestTable(name);
    FSource->SetDataSet(data.get());
    TkfDBRichEdit* edit = Bound(u"NOTES");
    EXPECT_EQ(Plain(edit), Utf8ToString(text));
    data->Edit();
    data->Post();
    data->Next();
    EXPECT_EQ(Plain(edit), Utf8ToString(text + " Ölçü"));
    SelectRange(edit, 0, 1);
    EXPECT_TRUE(edit->GetSelAttributes()->GetStyle().Contains(fsBold));
    data->Next();
    EXPECT_EQ(Plain(edit), u"€ ó Съешь");
    Focus(edit);
    End(edit);
    TypeText(u" ž");
    Pump();
    Focus(Other());
    data->Post();
    data->First();
    Focus(edit);
    End(edit);
    TypeText(u" Öl 🎉");
    Pump();
    Focus(Other());
    data->Post();
    delete edit;
    FSource->SetDataSet(nullptr);
    data->Close();
    db.Database().Close();
    const std::string select = "SELECT NOTES FROM " + table + " WHERE ID = ";
    EXPECT_EQ(Reloaded(orv::test::RunClient(db, select + "1;")), Utf8ToString(text + " Öl 🎉"));
    EXPECT_EQ(orv::test::RunClient(db, select + "2;"), "{\\rtf1 {\\b " + text + "} Ölçü}");
    EXPECT_EQ(Reloaded(orv::test::RunClient(db, select + "3;")), u"€ ó Съешь ž");
    db.Database().Open();
  }
}

}  // namespace
