// Another program's selection as the clipboard reads it: the X server's
// replies to the reads of the transfer property, each in a buffer of exactly
// the size its length field gives (as the X library hands it over), so that
// a read past a reply's end is caught. The first byte is the read's limit
// (in 16-byte units); then come the replies, the holder's answer first and
// each step after it, each as: type (1 byte: none, the type asked for, INCR,
// another), format (1 byte), the item count the reply states (4 bytes), the
// words the reply holds (1 byte) and their bytes. The data read is checked
// against a model that counts each reply's value item by item.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win/SdlX11Transfer.h"

namespace {

using namespace orv::detail;

constexpr xcb_atom_t kTarget = 300, kIncr = 301, kOther = 302;

struct TInput {
  const std::uint8_t* at;
  std::size_t left;
  std::uint8_t Byte() {
    if (!left) return 0;
    --left;
    return *at++;
  }
};

// A reply as the server sends it; its value is what the model says it holds.
struct TReply {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::vector<std::uint8_t> value;
  const xcb_get_property_reply_t& Get() const { return *reinterpret_cast<const xcb_get_property_reply_t*>(bytes.get()); }
};

TReply NextReply(TInput& in) {
  xcb_get_property_reply_t head{};
  static constexpr xcb_atom_t kTypes[] = {XCB_NONE, kTarget, kIncr, kOther};
  head.response_type = 1;
  head.type = kTypes[in.Byte() % 4];
  head.format = in.Byte();
  for (int i = 0; i < 4; ++i) head.value_len |= std::uint32_t{in.Byte()} << (8 * i);
  head.length = in.Byte();
  const std::size_t body = std::size_t{head.length} * 4;
  TReply reply;
  reply.bytes = std::make_unique<std::uint8_t[]>(sizeof head + body);
  std::memcpy(reply.bytes.get(), &head, sizeof head);
  for (std::size_t i = 0; i < body; ++i) reply.bytes[sizeof head + i] = in.Byte();
  // Item by item, as long as a whole item is within the reply.
  const std::size_t unit = head.format == 8 ? 1 : head.format == 16 ? 2 : head.format == 32 ? 4 : 0;
  for (std::uint32_t item = 0; unit && item < head.value_len && (item + 1) * unit <= body; ++item)
    reply.value.insert(reply.value.end(), &reply.bytes[sizeof head + item * unit],
                       &reply.bytes[sizeof head + (item + 1) * unit]);
  return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TInput in{data, size};
  const std::size_t limit = std::size_t{in.Byte()} * 16;
  TX11Receive receive(kTarget, kIncr, limit);
  std::vector<std::uint8_t> expected;
  bool stepwise = false;
  for (bool first = true; in.left > 0; first = false) {
    const TReply reply = NextReply(in);
    const xcb_get_property_reply_t& r = reply.Get();
    const std::span<const std::uint8_t> value = X11PropertyValue(r);
    if (!std::equal(value.begin(), value.end(), reply.value.begin(), reply.value.end())) std::abort();
    const TX11Received got = first ? receive.Answer(r) : receive.Step(r);
    // What the model expects of this reply.
    TX11Received want = TX11Received::More;
    if (r.type == XCB_NONE) {
      want = TX11Received::Failed;
    } else if (first && r.type == kIncr) {
      std::uint32_t announced = 0;
      if (r.format == 32 && reply.value.size() >= 4) std::memcpy(&announced, reply.value.data(), 4);
      want = announced > limit ? TX11Received::Failed : TX11Received::More;
      stepwise = want == TX11Received::More;
      if (stepwise && receive.Announced() != announced) std::abort();
    } else if (!first && reply.value.empty()) {
      want = TX11Received::Done;
    } else if (r.type != kTarget) {
      want = TX11Received::Refused;
    } else if (expected.size() + reply.value.size() > limit) {
      want = TX11Received::Failed;
    } else {
      expected.insert(expected.end(), reply.value.begin(), reply.value.end());
      want = first ? TX11Received::Done : TX11Received::More;
    }
    if (got != want || receive.Stepwise() != stepwise) std::abort();
    if (receive.Data() != expected || receive.Data().size() > limit) std::abort();
    if (got != TX11Received::More) break;
  }
  return 0;
}
