// The SMB browser as network provider.
#include "klx/controls/KLXSysNetSmb.h"

#include <cstring>
#include <libsmbclient.h>

namespace {

struct Enumeration {
  std::vector<TKLXSysNetResource> entries;
  std::size_t next = 0;
};

void AnonymousAuth(const char*, const char*, char* wg, int wglen, char* un, int unlen, char* pw, int pwlen) {
  if (unlen > 0) un[0] = '\0';
  if (pwlen > 0) pw[0] = '\0';
  (void)wg;
  (void)wglen;
}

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

struct TKLXSysNetSmbProvider::Context {
  SMBCCTX* ctx = nullptr;
  ~Context() {
    if (ctx) smbc_free_context(ctx, 1);
  }
};

TKLXSysNetSmbProvider::TKLXSysNetSmbProvider(const String& host, int port) : FHost(host), FPort(port) {}

TKLXSysNetSmbProvider::~TKLXSysNetSmbProvider() = default;

String TKLXSysNetSmbProvider::NetworkName() { return u"SMB Network"; }

bool TKLXSysNetSmbProvider::ReadDirectory(const std::string& url, std::vector<TKLXSysNetResource>& out,
                                          const String& server) {
  std::lock_guard<std::mutex> guard(FMutex);
  if (!FContext) {
    auto context = std::make_unique<Context>();
    context->ctx = smbc_new_context();
    if (!context->ctx) return false;
    smbc_setDebug(context->ctx, 0);
    smbc_setTimeout(context->ctx, BrowseTimeoutMs);
    if (FPort > 0) smbc_setPort(context->ctx, static_cast<uint16_t>(FPort));
    smbc_setOptionUseKerberos(context->ctx, 0);
    smbc_setOptionFallbackAfterKerberos(context->ctx, 1);
    smbc_setOptionNoAutoAnonymousLogin(context->ctx, 0);
    smbc_setFunctionAuthData(context->ctx, AnonymousAuth);
    if (!smbc_init_context(context->ctx)) {
      smbc_free_context(context->ctx, 0);
      context->ctx = nullptr;
      return false;
    }
    FContext = std::move(context);
  }
  SMBCCTX* ctx = FContext->ctx;
  SMBCFILE* dir = smbc_getFunctionOpendir(ctx)(ctx, url.c_str());
  if (!dir) return false;
  while (struct smbc_dirent* entry = smbc_getFunctionReaddir(ctx)(ctx, dir)) {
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
        r.Type = entry->smbc_type == SMBC_FILE_SHARE ? KLXNetTypeDisk
                 : entry->smbc_type == SMBC_PRINTER_SHARE ? KLXNetTypePrint
                                                           : KLXNetTypeAny;
        r.DisplayType = (!name.empty() && name.back() == u'$') || entry->smbc_type == SMBC_IPC_SHARE
                            ? KLXNetDisplayShareAdmin
                            : KLXNetDisplayShare;
        r.Usage = KLXNetUsageConnectable;
        r.RemoteName = server + u"\\" + name;
        break;
      default:
        continue;  // files and folders lie below the neighbourhood
    }
    out.push_back(std::move(r));
  }
  smbc_getFunctionClosedir(ctx)(ctx, dir);
  return true;
}

void* TKLXSysNetSmbProvider::OpenEnum(DWORD scope, DWORD type, DWORD usage, const TKLXSysNetResource* container) {
  if (scope != KLXNetScopeGlobal && scope != KLXNetScopeContext) return nullptr;
  auto enumeration = std::make_unique<Enumeration>();
  std::vector<TKLXSysNetResource> found;
  if (!container) {
    TKLXSysNetResource network;
    network.Scope = KLXNetScopeGlobal;
    network.DisplayType = KLXNetDisplayNetwork;
    network.Usage = KLXNetUsageContainer;
    network.RemoteName = NetworkName();
    network.Provider = NetworkName();
    found.push_back(network);
  } else if (container->DisplayType == KLXNetDisplayNetwork) {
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
    const bool isShare = (r.Usage & KLXNetUsageConnectable) != 0;
    if (isShare && type != KLXNetTypeAny && r.Type != type) continue;
    if (usage != 0 && (r.Usage & usage) == 0) continue;
    if (scope == KLXNetScopeContext) r.Scope = KLXNetScopeContext;
    enumeration->entries.push_back(std::move(r));
  }
  return enumeration.release();
}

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

IKLXSysNetProvider* KLXSysNetDefaultProvider() {
  static TKLXSysNetSmbProvider provider;
  return &provider;
}
