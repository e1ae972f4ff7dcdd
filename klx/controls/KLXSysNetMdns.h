// Servers that announce SMB file sharing over multicast DNS (service type
// _smb._tcp), as the avahi browser lists them, through the provider interface
// of the network enumerator; and a provider that shows two others side by
// side, so that a walk of the SMB neighbourhood also finds them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "klx/controls/KLXSysNetProvider.h"

// The servers in the parsable, resolved output of the avahi browser
// ("=;interface;protocol;name;type;domain;host;address;port;txt" lines): one
// server resource "\\host" per host name, in the order first seen, its
// comment the announced service name. Other lines are passed over.
std::vector<TKLXSysNetResource> KLXMdnsServersFromBrowserOutput(const std::string& Output);

// The top of the network holds the announcing servers; below them nothing.
class TKLXSysNetMdnsProvider : public IKLXSysNetProvider {
 public:
  // Browse answers the browser's output; by default it runs avahi-browse
  // (package avahi-utils) and waits for it a few seconds at most. Empty
  // output, or no browser, lists no servers.
  using TBrowse = std::function<std::string()>;
  explicit TKLXSysNetMdnsProvider(TBrowse Browse = nullptr);

  void* OpenEnum(DWORD scope, DWORD type, DWORD usage, const TKLXSysNetResource* container) override;
  DWORD EnumResource(void* handle, DWORD& count, std::vector<TKLXSysNetResource>& entries,
                     DWORD& bufferSize) override;
  void CloseEnum(void* handle) override;

  // The provider name its resources carry.
  static String ProviderName();

 private:
  TBrowse FBrowse;
};

// Shows the top entries of First, then those of Second; below an entry the
// provider that reported it answers (told apart by the entries' provider
// names, which must differ).
class TKLXSysNetMergedProvider : public IKLXSysNetProvider {
 public:
  TKLXSysNetMergedProvider(IKLXSysNetProvider* First, IKLXSysNetProvider* Second, String SecondName);

  void* OpenEnum(DWORD scope, DWORD type, DWORD usage, const TKLXSysNetResource* container) override;
  DWORD EnumResource(void* handle, DWORD& count, std::vector<TKLXSysNetResource>& entries,
                     DWORD& bufferSize) override;
  void CloseEnum(void* handle) override;

 private:
  IKLXSysNetProvider* FFirst;
  IKLXSysNetProvider* FSecond;
  String FSecondName;
};
