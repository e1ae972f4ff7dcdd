// The drawing interface: device contexts over 32-bit pixel surfaces, drawing
// objects (pens, brushes, fonts, bitmaps, regions, palettes), shapes, blits,
// regions and clipping, paths, text, classic decorations, system colours and
// metrics. The calls keep the platform's names, handle types and rules:
// right and bottom edges are exclusive, a line leaves out its end point, a
// call that fails returns 0 / FALSE / nullptr (or ERROR for region calls).
//
// Coordinates: every call takes logical coordinates except the clip-region
// calls SelectClipRgn/ExtSelectClipRgn/GetClipRgn/OffsetClipRgn, which work
// in device coordinates, as on the platform. Only MM_TEXT is implemented:
// device = logical - window origin + viewport origin.
//
// Pixels written by drawing calls are opaque (alpha 0xFF); a SRCCOPY blit
// copies the source alpha unchanged, so that AlphaBlend can use it.
#pragma once
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/RtlString.h"

struct TSurface;

// ---- device contexts -------------------------------------------------------
HDC CreateCompatibleDC(HDC hdc);
// A context drawing into `surface`, which it does not own and which must
// outlive it. The window layer paints windows through such contexts.
HDC CreateSurfaceDC(TSurface* surface);
// The base clip of a surface context, in device coordinates: the part of the
// surface the context may ever touch (for a window, its visible region).
// SelectClipRgn and the other clip calls work inside it, and
// SelectClipRgn(dc, nullptr) resets the clip to it rather than to the whole
// surface. The region is copied; nullptr removes the base clip. SaveDC and
// RestoreDC leave it alone.
BOOL SetDCBaseClip(HDC hdc, HRGN hrgn);
// A context of the display, for measuring text and reading device caps; it
// draws nowhere. Only the driver name "DISPLAY" is known.
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* devmode);
inline HDC CreateDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* devmode) {
  return CreateDCW(driver, device, output, devmode);
}
BOOL DeleteDC(HDC hdc);
// The surface a context draws into (its selected bitmap's pixels for a memory
// context), or nullptr.
TSurface* GetDCSurface(HDC hdc);
// The pixels of a context for drawing done outside this layer (the GDI+
// layer's), between these two calls: a DIB section whose bytes are laid out
// otherwise than the surface (fewer bits a pixel, rows bottom-up) has them
// read into the surface by the first, and what was drawn written back into
// its bytes by the second.
TSurface* BeginDCSurfaceAccess(HDC hdc);
void EndDCSurfaceAccess(HDC hdc);
// The size of the display, set by the display layer (1280x1024 by default).
void SetScreenSize(int width, int height);

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ obj);
int GetObjectW(HGDIOBJ obj, int size, void* buffer);
inline int GetObject(HGDIOBJ obj, int size, void* buffer) { return GetObjectW(obj, size, buffer); }
DWORD GetObjectType(HGDIOBJ obj);

int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int saved);

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC hdc, POINT* org);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC hdc, POINT* org);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL LPtoDP(HDC hdc, POINT* pts, int count);
BOOL DPtoLP(HDC hdc, POINT* pts, int count);
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
BOOL SetWindowExtEx(HDC hdc, int cx, int cy, SIZE* old);
BOOL GetWindowExtEx(HDC hdc, SIZE* ext);
BOOL SetViewportExtEx(HDC hdc, int cx, int cy, SIZE* old);
BOOL GetViewportExtEx(HDC hdc, SIZE* ext);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC hdc, POINT* org);

COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
int SetArcDirection(HDC hdc, int direction);
int GetArcDirection(HDC hdc);
COLORREF SetDCBrushColor(HDC hdc, COLORREF color);
COLORREF SetDCPenColor(HDC hdc, COLORREF color);
int GetDeviceCaps(HDC hdc, int index);

COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);

// ---- pens, brushes, shapes ---------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD styleCount, const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP hbm);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);

int FillRect(HDC hdc, const RECT* rc, HBRUSH hbr);
int FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr);
BOOL InvertRect(HDC hdc, const RECT* rc);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL Arc(HDC hdc, int l, int t, int r, int b, int xStart, int yStart, int xEnd, int yEnd);
BOOL ArcTo(HDC hdc, int l, int t, int r, int b, int xStart, int yStart, int xEnd, int yEnd);
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xStart, int yStart, int xEnd, int yEnd);
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xStart, int yStart, int xEnd, int yEnd);
BOOL Polygon(HDC hdc, const POINT* pts, int count);
BOOL PolyPolygon(HDC hdc, const POINT* pts, const int* counts, int polygons);
BOOL Polyline(HDC hdc, const POINT* pts, int count);
BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count);
BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polylines);
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL LineTo(HDC hdc, int x, int y);
BOOL GetCurrentPositionEx(HDC hdc, POINT* pt);
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);

// ---- bitmaps and blits -----------------------------------------------------
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bm);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* bmi, UINT usage);
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage);
int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi,
              UINT usage);
int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                  int hSrc, const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage);
LONG GetBitmapBits(HBITMAP hbm, LONG size, void* bits);
LONG SetBitmapBits(HBITMAP hbm, DWORD size, const void* bits);
BOOL GetBitmapDimensionEx(HBITMAP hbm, SIZE* size);
BOOL GdiFlush();

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                DWORD rop);
BOOL MaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, HBITMAP mask, int xMask,
             int yMask, DWORD rop4);
BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc,
                    int hSrc, UINT transparent);
BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                BLENDFUNCTION blend);

// ---- regions and clipping ------------------------------------------------------
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rc);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rc);
HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT* pts, const int* counts, int polygons, int fillMode);
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
int OffsetRgn(HRGN hrgn, int dx, int dy);
BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
BOOL PtInRegion(HRGN hrgn, int x, int y);
BOOL RectInRegion(HRGN hrgn, const RECT* rc);
BOOL EqualRgn(HRGN a, HRGN b);
int GetRgnBox(HRGN hrgn, RECT* rc);
// The rectangles of a region, top to bottom and left to right in each band.
int GetRegionRects(HRGN hrgn, RECT* rects, int capacity);
BOOL FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
BOOL PaintRgn(HDC hdc, HRGN hrgn);
BOOL FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, int w, int h);
BOOL InvertRgn(HDC hdc, HRGN hrgn);

int SelectClipRgn(HDC hdc, HRGN hrgn);
int ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
// 1 with a copy of the clip region in `hrgn`, 0 when the context has no clip region, -1 on error.
int GetClipRgn(HDC hdc, HRGN hrgn);
int GetClipBox(HDC hdc, RECT* rc);
// The region every drawing call of the context is clipped to (surface, base
// clip and clip region), in device coordinates: 1, or -1 on error.
int GetDrawingClipRgn(HDC hdc, HRGN hrgn);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC hdc, int dx, int dy);
BOOL PtVisible(HDC hdc, int x, int y);
BOOL RectVisible(HDC hdc, const RECT* rc);

// ---- paths -------------------------------------------------------------------
BOOL BeginPath(HDC hdc);
BOOL EndPath(HDC hdc);
BOOL AbortPath(HDC hdc);
BOOL CloseFigure(HDC hdc);
BOOL StrokePath(HDC hdc);
BOOL FillPath(HDC hdc);
BOOL StrokeAndFillPath(HDC hdc);
BOOL WidenPath(HDC hdc);
BOOL FlattenPath(HDC hdc);
HRGN PathToRegion(HDC hdc);
BOOL SelectClipPath(HDC hdc, int mode);

// ---- fonts and text ------------------------------------------------------------
HFONT CreateFontIndirectW(const LOGFONTW* lf);
inline HFONT CreateFontIndirect(const LOGFONTW* lf) { return CreateFontIndirectW(lf); }
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
inline HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                        DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                     outPrecision, clipPrecision, quality, pitchAndFamily, faceName);
}
// Whether a face name is available, directly or through the substitution
// table of the platform's face names (false for names that resolve to nothing).
bool FontFamilyExists(LPCWSTR faceName);
// The installed family a face name resolves to ("Arial" -> "Liberation Sans").
String ResolveFontFamily(const String& faceName);
int GetTextFaceW(HDC hdc, int count, LPWSTR name);
inline int GetTextFace(HDC hdc, int count, LPWSTR name) { return GetTextFaceW(hdc, count, name); }
// One call per family: the platform's face names the substitution table
// knows, then the installed families. An empty lfFaceName lists all, a name
// only that family; lfCharSet other than DEFAULT_CHARSET filters. Returns
// the last value of the callback (0 stops the enumeration).
int EnumFontFamiliesExW(HDC hdc, const LOGFONTW* lf, FONTENUMPROCW proc, LPARAM lParam, DWORD flags);
inline int EnumFontFamiliesEx(HDC hdc, const LOGFONTW* lf, FONTENUMPROCW proc, LPARAM lParam, DWORD flags) {
  return EnumFontFamiliesExW(hdc, lf, proc, lParam, flags);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
inline BOOL TextOut(HDC hdc, int x, int y, LPCWSTR text, int count) { return TextOutW(hdc, x, y, text, count); }
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const int* dx);
inline BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count,
                       const int* dx) {
  return ExtTextOutW(hdc, x, y, options, rc, text, count, dx);
}
LONG TabbedTextOutW(HDC hdc, int x, int y, LPCWSTR text, int count, int tabCount, const int* tabStops,
                    int tabOrigin);
inline LONG TabbedTextOut(HDC hdc, int x, int y, LPCWSTR text, int count, int tabCount, const int* tabStops,
                          int tabOrigin) {
  return TabbedTextOutW(hdc, x, y, text, count, tabCount, tabStops, tabOrigin);
}
DWORD GetTabbedTextExtentW(HDC hdc, LPCWSTR text, int count, int tabCount, const int* tabStops);
inline DWORD GetTabbedTextExtent(HDC hdc, LPCWSTR text, int count, int tabCount, const int* tabStops) {
  return GetTabbedTextExtentW(hdc, text, count, tabCount, tabStops);
}
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size);
inline BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  return GetTextExtentPoint32W(hdc, text, count, size);
}
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size);
inline BOOL GetTextExtentExPoint(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size) {
  return GetTextExtentExPointW(hdc, text, count, maxExtent, fit, dx, size);
}
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm);
inline BOOL GetTextMetrics(HDC hdc, TEXTMETRICW* tm) { return GetTextMetricsW(hdc, tm); }
BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, int* widths);
inline BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, int* widths) { return GetCharWidth32W(hdc, first, last, widths); }
BOOL GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* abc);
inline BOOL GetCharABCWidths(HDC hdc, UINT first, UINT last, ABC* abc) { return GetCharABCWidthsW(hdc, first, last, abc); }
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
int SetTextCharacterExtra(HDC hdc, int extra);
int GetTextCharacterExtra(HDC hdc);

// Never writes into `text`: DT_MODIFYSTRING is ignored here (see DrawTextExW).
int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rc, UINT format);
inline int DrawText(HDC hdc, LPCWSTR text, int count, RECT* rc, UINT format) {
  return DrawTextW(hdc, text, count, rc, format);
}
// With DT_MODIFYSTRING the shortened text is written to `text`, which must be
// writable with room for count + 4 characters.
int DrawTextExW(HDC hdc, LPWSTR text, int count, RECT* rc, UINT format, DRAWTEXTPARAMS* params);
inline int DrawTextEx(HDC hdc, LPWSTR text, int count, RECT* rc, UINT format, DRAWTEXTPARAMS* params) {
  return DrawTextExW(hdc, text, count, rc, format, params);
}

// ---- decorations -------------------------------------------------------------
BOOL DrawEdge(HDC hdc, RECT* rc, UINT edge, UINT flags);
BOOL DrawFrameControl(HDC hdc, RECT* rc, UINT type, UINT state);
BOOL DrawFocusRect(HDC hdc, const RECT* rc);

// ---- system colours and metrics ------------------------------------------------
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
BOOL SetSysColors(int count, const int* indexes, const COLORREF* values);
int GetSystemMetrics(int index);

// ---- palettes ------------------------------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE* lp);
HPALETTE CreateHalftonePalette(HDC hdc);
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL forceBackground);
UINT RealizePalette(HDC hdc);
COLORREF GetNearestColor(HDC hdc, COLORREF color);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF color);
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries);
