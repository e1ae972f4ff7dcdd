// Input as if from the devices, and the pixels of windows: what tests and the
// screenshot tool use. Works with every display back end; with the headless
// one it is the only input there is.
//
// Coordinates are screen coordinates. Injected input waits in the device
// queue until the GUI thread's message loop takes it (ProcessMessages).
#pragma once
#include <string>

#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

struct TSurface;

enum class TMouseButtonId { Left = 0, Right = 1, Middle = 2, X1 = 3, X2 = 4 };

void InjectMouseMove(int x, int y);
void InjectMouseButton(TMouseButtonId button, bool down, int x, int y);
// `delta` in wheel units (120 per notch), positive away from the user.
void InjectMouseWheel(int delta, int x, int y, bool horizontal = false);
void InjectKey(int vk, bool down);
// A touch gesture centred at x, y (WinUser.h: GID_xxx, GF_xxx flags); for a
// zoom `distance` between the fingers, for a rotation `angle` in radians.
void InjectGesture(unsigned long id, unsigned long flags, int x, int y, int distance = 0, double angle = 0);
// A character from a text input method, delivered as WM_CHAR to the focus.
void InjectChar(Char ch);

// The desktop asks the program to end, as SIGTERM or SIGINT do once caught
// (QuitSignals.h; SetQuitRequestHandler says what follows).
void InjectQuitRequest();

// An input method's composition string so far, and the string it commits.
void InjectComposition(const String& text);
void InjectCompositionResult(const String& text);
// Move, press and release.
void MouseClick(int x, int y, TMouseButtonId button = TMouseButtonId::Left);
// Down and up of a key.
void PressKey(int vk);
// Keys for the characters a US keyboard has (with Shift where needed), text
// input for the others.
void TypeText(const String& text);

// The top-level window's surface (for a child window, its top-level window's).
const TSurface* WindowSurface(HWND wnd);
// A copy of what the window shows: its client area or the whole window.
TSurface CaptureWindow(HWND wnd, bool clientOnly = true);
// A pixel of the window's client area as 0xAARRGGBB; 0 outside.
std::uint32_t WindowPixel(HWND wnd, int x, int y);
// Writes CaptureWindow(wnd, false) as a PNG file; raises an exception on failure.
void SaveWindowToPng(HWND wnd, const std::string& path);
