// What the grid's source files share: its messages, its timer and the
// helpers of cell blocks and axes.
#pragma once
#include <algorithm>

#include "platform/vcl/Grids.h"

namespace orv::detail {

inline constexpr Char kGridIndexOutOfRange[] = u"Gitterindex außerhalb des gültigen Bereichs";
inline constexpr Char kGridFixedColTooBig[] =
    u"Die Anzahl der fixierten Spalten muß kleiner sein als die Spaltenanzahl";
inline constexpr Char kGridFixedRowTooBig[] = u"Die Anzahl der fixierten Zeilen muß kleiner sein als die Zeilenanzahl";

// The timer that scrolls while a selecting drag is beyond the grid's edges.
inline constexpr UINT_PTR kGridScrollTimer = 1;
inline constexpr UINT kGridScrollTimerMs = 60;

inline TGridRect GridRect(TGridCoord A, TGridCoord B) {
  return TGridRect{std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

inline bool PointInGridRect(int Col, int Row, const TGridRect& R) {
  return Col >= R.Left && Col <= R.Right && Row >= R.Top && Row <= R.Bottom;
}

// The first cell from which the cells up to Start fill the scrolling part of the axis.
int CalcMaxCell(const TGridAxisDrawInfo& A, int Start);

}  // namespace orv::detail
