// Start-up and shut-down of the drawing library, its memory, colours and the
// identifiers of image formats and encoders.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <algorithm>

#include "platform/gdiplus/GdiPlusInternal.h"

namespace {
// Starts not yet matched by a shutdown. GdipAlloc and GdiplusStarted depend on it being above
// zero, so nested start and stop pairs work.
std::atomic<int> gStarts{0};
// How many coming GdipAlloc calls must still fail. GdipFailAllocations replaces the number, it
// does not add to it.
std::atomic<int> gFailAllocations{0};
constexpr std::uintptr_t kToken = 0x6770;  // any non-zero value

Status NotificationHook(std::uintptr_t* token) {
  if (!token) return InvalidParameter;
  *token = kToken;
  return Ok;
}
void NotificationUnhook(std::uintptr_t) {}

TGUID FormatGuid(std::uint32_t d1) {
  return TGUID{d1, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}
TGUID EncoderGuid(std::uint32_t d1) {
  return TGUID{d1, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
}
}  // namespace

const TGUID ImageFormatUndefined = FormatGuid(0xB96B3CA9);
const TGUID ImageFormatMemoryBMP = FormatGuid(0xB96B3CAA);
const TGUID ImageFormatBMP = FormatGuid(0xB96B3CAB);
const TGUID ImageFormatEMF = FormatGuid(0xB96B3CAC);
const TGUID ImageFormatWMF = FormatGuid(0xB96B3CAD);
const TGUID ImageFormatJPEG = FormatGuid(0xB96B3CAE);
const TGUID ImageFormatPNG = FormatGuid(0xB96B3CAF);
const TGUID ImageFormatGIF = FormatGuid(0xB96B3CB0);
const TGUID ImageFormatTIFF = FormatGuid(0xB96B3CB1);
const TGUID ImageFormatEXIF = FormatGuid(0xB96B3CB2);
const TGUID ImageFormatIcon = FormatGuid(0xB96B3CB5);
const TGUID EncoderBMP = EncoderGuid(0x557CF400);
const TGUID EncoderJPEG = EncoderGuid(0x557CF401);
const TGUID EncoderGIF = EncoderGuid(0x557CF402);
const TGUID EncoderTIFF = EncoderGuid(0x557CF405);
const TGUID EncoderPNG = EncoderGuid(0x557CF406);

Status GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  // Without a background thread the caller takes the notification hooks.
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  if (output) {
    output->NotificationHook = NotificationHook;
    output->NotificationUnhook = NotificationUnhook;
  }
  // Counted only after every check has passed, so a refused start leaves nothing to shut down.
  ++gStarts;
  *token = kToken;
  return Ok;
}

void GdiplusShutdown(std::uintptr_t token) {
  if (token != kToken) return;
  // The swap loop keeps the count from going below zero when there are more shutdowns than starts.
  // A failed swap reloads n, so the zero test is repeated on the fresh value.
  int n = gStarts.load();
  while (n > 0 && !gStarts.compare_exchange_weak(n, n - 1)) {
  }
}

bool GdiplusStarted() { return gStarts.load() > 0; }

void* GdipAlloc(std::size_t size) {
  // Each call takes one pending failure by compare-and-swap, so with a count of 2 exactly two
  // calls fail, even across threads.
  int pending = gFailAllocations.load();
  while (pending > 0) {
    if (gFailAllocations.compare_exchange_weak(pending, pending - 1)) return nullptr;
  }
  if (!GdiplusStarted()) return nullptr;
  // A size of zero becomes one byte, because malloc(0) may return null and that would look like a
  // failure.
  return std::malloc(size ? size : 1);
}

void GdipFree(void* ptr) { std::free(ptr); }

void GdipFailAllocations(int count) { gFailAllocations = count > 0 ? count : 0; }

namespace orv::gdip {

bool Started() { return GdiplusStarted(); }

std::uint32_t Premultiply(ARGB c) {
  const std::uint32_t a = c >> 24;
  if (a == 0xFF) return c;
  if (a == 0) return 0;
  // Adding 127 rounds to the nearest value. For 0x80FF0000, a is 128 and red gives (255 * 128 +
  // 127) / 255 = 128, so the result is 0x80800000.
  auto ch = [a](std::uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (ch((c >> 16) & 0xFF) << 16) | (ch((c >> 8) & 0xFF) << 8) | ch(c & 0xFF);
}

ARGB Unpremultiply(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 0xFF) return p;
  if (a == 0) return 0;
  // The inverse of Premultiply: red 128 at alpha 128 gives (32640 + 64) / 128 = 255. The clamp
  // matters when a channel exceeds its alpha, which would otherwise spill into the next channel's
  // bits.
  auto ch = [a](std::uint32_t v) { return std::min<std::uint32_t>(255, (v * 255 + a / 2) / a); };
  return (a << 24) | (ch((p >> 16) & 0xFF) << 16) | (ch((p >> 8) & 0xFF) << 8) | ch(p & 0xFF);
}

void Combine(cairo_matrix_t& m, const cairo_matrix_t& op, MatrixOrder order) {
  // cairo applies the first operand first, so prepending makes op act on points before m does, and
  // appending makes it act after.
  cairo_matrix_t r;
  if (order == MatrixOrderPrepend)
    cairo_matrix_multiply(&r, &op, &m);
  else
    cairo_matrix_multiply(&r, &m, &op);
  m = r;
}

}  // namespace orv::gdip
