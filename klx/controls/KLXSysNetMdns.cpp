/*
 * Finds the SMB servers announced on the local network by running a browser program and parsing
 * its text, and offers them as an enumeration. Opening does the whole search and stores the
 * result; later calls deal entries from that store, and closing frees it. A second provider joins
 * two others: at the top level it opens both and reads them in turn, while a container goes only
 * to the provider it belongs to. Handles are untyped pointers to heap objects, so each must go
 * back to the provider that opened it.
 */
#include "klx/controls/KLXSysNetMdns.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <set>

extern char** environ;

namespace {

constexpr const char* kBrowser = "/usr/bin/avahi-browse";
// The limit covers the whole reading phase, not a single read; opening an enumeration can block
// for about this long.
constexpr int kBrowseLimitMs = 4000;

// The browser writes a character outside letters and digits as a backslash
// and three decimal digits ("\032" for a blank), a backslash as "\\".
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "NAS\032Box" becomes "NAS Box". Bytes of other letters come one by one, so "\195\188" gives
    // the two bytes of one UTF-8 letter. A number above 255 fits no byte and falls through to the
    // rule below, which drops just the backslash.
    if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(text[i + 2])) && std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
      const int code = (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
      if (code < 256) {
        out += static_cast<char>(code);
        i += 3;
        continue;
      }
    }
    // Takes the pair as a unit, so the second of two backslashes cannot start a number. A single
    // backslash at the very end is kept.
    if (text[i] == '\\' && i + 1 < text.size()) {
      out += text[++i];
      continue;
    }
    out += text[i];
  }
  return out;
}

// Splits at ';' that no backslash escapes.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      // The escape stays in the field because the caller unescapes it later; undoing it here would
      // do so twice. "a\;b;c" gives "a\;b" and "c".
      fields.back() += line[i];
      fields.back() += line[++i];
    } else if (line[i] == ';') {
      fields.emplace_back();
    } else {
      fields.back() += line[i];
    }
  }
  return fields;
}

// Runs the browser for the SMB service, resolved and machine-readable, and
// answers what it wrote; it is stopped when it takes too long.
std::string RunBrowser() {
  // Without the browser program the answer is empty, the same as when no server is found.
  if (access(kBrowser, X_OK) != 0) return {};
  int out[2];
  // Both ends close on exec; only the copy that dup2 places on standard output stays open in the
  // child.
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {kBrowser, "--terminate", "--resolve", "--parsable", "--no-db-lookup", "_smb._tcp", nullptr};
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, kBrowser, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or read would never report the end of the output.
  close(out[1]);
  std::string text;
  if (spawned != 0) {
    close(out[0]);
    return text;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBrowseLimitMs);
  char buffer[4096];
  for (;;) {
    // The time left is worked out anew each round, so output that trickles in cannot stretch the
    // limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    // A timeout and an error both end the reading; the text received so far is still returned.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  // Collects a child that has already ended. One still running is killed first, so that the
  // blocking wait cannot hang, and is then reaped to leave no zombie. After a successful wait the
  // process number may be in use again, so kill must not follow it.
  if (waitpid(child, nullptr, WNOHANG) != child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return text;
}

struct Enumeration {
  std::vector<TKLXSysNetResource> entries;
  std::size_t next = 0;
};

DWORD Deal(Enumeration* enumeration, DWORD& count, std::vector<TKLXSysNetResource>& entries, DWORD& bufferSize) {
  // A null handle is answered like an enumeration with nothing left.
  if (!enumeration) {
    count = 0;
    return KLXNetNoMoreItems;
  }
  return KLXSysNetDealEntries(enumeration->entries, enumeration->next, count, entries, bufferSize);
}

}  // namespace

std::vector<TKLXSysNetResource> KLXMdnsServersFromBrowserOutput(const std::string& Output) {
  std::vector<TKLXSysNetResource> servers;
  std::set<std::string> hosts;
  std::size_t start = 0;
  while (start < Output.size()) {
    std::size_t end = Output.find('\n', start);
    // The last line may lack its line end; start then moves past the size and the loop stops.
    if (end == std::string::npos) end = Output.size();
    const std::string line = Output.substr(start, end - start);
    start = end + 1;
    // In "=;eth0;IPv4;NAS\032Box;_smb._tcp;local;nas.local;..." field 3 is the announced name and
    // field 6 the host.
    const std::vector<std::string> f = Fields(line);
    // Only resolved entries name their host.
    if (f.size() < 9 || f[0] != "=") continue;
    std::string host = Unescape(f[6]);
    while (!host.empty() && host.back() == '.') host.pop_back();
    // The host is put behind "\\" to form the remote name, so a slash, backslash or blank in it
    // would spoil that name.
    if (host.empty() || host.find_first_of("\\/ ") != std::string::npos) continue;
    // A server seen on several interfaces or over both IP versions is listed once. The lower-case
    // key makes "NAS.local" and "nas.local" equal; the first one seen keeps its spelling and
    // comment.
    std::string key;
    for (char c : host) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!hosts.insert(key).second) continue;
    TKLXSysNetResource server;
    server.Scope = KLXNetScopeGlobal;
    server.DisplayType = KLXNetDisplayServer;
    server.Usage = KLXNetUsageContainer;
    server.RemoteName = u"\\\\" + Utf8ToString(host);
    server.Comment = Utf8ToString(Unescape(f[3]));
    server.Provider = TKLXSysNetMdnsProvider::ProviderName();
    servers.push_back(std::move(server));
  }
  return servers;
}

// An empty function selects RunBrowser; a given one supplies the output instead of the external
// program.
TKLXSysNetMdnsProvider::TKLXSysNetMdnsProvider(TBrowse Browse) : FBrowse(Browse ? std::move(Browse) : RunBrowser) {}

String TKLXSysNetMdnsProvider::ProviderName() { return u"mDNS"; }

void* TKLXSysNetMdnsProvider::OpenEnum(DWORD scope, DWORD type, DWORD usage, const TKLXSysNetResource* container) {
  // Null tells the caller that this scope is not served. A container in a served scope gets a
  // valid but empty enumeration instead.
  if (scope != KLXNetScopeGlobal && scope != KLXNetScopeContext) return nullptr;
  auto enumeration = std::make_unique<Enumeration>();
  // The servers are the top; their shares are left to the SMB browser.
  if (!container && (usage == 0 || (usage & KLXNetUsageContainer))) {
    for (TKLXSysNetResource& r : KLXMdnsServersFromBrowserOutput(FBrowse())) {
      if (scope == KLXNetScopeContext) r.Scope = KLXNetScopeContext;
      enumeration->entries.push_back(std::move(r));
    }
  }
  (void)type;
  return enumeration.release();
}

DWORD TKLXSysNetMdnsProvider::EnumResource(void* handle, DWORD& count, std::vector<TKLXSysNetResource>& entries,
                                           DWORD& bufferSize) {
  return Deal(static_cast<Enumeration*>(handle), count, entries, bufferSize);
}

// Deleting null does nothing, so the null handle of a refused scope may be passed too.
void TKLXSysNetMdnsProvider::CloseEnum(void* handle) { delete static_cast<Enumeration*>(handle); }

// ---- two providers side by side ------------------------------------------------------------

namespace {

// An open enumeration of the merged provider: the first provider's, then the
// second's, each closed by the provider that opened it.
struct MergedEnumeration {
  // Plain pointers, so both providers must outlive the open enumeration. A null handle marks a
  // slot with nothing to read or close.
  IKLXSysNetProvider* providers[2] = {nullptr, nullptr};
  void* handles[2] = {nullptr, nullptr};
  int current = 0;
};

}  // namespace

TKLXSysNetMergedProvider::TKLXSysNetMergedProvider(IKLXSysNetProvider* First, IKLXSysNetProvider* Second,
                                                   String SecondName)
    : FFirst(First), FSecond(Second), FSecondName(std::move(SecondName)) {}

void* TKLXSysNetMergedProvider::OpenEnum(DWORD scope, DWORD type, DWORD usage, const TKLXSysNetResource* container) {
  auto merged = std::make_unique<MergedEnumeration>();
  if (container) {
    // The provider name stored in the container decides the route, so SecondName has to equal the
    // name that the second provider writes into its entries. The other slot stays null and is
    // skipped when reading.
    IKLXSysNetProvider* owner = container->Provider == FSecondName ? FSecond : FFirst;
    merged->providers[0] = owner;
    merged->handles[0] = owner->OpenEnum(scope, type, usage, container);
    if (!merged->handles[0]) return nullptr;
    return merged.release();
  }
  merged->providers[0] = FFirst;
  merged->handles[0] = FFirst->OpenEnum(scope, type, usage, nullptr);
  merged->providers[1] = FSecond;
  merged->handles[1] = FSecond->OpenEnum(scope, type, usage, nullptr);
  // One provider may refuse the request; the enumeration fails only when both do.
  if (!merged->handles[0] && !merged->handles[1]) return nullptr;
  return merged.release();
}

DWORD TKLXSysNetMergedProvider::EnumResource(void* handle, DWORD& count, std::vector<TKLXSysNetResource>& entries,
                                             DWORD& bufferSize) {
  auto* merged = static_cast<MergedEnumeration*>(handle);
  // count carries the request in and the result out, so the request is saved for whichever
  // provider is asked.
  const DWORD asked = count;
  count = 0;
  if (!merged) return KLXNetNoMoreItems;
  while (merged->current < 2) {
    const int i = merged->current;
    if (merged->handles[i]) {
      DWORD n = asked;
      const DWORD result = merged->providers[i]->EnumResource(merged->handles[i], n, entries, bufferSize);
      // Errors go to the caller as well, not only entries. current is left alone, so the next call
      // resumes with the same provider; only the end of its entries moves on to the second.
      if (result != KLXNetNoMoreItems) {
        count = n;
        return result;
      }
    }
    ++merged->current;
  }
  return KLXNetNoMoreItems;
}

void TKLXSysNetMergedProvider::CloseEnum(void* handle) {
  auto* merged = static_cast<MergedEnumeration*>(handle);
  if (!merged) return;
  for (int i = 0; i < 2; ++i)
    if (merged->handles[i]) merged->providers[i]->CloseEnum(merged->handles[i]);
  delete merged;
}
