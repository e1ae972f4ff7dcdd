// Line breaking of paragraphs: one walk over the pieces that both the measure
// and the draw pass use.
#include "klx/text/KLXLineLayout.h"

#include <algorithm>

namespace {

struct TLineBuilder {
  TKLXLineLayout Result;
  int First = 0;
  int Width = 0;
  int Height = 0;
  bool Empty = true;

  void Add(const TKLXLinePiece& p) {
    Width += p.Width;
    Height = std::max(Height, p.Height);
    if (!p.Space) Empty = false;
  }
  // Ends the current line before piece Next; Height is what the line advances by.
  void Close(TKLXLineKind kind, int next, int height) {
    TKLXLayoutLine l;
    l.Kind = kind;
    l.First = First;
    l.Last = next - 1;
    l.Top = Result.Height;
    l.Width = Width;
    l.Height = height;
    l.Empty = Empty;
    Result.Lines.push_back(l);
    Result.Height += height;
    Restart(next);
  }
  void Restart(int next) {
    First = next;
    Width = 0;
    Height = 0;
    Empty = true;
  }
};

}  // namespace

TKLXLineLayout KLXBreakLines(const std::vector<TKLXLinePiece>& Pieces, int AreaWidth, bool Wrapping,
                             const std::function<int()>& BreakHeight) {
  TLineBuilder b;
  const int n = static_cast<int>(Pieces.size());
  int i = 0;
  while (i < n) {
    const TKLXLinePiece& p = Pieces[i];
    if (p.LineBreak) {
      b.Close(TKLXLineKind::Break, i, b.Height != 0 ? b.Height : BreakHeight());
      b.First = i + 1;
      ++i;
    } else if (!Wrapping) {
      b.Add(p);
      ++i;
    } else if (p.Width >= AreaWidth || p.OwnLine) {
      if (!b.Empty && b.Width > 0) b.Close(TKLXLineKind::Run, i, b.Height);
      b.Restart(i);
      b.Add(p);
      b.Close(TKLXLineKind::OwnLine, i + 1, p.Height);
      ++i;
    } else if (b.Width + p.Width >= AreaWidth) {
      // The line ends before this piece; a line of spaces only is dropped.
      if (!b.Empty) b.Close(TKLXLineKind::Run, i, b.Height);
      b.Restart(i);
    } else {
      b.Add(p);
      ++i;
    }
  }
  if (!b.Empty && b.Width > 0) b.Close(TKLXLineKind::Run, n, b.Height);
  return b.Result;
}
