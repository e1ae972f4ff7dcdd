// The incremental search edit: the record each kind of dataset lands on,
// checked against the sqlite3 client's own seek; the search delay on the
// platform clock; completing the typed text; several search fields; the
// case rule; the application's own search; the warnings.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "keyflow/common/Kftable.h"
#include "keyflow/lookup/Kfkeycb.h"
#include "platform/data/DBTables.h"
#include "platform/data/DBConsts.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "tests/keyflow/lookup/KfLookupTestSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"

ORV_COMPONENT_IMPL(TClientDataSet, TMemoryDataSet)

// A query class of the Keyflow kind as the search edit sees it: its named
// variables and its answer which fields an index searches, in either case
// rule, or an error.
class TkfQuery : public TClientDataSet {
  ORV_CLASS(TkfQuery, TClientDataSet)

 public:
  explicit TkfQuery(TComponent* AOwner) : TClientDataSet(AOwner) {}
  Variant GetVariable(const String& name) {
    if (name == u"IsLiveQuery") return Live;
    if (name == u"IsParameterizedQuery") return Parameterized;
    return Variant::Unassigned();
  }
  bool MethodIsValidIndexField(const String& fieldName, bool caseSensitive) {
    if (Raises) throw EDatabaseError(u"no index information");
    return caseSensitive ? CaseSensitiveIndex : CaseInsensitiveIndex;
  }
  bool Live = false, Parameterized = false, CaseInsensitiveIndex = false, CaseSensitiveIndex = false, Raises = false;
};

ORV_COMPONENT_IMPL_PUBLISHED(TkfQuery, TClientDataSet) {
  p.Method<std::function<Variant(const String&)>>("GetVariable", &TkfQuery::GetVariable)
      .Method<std::function<bool(const String&, bool)>>("MethodIsValidIndexField", &TkfQuery::MethodIsValidIndexField);
}

namespace {

using orv::test::kPeople;

enum class TKind { Table, KeyflowTable, Query, ClientDataSet };

const char* KindName(TKind kind) {
  switch (kind) {
    case TKind::Table: return "TTable";
    case TKind::KeyflowTable: return "TkfTable";
    case TKind::Query: return "TQuery";
    case TKind::ClientDataSet: return "TClientDataSet";
  }
  return "";
}

class IncrementalSearchTest : public VclTest {
 protected:
  void SetUp() override {
    VclTest::SetUp();
    FFile = orv::test::MakePeopleFile(::testing::UnitTest::GetInstance()->current_test_info()->name());
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
    FSource = std::make_unique<TDataSource>(nullptr);
  }
  void TearDown() override {
    FEdit.reset();
    FSource.reset();
    FDataSet.reset();
    SetModalAnswerer(nullptr);
    std::filesystem::remove(FFile);
    VclTest::TearDown();
  }

  // The people as a dataset of the kind, ordered by name, behind the edit's data source.
  TDataSet* Open(TKind kind, const String& indexName = u"BYNAME") {
    switch (kind) {
      case TKind::Table:
      case TKind::KeyflowTable: {
        std::unique_ptr<TTable> t =
            kind == TKind::Table ? std::make_unique<TTable>(nullptr) : std::make_unique<TkfTable>(nullptr);
        t->SetName(u"People");
        t->SetDatabaseName(Utf8ToString(FFile));
        t->SetTableName(u"PEOPLE");
        t->SetIndexName(indexName);
        FDataSet = std::move(t);
        break;
      }
      case TKind::Query: {
        auto q = std::make_unique<TQuery>(nullptr);
        q->SetDatabaseName(Utf8ToString(FFile));
        q->SQL()->SetText(u"SELECT * FROM PEOPLE ORDER BY NAME COLLATE NOCASE");
        FDataSet = std::move(q);
        break;
      }
      case TKind::ClientDataSet: {
        auto c = std::make_unique<TClientDataSet>(nullptr);
        orv::test::FillClientDataSet(*c);
        c->SetIndexFieldNames(u"NAME");
        FDataSet = std::move(c);
        break;
      }
    }
    FDataSet->Open();
    FSource->SetDataSet(FDataSet.get());
    return FDataSet.get();
  }

  // An edit on a shown form, searching the data source; searches counted with their answers.
  TkfIncrementalSearch* Edit() {
    if (FEdit) return FEdit.get();
    TForm* form = ShownForm();
    FEdit.reset(PutOn<TkfIncrementalSearch>(form, 10, 10, 150, 21));
    FEdit->SetName(u"Search1");
    FEdit->SetDataSource(FSource.get());
    FEdit->OnAfterSearch = [this](TkfIncrementalSearch*, bool found) { Answers.push_back(found); };
    return FEdit.get();
  }

  // Searches for the text at once; the ID of the record reached when found, else 0.
  int Search(const String& text) {
    Edit()->SetText(text);
    Edit()->FindValue();
    if (Answers.empty() || !Answers.back()) return 0;
    return FDataSet->FieldByName(u"ID")->GetAsInteger();
  }

  int Id() const { return FDataSet->FieldByName(u"ID")->GetAsInteger(); }

  std::string FFile;
  std::unique_ptr<TDataSource> FSource;
  std::unique_ptr<TDataSet> FDataSet;
  std::unique_ptr<TkfIncrementalSearch> FEdit;
  std::vector<String> Messages;
  std::vector<bool> Answers;
};

// Every road lands where the client's seek on the name lands, or reports
// nothing found where no name begins with the text.
TEST_F(IncrementalSearchTest, EachKindOfDataSetLandsWhereTheClientsSeekDoes) {
  const char* const texts[] = {"a", "ad", "Adl", "Sch", "schu", "Mü", "Müß", "Ö", "😀", "😀 L", "Smi", "x", "zz"};
  for (TKind kind : {TKind::Table, TKind::KeyflowTable, TKind::Query, TKind::ClientDataSet}) {
    SCOPED_TRACE(KindName(kind));
    Open(kind);
    // A query has no index to tell the field: it is named.
    Edit()->SetSearchField(kind == TKind::Query ? u"NAME" : u"");
    for (const char* text : texts) {
      SCOPED_TRACE(text);
      Answers.clear();
      const int expected = orv::test::SqliteSeek(FFile, text);
      EXPECT_EQ(Search(Utf8ToString(text)), expected);
      ASSERT_EQ(Answers.size(), 1u);
      EXPECT_EQ(Answers[0], expected != 0);
    }
    FEdit.reset();
    FSource->SetDataSet(nullptr);
  }
  EXPECT_TRUE(Messages.empty());
}

// Letters beyond Latin-1 typed into the edit come as characters without a
// key release; each is searched after the delay and lands on the record the
// client's ordered search on the case-insensitive index finds when that name
// begins with the text once case-folded in every script (as Python folds
// it), else on the first record in the index's order that does.
TEST_F(IncrementalSearchTest, TypedCyrillicAndPolishLettersLandWhereTheClientsSeekDoes) {
  ASSERT_EQ(orv::test::Sqlite3(FFile,
                               "INSERT INTO PEOPLE VALUES (14,'Жуков','Москва'),(15,'жук','Омск'),"
                               "(16,'Łukasz','Kraków'),(17,'Żak','Łódź');"),
            "");
  Open(TKind::KeyflowTable);
  for (const char* text : {"Ж", "жу", "ł", "Ż", "жа", "Łu", "ЖУК"}) {
    SCOPED_TRACE(text);
    const int expected = orv::test::ClientSearchId(FFile, "PEOPLE", text);
    FEdit.reset();
    FDataSet->First();
    Answers.clear();
    Edit()->SetFocus();
    TypeText(Utf8ToString(text));
    Pump();
    FClock.Advance(1000);
    Pump();
    ASSERT_EQ(Answers.size(), 1u);
    EXPECT_EQ(Answers[0], expected != 0);
    if (expected) {
      EXPECT_EQ(Id(), expected);
    }
  }
  EXPECT_TRUE(Messages.empty());
}

// Case folding reaches letters beyond ASCII: a lower-case umlaut finds its capital.
TEST_F(IncrementalSearchTest, UmlautsMatchTheirOtherCase) {
  for (TKind kind : {TKind::Table, TKind::KeyflowTable, TKind::ClientDataSet}) {
    SCOPED_TRACE(KindName(kind));
    Open(kind);
    EXPECT_EQ(Search(u"öz"), 11);
    EXPECT_EQ(Search(u"MÜSS"), 0);
    EXPECT_EQ(Search(u"MÜß"), 6);
    FEdit.reset();
    FSource->SetDataSet(nullptr);
  }
}

TEST_F(IncrementalSearchTest, AnEmptyTextOnANonEngineDataSetGoesToTheFirstRecordWithoutAnAnswer) {
  Open(TKind::ClientDataSet);
  EXPECT_EQ(Search(u"Z"), 10);
  Answers.clear();
  Edit()->SetText(String());
  Edit()->FindValue();
  EXPECT_TRUE(Answers.empty());
  EXPECT_EQ(FDataSet->FieldByName(u"NAME")->GetAsString(), u"adams");
}

// The delay runs from the last key: 200 ms, 100 ms on a local Keyflow
// table, or the SearchDelay set.
TEST_F(IncrementalSearchTest, TheSearchRunsTheDelayAfterTheLastKey) {
  struct Case {
    TKind Kind;
    int SearchDelay;
    int Delay;
  } cases[] = {
      {TKind::Table, 0, 200},
      {TKind::KeyflowTable, 0, 100},
      {TKind::KeyflowTable, 500, 500},
      {TKind::ClientDataSet, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.Kind)) + " " + std::to_string(c.SearchDelay));
    Open(c.Kind);
    Edit()->SetSearchDelay(c.SearchDelay);
    Edit()->SetFocus();
    Answers.clear();
    TypeText(u"s");
    Pump();
    FClock.Advance(c.Delay / 2);
    Pump();
    // A second key starts the delay again.
    TypeText(u"c");
    Pump();
    FClock.Advance(c.Delay - 1);
    Pump();
    EXPECT_TRUE(Answers.empty());
    FClock.Advance(1);
    Pump();
    ASSERT_EQ(Answers.size(), 1u);
    EXPECT_TRUE(Answers[0]);
    EXPECT_EQ(Id(), 7);
    EXPECT_FALSE(Edit()->GetDelayTimer()->GetEnabled());
    FEdit.reset();
    FSource->SetDataSet(nullptr);
  }
}

TEST_F(IncrementalSearchTest, TypingBackToTheLastSearchedTextSearchesNothing) {
  Open(TKind::KeyflowTable);
  Edit()->SetFocus();
  TypeText(u"sm");
  Pump();
  FClock.Advance(100);
  Pump();
  ASSERT_EQ(Answers.size(), 1u);
  PressKey(VK_BACK);
  TypeText(u"m");
  Pump();
  FClock.Advance(1000);
  Pump();
  EXPECT_EQ(Answers.size(), 1u);
  // Clear forgets the last text: the same letters search again.
  Edit()->Clear();
  TypeText(u"sm");
  Pump();
  FClock.Advance(100);
  Pump();
  EXPECT_EQ(Answers.size(), 2u);
}

// The found name completes the text, its rest selected; taking letters
// back searches nothing, and emptying the edit shows a narrowed table whole again.
TEST_F(IncrementalSearchTest, MatchTextCompletesAndTakingItBackCancelsTheNarrowing) {
  auto* t = static_cast<TkfTable*>(Open(TKind::KeyflowTable));
  t->SetNarrowSearch(true);
  TkfIncrementalSearch* e = Edit();
  e->SetShowMatchText(true);
  e->SetFocus();
  TypeText(u"smi");
  Pump();
  FClock.Advance(100);
  Pump();
  ASSERT_EQ(Answers.size(), 1u);
  EXPECT_EQ(e->GetText(), u"Smith");
  EXPECT_EQ(e->GetSelStart(), 3);
  EXPECT_EQ(e->GetSelLength(), 2);
  EXPECT_EQ(t->GetRecordCount(), 1);
  PressKey(VK_BACK);
  Pump();
  FClock.Advance(1000);
  Pump();
  EXPECT_EQ(e->GetText(), u"Smi");
  EXPECT_EQ(Answers.size(), 1u);
  EXPECT_EQ(t->GetRecordCount(), 1);
  for (int i = 0; i < 3; ++i) PressKey(VK_BACK);
  Pump();
  EXPECT_EQ(e->GetText(), u"");
  EXPECT_EQ(t->GetRecordCount(), static_cast<int>(kPeople.size()));
  EXPECT_EQ(Answers.size(), 1u);
}

TEST_F(IncrementalSearchTest, SeveralSearchFieldsLocateOnEachPartially) {
  Open(TKind::KeyflowTable, u"BYCITY");
  Edit()->SetSearchField(u"CITY;NAME");
  EXPECT_EQ(Search(u"berl;Z"), 10);
  EXPECT_EQ(Search(u"Köln;Sch"), 8);
  EXPECT_EQ(Search(u"Köln;X"), 0);
  // With ShowMatchText the completed text holds both fields.
  Edit()->SetShowMatchText(true);
  EXPECT_EQ(Search(u"ham;sch"), 7);
  EXPECT_EQ(Edit()->GetText(), u"Hamburg;Schmidt");
}

// The index's case rule applies unless the edit's rule says otherwise.
TEST_F(IncrementalSearchTest, CaseSensitivityOverridesTheIndex) {
  struct Case {
    TkfSearchCaseSensitivity Rule;
    const char16_t* Text;
    int Id;
  } cases[] = {
      {kfcsAutoDetect, u"adl", 1},       {kfcsCaseSensitive, u"adl", 0},   {kfcsCaseSensitive, u"Adl", 1},
      {kfcsCaseSensitive, u"ada", 13},   {kfcsCaseInsensitive, u"ADA", 13}, {kfcsCaseSensitive, u"ADA", 0},
  };
  for (TKind kind : {TKind::Table, TKind::ClientDataSet}) {
    SCOPED_TRACE(KindName(kind));
    Open(kind);
    for (const Case& c : cases) {
      SCOPED_TRACE(StringToUtf8(c.Text));
      Edit()->SetCaseSensitivity(c.Rule);
      EXPECT_EQ(Search(c.Text), c.Id);
    }
    FEdit.reset();
    FSource->SetDataSet(nullptr);
  }
}

// An application's handler replaces the search; a text too long for the
// field reaches it cut to the field's size.
TEST_F(IncrementalSearchTest, TheApplicationsSearchReplacesTheBuiltInOne) {
  Open(TKind::Table);
  struct Call {
    TObject* Sender;
    TDataSet* Table;
    String Field, Value;
    bool PerformLookup;
  };
  std::vector<Call> calls;
  Edit()->OnPerformCustomSearch = [&](TObject* sender, TDataSet* table, const String& field, const String& value,
                                      bool performLookup, bool& found) {
    calls.push_back({sender, table, field, value, performLookup});
    found = true;
  };
  const int before = Id();
  Edit()->SetSearchField(u"CITY");
  EXPECT_EQ(Search(u"Berlin-Charlottenburg-Wilmersdorf"), before);
  Edit()->SetSearchField(u"");
  Search(u"12");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Sender, Edit());
  EXPECT_EQ(calls[0].Table, FDataSet.get());
  EXPECT_EQ(calls[0].Field, u"CITY");
  EXPECT_EQ(calls[0].Value, u"Berlin-Charlottenbur");
  EXPECT_FALSE(calls[0].PerformLookup);
  EXPECT_EQ(calls[1].Field, u"ID");
  EXPECT_EQ(calls[1].Value, u"12");
  EXPECT_EQ(Answers, (std::vector<bool>{true, true}));
}

// A picture mask of the edit, or of the searched field, refuses what it does not allow.
TEST_F(IncrementalSearchTest, APictureMaskRefusesKeysItDoesNotAllow) {
  auto* t = static_cast<TkfTable*>(Open(TKind::KeyflowTable, u"BYCITY"));
  t->GetPictureMasks()->SetText(u"CITY\t&*?\tF\tT");
  TkfIncrementalSearch* e = Edit();
  e->SetFocus();
  e->SetPictureMask(u"###");
  TypeText(u"1a2");
  Pump();
  EXPECT_EQ(e->GetText(), u"12");
  e->Clear();
  e->SetPictureMask(u"");
  e->SetPictureMaskFromField(true);
  TypeText(u"köln");
  Pump();
  EXPECT_EQ(e->GetText(), u"Köln");
}

// A Keyflow query searches by Locate in the case rule of the index it has
// for the field, or reads its records when it has none, is live and
// parameterized, or cannot tell.
TEST_F(IncrementalSearchTest, AKeyflowQueryLocatesAsItsIndexAllows) {
  struct Case {
    const char* What;
    bool Live, Parameterized, CaseInsensitiveIndex, CaseSensitiveIndex, Raises;
    const char16_t* Text;
    int Id;
  } cases[] = {
      {"case-insensitive index", false, false, true, true, false, u"ADA", 13},
      {"case-sensitive index", false, false, false, true, false, u"ADA", 0},
      {"case-sensitive index, same case", false, false, false, true, false, u"ada", 13},
      {"no index", false, false, false, false, false, u"ADA", 13},
      {"live and parameterized", true, true, false, true, false, u"ADA", 13},
      {"only live", true, false, false, true, false, u"ADA", 0},
      {"an error", false, false, false, true, true, u"ADA", 13},
  };
  auto q = std::make_unique<TkfQuery>(nullptr);
  orv::test::FillClientDataSet(*q);
  TkfQuery* query = q.get();
  FDataSet = std::move(q);
  FSource->SetDataSet(query);
  Edit()->SetSearchField(u"NAME");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    query->Live = c.Live;
    query->Parameterized = c.Parameterized;
    query->CaseInsensitiveIndex = c.CaseInsensitiveIndex;
    query->CaseSensitiveIndex = c.CaseSensitiveIndex;
    query->Raises = c.Raises;
    query->First();
    EXPECT_EQ(Search(c.Text), c.Id);
  }
  EXPECT_TRUE(Messages.empty());
}

TEST_F(IncrementalSearchTest, TypingWithoutADataSetWarns) {
  TkfIncrementalSearch* e = Edit();
  e->SetFocus();
  TypeText(u"a");
  Pump();
  e->SetDataSource(nullptr);
  TypeText(u"b");
  Pump();
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_EQ(Messages[0], u"Dataset not defined for DataSource");
  EXPECT_EQ(Messages[1], u"DataSource not defined - object Search1");
  EXPECT_FALSE(e->GetDelayTimer()->GetEnabled());
}

}  // namespace
