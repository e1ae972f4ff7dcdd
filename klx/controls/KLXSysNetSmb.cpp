// The SMB browser as network provider, and a provider's neighbourhood as the
// folder browser's network.
#include "klx/controls/KLXSysNetSmb.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <libsmbclient.h>

#include "klx/controls/KLXSysNetLocal.h"
#include "klx/controls/KLXSysNetworkEnumerator.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The SMB client library and the many libraries it needs take some megabytes
// of memory once mapped, and only the network neighbourhood uses them: they
// are loaded when it is first browsed and stay for the rest of the run.
constexpr const char* kSmbClientLibrary = "libsmbclient.so.0";

// Entry points of the client library, filled by LoadSmbClient. The types come from the header
// through decltype, which makes no link-time reference, so the program starts without the library.
struct SmbClient {
  decltype(&smbc_new_context) NewContext = nullptr;
  decltype(&smbc_init_context) InitContext = nullptr;
  decltype(&smbc_free_context) FreeContext = nullptr;
  decltype(&smbc_setDebug) SetDebug = nullptr;
  decltype(&smbc_setTimeout) SetTimeout = nullptr;
  decltype(&smbc_setPort) SetPort = nullptr;
  decltype(&smbc_setOptionUseKerberos) SetOptionUseKerberos = nullptr;
  decltype(&smbc_setOptionFallbackAfterKerberos) SetOptionFallbackAfterKerberos = nullptr;
  decltype(&smbc_setOptionNoAutoAnonymousLogin) SetOptionNoAutoAnonymousLogin = nullptr;
  decltype(&smbc_setFunctionAuthData) SetFunctionAuthData = nullptr;
  decltype(&smbc_getFunctionOpendir) GetFunctionOpendir = nullptr;
  decltype(&smbc_getFunctionReaddir) GetFunctionReaddir = nullptr;
  decltype(&smbc_getFunctionClosedir) GetFunctionClosedir = nullptr;
};

// Looks up one symbol and casts it to the type of the member it fills; false lets the chain in
// LoadSmbClient stop at the first missing name.
template <class F>
bool Bind(void* library, const char* name, F& entry) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  return entry != nullptr;
}

// The library's entry points, or nullptr when it cannot be loaded (then the
// neighbourhood stays empty, as with no server answering).
const SmbClient* LoadSmbClient() {
  // The static initialiser runs once, even with several threads calling, and its result is kept. A
  // failed load is therefore remembered too and not tried again during the run.
  static const SmbClient* const loaded = []() -> const SmbClient* {
    // RTLD_NOW makes an unresolved dependency fail here rather than at a later call; RTLD_LOCAL
    // keeps the library's symbols from serving other libraries.
    void* library = dlopen(kSmbClientLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static SmbClient api;
    const bool complete =
        Bind(library, "smbc_new_context", api.NewContext) && Bind(library, "smbc_init_context", api.InitContext) &&
        Bind(library, "smbc_free_context", api.FreeContext) && Bind(library, "smbc_setDebug", api.SetDebug) &&
        Bind(library, "smbc_setTimeout", api.SetTimeout) && Bind(library, "smbc_setPort", api.SetPort) &&
        Bind(library, "smbc_setOptionUseKerberos", api.SetOptionUseKerberos) &&
        Bind(library, "smbc_setOptionFallbackAfterKerberos", api.SetOptionFallbackAfterKerberos) &&
        Bind(library, "smbc_setOptionNoAutoAnonymousLogin", api.SetOptionNoAutoAnonymousLogin) &&
        Bind(library, "smbc_setFunctionAuthData", api.SetFunctionAuthData) &&
        Bind(library, "smbc_getFunctionOpendir", api.GetFunctionOpendir) &&
        Bind(library, "smbc_getFunctionReaddir", api.GetFunctionReaddir) &&
        Bind(library, "smbc_getFunctionClosedir", api.GetFunctionClosedir);
    // A library lacking even one entry point is refused as a whole, so callers need no null checks
    // on the members.
    if (!complete) {
      dlclose(library);
      return nullptr;
    }
    return &api;
  }();
  return loaded;
}

// The state behind an enumeration handle: the full result, read in OpenEnum, and the position of
// the next entry to deal out. Created by OpenEnum, freed by CloseEnum.
struct Enumeration {
  std::vector<TKLXSysNetResource> entries;
  std::size_t next = 0;
};

// Answers the library's request for credentials with an empty user name and password, so browsing
// goes on as a guest. The length checks keep the terminator inside the buffers; the workgroup
// stays as the library proposed it.
void AnonymousAuth(const char*, const char*, char* wg, int wglen, char* un, int unlen, char* pw, int pwlen) {
  if (unlen > 0) un[0] = '\0';
  if (pwlen > 0) pw[0] = '\0';
  (void)wg;
  (void)wglen;
}

// Milliseconds, as smbc_setTimeout takes them.
constexpr int BrowseTimeoutMs = 5000;

// "\\SERVER\SHARE" as the URL "smb://SERVER/SHARE".
std::string UrlOfUnc(const String& unc) {
  std::string s = StringToUtf8(unc);
  std::size_t start = s.find_first_not_of('\\');
  if (start == std::string::npos) return "smb://";
  s = s.substr(start);
  for (char& c : s)
    if (c == '\\') c = '/';
  return "smb://" + s;
}

}  // namespace

// Owns the library context for the provider's lifetime. The destructor passes 1 so that the
// library closes whatever is still open in it; a null ctx is passed over.
struct TKLXSysNetSmbProvider::Context {
  const SmbClient* api = nullptr;
  SMBCCTX* ctx = nullptr;
  ~Context() {
    if (ctx) api->FreeContext(ctx, 1);
  }
};

TKLXSysNetSmbProvider::TKLXSysNetSmbProvider(const String& host, int port) : FHost(host), FPort(port) {}

TKLXSysNetSmbProvider::~TKLXSysNetSmbProvider() = default;

String TKLXSysNetSmbProvider::NetworkName() { return u"SMB Network"; }

// Lists one SMB URL into out, one resource per entry, and answers false when the library, the
// context or the directory cannot be opened. The server argument is the "\\SERVER" prefix for
// share names and matters only when shares are listed.
bool TKLXSysNetSmbProvider::ReadDirectory(const std::string& url, std::vector<TKLXSysNetResource>& out,
                                          const String& server) {
  // Held for the whole listing, since creating the context and each later call on it must not
  // overlap. A second thread waits here until the first listing is done.
  std::lock_guard<std::mutex> guard(FMutex);
  // The context is made on first use and stored only once it is fully set up. After a failure
  // FContext stays empty, so the next call starts over.
  if (!FContext) {
    const SmbClient* api = LoadSmbClient();
    if (!api) return false;
    auto context = std::make_unique<Context>();
    context->api = api;
    context->ctx = api->NewContext();
    if (!context->ctx) return false;
    api->SetDebug(context->ctx, 0);
    api->SetTimeout(context->ctx, BrowseTimeoutMs);
    // Port 0 leaves the library's own choice of ports in place.
    if (FPort > 0) api->SetPort(context->ctx, static_cast<uint16_t>(FPort));
    // The options must be set between creating and initialising the context. Kerberos is off and
    // automatic anonymous login stays allowed, which fits the empty credentials of AnonymousAuth.
    api->SetOptionUseKerberos(context->ctx, 0);
    api->SetOptionFallbackAfterKerberos(context->ctx, 1);
    api->SetOptionNoAutoAnonymousLogin(context->ctx, 0);
    api->SetFunctionAuthData(context->ctx, AnonymousAuth);
    if (!api->InitContext(context->ctx)) {
      // Freed here without the forced shutdown, then cleared so that the destructor of Context
      // does not free it a second time.
      api->FreeContext(context->ctx, 0);
      context->ctx = nullptr;
      return false;
    }
    FContext = std::move(context);
  }
  const SmbClient* api = FContext->api;
  SMBCCTX* ctx = FContext->ctx;
  // The getter returns the context's function pointer, which is then called with the same context;
  // reading and closing work the same way.
  SMBCFILE* dir = api->GetFunctionOpendir(ctx)(ctx, url.c_str());
  if (!dir) return false;
  while (struct smbc_dirent* entry = api->GetFunctionReaddir(ctx)(ctx, dir)) {
    TKLXSysNetResource r;
    r.Scope = KLXNetScopeGlobal;
    r.Provider = NetworkName();
    r.Comment = entry->comment ? Utf8ToString(entry->comment) : String();
    const String name = Utf8ToString(entry->name);
    switch (entry->smbc_type) {
      case SMBC_WORKGROUP:
        r.DisplayType = KLXNetDisplayDomain;
        r.Usage = KLXNetUsageContainer;
        r.RemoteName = name;
        break;
      case SMBC_SERVER:
        r.DisplayType = KLXNetDisplayServer;
        r.Usage = KLXNetUsageContainer;
        r.RemoteName = u"\\\\" + name;
        break;
      case SMBC_FILE_SHARE:
      case SMBC_PRINTER_SHARE:
      case SMBC_IPC_SHARE:
      case SMBC_COMMS_SHARE:
        // IPC and communication shares carry no type of their own, so a request for disks or
        // printers drops them later in OpenEnum.
        r.Type = entry->smbc_type == SMBC_FILE_SHARE ? KLXNetTypeDisk
                 : entry->smbc_type == SMBC_PRINTER_SHARE ? KLXNetTypePrint
                                                           : KLXNetTypeAny;
        // A trailing '$' marks a hidden share: "C$" is reported as administrative, "Music" as an
        // ordinary share. IPC shares count as administrative whatever their name.
        r.DisplayType = (!name.empty() && name.back() == u'$') || entry->smbc_type == SMBC_IPC_SHARE
                            ? KLXNetDisplayShareAdmin
                            : KLXNetDisplayShare;
        r.Usage = KLXNetUsageConnectable;
        // "\\NAS" and "Music" give "\\NAS\Music", the full name by which the share can be opened.
        r.RemoteName = server + u"\\" + name;
        break;
      default:
        continue;  // files and folders lie below the neighbourhood
    }
    out.push_back(std::move(r));
  }
  api->GetFunctionClosedir(ctx)(ctx, dir);
  return true;
}

// Reads the whole level at once and keeps what passes the filters; EnumResource then only deals it
// out. The container's DisplayType picks the level: none gives the network, then domains, servers
// and shares. Shares and other kinds cannot be opened and answer nullptr.
void* TKLXSysNetSmbProvider::OpenEnum(DWORD scope, DWORD type, DWORD usage, const TKLXSysNetResource* container) {
  const bool local = scope == KLXNetScopeConnected || scope == KLXNetScopeRemembered || scope == KLXNetScopeRecent;
  if (!local && scope != KLXNetScopeGlobal && scope != KLXNetScopeContext) return nullptr;
  auto enumeration = std::make_unique<Enumeration>();
  std::vector<TKLXSysNetResource> found;
  if (local) {
    // The shares this machine has mounted, keeps or used lately: a flat list.
    if (container) return nullptr;
    found = KLXSysNetLocalShares(scope);
  } else if (!container) {
    TKLXSysNetResource network;
    network.Scope = KLXNetScopeGlobal;
    network.DisplayType = KLXNetDisplayNetwork;
    network.Usage = KLXNetUsageContainer;
    network.RemoteName = NetworkName();
    network.Provider = NetworkName();
    found.push_back(network);
  } else if (container->DisplayType == KLXNetDisplayNetwork) {
    // With a fixed host the server entry is made up without asking the network; whether it answers
    // shows only when its shares are opened.
    if (!FHost.empty()) {
      TKLXSysNetResource server;
      server.Scope = KLXNetScopeGlobal;
      server.DisplayType = KLXNetDisplayServer;
      server.Usage = KLXNetUsageContainer;
      server.RemoteName = u"\\\\" + FHost;
      server.Provider = NetworkName();
      found.push_back(server);
    } else if (!ReadDirectory("smb://", found, {})) {
      return nullptr;
    }
  } else if (container->DisplayType == KLXNetDisplayDomain) {
    if (!ReadDirectory("smb://" + StringToUtf8(container->RemoteName), found, {})) return nullptr;
  } else if (container->DisplayType == KLXNetDisplayServer) {
    if (!ReadDirectory(UrlOfUnc(container->RemoteName), found, container->RemoteName)) return nullptr;
  } else {
    return nullptr;
  }
  for (TKLXSysNetResource& r : found) {
    // The type filter applies to shares alone. Containers pass it, as otherwise a search for disks
    // would lose the servers on the way to them.
    const bool isShare = (r.Usage & KLXNetUsageConnectable) != 0;
    if (isShare && type != KLXNetTypeAny && r.Type != type) continue;
    // Usage is a bit mask and 0 means no filter. Asking for connectable entries (1) drops a
    // server, whose usage is 2, because 2 & 1 is 0.
    if (usage != 0 && (r.Usage & usage) == 0) continue;
    if (scope == KLXNetScopeContext) r.Scope = KLXNetScopeContext;
    enumeration->entries.push_back(std::move(r));
  }
  // Ownership passes to the caller, who must give the handle back to CloseEnum.
  return enumeration.release();
}

// A null handle counts as a finished enumeration, not as an error.
DWORD TKLXSysNetSmbProvider::EnumResource(void* handle, DWORD& count, std::vector<TKLXSysNetResource>& entries,
                                          DWORD& bufferSize) {
  auto* enumeration = static_cast<Enumeration*>(handle);
  if (!enumeration) {
    count = 0;
    return KLXNetNoMoreItems;
  }
  return KLXSysNetDealEntries(enumeration->entries, enumeration->next, count, entries, bufferSize);
}

void TKLXSysNetSmbProvider::CloseEnum(void* handle) { delete static_cast<Enumeration*>(handle); }

namespace {
// Read by the enumerators' worker threads too.
std::atomic<IKLXSysNetProvider*> gDefaultProvider{nullptr};
}  // namespace

// The built-in SMB provider is created on the first call and lives until the program ends; a
// provider set by KLXSysNetSetDefaultProvider takes precedence.
IKLXSysNetProvider* KLXSysNetDefaultProvider() {
  static TKLXSysNetSmbProvider smb;
  IKLXSysNetProvider* set = gDefaultProvider.load();
  return set ? set : &smb;
}

// Returns the provider set before, or nullptr if there was none, so a caller can restore it.
// Passing nullptr brings the SMB browser back. The pointer is not owned here and must stay valid
// while searches use it.
IKLXSysNetProvider* KLXSysNetSetDefaultProvider(IKLXSysNetProvider* Provider) {
  return gDefaultProvider.exchange(Provider);
}

TKLXSysNetShellSource::TKLXSysNetShellSource(IKLXSysNetProvider* Provider) : FProvider(Provider) {}

// Collects all entries of one container, disk shares and containers alike. The default provider is
// looked up on each call, so a later change of it takes effect.
std::vector<TKLXSysNetResource> TKLXSysNetShellSource::Read(const TKLXSysNetResource* container) {
  IKLXSysNetProvider* provider = FProvider ? FProvider : KLXSysNetDefaultProvider();
  void* handle = provider->OpenEnum(KLXNetScopeGlobal, KLXNetTypeDisk, 0, container);
  if (!handle) throw Exception(u"Das Netzwerk kann nicht gelesen werden");
  std::vector<TKLXSysNetResource> all, entries;
  DWORD bufferSize = 0x4000;
  for (;;) {
    DWORD count = 0xFFFFFFFFu;
    DWORD size = bufferSize;
    entries.clear();
    const DWORD result = provider->EnumResource(handle, count, entries, size);
    // The entry did not fit: the same one is asked for again with the larger buffer. A size that
    // has not grown falls through to the break below, which prevents an endless loop.
    if (result == KLXNetMoreData && size > bufferSize) {
      bufferSize = size;
      continue;
    }
    if (result != KLXNetNoError || entries.empty()) break;
    // Trims the list should the provider have filled in more entries than it counted.
    entries.resize(std::min<std::size_t>(entries.size(), count));
    all.insert(all.end(), entries.begin(), entries.end());
  }
  provider->CloseEnum(handle);
  return all;
}

String TKLXSysNetShellSource::SharePath(const TShellNetEntry& share) { return KLXSysNetSharePath(share.RemoteName); }

std::vector<TShellNetEntry> TKLXSysNetShellSource::Children(const TShellNetEntry* parent) {
  std::vector<TKLXSysNetResource> found;
  if (!parent) {
    // Network entries are replaced by their contents, so workgroups appear at the top of the
    // folder browser. Entries of other kinds, such as a server reported directly at the top, are
    // taken as they are.
    for (const TKLXSysNetResource& top : Read(nullptr)) {
      if (top.DisplayType != KLXNetDisplayNetwork) {
        found.push_back(top);
        continue;
      }
      std::vector<TKLXSysNetResource> below = Read(&top);
      found.insert(found.end(), below.begin(), below.end());
    }
  } else {
    // The parent carries only a name, while the provider needs the full resource, so a parent must
    // have been listed by an earlier call. An unknown one has no children.
    const auto seen = FSeen.find(parent->RemoteName);
    if (seen == FSeen.end()) return {};
    const TKLXSysNetResource container = seen->second;
    found = Read(&container);
  }
  std::vector<TShellNetEntry> out;
  for (const TKLXSysNetResource& r : found) {
    TShellNetEntry e;
    e.RemoteName = r.RemoteName;
    switch (r.DisplayType) {
      case KLXNetDisplayDomain:
        e.Kind = TShellNetKind::Domain;
        e.Name = r.RemoteName;
        break;
      case KLXNetDisplayServer: {
        e.Kind = TShellNetKind::Computer;
        const std::size_t start = r.RemoteName.find_first_not_of(u'\\');
        e.Name = start == String::npos ? r.RemoteName : r.RemoteName.substr(start);
        break;
      }
      case KLXNetDisplayShare: {
        if (r.Type != KLXNetTypeDisk || r.RemoteName.empty() || r.RemoteName.back() == u'$') continue;
        e.Kind = TShellNetKind::Share;
        // For "\\NAS\Music" the last backslash is at 5, so the name starts at 6: "Music". Without
        // a backslash npos + 1 wraps to 0 and the whole name is used.
        e.Name = r.RemoteName.substr(r.RemoteName.find_last_of(u'\\') + 1);
        break;
      }
      default: continue;  // administrative shares, and what no browser shows
    }
    // Remembered for a later call with this entry as parent. A repeated remote name replaces the
    // earlier resource.
    FSeen[r.RemoteName] = r;
    out.push_back(std::move(e));
  }
  return out;
}
