// The table of the program's resources.
#include "platform/classes/Resources.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtils.h"

namespace {

using TKey = std::pair<int, String>;
using TMaker = std::function<std::span<const std::uint8_t>()>;

std::mutex gLock;
// Held while a resource is made: one maker at a time, which may look up
// other resources.
std::recursive_mutex gMaking;
std::map<TKey, std::span<const std::uint8_t>>& Table() {
  // Lives as long as the process: resources are registered once and never freed.
  static auto* table = new std::map<TKey, std::span<const std::uint8_t>>;
  return *table;
}
// The resources not made yet.
std::map<TKey, TMaker>& Makers() {
  static auto* makers = new std::map<TKey, TMaker>;
  return *makers;
}

String Key(const String& name) { return UpperCase(name); }
String Key(int id) { return u"#" + IntToStr(id); }

}  // namespace

ORV_CLASS_IMPL(TResourceStream, TCustomMemoryStream)

void RegisterResource(int Type, const String& Name, std::span<const std::uint8_t> Data) {
  std::lock_guard<std::mutex> lock(gLock);
  Makers().erase({Type, Key(Name)});
  Table()[{Type, Key(Name)}] = Data;
}
void RegisterResource(int Type, int Id, std::span<const std::uint8_t> Data) {
  std::lock_guard<std::mutex> lock(gLock);
  Makers().erase({Type, Key(Id)});
  Table()[{Type, Key(Id)}] = Data;
}
void RegisterResourceMaker(int Type, const String& Name, std::function<std::span<const std::uint8_t>()> Make) {
  std::lock_guard<std::mutex> lock(gLock);
  Table().erase({Type, Key(Name)});
  Makers()[{Type, Key(Name)}] = std::move(Make);
}
void UnregisterResource(int Type, const String& Name) {
  std::lock_guard<std::mutex> lock(gLock);
  Makers().erase({Type, Key(Name)});
  Table().erase({Type, Key(Name)});
}

namespace {
// The bytes under Type and key; nullptr when there is no such resource (a
// resource not made yet is made).
const std::span<const std::uint8_t>* Known(int Type, const String& key, bool& toMake) {
  const auto it = Table().find({Type, key});
  toMake = it == Table().end() && Makers().count({Type, key}) != 0;
  return it == Table().end() ? nullptr : &it->second;
}

std::span<const std::uint8_t> Find(int Type, const String& key) {
  bool toMake = false;
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (const auto* data = Known(Type, key, toMake)) return *data;
    if (!toMake) return {};
  }
  const std::lock_guard<std::recursive_mutex> making(gMaking);
  TMaker make;
  {
    // Another thread may have made it meanwhile.
    std::lock_guard<std::mutex> lock(gLock);
    if (const auto* data = Known(Type, key, toMake)) return *data;
    if (!toMake) return {};
    make = Makers()[{Type, key}];
  }
  const std::span<const std::uint8_t> data = make();
  std::lock_guard<std::mutex> lock(gLock);
  // Registered or unregistered while it was made: that stands.
  const auto maker = Makers().find({Type, key});
  if (maker == Makers().end()) {
    const auto it = Table().find({Type, key});
    return it == Table().end() ? std::span<const std::uint8_t>() : it->second;
  }
  Makers().erase(maker);
  if (!data.empty()) Table()[{Type, key}] = data;
  return data;
}
}  // namespace

std::span<const std::uint8_t> FindResourceData(HMODULE, int Type, const String& Name) { return Find(Type, Key(Name)); }
std::span<const std::uint8_t> FindResourceData(HMODULE, int Type, int Id) { return Find(Type, Key(Id)); }

TResourceStream::TResourceStream(HMODULE Module, const String& Name, int Type) {
  Open(FindResourceData(Module, Type, Name), Name);
}
TResourceStream::TResourceStream(HMODULE Module, int Id, int Type) {
  Open(FindResourceData(Module, Type, Id), Key(Id));
}
void TResourceStream::Open(std::span<const std::uint8_t> Data, const String& Name) {
  if (Data.data() == nullptr) throw EResNotFound(u"Ressource " + Name + u" wurde nicht gefunden");
  SetPointer(const_cast<std::uint8_t*>(Data.data()), static_cast<Int64>(Data.size()));
}
Integer TResourceStream::Write(const void*, Integer) { throw EStreamError(SCantWriteResourceStreamError); }

HMODULE MainInstance() { return nullptr; }
