// The shares the machine knows without browsing: mounted, kept and used
// lately, from tables and lists written as the system and the desktop write
// them, and a share mounted as it is chosen.
#include "klx/controls/KLXSysNetLocal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "klx/controls/KLXSysNetSmb.h"
#include "platform/rtl/RtlString.h"

namespace fs = std::filesystem;

namespace {

// Points the process-wide table of places at files in a temporary folder, so that the tests read
// nothing of the machine's real mounts and lists. TearDown puts the old table back.
class KLXSysNetLocal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    FRoot = fs::path(::testing::TempDir()) / ("sysnet-local-" + std::to_string(::getpid()));
    fs::create_directories(FRoot / "gvfs");
    // The kernel's table escapes a blank as \040.
    std::ofstream(FRoot / "mounts") << "proc /proc proc rw 0 0\n"
                                    << "//srv1/daten /mnt/daten cifs rw,vers=3.0 0 0\n"
                                    << "//srv1/Büro\\040Łódź /mnt/Büro\\040Łódź cifs rw 0 0\n"
                                    << "server:/export /mnt/nfs nfs4 rw 0 0\n";
    // Only the srv2 line counts: the ext4 line is no network share and the srv3 line is commented
    // out.
    std::ofstream(FRoot / "fstab") << "# <file system> <mount point> <type>\n"
                                   << "//srv2/archiv /media/archiv cifs credentials=/root/c,noauto 0 0\n"
                                   << "UUID=1234 / ext4 defaults 0 1\n"
                                   << "#//srv3/alt /mnt/alt cifs noauto 0 0\n";
    // The first line is a local folder. The second has a user, percent escapes and a subfolder,
    // and must shrink to server and share. The third repeats the share from fstab, which must be
    // listed once only.
    std::ofstream(FRoot / "bookmarks") << "file:///home/anna/Dokumente Dokumente\n"
                                       << "smb://anna@srv4/%D0%A1%D0%BA%D0%BB%D0%B0%D0%B4/2026 Склад\n"
                                       << "smb://srv2/archiv\n";
    // Two files from the same share must give one entry, and the local file none.
    std::ofstream(FRoot / "recently-used.xbel")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n"
        << "  <bookmark href=\"smb://srv5/projekte/plan%20A.odt\" added=\"2026-12-01T10:00:00Z\"/>\n"
        << "  <bookmark href=\"file:///tmp/x.txt\"/><bookmark href=\"smb://srv5/projekte/b.ods\"/>\n"
        << "</xbel>\n";
    // The folder's name carries server, share and user, and the share is read from it. The sftp
    // folder beside it must be passed over.
    fs::create_directories(FRoot / "gvfs/smb-share:server=srv6,share=transfer,user=anna");
    fs::create_directories(FRoot / "gvfs/sftp:host=other");
    TKLXSysNetLocalPlaces& p = KLXSysNetLocalPlaces();
    // The copy has to be taken before the first assignment, because p refers to the shared table
    // itself.
    FSaved = p;
    p.MountTable = (FRoot / "mounts").string();
    p.FsTab = (FRoot / "fstab").string();
    p.Bookmarks = (FRoot / "bookmarks").string();
    p.RecentFiles = (FRoot / "recently-used.xbel").string();
    p.GvfsMounts = (FRoot / "gvfs").string();
    // Stands in for the real mount: it records each request and succeeds for one address only. On
    // success it creates the folder in which the mounted share is then looked up.
    p.Mount = [this](const std::string& url) {
      Mounted.push_back(url);
      if (url != "smb://srv7/neu") return false;
      fs::create_directories(FRoot / "gvfs/smb-share:server=srv7,share=neu");
      return true;
    };
  }
  void TearDown() override {
    // The Mount function holds a pointer to this fixture, so it must not stay in the shared table
    // once the fixture is gone.
    KLXSysNetLocalPlaces() = FSaved;
    fs::remove_all(FRoot);
  }

  // "remote -> local" of every share of a scope.
  static std::vector<std::string> Shares(DWORD scope) {
    // Checks the fields that are the same for every local share on the way, so that the tests need
    // to compare only the two names.
    std::vector<std::string> out;
    for (const TKLXSysNetResource& r : KLXSysNetLocalShares(scope)) {
      EXPECT_EQ(r.Scope, scope);
      EXPECT_EQ(r.Type, KLXNetTypeDisk);
      EXPECT_EQ(r.DisplayType, KLXNetDisplayShare);
      out.push_back(StringToUtf8(r.RemoteName) + " -> " + StringToUtf8(r.LocalName));
    }
    return out;
  }

  fs::path FRoot;
  TKLXSysNetLocalPlaces FSaved;
  std::vector<std::string> Mounted;
};

// Connected lists the mount table first and then the gvfs folder, without the nfs and proc lines.
// Shares that are not mounted have an empty local name, so their text ends with the arrow. The
// global scope has no local shares.
TEST_F(KLXSysNetLocal, EachScopeListsItsShares) {
  const std::string gvfs = (FRoot / "gvfs/smb-share:server=srv6,share=transfer,user=anna").string();
  EXPECT_EQ(Shares(KLXNetScopeConnected),
            (std::vector<std::string>{"\\\\srv1\\daten -> /mnt/daten", "\\\\srv1\\Büro Łódź -> /mnt/Büro Łódź",
                                      "\\\\srv6\\transfer -> " + gvfs}));
  EXPECT_EQ(Shares(KLXNetScopeRemembered),
            (std::vector<std::string>{"\\\\srv2\\archiv -> /media/archiv", "\\\\srv4\\Склад -> "}));
  EXPECT_EQ(Shares(KLXNetScopeRecent), (std::vector<std::string>{"\\\\srv5\\projekte -> "}));
  EXPECT_TRUE(Shares(KLXNetScopeGlobal).empty());
}

TEST_F(KLXSysNetLocal, TheProviderAnswersTheScopesFlat) {
  TKLXSysNetSmbProvider provider;
  void* handle = provider.OpenEnum(KLXNetScopeConnected, KLXNetTypeDisk, 0, nullptr);
  ASSERT_NE(handle, nullptr);
  // The largest count asks for as many entries as there are. The call replaces it with the number
  // delivered.
  DWORD count = 0xFFFFFFFFu, size = 0x4000;
  std::vector<TKLXSysNetResource> entries;
  EXPECT_EQ(provider.EnumResource(handle, count, entries, size), KLXNetNoError);
  // Two cifs mounts and one gvfs folder.
  EXPECT_EQ(count, 3u);
  provider.CloseEnum(handle);
  // Printers are asked for: none of the shares is one. A scope's list has no containers.
  handle = provider.OpenEnum(KLXNetScopeRemembered, KLXNetTypePrint, 0, nullptr);
  // The previous call overwrote the count, so it is set again before the next one.
  count = 0xFFFFFFFFu;
  entries.clear();
  EXPECT_EQ(provider.EnumResource(handle, count, entries, size), KLXNetNoMoreItems);
  provider.CloseEnum(handle);
  // at() throws if the recent list is empty, where [] would read past its end. Opening below a
  // share in such a scope must give no handle.
  TKLXSysNetResource share = KLXSysNetLocalShares(KLXNetScopeRecent).at(0);
  EXPECT_EQ(provider.OpenEnum(KLXNetScopeRecent, KLXNetTypeAny, 0, &share), nullptr);
}

// The order matters: the list of mounts must still be empty after the first path, which is already
// mounted and is found although the server is written in capitals.
TEST_F(KLXSysNetLocal, AChosenShareGivesItsFolderMountedWhereNeeded) {
  EXPECT_EQ(KLXSysNetSharePath(u"\\\\SRV1\\daten"), u"/mnt/daten");  // mounted: no new mount
  EXPECT_TRUE(Mounted.empty());
  // The first lookup finds nothing, the mount creates the gvfs folder, and the path returned is
  // that folder.
  EXPECT_EQ(KLXSysNetSharePath(u"\\\\srv7\\neu"), Utf8ToString((FRoot / "gvfs/smb-share:server=srv7,share=neu").string()));
  EXPECT_EQ(KLXSysNetSharePath(u"\\\\srv8\\weg"), u"");  // the mount failed
  EXPECT_EQ(KLXSysNetSharePath(u"\\\\srv8"), u"");       // no share named
  // The failed mount was tried once, and the name without a share never reached Mount.
  EXPECT_EQ(Mounted, (std::vector<std::string>{"smb://srv7/neu", "smb://srv8/weg"}));
}

}  // namespace
