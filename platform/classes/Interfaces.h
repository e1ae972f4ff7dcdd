// Interfaces identified by GUID, as the component libraries query them:
// an interface is an abstract struct deriving from IInterface that names its
// GUID with ORV_INTERFACE; a class implements it by inheriting from it and
// answering QueryInterface for it (ORV_QUERY_INTERFACES helps).
//
// A class that is not a component and implements several interfaces derives
// from IInterface once (Supports finds it by a cast).
//
// Reference counting has no effect on lifetime here: components belong to
// their owner, and _AddRef/_Release of the classes in this library answer -1.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/rtl/RtlString.h"

class TObject;

struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};

  friend bool operator==(const TGUID&, const TGUID&) = default;
  friend auto operator<=>(const TGUID&, const TGUID&) = default;
};

// "{0068598D-C5C6-488F-8E00-D813525C9163}" (braces required, hex digits of either case).
// Raises EConvertError for any other text.
TGUID StringToGUID(std::u16string_view text);
// The same from 8-bit text, for GUID constants in code.
TGUID StringToGUID(std::string_view text);
String GUIDToString(const TGUID& guid);
bool IsEqualGUID(const TGUID& a, const TGUID& b);

constexpr long E_NOINTERFACE = static_cast<long>(0x80004002L);
constexpr long S_OK = 0;

struct IInterface {
  virtual long QueryInterface(const TGUID& iid, void** obj) = 0;
  virtual int _AddRef() = 0;
  virtual int _Release() = 0;
  static const TGUID& IID();

 protected:
  ~IInterface() = default;
};
using IUnknown = IInterface;

// Names the GUID of an interface struct: ORV_INTERFACE("{0068598D-C5C6-488F-8E00-D813525C9163}")
#define ORV_INTERFACE(guidText)                               \
 public:                                                      \
  static const TGUID& IID() {                                 \
    static const TGUID guid = ::StringToGUID(std::string_view(guidText)); \
    return guid;                                              \
  }

namespace orv::detail {
template <typename Self, typename... Is>
bool QueryInterfaces(Self* self, const TGUID& iid, void** obj) {
  bool found = false;
  ((!found && iid == Is::IID() ? (*obj = static_cast<Is*>(self), found = true) : false), ...);
  return found;
}
}  // namespace orv::detail

// Answers the listed interfaces of `this`; the caller falls back to its parent:
//   long QueryInterface(const TGUID& iid, void** obj) override {
//     if (ORV_QUERY_INTERFACES(iid, obj, IKLXBackground)) return S_OK;
//     return inherited::QueryInterface(iid, obj);
//   }
#define ORV_QUERY_INTERFACES(iid, obj, ...) \
  ::orv::detail::QueryInterfaces<std::remove_pointer_t<decltype(this)>, __VA_ARGS__>(this, iid, obj)

// The object's interface `iid` into `obj`; false (and `obj` null) when the object
// is null or does not implement it.
bool Supports(TObject* instance, const TGUID& iid, void** obj);
bool Supports(IInterface* instance, const TGUID& iid, void** obj);
bool Supports(TObject* instance, const TGUID& iid);

template <typename I>
bool Supports(TObject* instance, I*& obj) {
  void* p = nullptr;
  const bool ok = Supports(instance, I::IID(), &p);
  obj = static_cast<I*>(p);
  return ok;
}
template <typename I>
I* QueryInterfaceOf(TObject* instance) {
  I* obj = nullptr;
  Supports(instance, obj);
  return obj;
}
