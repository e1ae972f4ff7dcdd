// The records of the extended drawing language an enhanced metafile carries
// in its comments (anti-aliased shapes, gradients, alpha, text, images),
// played by cairo into the pixels of the target context. MetafilePlayer hands
// every such comment here; while these records play, the plain records beside
// them are the same picture for readers without them and are passed over,
// except those after a request for the plain context, which belong to it.
//
// The bytes are untrusted: every count and size is checked against the record
// before it is read, an object is at most as large as the file, and pictures
// and stacks are bounded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gdi/GdiTypes.h"

namespace orv::detail {

class EmfPlusPlayer {
 public:
  // `toTarget` maps the picture's reference device pixels to logical
  // coordinates of `hdc` (x' = a x + c y + e, y' = b x + d y + f); `fileSize`
  // bounds an object put together from several records.
  EmfPlusPlayer(HDC hdc, const double (&toTarget)[6], std::size_t fileSize);
  ~EmfPlusPlayer();
  EmfPlusPlayer(const EmfPlusPlayer&) = delete;
  EmfPlusPlayer& operator=(const EmfPlusPlayer&) = delete;

  // The records of one comment, after its signature.
  void Play(const std::uint8_t* data, std::size_t size);
  // Whether the plain records are drawn: before the extended header, after
  // its end, after a request for the plain context, and always when the
  // target has no pixels to draw the extended records on.
  bool DrawsPlainRecords() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The signature that starts a comment of extended records.
constexpr std::uint32_t kEmfPlusSignature = 0x2B464D45;  // "EMF+"

}  // namespace orv::detail
