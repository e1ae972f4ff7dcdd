// The shell: starting programs and opening documents by verb, the result
// codes, file operations on lists of files, and the special folders.
#include "platform/os/Shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/os/SysInfo.h"
#include "tests/platform/os/OsTestSupport.h"

namespace fs = std::filesystem;

namespace {

// The folders come first because ofstream creates files but no directories. The stream is a
// temporary, closed at the end of its statement, so a script written here can be started right
// away; Linux refuses to run a file still open for writing.
void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A program that writes its folder and arguments, one per line, to `log`.
fs::path RecordingProgram(const fs::path& dir, const fs::path& log) {
  // The brackets show where each argument begins and ends, so a space inside one can't be taken
  // for a split. Each run overwrites the log. The log path stands in single quotes in the script
  // and must not contain one itself.
  const fs::path program = dir / "record.sh";
  WriteFile(program, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > '" + log.string() + "'\n");
  ::chmod(program.c_str(), 0755);
  return program;
}

String UShell(const fs::path& p) { return Utf8ToString(p.string()); }

// The handle carries a number, not an address: above 32 the start succeeded, and smaller values
// are error codes.
int Code(HINSTANCE h) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(h)); }

// Started programs run alongside the test, so the log may be read only after this wait. The ASSERT
// leaves just this function; the calling test goes on.
void Finish(HANDLE process) {
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  CloseHandle(process);
}

TEST(ShellExecute, StartsProgramsWithTheirParametersAndFolder) {
  TempDir dir;
  const fs::path log = dir.Path() / "log.txt";
  const String program = UShell(RecordingProgram(dir.Path(), log));
  fs::create_directories(dir.Path() / "work");
  const String work = UShell(dir.Path() / "work");

  SHELLEXECUTEINFO info;
  // Without this flag no process handle is handed back, and Finish would have nothing to wait for.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = u"open";
  info.lpFile = program.c_str();
  // The quotes group and are then dropped: /K="C:\Orv ane\orvane.ini" arrives as one argument with
  // its space and backslashes intact, and second as another.
  info.lpParameters = u"/K=\"C:\\Orv ane\\orvane.ini\" second";
  info.lpDirectory = work.c_str();
  info.nShow = SW_SHOW;
  ASSERT_TRUE(ShellExecuteEx(&info));
  EXPECT_GT(Code(info.hInstApp), 32);
  Finish(info.hProcess);
  // The first line comes from pwd and proves that lpDirectory took effect.
  EXPECT_EQ(ReadFile(log), (dir.Path() / "work").string() + "\n[/K=C:\\Orv ane\\orvane.ini]\n[second]\n");
}

TEST(ShellExecute, DocumentsFoldersAndAddressesGoToTheOpener) {
  TempDir dir;
  const fs::path log = dir.Path() / "log.txt";
  // The recording program stands in for the desktop's opener, so each case can check exactly what
  // the opener would receive.
  EnvGuard opener("ORV_OPENER", RecordingProgram(dir.Path(), log));
  WriteFile(dir.Path() / "letter.txt", "text");

  struct Case {
    const char16_t* verb;
    String file;
    std::string argument;
  };
  // The verbs cover the default (null) and a different letter case. The web address has a space
  // and quotes, which must reach the opener unchanged as one argument, without the splitting that
  // program parameters get.
  const Case cases[] = {
      {u"open", u"https://example.org/wiki?title=A b&x=\"1\"", "https://example.org/wiki?title=A b&x=\"1\""},
      {nullptr, u"mailto:info@example.org", "mailto:info@example.org"},
      {u"OPEN", UShell(dir.Path() / "letter.txt"), (dir.Path() / "letter.txt").string()},
      {u"edit", UShell(dir.Path() / "letter.txt"), (dir.Path() / "letter.txt").string()},
      {u"explore", UShell(dir.Path()), dir.Path().string()},
  };
  for (const Case& c : cases) {
    // A log left by the previous case could otherwise hide an opener that never ran.
    fs::remove(log);
    SHELLEXECUTEINFO info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = c.verb;
    info.lpFile = c.file.c_str();
    info.lpParameters = u"ignored for documents";
    ASSERT_TRUE(ShellExecuteEx(&info)) << StringToUtf8(c.file);
    Finish(info.hProcess);
    const std::string text = ReadFile(log);
    // The pwd line is skipped because no folder was set. Comparing all the rest also proves that
    // lpParameters was not passed on, since it would add further bracketed lines.
    EXPECT_EQ(text.substr(text.find('\n') + 1), "[" + c.argument + "]\n") << StringToUtf8(c.file);
  }
}

TEST(ShellExecute, FailuresGiveThePlatformsCodes) {
  TempDir dir;
  // An opener that succeeds at once makes sure the codes below come from the shell's own checks
  // and not from a failing opener.
  EnvGuard opener("ORV_OPENER", "/bin/true");
  WriteFile(dir.Path() / "letter.txt", "text");
  const fs::path program = RecordingProgram(dir.Path(), dir.Path() / "log.txt");
  struct Case {
    const char16_t* verb;
    String file;
    int code;
  };
  // A missing file in an existing folder differs from a missing folder. In the last four rows the
  // file exists, so it is the verb that fails: explore wants a folder, and edit does not apply to
  // a program.
  const Case cases[] = {
      {u"open", UShell(dir.Path() / "missing.txt"), SE_ERR_FNF},
      {u"open", UShell(dir.Path() / "no-folder" / "x.exe"), SE_ERR_PNF},
      {u"open", u"", SE_ERR_FNF},
      {u"print", UShell(dir.Path() / "letter.txt"), SE_ERR_NOASSOC},
      {u"properties", UShell(dir.Path() / "letter.txt"), SE_ERR_NOASSOC},
      {u"explore", UShell(dir.Path() / "letter.txt"), SE_ERR_NOASSOC},
      {u"edit", UShell(program), SE_ERR_NOASSOC},
  };
  for (const Case& c : cases) {
    // ShellExecute returns the code itself, while ShellExecuteEx further down returns false and
    // leaves the code in hInstApp.
    EXPECT_EQ(Code(ShellExecute(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, SW_SHOW)), c.code)
        << StringToUtf8(c.verb) << " " << StringToUtf8(c.file);
  }
  SHELLEXECUTEINFO info;
  const String missing = UShell(dir.Path() / "missing.txt");
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = missing.c_str();
  EXPECT_FALSE(ShellExecuteEx(&info));
  EXPECT_EQ(Code(info.hInstApp), SE_ERR_FNF);
  // Even with SEE_MASK_NOCLOSEPROCESS a failed start leaves no handle, so there is nothing to
  // close.
  EXPECT_EQ(info.hProcess, nullptr);
}

// ---- SHFileOperation ---------------------------------------------------------------

class FileOperationTest : public ::testing::Test {
 protected:
  // Each file holds its own letter, so reading a target tells which source it came from. The
  // second .txt lies in a subfolder to show whether wildcards descend.
  void SetUp() override {
    WriteFile(Src() / "a.txt", "a");
    WriteFile(Src() / "b.log", "b");
    WriteFile(Src() / "sub" / "c.txt", "c");
  }
  fs::path Src() const { return FDir.Path() / "src"; }
  fs::path Dst() const { return FDir.Path() / "dst"; }

  // Runs one operation on double-zero-terminated lists.
  int Run(UINT func, std::initializer_list<fs::path> from, std::initializer_list<fs::path> to, WORD flags,
          bool* aborted = nullptr) {
    // Each path ends in a zero and one more zero ends the list: two paths a and b become a, 0, b,
    // 0, 0. Both strings must outlive the SHFileOperation call, since op holds only pointers into
    // them.
    String fromList, toList;
    for (const fs::path& p : from) fromList += UShell(p) + u'\0';
    for (const fs::path& p : to) toList += UShell(p) + u'\0';
    fromList += u'\0';
    toList += u'\0';
    SHFILEOPSTRUCT op;
    op.wFunc = func;
    op.pFrom = fromList.c_str();
    // Deleting has no target, so an empty list is passed as null.
    op.pTo = to.size() ? toList.c_str() : nullptr;
    op.fFlags = flags;
    op.lpszProgressTitle = u"Kopieren";
    const int rc = SHFileOperation(&op);
    // A refused replacement still returns 0, so the flag is the only sign that something was left
    // undone.
    if (aborted) *aborted = op.fAnyOperationsAborted;
    return rc;
  }

  TempDir FDir;
};

TEST_F(FileOperationTest, CopyCreatesMissingFoldersAndHonoursConfirmation) {
  const fs::path target = Dst() / "deep" / "Kavrel.exe";
  EXPECT_EQ(Run(FO_COPY, {Src() / "a.txt"}, {target}, FOF_NOCONFIRMMKDIR | FOF_NOCONFIRMATION), 0);
  EXPECT_EQ(ReadFile(target), "a");

  bool aborted = false;
  EXPECT_EQ(Run(FO_COPY, {Src() / "b.log"}, {target}, FOF_NOCONFIRMMKDIR, &aborted), 0);
  EXPECT_TRUE(aborted) << "without confirmation switched off, an existing file is not replaced";
  EXPECT_EQ(ReadFile(target), "a");

  // aborted is still true from the call before; Run overwrites it, and the check below relies on
  // that.
  EXPECT_EQ(Run(FO_COPY, {Src() / "b.log"}, {target}, FOF_NOCONFIRMMKDIR | FOF_NOCONFIRMATION, &aborted), 0);
  EXPECT_FALSE(aborted);
  EXPECT_EQ(ReadFile(target), "b");
}

TEST_F(FileOperationTest, ListsWildcardsAndFolders) {
  // The pattern matches in src itself only: a.txt is copied, while sub/c.txt stays behind.
  EXPECT_EQ(Run(FO_COPY, {Src() / "*.txt"}, {Dst()}, FOF_NOCONFIRMATION), 0);
  EXPECT_TRUE(fs::exists(Dst() / "a.txt"));
  EXPECT_FALSE(fs::exists(Dst() / "b.log"));
  EXPECT_FALSE(fs::exists(Dst() / "c.txt"));

  // Since tree does not exist yet, it becomes the copy of src, and sub lies directly beneath it
  // rather than under tree/src.
  EXPECT_EQ(Run(FO_COPY, {Src()}, {Dst() / "tree"}, FOF_NOCONFIRMATION), 0);
  EXPECT_EQ(ReadFile(Dst() / "tree" / "sub" / "c.txt"), "c");

  // With two sources and a single target, the target is taken as a folder, which is created on the
  // way.
  EXPECT_EQ(Run(FO_MOVE, {Src() / "a.txt", Src() / "b.log"}, {Dst() / "moved"}, FOF_NOCONFIRMATION), 0);
  EXPECT_TRUE(fs::exists(Dst() / "moved" / "a.txt"));
  EXPECT_TRUE(fs::exists(Dst() / "moved" / "b.log"));
  EXPECT_FALSE(fs::exists(Src() / "a.txt"));

  // FOF_MULTIDESTFILES pairs the lists by position: c.txt goes to x.txt and a.txt to y.txt. The
  // second source is the copy made by the first step of this test, because the one in src has been
  // moved away.
  EXPECT_EQ(Run(FO_COPY, {Src() / "sub" / "c.txt", Dst() / "a.txt"}, {Dst() / "x.txt", Dst() / "y.txt"},
                FOF_MULTIDESTFILES),
            0);
  EXPECT_EQ(ReadFile(Dst() / "x.txt"), "c");
  EXPECT_EQ(ReadFile(Dst() / "y.txt"), "a");
}

TEST_F(FileOperationTest, RefusalsLeaveEverythingInPlace) {
  struct Case {
    const char* what;
    UINT func;
    std::vector<fs::path> from;
    fs::path to;
    WORD flags;
    int result;
  };
  // In the first row a.txt exists and comes before the missing file, so copying as the list is
  // walked would leave a trace in dst, which the checks after the loop look for.
  const Case cases[] = {
      {"missing source", FO_COPY, {Src() / "a.txt", Src() / "missing.txt"}, Dst(), FOF_NOCONFIRMATION,
       ERROR_FILE_NOT_FOUND},
      {"folder into itself", FO_COPY, {Src()}, Src() / "sub" / "inner", FOF_NOCONFIRMATION, DE_DESTSUBTREE},
      {"file onto itself", FO_COPY, {Src() / "a.txt"}, Src() / "a.txt", FOF_NOCONFIRMATION, DE_SAMEFILE},
      {"rename onto an existing name", FO_RENAME, {Src() / "a.txt"}, Src() / "b.log", 0, ERROR_ALREADY_EXISTS},
  };
  for (const Case& c : cases) {
    // The lists are built by hand because Run takes initializer lists, which can't be made from
    // the vectors in the table.
    String fromList, toList = UShell(c.to) + u'\0' + u'\0';
    for (const fs::path& p : c.from) fromList += UShell(p) + u'\0';
    fromList += u'\0';
    SHFILEOPSTRUCT op;
    op.wFunc = c.func;
    op.pFrom = fromList.c_str();
    op.pTo = toList.c_str();
    op.fFlags = c.flags;
    EXPECT_EQ(SHFileOperation(&op), c.result) << c.what;
  }
  EXPECT_FALSE(fs::exists(Dst() / "a.txt")) << "nothing is copied when a source is missing";
  EXPECT_FALSE(fs::exists(Src() / "sub" / "inner"));
  EXPECT_EQ(ReadFile(Src() / "a.txt"), "a");
  // b.log still holds its own letter, so the refused rename did not replace it.
  EXPECT_EQ(ReadFile(Src() / "b.log"), "b");

  // The copy onto itself that gave DE_SAMEFILE above succeeds with this flag: the new file gets a
  // number before its extension, and a.txt stays.
  EXPECT_EQ(Run(FO_COPY, {Src() / "a.txt"}, {Src() / "a.txt"}, FOF_RENAMEONCOLLISION), 0);
  EXPECT_EQ(ReadFile(Src() / "a (2).txt"), "a");
}

TEST_F(FileOperationTest, DeleteWithUndoGoesToTheTrash) {
  // The trash lies below XDG_DATA_HOME, so this keeps the deleted folder inside the test's own
  // directory and out of the user's trash.
  EnvGuard data("XDG_DATA_HOME", FDir.Path() / "data");
  EXPECT_EQ(Run(FO_DELETE, {Src() / "sub"}, {}, FOF_ALLOWUNDO | FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(fs::exists(Src() / "sub"));
  const fs::path trash = FDir.Path() / "data" / "Trash";
  // The folder moves to files as a whole, while a .trashinfo of the same name under info records
  // the original path needed to restore it.
  EXPECT_EQ(ReadFile(trash / "files" / "sub" / "c.txt"), "c");
  EXPECT_NE(ReadFile(trash / "info" / "sub.trashinfo").find("Path=" + (Src() / "sub").string()), std::string::npos);

  // Without FOF_ALLOWUNDO the delete takes wildcards too, and b.log shows that only matches go.
  EXPECT_EQ(Run(FO_DELETE, {Src() / "*.txt"}, {}, FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(fs::exists(Src() / "a.txt"));
  EXPECT_TRUE(fs::exists(Src() / "b.log"));
}

// ---- special folders -------------------------------------------------------------------

TEST(SpecialFolders, MapOntoTheUsersAndTheMachinesFolders) {
  TempDir dir;
  const fs::path home = dir.Path() / "home";
  EnvGuard h("HOME", home);
  EnvGuard config("XDG_CONFIG_HOME", home / "cfg");
  EnvGuard data("XDG_DATA_HOME", home / "data");
  EnvGuard machine("ORV_MACHINE_DIR", dir.Path() / "machine");
  // $HOME in the entry must be replaced, giving home/Dokumente. The desktop has no entry and falls
  // back to home/Desktop. Writing the file also creates cfg, so that folder already exists when
  // the loop begins.
  WriteFile(home / "cfg" / "user-dirs.dirs", "# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");

  struct Case {
    int csidl;
    fs::path folder;
  };
  const Case cases[] = {
      {CSIDL_PERSONAL, home / "Dokumente"},
      {CSIDL_DESKTOP, home / "Desktop"},
      {CSIDL_APPDATA, home / "cfg"},
      {CSIDL_LOCAL_APPDATA, home / "data"},
      {CSIDL_COMMON_APPDATA, dir.Path() / "machine" / "appdata"},
      {CSIDL_COMMON_DOCUMENTS, dir.Path() / "machine" / "documents"},
      {CSIDL_WINDOWS, home / "cfg"},
      {CSIDL_FONTS, home / "data" / "fonts"},
  };
  Char path[MAX_PATH];
  for (const Case& c : cases) {
    // A folder that does not exist yet gives S_FALSE, but its path is still filled in. The
    // expected code is taken from the disk because cfg is already there while others are not.
    EXPECT_EQ(SHGetFolderPath(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path),
              fs::is_directory(c.folder) ? S_OK : S_FALSE)
        << c.csidl;
    EXPECT_EQ(String(path), UShell(c.folder)) << c.csidl;
    // The create flag is combined with the folder number. This call must follow the plain query,
    // which would otherwise find the folder already made.
    EXPECT_EQ(SHGetFolderPath(nullptr, c.csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    EXPECT_TRUE(fs::is_directory(c.folder)) << c.csidl;
  }
  EXPECT_TRUE(SHGetSpecialFolderPath(nullptr, path, CSIDL_PERSONAL, 0));
  EXPECT_EQ(SHGetFolderPath(nullptr, 0x0011 /* the computer: no folder */, nullptr, 0, path), E_INVALIDARG);
  // path still held the documents folder from the call before, so a failure must empty the buffer
  // rather than leave an old path in it.
  EXPECT_EQ(path[0], 0);
}

}  // namespace
