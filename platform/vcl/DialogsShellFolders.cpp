// Item lists of the special folders, kept apart from the window layer's names
// because the shell's header brings its own show-command constants. The
// printers and the network are places of the browser, without a path.
#include "platform/os/Shell.h"
#include "platform/os/SysInfo.h"
#include "platform/vcl/DialogsShell.h"
#include "platform/vcl/DialogsShellItems.h"

LONG SHGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST_ABSOLUTE* pidl) {
  if (!pidl) return E_INVALIDARG;
  *pidl = nullptr;
  if (csidl == CSIDL_PRINTERS || csidl == CSIDL_NETWORK) {
    *pidl = new ITEMIDLIST{String(), csidl == CSIDL_PRINTERS ? TShellPlace::Printers : TShellPlace::Network};
    return S_OK;
  }
  Char buffer[MAX_PATH] = {};
  const HRESULT hr = SHGetFolderPath(owner, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
  if (FAILED(hr)) return hr;
  *pidl = new ITEMIDLIST{String(buffer)};
  return S_OK;
}

