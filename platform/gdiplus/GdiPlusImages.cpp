// Images and bitmaps: decoding (PNG, JPEG and BMP through the platform's
// codecs, ICO through the platform's icon picture, GIF through the GIF
// decoder, EMF and WMF played at the screen's resolution), saving (PNG, JPEG and BMP through the platform's codecs, GIF and
// TIFF through the image encoders), pixels, and the image attributes that adjust colours.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/MetafilePlayer.h"
#include "platform/gdiplus/GdiPlusInternal.h"
#include "platform/gdiplus/GifDecoder.h"
#include "platform/gdiplus/ImageEncoders.h"
#include "platform/gdiplus/TiffDecoder.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Icon.h"

using namespace orv::gdip;

namespace {

// Bitmaps of their own beyond this many pixels are refused.
constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;

// An icon file starts with a zero word and the word 1, low byte first; a cursor has 2 there and is
// not taken. The length test comes first so that short data is not read past its end.
bool IsIcon(const std::uint8_t* d, std::size_t n) { return n >= 6 && d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0; }

// Works in place and must run once for a picture: a half-transparent channel of 255 becomes about
// 128, and a second pass would halve it again. Without alpha, setting the top byte is enough,
// since opaque colours are their own premultiplied form.
void Premultiplied(TSurface& s, bool keepAlpha) {
  for (std::uint32_t& p : s.pixels) p = keepAlpha ? Premultiply(p) : (p | 0xFF000000u);
}

// The order of the tests counts: a palette wins over alpha, and a palette of 2 bits is reported as
// 8. Grey pictures of 8 bits without palette or alpha fall through to 24 bits. The format
// describes the source; the pixels are held in 32 bits regardless.
PixelFormat FormatOfDecoded(const TDecodedImage& d) {
  if (!d.palette.empty() && d.bitsPerPixel <= 8)
    return d.bitsPerPixel == 1 ? PixelFormat1bppIndexed : d.bitsPerPixel == 4 ? PixelFormat4bppIndexed
                                                                              : PixelFormat8bppIndexed;
  if (d.hasAlpha) return d.bitsPerPixel > 32 ? PixelFormat64bppARGB : PixelFormat32bppARGB;
  if (d.bitsPerPixel == 32) return PixelFormat32bppRGB;
  if (d.bitsPerPixel == 16) return PixelFormat16bppRGB555;
  if (d.bitsPerPixel > 32) return PixelFormat48bppRGB;
  return PixelFormat24bppRGB;
}

// Gives null when the memory for the object is lacking, which DecodeImageBytes turns into
// OutOfMemory.
std::unique_ptr<GpImage> NewImage() { return std::unique_ptr<GpImage>(new (std::nothrow) GpImage); }

Status ReadStream(TStream* stream, std::vector<std::uint8_t>& bytes) {
  if (!stream) return InvalidParameter;
  try {
    // Reading starts at the stream's current position, not at its beginning, and runs to the end.
    // A stream already at its end holds no picture, hence UnknownImageFormat.
    const Int64 left = stream->GetSize() - stream->GetPosition();
    if (left <= 0) return UnknownImageFormat;
    bytes.resize(static_cast<std::size_t>(left));
    stream->ReadBuffer(bytes.data(), static_cast<Integer>(left));
  } catch (const Exception&) {
    return Win32Error;
  }
  return Ok;
}

Status ReadFile(const char16_t* fileName, std::vector<std::uint8_t>& bytes) {
  if (!fileName) return InvalidParameter;
  std::ifstream in(StringToUtf8(fileName), std::ios::binary);
  // A file that cannot be opened is reported as not found, whatever the reason.
  if (!in) return FileNotFound;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return in.bad() ? Win32Error : Ok;
}

Status Load(const std::vector<std::uint8_t>& bytes, GpImage** image) {
  if (!image) return InvalidParameter;
  *image = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  std::unique_ptr<GpImage> img;
  // The picture stays with the local pointer until decoding has succeeded; on failure it is freed
  // here and the caller keeps the null set above.
  const Status s = DecodeImageBytes(bytes.data(), bytes.size(), img);
  if (s == Ok) *image = img.release();
  return s;
}

// Lets callers treat an image without pixels like a null one, which also keeps
// GdipGetImageThumbnail from dividing by a zero width.
GpImage* Checked(GpImage* image) { return image && image->pixels.width > 0 ? image : nullptr; }

}  // namespace

namespace orv::gdip {

// Tries the formats in turn, by their first bytes or header, and leaves premultiplied 32-bit
// pixels. Callers must go by the status: after a failure image can still hold an unfinished
// object.
Status DecodeImageBytes(const std::uint8_t* data, std::size_t size, std::unique_ptr<GpImage>& image) {
  image = NewImage();
  if (!image) return OutOfMemory;
  try {
    if (IsGifData(data, size)) {
      TGifPicture gif = DecodeGif(data, size);
      // Only the first frame is kept, as the decoder's whole screen.
      image->pixels = std::move(gif.frames.front().screen);
      Premultiplied(image->pixels, true);
      image->rawFormat = ImageFormatGIF;
      // Reported as indexed although the pixels are full colours: GdipGetImageGraphicsContext and
      // GdipBitmapSetPixel refuse such an image by this format.
      image->pixelFormat = PixelFormat8bppIndexed;
      return Ok;
    }
    if (IsTiffData(data, size)) {
      TTiffPicture tiff = DecodeTiff(data, size);
      image->pixels = std::move(tiff.surface);  // premultiplied already
      image->rawFormat = ImageFormatTIFF;
      image->pixelFormat = tiff.hasAlpha ? (tiff.bitsPerPixel > 32 ? PixelFormat64bppARGB : PixelFormat32bppARGB)
                                         : (tiff.bitsPerPixel > 32 ? PixelFormat48bppRGB : PixelFormat24bppRGB);
      return Ok;
    }
    if (IsIcon(data, size)) {
      TBytesStream stream(TBytes(data, data + size));
      TIcon icon;
      icon.LoadFromStream(&stream);
      // The largest image of the icon.
      int best = 0;
      for (int i = 1; i < icon.GetImageCount(); ++i) {
        const TSurface& a = icon.GetImage(i);
        const TSurface& b = icon.GetImage(best);
        // The greater area wins and equal ones keep the earlier image: of 16, 32 and 48 pixels
        // square the last is taken. The loop starts at 1, so an icon without images passes it and
        // is caught below before image 0 is asked for.
        if (a.width * a.height > b.width * b.height) best = i;
      }
      if (icon.GetImageCount() == 0) return GenericError;
      image->pixels = icon.GetImage(best);
      Premultiplied(image->pixels, true);
      image->rawFormat = ImageFormatIcon;
      image->pixelFormat = PixelFormat32bppARGB;
      return Ok;
    }
    if (const orv::TMetafileFrame mf = orv::ReadMetafileFrame(data, size); mf.kind != orv::TMetafileKind::None) {
      // A metafile becomes its picture at 96 pixels an inch, transparent
      // where nothing is drawn. A few bytes can claim a poster: one larger
      // than four million pixels is made smaller to that, keeping its shape.
      double scale = 96.0 / 2540;
      const double fw = mf.frame.right - mf.frame.left, fh = mf.frame.bottom - mf.frame.top;
      constexpr double kMaxMetafilePixels = 1 << 22;
      // A frame of 25400 by 12700 units gives 960 by 480 pixels. One of 254000 by 127000 would
      // give 9600 by 4800, above the limit, so the scale is worked out anew from the area and the
      // result is 2896 by 1448.
      if (fw * scale * fh * scale > kMaxMetafilePixels) scale = std::sqrt(kMaxMetafilePixels / (fw * fh));
      // Rounding could bring a very thin frame down to zero; at least one pixel is kept each way.
      const std::int64_t w = std::max<std::int64_t>(1, std::llround(fw * scale)),
                         h = std::max<std::int64_t>(1, std::llround(fh * scale));
      // The surface needs its size before the device context is made over it, and starts as zeros,
      // which is transparent.
      image->pixels.Resize(static_cast<int>(w), static_cast<int>(h), 0);
      HDC dc = CreateSurfaceDC(&image->pixels);
      orv::PlayMetafile(dc, data, size, RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)});
      DeleteDC(dc);
      image->rawFormat = mf.kind == orv::TMetafileKind::Enhanced ? ImageFormatEMF : ImageFormatWMF;
      image->pixelFormat = PixelFormat32bppARGB;
      return Ok;
    }
    const TImageFormat format = DetectImageFormat(data, size);
    if (format == TImageFormat::Unknown) return UnknownImageFormat;
    TDecodedImage d = DecodeImage(data, size);
    image->pixelFormat = FormatOfDecoded(d);
    image->pixels = std::move(d.surface);
    // The format has to be set before this line, which reads it. An indexed format lacks the alpha
    // bit, yet palette colours can be transparent, so a palette keeps the alpha as well.
    Premultiplied(image->pixels, (image->pixelFormat & 0x40000) || !d.palette.empty());
    image->rawFormat = format == TImageFormat::Png    ? ImageFormatPNG
                       : format == TImageFormat::Jpeg ? ImageFormatJPEG
                                                      : ImageFormatBMP;
    return Ok;
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  } catch (const Exception&) {
    return GenericError;
  }
}

}  // namespace orv::gdip

GpImage::~GpImage() {
  // The cairo surface borrows the pixel buffer, and the destructor body runs before the members
  // are freed, so it goes first.
  if (surface_) cairo_surface_destroy(surface_);
}

// Gives a cairo view of the pixels without copying, made on first use and kept. The image owns it:
// callers must not destroy it.
cairo_surface_t* GpImage::Surface() {
  // A changed buffer address, as after GdipImageRotateFlip, means the kept surface looks at old
  // memory.
  if (!surface_ || surfaceData_ != pixels.pixels.data()) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.pixels.data()),
                                                   CAIRO_FORMAT_ARGB32, pixels.width, pixels.height, pixels.width * 4);
    surfaceData_ = pixels.pixels.data();
  }
  // GdipBitmapSetPixel and others write to the buffer directly, so cairo is told on each request
  // that its contents may have changed.
  cairo_surface_mark_dirty(surface_);
  return surface_;
}

Status GdipLoadImageFromFile(const char16_t* fileName, GpImage** image) {
  // Cleared before reading, so that a file that cannot be read also leaves null. Load reports a
  // null image pointer.
  if (image) *image = nullptr;
  std::vector<std::uint8_t> bytes;
  const Status s = ReadFile(fileName, bytes);
  return s == Ok ? Load(bytes, image) : s;
}
Status GdipLoadImageFromFileICM(const char16_t* fileName, GpImage** image) {
  // Embedded colour profiles are not applied on this system.
  return GdipLoadImageFromFile(fileName, image);
}
Status GdipLoadImageFromStream(TStream* stream, GpImage** image) {
  if (image) *image = nullptr;
  std::vector<std::uint8_t> bytes;
  const Status s = ReadStream(stream, bytes);
  return s == Ok ? Load(bytes, image) : s;
}
Status GdipLoadImageFromStreamICM(TStream* stream, GpImage** image) { return GdipLoadImageFromStream(stream, image); }
Status GdipCreateBitmapFromStream(TStream* stream, GpBitmap** bitmap) { return GdipLoadImageFromStream(stream, bitmap); }
Status GdipCreateBitmapFromStreamICM(TStream* stream, GpBitmap** bitmap) {
  return GdipLoadImageFromStream(stream, bitmap);
}

// The source pixels are copied: scan0 may be freed after the call, and drawing on the bitmap does
// not change it. A null scan0 gives an empty bitmap, for which the depth and stride are not
// checked.
Status GdipCreateBitmapFromScan0(int width, int height, int stride, PixelFormat format, BYTE* scan0,
                                 GpBitmap** bitmap) {
  if (bitmap) *bitmap = nullptr;
  if (!bitmap || width <= 0 || height <= 0) return InvalidParameter;
  // The product is formed in 64 bits, as 65536 by 65536 would overflow an int. 8192 by 8192 is
  // exactly the limit and still allowed.
  if (std::int64_t{width} * height > kMaxImagePixels) return OutOfMemory;
  // The second byte of a pixel format holds its bits per pixel.
  const int depth = (format >> 8) & 0xFF;
  if (scan0 && depth != 32 && depth != 24) return NotImplemented;
  // With a stride of zero all rows would read the same bytes.
  if (scan0 && stride == 0) return InvalidParameter;
  const Status s = Make(bitmap);
  if (s != Ok) return s;
  GpImage& img = **bitmap;
  img.pixelFormat = format;
  img.rawFormat = ImageFormatMemoryBMP;
  const bool alpha = (format & 0x40000) != 0;
  const bool packed = scan0 && depth == 32 && stride == width * 4;
  try {
    // A bitmap with alpha starts transparent, one without starts as opaque black.
    img.pixels.Resize(width, height, alpha ? 0u : 0xFF000000u);
  } catch (const std::bad_alloc&) {
    delete *bitmap;
    *bitmap = nullptr;
    return OutOfMemory;
  }
  if (!scan0) return Ok;
  // Taking the buffer in one copy is right only when rows follow each other without gaps and
  // top-down; padded or bottom-up sources go through the loop further down.
  if (packed) {
    // A packed 32-bit source (a decoded frame, a drawn buffer) is taken in
    // one copy; only the pixels that need it are changed afterwards.
    std::memcpy(img.pixels.pixels.data(), scan0, img.pixels.pixels.size() * sizeof(std::uint32_t));
    if (format == PixelFormat32bppPARGB) return Ok;
    // Opaque pixels and fully transparent black ones are their own
    // premultiplied form: most pictures need no change at all.
    for (std::uint32_t& p : img.pixels.pixels) {
      if (!alpha) {
        p |= 0xFF000000u;
      } else if ((p >> 24) != 0xFF && p != 0) {
        p = Premultiply(p);
      }
    }
    return Ok;
  }
  for (int y = 0; y < height; ++y) {
    // A negative stride walks upwards in memory: with -40, row 2 starts 80 bytes before scan0,
    // which then points at the top row of the picture. The cast keeps the product from overflowing
    // an int.
    const BYTE* row = scan0 + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint32_t* out = img.pixels.Row(y);
    for (int x = 0; x < width; ++x) {
      if (depth == 24) {
        // Three-byte pixels are stored blue, green, red: the bytes 10 20 30 in hex become
        // FF302010.
        out[x] = 0xFF000000u | (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
      } else {
        std::uint32_t p;
        // memcpy because rows of an arbitrary stride need not be aligned for 32-bit reads.
        std::memcpy(&p, row + 4 * x, 4);
        out[x] = format == PixelFormat32bppPARGB ? p : alpha ? Premultiply(p) : (p | 0xFF000000u);
      }
    }
  }
  return Ok;
}

Status GdipDisposeImage(GpImage* image) {
  // Graphics contexts made from the image hold a bare pointer to it and must not draw after this.
  delete image;
  return Ok;
}
Status GdipGetImageWidth(GpImage* image, UINT* width) {
  if (!image || !width) return InvalidParameter;
  *width = static_cast<UINT>(image->pixels.width);
  return Ok;
}
Status GdipGetImageHeight(GpImage* image, UINT* height) {
  if (!image || !height) return InvalidParameter;
  *height = static_cast<UINT>(image->pixels.height);
  return Ok;
}
Status GdipGetImagePixelFormat(GpImage* image, PixelFormat* format) {
  if (!image || !format) return InvalidParameter;
  *format = image->pixelFormat;
  return Ok;
}
Status GdipGetImageRawFormat(GpImage* image, TGUID* format) {
  if (!image || !format) return InvalidParameter;
  *format = image->rawFormat;
  return Ok;
}

Status GdipGetImageThumbnail(GpImage* image, UINT width, UINT height, GpImage** thumb, ImageAbort callback,
                             void* callbackData) {
  if (thumb) *thumb = nullptr;
  if (!Checked(image) || !thumb) return InvalidParameter;
  // Zero means the default of 120 for that side alone, and the proportions are not kept: a picture
  // of 400 by 200 asked for with two zeros becomes 120 by 120, scaled by 0.3 across and 0.6 down.
  if (width == 0) width = 120;
  if (height == 0) height = 120;
  if (std::int64_t{width} * height > kMaxImagePixels) return OutOfMemory;
  if (callback && callback(callbackData)) return Aborted;
  const Status s = Make(thumb);
  if (s != Ok) return s;
  GpImage& t = **thumb;
  t.pixels.Resize(static_cast<int>(width), static_cast<int>(height), 0);
  t.rawFormat = ImageFormatMemoryBMP;
  t.pixelFormat = PixelFormat32bppPARGB;
  cairo_t* cr = cairo_create(t.Surface());
  cairo_scale(cr, static_cast<double>(width) / image->pixels.width, static_cast<double>(height) / image->pixels.height);
  // Must follow cairo_scale: a source is fixed in the coordinates valid when it is set, and set
  // earlier it would be painted at its original size.
  cairo_set_source_surface(cr, image->Surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(t.Surface());
  return Ok;
}

namespace {
// Encodes in memory and leaves bytes for the caller to write. The encoder is chosen by comparing
// identifiers; the alpha bit of the pixel format decides whether BMP gets 32 or 24 bits and
// whether TIFF stores alpha.
Status Encode(GpImage* image, const TGUID* encoder, std::vector<std::uint8_t>& bytes) {
  if (!Checked(image) || !encoder) return InvalidParameter;
  // The encoders get straight colours, so a copy is converted and the image keeps its
  // premultiplied pixels.
  TSurface straight = image->pixels;
  for (std::uint32_t& p : straight.pixels) p = Unpremultiply(p);
  try {
    if (*encoder == EncoderPNG)
      bytes = EncodePng(straight);
    else if (*encoder == EncoderBMP)
      bytes = EncodeBmp(straight, (image->pixelFormat & 0x40000) ? 32 : 24);
    else if (*encoder == EncoderJPEG)
      bytes = EncodeJpeg(straight);
    else if (*encoder == EncoderGIF)
      bytes = EncodeGif(straight);
    else if (*encoder == EncoderTIFF)
      bytes = EncodeTiff(straight, (image->pixelFormat & 0x40000) != 0);
    else
      return FileNotFound;  // no encoder of that identifier
  } catch (const Exception&) {
    return GenericError;
  }
  return Ok;
}
}  // namespace

// The bytes are complete before the file is touched, so a failed encoding leaves an existing file
// as it was. The encoder parameters are not used.
Status GdipSaveImageToFile(GpImage* image, const char16_t* fileName, const TGUID* encoder, const EncoderParameters*) {
  if (!fileName) return InvalidParameter;
  std::vector<std::uint8_t> bytes;
  const Status s = Encode(image, encoder, bytes);
  if (s != Ok) return s;
  try {
    WriteImageFile(StringToUtf8(fileName), bytes);
  } catch (const Exception&) {
    return Win32Error;
  }
  return Ok;
}
Status GdipSaveImageToStream(GpImage* image, TStream* stream, const TGUID* encoder, const EncoderParameters*) {
  if (!stream) return InvalidParameter;
  std::vector<std::uint8_t> bytes;
  const Status s = Encode(image, encoder, bytes);
  if (s != Ok) return s;
  try {
    // Writes at the stream's current position, and only after the encoding has succeeded.
    stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  } catch (const Exception&) {
    return Win32Error;
  }
  return Ok;
}
Status GdipSaveAddImage(GpImage* image, GpImage* newImage, const EncoderParameters*) {
  if (!image || !newImage) return InvalidParameter;
  return NotImplemented;
}

// Goes through the output and looks up where each pixel comes from, so no place is left unfilled.
// The low two bits of type count clockwise quarter turns; the upper four values add a left-right
// flip after the turn.
Status GdipImageRotateFlip(GpImage* image, RotateFlipType type) {
  if (!image || type < RotateNoneFlipNone || type > Rotate270FlipX) return InvalidParameter;
  const int quarter = type & 3;
  const bool flip = type >= RotateNoneFlipX;
  const TSurface& in = image->pixels;
  const int w = in.width, h = in.height;
  // An odd number of quarter turns swaps width and height.
  const int ow = (quarter & 1) ? h : w, oh = (quarter & 1) ? w : h;
  TSurface out(ow, oh, 0);
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      // Undo the flip, then the clockwise rotation.
      const int fx = flip ? ow - 1 - x : x;
      int sx = fx, sy = y;
      switch (quarter) {
        // For a picture 3 wide and 2 high the output is 2 by 3. Its top right pixel, fx = 1 and y
        // = 0, gives sx = 0 and sy = 2 - 1 - 1 = 0: the old top left corner, as a clockwise turn
        // requires.
        case 1: sx = y, sy = h - 1 - fx; break;
        case 2: sx = w - 1 - fx, sy = h - 1 - y; break;
        case 3: sx = w - 1 - y, sy = fx; break;
        default: break;
      }
      out.Row(y)[x] = in.Row(sy)[sx];
    }
  }
  // The new buffer lies at another address, by which GpImage::Surface and Prepare notice that
  // their cairo surfaces must be remade.
  image->pixels = std::move(out);
  return Ok;
}

Status GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbm, ARGB background) {
  if (hbm) *hbm = nullptr;
  if (!Checked(bitmap) || !hbm) return InvalidParameter;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = bitmap->pixels.width;
  // A negative height asks for rows from the top down, as the image stores them. With 32 bits a
  // pixel there is no padding either, so one index runs through both buffers.
  bmi.bmiHeader.biHeight = -bitmap->pixels.height;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP h = CreateDIBSection(nullptr, &bmi, 0, &bits, nullptr, 0);
  if (!h || !bits) return Win32Error;
  const std::uint32_t bg = Premultiply(background);
  const double bga = 1.0;
  (void)bga;
  auto* out = static_cast<std::uint32_t*>(bits);
  for (std::size_t i = 0; i < bitmap->pixels.pixels.size(); ++i) {
    const std::uint32_t p = bitmap->pixels.pixels[i];
    const std::uint32_t a = p >> 24;
    auto ch = [&](int shift) {
      const std::uint32_t s = (p >> shift) & 0xFF, d = (bg >> shift) & 0xFF;
      // Lays the premultiplied pixel over the background, rounding to nearest. For s = 128 and a =
      // 128 on white, 255 * 127 / 255 = 127 is added and gives 255; a channel of 0 gives 127. The
      // cap at 255 keeps a channel from spilling into its neighbour.
      return std::min<std::uint32_t>(255, s + (d * (255 - a) + 127) / 255);
    };
    out[i] = (ch(24) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
  }
  *hbm = h;
  return Ok;
}

Status GdipBitmapGetPixel(GpBitmap* bitmap, int x, int y, ARGB* color) {
  if (!bitmap || !color || x < 0 || y < 0 || x >= bitmap->pixels.width || y >= bitmap->pixels.height)
    return InvalidParameter;
  *color = Unpremultiply(bitmap->pixels.Row(y)[x]);
  return Ok;
}
Status GdipBitmapSetPixel(GpBitmap* bitmap, int x, int y, ARGB color) {
  if (!bitmap || x < 0 || y < 0 || x >= bitmap->pixels.width || y >= bitmap->pixels.height) return InvalidParameter;
  if (bitmap->pixelFormat & 0x10000) return InvalidParameter;  // indexed images are read-only here
  // Without alpha in the format the given alpha is ignored and the pixel stays opaque, as the
  // drawing code expects of such images.
  bitmap->pixels.Row(y)[x] = (bitmap->pixelFormat & 0x40000) ? Premultiply(color) : (color | 0xFF000000u);
  return Ok;
}

// ---- image attributes --------------------------------------------------------------
bool GpImageAttributes::Identity(ColorAdjustType type) const {
  // A type that has been set up uses its own adjustments alone, another one those of the default
  // type. The two are not merged, and Apply must choose the same way.
  const Adjust& a = adjust[adjust[type].used ? type : ColorAdjustTypeDefault];
  return !a.noOp && !a.matrixOn && !a.thresholdOn && !a.gammaOn && !a.keyOn && a.remap.empty();
}

// Takes and returns straight colours. The steps build on each other in this order: remap, colour
// key, matrix, gamma, threshold.
ARGB GpImageAttributes::Apply(ARGB c, ColorAdjustType type) const {
  const Adjust& a = adjust[adjust[type].used ? type : ColorAdjustTypeDefault];
  if (a.noOp) return c;
  // The comparison includes alpha. The first match ends the search, so a replaced colour is not
  // replaced again by a later entry.
  for (const ColorMap& m : a.remap)
    if (m.oldColor == c) {
      c = m.newColor;
      break;
    }
  if (a.keyOn) {
    auto in = [&](int shift) {
      const ARGB v = (c >> shift) & 0xFF;
      return v >= ((a.keyLow >> shift) & 0xFF) && v <= ((a.keyHigh >> shift) & 0xFF);
    };
    // Bounds are inclusive and all three colour channels must lie within them; alpha is not
    // compared. With a low key of F0F0F0 and a high key of FFFFFF, FAF5F0 becomes transparent and
    // FAF5EF stays.
    if (in(16) && in(8) && in(0)) return 0;
  }
  double v[4] = {R(c), G(c), B(c), A(c)};
  if (a.matrixOn) {
    double o[4];
    for (int j = 0; j < 4; ++j) {
      // The colour is a row vector, and the fifth matrix row is added as it stands: 0.2 in its
      // first column raises red by 51 of 255. The fifth column is not read.
      o[j] = a.matrix.m[4][j];
      for (int i = 0; i < 4; ++i) o[j] += v[i] * a.matrix.m[i][j];
    }
    // Clamped before the next step, since pow with a fraction as exponent has no result for
    // negative numbers.
    for (int j = 0; j < 4; ++j) v[j] = std::clamp(o[j], 0.0, 1.0);
  }
  for (int j = 0; j < 3; ++j) {
    // Gamma comes before the threshold: 0.6 with gamma 2 becomes 0.36 and falls below a threshold
    // of 0.5. Alpha is left out of both.
    if (a.gammaOn) v[j] = std::pow(v[j], static_cast<double>(a.gamma));
    if (a.thresholdOn) v[j] = v[j] > a.threshold ? 1.0 : 0.0;
  }
  auto byte = [](double x) { return static_cast<ARGB>(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
  return (byte(v[3]) << 24) | (byte(v[0]) << 16) | (byte(v[1]) << 8) | byte(v[2]);
}

Status GdipCreateImageAttributes(GpImageAttributes** attributes) { return Make(attributes); }
Status GdipCloneImageAttributes(const GpImageAttributes* attributes, GpImageAttributes** clone) {
  if (!attributes) return InvalidParameter;
  return Make(clone, *attributes);
}
Status GdipDisposeImageAttributes(GpImageAttributes* attributes) {
  delete attributes;
  return Ok;
}

namespace {
// The range check guards the array index. Marking the type as used ends its fallback to the
// default adjustments, so setting gamma for bitmaps alone also switches off a default colour
// matrix for them. The mark is set before change runs, which lets GdipResetImageAttributes clear
// it.
template <typename F>
Status Adjust(GpImageAttributes* attributes, ColorAdjustType type, F&& change) {
  if (!attributes || type < ColorAdjustTypeDefault || type >= ColorAdjustTypeCount) return InvalidParameter;
  GpImageAttributes::Adjust& a = attributes->adjust[type];
  a.used = true;
  change(a);
  return Ok;
}
}  // namespace

Status GdipSetImageAttributesToIdentity(GpImageAttributes* attributes, ColorAdjustType type) {
  // The used mark is set again after the record has been replaced, so that the type stays
  // unadjusted even when the default type has adjustments.
  return Adjust(attributes, type, [](GpImageAttributes::Adjust& a) { a = GpImageAttributes::Adjust{}, a.used = true; });
}
Status GdipResetImageAttributes(GpImageAttributes* attributes, ColorAdjustType type) {
  // Replaces the whole record, together with the mark that Adjust has just set.
  return Adjust(attributes, type, [](GpImageAttributes::Adjust& a) { a = GpImageAttributes::Adjust{}; });
}
Status GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                         const ColorMatrix* matrix, const ColorMatrix*, ColorMatrixFlags) {
  // A matrix is required only for switching on. Switching off without one leaves the stored matrix
  // in place, unused. The second matrix and the flags are not read.
  if (enable && !matrix) return InvalidParameter;
  return Adjust(attributes, type, [&](GpImageAttributes::Adjust& a) {
    a.matrixOn = enable != 0;
    if (matrix) a.matrix = *matrix;
  });
}
Status GdipSetImageAttributesThreshold(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                       float threshold) {
  return Adjust(attributes, type, [&](GpImageAttributes::Adjust& a) {
    a.thresholdOn = enable != 0;
    a.threshold = threshold;
  });
}
Status GdipSetImageAttributesGamma(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable, float gamma) {
  // Zero or a negative exponent is refused when switching on: a channel of 0 would have no finite
  // power under a negative one.
  if (enable && gamma <= 0) return InvalidParameter;
  return Adjust(attributes, type, [&](GpImageAttributes::Adjust& a) {
    a.gammaOn = enable != 0;
    a.gamma = gamma;
  });
}
Status GdipSetImageAttributesNoOp(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable) {
  return Adjust(attributes, type, [&](GpImageAttributes::Adjust& a) { a.noOp = enable != 0; });
}
Status GdipSetImageAttributesColorKeys(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable, ARGB low,
                                       ARGB high) {
  return Adjust(attributes, type, [&](GpImageAttributes::Adjust& a) {
    a.keyOn = enable != 0;
    a.keyLow = low;
    a.keyHigh = high;
  });
}
Status GdipSetImageAttributesOutputChannel(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                           ColorChannelFlags) {
  if (!attributes) return InvalidParameter;
  // Switching off something that is not supported succeeds; going through Adjust still checks the
  // type, and marks it as used.
  return enable ? NotImplemented : Adjust(attributes, type, [](GpImageAttributes::Adjust&) {});
}
Status GdipSetImageAttributesOutputChannelColorProfile(GpImageAttributes* attributes, ColorAdjustType type,
                                                       BOOL enable, const char16_t*) {
  if (!attributes) return InvalidParameter;
  return enable ? NotImplemented : Adjust(attributes, type, [](GpImageAttributes::Adjust&) {});
}
Status GdipSetImageAttributesRemapTable(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable, UINT count,
                                        const ColorMap* map) {
  if (enable && (!map || count == 0)) return InvalidParameter;
  return Adjust(attributes, type, [&](GpImageAttributes::Adjust& a) {
    if (enable)
      a.remap.assign(map, map + count);
    else
      a.remap.clear();
  });
}
Status GdipSetImageAttributesWrapMode(GpImageAttributes* attributes, WrapMode wrap, ARGB color, BOOL) {
  if (!attributes || wrap < WrapModeTile || wrap > WrapModeClamp) return InvalidParameter;
  attributes->wrap = wrap;
  attributes->wrapColor = color;
  return Ok;
}
Status GdipGetImageAttributesAdjustedPalette(GpImageAttributes* attributes, ColorPalette* palette,
                                             ColorAdjustType type) {
  // The type is checked here because Apply uses it as an array index without a test of its own.
  if (!attributes || !palette || type < ColorAdjustTypeDefault || type >= ColorAdjustTypeCount) return InvalidParameter;
  ARGB* entries = palette->Entries;
  // Entries are changed in place, so a second call adjusts the already adjusted colours.
  for (std::uint32_t i = 0; i < palette->Count; ++i) entries[i] = attributes->Apply(entries[i], type);
  return Ok;
}
