// The published grid's stored column layouts: the file as another program
// reads it, layouts coming back with awkward field names and titles, a
// stored field the data set no longer has, the registry, the default file
// and the failures.
#include "keyflow/grid/kfgridlayoutstore.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "keyflow/common/KFListFormats.h"
#include "keyflow/edits/kfhistorylist.h"
#include "platform/os/Registry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfPubGridTestSupport.h"
#include "tests/platform/os/OsTestSupport.h"
#include "tests/support/Services.h"

namespace fs = std::filesystem;

namespace {

using TItems = std::vector<String>;

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

// Each key of the section with its items, as Python's configparser reads the file.
std::vector<TItems> ReadByConfigparser(const fs::path& file, const char* section, const char* delimiter) {
  const std::string script = ORV_SOURCE_DIR "/tests/keyflow/grid/kfgridlayout_read.py";
  const String out = Utf8ToString(
      RunCommand("/usr/bin/python3 '" + script + "' '" + file.string() + "' '" + section + "' '" + delimiter + "' 2>&1"));
  std::vector<TItems> keys;
  for (const String& line : kfLineItems(out, u'\x1e')) keys.push_back(kfLineItems(line, u'\x1f'));
  return keys;
}

class KfGridLayoutStoreTest : public KfPubGridTest {
 protected:
  void SetUp() override {
    KfPubGridTest::SetUp();
    FConfig.emplace("XDG_CONFIG_HOME", FTemp.Path() / "config");
    FRegistryDir.emplace("ORV_REGISTRY_DIR", FTemp.Path() / "registry");
    SetModalAnswerer([this](const TModalRequest& r) {
      FMessages.push_back(r.Text);
      return mrOk;
    });
    FForm->SetName(u"FormMain");
  }
  void TearDown() override {
    Application->OnException = nullptr;
    KfPubGridTest::TearDown();
  }
  // Opens the data set with these fields (strings of 20).
  static void Open(TMemoryDataSet* data, std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names) data->FieldDefs().Add(name, ftString, 20);
    data->Open();
  }
  TProbePubGrid* LayoutGrid(const fs::path& file, bool useTFields = true) {
    TProbePubGrid* grid = Grid();
    grid->SetName(u"GridOrders");
    grid->SetUseTFields(useTFields);
    grid->GetIniAttributes()->SetFormName(FForm->GetName());
    grid->GetIniAttributes()->SetFileName(Utf8ToString(file.string()));
    return grid;
  }
  // The visible fields in order, each as name, width and label.
  static std::vector<TItems> Shown(TDataSet* data) {
    std::vector<TItems> shown;
    for (int i = 0; i < data->FieldCount(); ++i) {
      TField* f = data->Fields()[i];
      if (f->GetVisible()) shown.push_back({f->GetFieldName(), IntToStr(f->GetDisplayWidth()), f->GetDisplayLabel()});
    }
    return shown;
  }
  fs::path File() const { return FTemp.Path() / "layout.ini"; }

  TempDir FTemp;
  std::optional<EnvGuard> FConfig;
  std::optional<EnvGuard> FRegistryDir;
  std::vector<String> FMessages;
};

// Field names and titles that would break a plain INI line or the value's
// item structure, each with the title it gets.
struct TAwkward {
  const char16_t* name;
  const char16_t* title;
};
const TAwkward kAwkward[] = {
    {u"OrderNo", u"Order"},
    {u"A=B", u"Title;;with delimiter"},
    {u"[Sect]", u"Ends in half;"},
    {u";Comment", u"  padded  "},
    {u"#Hash:Colon", u"back\\slash"},
    {u"Tab\tName", u"\"quoted\""},
    {u"Größe", u"Übersicht ½"},
    {u" lead", u"tab\tin title"},
};

TEST_F(KfGridLayoutStoreTest, SavedLayoutReadsBackInPythonAndInTheGrid) {
  if (RunCommand("/usr/bin/python3 -c 'import configparser' 2>&1; echo $?") != "0\n") ORV_SKIP_WITHOUT_TOOL() << "no python3";
  for (const TAwkward& a : kAwkward) FData->FieldDefs().Add(a.name, ftString, 20);
  FData->Open();
  TProbePubGrid* grid = LayoutGrid(File());
  for (int i = 0; i < FData->FieldCount(); ++i) {
    FData->Fields()[i]->SetDisplayLabel(kAwkward[i].title);
    FData->Fields()[i]->SetDisplayWidth(5 + i);
  }
  grid->SaveToIniFile();
  grid->SaveToIniFile();  // the same again, not twice the keys

  std::vector<TItems> expected;
  for (int i = 0; i < FData->FieldCount(); ++i)
    expected.push_back({kAwkward[i].name, IntToStr(5 + i), kAwkward[i].title, u"F"});
  EXPECT_EQ(ReadByConfigparser(File(), "FormMainGridOrders", ";;"), expected);
  // Plain names and titles are stored as they are.
  TIniFile ini(Utf8ToString(File().string()));
  EXPECT_EQ(ini.ReadString(u"FormMainGridOrders", u"OrderNo", String()), u"5;;Order;;F");

  // Scrambled, then loaded: names, order, widths and titles come back. A
  // column entry is tab-separated: a tab in a title comes back as a blank,
  // and a field with a tab in its name cannot be named by one.
  std::vector<TItems> before = Shown(FData.get());
  before.back()[2] = u"tab in title";
  before.erase(before.begin() + 5);
  FData->Fields()[0]->SetIndex(5);
  for (int i = 0; i < FData->FieldCount(); ++i) {
    FData->Fields()[i]->SetDisplayLabel(u"x");
    FData->Fields()[i]->SetDisplayWidth(1);
  }
  FData->Fields()[3]->SetVisible(false);
  grid->LoadFromIniFile();
  EXPECT_EQ(Shown(FData.get()), before);
  EXPECT_TRUE(FMessages.empty());

  // A column the grid no longer shows leaves the stored section.
  FData->FieldByName(u"Größe")->SetVisible(false);
  grid->SaveToIniFile();
  expected.clear();
  for (const TItems& shown : Shown(FData.get())) expected.push_back({shown[0], shown[1], shown[2], u"F"});
  ASSERT_EQ(expected.size(), 6u);
  EXPECT_EQ(ReadByConfigparser(File(), "FormMainGridOrders", ";;"), expected);
}

TEST_F(KfGridLayoutStoreTest, NamesAndValuesRoundTripForAnyDelimiter) {
  const String names[] = {u"=", u"[", u";", u"\t", u"ä ö", u"\\u0041", u" ", u"a\r\nb"};
  for (const String& name : names) EXPECT_EQ(kfLayoutKeyDecode(kfLayoutKeyEncode(name)), name);
  struct Case {
    const char16_t* delimiter;
    TItems items;
  };
  const Case cases[] = {
      {u";;", {u"8", u"a;;b", u"F"}},
      {u";;", {u"8", u"ends;", u";starts"}},
      {u";;", {u"8", u";;;", u"F", u"group;"}},
      {u"aba", {u"8", u"xababa", u"ab"}},
      {u"|", {u"8", u"", u"|", u"\\u0041"}},
      {u"\\", {u"8", u"Order", u"F"}},
  };
  for (const Case& c : cases) {
    const String value = kfLayoutValueJoin(c.items, c.delimiter);
    EXPECT_EQ(kfLayoutValueSplit(value, c.delimiter), c.items) << StringToUtf8(value);
  }
  // Stored values written by hand split at every delimiter, left to right.
  EXPECT_EQ(kfLayoutValueSplit(u"8;;Order;;;F", u";;"), (TItems{u"8", u"Order", u";F"}));
  EXPECT_TRUE(kfLayoutValueSplit(u"8;Order", u";;").empty());
  EXPECT_EQ(kfReplaceText(u"a;;;b;;", u";;", u"\t"), u"a\t;b\t");
}

TEST_F(KfGridLayoutStoreTest, StoredFieldTheDataSetLostLeavesTheOthersIntact) {
  Open(FData.get(), {u"A", u"B", u"C"});
  TProbePubGrid* grid = LayoutGrid(File());
  FData->FieldByName(u"C")->SetIndex(0);
  FData->FieldByName(u"A")->SetDisplayWidth(7);
  FData->FieldByName(u"C")->SetDisplayLabel(u"Sea");
  grid->SaveToIniFile();  // C, A, B

  // The next version of the program has no B, and a new D.
  TMemoryDataSet next(nullptr);
  Open(&next, {u"A", u"C", u"D"});
  FSource->SetDataSet(&next);
  grid->GetIniAttributes()->SetCheckNewFields(true);
  kfGetSelectedFromFields(&next, grid->GetSelected());
  grid->LoadFromIniFile();
  EXPECT_EQ(Shown(&next), (std::vector<TItems>{{u"C", u"20", u"Sea"}, {u"A", u"7", u"A"}, {u"D", u"20", u"D"}}));
  FSource->SetDataSet(FData.get());
}

TEST_F(KfGridLayoutStoreTest, ColumnListLayoutKeepsReadOnlyMarkAndGroup) {
  Open(FData.get(), {u"A", u"B"});
  TProbePubGrid* grid = LayoutGrid(File(), false);
  grid->GetSelected()->SetText(u"A\t10\tFirst\tT\tMain\nB\t4\tSecond");
  grid->SaveToIniFile();
  TIniFile ini(Utf8ToString(File().string()));
  EXPECT_EQ(ini.ReadString(u"FormMainGridOrders", u"A", String()), u"10;;First;;T;;Main");
  EXPECT_EQ(ini.ReadString(u"FormMainGridOrders", u"B", String()), u"4;;Second;;F");

  grid->GetSelected()->SetText(u"B\t1\tx");
  grid->LoadFromIniFile();
  EXPECT_EQ(Lines(grid->GetSelected()), (std::vector<String>{u"A\t10\tFirst\tT\tMain", u"B\t4\tSecond\tF"}));
  EXPECT_EQ(Lines(grid->GetOrigSelected()), (std::vector<String>{u"B\t1\tx"}));
  grid->RestoreDesignSelected();
  EXPECT_EQ(Lines(grid->GetSelected()), (std::vector<String>{u"B\t1\tx"}));
}

TEST_F(KfGridLayoutStoreTest, RegistryLayoutRoundTrips) {
  Open(FData.get(), {u"A", u"B=C"});
  TProbePubGrid* grid = LayoutGrid(File());
  grid->GetIniAttributes()->SetSaveToRegistry(true);
  grid->GetIniAttributes()->SetFileName(u"Software\\Orders\\Layouts");
  FData->Fields()[1]->SetIndex(0);
  FData->Fields()[0]->SetDisplayLabel(u"Title;;two");
  const std::vector<TItems> saved = Shown(FData.get());
  grid->SaveToIniFile();
  FData->Fields()[1]->SetIndex(0);
  FData->Fields()[0]->SetDisplayLabel(u"x");
  grid->LoadFromIniFile();
  EXPECT_EQ(Shown(FData.get()), saved);
  TRegIniFile registry(u"Software\\Orders\\Layouts");
  TStringList keys;
  registry.ReadSection(u"FormMainGridOrders", &keys);
  EXPECT_EQ(keys.GetCount(), 2);
  EXPECT_TRUE(FMessages.empty());
}

TEST_F(KfGridLayoutStoreTest, DefaultFileLiesInTheUsersConfigurationFolder) {
  Open(FData.get(), {u"A"});
  TProbePubGrid* grid = LayoutGrid(fs::path());
  const String expected = kfProgramConfigFolder() + u"/" + Utf8ToString(fs::path(StringToUtf8(kfProgramConfigFolder())).filename().string()) + u".ini";
  EXPECT_EQ(grid->GetIniAttributes()->GetEffectiveFileName(), expected);
  EXPECT_TRUE(StringToUtf8(expected).starts_with((FTemp.Path() / "config").string() + "/"));
  grid->LoadFromIniFile();  // nothing stored yet: quietly nothing
  grid->SaveToIniFile();
  EXPECT_TRUE(fs::exists(StringToUtf8(expected)));
  EXPECT_TRUE(FMessages.empty());
}

TEST_F(KfGridLayoutStoreTest, SettingsThatCannotWorkAreSaidOnceAndChangeNothing) {
  Open(FData.get(), {u"A", u"B"});
  struct Case {
    const char* what;
    bool registry;
    const char16_t* fileName;
    const char16_t* delimiter;
    const char16_t* message;
  };
  const String missingDir = Utf8ToString((FTemp.Path() / "nowhere" / "layout.ini").string());
  const Case cases[] = {
      {"registry without a key", true, u"", u";;", u"FileName required when saving to registry"},
      {"no delimiter", false, nullptr, u"", u"Key delimiter required"},
      {"folder missing", false, missingDir.c_str(), u";;", u"Directory does not exist"},
  };
  TProbePubGrid* grid = LayoutGrid(File(), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    grid->GetIniAttributes()->SetSaveToRegistry(c.registry);
    grid->GetIniAttributes()->SetFileName(c.fileName ? String(c.fileName) : Utf8ToString(File().string()));
    grid->GetIniAttributes()->SetDelimiter(c.delimiter);
    grid->GetSelected()->SetText(u"A\t5\tAy");
    for (auto op : {&TkfDBGrid::SaveToIniFile, &TkfDBGrid::LoadFromIniFile}) {
      FMessages.clear();
      (grid->*op)();
      EXPECT_EQ(FMessages, (std::vector<String>{c.message}));
      EXPECT_EQ(Lines(grid->GetSelected()), (std::vector<String>{u"A\t5\tAy"}));
    }
  }
  EXPECT_FALSE(fs::exists(File()));

  // A width that is no number leaves the field its own width; one past the
  // widest column is taken as the widest, in the field and on the screen.
  std::ofstream(File()) << "[FormMainGridOrders]\nB=wide;;Bee;;F\nA=2147483647;;Ay;;F\n";
  grid->GetIniAttributes()->SetFileName(Utf8ToString(File().string()));
  grid->GetIniAttributes()->SetDelimiter(u";;");
  grid->GetIniAttributes()->SetSaveToRegistry(false);
  grid->SetUseTFields(true);
  FMessages.clear();
  grid->LoadFromIniFile();
  EXPECT_EQ(Shown(FData.get()), (std::vector<TItems>{{u"B", u"20", u"Bee"}, {u"A", u"1000", u"Ay"}}));
  EXPECT_EQ(grid->GetColWidths(grid->GetColCount() - 1), 1000 * grid->DigitWidth() + 4);
  EXPECT_TRUE(FMessages.empty());
  grid->SetUseTFields(false);
  grid->GetSelected()->SetText(u"A\t5\tAy");

  // A stored value without the delimiter stops the load; the list stays.
  std::ofstream(File()) << "[FormMainGridOrders]\nA=8;;Ay;;F\nB=8;Order\n";
  grid->GetIniAttributes()->SetFileName(Utf8ToString(File().string()));
  grid->GetIniAttributes()->SetDelimiter(u";;");
  grid->GetIniAttributes()->SetSaveToRegistry(false);
  FMessages.clear();
  grid->LoadFromIniFile();
  EXPECT_EQ(FMessages, (std::vector<String>{u"Key Delimiter Not Found"}));
  EXPECT_EQ(Lines(grid->GetSelected()), (std::vector<String>{u"A\t5\tAy"}));
}

TEST_F(KfGridLayoutStoreTest, EnabledLayoutIsSavedWithTheGridAndLoadedByTheNext) {
  Open(FData.get(), {u"A", u"B"});
  auto make = [&] {
    auto* grid = CreateComponent<TProbePubGrid>(FForm);
    grid->SetName(u"GridOrders");
    grid->GetIniAttributes()->SetFormName(FForm->GetName());
    grid->GetIniAttributes()->SetFileName(Utf8ToString(File().string()));
    grid->GetIniAttributes()->SetEnabled(true);
    grid->SetDataSource(FSource.get());
    grid->SetParent(FForm);
    Pump();
    return grid;
  };
  TProbePubGrid* first = make();
  FData->FieldByName(u"B")->SetIndex(0);
  FData->FieldByName(u"A")->SetDisplayWidth(9);
  delete first;
  ASSERT_TRUE(fs::exists(File()));
  FData->FieldByName(u"A")->SetIndex(0);
  FData->FieldByName(u"A")->SetDisplayWidth(3);
  make();
  EXPECT_EQ(Shown(FData.get()), (std::vector<TItems>{{u"B", u"20", u"B"}, {u"A", u"9", u"A"}}));
}

TEST_F(KfGridLayoutStoreTest, FailedSaveIsReported) {
  Open(FData.get(), {u"A"});
  // The layout file's name is taken by a folder: it cannot be written.
  fs::create_directories(File());
  TProbePubGrid* grid = LayoutGrid(File());
  EXPECT_THROW(grid->SaveToIniFile(), Exception);

  std::vector<String> reported;
  Application->OnException = [&](TObject*, const Exception& e) { reported.push_back(e.Message()); };
  grid->GetIniAttributes()->SetEnabled(true);
  delete grid;  // saves on the way out
  EXPECT_EQ(reported.size(), 1u);
}

}  // namespace
