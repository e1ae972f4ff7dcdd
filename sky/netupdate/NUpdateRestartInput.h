// What the restart program reads: its command line, the hand-over file that
// the updater leaves in the documents folder, and the component lists
// (".INF" files) of an update. Reading only: nothing here places files or
// starts programs.
#pragma once
#include <functional>
#include <vector>

#include "platform/rtl/RtlString.h"

class TCustomIniFile;

// The command line of the restart program (without the program's name):
//   PID L|X APPLICATION|null PARAMETERS "TEMPFOLDER" COMPONENT...
struct TRestartCommand {
  long Pid = 0;
  bool Logging = false;      // "L"
  String Application;        // "null": nothing is started again
  String Parameters;         // " ": none
  String SourceFolder;       // the temp folder, with a final "/" (unless empty)
  std::vector<String> Components;
};
// False when the first argument is no process number: then there is nothing
// to do. Missing arguments are empty.
bool ParseRestartCommand(const std::vector<String>& Args, TRestartCommand& Command);

// The hand-over file's settings.
struct TRestartHandOver {
  String LogName = u"NUPDATE.LOG";
  bool RunPrograms = false;    // installers among the components may run
  bool WritePrograms = false;  // components may create or replace program files
};
TRestartHandOver ReadRestartHandOver(const TCustomIniFile& Ini);
// The log file: a bare name lies in Documents (with a final "/"), a path is
// taken as it stands.
String RestartLogPath(const String& LogName, const String& Documents);

// How a component is placed, by its name.
enum class TRestartComponentKind {
  Copy,     // "<name>_NEW": a copy replaces <name>
  List,     // ".INF": a list of further components
  Patch,    // ".PAT": a patch of the program of the same name
  Cabinet,  // ".CAB"
  Program,  // ".EXE": an installer that is run
  Packed,   // anything else: an SZDD file
};
TRestartComponentKind RestartComponentKind(const String& Name);

// Longest value of a FILE<i> or TARGET<i> entry of a component list.
inline constexpr std::size_t kMaxComponentListValue = 128;

// One entry of a component list.
struct TComponentListEntry {
  String File;          // the component's name in the temp folder
  String Target;        // the target folder as the list writes it
  bool Accepted = false;
  String TargetFolder;  // accepted: where the component goes, with a final "/"
  // accepted: the folder TargetFolder lies below (its macro's, or "." for the
  // current folder); the component is placed from it without following links
  String TargetBase;
};
// The entries of a component list ([FILES] COUNT, FILE<i>, TARGET<i>): a
// name must stay inside the temp folder and a target folder inside the
// folder its macro names (Expand), else the entry is not accepted. An empty
// target is the current folder.
std::vector<TComponentListEntry> ReadComponentList(const TCustomIniFile& Inf,
                                                   const std::function<String(const String& Text)>& Expand);
// The folder macros of component lists: {WIN}, {APP} (the current folder),
// {SYS}, {TMP}, {PF}; other names stay as they are.
String ExpandRestartMacros(const String& Text);

// The program and its arguments that start the application again; empty when
// the command line names none ("null") or, with Refused set, when the
// program does not lie inside TargetFolder.
std::vector<String> RestartArguments(const TRestartCommand& Command, const String& TargetFolder, bool& Refused);
