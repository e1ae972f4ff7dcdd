// The rule by which a paragraph breaks its run of pieces into lines. Measuring
// and drawing a paragraph both take their lines from BreakLines, so the size a
// paragraph reports is the size of what it draws.
#pragma once
#include <functional>
#include <vector>

// What the line breaker needs to know of one piece.
struct TKLXLinePiece {
  int Width = 0;
  int Height = 0;
  bool LineBreak = false;  // a forced line end
  bool Space = false;      // a text that is exactly one space: leaves a line empty
  bool OwnLine = false;    // a nested paragraph: stands on a line of its own when wrapping
};

enum class TKLXLineKind {
  Run,      // pieces that ended at a wrap or at the end of the paragraph
  Break,    // pieces that ended at a forced line end (possibly none of them)
  OwnLine,  // one piece too wide for the area, or a nested paragraph
};

struct TKLXLayoutLine {
  TKLXLineKind Kind = TKLXLineKind::Run;
  int First = 0;  // index of the first piece
  int Last = -1;  // index of the last piece; below First when the line holds none
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Empty = true;  // holds nothing but spaces: takes room but is not drawn
};

struct TKLXLineLayout {
  std::vector<TKLXLayoutLine> Lines;
  int Height = 0;
};

// Breaks the pieces into lines for an area AreaWidth wide. Wrapping says whether
// lines wrap at the area's width; a piece fits only when the line with it stays
// narrower than the area. BreakHeight answers the height an empty forced line
// takes; it is asked only when such a line occurs.
TKLXLineLayout KLXBreakLines(const std::vector<TKLXLinePiece>& Pieces, int AreaWidth, bool Wrapping,
                             const std::function<int()>& BreakHeight);
