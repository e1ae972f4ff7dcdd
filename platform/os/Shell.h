// The shell: opening documents, folders and addresses and starting programs
// by verb (ShellExecute), file operations on lists of files (SHFileOperation)
// and the special folders (SHGetFolderPath). The mapping of the special
// folders onto Linux folders is in platform/os/README.md.
//
// Documents, folders and addresses are handed to the desktop's opener
// (xdg-open, or the program named by ORV_OPENER) as one argument; programs are
// started directly. Nothing here shows a message: failures are reported
// through the results only.
#pragma once
#include "platform/classes/Interfaces.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"
#include "platform/os/Handles.h"
#include "platform/os/Processes.h"
#include "platform/os/WinError.h"

using HRESULT = LONG;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

// Results of ShellExecute (as HINSTANCE, > 32 meaning success) and hInstApp.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_BAD_FORMAT = 11;
constexpr int SE_ERR_SHARE = 26;
constexpr int SE_ERR_ASSOCINCOMPLETE = 27;
constexpr int SE_ERR_DDETIMEOUT = 28;
constexpr int SE_ERR_DDEFAIL = 29;
constexpr int SE_ERR_DDEBUSY = 30;
constexpr int SE_ERR_NOASSOC = 31;
constexpr int SE_ERR_DLLNOTFOUND = 32;
// The value a successful call returns.
constexpr int SE_SUCCESS = 42;


// Masks of SHELLEXECUTEINFO.
constexpr DWORD SEE_MASK_DEFAULT = 0x00000000;
constexpr DWORD SEE_MASK_IDLIST = 0x00000004;
constexpr DWORD SEE_MASK_INVOKEIDLIST = 0x0000000C;
constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr DWORD SEE_MASK_FLAG_DDEWAIT = 0x00000100;
constexpr DWORD SEE_MASK_NOASYNC = 0x00000100;
constexpr DWORD SEE_MASK_DOENVSUBST = 0x00000200;
constexpr DWORD SEE_MASK_FLAG_NO_UI = 0x00000400;

struct SHELLEXECUTEINFO {
  DWORD cbSize = sizeof(SHELLEXECUTEINFO);
  DWORD fMask = 0;
  HWND hwnd = nullptr;
  const Char* lpVerb = nullptr;
  const Char* lpFile = nullptr;
  const Char* lpParameters = nullptr;
  const Char* lpDirectory = nullptr;
  int nShow = 0;
  HINSTANCE hInstApp = nullptr;  // out: the result code
  void* lpIDList = nullptr;
  const Char* lpClass = nullptr;
  HKEY hkeyClass = nullptr;
  DWORD dwHotKey = 0;
  HANDLE hIcon = nullptr;
  HANDLE hProcess = nullptr;  // out, with SEE_MASK_NOCLOSEPROCESS
};

// Verbs: "open" (the default when null or empty) starts a program with the
// parameters, or opens a document, folder or address; "runas" starts a
// program as "open" does (there is no elevation here); "explore" opens a
// folder; "edit" opens a document as "open" does. "print", "properties" and
// other verbs have no handler here: SE_ERR_NOASSOC. A program is an existing
// file with execute permission; `parameters` are split by the platform's
// quoting rules into its arguments. An address is a text starting with a
// scheme of two or more letters and ":".
HINSTANCE ShellExecute(HWND hwnd, const Char* operation, const Char* file, const Char* parameters,
                       const Char* directory, int showCommand);
// Sets hInstApp to the result of ShellExecute and returns whether it is > 32;
// with SEE_MASK_NOCLOSEPROCESS hProcess is the started process (the program,
// or the opener for documents), which the caller closes.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

// File operations.
constexpr UINT FO_MOVE = 1;
constexpr UINT FO_COPY = 2;
constexpr UINT FO_DELETE = 3;
constexpr UINT FO_RENAME = 4;

constexpr WORD FOF_MULTIDESTFILES = 0x0001;
constexpr WORD FOF_CONFIRMMOUSE = 0x0002;
constexpr WORD FOF_SILENT = 0x0004;
constexpr WORD FOF_RENAMEONCOLLISION = 0x0008;
constexpr WORD FOF_NOCONFIRMATION = 0x0010;
constexpr WORD FOF_WANTMAPPINGHANDLE = 0x0020;
constexpr WORD FOF_ALLOWUNDO = 0x0040;
constexpr WORD FOF_FILESONLY = 0x0080;
constexpr WORD FOF_SIMPLEPROGRESS = 0x0100;
constexpr WORD FOF_NOCONFIRMMKDIR = 0x0200;
constexpr WORD FOF_NOERRORUI = 0x0400;
constexpr WORD FOF_NOCOPYSECURITYATTRIBS = 0x0800;
constexpr WORD FOF_NORECURSION = 0x1000;

// Results of SHFileOperation besides the system error codes.
constexpr int DE_SAMEFILE = 0x71;
constexpr int DE_DESTSUBTREE = 0x76;
constexpr int DE_INVALIDFILES = 0x7C;

struct SHFILEOPSTRUCT {
  HWND hwnd = nullptr;
  UINT wFunc = 0;
  const Char* pFrom = nullptr;  // names, each ended by a zero, the list by one more zero
  const Char* pTo = nullptr;    // the same form (one name unless FOF_MULTIDESTFILES)
  WORD fFlags = 0;
  BOOL fAnyOperationsAborted = 0;  // out
  void* hNameMappings = nullptr;
  const Char* lpszProgressTitle = nullptr;
};

// Copies, moves, deletes or renames the listed files and folders (folders
// with their content). The last part of a source may hold the wildcards * and
// ?. Missing folders of a target are created. An existing target file is
// replaced only with FOF_NOCONFIRMATION (with FOF_RENAMEONCOLLISION the copy
// gets a new name); otherwise it stays, as if the user had declined, and
// fAnyOperationsAborted is set. FOF_ALLOWUNDO deletes into the desktop's trash.
// Returns 0 when everything was done, else the first error: a system error
// code or one of DE_SAMEFILE, DE_DESTSUBTREE, DE_INVALIDFILES.
int SHFileOperation(SHFILEOPSTRUCT* operation);

// Special folders.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PRINTERS = 0x0004;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_MYDOCUMENTS = CSIDL_PERSONAL;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_STARTMENU = 0x000B;
constexpr int CSIDL_MYMUSIC = 0x000D;
constexpr int CSIDL_MYVIDEO = 0x000E;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_NETWORK = 0x0012;
constexpr int CSIDL_FONTS = 0x0014;
constexpr int CSIDL_TEMPLATES = 0x0015;
constexpr int CSIDL_COMMON_STARTMENU = 0x0016;
constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_INTERNET_CACHE = 0x0020;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;
constexpr int CSIDL_COMMON_TEMPLATES = 0x002D;
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002E;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr int CSIDL_FLAG_MASK = 0xFF00;

constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// Writes the folder (without trailing "/") into `path`, a buffer of MAX_PATH
// characters. With CSIDL_FLAG_CREATE a missing folder is created. S_FALSE when
// the folder does not exist (its path is written all the same), E_INVALIDARG
// for a CSIDL without a folder here, E_FAIL when it cannot be created.
HRESULT SHGetFolderPath(HWND hwnd, int csidl, HANDLE token, DWORD flags, Char* path);
// True only when the folder exists (or was created).
BOOL SHGetSpecialFolderPath(HWND hwnd, Char* path, int csidl, BOOL create);
