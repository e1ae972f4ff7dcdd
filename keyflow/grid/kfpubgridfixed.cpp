// The published grid's fixed data columns: how many the user fixes, how that
// reaches the base grid, their colour, and sizing them with the mouse in the
// title rows (the base grid sizes only scrolling columns).
#include <algorithm>

#include "keyflow/grid/kfpubgrid.h"
#include "platform/vcl/Dialogs.h"

namespace {

// A press this many pixels right of the fixed area still grabs its last line.
constexpr int kFixedAreaSlack = 3;
// The band around a line that grabs it is at least this wide.
constexpr int kMinSizingBand = 7;

}  // namespace

void TkfDBGrid::SetFixedCols(int Value) {
  if (ComponentState().Contains(csDesigning)) {
    TDataSet* dataSet = AttachedDataSet();
    const bool tooMany = dataSet && dataSet->GetActive() && XIndicatorOffset() + Value >= TCustomGrid::GetColCount();
    if (Value < 0 || tooMany) {
      MessageDlg(u"Invalid value for FixedCols", mtWarning, TMsgDlgButtons{mbOK}, 0);
      return;
    }
  }
  FFixedCols = Value;
  LayoutChanged();
}

void TkfDBGrid::ApplyFixedCols() {
  TDataSet* dataSet = AttachedDataSet();
  if (!dataSet || !dataSet->GetActive()) return;
  int dataFixed = FFixedCols;
  // A count the grid cannot show leaves the columns fixed before (a new
  // layout starts the base grid from the indicator alone).
  if (dataFixed < 0 || XIndicatorOffset() + dataFixed >= TCustomGrid::GetColCount()) dataFixed = FAppliedFixedCols;
  if (dataFixed < 0 || XIndicatorOffset() + dataFixed >= TCustomGrid::GetColCount()) return;
  FAppliedFixedCols = dataFixed;
  const int fixed = XIndicatorOffset() + dataFixed;
  if (fixed == TCustomGrid::GetFixedCols()) return;
  TCustomGrid::SetFixedCols(fixed);
  if (GetOptions().Contains(dgFixedEditable) && GetLeftCol() == fixed) SetSelectedIndex(0);
  for (int c = 0; c < fixed; ++c) SetTabStops(c, false);
}

// Fixed data columns wear the title colour. The count of fixed grid columns
// includes the indicator, so a grid without one colours no scrolling column.
TColor TkfDBGrid::GetColumnColor(int ACol) const {
  return ACol < XIndicatorOffset() + FFixedCols ? GetTitleColor() : GetColor();
}

void TkfDBGrid::CalcSizingState(int X, int Y, TGridState& State, int& Index, int& SizingPos, int& SizingOfs,
                                TGridDrawInfo& FixedInfo) {
  State = gsNormal;
  Index = -1;
  const TkfDBGridOptions options = GetOptions();
  if (options.Contains(dgColumnResize) && options.Contains(dgFixedResizable)) {
    const int clientWidth = GetClientWidth();
    FixedInfo.Vert.GridExtent = GetClientHeight();
    FixedInfo.Horz.GridExtent = clientWidth;
    const TGridAxisDrawInfo& H = FixedInfo.Horz;
    const bool rtl = UseRightToLeftAlignment();
    const bool inFixedArea = rtl ? X >= clientWidth - H.FixedBoundary : X <= H.FixedBoundary + kFixedAreaSlack;
    if (inFixedArea) {
      if (Y >= FixedInfo.Vert.FixedBoundary) {
        if (!options.Contains(dgRowResize)) return;
      } else {
        const int x = rtl ? clientWidth - X : X;
        const int W = H.EffectiveLineWidth;
        const int B = W <= 6 ? (kMinSizingBand - W) / 2 : 0;
        int sum = 0;
        for (int i = 0; i < H.GridCellCount; ++i) {
          sum += H.GetExtent(i);
          if (sum > H.GridBoundary) break;
          if (x >= sum - B && x <= sum + std::max(W, kMinSizingBand) - B && i >= XIndicatorOffset()) {
            State = gsColSizing;
            SizingPos = sum;
            SizingOfs = sum - x;
            Index = i;
            return;
          }
          sum += W;
        }
        if (H.GridExtent == H.GridBoundary && x >= H.GridExtent - B && x <= H.GridExtent) {
          State = gsColSizing;
          SizingPos = H.GridExtent;
          SizingOfs = H.GridExtent - x;
          if (x > H.FixedBoundary) {
            Index = H.LastFullVisibleCell + (H.FixedBoundary != H.FullVisBoundary ? 1 : 0);
          } else {
            int upToFirstData = 0;
            for (int i = 0; i <= XIndicatorOffset() && i < H.GridCellCount; ++i) upToFirstData += H.GetExtent(i) + W;
            Index = H.GridBoundary < upToFirstData ? 1 : H.LastFullVisibleCell - 1;
          }
          return;
        }
      }
    }
  }
  TkfCustomDBGrid::CalcSizingState(X, Y, State, Index, SizingPos, SizingOfs, FixedInfo);
}

void TkfDBGrid::DrawSizingLine() {
  TCanvas* canvas = TCustomGrid::GetCanvas();
  TPen* pen = canvas->GetPen();
  const TPenStyle oldStyle = pen->GetStyle();
  const TPenMode oldMode = pen->GetMode();
  const int oldWidth = pen->GetWidth();
  pen->SetStyle(psDot);
  pen->SetMode(pmXor);
  pen->SetWidth(1);
  if (GetGridState() == gsRowSizing) {
    canvas->MoveTo(0, FFixedSizingPos);
    canvas->LineTo(GetGridWidth(), FFixedSizingPos);
  } else {
    canvas->MoveTo(FFixedSizingPos, 0);
    canvas->LineTo(FFixedSizingPos, GetGridHeight());
  }
  pen->SetStyle(oldStyle);
  pen->SetMode(oldMode);
  pen->SetWidth(oldWidth);
}

void TkfDBGrid::ColWidthsChanged() {
  if (GetOptions().Contains(dgFixedResizable) && GetGridState() == gsColSizing && FFixedSizingIndex >= 0 &&
      FFixedSizingIndex < TCustomGrid::GetFixedCols())
    FGridState = gsNormal;
  TkfCustomDBGrid::ColWidthsChanged();
}
