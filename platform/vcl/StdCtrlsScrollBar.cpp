// Scroll bar geometry, painting and hit testing shared by the self-drawn controls.
#include "platform/vcl/StdCtrlsScrollBar.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"

namespace orv::detail {

namespace {
// Works out each part of a scroll bar afresh from a TScrollBarState, so painting and hit testing
// share one geometry. The arrows take both ends, the track is what lies between them, and the
// thumb is scaled into the track. ScrollBarPosFromThumb runs that scaling backwards for dragging.
// An empty thumb rectangle means there is nothing to drag, and both DrawScrollBar and
// ScrollBarHitTest check for it.
constexpr int kMinThumb = 8;

int AxisLength(const RECT& r, bool vertical) { return vertical ? r.bottom - r.top : r.right - r.left; }
int AxisStart(const RECT& r, bool vertical) { return vertical ? r.top : r.left; }
// Half the bar at most, so the two arrows never overlap: a bar 20 pixels long gets arrows of at
// most 10 and may have no track left.
int ArrowLength(const TScrollBarState& bar) {
  return std::min(ScrollBarSize(), AxisLength(bar.Bounds, bar.Vertical) / 2);
}
}  // namespace

int ScrollBarSize() { return GetSystemMetrics(SM_CXVSCROLL); }

RECT ScrollBarArrow(const TScrollBarState& Bar, bool TowardsMax) {
  RECT r = Bar.Bounds;
  const int len = ArrowLength(Bar);
  if (Bar.Vertical) {
    if (TowardsMax) r.top = r.bottom - len;
    else r.bottom = r.top + len;
  } else {
    if (TowardsMax) r.left = r.right - len;
    else r.right = r.left + len;
  }
  return r;
}

RECT ScrollBarTrack(const TScrollBarState& Bar) {
  RECT r = Bar.Bounds;
  const int len = ArrowLength(Bar);
  if (Bar.Vertical) {
    r.top += len;
    r.bottom -= len;
  } else {
    r.left += len;
    r.right -= len;
  }
  return r;
}

int ScrollBarMaxPos(const TScrollBarState& Bar) {
  // With Min 0, Max 99 and Page 10 this gives 90, where the last page shows 90 to 99. A page
  // larger than the range gives Min, and a Page below 1 counts as 1.
  return std::max(Bar.Min, Bar.Max - std::max(1, Bar.Page) + 1);
}

RECT ScrollBarThumb(const TScrollBarState& Bar) {
  const RECT track = ScrollBarTrack(Bar);
  const int trackLen = AxisLength(track, Bar.Vertical);
  const int range = Bar.Max - Bar.Min + 1;
  const int maxPos = ScrollBarMaxPos(Bar);
  // These tests also protect the arithmetic below: both divisors are positive after them, and the
  // bounds of the first clamp are in order.
  if (!Bar.Enabled || range <= 0 || maxPos <= Bar.Min || trackLen < kMinThumb) return RECT{};
  const int page = std::max(1, Bar.Page);
  const int thumbLen = std::clamp(static_cast<int>(static_cast<long long>(trackLen) * page / range), kMinThumb,
                                  trackLen);
  const int pos = std::clamp(Bar.Pos, Bar.Min, maxPos);
  // For Min 0, Max 99, Page 10 and a track of 200, the thumb is 20 long and Pos 45 starts it at
  // 180 * 45 / 90 = 90. The product is taken in 64 bits so that large ranges don't overflow.
  const int offset = static_cast<int>(static_cast<long long>(trackLen - thumbLen) * (pos - Bar.Min) /
                                      (maxPos - Bar.Min));
  RECT r = track;
  if (Bar.Vertical) {
    r.top = track.top + offset;
    r.bottom = r.top + thumbLen;
  } else {
    r.left = track.left + offset;
    r.right = r.left + thumbLen;
  }
  return r;
}

int ScrollBarPosFromThumb(const TScrollBarState& Bar, int ThumbStart) {
  const RECT track = ScrollBarTrack(Bar);
  const RECT thumb = ScrollBarThumb(Bar);
  const int free = AxisLength(track, Bar.Vertical) - AxisLength(thumb, Bar.Vertical);
  const int maxPos = ScrollBarMaxPos(Bar);
  if (free <= 0) return Bar.Min;
  const int offset = std::clamp(ThumbStart - AxisStart(track, Bar.Vertical), 0, free);
  // Adding half the divisor rounds to the nearest position: with 180 free pixels and 90 steps,
  // offset 91 gives 46 where plain division would give 45.
  return Bar.Min + static_cast<int>((static_cast<long long>(offset) * (maxPos - Bar.Min) + free / 2) / free);
}

void DrawScrollBar(HDC DC, const TScrollBarState& Bar) {
  // track
  const RECT track = ScrollBarTrack(Bar);
  FillRect(DC, &track, GetSysColorBrush(COLOR_SCROLLBAR));
  // arrows
  const UINT inactive = Bar.Enabled && ScrollBarMaxPos(Bar) > Bar.Min ? 0u : UINT{DFCS_INACTIVE};
  RECT up = ScrollBarArrow(Bar, false);
  RECT down = ScrollBarArrow(Bar, true);
  DrawFrameControl(DC, &up, DFC_SCROLL, (Bar.Vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive);
  DrawFrameControl(DC, &down, DFC_SCROLL, (Bar.Vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive);
  // thumb
  RECT thumb = ScrollBarThumb(Bar);
  if (thumb.right > thumb.left && thumb.bottom > thumb.top) {
    FillRect(DC, &thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(DC, &thumb, EDGE_RAISED, BF_RECT);
  }
}

// Right and bottom edges are outside, so neighbouring parts never both claim a pixel. Horizontal
// bars get the same SB_ codes, with up meaning left.
int ScrollBarHitTest(const TScrollBarState& Bar, POINT Pt) {
  auto inside = [&](const RECT& r) { return Pt.x >= r.left && Pt.x < r.right && Pt.y >= r.top && Pt.y < r.bottom; };
  if (!inside(Bar.Bounds)) return -1;
  if (inside(ScrollBarArrow(Bar, false))) return SB_LINEUP;
  if (inside(ScrollBarArrow(Bar, true))) return SB_LINEDOWN;
  const RECT thumb = ScrollBarThumb(Bar);
  // Without a thumb there is no side to page towards, so the track answers -1 while the arrows
  // above still answer.
  if (thumb.right <= thumb.left) return -1;
  if (inside(thumb)) return SB_THUMBTRACK;
  const int p = Bar.Vertical ? Pt.y : Pt.x;
  return p < AxisStart(thumb, Bar.Vertical) ? SB_PAGEUP : SB_PAGEDOWN;
}

}  // namespace orv::detail
