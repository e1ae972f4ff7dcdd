// TNetUpdate: numbered status messages, the update log and error reports.
//
// The log is 8-bit text in the system code page, one line per message ending
// in CR LF, appended; the restart program appends to the same file. It is
// bounded: past its bound the older part moves to "<log>.1".

#include "platform/os/Internet.h"
#include "platform/os/WinError.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/rtl/Exceptions.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/cabfdi.h"

namespace {

// In this pattern mm is the month and nn the minute; writing mm for both would leave the minutes
// open to being read as months.
constexpr char16_t kLogTimeFormat[] = u"dd/mm/yyyy hh:nn:ss";

// A row holds at most one %s, because LogStatus fills in the first one and leaves the rest of the
// text alone.
struct MessageText {
  int id;
  const char16_t* text;
};

// The status message table; id 18 is reported without a text.
constexpr MessageText kMessages[] = {
    {906, u"Cannot write temporary file : %s"},
    {907, u"Local file refused, it is no regular file : %s"},
    {908, u"Transfer has the wrong length : %s"},
    {909, u"Download update file : "},
    {910, u"Download update files ?"},
    {911, u"Shutdown application to update executable files ?"},
    {912, u"Equal source and target files : %s"},
    {913, u"File not found : %s"},
    {914, u"Zero length source file : %s"},
    {915, u"Download : %s"},
    {916, u"Http status : %s"},
    {917, u"File not found : %s"},
    {918, u"Checking for Internet connection"},
    {919, u"Prompt to open new Internet connection"},
    {920, u"Opening Internet connection"},
    {921, u"Found open Internet connection"},
    {922, u"Cannot open Internet connection"},
    {923, u"Connect to host : %s"},
    {924, u"Cannot connect to FTP host : %s"},
    {925, u"Update control file not found"},
    {926, u"Update control file found"},
    {927, u"Invalid signature in update control file"},
    {928, u"Date based update found"},
    {929, u"New version found : %s"},
    {930, u"No new version found"},
    {931, u"Checksum based update found"},
    {932, u"File size based update found"},
    {933, u"Version based update found"},
    {934, u"Found message instruction"},
    {935, u"Found HTML dialog instruction"},
    {936, u"Found query instruction"},
    {937, u"Found whatsnew instruction"},
    {938, u"Whatsnew not accepted"},
    {939, u"Found license agreement instruction"},
    {940, u"License agreement not accepted"},
    {941, u"Found URL redirection instruction"},
    {942, u"Found URL show instruction"},
    {943, u"Found file update instruction"},
    {944, u"Version check : %s"},
    {945, u"Download update : %s"},
    {946, u"Cannot download update file : %s"},
    {947, u"Error decompressing CAB file : %s"},
    {948, u"Finished processing update control file"},
    {949, u"Closed Internet connection"},
    {950, u"Failed to spawn updater process : %s"},
    {951, u"Cannot connect to server for post"},
    {952, u"Cannot access resource for post"},
    {953, u"Dialup failed"},
    {954, u"Closed FTP connection"},
    {955, u"Disconnect dialup"},
    {956, u"Authentication cancelled"},
    {957, u"Authentication failed"},
    {958, u"Spawn %s"},
    {959, u"Restart app in directory : %s"},
    {960, u"Threaded update execution done"},
    {961, u"Restart after threaded update"},
    {962, u"Found application component : %s"},
    {963, u"Start NetUpdate process with version : %s"},
    {964, u"NetUpdate process cancelled"},
    {965, u"Extract CAB file : %s"},
    {966, u"OS version : %s"},
    {967, u"IE version : %s"},
    {968, u"Start update : %s ---------------------------"},
    {969, u"Compiler : %s"},
    {970, u"Installed IDEs : %s"},
    {971, u"Processing file : %s"},
    {972, u"Cannot delete file : %s"},
    {973, u"Cannot rename file : %s"},
    {974, u"Change FTP directory to : %s"},
    {975, u"Cannot change FTP directory to : %s"},
    {976, u"System error : %s"},
    {977, u"Downloading : %s"},
    {978, u"Downloading..."},
    {979, u"Downloaded file has the wrong size : %s"},
    {980, u"Downloaded file has the wrong checksum : %s"},
    {981, u"Target folder refused, it leads outside its base folder : %s"},
    {982, u"Address refused, only http, https and ftp addresses are accepted : %s"},
    {983, u"Program not started, the update control file did not come from a verified https server : %s"},
    {984, u"Program refused, it lies outside the application folder : %s"},
    {985, u"Program file not written, the update control file did not come from a verified https server : %s"},
    {986, u"Transfer stopped, it is larger than announced : %s"},
    {987, u"Update stopped, the restart after it is not possible : %s"},
    {988, u"Transfer stopped, it is larger than the update accepts : %s"},
    {989, u"Certificate failure, the server's certificate is not trusted : %s"},
    {990, u"Update stopped, no private temp folder can be made in : %s"},
    {991, u"Update refused, the update control file did not come from a verified https server and places a file outside the application and temp folders : %s"},
    {992, u"Cabinet refused, its files expand beyond what the update accepts : %s"},
    {993, u"Compressed file refused, it expands beyond what the update accepts : %s"},
    {994, u"Error expanding compressed file : %s"},
    {995, u"Transfer timed out : %s"},
    {996, u"Certificate failure, the server's certificate has expired or is not yet valid : %s"},
    {997, u"Certificate failure, the server's certificate is for another host : %s"},
    {998, u"Transfer failed : %s"},
    {999, u"Application component not placed, the update does not restart the application : %s"},
    {1000, u"File refused, it is larger than the free space of its folder : %s"},
    {1001, u"File refused, its size or checksum in the update control file is not a number : %s"},
    {1002, u"Local file not looked at, the look failed : %s"},
    {1003, u"Target folder refused, it is a link or no folder of the user : %s"},
};

// The process-wide log name, shared by all components.
String* gLogName = nullptr;

}  // namespace

// The shared name is a heap object made and deleted by the unit's start and end steps, so its
// lifetime follows the unit order and not the destruction order of static objects.
ORV_UNIT(NUpdate, UnitLevel::SkyNetUpdate, 10, [] { gLogName = new String(u"NUPDATE.LOG"); },
         [] {
           delete gLogName;
           // Clearing the pointer lets code that still logs after this point fall back to the
           // default name instead of reading a deleted string.
           gLogName = nullptr;
         });

// Searches the table from the top, so with a duplicate id the earlier row would win.
String NetUpdateMessage(int Id) {
  for (const auto& m : kMessages)
    if (m.id == Id) return m.text;
  // An id without a row gives an empty text, not an error. LogStatus still reports it: id 18 is
  // logged as "[18]" followed directly by the status and error numbers.
  return String();
}

// Also answers before the unit has started and after it has ended, when gLogName is null. The
// default is spelled out in both places and must stay the same in both.
String GetNetUpdateLogName() { return gLogName ? *gLogName : String(u"NUPDATE.LOG"); }

// The component keeps its own copy, but the log is written under the shared name. With several
// components the last one to set a name decides where all of them log.
void TNetUpdate::SetLogFileName(const String& Value) {
  FLogFileName = Value;
  if (gLogName) *gLogName = Value;
}

// Works out where the log goes. A name with a slash, backslash or colon counts as a path and is
// used as it stands, so "logs/a.log" stays relative to the current folder, while a bare
// "NUPDATE.LOG" goes to the documents folder.
String NetUpdateLogPath() {
  const String name = GetNetUpdateLogName();
  if (name.find_first_of(u"\\/:") != String::npos) return name;
  const String documents = orv::detail::DocumentsFolder();
  // Without a documents folder the bare name is used, which means the current folder. The test
  // must also come before back() below, which is undefined on an empty string.
  if (documents.empty()) return name;
  // Adds the delimiter only when it is not there yet: "/docs" and "/docs/" both give
  // "/docs/NUPDATE.LOG".
  return documents + (documents.back() == u'/' ? u"" : u"/") + name;
}

// The path is worked out anew for each line, so a changed log name takes effect with the next line
// written.
void AppendLogLine(const String& Line) { AppendLogLineTo(NetUpdateLogPath(), Line); }

// Writes the text as given, with no time or id, and does not look at Logging or call OnStatus as
// LogStatus does.
void TNetUpdate::AddToLog(const String& S) { AppendLogLine(S); }

// Builds the message once and hands it to two independent receivers: the log, if Logging is set,
// and the OnStatus handler, if there is one. Switching the log off does not silence the handler.
void TNetUpdate::LogStatus(int Id, const String& Text, int StatusCode, int ErrCode) {
  String text = NetUpdateMessage(Id);
  const auto p = text.find(u"%s");
  // Replaces the two characters of the first %s, so id 913 with "a.txt" becomes "File not found :
  // a.txt". A %s inside Text itself is not expanded again. For a row without a %s, such as 909,
  // Text is dropped.
  if (p != String::npos) text.replace(p, 2, Text);
  if (Logging) {
    // After the time, a line reads for example " : [913] File not found : a.txt (Status:1)
    // (Error:2)".
    AppendLogLine(FormatDateTime(kLogTimeFormat, Now()) + u" : [" + IntToStr(Id) + u"] " + text + u" (Status:" +
                  IntToStr(StatusCode) + u") (Error:" + IntToStr(ErrCode) + u")");
  }
  // The handler gets the finished text without time or id, after the log line has been written.
  if (OnStatus) OnStatus(this, text, StatusCode, ErrCode);
}

// Reports the calling thread's last system error. Call it directly after the failed call, since
// other system calls in between may replace the code.
void TNetUpdate::Error() {
  // The code is read once, before anything else, because the calls below may change it. Zero means
  // there is nothing to report.
  const DWORD code = GetLastError();
  if (code == 0) return;
  String text = InternetErrorText(code);
  // This code only says that the server sent its own explanation, so the server's response
  // replaces the general text. If that response is empty, the method ends without a log line, a
  // status event or a message box.
  if (code == ERROR_INTERNET_EXTENDED_ERROR) {
    text = InternetGetLastResponseInfo();
    if (text.empty()) return;
  }
  // Goes through LogStatus as message 976, so the log and the handler see "System error : " before
  // the text, whereas ShowError below gets the bare text.
  LogStatus(976, text, 1, static_cast<int>(code));
  // The message box is the fallback for applications without an OnStatus handler: a handler has
  // already received the error through LogStatus. Silent updates show no box, and without a host
  // there is nothing to show it.
  if (!OnStatus && UpdateUpdate != wuuSilent && FHost) FHost->ShowError(text);
}
