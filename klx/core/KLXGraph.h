// The KLX graphics unit: the enumerations every KLX drawing routine shares,
// the image drawing engine (placement, transparency, masks, disabled and
// etched glyphs, alpha blending of context areas), colour arithmetic, frame
// lines, bevels, borders, arrows and button frames, and the text, clipboard
// and window helpers of the controls.
#pragma once
#include <cstdint>

#include "klx/core/KLXButtonBase.h"
#include "klx/core/KLXClass.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

class TCanvas;
class TBitmap;
class TFont;
class TPersistent;
class TWinControl;
using TColor = std::int32_t;

// ---- shared enumerations ----

enum TKLXBevelStyle { bvNone, bvLowered, bvRaised, bvFrameLowered, bvFrameRaised, bvNormal, bvShadow, bvSpace, bvFlat };
enum TKLXBevelMode { bmCustom, bmStandard, bmEdge, bmWindows };
enum TKLXBorderStyle {
  lsNone, lsSingle, lsLowered, lsRaised, lsRaisedspb, lsLoweredspb, lsRaisedExt, lsLoweredExt,
  lsFrameInset, lsFrameOffset, lsWindowBorder, lsSingleRaised, lsSingleLowered, lsDoubleRaised, lsDoubleLowered
};
enum TKLXEdgeStyle { etRaisedInner, etRaisedOuter, etSunkenInner, etSunkenOuter, etBump, etEtched, etRaised, etSunken };
enum TKLXFrameSide { fsBottom, fsLeft, fsRight, fsTop };
using TKLXFrameSides = SetOf<TKLXFrameSide>;
enum TKLXAlignment {
  agTopLeft, agTopCenter, agTopRight, agCenterLeft, agCenter, agCenterRight, agBottomLeft, agBottomCenter, agBottomRight
};
enum TKLXTextArrange { taLeft, taLeftTop, taRight, taRightTop, taTop, taTopLeft, taBottom, taBottomLeft };
enum TKLXFillStyle { sfNone, sfBrushBitmap, sfBrush, sfBitmap, sfBitmapList, sfGradient, sfPng };
enum TKLXTileMode { tmNone, tmCenter, tmStretch, tmTile, tmVerticalTile, tmHorizontalTile };
enum TKLXGradientStyle {
  gstHorizontal, gstVertical, gstSquare, gstElliptic, gstTopLeft, gstTopRight, gstBottomLeft, gstBottomRight,
  gstTopLeftDiagonal, gstTopRightDiagonal
};
enum TKLXDrawTextStyle {
  dtDisabled, dtEnabled, dt3DDisabled, dtClip, dtAccelChar, dtAutoSize, dtRectText, dtRectGlyph, dtRectGlyphText,
  dtCalculate, dtGhostGlyph, dtRectClip
};
// A set of TKLXDrawTextStyle is passed as a word of bits.
using TKLXDrawTextStyles = WORD;
constexpr WORD KLXDrawTextBit(TKLXDrawTextStyle s) { return static_cast<WORD>(1u << s); }
enum TKLXGlyphTextFocusStyle { fcControl, fcText, fcGlyph, fcGlyphText, fcNone };
enum TKLXThreeDStyle {
  tdNone, tdSunken, tdRaised, tdSunkenShadow, tdRaisedShadow, tdPColorSunken, tdPColorRaised, tdShadow, tdOutline,
  tdExtrude, tdExtrudeEnh
};
enum TKLXThreeDOrientation { toBottomLeft, toBottomRight, toTopLeft, toTopRight };
enum TKLXDisabledStyle { dsAuto, dsStandard, ds3d, dsNone };
enum TKLXTransparentMode { tpNone, tpRestoreBack, tpTransparentColor, tpRBTranspColor };
enum TKLXBitmapStyle { sbNone, sbAutosize, sbCenter, sbStretch, sbTile, sbKeepAspRatio, sbKeepWidth, sbKeepHeight };
enum TKLXSavePixelFormat { spfDefault, spfMono, spf4bit, spf8bit, spf16bit };
using TKLXAngle = int;         // 0..360
using TKLXDDArrowSize = int;   // 2..10
using TKLXBevelWidth = int;    // 0..50
using TKLXBorderWidth = int;   // 0..255
using TKLXColorCount = int;    // 2..65535
using TKLXShadowDepth = int;   // 0..40

// The DrawText flags of each alignment.
extern const WORD KLXAlignmentTextFormat[9];
// The draw-text style bit of a focus style: text, glyph or both; 0 otherwise.
WORD KLXFocusStyleFlag(TKLXGlyphTextFocusStyle Style);

// ---- image drawing engine ----

// Flags of the image drawing routines.
inline constexpr WORD KLXDrawClip = 0x0001;           // clip-draw forms: clip to the destination
inline constexpr WORD KLXDrawOffscreen = 0x0004;      // the gradient fill draws off screen
inline constexpr WORD KLXDrawCenter = 0x0008;
inline constexpr WORD KLXDrawStretch = 0x0010;
inline constexpr WORD KLXDrawTile = 0x0020;
inline constexpr WORD KLXDrawTransColor = 0x0040;     // pixels of the given colour are left out
inline constexpr WORD KLXDrawBrushCopy = 0x0080;
inline constexpr WORD KLXDrawGivenMask = 0x0100;      // black = draw, white = leave
inline constexpr WORD KLXDrawKeepHeight = 0x0200;
inline constexpr WORD KLXDrawKeepWidth = 0x0400;
inline constexpr WORD KLXDrawFit = 0x0600;
inline constexpr WORD KLXDrawRealizePalette = 0x1000;

// Copies SrcRect of SrcCanvas into DestRect of Canvas as the flags say.
// MaskOrBitmap is the mask canvas for KLXDrawGivenMask, the source bitmap for
// KLXDrawBrushCopy (SrcCanvas is then not used). OutRect receives the area drawn.
void KLXDrawCanvasRectExt(TCanvas* Canvas, const TRect& DestRect, TCanvas* SrcCanvas, TRect& OutRect,
                          TPersistent* MaskOrBitmap, HPALETTE Palette, TColor TransColor, WORD Flags,
                          const TRect& SrcRect);
void KLXDrawBitmapExt(TCanvas* Canvas, const TRect& DestRect, TBitmap* Bitmap, TRect& OutRect, TColor TransColor,
                      WORD Flags);
void KLXClipDrawBitmap(TCanvas* Canvas, const TRect& DestRect, TBitmap* Bitmap, TColor TransColor, Integer Pos,
                       WORD Flags);
// With KLXDrawClip the drawing is clipped to DestRect moved by the packed
// position Pos (low word x, high word y), or to DestRect itself for Pos 0.
void KLXClipDrawCanvas(TCanvas* Canvas, const TRect& DestRect, TCanvas* SrcCanvas, TPersistent* MaskOrBitmap,
                       TColor TransColor, Integer Pos, WORD Flags, const TRect& SrcRect);
void KLXDrawTransparentBitmap(HDC DC, TBitmap* Bitmap, int X, int Y, const TRect& SrcRect, TColor TransColor);
// Image gets the area with MaskColor pixels black, Mask the monochrome mask
// (white where MaskColor was).
void KLXSplitCanvasMask(TCanvas* SrcCanvas, const TRect& SrcRect, TBitmap* Mask, TBitmap* Image, TColor MaskColor);
void KLXSplitBitmapMask(TBitmap* Source, TBitmap* Mask, TBitmap* Image, TColor MaskColor);
void KLXDrawDisabledBitmap(TBitmap* Target, TBitmap* Source, int X, int Y);
void KLXCreateEtchedBitmap(TBitmap* Target, TBitmap* Source);
void KLXPrepareBitmap(TBitmap* Bitmap, const TRect& Rect, TColor Color);
// Blends SrcRect of SrcDC over DestRect of DestDC: with ConstantAlpha by
// Alpha (255 = opaque), otherwise by the source's own alpha where the source
// carries one (a source without alpha is opaque).
void KLXAlphaBlendDC(HDC DestDC, const TRect& DestRect, HDC SrcDC, const TRect& SrcRect, BYTE Alpha,
                     bool ConstantAlpha);
