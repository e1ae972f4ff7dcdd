#include "platform/win/SdlX11Transfer.h"

#include <algorithm>
#include <cstring>

namespace orv::detail {

std::span<const std::uint8_t> X11PropertyValue(const xcb_get_property_reply_t& AReply) {
  std::uint64_t unit = 0;
  switch (AReply.format) {
    case 8: unit = 1; break;
    case 16: unit = 2; break;
    case 32: unit = 4; break;
    default: return {};
  }
  // The value follows the reply's fixed part; the reply holds `length`
  // words beyond it.
  const std::uint64_t held = std::uint64_t{AReply.length} * 4;
  const std::uint64_t size = std::min(std::uint64_t{AReply.value_len} * unit, held);
  return {reinterpret_cast<const std::uint8_t*>(&AReply + 1), static_cast<std::size_t>(size)};
}

TX11Received TX11Receive::Answer(const xcb_get_property_reply_t& AReply) {
  if (AReply.type == XCB_NONE) return TX11Received::Failed;
  const std::span<const std::uint8_t> value = X11PropertyValue(AReply);
  if (AReply.type == FIncr) {
    // The size announced: one 32-bit integer. The deletion of the property
    // asks for the first step.
    if (AReply.format == 32 && value.size() >= sizeof FAnnounced)
      std::memcpy(&FAnnounced, value.data(), sizeof FAnnounced);
    if (FAnnounced > FLimit) return TX11Received::Failed;
    FStepwise = true;
    return TX11Received::More;
  }
  // Data of another kind than asked for (a picture sent for text) is none of it.
  if (AReply.type != FTarget) return TX11Received::Refused;
  if (value.size() > FLimit) return TX11Received::Failed;
  FData.assign(value.begin(), value.end());
  return TX11Received::Done;
}

TX11Received TX11Receive::Step(const xcb_get_property_reply_t& AReply) {
  if (AReply.type == XCB_NONE) return TX11Received::Failed;
  const std::span<const std::uint8_t> value = X11PropertyValue(AReply);
  // The last step is empty.
  if (value.empty()) return TX11Received::Done;
  if (AReply.type != FTarget) return TX11Received::Refused;
  if (value.size() > FLimit - FData.size()) return TX11Received::Failed;
  FData.insert(FData.end(), value.begin(), value.end());
  return TX11Received::More;
}

}  // namespace orv::detail
