// The shares of the mount table, the file systems table, the GVfs mounts and
// bookmarks and the recently-used list.
#include "klx/controls/KLXSysNetLocal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "klx/controls/KLXSysNetSmb.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/SysUtilsStrings.h"

// Builds lists of SMB shares from local tables, folder names and bookmark files, and turns a share
// name into a folder. The scope picks the sources; each reader appends what it recognises to one
// vector, and duplicates are merged at the end. Every source is first brought to the form
// "\\server\share", because that name is the key for merging and for finding a share again. The
// folder lookup searches the connected scope, asks for a mount if the share has no folder there,
// then searches once more. Paths and the mount function come from one process-wide object, read
// anew on each call.
extern char** environ;

namespace {

// A file system type of SMB shares in the mount and file systems tables.
bool IsSmbType(const std::string& type) { return type == "cifs" || type == "smb3" || type == "smbfs"; }

// The mount tables write blanks, tabs, line ends and backslashes as \ooo.
std::string UnescapeOctal(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bound makes sure that three characters follow the backslash; a shorter tail is copied as
    // it stands. "\040" is octal 40, which is 32, a blank.
    const bool octal = s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
                       std::isdigit(static_cast<unsigned char>(s[i + 2])) &&
                       std::isdigit(static_cast<unsigned char>(s[i + 3]));
    if (octal) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 3).c_str(), nullptr, 8));
      // Leaves i on the last digit, so the loop's own step moves on to the next character.
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// %xx of a URI.
std::string UnescapePercent(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hexadecimal digits behind it is kept as a plain character. "%C3%BC" gives
    // two bytes that form one UTF-8 letter, so the conversion to String has to come after this.
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// "\\server\share" of a server and share; empty when either is missing.
String RemoteNameOf(const std::string& server, const std::string& share) {
  if (server.empty() || share.empty()) return String();
  return u"\\\\" + Utf8ToString(server) + u"\\" + Utf8ToString(share);
}

// "//server/share[/path]" of a table's first field.
String RemoteNameOfUnc(const std::string& unc) {
  std::size_t start = unc.find_first_not_of("/\\");
  // A field that does not begin with a slash, such as "host:/dir" or "UUID=...", names no SMB
  // share and gives an empty result.
  if (start == std::string::npos || start == 0) return String();
  const std::string rest = unc.substr(start);
  const std::size_t slash = rest.find_first_of("/\\");
  if (slash == std::string::npos) return String();
  // For "//nas/docs/sub" rest is "nas/docs/sub", slash is 3 and end is 8, so the share is the 4
  // characters from 4 on, "docs". Without a further slash, npos is passed on as the length and
  // takes the remainder.
  const std::size_t end = rest.find_first_of("/\\", slash + 1);
  return RemoteNameOf(rest.substr(0, slash), rest.substr(slash + 1, end == std::string::npos ? end : end - slash - 1));
}

// "smb://[user@]server[:port]/share[/path]" as "\\server\share".
String RemoteNameOfUrl(const std::string& url) {
  if (url.compare(0, 6, "smb://") != 0) return String();
  std::string rest = url.substr(6);
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) return String();
  std::string host = rest.substr(0, slash);
  // The user part goes before the port because it may hold a colon itself: "bob:x@nas:445" must
  // become "nas:445" first and "nas" after that.
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  if (const std::size_t colon = host.find(':'); colon != std::string::npos) host = host.substr(0, colon);
  const std::size_t end = rest.find('/', slash + 1);
  // Escapes are undone only after the address is split, so that a "%2F" inside a name is not taken
  // for a separator.
  return RemoteNameOf(UnescapePercent(host),
                      UnescapePercent(rest.substr(slash + 1, end == std::string::npos ? end : end - slash - 1)));
}

std::string EnvFolder(const char* name, const char* fallbackBelowHome) {
  // A variable that is set but empty counts as unset.
  if (const char* v = std::getenv(name); v && *v) return v;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/" + fallbackBelowHome;
}

std::string Or(const std::string& path, const std::string& fallback) { return path.empty() ? fallback : path; }

std::string GvfsFolder(const TKLXSysNetLocalPlaces& p) {
  if (!p.GvfsMounts.empty()) return p.GvfsMounts;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Without a runtime folder the path is empty, which ReadGvfs takes as nothing to list.
  return runtime && *runtime ? std::string(runtime) + "/gvfs" : std::string();
}

TKLXSysNetResource Share(DWORD scope, const String& remote, const String& local) {
  TKLXSysNetResource r;
  r.Scope = scope;
  r.Type = KLXNetTypeDisk;
  r.DisplayType = KLXNetDisplayShare;
  r.Usage = KLXNetUsageConnectable;
  r.RemoteName = remote;
  // An empty local name means that no folder is known; Unique and KLXSysNetSharePath both test for
  // it.
  r.LocalName = local;
  r.Provider = TKLXSysNetSmbProvider::NetworkName();
  return r;
}

// The SMB lines of a mount or file systems table: share and mount point.
void ReadTable(const std::string& path, DWORD scope, std::vector<TKLXSysNetResource>& out) {
  // A table that cannot be opened yields no lines, so it adds nothing and raises no error.
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string what, where, type;
    // Splitting at blanks works because blanks inside a name are still escaped here; unescaping
    // earlier would break such names apart.
    if (!(fields >> what >> where >> type) || what.empty() || what[0] == '#' || !IsSmbType(type)) continue;
    const String remote = RemoteNameOfUnc(UnescapeOctal(what));
    if (!remote.empty()) out.push_back(Share(scope, remote, Utf8ToString(UnescapeOctal(where))));
  }
}

// GVfs's mounts of the session: folders named "smb-share:server=S,share=X[,...]".
void ReadGvfs(const std::string& folder, std::vector<TKLXSysNetResource>& out) {
  if (folder.empty()) return;
  std::error_code ec;
  // The error code keeps a missing folder or a failed step from throwing; the loop then ends with
  // the shares found so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, 10, "smb-share:") != 0) continue;
    std::string server, share;
    // Pairs are split at commas before their values are unescaped, so a "%2C" stays part of a
    // share name. Keys other than server and share are passed over.
    std::istringstream keys(name.substr(10));
    for (std::string pair; std::getline(keys, pair, ',');) {
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = pair.substr(0, eq), value = UnescapePercent(pair.substr(eq + 1));
      if (key == "server") server = value;
      if (key == "share") share = value;
    }
    const String remote = RemoteNameOf(server, share);
    if (!remote.empty()) out.push_back(Share(KLXNetScopeConnected, remote, Utf8ToString(it->path().string())));
  }
}

// The SMB addresses of lines "URI [label]" (bookmarks) or of href="URI" (the
// recently-used list).
void ReadUris(const std::string& path, DWORD scope, bool hrefs, std::vector<TKLXSysNetResource>& out) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::size_t from = 0;
    // With hrefs, from moves past each closing quote until no complete href is left, so several on
    // one line are all found. A bookmark line holds one address and leaves after the first round.
    while (true) {
      std::string uri;
      if (hrefs) {
        const std::size_t at = line.find("href=\"", from);
        if (at == std::string::npos) break;
        const std::size_t end = line.find('"', at + 6);
        if (end == std::string::npos) break;
        uri = line.substr(at + 6, end - at - 6);
        from = end + 1;
      } else {
        // Without a label find gives npos, and substr takes the whole line.
        uri = line.substr(0, line.find(' '));
      }
      const String remote = RemoteNameOfUrl(uri);
      if (!remote.empty()) out.push_back(Share(scope, remote, String()));
      if (!hrefs) break;
    }
  }
}

// Each share once, the first with a folder kept.
void Unique(std::vector<TKLXSysNetResource>& shares) {
  std::vector<TKLXSysNetResource> out;
  for (TKLXSysNetResource& r : shares) {
    // The order of first appearance is kept. A later duplicate only fills in a missing folder: an
    // entry without one, followed by the same share at "/mnt/a", ends as one entry at "/mnt/a".
    auto same = std::find_if(out.begin(), out.end(), [&](const TKLXSysNetResource& o) {
      return CompareText(o.RemoteName, r.RemoteName) == 0;
    });
    if (same == out.end())
      out.push_back(std::move(r));
    else if (same->LocalName.empty())
      same->LocalName = r.LocalName;
  }
  shares = std::move(out);
}

// `gio mount` of the address, with no terminal to ask a password on: a share
// that wants one fails instead of waiting for an answer that cannot come.
bool GioMount(const std::string& url) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The address is a single argument and no shell runs, so blanks in it do not split it.
  const char* argv[] = {"gio", "mount", url.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "gio", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // A signal can interrupt the wait; it is then repeated, so that the child's status is still
  // collected.
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TKLXSysNetLocalPlaces& KLXSysNetLocalPlaces() {
  // Created on first use and never deleted, so the reference stays valid while other statics are
  // destroyed at exit.
  static auto* places = new TKLXSysNetLocalPlaces;
  return *places;
}

std::vector<TKLXSysNetResource> KLXSysNetLocalShares(DWORD scope) {
  const TKLXSysNetLocalPlaces& p = KLXSysNetLocalPlaces();
  std::vector<TKLXSysNetResource> out;
  switch (scope) {
    case KLXNetScopeConnected:
      // The mount table is read first, so its folder wins when GVfs has the same share mounted
      // too.
      ReadTable(p.MountTable, scope, out);
      ReadGvfs(GvfsFolder(p), out);
      break;
    case KLXNetScopeRemembered:
      ReadTable(p.FsTab, scope, out);
      ReadUris(Or(p.Bookmarks, EnvFolder("XDG_CONFIG_HOME", ".config") + "/gtk-3.0/bookmarks"), scope, false, out);
      break;
    case KLXNetScopeRecent:
      ReadUris(Or(p.RecentFiles, EnvFolder("XDG_DATA_HOME", ".local/share") + "/recently-used.xbel"), scope, true,
               out);
      break;
    default: break;
  }
  Unique(out);
  return out;
}

String KLXSysNetSharePath(const String& remoteName) {
  // Reads the lists anew on each call, which lets the second call see a mount made in between.
  auto mounted = [&]() -> String {
    for (const TKLXSysNetResource& r : KLXSysNetLocalShares(KLXNetScopeConnected))
      if (CompareText(r.RemoteName, remoteName) == 0 && !r.LocalName.empty()) return r.LocalName;
    return String();
  };
  if (String path = mounted(); !path.empty()) return path;
  const std::size_t start = remoteName.find_first_not_of(u'\\');
  if (start == String::npos || remoteName.find(u'\\', start) == String::npos) return String();
  std::string url = "smb://" + StringToUtf8(remoteName.substr(start));
  std::replace(url.begin(), url.end(), '\\', '/');
  const TKLXSysNetLocalPlaces& p = KLXSysNetLocalPlaces();
  const bool done = p.Mount ? p.Mount(url) : GioMount(url);
  // A successful mount is not enough: the share must also turn up among the connected ones with a
  // folder, else the result is empty.
  return done ? mounted() : String();
}
