// TNetUpdate: construction, settings, the control file and folder macros.
#include "sky/netupdate/NUpdate.h"

#include "platform/os/Internet.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "sky/netupdate/cabfdi.h"

namespace {

// The component's own version.
constexpr char16_t kNetUpdateVersion[] = u"2.2.4.0";
constexpr char16_t kDefaultLogFileName[] = u"NUPDATE.LOG";

}  // namespace

ORV_CLASS_IMPL(TLastURLEntry, TPersistent)
ORV_CLASS_IMPL(TPostUpdateInfo, TPersistent)
ORV_CLASS_IMPL(TNetUpdateUtility, TComponent)
ORV_COLLECTION_ITEM_IMPL(TFileDescription, TCollectionItem)
ORV_CLASS_IMPL(TFileList, TCollection)
ORV_CLASS_IMPL(TNetUpdate, TComponent)

TFileList::TFileList() : TCollection(TFileDescription::StaticClass()) {}

TFileDescription* TFileList::Add() { return static_cast<TFileDescription*>(TCollection::Add()); }
TFileDescription* TFileList::Insert(int Index) { return static_cast<TFileDescription*>(TCollection::Insert(Index)); }
TFileDescription* TFileList::Items(int Index) const {
  return static_cast<TFileDescription*>(TCollection::Items(Index));
}

Int64 TFileList::TotalSize() const {
  Int64 total = 0;
  for (int i = 0; i < Count(); ++i) total += Items(i)->FileSize;
  return total;
}

Int64 TFileList::CompletedSize() const {
  Int64 total = 0;
  for (int i = 0; i < ActiveItem && i < Count(); ++i) total += Items(i)->FileSize;
  return total;
}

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
  if (FSession) InternetCloseHandle(FSession);
}

void TNetUpdate::SetUtility(TNetUpdateUtility* Value) {
  if (FUtility == Value) return;
  if (FUtility) FUtility->RemoveFreeNotification(this);
  FUtility = Value;
  if (FUtility) FUtility->FreeNotification(this);
}

void TNetUpdate::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FUtility) FUtility = nullptr;
}

String TNetUpdate::GetVersion() const { return kNetUpdateVersion; }

// ---- Control file ----

std::unique_ptr<TMemIniFile> TNetUpdate::OpenControlFile() const {
  if (FControlFileName.empty() || !FileExists(FControlFileName)) return nullptr;
  return std::make_unique<TMemIniFile>(FControlFileName);
}

String TNetUpdate::ControlString(const String& Section, const String& Key, const String& Default) const {
  auto ini = OpenControlFile();
  return ini ? ini->ReadString(Section, Key, Default) : Default;
}

int TNetUpdate::ControlInteger(const String& Section, const String& Key, int Default) const {
  return StrToIntDef(ControlString(Section, Key), Default);
}

bool TNetUpdate::ControlFlag(const String& Section, const String& Key, bool Default) const {
  return ControlInteger(Section, Key, Default ? 1 : 0) == 1;
}

// ---- Folder macros ----

void TNetUpdate::ConvertPrefix(const String& Prefix, String& S) {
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
    S = orv::detail::LocalAppDataFolder();
    if (S.empty()) throw Exception(u"Could not find Local Application Data folder location.");
  }
  S = NormalizeFolder(S);
}

String TNetUpdate::ExpandMacros(const String& Text) {
  String s = Text;
  if (OnConvertPrefix) OnConvertPrefix(this, s);
  return ExpandFolderMacros(s, [this](const String& name) {
    String value;
    ConvertPrefix(name, value);
    return value;
  });
}

void SetCurrentDirToExe() { SetCurrentDir(ExtractFilePath(orv::detail::ModuleFileName())); }
