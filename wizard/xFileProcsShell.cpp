// The shell and process calls behind the wizard's routines: the special
// folders, the file copy, the program's command line and opening addresses.
#include "wizard/xFileProcsShell.h"

#include <vector>

#include "platform/os/Processes.h"
#include "platform/os/Shell.h"
#include "platform/os/SysInfo.h"
#include "wizard/xFileProcs.h"

namespace {

// A path list for the shell's file operation: the path, then two zeros, in
// a buffer as long as the path needs.
std::vector<Char> ShellPathList(const String& Path) {
  std::vector<Char> list(Path.begin(), Path.end());
  list.push_back(0);
  list.push_back(0);
  return list;
}

}  // namespace

String GetSpecialFolder(int Csidl) {
  Char buffer[MAX_PATH + 1] = {};
  if (FAILED(SHGetFolderPath(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return String();
  return String(buffer);
}

namespace orv::detail {

bool ShellCopyFile(const String& Source, const String& Target, bool NoConfirmation) {
  const std::vector<Char> from = ShellPathList(Source);
  const std::vector<Char> to = ShellPathList(Target);
  SHFILEOPSTRUCT op;
  op.wFunc = FO_COPY;
  op.pFrom = from.data();
  op.pTo = to.data();
  op.fFlags = NoConfirmation ? (FOF_NOCONFIRMMKDIR | FOF_NOCONFIRMATION) : FOF_NOCONFIRMMKDIR;
  op.lpszProgressTitle = u"Kopieren";
  return SHFileOperation(&op) == 0 && !op.fAnyOperationsAborted;
}

String ProgramFile() { return ParamStr(0); }

std::vector<String> ProgramArguments() {
  std::vector<String> args;
  for (int i = 1; i <= ParamCount(); ++i) args.push_back(ParamStr(i));
  return args;
}

void ShellOpen(const String& Address) {
  ShellExecute(nullptr, u"open", Address.c_str(), nullptr, nullptr, SW_SHOW);
}

}  // namespace orv::detail
