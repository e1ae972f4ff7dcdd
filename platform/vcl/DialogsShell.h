// The shell's folder browser: SHBrowseForFolderW with its flags, its callback
// and the messages the callback may send to the dialog, and the item lists
// that stand for folders. An item list here holds a file system path; it is
// made by SHGetSpecialFolderLocation, ILCreateFromPathW or the browser and freed
// with ILFree; the printers and the network are item lists without a path.
#pragma once
#include <vector>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"
#include "platform/win/Messages.h"

struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using PItemIDList = ITEMIDLIST*;

using BFFCALLBACK = int (*)(HWND wnd, UINT msg, LPARAM lParam, LPARAM data);

struct BROWSEINFOW {
  HWND hwndOwner = nullptr;
  PCIDLIST_ABSOLUTE pidlRoot = nullptr;  // nullptr: the whole file system
  Char* pszDisplayName = nullptr;         // MAX_PATH characters: the chosen folder's name
  const Char* lpszTitle = nullptr;        // the text above the tree
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;
  LPARAM lParam = 0;
  int iImage = 0;
};
using BROWSEINFO = BROWSEINFOW;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr UINT BIF_STATUSTEXT = 0x0004;
constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_VALIDATE = 0x0020;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
constexpr UINT BIF_USENEWUI = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
constexpr UINT BIF_BROWSEINCLUDEURLS = 0x0080;
constexpr UINT BIF_UAHINT = 0x0100;
constexpr UINT BIF_NONEWFOLDERBUTTON = 0x0200;
constexpr UINT BIF_NOTRANSLATETARGETS = 0x0400;
constexpr UINT BIF_BROWSEFORCOMPUTER = 0x1000;
constexpr UINT BIF_BROWSEFORPRINTER = 0x2000;
constexpr UINT BIF_BROWSEINCLUDEFILES = 0x4000;
constexpr UINT BIF_SHAREABLE = 0x8000;

// Callback messages: the dialog is ready (lParam 0), the selection changed
// (lParam the item), a typed name is no folder (lParam the text; a non-zero
// answer keeps the dialog open).
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
constexpr UINT BFFM_VALIDATEFAILEDW = 4;
// Messages to the dialog: OK enabled (lParam), selection (wParam TRUE: lParam a
// path, FALSE: an item list), status text (lParam).
constexpr UINT BFFM_ENABLEOK = WM_USER + 101;
constexpr UINT BFFM_SETSELECTIONW = WM_USER + 103;
constexpr UINT BFFM_SETSTATUSTEXTW = WM_USER + 104;
constexpr UINT BFFM_SETSELECTION = BFFM_SETSELECTIONW;
constexpr UINT BFFM_SETSTATUSTEXT = BFFM_SETSTATUSTEXTW;

// What the folder browser lists besides the file system: the printers (with
// BIF_BROWSEFORPRINTER, or under the printers' root) and the network, its
// workgroups and domains, their computers and those computers' shares (with
// BIF_BROWSEFORCOMPUTER, or under the network's root). This layer knows
// neither: the program installs the sources at start-up (the printer object's
// list, the SMB browsing), tests install their own, and without one its place
// stays empty. A source is asked on the GUI thread when its place or entry is
// opened; one that throws leaves that place empty.
enum class TShellNetKind { Domain, Computer, Share };
struct TShellNetEntry {
  TShellNetKind Kind = TShellNetKind::Computer;
  String Name;        // as shown: "ARBEITSGRUPPE", "SERVER", "daten"
  String RemoteName;  // as the source knows it: "ARBEITSGRUPPE", "\\SERVER", "\\SERVER\daten"
};

class IShellPrinterSource {
 public:
  virtual ~IShellPrinterSource() = default;
  // The printers by name.
  virtual std::vector<String> Printers() = 0;
};

class IShellNetworkSource {
 public:
  virtual ~IShellNetworkSource() = default;
  // The entries below `parent`; nullptr asks for the top of the network.
  virtual std::vector<TShellNetEntry> Children(const TShellNetEntry* parent) = 0;
  // The folder a chosen share gives (mounting it where that is needed);
  // empty when it has none.
  virtual String SharePath(const TShellNetEntry& share) { return String(); }
};

// Install a source (the caller keeps it; nullptr: none) and answer the one before.
IShellPrinterSource* SetShellPrinterSource(IShellPrinterSource* source);
IShellNetworkSource* SetShellNetworkSource(IShellNetworkSource* source);

// Runs the folder browser modally; the chosen folder's item list, or nullptr on cancel.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* bi);
inline PIDLIST_ABSOLUTE SHBrowseForFolder(BROWSEINFOW* bi) { return SHBrowseForFolderW(bi); }
// The path of an item list into a buffer of MAX_PATH characters.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, Char* path);
inline BOOL SHGetPathFromIDList(PCIDLIST_ABSOLUTE pidl, Char* path) { return SHGetPathFromIDListW(pidl, path); }
// The item list of a special folder (CSIDL_); an HRESULT: S_OK, or E_INVALIDARG for one
// without a folder here. The printers (CSIDL_PRINTERS) and the network
// (CSIDL_NETWORK) are places of the browser without a path.
LONG SHGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST_ABSOLUTE* pidl);
// The item list of an existing path; nullptr when there is no such file or folder.
PIDLIST_ABSOLUTE ILCreateFromPathW(const Char* path);
void ILFree(PIDLIST_ABSOLUTE pidl);
