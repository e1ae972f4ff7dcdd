// Paths: figures recorded between BeginPath and EndPath (in device
// coordinates) from lines, polygons, box figures and text outlines, then
// stroked, filled, widened or turned into a region or a clip.
#include <algorithm>

#include "platform/gdi/GdiInternal.h"

namespace orv::detail {

void PathAddFigure(HDC__* dc, std::vector<POINT> devicePts, bool closed) {
  if (devicePts.empty()) return;
  // A lone point (a MoveToEx) is replaced by the next figure that starts elsewhere.
  if (!dc->path.empty() && dc->path.back().pts.size() == 1 && !dc->path.back().closed) dc->path.pop_back();
  dc->path.push_back(PathFigure{std::move(devicePts), closed});
}

void PathAddPolyline(HDC__* dc, const POINT* devicePts, int count, bool continueFigure) {
  if (count <= 0) return;
  if (continueFigure && !dc->path.empty() && !dc->path.back().closed && dc->path.back().pts.back() == devicePts[0]) {
    auto& pts = dc->path.back().pts;
    pts.insert(pts.end(), devicePts + 1, devicePts + count);
    return;
  }
  PathAddFigure(dc, std::vector<POINT>(devicePts, devicePts + count), false);
}

}  // namespace orv::detail

using namespace orv::detail;

namespace {

HDC__* PathDC(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  return dc && !dc->inPath && dc->pathDone ? dc : nullptr;
}

void Discard(HDC__* dc) {
  dc->path.clear();
  dc->pathDone = false;
}

std::vector<std::vector<POINT>> Polygons(HDC__* dc) {
  std::vector<std::vector<POINT>> polys;
  for (const PathFigure& f : dc->path)
    if (f.pts.size() > 2) polys.push_back(f.pts);
  return polys;
}

Region PathRegion(HDC__* dc) { return Region::FromSpans(PolygonSpans(Polygons(dc), dc->s.polyFillMode)); }

void Fill(HDC__* dc, TSurface* s) {
  FillRegionDevice(dc, s, PathRegion(dc), BrushInk(dc, dc->s.brush.get(), DcRop(dc)));
}

void Stroke(HDC__* dc, TSurface* s) {
  for (const PathFigure& f : dc->path) {
    std::vector<POINT> pts = f.pts;
    // An open figure is stroked to its last point inclusive.
    if (!f.closed && pts.size() > 1) {
      const POINT a = pts[pts.size() - 2], b = pts.back();
      pts.push_back(POINT{b.x + (b.x > a.x) - (b.x < a.x), b.y + (b.y > a.y) - (b.y < a.y)});
    }
    StrokeDevicePolyline(dc, s, pts, f.closed);
  }
}

}  // namespace

BOOL BeginPath(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  dc->path.clear();
  dc->inPath = true;
  dc->pathDone = false;
  return 1;
}

BOOL EndPath(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !dc->inPath) return 0;
  dc->inPath = false;
  dc->pathDone = true;
  return 1;
}

BOOL AbortPath(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc) return 0;
  dc->inPath = false;
  Discard(dc);
  return 1;
}

BOOL CloseFigure(HDC hdc) {
  HDC__* dc = CheckDC(hdc);
  if (!dc || !dc->inPath || dc->path.empty()) return 0;
  dc->path.back().closed = true;
  return 1;
}

namespace {
// Draws the finished path (the fill first, the outline over it) and discards it.
BOOL RenderPath(HDC hdc, bool fill, bool stroke) {
  HDC__* dc = PathDC(hdc);
  if (!dc) return 0;
  SurfaceAccess access(dc);
  if (access.surf) {
    if (fill) Fill(dc, access.surf);
    if (stroke) Stroke(dc, access.surf);
  }
  Discard(dc);
  return 1;
}
}  // namespace

BOOL StrokePath(HDC hdc) { return RenderPath(hdc, false, true); }

BOOL FillPath(HDC hdc) { return RenderPath(hdc, true, false); }

BOOL StrokeAndFillPath(HDC hdc) { return RenderPath(hdc, true, true); }

BOOL FlattenPath(HDC hdc) { return PathDC(hdc) ? 1 : 0; }

BOOL WidenPath(HDC hdc) {
  HDC__* dc = PathDC(hdc);
  if (!dc) return 0;
  Region wide;
  for (const PathFigure& f : dc->path) wide.Unite(WideStrokeRegion(dc, f.pts, f.closed));
  // The widened outline as figures: the region's disjoint rectangles.
  dc->path.clear();
  for (const RECT& r : wide.Rects())
    dc->path.push_back(PathFigure{{POINT{r.left, r.top}, POINT{r.right, r.top}, POINT{r.right, r.bottom}, POINT{r.left, r.bottom}}, true});
  return 1;
}

HRGN PathToRegion(HDC hdc) {
  HDC__* dc = PathDC(hdc);
  if (!dc) return nullptr;
  auto* r = new RegionObject;
  r->rgn = PathRegion(dc);
  Discard(dc);
  return Handle<HRGN>(r);
}

BOOL SelectClipPath(HDC hdc, int mode) {
  HRGN rgn = PathToRegion(hdc);
  if (!rgn) return 0;
  const int kind = ExtSelectClipRgn(hdc, rgn, mode);
  DeleteObject(rgn);
  return kind != ERROR;
}
