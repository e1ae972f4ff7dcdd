// Resources the program carries: blocks of bytes kept under a type and a name
// (or a number), registered by the units that own them before they are looked
// up. Modules here are the program itself; any module handle finds the
// program's resources.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinDef.h"

inline constexpr int RT_BITMAP = 2;
inline constexpr int RT_RCDATA = 10;

ORV_DECLARE_EXCEPTION(EResNotFound, Exception);

// Names compare without regard to case; a number is kept as "#<number>".
// The bytes are not copied: they must stay for the life of the process.
void RegisterResource(int Type, const String& Name, std::span<const std::uint8_t> Data);
void RegisterResource(int Type, int Id, std::span<const std::uint8_t> Data);
// A resource made when it is first looked up, for those that take a while to
// make and are seldom needed. Make gives the bytes, which must stay for the
// life of the process (an empty span: there is no such resource); it runs
// once, on the thread that asks first.
void RegisterResourceMaker(int Type, const String& Name, std::function<std::span<const std::uint8_t>()> Make);
void UnregisterResource(int Type, const String& Name);
// The bytes of a resource, or an empty span when there is none.
std::span<const std::uint8_t> FindResourceData(HMODULE Module, int Type, const String& Name);
std::span<const std::uint8_t> FindResourceData(HMODULE Module, int Type, int Id);

// A read-only stream over a resource; EResNotFound when there is none.
class TResourceStream : public TCustomMemoryStream {
  ORV_CLASS(TResourceStream, TCustomMemoryStream)

 public:
  TResourceStream(HMODULE Module, const String& Name, int Type);
  TResourceStream(HMODULE Module, int Id, int Type);
  // Raises EStreamError: resources cannot be written.
  Integer Write(const void* Buffer, Integer Count) override;

 private:
  void Open(std::span<const std::uint8_t> Data, const String& Name);
};

// The module handle of the program.
HMODULE MainInstance();
