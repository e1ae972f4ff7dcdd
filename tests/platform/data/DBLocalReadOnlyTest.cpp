// Local tables the user may only read: their files without write
// permission, in a folder with or without it (opened by a second user, as
// root ignores the modes), and a read-only mount. A Paradox table and a dBASE table open and read there;
// an edit is refused with the message that the table can only be read, and
// every file stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/platform/data/tools/LocalWriterMemo.h"
#include "tests/support/RunCommand.h"
#include "tests/support/Services.h"

namespace {

namespace fs = std::filesystem;

// The user the tables are read as where the modes keep them read-only.
constexpr const char* kOtherUser = "65534";

std::map<std::string, std::string> FolderBytes(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

class LocalReadOnlyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) ORV_SKIP_WITHOUT_TOOL() << "a second user and a read-only mount need root";
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
      ORV_SKIP_WITHOUT_TOOL() << "python3-dbf is not installed";
    // Outside the test's own temp folder, which the second user may not enter.
    std::string dir = "/tmp/orv_readonly_XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    FRoot = dir;
    fs::permissions(FRoot, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override {
    if (FRoot.empty()) return;
    std::string output;
    if (FMounted) RunCommand("umount '" + (FRoot / "mnt").string() + "'", output);
    fs::permissions(FRoot / "tables", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(FRoot);
  }

  // Five records of ID, N and MEMO (the memo of LocalWriterMemoText(ID, 0)):
  // "kunden.db" keyed by ID with its primary index, through pxlib, or
  // "kunden.dbf" through python3-dbf.
  void MakeTable(const fs::path& dir, bool paradox) {
    std::string output;
    if (paradox) {
      std::string rows;
      for (int id = 1; id <= 5; ++id) rows += std::to_string(id) + "\t0\t" + LocalWriterMemoText(id, 0) + "\n";
      std::ofstream(FRoot / "rows.txt") << rows;
      ASSERT_TRUE(RunCommand("cd '" + dir.string() + "' && '" ORV_PXTABLE "' write kunden.db 1250 1 ID:I:4 N:I:4 MEMO:M:20 < '" +
                                 (FRoot / "rows.txt").string() + "' && '" ORV_PXTABLE "' index kunden.db kunden.px",
                             output))
          << output;
      return;
    }
    std::ofstream(FRoot / "make.py") << "import dbf\n"
                                        "t = dbf.Table('kunden.dbf', 'id N(9,0); n N(9,0); memo M', dbf_type='db3', "
                                        "codepage='cp1250')\n"
                                        "t.open(dbf.READ_WRITE)\n"
                                        "def text(i, n):\n"
                                        "    part = 'Memo %d/%d żółć ' % (i, n)\n"
                                        "    s = ''\n"
                                        "    while len(s.encode('utf-8')) < 20 + (i * 131 + n * 977) % 1500: s += part\n"
                                        "    return s\n"
                                        "for i in range(1, 6): t.append((i, 0, text(i, 0)))\n"
                                        "t.close()\n";
    ASSERT_TRUE(RunCommand("cd '" + dir.string() + "' && /usr/bin/python3 -W ignore '" + (FRoot / "make.py").string() + "'",
                           output))
        << output;
  }

  fs::path FRoot;
  bool FMounted = false;
};

TEST_F(LocalReadOnlyTest, ATableTheUserMayOnlyReadOpensAndRefusesAnEdit) {
  enum TWhere { kReadOnlyFolder, kWritableFolder, kReadOnlyMount };
  struct TCase {
    bool Paradox;
    // A second user, the files read-only in a folder it may or may not write; or a read-only mount.
    TWhere Where;
    const char* Reason;
  };
  const TCase cases[] = {
      {true, kReadOnlyFolder, "Permission denied"},  {false, kReadOnlyFolder, "Permission denied"},
      {true, kWritableFolder, "Permission denied"},  {false, kWritableFolder, "Permission denied"},
      {true, kReadOnlyMount, "Read-only file system"}, {false, kReadOnlyMount, "Read-only file system"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Paradox ? "Paradox" : "dBASE") +
                 (c.Where == kReadOnlyMount    ? ", a read-only mount"
                  : c.Where == kReadOnlyFolder ? ", a second user"
                                               : ", a second user in a folder it may write"));
    std::string output;
    const fs::path tables = FRoot / "tables";
    if (FMounted) {
      ASSERT_TRUE(RunCommand("umount '" + (FRoot / "mnt").string() + "'", output)) << output;
    }
    FMounted = false;
    if (fs::exists(tables)) fs::permissions(tables, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(tables);
    fs::create_directories(tables);
    MakeTable(tables, c.Paradox);
    const std::map<std::string, std::string> before = FolderBytes(tables);
    fs::path dir = tables;
    std::string run;
    if (c.Where == kReadOnlyMount) {
      dir = FRoot / "mnt";
      fs::create_directories(dir);
      if (!RunCommand("mount --bind '" + tables.string() + "' '" + dir.string() + "' && mount -o remount,ro,bind '" +
                          dir.string() + "'",
                      output)) {
        RunCommand("umount '" + dir.string() + "'", output);
        ORV_SKIP_WITHOUT_TOOL() << "a read-only mount cannot be made: " << output;
      }
      FMounted = true;
    } else {
      for (const auto& entry : fs::directory_iterator(tables))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      fs::permissions(tables, c.Where == kWritableFolder
                                  ? fs::perms::all
                                  : fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
      // The second user's cache is a folder of its own.
      const fs::path home = FRoot / "home";
      fs::create_directories(home);
      ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
      run = std::string("setpriv --reuid=") + kOtherUser + " --regid=" + kOtherUser + " --clear-groups env HOME='" +
            home.string() + "' XDG_CACHE_HOME= ";
    }
    const std::string file = (dir / (c.Paradox ? "kunden.db" : "kunden.dbf")).string();
    ASSERT_TRUE(RunCommand(run + "'" ORV_LOCALWRITER "' tryedit '" + dir.string() + "' " +
                               (c.Paradox ? "kunden.db" : "kunden.dbf") + " 2>&1",
                           output))
        << output;
    EXPECT_EQ(output, "records 5\n" + LocalWriterMemoText(1, 0) + "\nDie Tabelle kann nur gelesen werden: " + file + ": " +
                          c.Reason + "\n");
    EXPECT_TRUE(FolderBytes(tables) == before) << "a file changed or was left";
  }
}

}  // namespace
