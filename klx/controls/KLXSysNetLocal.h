// The shares this machine knows without browsing: those mounted now (the
// kernel's mount table and the GVfs mounts of the session), those it keeps
// (the file systems table and the file manager's bookmarks) and those used
// lately (the recently-used list). The SMB provider answers the connected,
// remembered and recent scopes from them, and a chosen share is mounted
// through GVfs to give its folder.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "klx/controls/KLXSysNetProvider.h"

// Where the lists are read and how a share is mounted; tests point them at
// files of their own. An empty path takes the system's or session's file.
struct TKLXSysNetLocalPlaces {
  std::string MountTable = "/proc/self/mounts";
  std::string FsTab = "/etc/fstab";
  std::string Bookmarks;    // $XDG_CONFIG_HOME/gtk-3.0/bookmarks
  std::string RecentFiles;  // $XDG_DATA_HOME/recently-used.xbel
  std::string GvfsMounts;   // $XDG_RUNTIME_DIR/gvfs
  // Mounts "smb://server/share"; true when it succeeded. Empty: `gio mount`.
  std::function<bool(const std::string& url)> Mount;
};
TKLXSysNetLocalPlaces& KLXSysNetLocalPlaces();

// The shares of a scope (KLXNetScopeConnected, KLXNetScopeRemembered or
// KLXNetScopeRecent), each once, as disk shares "\\server\share" with the
// folder they are mounted on (connected, and kept ones with a mount point)
// as LocalName.
std::vector<TKLXSysNetResource> KLXSysNetLocalShares(DWORD scope);

// The folder of a share "\\server\share": where it is mounted, or, when it is
// not, where GVfs mounts it now. Empty when it cannot be mounted.
String KLXSysNetSharePath(const String& remoteName);
