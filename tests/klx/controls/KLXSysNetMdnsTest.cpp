// Servers announced over multicast DNS: read from the avahi browser's
// parsable output, and walked beside another provider's network.
#include "klx/controls/KLXSysNetMdns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/klx/controls/KLXSysNetTestSupport.h"

namespace {

// Keeps the order of the resources, so a comparison also checks the order in which servers were
// found.
std::vector<std::string> Names(const std::vector<TKLXSysNetResource>& resources) {
  std::vector<std::string> names;
  for (const TKLXSysNetResource& r : resources) names.push_back(StringToUtf8(r.RemoteName));
  return names;
}

// Lines starting with "=" are resolved and carry a host name, while "+" lines are only sightings
// and give nothing. Hosts are compared without regard to case, and the first spelling found is
// kept.
TEST(KLXMdnsServers, TheBrowsersResolvedLinesGiveOneServerPerHost) {
  struct Case {
    const char* what;
    std::string output;
    std::vector<std::string> servers;
  } cases[] = {
      {"nothing announced", "", {}},
      {"a resolved server",
       "=;eth0;IPv4;NAS;_smb._tcp;local;nas.local;192.168.1.5;445;\n", {"\\\\nas.local"}},
      {"found but not resolved yet", "+;eth0;IPv4;NAS;_smb._tcp;local\n", {}},
      {"one host over IPv4, IPv6 and two interfaces, letters in another case",
       "=;eth0;IPv4;NAS;_smb._tcp;local;nas.local;192.168.1.5;445;\n"
       "=;eth0;IPv6;NAS;_smb._tcp;local;nas.local;fe80::1;445;\n"
       "=;wlan0;IPv4;NAS;_smb._tcp;local;NAS.local;192.168.1.5;445;\n",
       {"\\\\nas.local"}},
      {"two hosts in the order found, a trailing dot dropped",
       "=;eth0;IPv4;Archiv;_smb._tcp;local;archiv.local.;10.0.0.2;445;\n"
       "=;eth0;IPv4;NAS;_smb._tcp;local;nas.local;10.0.0.3;445;\n",
       {"\\\\archiv.local", "\\\\nas.local"}},
      {"short, foreign and broken lines",
       "Failed to create client object: Daemon not running\n=;eth0;IPv4;X\n\n"
       "=;eth0;IPv4;Bad;_smb._tcp;local;bad\\\\host;10.0.0.4;445;\n",
       {}},
  };
  for (const Case& c : cases) {
    // Names the case in every failure below, including those of the inner loop.
    SCOPED_TRACE(c.what);
    const std::vector<TKLXSysNetResource> servers = KLXMdnsServersFromBrowserOutput(c.output);
    EXPECT_EQ(Names(servers), c.servers);
    for (const TKLXSysNetResource& r : servers) {
      EXPECT_EQ(r.DisplayType, KLXNetDisplayServer);
      EXPECT_EQ(r.Provider, TKLXSysNetMdnsProvider::ProviderName());
    }
  }
  // The announced name is the comment; the browser writes each byte of a
  // character outside plain letters as a decimal escape.
  const auto named = KLXMdnsServersFromBrowserOutput(
      "=;eth0;IPv4;B\\195\\188ro\\032Server\\.1;_smb._tcp;local;buero.local;10.0.0.9;445;\n");
  // Without exactly one server, named[0] below could read past the end, so the test stops here.
  ASSERT_EQ(named.size(), 1u);
  // \195\188 are the bytes C3 BC, which is "ü" in UTF-8; \032 is decimal 32, a blank; and "\." is
  // a plain dot.
  EXPECT_EQ(StringToUtf8(named[0].Comment), "B\xC3\xBCro Server.1");
}

// Every entry below `container` (nullptr: the top), depth first, with the
// small buffers an enumerator starts with.
void Walk(IKLXSysNetProvider& provider, const TKLXSysNetResource* container, std::vector<std::string>& seen,
          int depth = 0) {
  // A null handle means there is nothing to open below this container, and the walk goes back up.
  void* handle = provider.OpenEnum(KLXNetScopeGlobal, KLXNetTypeAny, 0, container);
  if (!handle) return;
  std::vector<TKLXSysNetResource> entries;
  for (;;) {
    // Both values are set anew on each round because the provider writes to them. 64 bytes is
    // meant to be too small for a real entry, which exercises the path for a larger buffer.
    DWORD count = 0xFFFFFFFF, size = 64;
    std::vector<TKLXSysNetResource> got;
    DWORD result = provider.EnumResource(handle, count, got, size);
    // The provider has put the size it needs into size, so the second call uses that. If it asks
    // for more again, the loop ends.
    if (result == KLXNetMoreData) result = provider.EnumResource(handle, count = 0xFFFFFFFF, got, size);
    if (result != KLXNetNoError) break;
    entries.insert(entries.end(), got.begin(), got.end());
  }
  // Closed before going deeper, so only one handle is open at a time, however deep the network is.
  provider.CloseEnum(handle);
  for (const TKLXSysNetResource& r : entries) {
    // Two blanks per level: a share at depth 2 is listed with four in front.
    seen.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + StringToUtf8(r.RemoteName));
    // The address of r stays good during the recursion because entries is local to this call and
    // no longer changes.
    if (r.Usage & KLXNetUsageContainer) Walk(provider, &r, seen, depth + 1);
  }
}

// A small SMB neighbourhood: one network, one server with one share.
class SmallNet : public IKLXSysNetProvider {
 public:
  // The handle is a list on the heap, made even for a container with nothing below it. Such a list
  // answers "no more items" on the first call.
  void* OpenEnum(DWORD, DWORD, DWORD, const TKLXSysNetResource* container) override {
    auto* list = new std::vector<TKLXSysNetResource>;
    if (!container)
      list->push_back(NetRes(KLXNetDisplayNetwork, KLXNetUsageContainer, u"Netz"));
    else if (container->Provider != u"Fake")
      opened_foreign = true;
    else if (container->RemoteName == u"Netz")
      list->push_back(NetRes(KLXNetDisplayServer, KLXNetUsageContainer, u"\\\\SRV01"));
    else if (container->RemoteName == u"\\\\SRV01")
      list->push_back(NetRes(KLXNetDisplayShare, KLXNetUsageConnectable, u"\\\\SRV01\\daten"));
    return list;
  }
  // Hands over everything in one call, whatever count and buffer were asked for. Clearing the list
  // afterwards makes the next call report the end.
  DWORD EnumResource(void* handle, DWORD& count, std::vector<TKLXSysNetResource>& entries, DWORD&) override {
    auto* list = static_cast<std::vector<TKLXSysNetResource>*>(handle);
    count = static_cast<DWORD>(list->size());
    if (list->empty()) return KLXNetNoMoreItems;
    entries.insert(entries.end(), list->begin(), list->end());
    list->clear();
    return KLXNetNoError;
  }
  // The cast back to the real type is required, as deleting a void pointer is undefined. Each
  // handle is to be closed exactly once.
  void CloseEnum(void* handle) override { delete static_cast<std::vector<TKLXSysNetResource>*>(handle); }
  // Set when a container of another provider is opened here, which the merged provider must
  // prevent.
  bool opened_foreign = false;
};

TEST(KLXSysNetMerged, AnnouncedServersStandBesideTheNeighbourhood) {
  SmallNet smb;
  int browsed = 0;
  // Takes the place of the avahi browser: it counts its runs and announces one server.
  TKLXSysNetMdnsProvider mdns([&] {
    ++browsed;
    return std::string("=;eth0;IPv4;NAS;_smb._tcp;local;nas.local;10.0.0.3;445;\n");
  });
  // The merged provider gets the addresses of two local objects, so both are declared before it
  // and outlive it.
  TKLXSysNetMergedProvider merged(&smb, &mdns, TKLXSysNetMdnsProvider::ProviderName());
  std::vector<std::string> seen;
  Walk(merged, nullptr, seen);
  // The announced server stands at the top level, after the whole neighbourhood, and not inside
  // "Netz".
  EXPECT_EQ(seen, (std::vector<std::string>{"Netz", "  \\\\SRV01", "    \\\\SRV01\\daten", "\\\\nas.local"}));
  // The walk calls EnumResource several times and opens several containers, but the browser must
  // not run again for any of them.
  EXPECT_EQ(browsed, 1) << "the browser runs once per search";
  EXPECT_FALSE(smb.opened_foreign) << "an announced server is not asked of the other provider";

  // Nothing announced: the neighbourhood alone.
  TKLXSysNetMdnsProvider silent([] { return std::string(); });
  TKLXSysNetMergedProvider alone(&smb, &silent, TKLXSysNetMdnsProvider::ProviderName());
  // Walk only appends, so the names from the first search have to go first.
  seen.clear();
  Walk(alone, nullptr, seen);
  // The network, its server and its share.
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
