// GUIDs and interface queries.
#include "platform/classes/Interfaces.h"

#include <cstdio>

#include "platform/classes/Components.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Objects.h"

namespace {

// Returns 0 to 15, or -1 for a character that is no hex digit.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

TGUID StringToGUID(std::u16string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  constexpr std::size_t kLength = 38;
  auto fail = [&]() -> TGUID { throw EConvertError(u"'" + String(text) + u"' ist kein gültiger GUID-Wert"); };
  // The length is tested first, so front and back are not called on empty text and the indexing
  // below stays inside the 38 characters.
  if (text.size() != kLength || text.front() != u'{' || text.back() != u'}') return fail();
  std::uint8_t bytes[16];
  std::size_t pos = 1;
  int n = 0;
  // Group sizes are in bytes, two digits each. Starting at 1, the first group ends with pos at 9,
  // where a hyphen must stand; the last ends at 37, the closing brace.
  for (int group : {4, 2, 2, 2, 6}) {
    for (int i = 0; i < group; ++i, pos += 2) {
      const int hi = HexDigit(text[pos]), lo = HexDigit(text[pos + 1]);
      if (hi < 0 || lo < 0) return fail();
      bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    if (text[pos] != (n == 16 ? u'}' : u'-')) return fail();
    ++pos;
  }
  TGUID g;
  // The digits are read high byte first, so "0068598D" becomes 0x0068598D whatever the machine's
  // byte order.
  g.D1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
  g.D2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.D3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.D4[i] = bytes[8 + i];
  return g;
}

TGUID StringToGUID(std::string_view text) { return StringToGUID(Utf8ToString(text)); }

String GUIDToString(const TGUID& g) {
  // The text takes 38 characters plus the terminating zero. Letters come out in upper case.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return Utf8ToString(buf);
}

bool IsEqualGUID(const TGUID& a, const TGUID& b) { return a == b; }

const TGUID& IInterface::IID() {
  static const TGUID guid = StringToGUID(std::string_view("{00000000-0000-0000-C000-000000000046}"));
  return guid;
}

// Success needs both S_OK and a non-null result. obj may be null when only the answer matters;
// otherwise it is set to null on failure.
bool Supports(IInterface* instance, const TGUID& iid, void** obj) {
  void* result = nullptr;
  const bool ok = instance && instance->QueryInterface(iid, &result) == S_OK && result;
  if (obj) *obj = ok ? result : nullptr;
  return ok;
}

// A null instance fails both casts and ends as false.
bool Supports(TObject* instance, const TGUID& iid, void** obj) {
  // A component that implements further interfaces holds several IInterface
  // bases; its own one answers for all of them.
  if (auto* component = dynamic_cast<TComponent*>(instance)) return Supports(static_cast<IInterface*>(component), iid, obj);
  return Supports(dynamic_cast<IInterface*>(instance), iid, obj);
}

bool Supports(TObject* instance, const TGUID& iid) { return Supports(instance, iid, nullptr); }
