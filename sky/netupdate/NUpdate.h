// TNetUpdate: keeps an installed application up to date from an update
// server. Everything it does is driven by the update control file, an INI
// file fetched over HTTP, FTP or from a path; the component checks for a new
// version, downloads, verifies and places the listed files, and hands the
// files the running application holds over to the restart program.
//
// The sources are split by concern: NUpdate.cpp (component, control file,
// folder macros), NUpdateLog.cpp (status messages and the log),
// NUpdateTransfer.cpp (connection and transfers), NUpdateCheck.cpp (version
// check, file list, checksums, last-update state), NUpdateRun.cpp (the update
// run, threaded run) and NUpdateRestart.cpp (restart hand-over); folder rules
// shared with the restart program are in NUpdatePaths.cpp.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/Collections.h"
#include "platform/classes/Components.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/RtlString.h"
#include "sky/netupdate/NUpdatePaths.h"

class TStrings;
class TStringList;
class TMemoryStream;
class TStream;
class TMemIniFile;
struct InternetHandle;

enum TNetUpdateType { ftpUpdate, httpUpdate, fileUpdate };
enum TNetUpdateAuthentication { waAlways, waAuto, waNever };
enum TNetUpdateConnect {
  wucNoConnect,
  wucConnectPrompt,
  wucConnectSilent,
  wucConnectPromptHangup,
  wucConnectSilentHangup,
  wucNone
};
enum TNetUpdateUpdate { wuuPromptOnce, wuuPromptAll, wuuSilent };
enum TNetUpdateVersionCheck { vcUpdateOnly, vcAlways };
enum TNetUpdateCertCheck { ccEnable, ccDisable };
enum TLastURLReg { lurLOCALUSER, lurLOCALMACHINE };

// Results of DoVersionCheck: every code but vcrNoUpdate means an update exists.
constexpr int vcrDateUpdate = 6;
constexpr int vcrNoUpdate = 7;
constexpr int vcrUnconditional = 8;
constexpr int vcrSizeUpdate = 9;
constexpr int vcrChecksumUpdate = 10;
constexpr int vcrVersionUpdate = 11;
constexpr int vcrCustomUpdate = 12;
// Results of GetControlFile.
constexpr int cfrRead = 0;
constexpr int cfrNotObtained = 4;
constexpr int cfrBadSignature = 5;

// A file version: MS = major << 16 | minor, LS = release << 16 | build; both -1
// when there is none.
struct TFileVersionValue {
  std::int32_t MS = -1;
  std::int32_t LS = -1;
  bool Valid() const { return MS != -1 && LS != -1; }
};

class TLastURLEntry : public TPersistent {
  ORV_CLASS(TLastURLEntry, TPersistent)
 public:
  bool Save = false;
  String Key;
  String Section;
  TLastURLReg RegRoot = lurLOCALUSER;
  bool Configured() const { return !Key.empty() && !Section.empty(); }
};

class TPostUpdateInfo : public TPersistent {
  ORV_CLASS(TPostUpdateInfo, TPersistent)
 public:
  String Server;
  String Action;
  AnsiString Data;  // sent as the request body
  bool Enabled = false;
  AnsiString PostResult;  // the response body
};

class TNetUpdateUtility : public TComponent {
  ORV_CLASS(TNetUpdateUtility, TComponent)
 public:
  explicit TNetUpdateUtility(TComponent* AOwner) : TComponent(AOwner) {}
  bool ShowAnimation = false;
  bool ShowWindow = false;
  String StatusMessage;
  String StatusCaption;
};

// One [file<i>] section of the control file.
class TFileDescription : public TCollectionItem {
  ORV_CLASS(TFileDescription, TCollectionItem)
 public:
  explicit TFileDescription(TCollection* Collection) : TCollectionItem(Collection) {}
  bool Compressed = false;
  // The checksum, 0 to 4294967295 (ControlFileChecksum); -1: not checked.
  Int64 NewCheckSum = -1;
  // The size in bytes; checked when above 0 (ControlFileSize).
  Int64 NewSize = 0;
  String URL;
  String TargetDir;
  // The folder TargetDir lies below: the one its leading macro names, or
  // empty for the current folder. Files are placed from it through folders
  // held open, never through a link below it.
  String TargetBase;
  String LocalVersion;
  String NewVersion;
  String Description;
  String NewCustomVer;
  int FileSize = 0;
  String NewDate;
  String NewTime;
  bool Mandatory = false;
  bool Preselect = true;
  bool Hidden = false;
  bool Selected = false;
  // The targetdir value of the control file when it was refused because it
  // leads outside its base folder; the file is then not placed.
  String RefusedTarget;
  // The message that refusal is reported with: 981, or 1003 for a user's
  // folder ({DOC}, {LAD}, {WIN}) that is a link or not the user's.
  int RefusedMessage = 981;
  // "newsize=..." or "newchecksum=..." as the control file gives it when
  // the value is not a number of its kind; the file is then not placed.
  String BadNumber;
  // Where the run places the file, set before the first download: its base
  // folder as the run holds it open ("/proc/self/fd/N", never walked again
  // by its path) and TargetDir below it, with the links inside the base
  // resolved; the folders below the base are walked without following links.
  String PlaceBase;
  String PlaceDir;
};

class TFileList : public TCollection {
  ORV_CLASS(TFileList, TCollection)
 public:
  TFileList();
  TFileDescription* Add();
  TFileDescription* Insert(int Index);
  TFileDescription* Items(int Index) const;
  // The index of the file being downloaded.
  int ActiveItem = 0;
  // Sum of FileSize over all files, and over the files before ActiveItem.
  Int64 TotalSize() const;
  Int64 CompletedSize() const;
};

namespace orv::detail {

// What the updater needs of the application around it: its dialogs, message
// processing while transfers run, and ending it for the restart. The update
// wizard and the application install a host; a component without one has no
// user to ask: questions are answered No, a login is cancelled, text pages
// are declined and messages reach only the log and OnStatus.
class TNetUpdateHost {
 public:
  virtual ~TNetUpdateHost() = default;
  // A Yes/No confirmation; true for Yes.
  virtual bool Confirm(const String& text) = 0;
  // An information box with OK.
  virtual void Inform(const String& text) = 0;
  virtual void ShowError(const String& text) = 0;
  virtual bool PromptLogin(const String& caption, String& userName, String& password) = 0;
  // The built-in what's-new (licence = false) or licence dialog; true when the
  // user accepted. `texts`: caption, OK, then cancel or accept and not-accept.
  virtual bool ShowTextPage(bool licence, const std::vector<String>& texts, const std::string& content,
                            bool rtf) = 0;
  virtual void ShowHtmlPage(const String& url) = 0;
  // The download progress window: shown or hidden, and updated.
  virtual void ShowProgress(bool visible) = 0;
  virtual void UpdateProgress(const String& caption, const String& label, int pos, int size) = 0;
  // Handles pending window messages while a transfer runs.
  virtual void ProcessMessages() = 0;
  // Ends the application's main message loop.
  virtual void TerminateApplication() = 0;
};

}  // namespace orv::detail

class TNetUpdate : public TComponent {
  ORV_CLASS(TNetUpdate, TComponent)

 public:
  using TFileProgressEvent = std::function<void(TObject* Sender, const String& FileName, int Pos, int Size)>;
  using TFileEvent = std::function<void(TObject* Sender, const String& FileName)>;
  using TFileVersionCheckEvent =
      std::function<void(TObject* Sender, const String& NewVersion, const String& LocalVersion, bool& IsNew)>;
  using TActionEvent = std::function<void(TObject* Sender, const String& Action)>;
  using TCancelEvent = std::function<void(TObject* Sender, bool& Cancel)>;
  using TStatusEvent = std::function<void(TObject* Sender, const String& StatusStr, int StatusCode, int ErrCode)>;
  using TNotifyEvent = std::function<void(TObject* Sender)>;
  using TAllowEvent = std::function<void(TObject* Sender, bool& Allow)>;
  using TValidateEvent = std::function<void(TObject* Sender, const String& Msg, const String& Param, bool& Allow)>;
  using TProcessEvent = std::function<void(TObject* Sender, const String& Msg, const String& Param)>;
  using TFileListEvent = std::function<void(TObject* Sender, TStringList* List)>;
  using TPathEvent = std::function<void(TObject* Sender, String& Path)>;
  using TTextEvent = std::function<void(TObject* Sender, TStrings* Text, int& Res)>;
  using TFileNameEvent = std::function<void(TObject* Sender, const String& URL, String& FName)>;
  using TBeforeDownloadEvent =
      std::function<void(TObject* Sender, int FileIdx, const String& FileDescription, String& URL)>;

  explicit TNetUpdate(TComponent* AOwner);
  ~TNetUpdate() override;

  // ---- Settings (published) ----
  String URL;
  TNetUpdateType UpdateType = httpUpdate;
  String Host;
  int Port = 21;
  String UserID;
  String Password;
  String FTPDirectory;
  bool FTPPassive = false;
  String Proxy;
  String ProxyUserID;
  String ProxyPassword;
  String Agent = u"TNetUpdate";
  TNetUpdateAuthentication Authenticate = waNever;
  bool HTTPKeepAliveAuthentication = false;
  bool ExistingConnection = false;
  TNetUpdateCertCheck CertCheck = ccEnable;
  int TimeOut = 0;
  int ReceiveTimeOut = 0;
  TNetUpdateConnect UpdateConnect = wucNoConnect;
  TNetUpdateUpdate UpdateUpdate = wuuPromptOnce;
  TNetUpdateVersionCheck VersionCheck = vcUpdateOnly;
  bool ForceUpdate = false;
  bool SignatureCheck = false;
  String Signature = u"NetUpdate";
  String DateFormat = u"dd/mm/yyyy";
  Char DateSeparator = u'/';
  String TimeFormat = u"hh:nn";
  Char TimeSeparator = u':';
  bool UseCRC32 = false;
  String LanguageID;
  bool ExtractCAB = false;
  bool ApplyPatch = false;
  bool KeepIntermediateFiles = false;
  bool UseWinTempDir = true;
  String TempDirectory = u".";
  bool ShowDownloadProgress = false;
  bool AutoRestart = true;
  bool Logging = false;

  TNetUpdateUtility* GetUtility() const { return FUtility; }
  void SetUtility(TNetUpdateUtility* Value);
  TLastURLEntry* GetLastURLEntry() const { return FLastURLEntry.get(); }
  TPostUpdateInfo* GetPostUpdateInfo() const { return FPostUpdateInfo.get(); }
  const String& GetLogFileName() const { return FLogFileName; }
  // Also sets the process-wide name the log writer uses.
  void SetLogFileName(const String& Value);
  // The component's own version; writing it has no effect.
  String GetVersion() const;
  void SetVersion(const String&) {}

  // ---- Run-time state (public) ----
  const String& GetControlFileName() const { return FControlFileName; }
  TDateTime NewVersionDate = 0;
  TDateTime CurVersionDate = 0;
  String CurVersionInfo;
  String NewVersionInfo;
  String UpdateDescription;
  TFileList* GetFileList() const { return FFileList.get(); }
  // Set from any thread: a transfer under way ends at once.
  std::atomic<bool> Cancelled{false};
  bool GetInProgress() const { return FInProgress; }
  // The application itself is updated, the run was not cancelled and an
  // application component arrived.
  bool AppNeedsRestart() const { return FAppClose && !Cancelled && FAppCompsIncluded; }
  bool GetAppSilentRestart() const { return FAppSilentRestart; }
  InternetHandle* GetHintConnect() const { return FHintConnect; }

  // ---- Events ----
  TFileProgressEvent OnFileProgress;
  TFileEvent OnFileDownloaded;
  TFileVersionCheckEvent OnFileVersionCheck;
  TActionEvent OnProgress;  // published for compatibility; never fired
  TCancelEvent OnProgressCancel;
  TStatusEvent OnStatus;
  TNotifyEvent OnThreadUpdateDone;
  TAllowEvent OnAppRestart;
  TNotifyEvent OnAppDoClose;
  TValidateEvent OnCustomValidate;
  TProcessEvent OnCustomProcess;
  TAllowEvent OnProcessPostResult;
  TAllowEvent OnBeforePost;
  TFileListEvent OnGetFileList;
  TPathEvent OnConvertPrefix;
  TPathEvent OnSetAppParams;
  TPathEvent OnSetAppParamBefore;
  TPathEvent OnSetAppParamAfter;
  TTextEvent OnDownloadedWhatsNew;
  TTextEvent OnDownloadedEULA;
  TFileNameEvent OnFileNameFromURL;
  TBeforeDownloadEvent OnBeforeFileDownload;
  TNotifyEvent OnSuccess;

  // The application around the component; not owned. Null: no user to ask.
  void SetHost(orv::detail::TNetUpdateHost* Host) { FHost = Host; }
  orv::detail::TNetUpdateHost* GetHost() const { return FHost; }

  // ---- Control file and macros ----
  String ExpandMacros(const String& Text);
  virtual void ConvertPrefix(const String& Prefix, String& S);

  // ---- Status and log ----
  virtual void LogStatus(int Id, const String& Text, int StatusCode, int ErrCode);
  void AddToLog(const String& S);
  // Reports the calling thread's last transfer error (976).
  void Error();

  // ---- Connection and transfer ----
  virtual int StartConnection();
  virtual int StopConnection();
  virtual int FTPConnect();
  bool URLGetFile(InternetHandle* hfile, const String& url, const String& tgt, bool uncompress);
  String URLtoFile(const String& url);
  static String URLToDomain(const String& url);
  static String MakeProxyUrl(const String& url, const String& proxyuser, const String& proxypwd);
  String WinTempDir() const;
  // The folder the run's private temp folder is made in: the system's temp
  // folder, or TempDirectory.
  String TempBase() const;
  bool Connected() const;
  int ConnectionType() const;
  void HangUp();
  void DoPostUpdateInfo();
  void Cancel() { Cancelled = true; }
  bool PromptUpdateLogin(const String& Caption, String& UserName, String& Password);
  bool CopyLocalFile(const String& Source, const String& Target);
  virtual void DoFileProgress(const String& FileName, int Pos, int Size);
  virtual void DoProgressCancel(bool& Cancel);
  // Between the looks at a local path that run aside (a mount may never
  // answer): handles window messages and asks for Cancel; false once
  // cancelled.
  bool KeepWaiting();

  // ---- Version check and update information ----
  bool NewVersionAvailable(bool InitPath);
  virtual String GetControlFileURL();
  virtual int GetControlFile();
  virtual int DoVersionCheck();
  virtual bool CompareWithLocal(String& NewVersion, String& LocalFile, Int64 NewSize, Int64 NewCheckSum);
  TDateTime UpdateDateGet();
  void UpdateDatePut(TDateTime dt);
  String URLGet();
  void URLPut(const String& url);
  TDateTime ParseUpdateDate(const String& date, const String& time) const;
  virtual TStringList* GetWhatsNew();
  virtual TMemoryStream* GetWhatsNewStream();
  virtual TStringList* GetEULA();
  virtual TMemoryStream* GetEULAStream();
  TStringList* DownloadToStringList(const String& url);
  TMemoryStream* DownloadToStream(const String& url);
  virtual int GetFileDetails();
  virtual int ProcessFileDetails();

  // ---- Update run ----
  // Runs a whole update. Nothing is thrown out of it: a failure that ends the
  // run (a disk that cannot take the log, say) is reported as a system error
  // (976) and the run counts as failed.
  void DoUpdate(bool InitPath = true);
  // Runs DoUpdate on a worker thread (which frees itself); the end is
  // reported on the main thread, which then hands over to the restart program.
  void DoThreadUpdate(bool InitPath = true);
  virtual int HandleActions();
  virtual int ShowWhatsNewDialog(TStream* Stream);
  virtual int ShowEulaDialog(TStream* Stream);
  virtual int GetFileUpdates();
  int UpdateActions();
  void DoSuccess();
  TStringList* NewWhatsNew(bool showdialog);
  virtual void CustomProcess(const String& fn);
  virtual String GetOSVersion();
  virtual String GetIEVersion();
  virtual String GetIDE();
  virtual String GetInstalledIDEs();
  void ShowHTMLDialog(const String& s);
  virtual void DoSetAppParamBefore(String& Params);
  virtual void DoSetAppParamAfter(String& Params);

  // ---- Restart hand-over ----
  void DoRestart();
  virtual void ExtractUpdaterExe();
  virtual void ExtractPatcherExe();
  // The restart program's command line for this run (also quotes AppParam).
  String RestartCommandLine();

  // The [application] values of the control file read last.
  const String& GetAppName() const { return FAppName; }
  const String& GetAppParam() const { return FAppParam; }
  const String& GetAppComps() const { return FAppComps; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Starts a program without waiting (runbefore, runafter).
  void StartProgram(const String& Program, const String& Params);
  // The control file of this run, read once when it arrived; null before
  // that and after the connection stopped.
  const TMemIniFile* ControlFile() const { return FControlFile.get(); }
  // The control file's [section] key, read as text, integer or flag.
  String ControlString(const String& Section, const String& Key, const String& Default = String()) const;
  int ControlInteger(const String& Section, const String& Key, int Default) const;
  bool ControlFlag(const String& Section, const String& Key, bool Default = false) const;
  // The folder downloads go to: WinTempDir, or the file's own folder (an
  // application component goes to the run's folder all the same).
  String DownloadFolder(const TFileDescription* File) const;
  // Whether the file `Name` is one of the application components the
  // restart program places.
  bool IsAppComponent(const String& Name) const;
  // Checks a downloaded file against the size and checksum the control file
  // gives, and reports a mismatch with the name the file came by.
  bool VerifyDownload(const String& Path, const TFileDescription* File, const String& Name);
  // Whether the folders a file of `File->NewSize` bytes is downloaded to and
  // placed in have room for it; a file larger than their free space is
  // refused, reported, before it is downloaded.
  bool RoomFor(const TFileDescription* File, const String& DownloadFolder);
  // Places one downloaded file that is no application component.
  bool PlaceFile(const TFileDescription* File, const String& Name, const String& Folder);
  // Whether an address may be used: an http, https or ftp address, or, when
  // LocalPaths allows it, a path without a scheme. A refusal is reported.
  bool AcceptAddress(const String& Address, bool LocalPaths);
  // Sets the deadline, lowest speed and abort flag of the transfers of the
  // session `Handle` belongs to, for a file of `Bytes` (0: a control file or page).
  void LimitTransfers(InternetHandle* Handle, Int64 Bytes);
  // Logs why a transfer of `Url` failed with `Code`.
  void LogTransferFailure(const String& Url, DWORD Code);
  // Whether the control file of this run may name a program to start. A
  // refusal is reported.
  bool MayStartProgram(const String& Program);
  // Whether this run may create or replace a file that holds a program: a
  // trusted control file, or certificate checks switched off. Temp is the
  // file as it arrived, Target where it goes. A refusal is reported.
  bool MayWriteProgram(const String& Temp, const String& Target);
  // Whether the application to restart lies inside the application folder.
  bool AppNameInsideFolder() const;
  // Whether the restart hand-over can happen: the hand-over file can be
  // written and the restart program placed. A failure is reported.
  bool HandOverPossible();
  // Whether a file of this run may be placed in Folder: for a control file
  // that is not trusted, only inside the application folder (the current
  // folder or {APP}) or the run's temp folder, links followed.
  bool MayPlaceIn(const String& Folder) const;
  // The folder a file of the list may not go to (MayPlaceIn): its target
  // folder, or else the folder it is downloaded to; empty when neither is refused.
  String RefusedFolder(const TFileDescription* File) const;
  // Whether every file of the list may be placed where it is meant to go
  // (its target folder is not refused, MayPlaceIn); each refusal is reported.
  bool TargetsAllowed();

 private:
  friend class TInetThread;
  void ThreadDone();
  // Puts Temp in Target's place; Target's folder is reached from Base
  // without following links below it (see PutInPlace). A failure is logged
  // with its reason.
  bool ReplaceFile(const String& Temp, const String& Target, const String& Base = String());
  // The steps of DoUpdate, which may throw.
  void RunUpdate(bool InitPath);
  // Ends a run that threw: failed, reported, its connection closed.
  void FailRun(const String& Reason);
  // The base folder a file of the list is placed from (TFileDescription::TargetBase,
  // or the current folder).
  String PlacementBase(const TFileDescription* File) const;
  String NewTempFile() const;
  // Fetches a small text (the control file, a text page) into the run's temp
  // folder, stopping past `limit` bytes.
  bool BoundedGetFile(const String& url, Int64 limit);
  // Makes the run's private temp folder (mode 0700, a new name) unless the
  // run has one; false, reported, when it cannot be made.
  bool MakeRunFolder();
  // Removes the run's temp folder with what it holds, unless the restart
  // program was handed it.
  void DropRunFolder();
  // Lets go of the run folder's lock (FRunFolderLock).
  void ReleaseRunFolder();
  // The run's folder as the run holds it open, with a final "/": files of
  // the run are made, read and renamed through it, never through its path
  // again. WinTempDir when it is not held.
  String RunDir() const;
  // Whether the run's folder is held open (RunDir names it by its descriptor).
  bool RunFolderHeld() const { return RunDir() != WinTempDir(); }
  // Opens the application folder (the current one) for the run: the folder
  // files without a target folder go to.
  void HoldAppFolder();
  // Opens each file's base folder once, before the first download, and sets
  // the file's PlaceBase and PlaceDir. A target folder that leads out of its
  // base (a link inside it pointing elsewhere) is refused (RefusedTarget).
  void HoldFolders();
  // Closes the folders HoldAppFolder and HoldFolders opened.
  void ReleaseFolders();
  // A path below a folder the run holds ("/proc/self/fd/N/...") as the
  // folder's own path, for messages and events; other paths unchanged.
  String ShownPath(const String& Path) const;

  TNetUpdateUtility* FUtility = nullptr;
  std::unique_ptr<TLastURLEntry> FLastURLEntry;
  std::unique_ptr<TPostUpdateInfo> FPostUpdateInfo;
  std::unique_ptr<TFileList> FFileList;
  orv::detail::TNetUpdateHost* FHost = nullptr;
  String FLogFileName;
  String FControlFileName;
  std::unique_ptr<TMemIniFile> FControlFile;
  InternetHandle* FSession = nullptr;
  InternetHandle* FHintConnect = nullptr;
  bool FDialed = false;
  bool FSaveUpdate = false;
  bool FThreaded = false;
  String FAppName;
  String FAppParam;
  String FAppComps;
  bool FAppCompsIncluded = false;
  bool FAppClose = false;
  bool FAppSilentRestart = false;
  bool FFTPDirSet = false;
  String FLocalFileDateCheck;
  bool FInProgress = false;
  // A file of this run failed to download, verify or be placed, or the user
  // declined files: the update is then not recorded as installed.
  bool FRunFailed = false;
  bool FRunDeclined = false;
  // The last look at a local file (CompareWithLocal) gave no answer: it
  // failed, and has been reported.
  bool FLookFailed = false;
  // The file whose size and checksum a transfer checks before placing it.
  const TFileDescription* FVerifyFile = nullptr;
  // Transfers of this run's files refuse program files (MayWriteProgram).
  bool FCheckPrograms = false;
  // The file of the control file a transfer fetches (its announced size
  // bounds the transfer), also where the download is expanded before it is
  // checked.
  const TFileDescription* FTransferFile = nullptr;
  // The base folder the file a transfer fetches is placed from; empty for
  // a transfer into the run's own folder.
  String FPlaceBase;
  // The last transfer's answer came over https from a server whose
  // certificate was verified.
  bool FLastTransferVerified = false;
  // The control file of this run came from a local path or from a verified
  // https server: only such a file may name programs to start.
  bool FControlFileTrusted = false;
  // The run's private temp folder (no final "/"): the control file, text
  // pages, downloads and the restart program are written there, never
  // straight into a folder other users share. Empty outside a run.
  String FRunFolder;
  // The run's folder held open with a shared lock while the run (and then
  // its restart program) uses it: a later run removes only folders nobody
  // holds. -1 without a run folder.
  int FRunFolderLock = -1;
  // The most the next transfer may read (0: no bound beyond the others).
  Int64 FReadLimit = 0;
  // The folders the run holds open (HoldAppFolder, HoldFolders): the
  // application folder first, then the base folders of the files.
  struct THeldFolder {
    String Path;
    int Fd;
  };
  std::vector<THeldFolder> FHeldFolders;
};

// ---- Routines of the unit ----

// The checksum variant control files carry: a CRC-32 table step added to the
// running value instead of replacing it. 0 for an unreadable file. Only a
// regular file is read, no further than its length when it was opened; a
// set `Cancel` ends the reading between two blocks (the answer is then that
// of an unreadable file).
std::int32_t FileCrc32(const String& Path, const std::atomic<bool>* Cancel = nullptr);
// Sum of all bytes starting at -1, modulo 2^32; -1 for an unreadable file.
// Read as FileCrc32 reads.
std::int32_t FileByteSum(const String& Path, const std::atomic<bool>* Cancel = nullptr);
// The file's size; -1 when it cannot be looked at.
Int64 GetLocalFileSize(const String& Path);
// A newsize value of the control file: a size in bytes, decimal or "$"
// hexadecimal, of 64 bits; 0 (not checked) when missing, not a number or not
// above 0. A number beyond 64 bits is a size no disk holds (the largest).
Int64 ControlFileSize(const String& Text);
// A newchecksum value: 32 bits, written unsigned (0 to 4294967295) or
// signed (-2147483648 to -2, the same bits); -1 (not checked) when missing,
// -1 or not a number. A number beyond 32 bits is kept as it is: no file
// matches it.
Int64 ControlFileChecksum(const String& Text);
// Whether a newsize or newchecksum value is missing (blank) or a number of
// its kind: a size of at least 0 (beyond 64 bits too), a checksum of any
// sign. A value such as "8x" or a negative size switches no check off: the
// file is refused.
bool ControlFileSizeValid(const String& Text);
bool ControlFileChecksumValid(const String& Text);
// Whether a checksum of a file (FileCrc32, FileByteSum) is `Expected`.
bool ChecksumMatches(std::int32_t Sum, Int64 Expected);
// The version stamped into a file; none (-1) for a file without one. Read
// as FileCrc32 reads, `Cancel` looked at between two blocks.
TFileVersionValue GetFileVersion(const String& FileName, const std::atomic<bool>* Cancel = nullptr);
TFileVersionValue ParseVersionText(const String& Text);
String VersionToText(const TFileVersionValue& Version);
// Base64 of the low byte of each character.
String Base64EncodeText(const String& Text);
// Appends one line to the update log (the process-wide log name).
void AppendLogLine(const String& Line);
// (AppendLogLineTo of cabfdi.h, which the restart program shares.)
// The process-wide log name and the resolved path of the log file.
String GetNetUpdateLogName();
String NetUpdateLogPath();
// The text of a status message id; empty when the table has none.
String NetUpdateMessage(int Id);
// True when the stream starts with "{\rtf" (any case); the position goes back to 0.
bool IsRtfStream(TStream* Stream);
// Makes the running executable's folder the current folder.
void SetCurrentDirToExe();
