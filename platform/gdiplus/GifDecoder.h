// GIF pictures, read by their block structure with giflib: every image of
// the file becomes a frame with its place on the logical screen, its delay
// and its disposal method, and with the whole screen as it looks once the
// frame is drawn over what the earlier frames left (after their disposal).
//
// Corrupt data raises EInvalidGraphic. A file cut short after complete
// frames keeps those frames. Pictures larger than the decoder accepts
// (kMaxGifPixels over all frames) raise EInvalidGraphic too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/Surface.h"

struct TGifFrame {
  int left = 0, top = 0, width = 0, height = 0;  // as the image descriptor gives them
  int delay = 0;      // hundredths of a second
  int disposal = 0;   // 0 none, 1 keep, 2 restore to background, 3 restore to previous
  TSurface screen;    // the logical screen after this frame, straight 0xAARRGGBB
};

struct TGifPicture {
  int screenWidth = 0, screenHeight = 0;
  std::vector<TGifFrame> frames;
};

inline constexpr std::int64_t kMaxGifPixels = std::int64_t{1} << 24;

bool IsGifData(const void* data, std::size_t size);
TGifPicture DecodeGif(const void* data, std::size_t size);
