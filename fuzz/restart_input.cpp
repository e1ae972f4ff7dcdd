// What the restart program reads from an update: its command line, the
// hand-over file and a component list. The input holds the three parts
// separated by 0xFF bytes (which UTF-8 never holds): the arguments separated
// by NUL bytes, then the hand-over file, then the component list. Only the
// reading runs: nothing is placed and no program starts. Checked: a list
// entry that is accepted names a file inside the temp folder and a target
// folder without a ".." part, and a restart names a program inside the
// application folder.
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "sky/netupdate/NUpdateRestartInput.h"
#include "sky/netupdate/cabfdi.h"

namespace {

std::string_view NextPart(std::string_view& rest) {
  const std::size_t mark = rest.find('\xFF');
  const std::string_view part = rest.substr(0, mark);
  rest = mark == std::string_view::npos ? std::string_view() : rest.substr(mark + 1);
  return part;
}

const std::uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The application folder is the current folder, as for the program.
  static const std::string app = [] {
    const std::string folder = orv::fuzz::TempSubfolder("app");
    if (::chdir(folder.c_str()) != 0) std::abort();
    return folder + "/";
  }();
  static const std::string handOverPath = orv::fuzz::TempPath("documents/NUPDATE.INI");
  static const std::string listPath = orv::fuzz::TempPath("tmp/update.inf");

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view line = NextPart(rest);
  const std::string_view handOver = NextPart(rest);
  const std::string_view list = rest;

  std::vector<String> args;
  for (std::size_t start = 0; start <= line.size();) {
    std::size_t end = line.find('\0', start);
    if (end == std::string_view::npos) end = line.size();
    args.push_back(Utf8ToString(line.substr(start, end - start)));
    start = end + 1;
  }

  try {
    TRestartCommand command;
    if (ParseRestartCommand(args, command)) {
      for (const String& c : command.Components)
        if (IsContainedName(c)) RestartComponentKind(c);
      bool refused = false;
      const std::vector<String> restart = RestartArguments(command, Utf8ToString(app), refused);
      if (!restart.empty() && (refused || !LeadsInside(restart[0], Utf8ToString(app)))) std::abort();
    }

    orv::fuzz::WriteInputFile(handOverPath, Bytes(handOver), handOver.size());
    const TRestartHandOver settings = ReadRestartHandOver(TMemIniFile(Utf8ToString(handOverPath)));
    RestartLogPath(settings.LogName, Utf8ToString(orv::fuzz::TempPath("documents/")));

    orv::fuzz::WriteInputFile(listPath, Bytes(list), list.size());
    for (const TComponentListEntry& entry : ReadComponentList(TMemIniFile(Utf8ToString(listPath)), ExpandRestartMacros)) {
      if (!entry.Accepted) continue;
      if (!IsContainedName(entry.File) || orv::fuzz::HasClimbingPart(entry.TargetFolder)) std::abort();
      RestartComponentKind(entry.File);
    }
  } catch (const Exception&) {
  }
  return 0;
}
