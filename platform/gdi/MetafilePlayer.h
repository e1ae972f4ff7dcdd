// Metafile files read and drawn: enhanced metafiles and Windows metafiles
// (with or without the placeable header) are played record by record through
// this layer's own drawing calls, the picture's frame stretched into a
// rectangle of the target context.
//
// The bytes are untrusted: every record is checked against the data before a
// field of it is read, a record that does not fit ends the playback, counts
// and sizes are taken only as far as the record holds them, and the state the
// records build (objects, saved states, palettes, brush patterns) is bounded.
// Records this player does not draw (comments, escapes) are passed over;
// comments that carry records of the extended language are played by
// EmfPlusPlayer (EmfPlus.h), which then stands for the plain records beside
// them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gdi/GdiTypes.h"

namespace orv {

enum class TMetafileKind { None, Enhanced, Windows };

struct TMetafileFrame {
  TMetafileKind kind = TMetafileKind::None;
  RECT frame{};  // the picture's area in 0.01 mm, never empty for a metafile
};

// The kind and frame of a picture file's bytes; kind None when they are not
// a metafile or its header is damaged.
TMetafileFrame ReadMetafileFrame(const std::uint8_t* data, std::size_t size);

// Draws the picture with its frame stretched into `dest` (logical
// coordinates of `hdc`), clipped to `dest`. The context's objects, colours
// and clip are as before afterwards. False when the bytes are no metafile.
bool PlayMetafile(HDC hdc, const std::uint8_t* data, std::size_t size, const RECT& dest);

}  // namespace orv
