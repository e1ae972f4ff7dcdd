/*
 * Turns the texts handed to the restart program into checked values. The command line gives the
 * process number, the source folder and the components; the name of a component then decides how
 * it is placed, and a component list adds entries with target folders. Doubtful input falls to the
 * cautious side: a flag stays off, an entry is marked as not accepted, or the application is not
 * started again. No state is shared between the calls.
 */
#include "sky/netupdate/NUpdateRestartInput.h"

#include "platform/os/Processes.h"
#include "platform/os/Registry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "sky/netupdate/NUpdatePaths.h"
#include "sky/netupdate/cabfdi.h"

namespace {

constexpr char16_t kProgramFilesKey[] = u"\\Software\\Microsoft\\Windows\\CurrentVersion";

// An empty folder stays empty; with a "/" added it would name the root.
String WithDelimiter(const String& s) {
  if (s.empty() || s.back() == u'/') return s;
  return s + u"/";
}

// Changes ASCII letters alone and keeps the length, so positions found in the result also hold for
// the original name.
String Upper(String s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
  return s;
}

// At most nine digits: 999999999 still fits a 32-bit long, so std::stol in ParseRestartCommand
// cannot overflow. Signs and blanks fail too.
bool IsDecimal(const String& s) {
  if (s.empty() || s.size() > 9) return false;
  for (Char c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

String ProgramFilesFolder() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  String value;
  if (reg.OpenKeyReadOnly(kProgramFilesKey)) {
    if (reg.ValueExists(u"ProgramFilesDir")) value = reg.ReadString(u"ProgramFilesDir");
    reg.CloseKey();
  }
  return value;
}

}  // namespace

bool ParseRestartCommand(const std::vector<String>& Args, TRestartCommand& Command) {
  Command = TRestartCommand();
  if (Args.empty() || !IsDecimal(Args[0])) return false;
  // Padded to four fields so that the fixed indexes below exist: "123 L" alone gives process 123
  // with logging, and an empty application and parameters.
  std::vector<String> params = Args;
  while (params.size() < 4) params.emplace_back();
  Command.Pid = std::stol(StringToUtf8(params[0]));
  Command.Logging = params[1] == u"L";
  Command.Application = params[2];
  Command.Parameters = params[3];
  if (params.size() > 4) Command.SourceFolder = WithDelimiter(params[4]);
  if (params.size() > 5) Command.Components.assign(params.begin() + 5, params.end());
  return true;
}

TRestartHandOver ReadRestartHandOver(const TCustomIniFile& Ini) {
  TRestartHandOver handOver;
  handOver.LogName = Ini.ReadString(u"CONFIG", u"LOGFILENAME", handOver.LogName);
  // Exactly "1" grants the permission; a missing key or another value denies it.
  handOver.RunPrograms = Ini.ReadString(u"CONFIG", u"RUNPROGRAMS", String()) == u"1";
  handOver.WritePrograms = Ini.ReadString(u"CONFIG", u"WRITEPROGRAMS", String()) == u"1";
  return handOver;
}

// "NUPDATE.LOG" with Documents "/home/u/" gives "/home/u/NUPDATE.LOG"; a name holding a slash,
// backslash or colon is returned unchanged.
String RestartLogPath(const String& LogName, const String& Documents) {
  return LogName.find_first_of(u"\\/:") == String::npos ? Documents + LogName : LogName;
}

TRestartComponentKind RestartComponentKind(const String& Name) {
  const String upper = Upper(Name);
  const String ext = Upper(ExtractFileExt(Name));
  const auto newMark = upper.find(u"_NEW");
  // Counts only at the very end: in "app.exe_new" the mark is at 7, and 7 + 4 is the length 11.
  if (newMark != String::npos && newMark + 4 == upper.size()) return TRestartComponentKind::Copy;
  if (ext == u".INF") return TRestartComponentKind::List;
  if (ext == u".PAT") return TRestartComponentKind::Patch;
  if (ext == u".CAB") return TRestartComponentKind::Cabinet;
  if (ext == u".EXE") return TRestartComponentKind::Program;
  return TRestartComponentKind::Packed;
}

std::vector<TComponentListEntry> ReadComponentList(const TCustomIniFile& Inf,
                                                   const std::function<String(const String& Text)>& Expand) {
  std::vector<TComponentListEntry> entries;
  const int count =
      NumberedCount(Inf, u"FILES", u"FILE", StrToIntDef(Inf.ReadString(u"FILES", u"COUNT", String()), 0));
  for (int i = 0; i < count; ++i) {
    const String number = IntToStr(i + 1);
    TComponentListEntry entry;
    // Cut before the checks, so the text that is checked is also the text that is stored.
    entry.File = Inf.ReadString(u"FILES", u"FILE" + number, String()).substr(0, kMaxComponentListValue);
    entry.Target = Inf.ReadString(u"FILES", u"TARGET" + number, String()).substr(0, kMaxComponentListValue);
    String folder;
    String base;
    entry.Accepted = IsContainedName(entry.File) && ExpandTargetFolder(entry.Target, Expand, folder, &base);
    if (entry.Accepted) {
      entry.TargetFolder = WithDelimiter(entry.Target.empty() ? GetCurrentDir() : folder);
      entry.TargetBase = base.empty() ? String(u".") : base;
    }
    // Refused entries are kept as well, with empty TargetFolder and TargetBase, so a caller must
    // test Accepted first.
    entries.push_back(std::move(entry));
  }
  return entries;
}

String ExpandRestartMacros(const String& Text) {
  return ExpandFolderMacros(Text, [](const String& name) -> String {
    if (name == u"WIN") return NormalizeFolder(orv::detail::WindowsDirectory());
    if (name == u"APP") return NormalizeFolder(ExcludeTrailingPathDelimiter(GetCurrentDir()));
    if (name == u"SYS") return NormalizeFolder(orv::detail::SystemDirectory());
    if (name == u"TMP") return NormalizeFolder(ExcludeTrailingPathDelimiter(orv::detail::TempPath()));
    if (name == u"PF") return NormalizeFolder(ProgramFilesFolder());
    return String();
  });
}

std::vector<String> RestartArguments(const TRestartCommand& Command, const String& TargetFolder, bool& Refused) {
  Refused = false;
  if (Command.Application == u"null") return {};
  // Only a program of the application's own folder is started again.
  if (!LeadsInside(Command.Application, TargetFolder) || LeadsInside(TargetFolder, Command.Application)) {
    Refused = true;
    return {};
  }
  std::vector<String> args{Command.Application};
  // A single blank is what RestartCommandLine sends for no parameters, which keeps the later
  // fields in their places.
  if (Command.Parameters != u" ")
    for (const String& p : SplitParameters(Command.Parameters)) args.push_back(p);
  return args;
}
