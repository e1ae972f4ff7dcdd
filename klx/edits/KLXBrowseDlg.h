// TKLXBrowseDlg: runs the shell's folder browser modally and gives back the
// chosen folder's path and display name. Options choose the browser's flags,
// StartFolder the special folder at the root of the tree; the browser's
// callback sets the caption, status text, first selection and OK state,
// places the window, shows the selected path and lets the program judge a
// typed name.
#pragma once
#include <functional>

#include "klx/core/KLXCustomComponent.h"
#include "klx/core/KLXGraph.h"
#include "platform/classes/SetOf.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/WinDef.h"

class TCustomForm;
struct ITEMIDLIST;
using PItemIDList = ITEMIDLIST*;

enum TKLXBrowseDlgOption {
  doBrowseForComputer,
  doBrowseForPrinter,
  doDontGoBelowDomain,
  doReturnFileSysAncestors,
  doReturnFileSysDirs,
  doStatusText,
  doShowFiles,
  doAllowEdit,
  doShowPath,
  doEnableOK,
  doNewGUI,
  doNewGUINoNewFolderBtn
};
using TKLXBrowseDlgOptions = SetOf<TKLXBrowseDlgOption>;

enum TKLXSystemFolders {
  bfoDesktop,
  bfoDesktopExpanded,
  bfoPrograms,
  bfoControlPanel,
  bfoPrinters,
  bfoPersonal,
  bfoFavorites,
  bfoStartup,
  bfoRecent,
  bfoSendto,
  bfoRecycleBin,
  bfoStartMenu,
  bfoDesktopDirectory,
  bfoMyComputer,
  bfoNetwork,
  bfoNetworkNeighborhood,
  bfoInternet,
  bfoFonts,
  bfoTemplates,
  bfoCommonStartMenu,
  bfoCommonPrograms,
  bfoCommonStartup,
  bfoCommonDesktopDirectory,
  bfoAppData,
  bfoPrintHood,
  bfoAltStartup,
  bfoCommonAltstartup,
  bfoCommonFavorites,
  bfoInternetChache,
  bfoCookies,
  bfoHistory,
  bfoProfile,
  bfoConnections,
  bfoCommonMusic,
  bfoCommonPictures,
  bfoCommonVideos,
  bfoCDBurnArea,
  bfpProfiles
};

using TKLXBrowseDlgEditValidateEvent = std::function<void(TObject* Sender, const String& path, bool& Cancel)>;
using TKLXBrowseDlgSelectionChangeEvent =
    std::function<void(TObject* Sender, HWND DialogHandle, const String& path, PItemIDList item)>;

template <> PTypeInfo TypeInfoOf<TKLXBrowseDlgOption>();
template <> PTypeInfo TypeInfoOf<TKLXBrowseDlgOptions>();
template <> PTypeInfo TypeInfoOf<TKLXSystemFolders>();

class TKLXBrowseDlg : public TKLXCustomComponent {
  ORV_CLASS(TKLXBrowseDlg, TKLXCustomComponent)

 public:
  explicit TKLXBrowseDlg(TComponent* AOwner);

  // Runs the dialog owned by the owner form, or by the main form when the
  // owner is none. True when the user chose an item; one without a path (a
  // printer, a computer) leaves SelectedFolder empty and gives its name.
  bool Execute();
  bool ExecuteEnh(TCustomForm* Main);
  // Meant for OnInit and OnSelectionChanged.
  void EnableOKButton(bool aValue);
  // An item list for an existing folder; the caller frees it with ILFree.
  bool ConvertPathToItemIDList(const String& aPath, PItemIDList& ItemIDList);

  const String& GetSelectedFolder() const { return FSelectedFolder; }
  void SetSelectedFolder(const String& Value);
  const String& GetSelectedName() const { return FSelectedName; }
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  const String& GetCaptionTitle() const { return FCaptionTitle; }
  void SetCaptionTitle(const String& Value) { FCaptionTitle = Value; }
  const String& GetStatusText() const { return FStatusText; }
  void SetStatusText(const String& Value);
  TKLXDlgPosRel GetRelatePos() const { return FRelatePos; }
  void SetRelatePos(TKLXDlgPosRel Value) { FRelatePos = Value; }
  TKLXBrowseDlgOptions GetOptions() const { return FOptions; }
  void SetOptions(TKLXBrowseDlgOptions Value) { FOptions = Value; }
  TKLXDlgPosition GetPosition() const { return FPosition; }
  void SetPosition(TKLXDlgPosition Value) { FPosition = Value; }
  TKLXSystemFolders GetStartFolder() const { return FStartFolder; }
  void SetStartFolder(TKLXSystemFolders Value) { FStartFolder = Value; }
  // Selects the item in the open dialog; the component keeps nothing of it.
  void SetSelectedItemID(PItemIDList Value);
  // The dialog window while the dialog runs, else 0.
  HWND DialogHandle() const { return FDialogHandle; }

  TNotifyEvent OnInit;
  TKLXBrowseDlgEditValidateEvent OnValidate;
  TKLXBrowseDlgSelectionChangeEvent OnSelectionChanged;

  // The browser's flags for the options.
  static UINT ShellFlags(TKLXBrowseDlgOptions Options);
  // The special-folder number of a start folder.
  static int FolderCSIDL(TKLXSystemFolders Folder);

 private:
  friend int KLXBrowseCallback(HWND Wnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
  void Initialise();
  void SelectionChanged(PItemIDList item);

  String FSelectedFolder;
  String FSelectedName;
  String FCaption;
  String FCaptionTitle;
  String FStatusText;
  HWND FDialogHandle = nullptr;
  TKLXDlgPosRel FRelatePos = brActiveWindow;
  TKLXBrowseDlgOptions FOptions{doReturnFileSysDirs, doShowPath};
  TKLXDlgPosition FPosition = bpCenter;
  TKLXSystemFolders FStartFolder = bfoDesktopExpanded;
};

// The browser's callback; lpData is the component.
int KLXBrowseCallback(HWND Wnd, UINT uMsg, LPARAM lParam, LPARAM lpData);
