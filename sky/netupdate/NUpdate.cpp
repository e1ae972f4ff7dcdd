// TNetUpdate: construction, settings, the control file and folder macros.
#include "sky/netupdate/NUpdate.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/os/Internet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/UnitRegistry.h"
#include "sky/netupdate/cabfdi.h"

namespace {

// The component's own version.
constexpr char16_t kNetUpdateVersion[] = u"2.2.4.0";
// The constructor sets this name and the published LogFileName property passes it to StoredUnless,
// so the two places stay in step when the name changes.
constexpr char16_t kDefaultLogFileName[] = u"NUPDATE.LOG";

}  // namespace

// C++ requires an explicit specialisation to be declared before the first use that would
// instantiate the template, so these declarations must stay above the published property lists
// that use the enums.
template <> PTypeInfo TypeInfoOf<TNetUpdateType>();
template <> PTypeInfo TypeInfoOf<TNetUpdateAuthentication>();
template <> PTypeInfo TypeInfoOf<TNetUpdateConnect>();
template <> PTypeInfo TypeInfoOf<TNetUpdateUpdate>();
template <> PTypeInfo TypeInfoOf<TNetUpdateVersionCheck>();
template <> PTypeInfo TypeInfoOf<TNetUpdateCertCheck>();
template <> PTypeInfo TypeInfoOf<TLastURLReg>();
// Only names are passed to these macros, with no values, so position is what ties a name to its
// enum constant. Keep each list in the order of its enum when adding an entry.
ORV_ENUM_TYPEINFO(TNetUpdateType, u"ftpUpdate", u"httpUpdate", u"fileUpdate")
ORV_ENUM_TYPEINFO(TNetUpdateAuthentication, u"waAlways", u"waAuto", u"waNever")
ORV_ENUM_TYPEINFO(TNetUpdateConnect, u"wucNoConnect", u"wucConnectPrompt", u"wucConnectSilent",
                  u"wucConnectPromptHangup", u"wucConnectSilentHangup", u"wucNone")
ORV_ENUM_TYPEINFO(TNetUpdateUpdate, u"wuuPromptOnce", u"wuuPromptAll", u"wuuSilent")
ORV_ENUM_TYPEINFO(TNetUpdateVersionCheck, u"vcUpdateOnly", u"vcAlways")
ORV_ENUM_TYPEINFO(TNetUpdateCertCheck, u"ccEnable", u"ccDisable")
ORV_ENUM_TYPEINFO(TLastURLReg, u"lurLOCALUSER", u"lurLOCALMACHINE")

ORV_CLASS_IMPL_PUBLISHED(TLastURLEntry, TPersistent) {
  // Each property gives the same member twice, once for reading and once for writing, so setting
  // it from form data runs no extra code.
  p.Bool("Save", &TLastURLEntry::Save, &TLastURLEntry::Save, false)
      .Str("Key", &TLastURLEntry::Key, &TLastURLEntry::Key)
      .Str("Section", &TLastURLEntry::Section, &TLastURLEntry::Section)
      .Enum("RegRoot", &TLastURLEntry::RegRoot, &TLastURLEntry::RegRoot, lurLOCALUSER);
}
ORV_CLASS_IMPL_PUBLISHED(TPostUpdateInfo, TPersistent) {
  p.Str("Server", &TPostUpdateInfo::Server, &TPostUpdateInfo::Server)
      .Str("Action", &TPostUpdateInfo::Action, &TPostUpdateInfo::Action)
      .Str("Data", &TPostUpdateInfo::Data, &TPostUpdateInfo::Data)
      .Bool("Enabled", &TPostUpdateInfo::Enabled, &TPostUpdateInfo::Enabled, false);
}
ORV_COMPONENT_IMPL_PUBLISHED(TNetUpdateUtility, TComponent) {
  p.Bool("ShowAnimation", &TNetUpdateUtility::ShowAnimation, &TNetUpdateUtility::ShowAnimation, false)
      .Bool("ShowWindow", &TNetUpdateUtility::ShowWindow, &TNetUpdateUtility::ShowWindow, false)
      .Str("StatusMessage", &TNetUpdateUtility::StatusMessage, &TNetUpdateUtility::StatusMessage)
      .Str("StatusCaption", &TNetUpdateUtility::StatusCaption, &TNetUpdateUtility::StatusCaption);
}
ORV_COLLECTION_ITEM_IMPL_PUBLISHED(TFileDescription, TCollectionItem) {
  using F = TFileDescription;
  // The declared defaults are not uniform: NewCheckSum uses -1 where the sizes use 0, and
  // Preselect is true while Selected, the separate flag, is false.
  p.Bool("Compressed", &F::Compressed, &F::Compressed, false)
      .Int("NewCheckSum", &F::NewCheckSum, &F::NewCheckSum, -1)
      .Int("NewSize", &F::NewSize, &F::NewSize, 0)
      .Str("URL", &F::URL, &F::URL)
      .Str("TargetDir", &F::TargetDir, &F::TargetDir)
      .Str("LocalVersion", &F::LocalVersion, &F::LocalVersion)
      .Str("NewVersion", &F::NewVersion, &F::NewVersion)
      .Str("Description", &F::Description, &F::Description)
      .Str("NewCustomVer", &F::NewCustomVer, &F::NewCustomVer)
      .Int("FileSize", &F::FileSize, &F::FileSize, 0)
      .Str("NewDate", &F::NewDate, &F::NewDate)
      .Str("NewTime", &F::NewTime, &F::NewTime)
      .Bool("Mandatory", &F::Mandatory, &F::Mandatory, false)
      .Bool("Preselect", &F::Preselect, &F::Preselect, true)
      .Bool("Hidden", &F::Hidden, &F::Hidden, false)
      .Bool("Selected", &F::Selected, &F::Selected, false);
}
// The list publishes no properties of its own; the published data sits in its TFileDescription
// items.
ORV_CLASS_IMPL(TFileList, TCollection)
ORV_COMPONENT_IMPL_PUBLISHED(TNetUpdate, TComponent) {
  using N = TNetUpdate;
  // Str takes no default argument, so a string property with a usual value names it in the
  // StoredUnless call that follows, and that call must stay directly behind its property.
  // LastURLEntry and PostUpdateInfo have a null setter because this component owns both objects
  // for its whole life; Utility has a real setter because it points to a separate component.
  p.Str("URL", &N::URL, &N::URL)
      .Enum("UpdateType", &N::UpdateType, &N::UpdateType, httpUpdate)
      .Str("Host", &N::Host, &N::Host)
      .Int("Port", &N::Port, &N::Port, 21)
      .Str("UserID", &N::UserID, &N::UserID)
      .Str("Password", &N::Password, &N::Password)
      .Str("FTPDirectory", &N::FTPDirectory, &N::FTPDirectory)
      .Bool("FTPPassive", &N::FTPPassive, &N::FTPPassive, false)
      .Str("Proxy", &N::Proxy, &N::Proxy)
      .Str("ProxyUserID", &N::ProxyUserID, &N::ProxyUserID)
      .Str("ProxyPassword", &N::ProxyPassword, &N::ProxyPassword)
      .Str("Agent", &N::Agent, &N::Agent)
      .StoredUnless(u"TNetUpdate")
      .Enum("Authenticate", &N::Authenticate, &N::Authenticate, waNever)
      .Bool("HTTPKeepAliveAuthentication", &N::HTTPKeepAliveAuthentication, &N::HTTPKeepAliveAuthentication, false)
      .Bool("ExistingConnection", &N::ExistingConnection, &N::ExistingConnection, false)
      .Enum("CertCheck", &N::CertCheck, &N::CertCheck, ccEnable)
      .Int("TimeOut", &N::TimeOut, &N::TimeOut, 0)
      .Int("ReceiveTimeOut", &N::ReceiveTimeOut, &N::ReceiveTimeOut, 0)
      .Enum("UpdateConnect", &N::UpdateConnect, &N::UpdateConnect, wucNoConnect)
      .Enum("UpdateUpdate", &N::UpdateUpdate, &N::UpdateUpdate, wuuPromptOnce)
      .Enum("VersionCheck", &N::VersionCheck, &N::VersionCheck, vcUpdateOnly)
      .Bool("ForceUpdate", &N::ForceUpdate, &N::ForceUpdate, false)
      .Bool("SignatureCheck", &N::SignatureCheck, &N::SignatureCheck, false)
      .Str("Signature", &N::Signature, &N::Signature)
      .StoredUnless(u"NetUpdate")
      .Str("DateFormat", &N::DateFormat, &N::DateFormat)
      .StoredUnless(u"dd/mm/yyyy")
      .Ord("DateSeparator", &N::DateSeparator, &N::DateSeparator)
      .Str("TimeFormat", &N::TimeFormat, &N::TimeFormat)
      .StoredUnless(u"hh:nn")
      .Ord("TimeSeparator", &N::TimeSeparator, &N::TimeSeparator)
      .Bool("UseCRC32", &N::UseCRC32, &N::UseCRC32, false)
      .Str("LanguageID", &N::LanguageID, &N::LanguageID)
      .Bool("ExtractCAB", &N::ExtractCAB, &N::ExtractCAB, false)
      .Bool("ApplyPatch", &N::ApplyPatch, &N::ApplyPatch, false)
      .Object("Utility", &N::GetUtility, &N::SetUtility)
      .Bool("KeepIntermediateFiles", &N::KeepIntermediateFiles, &N::KeepIntermediateFiles, false)
      .Bool("UseWinTempDir", &N::UseWinTempDir, &N::UseWinTempDir, true)
      .Str("TempDirectory", &N::TempDirectory, &N::TempDirectory)
      .StoredUnless(u".")
      .Bool("ShowDownloadProgress", &N::ShowDownloadProgress, &N::ShowDownloadProgress, false)
      .Bool("AutoRestart", &N::AutoRestart, &N::AutoRestart, true)
      .Object("LastURLEntry", &N::GetLastURLEntry, nullptr)
      .Object("PostUpdateInfo", &N::GetPostUpdateInfo, nullptr)
      .Bool("Logging", &N::Logging, &N::Logging, false)
      .Str("LogFileName", &N::GetLogFileName, &N::SetLogFileName)
      .StoredUnless(kDefaultLogFileName)
      .Str("Version", &N::GetVersion, &N::SetVersion)
      .Event("OnFileProgress", &N::OnFileProgress)
      .Event("OnFileDownloaded", &N::OnFileDownloaded)
      .Event("OnFileVersionCheck", &N::OnFileVersionCheck)
      .Event("OnProgress", &N::OnProgress)
      .Event("OnProgressCancel", &N::OnProgressCancel)
      .Event("OnStatus", &N::OnStatus)
      .Event("OnThreadUpdateDone", &N::OnThreadUpdateDone)
      .Event("OnAppRestart", &N::OnAppRestart)
      .Event("OnAppDoClose", &N::OnAppDoClose)
      .Event("OnCustomValidate", &N::OnCustomValidate)
      .Event("OnCustomProcess", &N::OnCustomProcess)
      .Event("OnProcessPostResult", &N::OnProcessPostResult)
      .Event("OnBeforePost", &N::OnBeforePost)
      .Event("OnGetFileList", &N::OnGetFileList)
      .Event("OnConvertPrefix", &N::OnConvertPrefix)
      .Event("OnSetAppParams", &N::OnSetAppParams)
      .Event("OnSetAppParamBefore", &N::OnSetAppParamBefore)
      .Event("OnSetAppParamAfter", &N::OnSetAppParamAfter)
      .Event("OnDownloadedWhatsNew", &N::OnDownloadedWhatsNew)
      .Event("OnDownloadedEULA", &N::OnDownloadedEULA)
      .Event("OnFileNameFromURL", &N::OnFileNameFromURL)
      .Event("OnBeforeFileDownload", &N::OnBeforeFileDownload)
      .Event("OnSuccess", &N::OnSuccess);
}
// Form data creates them by their class names: the updater and the
// settings component its Utility names.
ORV_UNIT(TNetUpdateClass, UnitLevel::SkyNetUpdate, 5,
         [] { RegisterClasses({TNetUpdate::StaticClass(), TNetUpdateUtility::StaticClass()}); },
         [] {
           // The classes are unregistered in the reverse of the order in which they were
           // registered.
           UnRegisterClass(TNetUpdateUtility::StaticClass());
           UnRegisterClass(TNetUpdate::StaticClass());
         });

// Handing the item class to the base collection is what makes the casts in Add, Insert and Items
// valid, as the base then creates TFileDescription objects.
TFileList::TFileList() : TCollection(TFileDescription::StaticClass()) {}

// The static_cast makes no check at run time; it relies on the item class given in the
// constructor.
TFileDescription* TFileList::Add() { return static_cast<TFileDescription*>(TCollection::Add()); }
TFileDescription* TFileList::Insert(int Index) { return static_cast<TFileDescription*>(TCollection::Insert(Index)); }
TFileDescription* TFileList::Items(int Index) const {
  return static_cast<TFileDescription*>(TCollection::Items(Index));
}

// The sum is kept in 64 bits because several large files can pass the 32-bit range: two files of
// 1,500,000,000 bytes give 3,000,000,000. An empty list gives 0.
Int64 TFileList::TotalSize() const {
  Int64 total = 0;
  for (int i = 0; i < Count(); ++i) total += Items(i)->FileSize;
  return total;
}

// Adds the sizes of the items in front of ActiveItem; the active one is not counted. With sizes
// 100, 200 and 300 and ActiveItem 2 the result is 300. An ActiveItem of 0 or less gives 0, and one
// past the end gives the same sum as TotalSize, because the loop also stops at Count.
Int64 TFileList::CompletedSize() const {
  Int64 total = 0;
  for (int i = 0; i < ActiveItem && i < Count(); ++i) total += Items(i)->FileSize;
  return total;
}

// The three helper objects are created in the initialiser list, so they already exist when the
// constructor body runs and whenever a published getter is called later.
TNetUpdate::TNetUpdate(TComponent* AOwner)
    : TComponent(AOwner),
      FLastURLEntry(std::make_unique<TLastURLEntry>()),
      FPostUpdateInfo(std::make_unique<TPostUpdateInfo>()),
      FFileList(std::make_unique<TFileList>()) {
  SetLogFileName(kDefaultLogFileName);
}

TNetUpdate::~TNetUpdate() {
  // A session left open by an interrupted run is closed without reports.
  if (FHintConnect && FHintConnect != FSession) InternetCloseHandle(FHintConnect);
  // The session goes last because WinINet connections are children of their session handle. The
  // test above skips a hint handle that equals the session, which would otherwise be closed twice.
  if (FSession) InternetCloseHandle(FSession);
  // Folder clean-up runs inside the destructor body, while the file list and the other owned
  // members still exist; they are destroyed only after the body ends.
  ReleaseFolders();
  DropRunFolder();
}

// The utility is referenced, not owned. The old one is told to stop notifying before the pointer
// changes, and the new one is asked to report its destruction, which Notification handles. Null is
// allowed and just detaches; setting the same value again does nothing, so no second registration
// is made.
void TNetUpdate::SetUtility(TNetUpdateUtility* Value) {
  if (FUtility == Value) return;
  if (FUtility) FUtility->RemoveFreeNotification(this);
  FUtility = Value;
  if (FUtility) FUtility->FreeNotification(this);
}

// Clears the reference when the linked utility is destroyed, so FUtility does not dangle. Other
// components and other operations leave it alone.
void TNetUpdate::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FUtility) FUtility = nullptr;
}

String TNetUpdate::GetVersion() const { return kNetUpdateVersion; }

// ---- Control file ----

String TNetUpdate::ControlString(const String& Section, const String& Key, const String& Default) const {
  // Without a loaded control file the caller gets Default, so the control readers can be called
  // before one exists. ControlInteger and ControlFlag both read through here.
  return FControlFile ? FControlFile->ReadString(Section, Key, Default) : Default;
}

// Text that is not a whole number counts as absent: "12x" with a Default of 5 gives 5.
int TNetUpdate::ControlInteger(const String& Section, const String& Key, int Default) const {
  return StrToIntDef(ControlString(Section, Key), Default);
}

// Only the number 1 means true, so "0" and "2" are both false even when Default is true. Text that
// is not a number falls back: "yes" with Default true becomes 1 and so true.
bool TNetUpdate::ControlFlag(const String& Section, const String& Key, bool Default) const {
  return ControlInteger(Section, Key, Default ? 1 : 0) == 1;
}

// ---- Folder macros ----

void TNetUpdate::ConvertPrefix(const String& Prefix, String& S) {
  // S is output only; clearing it first means an unknown prefix leaves no old text behind. Prefix
  // is a reference too, so it must not be the same string as S, or it would be erased before the
  // comparisons.
  S.clear();
  if (Prefix == u"WIN")
    S = orv::detail::WindowsDirectory();
  else if (Prefix == u"SYS")
    S = orv::detail::SystemDirectory();
  else if (Prefix == u"APP")
    S = ExcludeTrailingPathDelimiter(ExtractFilePath(orv::detail::ModuleFileName()));
  else if (Prefix == u"TMP")
    S = WinTempDir();
  else if (Prefix == u"DOC")
    S = orv::detail::DocumentsFolder();
  else if (Prefix == u"PF")
    S = GetEnvironmentVariable(u"ProgramFiles");
  else if (Prefix == u"LAD") {
    // This is the one branch that raises an error for an empty folder; the others pass their
    // result on as it is.
    S = orv::detail::LocalAppDataFolder();
    if (S.empty()) throw Exception(u"Could not find Local Application Data folder location.");
  }
  // All branches meet here, so every folder gets the same normal form whatever its source.
  S = NormalizeFolder(S);
}

// Works on a copy, so the caller's text is unchanged. The OnConvertPrefix handler gets the whole
// text first and may edit it in place; folder macros are expanded in whatever it leaves.
String TNetUpdate::ExpandMacros(const String& Text) {
  String s = Text;
  if (OnConvertPrefix) OnConvertPrefix(this, s);
  // The callback starts each name with a fresh string and lets ConvertPrefix fill it. An error
  // raised for LAD starts inside this callback.
  return ExpandFolderMacros(s, [this](const String& name) {
    String value;
    ConvertPrefix(name, value);
    return value;
  });
}

// The current directory belongs to the whole process, so this changes how relative paths resolve
// in every thread, not just for the updater.
void SetCurrentDirToExe() { SetCurrentDir(ExtractFilePath(orv::detail::ModuleFileName())); }
