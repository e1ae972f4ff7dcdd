// SDL, loaded when the program first needs it (a window on a real display,
// a sound) instead of at start: a program that stays headless, as the tests,
// the benchmarks and the wizard without a display do, maps none of SDL's
// libraries (sound servers, Wayland, X extensions, codecs ...).
//
// Include this header instead of <SDL.h>. The SDL functions keep their names:
// each is a macro that calls through the loaded table, so calling one before
// `orv::sdl::Load()` has succeeded is a programming error (it ends the program
// with a message).
#pragma once
#include <SDL.h>

// SDL_syswm.h brings in Xlib, whose macros (Bool, KeyPress, Above ...) clash
// with the platform's names: only the window manager includes it.
struct SDL_SysWMinfo;

namespace orv::sdl {

// Every SDL function the platform (and its tests) call.
#define ORV_SDL_FUNCTIONS(X) \
  X(SDL_CloseAudioDevice) \
  X(SDL_CreateCursor) \
  X(SDL_CreateSystemCursor) \
  X(SDL_CreateWindow) \
  X(SDL_Delay) \
  X(SDL_EventState) \
  X(SDL_DestroyWindow) \
  X(SDL_FreeCursor) \
  X(SDL_GetClipboardText) \
  X(SDL_GetDesktopDisplayMode) \
  X(SDL_GetGlobalMouseState) \
  X(SDL_GetKeyboardFocus) \
  X(SDL_GetNumAudioDevices) \
  X(SDL_GetTicks) \
  X(SDL_GetWindowFlags) \
  X(SDL_GetWindowFromID) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetWindowID) \
  X(SDL_GetWindowPosition) \
  X(SDL_GetWindowSize) \
  X(SDL_HasClipboardText) \
  X(SDL_HideWindow) \
  X(SDL_InitSubSystem) \
  X(SDL_LockAudioDevice) \
  X(SDL_OpenAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_PeepEvents) \
  X(SDL_PollEvent) \
  X(SDL_PushEvent) \
  X(SDL_QuitSubSystem) \
  X(SDL_RaiseWindow) \
  X(SDL_RegisterEvents) \
  X(SDL_SetClipboardText) \
  X(SDL_SetCursor) \
  X(SDL_SetHint) \
  X(SDL_SetWindowHitTest) \
  X(SDL_SetWindowInputFocus) \
  X(SDL_SetWindowModalFor) \
  X(SDL_SetWindowPosition) \
  X(SDL_SetWindowResizable) \
  X(SDL_SetWindowSize) \
  X(SDL_SetWindowTitle) \
  X(SDL_ShowCursor) \
  X(SDL_ShowWindow) \
  X(SDL_TLSCleanup) \
  X(SDL_StartTextInput) \
  X(SDL_StopTextInput) \
  X(SDL_UnlockAudioDevice) \
  X(SDL_WaitEvent) \
  X(SDL_WaitEventTimeout) \
  X(SDL_WarpMouseGlobal) \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_FreeSurface) \
  X(SDL_GetWindowSurface) \
  X(SDL_SetSurfaceBlendMode) \
  X(SDL_UpdateWindowSurface) \
  X(SDL_UpperBlitScaled) \
  X(SDL_free) \
  X(SDL_strlcpy)

struct TApi {
#define ORV_SDL_MEMBER(name) decltype(&::name) name = nullptr;
  ORV_SDL_FUNCTIONS(ORV_SDL_MEMBER)
#undef ORV_SDL_MEMBER
  SDL_bool(SDLCALL* SDL_GetWindowWMInfo)(SDL_Window*, SDL_SysWMinfo*) = nullptr;
};

// Loads SDL once; false (and the reason in `Error()`) when it is not there.
bool Load();
const char* Error();
// The loaded functions.
const TApi& Api();

}  // namespace orv::sdl

#ifndef ORV_SDL_NO_MACROS
#define SDL_CloseAudioDevice ::orv::sdl::Api().SDL_CloseAudioDevice
#define SDL_CreateCursor ::orv::sdl::Api().SDL_CreateCursor
#define SDL_CreateSystemCursor ::orv::sdl::Api().SDL_CreateSystemCursor
#define SDL_CreateWindow ::orv::sdl::Api().SDL_CreateWindow
#define SDL_Delay ::orv::sdl::Api().SDL_Delay
#define SDL_EventState ::orv::sdl::Api().SDL_EventState
#define SDL_DestroyWindow ::orv::sdl::Api().SDL_DestroyWindow
#define SDL_FreeCursor ::orv::sdl::Api().SDL_FreeCursor
#define SDL_GetClipboardText ::orv::sdl::Api().SDL_GetClipboardText
#define SDL_GetDesktopDisplayMode ::orv::sdl::Api().SDL_GetDesktopDisplayMode
#define SDL_GetGlobalMouseState ::orv::sdl::Api().SDL_GetGlobalMouseState
#define SDL_GetKeyboardFocus ::orv::sdl::Api().SDL_GetKeyboardFocus
#define SDL_GetNumAudioDevices ::orv::sdl::Api().SDL_GetNumAudioDevices
#define SDL_GetTicks ::orv::sdl::Api().SDL_GetTicks
#define SDL_GetWindowFlags ::orv::sdl::Api().SDL_GetWindowFlags
#define SDL_GetWindowFromID ::orv::sdl::Api().SDL_GetWindowFromID
#define SDL_GetWindowID ::orv::sdl::Api().SDL_GetWindowID
#define SDL_GetCurrentVideoDriver ::orv::sdl::Api().SDL_GetCurrentVideoDriver
#define SDL_GetWindowPosition ::orv::sdl::Api().SDL_GetWindowPosition
#define SDL_GetWindowSize ::orv::sdl::Api().SDL_GetWindowSize
#define SDL_GetWindowWMInfo ::orv::sdl::Api().SDL_GetWindowWMInfo
#define SDL_HasClipboardText ::orv::sdl::Api().SDL_HasClipboardText
#define SDL_HideWindow ::orv::sdl::Api().SDL_HideWindow
#define SDL_InitSubSystem ::orv::sdl::Api().SDL_InitSubSystem
#define SDL_LockAudioDevice ::orv::sdl::Api().SDL_LockAudioDevice
#define SDL_OpenAudioDevice ::orv::sdl::Api().SDL_OpenAudioDevice
#define SDL_PauseAudioDevice ::orv::sdl::Api().SDL_PauseAudioDevice
#define SDL_PeepEvents ::orv::sdl::Api().SDL_PeepEvents
#define SDL_PollEvent ::orv::sdl::Api().SDL_PollEvent
#define SDL_PushEvent ::orv::sdl::Api().SDL_PushEvent
#define SDL_QuitSubSystem ::orv::sdl::Api().SDL_QuitSubSystem
#define SDL_RaiseWindow ::orv::sdl::Api().SDL_RaiseWindow
#define SDL_RegisterEvents ::orv::sdl::Api().SDL_RegisterEvents
#define SDL_SetClipboardText ::orv::sdl::Api().SDL_SetClipboardText
#define SDL_SetCursor ::orv::sdl::Api().SDL_SetCursor
#define SDL_SetHint ::orv::sdl::Api().SDL_SetHint
#define SDL_SetWindowHitTest ::orv::sdl::Api().SDL_SetWindowHitTest
#define SDL_SetWindowInputFocus ::orv::sdl::Api().SDL_SetWindowInputFocus
#define SDL_SetWindowModalFor ::orv::sdl::Api().SDL_SetWindowModalFor
#define SDL_SetWindowPosition ::orv::sdl::Api().SDL_SetWindowPosition
#define SDL_SetWindowResizable ::orv::sdl::Api().SDL_SetWindowResizable
#define SDL_SetWindowSize ::orv::sdl::Api().SDL_SetWindowSize
#define SDL_SetWindowTitle ::orv::sdl::Api().SDL_SetWindowTitle
#define SDL_ShowCursor ::orv::sdl::Api().SDL_ShowCursor
#define SDL_ShowWindow ::orv::sdl::Api().SDL_ShowWindow
#define SDL_StartTextInput ::orv::sdl::Api().SDL_StartTextInput
#define SDL_StopTextInput ::orv::sdl::Api().SDL_StopTextInput
#define SDL_TLSCleanup ::orv::sdl::Api().SDL_TLSCleanup
#define SDL_UnlockAudioDevice ::orv::sdl::Api().SDL_UnlockAudioDevice
#define SDL_WaitEvent ::orv::sdl::Api().SDL_WaitEvent
#define SDL_WaitEventTimeout ::orv::sdl::Api().SDL_WaitEventTimeout
#define SDL_WarpMouseGlobal ::orv::sdl::Api().SDL_WarpMouseGlobal
#define SDL_CreateRGBSurfaceWithFormatFrom ::orv::sdl::Api().SDL_CreateRGBSurfaceWithFormatFrom
#define SDL_FreeSurface ::orv::sdl::Api().SDL_FreeSurface
#define SDL_GetWindowSurface ::orv::sdl::Api().SDL_GetWindowSurface
#define SDL_SetSurfaceBlendMode ::orv::sdl::Api().SDL_SetSurfaceBlendMode
#define SDL_UpdateWindowSurface ::orv::sdl::Api().SDL_UpdateWindowSurface
#define SDL_UpperBlitScaled ::orv::sdl::Api().SDL_UpperBlitScaled
#define SDL_free ::orv::sdl::Api().SDL_free
#define SDL_strlcpy ::orv::sdl::Api().SDL_strlcpy
#endif
