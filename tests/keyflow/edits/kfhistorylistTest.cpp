// The history list's storage: INI files read back with Python's
// configparser, binary registry values, trimming, merging, and where a list
// without a file name keeps its file.
#include "keyflow/edits/kfhistorylist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "keyflow/common/KFIntl.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/platform/os/OsTestSupport.h"
#include "tests/support/ImageTools.h"
#include "tests/support/UserLocale.h"

namespace {

// Every section of an INI file as "[section] key=value" lines, in file order,
// as Python's configparser reads it in `encoding` (a byte-order mark says
// UTF-8); with `replace`, bytes the encoding lacks read as U+FFFD.
std::string ReadWithConfigParser(const std::filesystem::path& file, const char* encoding = "utf-8",
                                 bool replace = false) {
  // RawConfigParser leaves a percent sign in a value alone, and optionxform = str keeps the keys'
  // case, which the parser would otherwise fold to lower case. Strict decoding or a malformed file
  // raises an error, which ends the script with a failure status. The lines are joined without a
  // final line break, so the expected strings end without one too.
  const std::string script = R"(
import configparser, sys
data = open(sys.argv[1], 'rb').read()
errors = 'replace' if sys.argv[3] == '1' else 'strict'
text = data[3:].decode('utf-8') if data.startswith(b'\xef\xbb\xbf') else data.decode(sys.argv[2], errors)
p = configparser.RawConfigParser()
p.optionxform = str
p.read_string(text)
out = []
for s in p.sections():
    out.append('[%s]' % s)
    out.extend('%s=%s' % kv for kv in p.items(s))
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)";
  // The script goes next to the INI file, so that folder must exist by now. The temporary stream
  // closes at the end of its statement, which puts the whole script on disk before Python starts.
  const std::filesystem::path py = file.parent_path() / "read_ini.py";
  std::ofstream(py) << script;
  bool ok = false;
  // The third argument is compared with '1' in the script. A failed run is reported here but does
  // not stop the test, so the caller's comparison still runs on whatever came out.
  std::string out = orv::test::RunTool("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "' " + encoding + (replace ? " 1" : " 0"), &ok);
  EXPECT_TRUE(ok) << "python3 could not read " << file;
  return out;
}

// Copies the list into a vector so that two lists compare by number, order and exact spelling.
// Case counts here even where merging ignores it.
std::vector<String> Entries(const TStrings* list) {
  std::vector<String> out;
  for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->Get(i));
  return out;
}

class kfHistoryList : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests run with this empty folder as the current one, so that a file written to a
    // relative path shows up in it.
    FWork = FTemp.Path() / "work";
    std::filesystem::create_directories(FWork);
    FOldDir = std::filesystem::current_path();
    std::filesystem::current_path(FWork);
    // The global file name is used when a list has none of its own, so a value left by something
    // else would hide the default path. It is put back in TearDown.
    FIntlIniFile = kfGlobalIntl()->IniFileName;
    kfGlobalIntl()->IniFileName.clear();
  }
  void TearDown() override {
    kfGlobalIntl()->IniFileName = FIntlIniFile;
    // The process has to leave the temporary folder before FTemp is destroyed, which happens after
    // TearDown.
    std::filesystem::current_path(FOldDir);
  }
  // A history of ten entries, an umlaut among them.
  static void FillTen(TkfHistoryList& h) {
    // The entries run from "Eintrag 0" to "Eintrag 9", and only number 8 has a letter outside
    // ASCII, so trimming to the last three still keeps it.
    for (int i = 0; i < 10; ++i) h.GetList()->Add(u"Eintrag " + IntToStr(i) + (i == 8 ? u" Straße" : u""));
  }
  // FTemp has to be declared before FConfig and FRegistry, because their initialisers call
  // FTemp.Path() and members are initialised in the order of declaration.
  TempDir FTemp;
  std::filesystem::path FWork;
  std::filesystem::path FOldDir;
  String FIntlIniFile;
  EnvGuard FConfig{"XDG_CONFIG_HOME", FTemp.Path() / "config"};
  EnvGuard FRegistry{"ORV_REGISTRY_DIR", FTemp.Path() / "registry"};
};

TEST_F(kfHistoryList, WithoutAFileNameTheFileIsInTheUsersConfigurationFolder) {
  TComponent owner(nullptr);
  // Folder and file are both expected under this name. Nothing here hands it to the list, so it
  // has to agree with what the list works out for itself.
  const std::string program = "test_keyflow_edits";
  struct Case {
    const char* what;
    std::string xdg;  // "" leaves it unset
    std::filesystem::path expected;
  } cases[] = {
      {"XDG_CONFIG_HOME", (FTemp.Path() / "config").string(), FTemp.Path() / "config" / program / (program + ".ini")},
      {"HOME", "", FTemp.Path() / "home" / ".config" / program / (program + ".ini")},
      {"relative XDG_CONFIG_HOME is not used", "relative", FTemp.Path() / "home" / ".config" / program / (program + ".ini")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnvGuard home("HOME", FTemp.Path() / "home");
    // An empty string stands for a variable that does not exist, which is a different state from
    // one set to an empty value.
    if (c.xdg.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", c.xdg.c_str(), 1);
    TkfHistoryList history;
    // The owner is what makes a default file name possible; the list named loose below has none
    // and gets an empty name.
    history.Owner = &owner;
    history.SetSection(u"Namen");
    history.GetList()->Add(u"Müller");
    EXPECT_EQ(history.GetFileName(), Utf8ToString(c.expected.string()));
    // Neither the configuration folder nor its subfolder is created by the test, so saving has to
    // create the path as well.
    history.Save();
    EXPECT_EQ(ReadWithConfigParser(c.expected), "[Namen]\n0=Müller");
  }
  // Had the relative value been used, a folder named "relative" would now stand in FWork.
  EXPECT_TRUE(std::filesystem::is_empty(FWork)) << "nothing in the current folder";
  // Without an owner, or kept in the registry, there is no file to take.
  TkfHistoryList loose;
  EXPECT_EQ(loose.GetFileName(), u"");
  TkfHistoryList inRegistry;
  inRegistry.Owner = &owner;
  // The owner is set here, so the empty name comes from the storage type alone.
  inRegistry.SetStorageType(stRegistry);
  EXPECT_EQ(inRegistry.GetFileName(), u"");
  // The international settings' file comes before it, the list's own before both.
  kfGlobalIntl()->IniFileName = u"/tmp/anders.ini";
  EXPECT_EQ(inRegistry.GetFileName(), u"/tmp/anders.ini");
  inRegistry.SetFileName(u"Software\\Eigen");
  EXPECT_EQ(inRegistry.GetFileName(), u"Software\\Eigen");
}

TEST_F(kfHistoryList, IniFileKeepsTheLastMaxSizeEntriesUnderTheirIndexes) {
  const std::filesystem::path file = FTemp.Path() / "hist.ini";
  struct Case {
    int maxSize;
    // With ten entries and a limit of 3, writing starts at index 10 - 3 = 7, and the keys stay 7,
    // 8 and 9 instead of being renumbered from 0. A limit of 0 means no limit, so all ten are
    // written.
    std::string expected;
  } cases[] = {
      {3, "[Andere]\nx=1\n[Namen]\n7=Eintrag 7\n8=Eintrag 8 Straße\n9=Eintrag 9"},
      {0, "[Andere]\nx=1\n[Namen]\n0=Eintrag 0\n1=Eintrag 1\n2=Eintrag 2\n3=Eintrag 3\n4=Eintrag 4\n5=Eintrag 5\n"
          "6=Eintrag 6\n7=Eintrag 7\n8=Eintrag 8 Straße\n9=Eintrag 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxSize);
    // The file is written anew for each case. The key "alt" must be gone after saving, because the
    // section is replaced as a whole, while [Andere] must survive.
    std::ofstream(file) << "[Andere]\r\nx=1\r\n[Namen]\r\nalt=weg\r\n";
    TkfHistoryList history;
    history.SetFileName(Utf8ToString(file.string()));
    history.SetSection(u"Namen");
    history.SetMaxSize(c.maxSize);
    FillTen(history);
    history.Save();
    EXPECT_EQ(ReadWithConfigParser(file), c.expected);
    EXPECT_EQ(history.GetList()->GetCount(), 10) << "an INI file does not cut the list";
  }
  // A new file is written in UTF-8.
  std::filesystem::remove(file);
  TkfHistoryList history;
  history.SetFileName(Utf8ToString(file.string()));
  history.SetSection(u"Namen");
  // This character lies above U+FFFF and takes two UTF-16 units in a String, but must become one
  // four-byte UTF-8 sequence in the file.
  history.GetList()->Add(u"Smile \U0001F600");
  history.GetList()->Add(u"Ελλάδα");
  history.Save();
  EXPECT_EQ(ReadWithConfigParser(file), "[Namen]\n0=Smile \xF0\x9F\x98\x80\n1=Ελλάδα");
  TkfHistoryList again;
  again.SetFileName(Utf8ToString(file.string()));
  again.SetSection(u"Namen");
  // Reading goes through a second list, so the entries can only have come from the file.
  again.Load(nullptr);
  EXPECT_EQ(Entries(again.GetList()), Entries(history.GetList()));
}

// The program's INI file in the 8-bit code page (the usual case): entries
// are stored as text, in the file's code page where it holds them and in
// UTF-8 where not (no escapes), read back unchanged, and the file's other
// values and entries read as before, for a German and a Russian user alike.
TEST_F(kfHistoryList, UnicodeEntriesInAnEightBitIniFileReadBackUnchanged) {
  const std::filesystem::path file = FTemp.Path() / "prog.ini";
  for (const char* locale : {"de_DE.UTF-8", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(locale);
    TUserLocale user(locale);
    // The literal is split after \xDF because a hexadecimal escape takes in every hex digit that
    // follows, and the "e" would be read as part of it.
    std::ofstream(file) << "[Optionen]\r\nOrt=Stra\xDF" "e\r\n[Namen]\r\n0=Gr\xFC\xDF" "e\r\n";
    TkfHistoryList old;
    old.SetFileName(Utf8ToString(file.string()));
    old.SetSection(u"Namen");
    old.Load(nullptr);
    // The bytes FC and DF must give the same German letters under the Russian locale too, so the
    // user's language must not decide how this file is read.
    EXPECT_EQ(Entries(old.GetList()), (std::vector<String>{u"Grüße"})) << "an old 8-bit entry";

    // The first entry fits the code page and the next three do not. The backslash entry looks like
    // an escape but must stay plain text, the sixth begins with the very characters used as a
    // mark, and the empty one must not be dropped at the end.
    const std::vector<String> entries = {u"Grüße", u"Łódź", u"Москва", u"東京 \U0001F600", u"C:\\Daten\\u0041",
                                         u"{U}wörtlich", u""};
    TkfHistoryList history;
    history.SetFileName(Utf8ToString(file.string()));
    history.SetSection(u"Namen");
    for (const String& e : entries) history.GetList()->Add(e);
    history.Save();
    // Some bytes of the UTF-8 entries have no meaning in cp1252, such as 81 in C5 81 for "Ł", so
    // strict decoding would fail here.
    const std::string text = ReadWithConfigParser(file, "cp1252", true);
    // The 8 skips "[Namen]" and its line break, so the inner search finds the end of the first
    // entry. The later entries would read as garbled cp1252 text and are checked as bytes below.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find("[Namen]") + 8)), "[Optionen]\nOrt=Straße\n[Namen]\n0=Grüße")
        << "the file stays in the code page";
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The encoding is chosen for a whole entry: the "ó" in entry 1 exists in cp1252 but is written
    // as C3 B3, because its neighbours "Ł" and "ź" do not fit.
    for (const char* line : {"0=Gr\xFC\xDF" "e\r\n", "1=\xC5\x81\xC3\xB3" "d\xC5\xBA\r\n",
                             "2=\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\r\n", "4=C:\\Daten\\u0041\r\n"})
      EXPECT_NE(bytes.find(line), std::string::npos) << line;
    // The first "{U}" in the file must be the one right after "5=", two characters into that
    // match, so entries 0 to 4 carry no mark. If both searches failed, npos would not equal npos +
    // 2 and the check would still fail.
    EXPECT_EQ(bytes.find("{U}"), bytes.find("5={U}") + 2) << "only the entry that begins with the mark is marked";
    TkfHistoryList again;
    again.SetFileName(Utf8ToString(file.string()));
    again.SetSection(u"Namen");
    again.Load(nullptr);
    EXPECT_EQ(Entries(again.GetList()), entries);
  }
}

TEST_F(kfHistoryList, LoadingFromAnIniSectionMergesWhatTheListLacks) {
  const std::filesystem::path file = FTemp.Path() / "hist.ini";
  // Keys in the file's order, whatever their numbers.
  std::ofstream(file) << "[Namen]\r\n5=alpha\r\n1=Beta\r\n9=gamma\r\n";
  TkfHistoryList history;
  history.SetFileName(Utf8ToString(file.string()));
  history.SetSection(u"Namen");
  history.GetList()->Add(u"vorher");
  TStringList items;
  // Differs from the file's "alpha" only in case. The merge must count the two as equal and keep
  // the spelling already in the target.
  items.Add(u"ALPHA");
  history.Load(&items);
  EXPECT_TRUE(history.GetLoaded());
  // The earlier entry "vorher" is gone: the history list is replaced by the section's values,
  // while the target list is only added to.
  EXPECT_EQ(Entries(history.GetList()), (std::vector<String>{u"alpha", u"Beta", u"gamma"}));
  EXPECT_EQ(Entries(&items), (std::vector<String>{u"ALPHA", u"Beta", u"gamma"}));
  // A missing section loads nothing.
  history.SetSection(u"Fehlt");
  history.Load(nullptr);
  // For an INI file a missing section empties the list, unlike a missing registry value, which
  // leaves it alone.
  EXPECT_EQ(history.GetList()->GetCount(), 0);
}

TEST_F(kfHistoryList, WithoutSectionNothingIsStoredAndLoadOnlyMerges) {
  TkfHistoryList history;
  history.SetFileName(Utf8ToString((FTemp.Path() / "hist.ini").string()));
  history.GetList()->Add(u"eins");
  history.GetList()->Add(u"zwei");
  TStringList items;
  items.Add(u"ZWEI");
  // Without a section nothing is read, so the merge uses the entries in memory: "zwei" matches
  // "ZWEI" and is skipped, "eins" is appended, and the list does not count as loaded.
  history.Load(&items);
  history.Save();
  EXPECT_FALSE(history.GetLoaded());
  EXPECT_EQ(Entries(&items), (std::vector<String>{u"ZWEI", u"eins"}));
  EXPECT_FALSE(std::filesystem::exists(FTemp.Path() / "hist.ini"));
}

TEST_F(kfHistoryList, RegistryValueHoldsTheCutListAsLines) {
  {
    TkfHistoryList history;
    history.SetStorageType(stRegistry);
    history.SetFileName(u"Software\\Orvane\\Verlauf");
    history.SetSection(u"Server");
    history.SetMaxSize(3);
    FillTen(history);
    history.GetList()->Add(u"\U0001F600 Emoji");
    history.Save();
    // Registry storage cuts the list itself: of eleven entries the last three stay. An INI file
    // limits only what is written.
    EXPECT_EQ(Entries(history.GetList()), (std::vector<String>{u"Eintrag 8 Straße", u"Eintrag 9", u"\U0001F600 Emoji"}));
    // The value is the list's lines, each ended by CR LF.
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    // With false the key is not created, so opening it proves that Save made it. The reads below
    // need the open key, hence the fatal check.
    ASSERT_TRUE(registry.OpenKey(u"Software\\Orvane\\Verlauf", false));
    EXPECT_EQ(registry.GetDataType(u"Server"), rdBinary);
    std::string bytes(static_cast<size_t>(registry.GetDataSize(u"Server")), '\0');
    registry.ReadBinaryData(u"Server", bytes.data(), static_cast<int>(bytes.size()));
    // The value starts with the UTF-8 byte-order mark. It takes 3 + 19 + 11 + 12 = 45 bytes,
    // counting two for "ß", four for the emoji and CR LF after each line.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" "Eintrag 8 Stra\xC3\x9F" "e\r\nEintrag 9\r\n\xF0\x9F\x98\x80 Emoji\r\n");
  }
  // Code-page text as older stores wrote it reads as it stands.
  {
    TRegistry registry;
    registry.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(u"Software\\Orvane\\Alt", true));
    // There is no byte-order mark here, and FC alone is not valid UTF-8, so the text has to be
    // taken as code-page text.
    const std::string old = "M\xFCller\r\nMeier\r\n";
    registry.WriteBinaryData(u"Namen", old.data(), static_cast<int>(old.size()));
  }
  TkfHistoryList old;
  old.SetStorageType(stRegistry);
  old.SetFileName(u"Software\\Orvane\\Alt");
  old.SetSection(u"Namen");
  TStringList items;
  items.Add(u"meier");
  old.Load(&items);
  EXPECT_EQ(Entries(old.GetList()), (std::vector<String>{u"Müller", u"Meier"}));
  // "Meier" is found as "meier" and skipped; "Müller" is new and goes to the end, so the target
  // keeps its own order.
  EXPECT_EQ(Entries(&items), (std::vector<String>{u"meier", u"Müller"}));
  // A missing value leaves the list as it was.
  old.SetSection(u"Fehlt");
  old.Load(&items);
  EXPECT_EQ(old.GetList()->GetCount(), 2);
  EXPECT_EQ(items.GetCount(), 2);
}

TEST_F(kfHistoryList, ALoadedListIsSavedWhenItGoes) {
  const std::filesystem::path file = FTemp.Path() / "hist.ini";
  {
    TkfHistoryList history;
    history.SetFileName(Utf8ToString(file.string()));
    history.SetSection(u"Namen");
    // The file does not exist yet. Loading still marks the list as loaded, and that is what makes
    // it save itself at the end of the block.
    history.Load(nullptr);
    history.GetList()->Add(u"neu");
  }
  EXPECT_EQ(ReadWithConfigParser(file), "[Namen]\n0=neu");
  {
    TkfHistoryList unloaded;
    unloaded.SetFileName(Utf8ToString(file.string()));
    unloaded.SetSection(u"Namen");
    // File name and section are set as above, but without a Load the destructor must not overwrite
    // the stored history.
    unloaded.GetList()->Add(u"nie gespeichert");
  }
  EXPECT_EQ(ReadWithConfigParser(file), "[Namen]\n0=neu");
}

TEST(kfHistoryListMRU, EffectiveCount) {
  struct Case {
    bool enabled, mru;
    // The result is the smaller of entries and maxSize when both switches are on: 1 of 2 gives 1,
    // 5 against 2 gives 2. With either switch off it is 0.
    int maxSize, entries, expected;
  } cases[] = {
      {true, true, 2, 1, 1}, {true, true, 2, 5, 2}, {false, true, 2, 5, 0}, {true, false, 2, 5, 0},
  };
  for (const Case& c : cases) {
    TkfHistoryList h;
    h.SetEnabled(c.enabled);
    h.SetMRUEnabled(c.mru);
    h.SetMRUMaxSize(c.maxSize);
    for (int i = 0; i < c.entries; ++i) h.GetList()->Add(IntToStr(i));
    EXPECT_EQ(h.EffectiveMRUCount(), c.expected);
  }
}

}  // namespace

namespace {

TEST(kfHistoryListStream, EveryEntryReadsBackAsItWasWritten) {
  // Several of these fit the 8-bit code page but would be misread if written in it: U+00FF U+00FE
  // become FF FE, and the third case becomes EF BB BF, the UTF-8 mark. The writer has to pick a
  // form the reader cannot mistake. The last case checks that a leading empty line survives.
  const std::vector<std::vector<String>> cases = {
      {u"Müller", u"Straße"},
      {u"\u00FF\u00FEa", u"b"},  // code-page bytes that would read as a byte-order mark
      {u"\u00EF\u00BB\u00BFx"},
      {u"\u00F0\u0178\u02DC\u20AC", u"dt("},  // code-page bytes F0 9F 98 80 that form UTF-8 (😀)
      {u"\U0001F600", u"Ελλάδα"},
      {u"", u"leer davor"},
  };
  for (const auto& entries : cases) {
    TkfHistoryList history;
    for (const String& e : entries) history.GetList()->Add(e);
    TMemoryStream stream;
    history.SaveToStream(&stream);
    // A fresh stream over the written bytes, so reading does not depend on the position the writer
    // left behind.
    TPointerStream again(stream.GetMemory(), static_cast<Integer>(stream.GetSize()));
    TkfHistoryList read;
    read.LoadFromStream(&again);
    EXPECT_EQ(Entries(read.GetList()), entries) << StringToUtf8(entries.front());
  }
}

}  // namespace
