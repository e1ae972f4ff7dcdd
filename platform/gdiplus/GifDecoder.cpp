// GIF frames through giflib's record interface, so that every image
// descriptor is checked before its pixels are read.
#include "platform/gdiplus/GifDecoder.h"

#include <gif_lib.h>

#include <cstring>

#include "platform/rtl/Exceptions.h"

namespace {

// Decodes GIF bytes held in memory into fully composed frames. DecodeGif opens giflib on a Source,
// whose position advances as Read serves bytes, and walks the records: a graphic control extension
// fills gcb, and the next image uses it. ReadRaster fetches that image's colour indices, which are
// painted onto canvas; a copy of canvas becomes the frame's screen, and the disposal method then
// prepares canvas for the next frame. Fail throws at once, while a read error inside the loop ends
// it and keeps the frames already finished.
struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
};

// Serves at most what is left: pos never passes size, so the subtraction cannot wrap, and at the
// end of the data the result is 0, which giflib treats as a failed read.
int Read(GifFileType* gif, GifByteType* buffer, int count) {
  auto* s = static_cast<Source*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), s->size - s->pos);
  std::memcpy(buffer, s->data + s->pos, n);
  s->pos += n;
  return static_cast<int>(n);
}

[[noreturn]] void Fail(const char16_t* what) { throw EInvalidGraphic(String(u"GIF: ") + what); }

struct Closer {
  GifFileType* gif;
  ~Closer() {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Reads the rows of the current image, in interlaced order when it is.
bool ReadRaster(GifFileType* gif, int w, int h, std::vector<GifPixelType>& raster) {
  raster.assign(static_cast<std::size_t>(w) * h, 0);
  if (raster.empty()) {
    // An image without pixels: pass over its data blocks.
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return false;
    // A null block marks the end of the image data; stopping earlier would leave giflib in the
    // middle of the image instead of at the next record.
    while (block)
      if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
    return true;
  }
  if (gif->Image.Interlace) {
    // Rows arrive in four passes. With h = 10 they are 0, 8, then 4, then 2, 6, then 1, 3, 5, 7,
    // 9.
    static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < h; y += kStep[pass])
        if (DGifGetLine(gif, &raster[static_cast<std::size_t>(y) * w], w) != GIF_OK) return false;
    return true;
  }
  for (int y = 0; y < h; ++y)
    if (DGifGetLine(gif, &raster[static_cast<std::size_t>(y) * w], w) != GIF_OK) return false;
  return true;
}

}  // namespace

bool IsGifData(const void* data, std::size_t size) {
  return data && size >= 6 && std::memcmp(data, "GIF8", 4) == 0;
}

TGifPicture DecodeGif(const void* data, std::size_t size) {
  if (!IsGifData(data, size)) Fail(u"no GIF signature");
  Source src{static_cast<const std::uint8_t*>(data), size};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, Read, &error);
  if (!gif) Fail(u"unreadable header");
  Closer closer{gif};
  TGifPicture pic;
  pic.screenWidth = gif->SWidth;
  pic.screenHeight = gif->SHeight;
  const std::int64_t screenPixels = std::int64_t{pic.screenWidth} * pic.screenHeight;
  if (screenPixels <= 0) Fail(u"empty logical screen");
  if (screenPixels > kMaxGifPixels) Fail(u"picture too large");

  // The screen is taken once the first frame's pixels have been read: a short
  // header claiming a large screen costs nothing before it shows a frame.
  TSurface canvas;
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  std::vector<GifPixelType> raster;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  do {
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
      // ext[0] is the block's length, and its data starts at ext + 1.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
          ext = nullptr;
          // Clearing ext ends this loop, and the changed type ends the outer one.
          type = TERMINATE_RECORD_TYPE;
        }
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) break;
      const GifImageDesc& d = gif->Image;
      const std::int64_t framePixels = std::int64_t{d.Width} * d.Height;
      if (framePixels > kMaxGifPixels) Fail(u"frame too large");
      // Each frame stores a whole screen, however small its image. A 1024 by 1024 screen has 2^20
      // pixels, so 16 frames fit and the 17th is refused.
      if (screenPixels * static_cast<std::int64_t>(pic.frames.size() + 1) > kMaxGifPixels) Fail(u"too many frames");
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      if (!map) Fail(u"frame without colour table");
      if (!ReadRaster(gif, d.Width, d.Height, raster)) break;
      if (pic.frames.empty()) canvas = TSurface(pic.screenWidth, pic.screenHeight, 0);

      TGifFrame frame;
      frame.left = d.Left;
      frame.top = d.Top;
      frame.width = d.Width;
      frame.height = d.Height;
      frame.delay = gcb.DelayTime;
      frame.disposal = gcb.DisposalMode <= DISPOSE_PREVIOUS ? gcb.DisposalMode : 0;
      const TSurface before = frame.disposal == DISPOSE_PREVIOUS ? canvas : TSurface();
      // Clips the image to the screen, since its descriptor may reach outside. On a screen 100
      // wide, an image at left 90 with width 20 gives x0 = 90 and x1 = 100, reading in[0] to
      // in[9].
      const int x0 = std::max(0, d.Left), y0 = std::max(0, d.Top);
      const int x1 = std::min(pic.screenWidth, d.Left + d.Width), y1 = std::min(pic.screenHeight, d.Top + d.Height);
      for (int y = y0; y < y1 && x0 < x1; ++y) {
        std::uint32_t* row = canvas.Row(y);
        const GifPixelType* in = &raster[static_cast<std::size_t>(y - d.Top) * d.Width];
        for (int x = x0; x < x1; ++x) {
          const int index = in[x - d.Left];
          // Skipped pixels keep what earlier frames left on canvas.
          if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          row[x] = 0xFF000000u | (std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) | c.Blue;
        }
      }
      frame.screen = canvas;
      pic.frames.push_back(std::move(frame));
      // What the next frame starts from.
      if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
        for (int y = y0; y < y1 && x0 < x1; ++y) std::fill(canvas.Row(y) + x0, canvas.Row(y) + x1, 0u);
      } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
        canvas = before;
      }
      // The control block applies to one image. Zero is a valid colour index, so a cleared block
      // must have its transparent colour set to none explicitly.
      gcb = GraphicsControlBlock{};
      gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    }
  } while (type != TERMINATE_RECORD_TYPE);
  if (pic.frames.empty()) Fail(u"no complete frame");
  return pic;
}
