// What the published grid's tests share: the grid with its protected parts
// in reach, on the form, over an in-memory data set, and input through the
// window manager.
#pragma once
#include <algorithm>

#include "keyflow/grid/kfpubgrid.h"
#include "platform/win/WinUser.h"
#include "tests/keyflow/grid/KfGridTestSupport.h"

class TProbePubGrid : public TkfDBGrid {
 public:
  explicit TProbePubGrid(TComponent* AOwner) : TkfDBGrid(AOwner) {}
  using TkfDBGrid::FFixedSizingIndex;
  using TkfDBGrid::GetLastChangedCell;
  using TkfDBGrid::HintFittingTexts;
  using TkfDBGrid::RaiseExitErrors;
  TGridOptions BaseOptions() const { return TCustomGrid::GetOptions(); }
};

class KfPubGridTest : public KfGridTest {
 protected:
  // A 400 x 200 grid over the data source.
  TProbePubGrid* Grid() {
    auto* grid = Make<TProbePubGrid>();
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 400, 200);
    grid->SetDataSource(FSource.get());
    Pump();
    return grid;
  }
  // A point inside a cell (near its left for a wide one), client coordinates.
  static TPoint Mid(TkfCustomDBGrid* grid, int col, int row) {
    const TRect r = grid->CellRect(col, row);
    return TPoint{std::min<int>((r.left + r.right) / 2, r.left + 20), (r.top + r.bottom) / 2};
  }
  void ClickAt(TControl* c, TPoint p) {
    const TPoint s = c->ClientToScreen(p);
    MouseClick(s.x, s.y);
    Pump();
    FClock.Advance(1000);
  }
  void DblClickAt(TControl* c, TPoint p) {
    const TPoint s = c->ClientToScreen(p);
    MouseClick(s.x, s.y);
    MouseClick(s.x, s.y);
    Pump();
    FClock.Advance(1000);
  }
  // Press at `from`, move to `to` and release there.
  void Drag(TControl* c, TPoint from, TPoint to) {
    const TPoint a = c->ClientToScreen(from);
    const TPoint b = c->ClientToScreen(to);
    InjectMouseMove(a.x, a.y);
    InjectMouseButton(TMouseButtonId::Left, true, a.x, a.y);
    InjectMouseMove((a.x + b.x) / 2, (a.y + b.y) / 2);
    InjectMouseMove(b.x, b.y);
    InjectMouseButton(TMouseButtonId::Left, false, b.x, b.y);
    Pump();
    FClock.Advance(1000);
  }
  void Key(int vk) {
    PressKey(vk);
    Pump();
  }
  // A click with a modifier key held.
  void ClickWith(int modifier, TControl* c, TPoint p) {
    InjectKey(modifier, true);
    ClickAt(c, p);
    InjectKey(modifier, false);
    Pump();
  }
};
