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

// Scoped: the platform's TBevelCut uses four of these names.
enum class TKLXBevelStyle { bvNone, bvLowered, bvRaised, bvFrameLowered, bvFrameRaised, bvNormal, bvShadow, bvSpace, bvFlat };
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

template <> PTypeInfo TypeInfoOf<TKLXAlignment>();
template <> PTypeInfo TypeInfoOf<TKLXTextArrange>();
template <> PTypeInfo TypeInfoOf<TKLXThreeDStyle>();
template <> PTypeInfo TypeInfoOf<TKLXThreeDOrientation>();
template <> PTypeInfo TypeInfoOf<TKLXDisabledStyle>();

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

// ---- colours ----

// Each channel moved Percent of the way to 255.
TColor KLXLightenColor(TColor Color, BYTE Percent);
// Each channel less Percent of itself.
TColor KLXDarkenColor(TColor Color, BYTE Percent);
TColor KLXOffsetColor(TColor Color, int DeltaR, int DeltaG, int DeltaB);
// Step of Steps from Color1 towards Color2.
TColor KLXBlendColorStep(TColor Color1, TColor Color2, int Step, int Steps);
// Hue, lightness and saturation on a 0..252 scale, packed like a colour: hue
// in the low byte, lightness in the second, saturation in the third. A grey
// has hue 168 and saturation 0.
inline constexpr int KLXHLSMax = 252;
inline constexpr int KLXHLSUndefinedHue = 168;
Integer KLXRGBToHLS(TColor Color);
// The inverse; a saturation of 0 gives the grey of the lightness whatever the hue.
TColor KLXHLSToRGB(Integer HLS);
int KLXHueToRGB(int N1, int N2, int Hue);

// ---- frame lines, bevels, borders ----

// Side bits of the colour frame routines.
inline constexpr int KLXSideLeft = 0x1;
inline constexpr int KLXSideRight = 0x2;
inline constexpr int KLXSideTop = 0x4;
inline constexpr int KLXSideBottom = 0x8;
inline constexpr int KLXSideAll = 0xF;

// Fills (X, Y, X + Width, Y + Height); negative sizes fill towards the left or top.
void KLXFillSolidRect(HDC DC, int X, int Y, int Width, int Height, TColor Color);
void KLXDrawFrameLines(HDC DC, int X, int Y, int Width, int Height, TColor ColorTL, TColor ColorBR, int Sides);
void KLXDrawColorFrame3D(HDC DC, const TRect& Rect, bool Raised, bool Sunken, TColor BaseColor, bool SingleLine,
                         int Sides);
// Draws one bevel and shrinks Rect by what it drew; true when it shrank.
bool KLXDrawBevel(TCanvas* Canvas, TRect& Rect, TKLXBevelStyle Style, TColor LightColor, TColor ShadowColor,
                  int Width);
bool KLXDrawShadowBevel(TCanvas* Canvas, TRect& Rect, TColor FrameColor, TColor ShadowColor, TColor CornerColor,
                        BYTE Depth, BYTE FrameCount, bool TransparentCorners);
int KLXBorderStyleWidth(TKLXBorderStyle Style);
bool KLXDrawBorderStyle(TCanvas* Canvas, TRect& Rect, TKLXBorderStyle Style, WORD Flags);
bool KLXDrawBorderStyleDC(HDC DC, TRect& Rect, TKLXBorderStyle Style, WORD Flags);
int KLXCtlBorderWidth(bool Ctl3D, int BorderStyle, bool Themed);

// ---- arrows ----

// A filled triangle pointing down (or up) of Size 2..15.
void KLXDrawArrow(TCanvas* Canvas, int X, int Y, bool Enabled, bool Down, TColor Color, int Size);
// A small arrow centred in Rect: 0 left, 1 up, 2 right, 3 down.
void KLXDrawSmallArrow(TCanvas* Canvas, int Direction, const TRect& Rect, bool Enabled, TColor Color);

// ---- button frames ----

inline constexpr WORD KLXBtnRounded = 0x0001;
inline constexpr WORD KLXBtnFocused = 0x0002;
inline constexpr WORD KLXBtnBorderLook = 0x0004;
inline constexpr WORD KLXBtnSunkenEdge = 0x0008;
inline constexpr WORD KLXBtnDefault = 0x0020;
inline constexpr WORD KLXBtnHot = 0x0040;
inline constexpr WORD KLXBtnSplit = 0x0080;
inline constexpr WORD KLXBtnDropDownPart = 0x0100;
inline constexpr WORD KLXBtnThemed = 0x0200;

// Draws the frame of a button and leaves the content rectangle in Rect; true
// when the theme drew it.
bool KLXDrawButtonFrame(TCanvas* Canvas, bool Hot, TKLXThemeMode ThemeMode, TColor Color, WORD Flags,
                        TKLXButtonState State, TKLXUserButtonStyle Style, TRect& Rect);
bool KLXDrawStdButtonFrame(TCanvas* Canvas, bool Hot, TRect& Rect, TColor Color, WORD Flags, TKLXButtonState State,
                           TKLXUserButtonStyle Style);

// ---- text, clipboard and windows ----

// Where a window is placed inside a reference rectangle, and which rectangle that is.
enum TKLXDlgPosition {
  bpCustom, bpTopLeft, bpTopCenter, bpTopRight, bpCenterLeft, bpCenter, bpCenterRight, bpBottomLeft, bpBottomCenter,
  bpBottomRight
};
enum TKLXDlgPosRel { brScreen, brScreenWorkArea, brMainForm, brActiveWindow };

// Names of the standard clipboard formats 1 to 16.
extern const char16_t* const KLXClipboardFormatNames[16];

int KLXTextWidth(TCanvas* Canvas, const String& Text);
int KLXTextHeight(TCanvas* Canvas, const String& Text);
// The height of "Wq" in Font on the screen; 0 when it cannot be measured.
int KLXFontTextHeight(TFont* Font);
bool KLXExtTextOut(TCanvas* Canvas, int X, int Y, int Options, const TRect* Rect, const String& Text, int Count);
// The bit that asked the old text layout to run instead of the platform's; it
// is accepted and ignored, as the platform's DrawText serves every flag.
inline constexpr UINT KLXDrawTextEmulate = 0x10000000;
// DrawText of the first Count characters (-1: all). With DT_MODIFYSTRING and
// Shortened given, Shortened receives the text as shown after shortening.
int KLXDrawText(HDC DC, const String& Text, int Count, TRect& Rect, UINT Format, String* Shortened = nullptr);

// Both raise Exception when the clipboard cannot be opened.
void KLXClipboardGetText(String& Text);
// Puts Text on the clipboard as UTF-16 and as ANSI text. Flag has no effect.
void KLXClipboardSetText(const String& Text, bool Flag = false);

void KLXGetRelativeRect(TKLXDlgPosRel Rel, TRect& Rect);
// Moves the window to Position inside Rect, kept on the desktop. StayOnTop has no effect.
void KLXPositionWindow(HWND Wnd, const TRect& Rect, TKLXDlgPosition Position, bool StayOnTop);
// Enables or disables every control on Parent and, below them, on the
// windowed controls that accept controls; Parent itself stays as it is.
void KLXEnableChildControls(TWinControl* Parent, bool Value);
void KLXInvalidateRect(HWND Wnd, const TRect* Rect, bool Erase);
