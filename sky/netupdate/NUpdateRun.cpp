// TNetUpdate: the update run without the wizard, its [action] instructions,
// text pages, downloads with placement of each file, and closing actions.
//
// An update counts as installed only when every file it asked for arrived,
// passed its size and checksum and was placed: only then is the new date
// recorded and OnSuccess fired.
#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include <filesystem>
#include <memory>

#include "platform/os/Cabinet.h"
#include "platform/os/FilePlacement.h"
#include "platform/os/Processes.h"
#include "platform/os/Registry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/win/Threads.h"
#include "sky/netupdate/NUpdate.h"
#include "sky/netupdate/cabfdi.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kIEVersionKey[] = u"\\Software\\Microsoft\\Internet Explorer\\Version Vector";
// The compiler this component is built with, and the development environments
// looked for in the registry (tag, key under HKEY_LOCAL_MACHINE).
constexpr char16_t kIDETag[] = u"GCC";
struct IdeKey {
  const char16_t* tag;
  const char16_t* key;
};
constexpr IdeKey kIdeKeys[] = {
    {u"G9", u"\\Software\\GNU\\GCC\\9"},         {u"G10", u"\\Software\\GNU\\GCC\\10"},
    {u"G11", u"\\Software\\GNU\\GCC\\11"},       {u"G12", u"\\Software\\GNU\\GCC\\12"},
    {u"G13", u"\\Software\\GNU\\GCC\\13"},       {u"G14", u"\\Software\\GNU\\GCC\\14"},
    {u"C14", u"\\Software\\LLVM\\Clang\\14"},    {u"C15", u"\\Software\\LLVM\\Clang\\15"},
    {u"C16", u"\\Software\\LLVM\\Clang\\16"},    {u"C17", u"\\Software\\LLVM\\Clang\\17"},
    {u"QC", u"\\Software\\QtProject\\QtCreator"},
};
constexpr char16_t kPatcherName[] = u"patcher.exe";
constexpr char16_t kDefaultWhatsNewCaption[] = u"What's new";

String UpperAscii(String s) {
  for (auto& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
  return s;
}

// "\n" (the two characters) stands for a line break in [action] texts.
String ActionText(String s) {
  for (std::size_t p = s.find(u"\\n"); p != String::npos; p = s.find(u"\\n", p + 1)) s.replace(p, 2, u"\r");
  return s;
}

std::string StreamBytes(TStream* stream) {
  std::string bytes(static_cast<std::size_t>(stream->GetSize()), '\0');
  stream->SetPosition(0);
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<Integer>(bytes.size()));
  stream->SetPosition(0);
  return bytes;
}

}  // namespace

void TNetUpdate::DoSuccess() {
  if (OnSuccess) OnSuccess(this);
}

void TNetUpdate::CustomProcess(const String& fn) {
  if (OnFileDownloaded) OnFileDownloaded(this, fn);
}

void TNetUpdate::DoSetAppParamBefore(String& Params) {
  if (OnSetAppParamBefore) OnSetAppParamBefore(this, Params);
}

void TNetUpdate::DoSetAppParamAfter(String& Params) {
  if (OnSetAppParamAfter) OnSetAppParamAfter(this, Params);
}

String TNetUpdate::GetOSVersion() {
  utsname u{};
  if (uname(&u) != 0) return String();
  // The kernel's major and minor version.
  String release = Utf8ToString(u.release);
  const auto first = release.find(u'.');
  const auto second = first == String::npos ? String::npos : release.find_first_not_of(u"0123456789", first + 1);
  return release.substr(0, second);
}

String TNetUpdate::GetIEVersion() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  String version = u"(not found)";
  if (reg.OpenKeyReadOnly(kIEVersionKey)) {
    if (reg.ValueExists(u"IE")) version = reg.ReadString(u"IE");
    reg.CloseKey();
  }
  return version;
}

String TNetUpdate::GetIDE() { return kIDETag; }

String TNetUpdate::GetInstalledIDEs() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  String tags;
  for (const auto& ide : kIdeKeys) {
    if (reg.OpenKeyReadOnly(ide.key)) {
      tags += ide.tag;
      reg.CloseKey();
    }
  }
  return tags;
}

void TNetUpdate::ShowHTMLDialog(const String& s) {
  if (FHost) FHost->ShowHtmlPage(s);
}

void TNetUpdate::StartProgram(const String& Program, const String& Params) {
  orv::detail::ShellOpen(Program, Params);
}

int TNetUpdate::HandleActions() {
  auto read = [this](const char16_t* key) { return ControlString(u"action", key); };
  int result = 0;
  const String msg = ActionText(read(u"msg"));
  if (!msg.empty()) {
    LogStatus(934, String(), 3, 0);
    if (FHost) FHost->Inform(msg);
  }
  // Pages and addresses are opened by the shell, which would start a program
  // as readily: only web addresses (and paths in a run from a path) pass.
  const bool localPaths = UpdateType == fileUpdate;
  const String html = ExpandMacros(read(u"htmldlg"));
  if (!html.empty()) {
    LogStatus(935, String(), 7, 0);
    if (AcceptAddress(html, localPaths)) ShowHTMLDialog(html);
  }
  const String runBefore = ToLocalPath(ExpandMacros(read(u"runbefore")));
  String beforeParams = read(u"runbeforeparam");
  DoSetAppParamBefore(beforeParams);
  if (!runBefore.empty()) {
    if (MayStartProgram(runBefore)) {
      StartProgram(runBefore, beforeParams);
    } else {
      // The update does not go on without the step that was to prepare it.
      FAppClose = false;
      result = -1;
    }
  }
  if (OnCustomProcess)
    OnCustomProcess(this, ControlString(u"custom", u"processmsg"), ControlString(u"custom", u"processparam"));
  const String showURL = ExpandMacros(read(u"showURL"));
  if (!showURL.empty()) {
    LogStatus(942, String(), 3, 0);
    if (AcceptAddress(showURL, localPaths))
      orv::detail::ShellOpen(MakeProxyUrl(showURL, ProxyUserID, ProxyPassword), String());
  }
  const String query = ActionText(read(u"query"));
  if (!query.empty()) {
    LogStatus(936, String(), 3, 0);
    if (!FHost || !FHost->Confirm(query)) {
      FAppClose = false;
      result = -1;
    }
  }
  if (Cancelled) result = -1;
  return result;
}

int TNetUpdate::ShowWhatsNewDialog(TStream* Stream) {
  const bool rtf = IsRtfStream(Stream);
  if (OnDownloadedWhatsNew && !rtf) {
    TStringList list;
    list.LoadFromStream(Stream);
    int res = 1;
    OnDownloadedWhatsNew(this, &list, res);
    return res == 1 ? 0 : -1;
  }
  auto read = [this](const char16_t* key, const String& def) { return ControlString(u"whatsnew", key, def); };
  String caption = read(u"caption", String());
  if (caption.empty()) caption = kDefaultWhatsNewCaption;
  const std::vector<String> texts = {caption, read(u"okbtn", u"Ok"), read(u"cancelbtn", u"Cancel")};
  if (FHost && FHost->ShowTextPage(false, texts, StreamBytes(Stream), rtf)) return 0;
  LogStatus(938, String(), 14, 0);
  return -1;
}

int TNetUpdate::ShowEulaDialog(TStream* Stream) {
  const bool rtf = IsRtfStream(Stream);
  if (OnDownloadedEULA && !rtf) {
    TStringList list;
    list.LoadFromStream(Stream);
    int res = 1;
    OnDownloadedEULA(this, &list, res);
    return res == 1 ? 0 : -1;
  }
  auto read = [this](const char16_t* key, const String& def) { return ControlString(u"eula", key, def); };
  const std::vector<String> texts = {read(u"caption", String()), read(u"okbtn", u"Ok"),
                                     read(u"accept", u"I accept"), read(u"notaccept", u"I do not accept")};
  return FHost && FHost->ShowTextPage(true, texts, StreamBytes(Stream), rtf) ? 0 : -1;
}

TStringList* TNetUpdate::NewWhatsNew(bool showdialog) {
  if (StartConnection() != 0) return nullptr;
  if (UpdateType == ftpUpdate && FTPConnect() == -1) Error();
  std::unique_ptr<TStringList> list;
  if ((FHintConnect || UpdateType == fileUpdate) && GetControlFile() == cfrRead && DoVersionCheck() != vcrNoUpdate) {
    std::unique_ptr<TMemoryStream> stream(GetWhatsNewStream());
    if (stream && stream->GetSize() > 0) {
      if (!IsRtfStream(stream.get())) {
        list = std::make_unique<TStringList>();
        list->LoadFromStream(stream.get());
        if (!showdialog && OnDownloadedWhatsNew) {
          int res = 0;
          OnDownloadedWhatsNew(this, list.get(), res);
        }
        stream->SetSize(0);
        list->SaveToStream(stream.get());
        stream->SetPosition(0);
      }
      if (showdialog) ShowWhatsNewDialog(stream.get());
    }
  }
  StopConnection();
  return list.release();
}

String TNetUpdate::DownloadFolder(const TFileDescription* File) const {
  if (UseWinTempDir) return RunDir();
  return File->PlaceDir.empty() ? File->TargetDir : File->PlaceDir;
}

bool TNetUpdate::IsAppComponent(const String& Name) const {
  return !Name.empty() && UpperAscii(FAppComps).find(UpperAscii(Name)) != String::npos;
}

bool TNetUpdate::VerifyDownload(const String& Path, const TFileDescription* File, const String& Name) {
  if (File->NewSize > 0) {
    const Int64 size = GetLocalFileSize(Path);
    if (size != File->NewSize) {
      LogStatus(979, Name + u" (" + IntToStr(size) + u" bytes, expected " + IntToStr(File->NewSize) + u")", 20, 11);
      return false;
    }
  }
  if (File->NewCheckSum != -1) {
    const std::int32_t sum = UseCRC32 ? FileCrc32(Path, &Cancelled) : FileByteSum(Path, &Cancelled);
    if (!ChecksumMatches(sum, File->NewCheckSum)) {
      LogStatus(980,
                Name + u" (" + IntToStr(static_cast<std::uint32_t>(sum)) + u", expected " +
                    IntToStr(File->NewCheckSum) + u")",
                20, 11);
      return false;
    }
  }
  return true;
}

bool TNetUpdate::PlaceFile(const TFileDescription* File, const String& Name, const String& Folder) {
  const String ext = UpperAscii(ExtractFileExt(Name));
  const String downloaded = Folder + Name;
  // The file's folder below its base held open (set before the first download).
  const String targetDir = File->PlaceDir.empty() ? File->TargetDir : File->PlaceDir;
  if (ext == u".CAB" && ExtractCAB && File->Compressed) {
    const String cab = (Folder.empty() || Folder.back() == u'/' ? Folder : Folder + u"/") + Name;
    const String shownCab = ShownPath(cab);
    const bool programsAllowed = FControlFileTrusted || CertCheck == ccDisable;
    if (IsCabinet(cab) && !CabinetWithinLimit(cab)) {
      LogStatus(992, shownCab + u" (" + IntToStr(orv::detail::UpdateLimits().CabinetContents) + u" bytes)", 8, 0);
      if (!KeepIntermediateFiles) DeleteFile(cab);
      return false;
    }
    if (!programsAllowed && CabinetHoldsProgram(cab, targetDir, RunDir())) {
      LogStatus(985, shownCab, 2, 14);
      if (!KeepIntermediateFiles) DeleteFile(cab);
      return false;
    }
    int error = 0;
    if (ExtractCabinet(cab, targetDir, PlacementBase(File), &error) == -1) {
      // Why, when the disk said so: a full or read-only disk, a folder or
      // link in the way.
      LogStatus(947, error == EIO || error == EINVAL ? shownCab : shownCab + u" (" + PlacementErrorText(error) + u")",
                8, 0);
      if (!KeepIntermediateFiles) DeleteFile(cab);
      return false;
    }
    if (!KeepIntermediateFiles) DeleteFile(cab);
    return true;
  }
  if (ext == u".PAT" && ApplyPatch && !File->LocalVersion.empty()) {
    // A patch changes a program: the same rule as for a program file.
    if (!FControlFileTrusted && CertCheck != ccDisable) {
      LogStatus(985, File->LocalVersion, 2, 14);
      if (!KeepIntermediateFiles) DeleteFile(downloaded);
      return false;
    }
    // The patch program of the current folder, never one found elsewhere on
    // the system; without it the patch step fails.
    const String patcher = IncludeTrailingPathDelimiter(GetCurrentDir()) + kPatcherName;
    if (FUtility && !FileExists(patcher)) ExtractPatcherExe();
    if (!FileExists(patcher)) return false;
    // Named by its path: the patch program does not hold the run's folders.
    const String command = ArgvToCommandLine({patcher, ShownPath(downloaded), File->LocalVersion});
    LogStatus(18, u"Exec: " + command, 18, 0);
    const bool ok = RunAndWaitProgram(command, FUtility ? FUtility->ShowWindow : true);
    if (!KeepIntermediateFiles) DeleteFile(downloaded);
    return ok;
  }
  if (ExtractCAB && File->Compressed) {
    // Expanded into the run's own folder, checked, then placed in the target
    // folder (the current folder when the file names none).
    const String expandedName = ExtractFileName(SzddExpandedName(downloaded));
    if (expandedName.empty()) return false;
    const String expanded = RunDir() + expandedName;
    // Expanded no further than its header states and the update accepts; a
    // file that does not expand to that length is refused and leaves nothing.
    const std::int64_t limit = orv::detail::UpdateLimits().CabinetContents;
    const TSzddResult result = SzddExpand(downloaded, expanded, static_cast<std::uint64_t>(limit));
    if (result != TSzddResult::Expanded) {
      if (result == TSzddResult::BeyondLimit)
        LogStatus(993, ShownPath(downloaded) + u" (" + IntToStr(limit) + u" bytes)", 8, 0);
      else
        LogStatus(994, ShownPath(downloaded) + u" (" + SzddResultText(result) + u")", 8, 0);
      if (!KeepIntermediateFiles) DeleteFile(downloaded);
      return false;
    }
    if (!VerifyDownload(expanded, File, File->URL)) {
      DeleteFile(expanded);
      return false;
    }
    if (!KeepIntermediateFiles) DeleteFile(downloaded);
    const String target = targetDir + expandedName;
    if (!MayWriteProgram(expanded, target)) {
      DeleteFile(expanded);
      return false;
    }
    return ReplaceFile(expanded, target, PlacementBase(File));
  }
  // A file downloaded into the temp folder is moved to its target folder, the
  // current folder when it names none: left there, it would go with the run's folder.
  if (UseWinTempDir) {
    const String target =
        (targetDir.empty() ? IncludeTrailingPathDelimiter(GetCurrentDir()) : targetDir) + Name;
    if (!MayWriteProgram(downloaded, target)) {
      DeleteFile(downloaded);
      return false;
    }
    return ReplaceFile(downloaded, target, PlacementBase(File));
  }
  return true;
}

bool TNetUpdate::RoomFor(const TFileDescription* File, const String& DownloadFolder) {
  if (File->NewSize <= 0) return true;
  // The folders as far as they exist: the download's, and the base the file
  // is placed below (a move there is a rename on the same device, a copy on
  // another).
  const String base = PlacementBase(File);
  for (const String& folder : {DownloadFolder, base}) {
    struct statvfs st {};
    if (folder.empty() || ::statvfs(StringToUtf8(folder).c_str(), &st) != 0) continue;
    const long double free = static_cast<long double>(st.f_bavail) * static_cast<long double>(st.f_frsize);
    if (static_cast<long double>(File->NewSize) <= free) continue;
    LogStatus(1000,
              File->URL + u" (" + IntToStr(File->NewSize) + u" bytes, " +
                  IntToStr(static_cast<Int64>(std::min<long double>(free, INT64_MAX))) + u" free in " +
                  ShownPath(folder) + u")",
              19, 7);
    return false;
  }
  return true;
}

String TNetUpdate::RefusedFolder(const TFileDescription* File) const {
  if (!MayPlaceIn(File->TargetDir)) return File->TargetDir;
  const String folder = DownloadFolder(File);
  return folder != File->TargetDir && !MayPlaceIn(folder) ? ShownPath(folder) : String();
}

bool TNetUpdate::TargetsAllowed() {
  // Every file's folder is looked at before the first one is placed: a file
  // that may not go where the control file sends it stops the whole update.
  int refusal = 0;
  String what;
  TFileList* list = FFileList.get();
  // The folders are opened now, once: the files are placed through them.
  HoldFolders();
  for (int i = 0; i < list->Count(); ++i) {
    const TFileDescription* file = list->Items(i);
    if (!file->RefusedTarget.empty()) {
      refusal = file->RefusedMessage;
      what = file->RefusedTarget;
    } else if (const String refused = RefusedFolder(file); !refused.empty()) {
      // Named by the file and the folder it would land in.
      refusal = 991;
      what = file->URL + u" -> " + refused;
    } else {
      continue;
    }
    LogStatus(refusal, what, 2, 13);
    LogStatus(946, file->URL, 2, 9);
  }
  if (refusal != 0 && FHost) {
    const String text = NetUpdateMessage(refusal);
    FHost->ShowError(text.substr(0, text.find(u" : ")) + u": " + what);
  }
  return refusal == 0;
}

int TNetUpdate::GetFileUpdates() {
  int result = 0;
  TNetUpdateUpdate mode = UpdateUpdate;
  TFileList* list = FFileList.get();
  if (!TargetsAllowed()) {
    FAppClose = false;
    FRunFailed = true;
    return -1;
  }
  for (int p = 1; p <= list->Count(); ++p) {
    TFileDescription* file = list->Items(p - 1);
    String url = file->URL;
    const String name = URLtoFile(url);
    if (mode == wuuPromptAll && !(FHost && FHost->Confirm(NetUpdateMessage(909) + name))) {
      FRunDeclined = true;
      continue;
    }
    if (mode == wuuPromptOnce && !(FHost && FHost->Confirm(NetUpdateMessage(910)))) {
      FRunDeclined = true;
      break;
    }
    list->ActiveItem = p - 1;
    if (OnBeforeFileDownload) OnBeforeFileDownload(this, p, file->Description, url);
    // The target folder is made as the file is placed, from its base folder
    // without following links.

    // An installer among the application components is a program the
    // restart program will start. Every component waits in the run's folder
    // for that program, which is handed the folder open and takes its
    // components from there alone.
    const bool component = IsAppComponent(name);
    const String folder = component ? RunDir() : DownloadFolder(file);
    const String ext = UpperAscii(ExtractFileExt(name));
    // The download itself is checked unless it is a patch or is expanded first.
    const bool expandsFirst = ExtractCAB && file->Compressed && ext != u".CAB";
    FVerifyFile = ext == u".PAT" || expandsFirst ? nullptr : file;
    FTransferFile = ext == u".PAT" ? nullptr : file;
    FCheckPrograms = true;
    FPlaceBase = UseWinTempDir || component ? String() : PlacementBase(file);
    if (ShowDownloadProgress && FHost) FHost->ShowProgress(true);
    bool ok = true;
    if (!file->BadNumber.empty()) {
      LogStatus(1001, url + u" (" + file->BadNumber + u")", 2, 9);
      ok = false;
    }
    if (ok && component && ext == u".EXE") ok = MayStartProgram(name);
    // A file larger than the disk can take is not downloaded at all.
    ok = ok && RoomFor(file, folder);
    ok = ok && URLGetFile(FHintConnect, url, folder, false);
    if (ShowDownloadProgress && FHost) FHost->ShowProgress(false);
    FVerifyFile = nullptr;
    FTransferFile = nullptr;
    FCheckPrograms = false;
    FPlaceBase.clear();

    if (ok && component && !FAppClose && !FRunFailed) {
      // Only the restart program places an application component, and this
      // update does not restart the application: the file would go with
      // the run's folder.
      LogStatus(999, name, 2, 9);
      ok = false;
    }
    if (ok) {
      if (component) {
        FAppCompsIncluded = true;
        LogStatus(962, name, 0, 0);
      } else {
        ok = PlaceFile(file, name, folder);
      }
    }
    if (!ok) {
      result = -1;
      LogStatus(946, url, 2, 9);
      FAppClose = false;
      FRunFailed = true;
    }
    if (mode == wuuPromptOnce) mode = wuuSilent;
  }
  return result;
}

int TNetUpdate::UpdateActions() {
  if (Cancelled) return -1;
  TPostUpdateInfo* post = FPostUpdateInfo.get();
  if (post->Enabled) {
    bool allow = true;
    if (OnBeforePost) OnBeforePost(this, allow);
    if (allow) {
      DoPostUpdateInfo();
      allow = true;
      if (OnProcessPostResult) OnProcessPostResult(this, allow);
      if (!allow) return -1;
    }
  }
  auto read = [this](const char16_t* key) { return ControlString(u"action", key); };
  const String runAfter = ToLocalPath(ExpandMacros(read(u"runafter")));
  // A program the update may not start leaves it unfinished.
  if (!runAfter.empty() && !FControlFileTrusted) {
    FRunFailed = true;
    FAppClose = false;
  }
  // A failed or declined update leaves the recorded state alone, so that the
  // next check offers it again.
  const bool installed = !FRunFailed && !FRunDeclined;
  if (FSaveUpdate && installed) UpdateDatePut(NewVersionDate);
  const String updateURL = read(u"updateURL");
  if (!updateURL.empty() && installed) {
    LogStatus(941, String(), 3, 0);
    if (AcceptAddress(updateURL, UpdateType == fileUpdate)) URLPut(updateURL);
  }
  if (FUtility && ApplyPatch) ExtractPatcherExe();
  String afterParams = read(u"runafterparam");
  DoSetAppParamAfter(afterParams);
  if (!runAfter.empty() && MayStartProgram(runAfter)) StartProgram(runAfter, afterParams);
  LogStatus(948, String(), 3, 0);
  return 0;
}

void TNetUpdate::DoUpdate(bool InitPath) {
  try {
    RunUpdate(InitPath);
    return;
  } catch (const Exception& e) {
    FailRun(e.Message());
  } catch (const std::exception& e) {
    FailRun(Utf8ToString(e.what()));
  }
}

void TNetUpdate::FailRun(const String& Reason) {
  FRunFailed = true;
  FAppClose = false;
  // Said as far as it can be: the log itself may be what failed.
  try {
    LogStatus(976, Reason, 1, 0);
  } catch (...) {
  }
  try {
    StopConnection();
  } catch (...) {
  }
}

void TNetUpdate::RunUpdate(bool InitPath) {
  Cancelled = false;
  if (InitPath) SetCurrentDirToExe();
  LogStatus(968, FThreaded ? u"Threaded update" : u"Non threaded update", 0, 0);
  LogStatus(966, GetOSVersion(), 0, 0);
  LogStatus(967, GetIEVersion(), 0, 0);
  LogStatus(969, GetIDE(), 0, 0);
  LogStatus(970, GetInstalledIDEs(), 0, 0);
  FAppCompsIncluded = false;
  FFTPDirSet = false;
  FControlFileName.clear();
  LogStatus(963, GetVersion(), 0, 0);

  if (StartConnection() != 0) return;
  if (UpdateType == ftpUpdate && FTPConnect() == -1) Error();
  // A control file refused while it was read (an application to restart
  // outside the application folder) ends the run.
  if ((!FHintConnect && UpdateType != fileUpdate) || GetControlFile() != cfrRead || FRunFailed) {
    StopConnection();
    return;
  }
  auto stop = [this] {
    FAppClose = false;
    StopConnection();
  };
  if (!ForceUpdate && DoVersionCheck() == vcrNoUpdate) return stop();
  if (HandleActions() != 0) {
    StopConnection();
    return;
  }
  int r = 0;
  if (std::unique_ptr<TMemoryStream> whatsNew(GetWhatsNewStream()); whatsNew) r = ShowWhatsNewDialog(whatsNew.get());
  if (std::unique_ptr<TMemoryStream> eula(GetEULAStream()); eula && r == 0) r = ShowEulaDialog(eula.get());
  if (r != 0) return stop();
  if (GetFileDetails() <= 0) return stop();
  // An update that ends in a hand-over places nothing it could not finish.
  if (FAppClose && !FAppComps.empty() && !HandOverPossible()) {
    FRunFailed = true;
    return stop();
  }
  r = ProcessFileDetails();
  if (r == 0) {
    if (ShowDownloadProgress && FHost) FHost->ShowProgress(true);
    r = GetFileUpdates();
    if (ShowDownloadProgress && FHost) FHost->ShowProgress(false);
    UpdateActions();
  }
  StopConnection();
  if (r == 0 && !Cancelled && !FRunFailed && !FRunDeclined) DoSuccess();
  if (AppNeedsRestart() && !FThreaded) DoRestart();
}

// The worker thread of a threaded run.
class TInetThread : public TThread {
  ORV_CLASS(TInetThread, TThread)

 public:
  TInetThread(TNetUpdate* netUpdate, bool initPath) : NetUpdate(netUpdate), InitPath(initPath) {
    SetFreeOnTerminate(true);
  }
  TNetUpdate* NetUpdate;
  bool InitPath;

 protected:
  void Execute() override { NetUpdate->DoUpdate(InitPath); }
};

ORV_CLASS_IMPL(TInetThread, TThread)

void TNetUpdate::DoThreadUpdate(bool InitPath) {
  FThreaded = true;
  auto* thread = new TInetThread(this, InitPath);
  thread->OnTerminate = [this](TObject*) { ThreadDone(); };
}

void TNetUpdate::ThreadDone() {
  if (OnThreadUpdateDone) OnThreadUpdateDone(this);
  FThreaded = false;
  LogStatus(960, String(), 0, 0);
  if (AppNeedsRestart()) {
    LogStatus(961, String(), 0, 0);
    DoRestart();
  }
}
