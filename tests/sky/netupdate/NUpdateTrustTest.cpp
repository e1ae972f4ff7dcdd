// Updates as a hostile server or another local user would shape them, over
// loopback HTTP and HTTPS servers with a test authority of their own, from a
// fresh application folder with a private home and temp folder. Each case
// checks the whole file tree afterwards and the programs that were started.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "platform/rtl/SysUtilsConvert.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/cabfdi.h"
#include "tests/sky/netupdate/NetUpdateFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestCertificates.h"

using namespace nutest;

namespace {

// An uncompressed cabinet holding `files` (name as stored, with "\" between
// folders, UTF-8; contents) in that order: names no file system could hold
// side by side, as a hostile server may send them.
std::string TrustCabinet(const std::vector<std::pair<std::string, std::string>>& files) {
  // Appends the low 16 bits, low byte first, as the cabinet format stores its numbers.
  auto put16 = [](std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  // Two 16-bit halves, the low one first: 0x12345678 becomes the bytes 78 56 34 12.
  auto put32 = [&](std::string& s, std::size_t v) {
    put16(s, static_cast<unsigned>(v & 0xFFFF));
    put16(s, static_cast<unsigned>((v >> 16) & 0xFFFF));
  };
  std::string data;
  std::size_t entries = 0;
  for (const auto& f : files) {
    data += f.second;
    // A file entry has 16 fixed bytes, then the name and its closing null.
    entries += 16 + f.first.size() + 1;
  }
  constexpr std::size_t kBlock = 32768;
  // Rounds up to whole blocks: 70,000 bytes give (70000 + 32767) / 32768 = 3. Empty contents still
  // get one block, which the loop at the end writes with a length of 0.
  const std::size_t blocks = data.empty() ? 1 : (data.size() + kBlock - 1) / kBlock;
  // The file entries follow the 36-byte header and the single 8-byte folder record.
  const std::size_t filesAt = 36 + 8;
  const std::size_t dataAt = filesAt + entries;
  // The header states offsets and the total size before the parts are written, so they are worked
  // out first. For one.txt and two.txt of 800 bytes, the entries take 2 * (16 + 7 + 1) = 48, the
  // data starts at 44 + 48 = 92 and the total is 92 + 8 + 1600 = 1700.
  const std::size_t total = dataAt + blocks * 8 + data.size();
  std::string cab = "MSCF";
  put32(cab, 0);
  put32(cab, total);
  put32(cab, 0);
  put32(cab, filesAt);
  put32(cab, 0);
  cab.push_back(3);
  cab.push_back(1);
  put16(cab, 1);
  put16(cab, static_cast<unsigned>(files.size()));
  put16(cab, 0);
  put16(cab, 0);
  put16(cab, 0);
  put32(cab, dataAt);
  put16(cab, static_cast<unsigned>(blocks));
  put16(cab, 0);  // stored, not compressed
  // The contents lie one after another in a single stream, and an entry gives its file's start in
  // it: with 800 bytes in the first file, the second starts at 800.
  std::size_t offset = 0;
  for (const auto& f : files) {
    put32(cab, f.second.size());
    put32(cab, offset);
    put16(cab, 0);
    put16(cab, 0x5A21);  // 1 January 2025
    put16(cab, 0);
    put16(cab, 0x20 | 0x80);  // archive, UTF-8 name
    cab += f.first;
    cab.push_back('\0');
    offset += f.second.size();
  }
  // The second half of the condition lets empty contents through once; the break below then ends
  // the loop.
  for (std::size_t at = 0; at < data.size() || (at == 0 && data.empty()); at += kBlock) {
    // The last block is shorter: 70,000 bytes are split into 32,768, 32,768 and 4,464.
    const std::size_t n = std::min(kBlock, data.size() - at);
    put32(cab, 0);  // no checksum
    // Size as stored and size when expanded, equal because nothing is compressed.
    put16(cab, static_cast<unsigned>(n));
    put16(cab, static_cast<unsigned>(n));
    cab += data.substr(at, n);
    if (data.empty()) break;
  }
  return cab;
}

// Every file, folder and link below `root` with what it holds, but for the
// folders named in `skip` (relative to it).
using TrustTree = std::map<std::string, std::string>;
TrustTree TreeBelow(const fs::path& root, const std::vector<std::string>& skip) {
  TrustTree tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    if (std::find(skip.begin(), skip.end(), rel) != skip.end()) {
      // Without it the walk would go down into the skipped folder, whose files have longer
      // relative paths that the list does not match.
      it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    // lstat describes the link itself; stat would follow it, and a link swapped for a file could
    // go unnoticed.
    lstat(it->path().c_str(), &st);
    // A link is recorded by its target, a folder by a fixed word, and a file by its contents and
    // permission bits, so a change of mode alone also shows as a difference.
    if (S_ISLNK(st.st_mode))
      tree[rel] = "-> " + fs::read_symlink(it->path()).string();
    else if (S_ISDIR(st.st_mode))
      tree[rel] = "<folder>";
    else
      tree[rel] = ReadFile(it->path()) + " <mode " + std::to_string(st.st_mode & 07777) + ">";
  }
  return tree;
}

// The differences of two trees, one line per path in the order of the paths.
std::string TreeChanges(const TrustTree& before, const TrustTree& after) {
  // '+' is a new path, '~' one whose record differs and '-' one that is gone. The map sorts by
  // bytes, so expected texts must be written in that order, with capital letters before small
  // ones.
  std::map<std::string, char> changes;
  for (const auto& [path, what] : after) {
    const auto old = before.find(path);
    if (old == before.end())
      changes[path] = '+';
    else if (old->second != what)
      changes[path] = '~';
  }
  // The loop above goes through the new tree and cannot see paths that exist in the old one alone.
  for (const auto& [path, what] : before)
    if (!after.count(path)) changes[path] = '-';
  std::string out;
  for (const auto& [path, kind] : changes) out += std::string(1, kind) + " " + path + "\n";
  return out;
}

// Serves one www folder over both HTTP and HTTPS, so a test chooses a verified or an unverified
// source by the address alone. A case takes Tree() before and after a run of Update() and compares
// the two through TreeChanges, while Outcome keeps what was said and which programs were started.
class NUpdateTrust : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    // Points the data folder into the home, so that files placed there show up in Tree().
    SaveEnv("XDG_DATA_HOME", (home / "share").string());
    fs::create_directories(home / "share");
    // Made beforehand, so that the folder itself never counts as a change made by an update.
    fs::create_directories(home / "config");
    www = home / "www";
    fs::create_directories(www);
    const TestCertificates certificates(home / "certs");
    // OpenSSL reads its trusted authorities from this file, so certificates signed by the test
    // authority pass the check.
    SaveEnv("SSL_CERT_FILE", certificates.authority);
    plain = std::make_unique<LoopbackServer>("http", www.string());
    secure = std::make_unique<LoopbackServer>("https", www.string(), 300, certificates.server);
    // Versions 1 and 2 differ in content, so a placed readme shows as "~" and an untouched one not
    // at all.
    WriteFile(App() / "docs" / "readme.txt", "Read me, version 1.\r\n");
    WriteFile(www / "readme.txt", "Read me, version 2.\r\n");
  }
  void TearDown() override {
    // The limits are set by a free function and not on an updater, so they would carry over into
    // later tests; a default object puts the usual values back.
    orv::detail::SetUpdateLimits(orv::detail::TUpdateLimits());
    plain.reset();
    secure.reset();
    HomeFixture::TearDown();
  }
  std::string Http(const std::string& path) { return plain->Url("/" + path); }
  std::string Https(const std::string& path) { return secure->Url("/" + path); }
  // The tree of the home folder (application, documents, config, data, temp
  // and registry folders) without the servers' folders.
  TrustTree Tree() { return TreeBelow(home, {"www", "certs", "othercerts"}); }

  // What one run did: whether OnSuccess fired, the status texts in order and the recorded program
  // starts.
  struct Outcome {
    bool success = false;
    std::vector<String> texts;
    std::vector<RecordedStarts::Start> starts;
    std::string Texts() const {
      std::string all;
      for (const String& t : texts) all += StringToUtf8(t) + "\n";
      return all;
    }
    // Compares the beginning, since messages continue with an address, a path or a host.
    bool Said(const String& start) const {
      return std::any_of(texts.begin(), texts.end(), [&](const String& t) { return t.rfind(start, 0) == 0; });
    }
  };
  // One whole run of the control file at `url`.
  Outcome Update(const std::string& url, const std::function<void(TNetUpdate&)>& configure = nullptr) {
    // Declared before the updater, whose handlers write into it, so it is destroyed after the
    // updater.
    Outcome out;
    TNetUpdate nu(nullptr);
    nu.URL = U(url);
    nu.SetHost(&host);
    nu.ExtractCAB = true;
    nu.UpdateUpdate = wuuSilent;
    nu.OnSuccess = [&](TObject*) { out.success = true; };
    nu.OnStatus = [&](TObject*, const String& t, int, int) { out.texts.push_back(t); };
    // The restart is turned down, so the run ends in this process and returns its outcome.
    nu.OnAppRestart = [](TObject*, bool& allow) { allow = false; };
    // Runs last, so a case can override the settings made above.
    if (configure) configure(nu);
    // Has to exist before DoUpdate, because program starts are recorded while it lives; the list
    // is copied out before it goes.
    RecordedStarts started;
    nu.DoUpdate(false);
    out.starts = started.starts;
    return out;
  }

  fs::path www;
  std::unique_ptr<LoopbackServer> plain;
  std::unique_ptr<LoopbackServer> secure;
  ScriptedHost host;
};

TEST_F(NUpdateTrust, AnUnverifiedControlFilePlacesFilesOnlyInTheApplicationAndTempFolders) {
  WriteFile(www / "orvtrust.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/sh -c 'id > /tmp/owned'\n");
  fs::create_directories(home / "elsewhere");
  // The link lies inside the application folder but leads to a sibling of it, so looking at the
  // path's text alone would let it pass.
  fs::create_symlink(home / "elsewhere", App() / "linked");
  // Lies outside the home and thus outside Tree(), so it is looked for separately.
  const std::string systemFile = "/usr/lib/orvtrust.desktop";
  struct Case {
    const char* what;
    const char* targetdir;
    bool verified;
    const char* placedAt;  // relative to home; null: nothing of the update is placed
    const char* refusal;   // the start of the message that names the file and folder
  } cases[] = {
      {"autostart folder", "{WIN}\\autostart", false, nullptr,
       "Update refused, the update control file did not come from a verified https server and places a file "
       "outside the application and temp folders : "},
      {"system folder", "{SYS}", false, nullptr, "Update refused"},
      {"documents", "{DOC}", false, nullptr, "Update refused"},
      {"local data", "{LAD}\\applications", false, nullptr, "Update refused"},
      {"through a link", "linked", false, nullptr, "Target folder refused, it leads outside its base folder : "},
      {"application folder", "sub", false, "app/sub/orvtrust.desktop", nullptr},
      {"temp folder", "{TMP}", false, "", nullptr},
      {"documents, verified", "{DOC}", true, "Documents/orvtrust.desktop", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A verified case fetches the control file and both data files over HTTPS.
    auto url = [&](const std::string& name) { return c.verified ? Https(name) : Http(name); };
    // The first file has a permitted target and the second has the one under test. In a refused
    // case the readme must stay at version 1 too, so one bad target stops the whole update.
    WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[files]\ncount=2\n[file1]\nurl=" +
                                           url("readme.txt") + "\ntargetdir=docs\n[file2]\nurl=" +
                                           url("orvtrust.desktop") + "\ntargetdir=" + c.targetdir + "\n");
    // A case that succeeded has left version 2 behind; without the reset the next one would show
    // no change.
    WriteFile(App() / "docs" / "readme.txt", "Read me, version 1.\r\n");
    // The count of one error below is meant for this case alone.
    host.errors.clear();
    const TrustTree before = Tree();
    const Outcome out = Update(url("controlfile.inf"));
    const TrustTree after = Tree();
    EXPECT_TRUE(out.starts.empty());
    EXPECT_FALSE(fs::exists(systemFile));
    if (!c.placedAt) {
      EXPECT_FALSE(out.success);
      EXPECT_EQ(TreeChanges(before, after), "");
      EXPECT_TRUE(out.Said(U(std::string(c.refusal)))) << c.refusal;
      // The refusal of the link has another form, so the "address -> folder" part is looked for in
      // the other refusals only.
      if (std::string(c.refusal).rfind("Update refused", 0) == 0) {
        // The file and the folder it would have landed in.
        const bool named = std::any_of(out.texts.begin(), out.texts.end(), [&](const String& t) {
          return t.find(U(url("orvtrust.desktop") + " -> ")) != String::npos;
        });
        EXPECT_TRUE(named);
      }
      // The user sees one message, not one for each file.
      EXPECT_EQ(host.errors.size(), 1u);
    } else {
      EXPECT_TRUE(out.success);
      // The readme is replaced in each permitted case. Order matters: "Documents" sorts before
      // "app" and goes in front, while "app/sub" sorts after "app/docs" and is appended. An empty
      // placedAt adds no line, as the file placed in the temp folder is not there after the run.
      std::string expected = "~ app/docs/readme.txt\n";
      if (std::string(c.placedAt) == "app/sub/orvtrust.desktop")
        expected += "+ app/sub\n+ app/sub/orvtrust.desktop\n";
      else if (*c.placedAt)
        expected = "+ " + std::string(c.placedAt) + "\n" + expected;
      EXPECT_EQ(TreeChanges(before, after), expected);
      // Puts the folders back for the next case; removing what is not there is no error.
      fs::remove_all(App() / "sub");
      fs::remove(Docs() / "orvtrust.desktop");
    }
  }
  // The overload with an error code does not throw when the file may not be removed.
  std::error_code ec;
  fs::remove(systemFile, ec);
}

TEST_F(NUpdateTrust, AControlFileIsVerifiedOnlyWhenEveryHopWasVerifiedHttps) {
  WriteFile(www / "tool.sh", "#!/bin/sh\necho tool\n");
  // The same control file serves all the cases, and its data file comes over HTTPS in each, so the
  // route to the control file is the one thing that differs. runafter shows whether a program may
  // be started.
  const std::string control = "[update]\nunconditional=1\n[action]\nrunafter=" + (App() / "after.sh").string() +
                              "\n[files]\ncount=1\n[file1]\nurl=" + Https("tool.sh") + "\ntargetdir=bin\n";
  WriteFile(www / "controlfile.inf", control);
  struct Case {
    const char* what;
    // The server redirects "location/" to the address that follows it; nesting gives more hops, as
    // in the last case, which begins and ends with HTTPS but passes through HTTP.
    std::string url;
    bool verified;
  } cases[] = {
      {"https", Https("controlfile.inf"), true},
      {"https to https", Https("redirect/controlfile.inf"), true},
      {"http to https", Http("location/" + Https("controlfile.inf")), false},
      {"https to http", Https("location/" + Http("controlfile.inf")), false},
      {"https to http to https", Https("location/" + Http("location/" + Https("controlfile.inf"))), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder left by the previous case would hide the "+ app/bin" expected below.
    fs::remove_all(App() / "bin");
    const TrustTree before = Tree();
    const Outcome out = Update(c.url);
    EXPECT_EQ(out.success, c.verified);
    // Must end the test on a mismatch, because starts[0] is read next.
    ASSERT_EQ(out.starts.size(), c.verified ? 1u : 0u);
    if (c.verified) {
      EXPECT_EQ(out.starts[0].file, U(App() / "after.sh"));
      EXPECT_EQ(TreeChanges(before, Tree()), "+ app/bin\n+ app/bin/tool.sh\n");
    } else {
      EXPECT_TRUE(out.Said(u"Program file not written, the update control file did not come from a verified "
                           u"https server : "));
      // Not even the folder of the refused file: folders are made as a file is placed.
      EXPECT_EQ(TreeChanges(before, Tree()), "");
    }
  }
}

TEST_F(NUpdateTrust, ACertificateFailureSaysWhatFailedAndNamesTheHost) {
  WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n");
  using Kind = TestCertificates::TServer;
  struct Case {
    const char* what;
    Kind kind;
    bool otherAuthority;  // the client trusts another authority than the server's
    const char* message;
  } cases[] = {
      {"untrusted", Kind::Valid, true, "Certificate failure, the server's certificate is not trusted : "},
      {"expired", Kind::Expired, false,
       "Certificate failure, the server's certificate has expired or is not yet valid : "},
      {"for another host", Kind::OtherHost, false, "Certificate failure, the server's certificate is for another host : "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The certificates are made anew for the case; the folder is among those that Tree() leaves
    // out.
    fs::remove_all(home / "othercerts");
    const TestCertificates served(home / "othercerts" / "served", c.kind);
    // An authority that did not sign the server's certificate.
    const TestCertificates other(home / "othercerts" / "other");
    // For the expired and the other-host certificate the right authority is trusted, so the one
    // defect under test is all that can fail.
    SaveEnv("SSL_CERT_FILE", c.otherAuthority ? other.authority : served.authority);
    LoopbackServer server("https", www.string(), 300, served.server);
    const TrustTree before = Tree();
    const Outcome out = Update(server.Url("/controlfile.inf"));
    EXPECT_FALSE(out.success);
    // The port is part of the name in the message, which shows that this case's server is meant.
    const String host = u"127.0.0.1:" + IntToStr(server.Port());
    EXPECT_TRUE(out.Said(U(std::string(c.message)) + host)) << out.Texts();
    // A refused certificate must not be passed off as a missing file.
    EXPECT_FALSE(out.Said(u"File not found"));
    EXPECT_TRUE(out.starts.empty());
    EXPECT_EQ(TreeChanges(before, Tree()), "");
  }
}

TEST_F(NUpdateTrust, ReadsFromTheServerAreBounded) {
  orv::detail::TUpdateLimits limits;
  // The bound for files that come without a length. The 300,000 bytes without one exceed it and
  // are stopped; sized.bin, with 150,000, exceeds it as well but states its length and is
  // accepted.
  limits.UnsizedFile = 100000;
  limits.CabinetContents = 1000;
  orv::detail::SetUpdateLimits(limits);
  // Either file alone fits the limit of 1,000 bytes, but together they expand to 1,600. Even
  // one.txt must then not be placed.
  WriteFile(www / "big.cab", TrustCabinet({{"one.txt", std::string(800, '1')}, {"two.txt", std::string(800, '2')}}));
  WriteFile(www / "sized.bin", std::string(150000, 's'));
  // 5 << 20 is 5,242,880 bytes, sent without a length.
  const std::string bigText = "unsized/" + std::to_string(5 << 20);
  // A case's control file is written when the case runs; its address
  // stands for it in the table.
  std::map<std::string, std::string> controls;
  // Names the file by the number of texts collected so far, so control0.inf is followed by
  // control1.inf, and returns the address at once.
  auto control = [&](const std::string& body) {
    const std::string name = "control" + std::to_string(controls.size()) + ".inf";
    controls[name] = "[update]\nunconditional=1\n" + body;
    return Http(name);
  };
  struct Case {
    const char* what;
    std::string url;
    const char* message;
    bool success;
    const char* changes;
  } cases[] = {
      {"a control file without a length", Http(bigText), "Transfer stopped, it is larger than the update accepts : ",
       false, ""},
      // The update goes on without the page, as it does for any page it cannot fetch.
      {"a text page without a length",
       control("[whatsnew]\nfile=" + Http(bigText) + "\n[files]\ncount=1\n[file1]\nurl=" + Http("readme.txt") +
               "\ntargetdir=docs\n"),
       "Transfer stopped, it is larger than the update accepts : ", true, "~ app/docs/readme.txt\n"},
      {"a data file with neither a length nor a size",
       control("[files]\ncount=1\n[file1]\nurl=" + Http("unsized/300000") + "\n"),
       "Transfer stopped, it is larger than the update accepts : ", false, ""},
      {"a lying length", control("[files]\ncount=1\n[file1]\nurl=" + Http("short/5000") + "\n"),
       "Cannot download update file : ", false, ""},
      {"a cabinet expanding beyond the limit",
       control("[files]\ncount=1\n[file1]\nurl=" + Http("big.cab") + "\ncompressed=1\n"),
       "Cabinet refused, its files expand beyond what the update accepts : ", false, ""},
      {"a data file with a length beyond the bound of unsized ones",
       control("[files]\ncount=1\n[file1]\nurl=" + Http("sized.bin") + "\ntargetdir=docs\n"), nullptr, true,
       "+ app/docs/sized.bin\n"},
  };
  // The texts were gathered while the table was built; they have to be on disk before the first
  // run asks for them.
  for (const auto& [name, text] : controls) WriteFile(www / name, text);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TrustTree before = Tree();
    const Outcome out = Update(c.url);
    EXPECT_EQ(out.success, c.success);
    // Null marks the case in which nothing needs to be said.
    if (c.message) {
      EXPECT_TRUE(out.Said(U(std::string(c.message)))) << c.message;
    }
    EXPECT_EQ(TreeChanges(before, Tree()), c.changes);
    // Takes back what a successful case placed, so the next one starts from the same tree.
    fs::remove(App() / "docs" / "sized.bin");
    WriteFile(App() / "docs" / "readme.txt", "Read me, version 1.\r\n");
    // The page that was cut off must not be shown in part, even though that update goes on.
    EXPECT_TRUE(host.pages.empty());
    EXPECT_TRUE(out.starts.empty());
  }
}

TEST_F(NUpdateTrust, ATransferEndsByItsDeadlineOrBelowTheLowestSpeed) {
  // Servers that send a byte at a time, steadily enough for the receive
  // time-out: the transfer's deadline or the lowest speed ends them. Short
  // limits stand for the long ones a real update has.
  WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n");
  const std::string drip = "drip/1000000/50";
  std::map<std::string, std::string> controls;
  // Collects the control file texts under numbered names and returns their addresses; the files
  // are written after the table is complete.
  auto control = [&](const std::string& body) {
    const std::string name = "control" + std::to_string(controls.size()) + ".inf";
    controls[name] = "[update]\nunconditional=1\n" + body;
    return Http(name);
  };
  struct Case {
    const char* what;
    // A case tests one of the two limits: with a deadline of 1,000 ms the lowest speed is 0, which
    // no transfer falls below, and with a lowest speed of 1,000 the deadline is 600,000 ms, ten
    // minutes away.
    std::int64_t deadlineMs, lowestSpeed;
    std::string url;
    bool success;
    const char* changes;
  } cases[] = {
      {"a control file past its deadline", 1000, 0, Http(drip), false, ""},
      {"a control file below the lowest speed", 600000, 1000, Http(drip), false, ""},
      // The update goes on without the page, as it does for any page it cannot fetch.
      {"a text page past its deadline",
       1000, 0,
       control("[whatsnew]\nfile=" + Http(drip) + "\n[files]\ncount=1\n[file1]\nurl=" + Http("readme.txt") +
               "\ntargetdir=docs\n"),
       true, "~ app/docs/readme.txt\n"},
      {"a data file past its deadline", 1000, 0, control("[files]\ncount=1\n[file1]\nurl=" + Http(drip) + "\n"),
       false, ""},
      {"a data file below the lowest speed", 600000, 1000,
       control("[files]\ncount=1\n[file1]\nurl=" + Http(drip) + "\ntargetdir=docs\n"), false, ""},
  };
  for (const auto& [name, text] : controls) WriteFile(www / name, text);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orv::detail::TUpdateLimits limits;
    limits.TransferDeadlineMs = c.deadlineMs;
    limits.LowestSpeed = c.lowestSpeed;
    limits.LowestSpeedTimeMs = 1000;
    // Set before the run that is to obey it; the next case replaces it and TearDown restores the
    // defaults.
    orv::detail::SetUpdateLimits(limits);
    const TrustTree before = Tree();
    const Outcome out = Update(c.url);
    EXPECT_EQ(out.success, c.success);
    // The message names the slow address itself, also in the case where that is just the page and
    // the update succeeds.
    EXPECT_TRUE(out.Said(u"Transfer timed out : " + U(Http(drip)))) << out.Texts();
    EXPECT_FALSE(out.Said(u"File not found")) << out.Texts();
    EXPECT_EQ(TreeChanges(before, Tree()), c.changes);
    WriteFile(App() / "docs" / "readme.txt", "Read me, version 1.\r\n");
  }
}

TEST_F(NUpdateTrust, ACabinetThatFailsHalfWayChangesNothing) {
  // The cabinets below collide with these: settings.ini is wanted as a folder, and "taken" is a
  // folder wanted as a file.
  WriteFile(App() / "data" / "settings.ini", "[old]\n");
  WriteFile(App() / "data" / "keep.txt", "kept");
  WriteFile(App() / "data" / "taken" / "inner.txt", "a folder's file");
  // The failing cabinets begin with a valid replacement of keep.txt and fail on a later entry. If
  // files were placed as they are read, keep.txt would show as changed.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    bool placed;
  } cases[] = {
      {"an entry needing an earlier file as a folder",
       {{"keep.txt", "replaced"}, {"settings.ini", "[new]\n"}, {"settings.ini\\x", "x"}}, false},
      {"a line break in a name", {{"keep.txt", "replaced"}, {"settings.ini\r\nx", "x"}}, false},
      {"a control character in a name", {{"keep.txt", "replaced"}, {"a\x01.txt", "x"}}, false},
      {"an entry where a folder is", {{"keep.txt", "replaced"}, {"taken", "x"}}, false},
      {"names in many scripts",
       {{"keep.txt", "replaced"}, {"zażółć gęślą jaźń.txt", "pl"}, {"файлы\\текст.txt", "ru"}, {"文件.txt", "zh"},
        {"😀.txt", "emoji"}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(www / "pack.cab", TrustCabinet(c.files));
    WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" +
                                           Http("pack.cab") + "\ncompressed=1\ntargetdir=data\n");
    const TrustTree before = Tree();
    const Outcome out = Update(Http("controlfile.inf"));
    EXPECT_EQ(out.success, c.placed);
    const std::string changes = TreeChanges(before, Tree());
    if (c.placed) {
      // The names must arrive unchanged in UTF-8, with the stored backslash turned into a folder.
      EXPECT_EQ(changes, "~ app/data/keep.txt\n+ app/data/zażółć gęślą jaźń.txt\n+ app/data/файлы\n"
                         "+ app/data/файлы/текст.txt\n+ app/data/文件.txt\n+ app/data/😀.txt\n");
      EXPECT_EQ(ReadFile(App() / "data" / "keep.txt"), "replaced");
    } else {
      EXPECT_EQ(changes, "");
      EXPECT_TRUE(out.Said(u"Error decompressing CAB file : "));
    }
    EXPECT_TRUE(out.starts.empty());
  }
}

// SZDD files packed by the build tool, some given headers that lie, each
// expanded over an existing file of the application.
TEST_F(NUpdateTrust, AnSzddFileExpandsToItsStatedLengthOrChangesNothing) {
  std::string notes;
  // The text mixes characters of two, three and four bytes, and the counter makes the lines
  // differ, so a wrong byte anywhere would show in the comparison.
  for (int i = 0; i < 300; ++i) notes += "Zażółć gęślą jaźń; Съешь же ещё этих булок; 更新; 😀 " + std::to_string(i) + "\r\n";
  WriteFile(home / "src" / "notes.txt", notes);
  WriteFile(home / "src" / "empty.txt", "");
  // Runs the packer on a file in src and returns the packed bytes. A failure is reported with its
  // command, but the test goes on.
  auto pack = [&](const char* name) {
    const fs::path out = home / "src" / (std::string(name) + ".packed");
    const std::string cmd = std::string(ORV_SZDDPACK_EXE) + " '" + (home / "src" / name).string() + "' '" +
                            out.string() + "' t";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return ReadFile(out);
  };
  const std::string packed = pack("notes.txt");
  const std::string empty = pack("empty.txt");
  // Overwrites the four bytes from offset 10, where the header states the expanded length, low
  // byte first: 10 becomes 0A 00 00 00. The image is passed by value, so the packed original stays
  // as it was.
  auto stating = [](std::string image, std::uint32_t length) {
    for (int i = 0; i < 4; ++i) image[10 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return image;
  };
  const auto size = static_cast<std::uint32_t>(notes.size());
  // The lying headers miss the true length by one byte in either direction, or by far. 0xFFFFFFF0
  // states 4,294,967,280 bytes, above the 268,435,456 named in the message, so that case gets the
  // refusal for size and not the one for a wrong length.
  struct Case {
    const char* what;
    std::string image;
    bool inTemp;         // downloaded into the run's temp folder, else beside the target
    const char* refusal;  // the message, or null when the file is placed
  } cases[] = {
      {"exact length", packed, true, nullptr},
      {"exact length, downloaded beside the target", packed, false, nullptr},
      {"zero length", empty, true, nullptr},
      {"header smaller than the data", stating(packed, size - 1), true,
       "Error expanding compressed file : * (it expands beyond the length its header states)"},
      {"header smaller, downloaded beside the target", stating(packed, 10), false,
       "Error expanding compressed file : * (it expands beyond the length its header states)"},
      {"header larger than the data", stating(packed, size + 1), true,
       "Error expanding compressed file : * (it ends before the length its header states)"},
      {"header claiming gigabytes", stating(packed, 0xFFFFFFF0u), true,
       "Compressed file refused, it expands beyond what the update accepts : * (268435456 bytes)"},
      {"zero length stated, data following", stating(packed, 0), true,
       "Error expanding compressed file : * (it expands beyond the length its header states)"},
      {"truncated", packed.substr(0, packed.size() / 2), false,
       "Error expanding compressed file : * (it ends before the length its header states)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Changing the stated length leaves the image's size alone, so the size tells the empty file's
    // image from those of the notes.
    const std::string name = c.image.size() == empty.size() ? "empty.tx_" : "notes.tx_";
    // Swaps the last character for "t": "notes.tx_" expands to "notes.txt".
    const std::string expanded = name.substr(0, name.size() - 1) + "t";
    WriteFile(www / name, c.image);
    WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + Http(name) +
                                           "\ncompressed=1\ntargetdir=docs\n");
    // With an old file in place, success shows as "~" and a refusal must leave this text standing.
    WriteFile(App() / "docs" / expanded, "the old text");
    const TrustTree before = Tree();
    const Outcome out = Update(Http("controlfile.inf"), [&](TNetUpdate& nu) { nu.UseWinTempDir = c.inTemp; });
    EXPECT_EQ(out.success, c.refusal == nullptr);
    EXPECT_TRUE(out.starts.empty());
    if (c.refusal) {
      // The star stands for the path, which differs from run to run. The message must begin with
      // what precedes the star, end with what follows it, and have something in between that
      // includes the packed name.
      const std::string message = c.refusal;
      const String head = U(message.substr(0, message.find('*')));
      const String tail = U(message.substr(message.find('*') + 1));
      const bool said = std::any_of(out.texts.begin(), out.texts.end(), [&](const String& t) {
        return t.rfind(head, 0) == 0 && t.size() > head.size() + tail.size() &&
               t.compare(t.size() - tail.size(), tail.size(), tail) == 0 &&
               t.find(U(name)) != String::npos;
      });
      EXPECT_TRUE(said) << message;
      EXPECT_EQ(TreeChanges(before, Tree()), "");
    } else {
      EXPECT_EQ(TreeChanges(before, Tree()), "~ app/docs/" + expanded + "\n");
      EXPECT_EQ(ReadFile(App() / "docs" / expanded), name == "empty.tx_" ? "" : notes);
    }
    // The next case may use the other name; a file left behind would do no harm to it, but the
    // folder starts out the same for each.
    fs::remove(App() / "docs" / expanded);
  }
}

// The restart program is written by the user who updates, into a temp folder
// every local user may write to (sticky, as /tmp is), where another user has
// planted a program under its name and a link under the name of its packed
// form, aimed at a file of the updating user.
TEST_F(NUpdateTrust, TheRestartProgramComesOnlyFromAPrivateFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to an unprivileged user needs root";
  constexpr uid_t kUser = 65534;  // nobody
  constexpr gid_t kGroup = 65534;
  const fs::path shared = home / "shared";
  fs::create_directories(shared);
  // The component that the update fetches for the restart program to put in place.
  WriteFile(www / "comp.bin_NEW", "component");
  WriteFile(www / "controlfile.inf", "[update]\nunconditional=1\n[application]\nappupdate=1\nappname=ov\n"
                                     "appcomps=comp.bin_NEW\n[files]\ncount=1\n[file1]\nurl=" +
                                         Https("comp.bin_NEW") + "\n");
  // Target of the planted link: writing through the link would change it, and the updating user
  // has the right to do so.
  WriteFile(App() / "victim.txt", "the user's own file");
  // Everything of the home is the updating user's but the shared folder.
  for (const auto& e : fs::recursive_directory_iterator(home)) lchown(e.path().c_str(), kUser, kGroup);
  chown(home.c_str(), kUser, kGroup);
  // The loop above gave this folder away too, so it goes back to root. The sticky bit then lets
  // users create files in it but not remove those of others.
  chown(shared.c_str(), 0, 0);
  chmod(shared.c_str(), 01777);
  // Planted after the ownership was changed, so program and link belong to root, another user than
  // the updating one. Run by mistake, the program would leave planted-ran in the home.
  WriteFile(shared / "wusetup.exe", "#!/bin/sh\ntouch \"$HOME/planted-ran\"\n");
  chmod((shared / "wusetup.exe").c_str(), 0755);
  fs::create_symlink(App() / "victim.txt", shared / "wusetup.ex_");
  // A folder the user cannot write to at all.
  const fs::path closed = home / "closed";
  fs::create_directories(closed);
  chown(closed.c_str(), 0, 0);
  chmod(closed.c_str(), 0755);

  struct Case {
    // handedOver says whether the update gets as far as OnAppDoClose.
    const char* what;
    fs::path temp;
    bool handedOver;
  } cases[] = {
      {"a shared folder with planted names", shared, true},
      {"a folder the user cannot write to", closed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Makes the case's folder the temp folder of the run; the child inherits the setting.
    SaveEnv("TMPDIR", c.temp.string());
    const fs::path report = App() / "report.txt";
    // Taken before the child writes its report, which is removed again before the second snapshot.
    const TrustTree before = Tree();
    // Giving up root cannot be undone within a process, and the parent still needs it for the next
    // case, so the child does the update.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The user comes last: once root is given up, the groups can no longer be changed. Status 3
      // sets a failure here apart from a finished run.
      if (setgroups(0, nullptr) != 0 || setgid(kGroup) != 0 || setuid(kUser) != 0) _exit(3);
      std::string lines;
      {
        TNetUpdate nu(nullptr);
        nu.URL = U(Https("controlfile.inf"));
        nu.UpdateUpdate = wuuSilent;
        // Allowed here, unlike in Update() of the fixture, because the hand-over to the restart
        // program is what is tested.
        nu.OnAppRestart = [](TObject*, bool& allow) { allow = true; };
        nu.OnAppDoClose = [&](TObject*) { lines += "handed over\n"; };
        nu.OnStatus = [&](TObject*, const String& t, int, int) { lines += "said " + StringToUtf8(t) + "\n"; };
        RecordedStarts started;
        nu.DoUpdate(false);
        for (const auto& s : started.starts) lines += "started " + StringToUtf8(s.file) + "\n";
      }
      // Written after the updater is destroyed, so lines holding what was said up to its end are
      // included. The file is the way back to the parent, which does the checks.
      WriteFile(report, lines);
      // Ends the child without the fixture's TearDown or any further tests.
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string lines = ReadFile(report);
    fs::remove(report);
    // The planted names are as they were, the victim too, and nothing ran.
    EXPECT_EQ(ReadFile(App() / "victim.txt"), "the user's own file");
    // The link must still be there and point to the same file, not be replaced by the packed
    // program.
    EXPECT_EQ(fs::read_symlink(shared / "wusetup.ex_"), App() / "victim.txt");
    EXPECT_EQ(ReadFile(shared / "wusetup.exe"), "#!/bin/sh\ntouch \"$HOME/planted-ran\"\n");
    EXPECT_FALSE(fs::exists(home / "planted-ran"));
    const auto started = lines.find("started ");
    EXPECT_EQ(lines.find("handed over\n") != std::string::npos, c.handedOver) << lines;
    const TrustTree after = Tree();
    if (c.handedOver) {
      ASSERT_NE(started, std::string::npos) << lines;
      // A second start would mean that another program ran besides the restart program.
      EXPECT_EQ(lines.find("started ", started + 1), std::string::npos) << lines;
      // Skips the 8 characters of "started " and reads up to the line's end: for "started /tmp/x"
      // at position 0 the newline is at 14, and 14 - 0 - 8 = 6 characters remain.
      const fs::path program = lines.substr(started + 8, lines.find('\n', started) - started - 8);
      // Its own new folder, the user's alone; the program in it the user's too.
      EXPECT_EQ(program.parent_path().parent_path(), shared);
      EXPECT_EQ(program.filename(), "wusetup.exe");
      EXPECT_EQ(program.parent_path().filename().string().rfind("nupdate-", 0), 0u);
      struct stat folder {}, file {};
      // lstat, so that a link in place of the folder or program would be seen as a link and not as
      // what it points to.
      ASSERT_EQ(lstat(program.parent_path().c_str(), &folder), 0);
      ASSERT_EQ(lstat(program.c_str(), &file), 0);
      EXPECT_EQ(folder.st_uid, kUser);
      // No rights for the group or others, so nobody but the user and root can swap the program
      // before it starts.
      EXPECT_EQ(folder.st_mode & 07777, 0700u);
      EXPECT_TRUE(S_ISREG(file.st_mode));
      EXPECT_EQ(file.st_uid, kUser);
      EXPECT_EQ(file.st_mode & 07777, 0700u);
      // What changed: the private folder with the program, the component and
      // the hand-over file of this run.
      const std::string folderName = "shared/" + program.parent_path().filename().string();
      EXPECT_EQ(TreeChanges(before, after), "+ " + folderName + "\n+ " + folderName + "/NUPDATE.INI\n+ " +
                                                folderName + "/comp.bin_NEW\n+ " + folderName + "/wusetup.exe\n");
      // Leaves the shared folder with the planted names alone.
      fs::remove_all(program.parent_path());
    } else {
      EXPECT_EQ(started, std::string::npos) << lines;
      // The message names the folder that was tried, and the update ends there instead of using a
      // place others can write to.
      EXPECT_NE(lines.find("said Update stopped, no private temp folder can be made in : " + c.temp.string()),
                std::string::npos)
          << lines;
      EXPECT_EQ(TreeChanges(before, after), "");
    }
  }
}

}  // namespace
