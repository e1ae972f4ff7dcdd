// Picture files: BMP (1, 4, 8, 16, 24 and 32 bits, palettes, bottom-up and
// top-down, RLE8 and RLE4), PNG (every colour type and depth, palettes,
// transparency chunks, interlacing) and JPEG. A file decodes into a surface
// plus what the file said about itself (bit depth, palette, the palette index
// of each pixel) so that a bitmap can keep its pixel format.
//
// Corrupt or truncated data raises EInvalidGraphic with a message that says
// what is wrong; decoding never reads outside the given bytes. Memory for the
// picture is taken only once the data can hold it: BMP pixel and run-length
// data are checked whole first, and PNG and (Huffman-coded) JPEG data must be
// at least as long as their coding needs for the size the header claims. A
// picture takes at most 256 MiB decoded (four bytes a pixel, a palette PNG
// one more for its entries) whatever its depth in the file; a PNG is decoded
// straight into the picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/Surface.h"

enum class TImageFormat { Unknown, Bmp, Png, Jpeg };

struct TDecodedImage {
  TSurface surface;        // 0xAARRGGBB, top row first
  TImageFormat format = TImageFormat::Unknown;
  int bitsPerPixel = 32;   // as stored: 1, 2, 4, 8, 16, 24, 32, 48 or 64
  bool hasAlpha = false;   // the file carries transparency (alpha channel or tRNS)
  // Palette images: the entries (0xAARRGGBB; alpha from tRNS, else 0xFF) and
  // the entry of every pixel, row by row.
  std::vector<std::uint32_t> palette;
  std::vector<std::uint8_t> indices;
  // PNG text chunks (tEXt, zTXt, iTXt) in file order: keyword and text (UTF-8).
  std::vector<std::pair<std::string, std::string>> texts;
};

TImageFormat DetectImageFormat(const void* data, std::size_t size);
// By the signature of the data.
TDecodedImage DecodeImage(const void* data, std::size_t size);
TDecodedImage DecodeImageFile(const std::string& path);

// A BMP file (with its 14-byte file header). The file is as long as its
// header says when that lies past the file header and within `size`, else
// all of `size` (BmpFileSize): TBitmap reads a stream by the same rule.
TDecodedImage DecodeBmp(const void* data, std::size_t size);
// The bytes of a BMP file that begins with the 14-byte `fileHeader`, of
// `available` bytes there are.
std::size_t BmpFileSize(const std::uint8_t* fileHeader, std::size_t available);
// A packed device-independent bitmap: the info header, the colour table and the bits.
TDecodedImage DecodeDib(const void* data, std::size_t size);
TDecodedImage DecodePng(const void* data, std::size_t size);
TDecodedImage DecodeJpeg(const void* data, std::size_t size);

// A BMP file, bottom-up, uncompressed. 32 and 24 bits store the surface as it
// is (32 keeps alpha), 16 bits store 5-5-5; 8, 4 and 1 bits need a palette and
// use `indices` when given, else the nearest entry for each pixel.
std::vector<std::uint8_t> EncodeBmp(const TSurface& surface, int bitsPerPixel = 24,
                                    const std::vector<std::uint32_t>& palette = {},
                                    const std::vector<std::uint8_t>& indices = {});

enum class TPngColorType { Rgba, Rgb, Palette };
// A PNG datastream, 8 bits per channel. A palette image uses `palette` and
// `indices` when given, else the surface's own colours (at most 256, else
// EInvalidGraphic); alpha below 0xFF in the palette goes into tRNS.
std::vector<std::uint8_t> EncodePng(const TSurface& surface, TPngColorType type = TPngColorType::Rgba,
                                    const std::vector<std::uint32_t>& palette = {},
                                    const std::vector<std::uint8_t>& indices = {},
                                    const std::vector<std::pair<std::string, std::string>>& texts = {});
// A baseline JPEG; quality 1..100.
std::vector<std::uint8_t> EncodeJpeg(const TSurface& surface, int quality = 90);

void SaveSurfaceToPng(const TSurface& surface, const std::string& path);
// Writes bytes to a file; raises EFCreateError when it cannot.
void WriteImageFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
