// TKLXSysNetSmbProvider: the network neighbourhood as the SMB browser sees
// it. The top holds one network; below it the workgroups and domains, their
// servers ("\\SERVER") and the servers' shares ("\\SERVER\SHARE"). Only the
// global and the context scope have entries; the connected, remembered and
// recent scopes open nothing.
#pragma once
#include <memory>
#include <mutex>

#include "klx/controls/KLXSysNetProvider.h"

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
