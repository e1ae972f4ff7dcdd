// The table of the program's resources.
#include "platform/classes/Resources.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::mutex gLock;
std::map<std::pair<int, String>, std::span<const std::uint8_t>>& Table() {
  // Lives as long as the process: resources are registered once and never freed.
  static auto* table = new std::map<std::pair<int, String>, std::span<const std::uint8_t>>;
  return *table;
}

String Key(const String& name) { return UpperCase(name); }
String Key(int id) { return u"#" + IntToStr(id); }

}  // namespace

ORV_CLASS_IMPL(TResourceStream, TCustomMemoryStream)

void RegisterResource(int Type, const String& Name, std::span<const std::uint8_t> Data) {
  std::lock_guard<std::mutex> lock(gLock);
  Table()[{Type, Key(Name)}] = Data;
}
void RegisterResource(int Type, int Id, std::span<const std::uint8_t> Data) {
  std::lock_guard<std::mutex> lock(gLock);
  Table()[{Type, Key(Id)}] = Data;
}
void UnregisterResource(int Type, const String& Name) {
  std::lock_guard<std::mutex> lock(gLock);
  Table().erase({Type, Key(Name)});
}

namespace {
std::span<const std::uint8_t> Find(int Type, const String& key) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = Table().find({Type, key});
  return it == Table().end() ? std::span<const std::uint8_t>() : it->second;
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
