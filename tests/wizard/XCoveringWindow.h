// A window of another X client laid over a part of the screen for a moment.
#pragma once
#include <string>

// Maps a window without decorations over the rectangle on the X display
// named, waits (bounded) until it shows, and takes it away again. False when
// it never showed.
bool CoverForAMoment(const std::string& display, int x, int y, int width, int height);
