// The X11 side of SdlX11Picture.h. Kept apart from the back end itself: the
// X headers define names (None, Status, Window ...) that clash with ours.
#include "platform/win/SdlX11Picture.h"

// Before SdlApi.h, whose macros rename the SDL functions it declares.
#include <SDL_syswm.h>
#include "platform/win/SdlApi.h"
#include "platform/win/SdlX11Api.h"

#include <bit>

namespace orv::detail {

bool CanPutPictureOnX11(SDL_Window* AWindow) {
  Display* display = nullptr;
  Window window = 0;
  if (!X11WindowOf(AWindow, display, window)) return false;
  XWindowAttributes attributes{};
  if (!XApi()->GetWindowAttributes(display, window, &attributes) || !attributes.visual) return false;
  const Visual* visual = attributes.visual;
  // A depth of 32 would show the alpha bytes as the window's translucency.
  // (A direct-colour visual keeps its pixels as a true-colour one does; its
  // colour map applies to them as to SDL's.)
  if (attributes.depth != 24 || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
      visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
    return false;
  // A server that packs such pixels in three bytes gets them converted by
  // the X library.
  return true;
}

bool PutPictureOnX11(SDL_Window* AWindow, const std::uint32_t* Pixels, int Stride, int Width, int Height) {
  Display* display = nullptr;
  Window window = 0;
  if (!X11WindowOf(AWindow, display, window)) return false;
  if (Width <= 0 || Height <= 0) return true;
  XImage image{};
  image.width = Width;
  image.height = Height;
  image.format = ZPixmap;
  image.data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(Pixels));
  // The words in this machine's byte order; the X library reorders them for
  // a server of the other order.
  image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = image.byte_order;
  image.bitmap_pad = 32;
  image.depth = 24;
  image.bytes_per_line = Stride * 4;
  image.bits_per_pixel = 32;
  image.red_mask = 0xFF0000;
  image.green_mask = 0xFF00;
  image.blue_mask = 0xFF;
  if (!XApi()->InitImage(&image)) return false;
  GC gc = XApi()->CreateGC(display, window, 0, nullptr);
  if (!gc) return false;
  XApi()->PutImage(display, window, gc, &image, 0, 0, 0, 0, static_cast<unsigned>(Width),
                        static_cast<unsigned>(Height));
  XApi()->FreeGC(display, gc);
  XApi()->Flush(display);
  return true;
}

void SyncX11(SDL_Window* AWindow) {
  Display* display = nullptr;
  Window window = 0;
  if (X11WindowOf(AWindow, display, window)) XApi()->Sync(display, False);
}

}  // namespace orv::detail
