// The component's data rules: folder normal form and macros, checksums,
// version texts, Base64, URL names, status messages and the log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/rtl/Lists.h"
#include "sky/netupdate/NUpdateLanguagesU.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/cabfdi.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"

using namespace nutest;

namespace {

TEST(NUpdateRoutines, NormalizeFolder) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"", u"."},
      {u"/opt/app", u"/opt/app"},
      {u"/opt/app/", u"/opt/app"},
      {u"/", u"/."},
      {u"relative", u"relative/."},
      {u"//srv/share", u"//srv/share/."},
      {u"C:\\Windows", u"C:\\Windows"},
      {u"C:\\", u"C:\\."},
  };
  // A folder that already has a parent and a last name stays as it is, and one closing separator
  // after it is dropped. Where nothing names a folder below the root, or there is no separator at
  // all, the result ends in a dot: "/" gives "/." and "relative" gives "relative/.". A drive path
  // keeps its backslashes.
  for (const auto& c : cases) EXPECT_EQ(NormalizeFolder(c.in), c.out) << StringToUtf8(c.in);
}

TEST(NUpdateRoutines, VersionTextsParseAndPrint) {
  struct Case {
    const char16_t* text;
    std::int32_t ms, ls;
  } cases[] = {
      {u"1.2.3.4", 0x00010002, 0x00030004},
      {u"1,2,3,4", 0x00010002, 0x00030004},
      {u"5", 0x00050000, 0},
      {u"2.1", 0x00020001, 0},
      {u"1.2.3.x", 0x00010002, -1},
      {u"abc", -1, -1},
      {u"", -1, -1},
  };
  for (const auto& c : cases) {
    const TFileVersionValue v = ParseVersionText(c.text);
    EXPECT_EQ(v.MS, c.ms) << StringToUtf8(c.text);
    EXPECT_EQ(v.LS, c.ls) << StringToUtf8(c.text);
  }
  EXPECT_EQ(VersionToText(ParseVersionText(u"5")), u"5.0.0.0");
  // 40000 is 0x9C40, which sets the top bit of MS and makes the signed value negative. Printing
  // must still take the part as unsigned.
  EXPECT_EQ(VersionToText(ParseVersionText(u"40000.2.3.4")), u"40000.2.3.4");
}

TEST(NUpdateRoutines, Base64OfCredentials) {
  EXPECT_EQ(Base64EncodeText(u"user:secret"), u"dXNlcjpzZWNyZXQ=");
  // The lengths 0 to 3 cover every padding case: one byte left over ends in two equals signs, two
  // bytes in one, and a full group of three in none.
  EXPECT_EQ(Base64EncodeText(u""), u"");
  EXPECT_EQ(Base64EncodeText(u"a"), u"YQ==");
  EXPECT_EQ(Base64EncodeText(u"ab"), u"YWI=");
  EXPECT_EQ(Base64EncodeText(u"abc"), u"YWJj");
}

TEST(NUpdateRoutines, UrlNamesDomainsAndProxyLogin) {
  TNetUpdate nu(nullptr);
  EXPECT_EQ(nu.URLtoFile(u"http://h/files/a.cab"), u"a.cab");
  // With a query in the address the name is what follows the question mark, not "get.php".
  EXPECT_EQ(nu.URLtoFile(u"http://h/get.php?id=7"), u"id=7");
  EXPECT_EQ(nu.URLtoFile(u"C:\\dir\\x.dll"), u"x.dll");
  // The handler gets the name by reference and has the last word: without it the next address
  // would give "a".
  nu.OnFileNameFromURL = [](TObject*, const String&, String& name) { name = u"renamed"; };
  EXPECT_EQ(nu.URLtoFile(u"http://h/a"), u"renamed");
  EXPECT_EQ(TNetUpdate::URLToDomain(u"http://example.org:8080/x/y"), u"example.org:8080");
  // A backslash ends the host just as a slash does, and no scheme is needed.
  EXPECT_EQ(TNetUpdate::URLToDomain(u"host\\share"), u"host");
  // The scheme is matched without regard to case and comes out in lower case. The login goes in
  // only for http and only with a user name, so the two addresses below come back unchanged.
  EXPECT_EQ(TNetUpdate::MakeProxyUrl(u"HTTP://h/x", u"u", u"p"), u"http://u:p@h/x");
  EXPECT_EQ(TNetUpdate::MakeProxyUrl(u"https://h/x", u"u", u"p"), u"https://h/x");
  EXPECT_EQ(TNetUpdate::MakeProxyUrl(u"http://h/x", u"", u"p"), u"http://h/x");
}

TEST(NUpdateComponent, SettingsByNameAsFormDataSetsThem) {
  TNetUpdate nu(nullptr);
  EXPECT_EQ(GetStrProp(&nu, u"Agent"), u"TNetUpdate");
  EXPECT_EQ(GetStrProp(&nu, u"Version"), u"2.2.4.0");
  // Setting Version by name raises no error but changes nothing, so form data that carries another
  // version can be read without altering what the component reports.
  SetStrProp(&nu, u"Version", u"9.9");
  EXPECT_EQ(nu.GetVersion(), u"2.2.4.0");
  SetStrProp(&nu, u"URL", u"https://updates.example/files/updates/ovconfig/controlfile.inf");
  SetStrProp(&nu, u"TempDirectory", u".");
  SetOrdProp(&nu, u"DateSeparator", u'/');
  SetOrdProp(GetObjectProp(&nu, u"PostUpdateInfo"), u"Enabled", 0);
  EXPECT_EQ(nu.URL, u"https://updates.example/files/updates/ovconfig/controlfile.inf");
  // Neither UpdateType nor Port was set above, so these are the values the constructor leaves.
  EXPECT_EQ(GetOrdProp(&nu, u"UpdateType"), httpUpdate);
  EXPECT_EQ(GetOrdProp(&nu, u"Port"), 21);

  // The utility reference is cleared when that component goes.
  auto* utility = new TNetUpdateUtility(nullptr);
  nu.SetUtility(utility);
  // The updater outlives the utility here and does not own it. It must drop its pointer at this
  // moment, or GetUtility would return a dangling one.
  delete utility;
  EXPECT_EQ(nu.GetUtility(), nullptr);
}

// A form holding an updater and the utility settings it names reads back
// with both, the reference resolved.
TEST(NUpdateComponent, UtilityReadsBackFromFormData) {
  // The form owns both components and frees them, hence the plain new below. The names matter: the
  // text refers to the utility by name, and FindComponent looks both up by it.
  TForm form(nullptr);
  form.SetName(u"UpdateForm");
  auto* nu = new TNetUpdate(&form);
  nu->SetName(u"Updater");
  auto* utility = new TNetUpdateUtility(&form);
  utility->SetName(u"Settings");
  utility->ShowWindow = true;
  utility->StatusCaption = u"Aktualisierung läuft";
  nu->SetUtility(utility);
  const String text = ComponentToText(&form);
  TForm read(nullptr);
  ReadComponentFromText(text, &read);
  auto* readUtility = dynamic_cast<TNetUpdateUtility*>(read.FindComponent(u"Settings"));
  // The cast gives null for a missing component as well as for one of the wrong class, so the test
  // stops here before the pointer is used.
  ASSERT_NE(readUtility, nullptr) << StringToUtf8(text);
  EXPECT_TRUE(readUtility->ShowWindow);
  EXPECT_EQ(readUtility->StatusCaption, u"Aktualisierung läuft");
  auto* readNu = dynamic_cast<TNetUpdate*>(read.FindComponent(u"Updater"));
  ASSERT_NE(readNu, nullptr);
  EXPECT_EQ(readNu->GetUtility(), readUtility);
}

TEST(NUpdateComponent, GermanTextsAndAssign) {
  TNetUpdateWizardGerman german(nullptr);
  EXPECT_EQ(german.ExitButton, S("Schließen"));
  EXPECT_EQ(german.RestartInfo, S("Bestätigen Sie den Neustart,\r\num das Update zu starten."));
  // This text stays English in the German set, and the test pins that down.
  EXPECT_EQ(german.FailedDownload, u"Failed to download updates");
  EXPECT_EQ(GetStrProp(&german, u"NoNewVersionAvail"), S("Keine neue Version verfügbar."));
  TNetUpdateWizardLanguage english(nullptr);
  english.Assign(&german);
  EXPECT_EQ(english.Welcome, german.Welcome);
  EXPECT_EQ(english.LicensePopup, u"View in Notepad");
}

class NUpdateFiles : public HomeFixture {};

TEST_F(NUpdateFiles, ChecksumVariantByteSumAndSize) {
  // Expected values computed apart from this code, by a short script written
  // from the definitions: the variant adds each table step to the running
  // value (starting at $FFFFFFFF) and inverts the result; the byte sum starts
  // at -1. Blocks of 4,096 bytes meet the file's end in every way.
  auto pattern = [](std::size_t n) {
    std::string s(n, '\0');
    // 251 is no divisor of the block size, so the pattern is out of step at the block edge: byte
    // 4096 is 4096 % 251 = 80, exactly the difference between the sums 505159 and 505239.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
  };
  struct Case {
    const char* what;
    std::string data;
    std::int32_t crc, sum;
  } cases[] = {
      {"empty", "", 0, -1},
      {"one byte", "a", -390611388, 96},
      {"check text (standard CRC-32: $CBF43926)", "123456789", 517010384, 476},
      {"one whole block", pattern(4096), 1314118078, 505159},
      {"a block and one byte", pattern(4097), -464368406, 505239},
      {"high bytes", std::string(10000, '\xFF'), 505415327, 2549999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(App() / "a.bin", c.data);
    EXPECT_EQ(FileCrc32(U(App() / "a.bin")), c.crc);
    // Bytes are added as unsigned values: 10000 times 255, less 1, gives 2549999. A signed reading
    // would make the "high bytes" sum negative.
    EXPECT_EQ(FileByteSum(U(App() / "a.bin")), c.sum);
    EXPECT_EQ(GetLocalFileSize(U(App() / "a.bin")), static_cast<std::int32_t>(c.data.size()));
  }
  // A missing file gives the same checksum and byte sum as an empty one. Only the size tells them
  // apart, -1 against 0.
  EXPECT_EQ(FileCrc32(U(App() / "none")), 0);
  EXPECT_EQ(FileByteSum(U(App() / "none")), -1);
  EXPECT_EQ(GetLocalFileSize(U(App() / "none")), -1);
}

TEST_F(NUpdateFiles, MacrosExpandToFoldersCaseBlindAndUnknownToDot) {
  TNetUpdate nu(nullptr);
  // With this off, {TMP} stands for TempDirectory, which the test controls.
  nu.UseWinTempDir = false;
  nu.TempDirectory = U(Temp());
  const String app = nu.ExpandMacros(u"{APP}");
  // The folder depends on where the test program runs, so it is only checked for being non-empty
  // and for matching in both spellings.
  EXPECT_FALSE(app.empty());
  EXPECT_EQ(nu.ExpandMacros(u"{app}\\x.dll"), nu.ExpandMacros(u"{APP}\\x.dll"));
  EXPECT_EQ(nu.ExpandMacros(u"{NOPE}\\x.dll"), u".\\x.dll");
  // Without a closing brace there is no macro, and the text stays untouched.
  EXPECT_EQ(nu.ExpandMacros(u"{APP\\x.dll"), u"{APP\\x.dll");
  EXPECT_EQ(nu.ExpandMacros(u"{TMP}/f"), U(Temp()) + u"/f");
  EXPECT_EQ(nu.ExpandMacros(u"{DOC}"), U(Docs()));
  // The handler runs before the macros are expanded, so a macro it puts in is still replaced.
  nu.OnConvertPrefix = [](TObject*, String& path) { path = u"{TMP}"; };
  EXPECT_EQ(nu.ExpandMacros(u"anything"), U(Temp()));
}

TEST_F(NUpdateFiles, LogLinesGoToDocumentsWithIdsAndCodes) {
  TNetUpdate nu(nullptr);
  std::vector<std::tuple<String, int, int>> seen;
  nu.OnStatus = [&](TObject*, const String& text, int status, int error) { seen.emplace_back(text, status, error); };
  // The handler is called even with logging off, which is why three calls are seen below although
  // only two lines reach the file.
  nu.LogStatus(915, u"http://x/y", 3, 0);
  EXPECT_FALSE(fs::exists(Docs() / "NUPDATE.LOG"));  // logging off: no file
  nu.Logging = true;
  nu.LogStatus(916, u"404", 6, 404);
  nu.LogStatus(908, u"http://x/y", 20, 10);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(std::get<0>(seen[0]), u"Download : http://x/y");
  EXPECT_EQ(std::get<0>(seen[1]), u"Http status : 404");
  EXPECT_EQ(std::get<0>(seen[2]), u"Transfer has the wrong length : http://x/y");
  const std::string log = ReadFile(Docs() / "NUPDATE.LOG");
  EXPECT_NE(log.find(" : [916] Http status : 404 (Status:6) (Error:404)\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" : [908] Transfer has the wrong length : http://x/y (Status:20) (Error:10)\r\n"),
            std::string::npos)
      << log;

  // A name with a folder is used as it is.
  nu.SetLogFileName(U(home / "other.log"));
  // AddToLog writes the text as given and adds only the line end, without id, status or error
  // code.
  nu.AddToLog(u"plain line");
  EXPECT_EQ(ReadFile(home / "other.log"), "plain line\r\n");
  nu.SetLogFileName(u"NUPDATE.LOG");
}

TEST_F(NUpdateFiles, TheLogIsWrittenOnlyWhenItIsARegularFile) {
  // A link in the log's place leads to another file of the user, a FIFO
  // would keep a logging update waiting for a reader for ever: neither is
  // written to, and the update goes on.
  WriteFile(home / "victim.txt", "precious");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
  } cases[] = {
      {"a link to another file", [&](const fs::path& log) { fs::create_symlink(home / "victim.txt", log); }},
      {"a dangling link", [&](const fs::path& log) { fs::create_symlink(home / "made.txt", log); }},
      {"a FIFO", [](const fs::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path log = Docs() / "NUPDATE.LOG";
    // This removes a link itself, never its target, and does not mind a missing file on the first
    // round.
    fs::remove(log);
    c.plant(log);
    TNetUpdate nu(nullptr);
    nu.Logging = true;
    nu.LogStatus(916, u"404", 6, 404);
    nu.AddToLog(u"plain line");
    EXPECT_EQ(ReadFile(home / "victim.txt"), "precious");
    // Opening a dangling link for writing would create its target, so the target must still be
    // absent.
    EXPECT_FALSE(fs::exists(home / "made.txt"));
    // symlink_status looks at the entry itself. With plain status the link to victim.txt would
    // count as a regular file.
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(log)));
  }
  fs::remove(Docs() / "NUPDATE.LOG");
}

TEST_F(NUpdateFiles, TheLogIsBoundedWhateverAControlFileHolds) {
  // A control file of thousands of refused entries (each a target folder
  // that climbs out: two lines each) against a log bound of 64 KiB: the log
  // and its older part stay within it, and the newest lines are kept.
  orv::detail::TUpdateLimits limits = orv::detail::UpdateLimits();
  limits.LogFile = 64 * 1024;
  // The limits hold beyond this one updater, so the old ones are kept and put back right after the
  // update, before any check.
  const orv::detail::TUpdateLimits old = orv::detail::SetUpdateLimits(limits);
  std::string control = "[update]\nunconditional=1\n[files]\ncount=3000\n";
  for (int i = 1; i <= 3000; ++i)
    control += "[file" + std::to_string(i) + "]\nurl=f" + std::to_string(i) + ".txt\ntargetdir=..\\..\\x\n";
  WriteFile(home / "server" / "control.inf", control);
  // The log starts 4,094 bytes short of the bound, so it is cut early in the run. The lines naming
  // the refused files alone take about 40 bytes each, some 120,000 in all, so with this start the
  // two parts cannot hold everything and old lines must go.
  WriteFile(Docs() / "NUPDATE.LOG", std::string(60 * 1024, 'o') + "\r\n");
  TNetUpdate nu(nullptr);
  nu.UpdateType = fileUpdate;
  nu.URL = U(home / "server" / "control.inf");
  nu.Logging = true;
  nu.DoUpdate(false);
  orv::detail::SetUpdateLimits(old);
  const std::string log = ReadFile(Docs() / "NUPDATE.LOG");
  const std::string older = ReadFile(Docs() / "NUPDATE.LOG.1");
  EXPECT_LE(log.size(), 64u * 1024);
  EXPECT_LE(older.size(), 64u * 1024);
  // The older part must keep a fair share of history, not just a few lines.
  EXPECT_GT(older.size(), 32u * 1024);
  // Whole lines on each side of the cut, the last refusal in the newer part.
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  EXPECT_EQ(older.substr(older.size() - 2), "\r\n");
  EXPECT_NE(log.find("Cannot download update file : f3000.txt"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Docs())) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted before comparing. The exact list shows
  // that no third part or temporary file is left behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NUPDATE.LOG", "NUPDATE.LOG.1"}));
}

}  // namespace
