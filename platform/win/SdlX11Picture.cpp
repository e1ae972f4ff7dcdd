// The X11 side of SdlX11Picture.h. Kept apart from the back end itself: the
// X headers define names (None, Status, Window ...) that clash with ours.
#include "platform/win/SdlX11Picture.h"

// Before SdlApi.h, whose macros rename the SDL functions it declares.
#include <SDL_syswm.h>
#include "platform/win/SdlApi.h"
#include <X11/Xlib.h>

#include <dlfcn.h>

#include <bit>

namespace {

// The X calls made here, bound from the X library SDL has loaded for its own
// windows (the platform links no X library of its own).
struct TXImageApi {
  decltype(&::XCreateGC) CreateGC = nullptr;
  decltype(&::XFlush) Flush = nullptr;
  decltype(&::XFreeGC) FreeGC = nullptr;
  decltype(&::XGetWindowAttributes) GetWindowAttributes = nullptr;
  decltype(&::XInitImage) InitImage = nullptr;
  decltype(&::XPutImage) PutImage = nullptr;
};

template <typename F>
bool Bind(void* library, const char* name, F& entry) {
  entry = reinterpret_cast<F>(dlsym(library, name));
  return entry != nullptr;
}

const TXImageApi* XImageApi() {
  static const TXImageApi* api = []() -> const TXImageApi* {
    static TXImageApi a;
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    const bool ok = Bind(library, "XCreateGC", a.CreateGC) && Bind(library, "XFlush", a.Flush) &&
                    Bind(library, "XFreeGC", a.FreeGC) &&
                    Bind(library, "XGetWindowAttributes", a.GetWindowAttributes) &&
                    Bind(library, "XInitImage", a.InitImage) && Bind(library, "XPutImage", a.PutImage);
    return ok ? &a : nullptr;
  }();
  return api;
}

// The X display and window of an SDL window; false when it is no X11 window.
bool X11WindowOf(SDL_Window* AWindow, Display*& ADisplay, Window& AX11Window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!AWindow || !SDL_GetWindowWMInfo(AWindow, &info) || info.subsystem != SDL_SYSWM_X11 || !XImageApi())
    return false;
  ADisplay = info.info.x11.display;
  AX11Window = info.info.x11.window;
  return ADisplay && AX11Window;
}

}  // namespace

namespace orv::detail {

bool CanPutPictureOnX11(SDL_Window* AWindow) {
  Display* display = nullptr;
  Window window = 0;
  if (!X11WindowOf(AWindow, display, window)) return false;
  XWindowAttributes attributes{};
  if (!XImageApi()->GetWindowAttributes(display, window, &attributes) || !attributes.visual) return false;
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
  if (!XImageApi()->InitImage(&image)) return false;
  GC gc = XImageApi()->CreateGC(display, window, 0, nullptr);
  if (!gc) return false;
  XImageApi()->PutImage(display, window, gc, &image, 0, 0, 0, 0, static_cast<unsigned>(Width),
                        static_cast<unsigned>(Height));
  XImageApi()->FreeGC(display, gc);
  XImageApi()->Flush(display);
  return true;
}

}  // namespace orv::detail
