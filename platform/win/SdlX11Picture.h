// Showing a window's picture on X11 straight from the program's own pixels.
//
// SDL's window surface keeps a second full copy of every window's pixels (on
// a local X server an image shared with the server) although the window
// manager keeps each top-level window's picture anyway. Where the window's
// pixels are laid out as ours, the picture is put to the X server from our
// memory instead, and SDL makes no window surface at all.
#pragma once
#include <cstdint>

struct SDL_Window;

namespace orv::detail {

// True when AWindow is an X11 window whose pixels are 32-bit words with red,
// green and blue where ours have them (a 24-bit true- or direct-colour
// visual), so that PutPictureOnX11 can show a picture in it.
bool CanPutPictureOnX11(SDL_Window* AWindow);

// Shows Width x Height pixels (0xAARRGGBB words, Stride words from one row
// to the next; the alpha bytes are not shown) at the top left of AWindow.
// False when the window is not on X11.
bool PutPictureOnX11(SDL_Window* AWindow, const std::uint32_t* Pixels, int Stride, int Width, int Height);

// Returns once the X server has carried out every request sent for AWindow's
// display (the pictures put among them). Nothing when it is not on X11.
void SyncX11(SDL_Window* AWindow);

}  // namespace orv::detail
