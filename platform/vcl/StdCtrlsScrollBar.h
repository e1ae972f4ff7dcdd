// The scroll bar that the list box, the memo and the scroll box draw
// themselves: its parts (arrow buttons, track, thumb), painting in the
// classic look, and which part a point hits.
#pragma once
#include "platform/win/WinUser.h"

namespace orv::detail {

struct TScrollBarState {
  RECT Bounds;            // where the bar is drawn
  bool Vertical = true;
  int Min = 0;
  int Max = 0;            // the last position a page can start at is Max - Page + 1
  int Page = 1;
  int Pos = 0;
  bool Enabled = true;
};

// The width of a vertical bar and the height of a horizontal one.
int ScrollBarSize();
// The rectangles of the arrow buttons (the one towards Min first) and of the track between them.
RECT ScrollBarArrow(const TScrollBarState& Bar, bool TowardsMax);
RECT ScrollBarTrack(const TScrollBarState& Bar);
// The thumb; empty when the track has no room for it or nothing scrolls.
RECT ScrollBarThumb(const TScrollBarState& Bar);
// The highest position the bar can take.
int ScrollBarMaxPos(const TScrollBarState& Bar);
void DrawScrollBar(HDC DC, const TScrollBarState& Bar);
// SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN or SB_THUMBTRACK for a point on the bar; -1 elsewhere.
int ScrollBarHitTest(const TScrollBarState& Bar, POINT Pt);
// The position whose thumb starts at pixel ThumbStart of the bar's axis.
int ScrollBarPosFromThumb(const TScrollBarState& Bar, int ThumbStart);

}  // namespace orv::detail
