// The avahi browser's parsable listing of SMB servers, whose names and host
// names come from announcements on the local network.
#include <string>

#include "fuzz/FuzzSupport.h"
#include "klx/controls/KLXSysNetMdns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string output(reinterpret_cast<const char*>(data), size);
  for (const TKLXSysNetResource& server : KLXMdnsServersFromBrowserOutput(output))
    if (server.RemoteName.size() < 3) __builtin_trap();  // always "\\" and a host
  return 0;
}
