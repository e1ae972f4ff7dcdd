// The folder browse dialog over the shell's folder browser.
#include "klx/edits/KLXBrowseDlg.h"

#include <algorithm>
#include <iterator>

#include "klx/core/KLXProcs.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/os/Modules.h"
#include "platform/os/SysInfo.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/DialogsShell.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

ORV_ENUM_TYPEINFO(TKLXBrowseDlgOption, u"doBrowseForComputer", u"doBrowseForPrinter", u"doDontGoBelowDomain",
                  u"doReturnFileSysAncestors", u"doReturnFileSysDirs", u"doStatusText", u"doShowFiles",
                  u"doAllowEdit", u"doShowPath", u"doEnableOK", u"doNewGUI", u"doNewGUINoNewFolderBtn")
ORV_SET_TYPEINFO(TKLXBrowseDlgOptions, TKLXBrowseDlgOption)
ORV_ENUM_TYPEINFO(TKLXSystemFolders, u"bfoDesktop", u"bfoDesktopExpanded", u"bfoPrograms", u"bfoControlPanel",
                  u"bfoPrinters", u"bfoPersonal", u"bfoFavorites", u"bfoStartup", u"bfoRecent", u"bfoSendto",
                  u"bfoRecycleBin", u"bfoStartMenu", u"bfoDesktopDirectory", u"bfoMyComputer", u"bfoNetwork",
                  u"bfoNetworkNeighborhood", u"bfoInternet", u"bfoFonts", u"bfoTemplates", u"bfoCommonStartMenu",
                  u"bfoCommonPrograms", u"bfoCommonStartup", u"bfoCommonDesktopDirectory", u"bfoAppData",
                  u"bfoPrintHood", u"bfoAltStartup", u"bfoCommonAltstartup", u"bfoCommonFavorites",
                  u"bfoInternetChache", u"bfoCookies", u"bfoHistory", u"bfoProfile", u"bfoConnections",
                  u"bfoCommonMusic", u"bfoCommonPictures", u"bfoCommonVideos", u"bfoCDBurnArea", u"bfpProfiles")
ORV_ENUM_TYPEINFO(TKLXDlgPosRel, u"brScreen", u"brScreenWorkArea", u"brMainForm", u"brActiveWindow")
ORV_ENUM_TYPEINFO(TKLXDlgPosition, u"bpCustom", u"bpTopLeft", u"bpTopCenter", u"bpTopRight", u"bpCenterLeft",
                  u"bpCenter", u"bpCenterRight", u"bpBottomLeft", u"bpBottomCenter", u"bpBottomRight")

ORV_COMPONENT_IMPL_PUBLISHED(TKLXBrowseDlg, TKLXCustomComponent) {
  using C = TKLXBrowseDlg;
  p.Str("About", &C::GetAbout, &C::SetAbout)
      .Str("SelectedFolder", &C::GetSelectedFolder, &C::SetSelectedFolder)
      .Str("Caption", &C::GetCaption, &C::SetCaption)
      .Str("CaptionTitle", &C::GetCaptionTitle, &C::SetCaptionTitle)
      .Str("StatusText", &C::GetStatusText, &C::SetStatusText)
      .Event("OnInit", &C::OnInit)
      .Event("OnValidate", &C::OnValidate)
      .Event("OnSelectionChanged", &C::OnSelectionChanged)
      .Enum("RelatePos", &C::GetRelatePos, &C::SetRelatePos, brActiveWindow)
      .Set("Options", &C::GetOptions, &C::SetOptions, TKLXBrowseDlgOptions{doReturnFileSysDirs, doShowPath})
      .Enum("Position", &C::GetPosition, &C::SetPosition, bpCenter)
      .Enum("StartFolder", &C::GetStartFolder, &C::SetStartFolder, bfoDesktopExpanded);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXBrowseDlgClass, UnitLevel::KlxEdits, 5, [] { RegisterClass(TKLXBrowseDlg::StaticClass()); },
         [] { UnRegisterClass(TKLXBrowseDlg::StaticClass()); });

namespace {

// The special-folder numbers of the start folders, in their order; the
// expanded desktop names no folder, so the tree starts at the top.
constexpr int kFolderCSIDL[] = {0,  0xFEFE, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 16, 17, 18, 19, 1,  20, 21,
                                22, 23,     24, 25, 26, 27, 29, 30, 31, 32, 33, 34, 40, 49, 53, 54, 55, 59, 62};
// FolderCSIDL indexes the table by the enum value, so a new start folder without its number must
// stop the build.
static_assert(std::size(kFolderCSIDL) == bfpProfiles + 1);

// Indexed by option in ShellFlags. The two zero entries have no shell flag: SelectionChanged
// handles doShowPath and Initialise handles doEnableOK. BIF_VALIDATE goes with the edit box, so
// that a wrongly typed name reaches the callback.
constexpr UINT kOptionFlags[] = {
    BIF_BROWSEFORCOMPUTER,        BIF_BROWSEFORPRINTER, BIF_DONTGOBELOWDOMAIN,  BIF_RETURNFSANCESTORS,
    BIF_RETURNONLYFSDIRS,         BIF_STATUSTEXT,       BIF_BROWSEINCLUDEFILES, BIF_EDITBOX | BIF_VALIDATE,
    0 /* doShowPath */,           0 /* doEnableOK */,   BIF_NEWDIALOGSTYLE,     BIF_NONEWFOLDERBUTTON};
static_assert(std::size(kOptionFlags) == doNewGUINoNewFolderBtn + 1);

// The status line shows this much of the selected path.
constexpr int kShownPathLength = 40;

// The path of an item: empty for one that is no file system object.
String ItemPath(PItemIDList item) {
  // Zeroed and one longer than MAX_PATH, so the text is terminated in any case.
  Char buffer[MAX_PATH + 1] = {};
  if (!item || !SHGetPathFromIDListW(item, buffer)) return String();
  return Trim(String(buffer));
}

}  // namespace

TKLXBrowseDlg::TKLXBrowseDlg(TComponent* AOwner) : TKLXCustomComponent(AOwner) {}

// Joins the flags of the chosen options: doReturnFileSysDirs with doShowPath gives just
// BIF_RETURNONLYFSDIRS, as the second adds 0.
UINT TKLXBrowseDlg::ShellFlags(TKLXBrowseDlgOptions Options) {
  UINT flags = 0;
  for (int o = doBrowseForComputer; o <= doNewGUINoNewFolderBtn; ++o)
    if (Options.Contains(static_cast<TKLXBrowseDlgOption>(o))) flags |= kOptionFlags[o];
  return flags;
}

int TKLXBrowseDlg::FolderCSIDL(TKLXSystemFolders Folder) { return kFolderCSIDL[Folder]; }

// The owning form becomes the dialog's parent, otherwise the main form. With neither, ExecuteEnh
// runs with no owner window.
bool TKLXBrowseDlg::Execute() {
  auto* form = dynamic_cast<TCustomForm*>(GetOwner());
  if (!form && Application) form = Application->GetMainCustomForm();
  return ExecuteEnh(form);
}

// Runs the dialog modally and returns true only when an item was chosen. While it is open,
// KLXBrowseCallback sets FDialogHandle, which the setters need to reach the window; it is cleared
// again on each way out.
bool TKLXBrowseDlg::ExecuteEnh(TCustomForm* Main) {
  Char displayName[MAX_PATH + 1] = {};
  BROWSEINFOW bi;
  bi.hwndOwner = Main ? Main->GetHandle() : nullptr;
  PIDLIST_ABSOLUTE root = nullptr;
  // A folder that the lookup does not find leaves the root open: the whole tree.
  if (SHGetSpecialFolderLocation(bi.hwndOwner, FolderCSIDL(FStartFolder), &root) != S_OK) root = nullptr;
  bi.pidlRoot = root;
  bi.pszDisplayName = displayName;
  // This is the text above the tree; the window's own title is FCaptionTitle, sent in Initialise.
  bi.lpszTitle = FCaption.c_str();
  bi.ulFlags = ShellFlags(FOptions);
  bi.lpfn = &KLXBrowseCallback;
  // Converted to TObject* first, because the callback turns the number back into a TObject* before
  // its dynamic_cast. Passing the pointer as another type could give a wrong address.
  bi.lParam = reinterpret_cast<LPARAM>(static_cast<TObject*>(this));
  // The new dialog style needs no start-up of its own here.
  PIDLIST_ABSOLUTE item = nullptr;
  String path;
  try {
    // Keeps the system's own error boxes, for instance for a drive without a disk, from appearing
    // while the user browses. The old mode is restored on the normal path and on an exception.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    try {
      item = SHBrowseForFolderW(&bi);
    } catch (...) {
      SetErrorMode(oldMode);
      throw;
    }
    SetErrorMode(oldMode);
    // The path must be read while the item list still exists; it is freed further down.
    path = ItemPath(item);
  } catch (...) {
    ILFree(item);
    ILFree(root);
    FDialogHandle = nullptr;
    throw;
  }
  ILFree(root);
  FDialogHandle = nullptr;
  // No item means the user cancelled: the selected folder and name keep their earlier values.
  if (!item) return false;
  ILFree(item);
  // An item without a path (a printer, a computer) is chosen by its name:
  // the folder is then empty.
  FSelectedFolder = path;
  FSelectedName = String(displayName);
  return true;
}

void TKLXBrowseDlg::EnableOKButton(bool aValue) {
  // Does nothing unless the dialog is open, and the state is not remembered for the next run.
  if (FDialogHandle) SendMessage(FDialogHandle, BFFM_ENABLEOK, 0, aValue ? 1 : 0);
}

// Succeeds only for a directory that exists. On success the caller owns the list and has to free
// it with ILFree; otherwise ItemIDList is null.
bool TKLXBrowseDlg::ConvertPathToItemIDList(const String& aPath, PItemIDList& ItemIDList) {
  ItemIDList = nullptr;
  if (aPath.empty() || !DirectoryExists(aPath)) return false;
  ItemIDList = ILCreateFromPathW(aPath.c_str());
  return ItemIDList != nullptr;
}

void TKLXBrowseDlg::SetSelectedFolder(const String& Value) {
  if (Value == FSelectedFolder) return;
  // Stored even when no dialog is open; Initialise then selects the folder at the next start. TRUE
  // in the message below says that the parameter is a path.
  FSelectedFolder = Value;
  if (FDialogHandle)
    SendMessage(FDialogHandle, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(FSelectedFolder.c_str()));
}

void TKLXBrowseDlg::SetStatusText(const String& Value) {
  if (Value == FStatusText) return;
  // Kept for Initialise in the same way, and sent at once if the dialog is already open.
  FStatusText = Value;
  if (FDialogHandle) SendMessage(FDialogHandle, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(FStatusText.c_str()));
}

void TKLXBrowseDlg::SetSelectedItemID(PItemIDList Value) {
  // FALSE marks the parameter as an item list instead of a path. Nothing is stored, so a call
  // without an open dialog has no effect.
  if (FDialogHandle) SendMessage(FDialogHandle, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(Value));
}

// Brings the new window up to the stored properties. It needs FDialogHandle, so the callback sets
// that first.
void TKLXBrowseDlg::Initialise() {
  if (!FCaptionTitle.empty()) SendMessage(FDialogHandle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(FCaptionTitle.c_str()));
  if (!FStatusText.empty())
    SendMessage(FDialogHandle, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(FStatusText.c_str()));
  if (!FSelectedFolder.empty())
    SendMessage(FDialogHandle, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(FSelectedFolder.c_str()));
  SendMessage(FDialogHandle, BFFM_ENABLEOK, 0, FOptions.Contains(doEnableOK) ? 1 : 0);
  TRect area{};
  // In the designer the dialog is placed by the screen's work area, whatever RelatePos says.
  KLXGetRelativeRect(ComponentState().Contains(csDesigning) ? brScreenWorkArea : FRelatePos, area);
  KLXPositionWindow(FDialogHandle, area, FPosition, false);
  // Comes last, so a handler finds the dialog filled and in place, and its own changes are not
  // overwritten here.
  if (OnInit) OnInit(this);
}

void TKLXBrowseDlg::SelectionChanged(PItemIDList item) {
  // Nobody would use the path, so it is not looked up.
  if (!FOptions.Contains(doShowPath) && !OnSelectionChanged) return;
  const String path = ItemPath(item);
  if (FOptions.Contains(doShowPath)) {
    String shown;
    // Only the status line gets the shortened path, which also replaces the StatusText property;
    // the event below receives the full one.
    KLXShortenPath(path, kShownPathLength, shown);
    SetStatusText(shown);
  }
  if (OnSelectionChanged) OnSelectionChanged(this, FDialogHandle, path, item);
}

int KLXBrowseCallback(HWND Wnd, UINT uMsg, LPARAM lParam, LPARAM lpData) {
  auto* dlg = dynamic_cast<TKLXBrowseDlg*>(reinterpret_cast<TObject*>(lpData));
  // Without a dialog object the message gets the neutral answer 0.
  if (!dlg) return 0;
  switch (uMsg) {
    case BFFM_INITIALIZED:
      // Must be set before Initialise, which sends its messages to this handle.
      dlg->FDialogHandle = Wnd;
      dlg->Initialise();
      return 0;
    case BFFM_SELCHANGED: dlg->SelectionChanged(reinterpret_cast<PItemIDList>(lParam)); return 0;
    case BFFM_VALIDATEFAILEDW: {
      // Starts as false, so without a handler the answer is 0 and the dialog closes. A handler
      // that sets it to true makes the answer 1, which keeps the dialog open for another try.
      bool cancel = false;
      if (dlg->OnValidate) dlg->OnValidate(dlg, String(lParam ? reinterpret_cast<const Char*>(lParam) : u""), cancel);
      return cancel ? 1 : 0;
    }
    default: return 0;
  }
}
