// TKLXSysNetSmbProvider: the network neighbourhood as the SMB browser sees
// it. The top holds one network; below it the workgroups and domains, their
// servers ("\\SERVER") and the servers' shares ("\\SERVER\SHARE"). Only the
// global and the context scope have entries; the connected, remembered and
// recent scopes open nothing.
//
// TKLXSysNetShellSource: a provider's neighbourhood as the folder browser's
// network (SetShellNetworkSource): workgroups and domains, computers, and the
// computers' disk shares; hidden and administrative shares are left out.
#pragma once
#include <map>
#include <memory>
#include <mutex>

#include "klx/controls/KLXSysNetProvider.h"
#include "platform/vcl/DialogsShell.h"

class TKLXSysNetSmbProvider : public IKLXSysNetProvider {
 public:
  // With a `host` the network holds that one server instead of the browsed
  // workgroups; `port` 0 uses the standard ports.
  explicit TKLXSysNetSmbProvider(const String& host = {}, int port = 0);
  ~TKLXSysNetSmbProvider() override;

  void* OpenEnum(DWORD scope, DWORD type, DWORD usage, const TKLXSysNetResource* container) override;
  DWORD EnumResource(void* handle, DWORD& count, std::vector<TKLXSysNetResource>& entries,
                     DWORD& bufferSize) override;
  void CloseEnum(void* handle) override;

  // The name of the network at the top.
  static String NetworkName();

 private:
  struct Context;
  bool ReadDirectory(const std::string& url, std::vector<TKLXSysNetResource>& out, const String& server);
  String FHost;
  int FPort;
  std::mutex FMutex;  // the library's context serves one call at a time
  std::unique_ptr<Context> FContext;
};

class TKLXSysNetShellSource : public IShellNetworkSource {
 public:
  // nullptr browses with the shared SMB browser (KLXSysNetDefaultProvider).
  explicit TKLXSysNetShellSource(IKLXSysNetProvider* Provider = nullptr);

  // The top lists what lies below the provider's networks. Throws when the
  // provider cannot open the container.
  std::vector<TShellNetEntry> Children(const TShellNetEntry* parent) override;
  // Where the share is mounted, mounting it through GVfs when it is not.
  String SharePath(const TShellNetEntry& share) override;

 private:
  std::vector<TKLXSysNetResource> Read(const TKLXSysNetResource* container);
  IKLXSysNetProvider* FProvider;
  // The resources handed out, by remote name, to open them again as the provider gave them.
  std::map<String, TKLXSysNetResource> FSeen;
};
