// What a reader of another program's selection makes of the X server's
// replies, apart from the connection: the value a GetProperty reply holds,
// and the data of one read, sent whole or in steps (the INCR protocol of the
// X clipboard conventions). What another program puts into a property is
// untrusted: a reply is never read past its end, and a transfer stops at a
// limit however much its holder announces or sends.
#pragma once
#include <xcb/xproto.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orv::detail {

// The value of a GetProperty reply: `value_len` items of `format` bits each
// (8, 16 or 32; another format holds nothing), counted once in bytes, and
// never more than the words the reply's length says follow its fixed part.
std::span<const std::uint8_t> X11PropertyValue(const xcb_get_property_reply_t& AReply);

enum class TX11Received {
  More,     // an incremental transfer goes on
  Done,     // the data came whole
  Refused,  // the holder sent data of another type than asked for
  Failed,   // the property was gone, or the data went beyond the limit
};

// One read of a selection's data of type `target`: fed the holder's answer
// (the property its SelectionNotify named), then, where that announced an
// incremental transfer, each step it puts into the property.
class TX11Receive {
 public:
  TX11Receive(xcb_atom_t ATarget, xcb_atom_t AIncr, std::size_t ALimit)
      : FTarget(ATarget), FIncr(AIncr), FLimit(ALimit) {}

  TX11Received Answer(const xcb_get_property_reply_t& AReply);
  TX11Received Step(const xcb_get_property_reply_t& AReply);

  // Whether the answer announced an incremental transfer.
  bool Stepwise() const { return FStepwise; }
  // The size the holder announced for it (a lower bound; 0 where it gave none).
  std::uint32_t Announced() const { return FAnnounced; }
  std::vector<std::uint8_t>& Data() { return FData; }

 private:
  xcb_atom_t FTarget;
  xcb_atom_t FIncr;
  std::size_t FLimit;
  bool FStepwise = false;
  std::uint32_t FAnnounced = 0;
  std::vector<std::uint8_t> FData;
};

}  // namespace orv::detail
