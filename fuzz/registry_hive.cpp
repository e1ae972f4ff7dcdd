// The registry's hive file as the registry reads it: the input is the current
// user's hive. The keys are walked through TRegistry (names, values of every
// type), and a value is written, which stores the whole hive again.
#include <algorithm>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/os/Registry.h"
#include "platform/rtl/Exceptions.h"

namespace {

// A bound on the keys looked at per input; the hive itself is read whole.
constexpr std::size_t kKeysVisited = 256;

void ReadValues(TRegistry& reg) {
  for (const String& name : reg.ValueNames()) {
    switch (reg.GetDataType(name)) {
      case rdString:
      case rdExpandString:
        reg.ReadString(name);
        break;
      case rdInteger:
        reg.ReadInteger(name);
        break;
      default: {
        std::vector<BYTE> buffer(static_cast<std::size_t>(std::max(reg.GetDataSize(name), 0)));
        reg.ReadBinaryData(name, buffer.data(), static_cast<int>(buffer.size()));
      }
    }
  }
}

void WalkKeys() {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  std::vector<String> pending{String()};
  for (std::size_t visited = 0; visited < pending.size() && visited < kKeysVisited; ++visited) {
    const String path = pending[visited];
    if (!reg.OpenKeyReadOnly(path.empty() ? String(u"\\") : path)) continue;
    ReadValues(reg);
    for (const String& name : reg.KeyNames()) pending.push_back(path + u"\\" + name);
    reg.CloseKey();
  }
}

void WriteValue() {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  if (reg.OpenKey(u"Software\\Fuzz", true)) reg.WriteString(u"Value", u"written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string hive = orv::fuzz::TempPath("registry/user.reg");
  orv::fuzz::WriteInputFile(hive, data, size);
  try {
    WalkKeys();
  } catch (const Exception&) {
  }
  try {
    WriteValue();
  } catch (const Exception&) {
  }
  return 0;
}
