// The shell's file information as far as icons go: a file's or a type's icon
// in the system image lists (16 and 32 pixels). The icons come from the
// freedesktop icon theme (Adwaita, then hicolor) under the data folders of
// $XDG_DATA_DIRS, a file's type from the shared MIME database there (its glob
// patterns; a folder is a folder). A number given as the name is an index into
// the lists, whose first entries are the stock icons below.
#pragma once
#include "platform/win/CommCtrl.h"
#include "platform/win/WinUser.h"

constexpr UINT SHGFI_LARGEICON = 0x0000;
constexpr UINT SHGFI_SMALLICON = 0x0001;
constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x0010;
constexpr UINT SHGFI_SYSICONINDEX = 0x4000;

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x0010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x0080;

struct SHFILEINFOW {
  HICON hIcon = nullptr;
  int iIcon = 0;
  DWORD dwAttributes = 0;
  Char szDisplayName[260]{};
  Char szTypeName[80]{};
};

// With SHGFI_SYSICONINDEX: answers the system image list (small with
// SHGFI_SMALLICON, else large) and sets iIcon to the icon of `path` in it. The
// file is looked at when it exists; with SHGFI_USEFILEATTRIBUTES, or when it
// does not, its name alone and `attributes` (FILE_ATTRIBUTE_DIRECTORY: a
// folder) tell its icon. An empty path answers the list with iIcon 0. Without
// SHGFI_SYSICONINDEX, or for a null `info`, answers 0. GUI thread only.
DWORD_PTR SHGetFileInfoW(const Char* path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags);

// The stock icons at the start of both system lists, by index.
enum : int {
  kShellIconDocument = 0,  // a file of no known type
  kShellIconOfficeDocument = 1,
  kShellIconProgram = 2,
  kShellIconFolder = 3,
  kShellIconFolderOpen = 4,
  kShellIconRemovable = 5,
  kShellIconHardDisk = 6,
  kShellIconNetworkDrive = 7,
  kShellIconOpticalDisc = 8,
  kShellIconComputer = 9,
  kShellIconPrinter = 10,
  kShellIconNetwork = 11,
  kShellIconServer = 12,
  kShellIconStockCount = 13
};
