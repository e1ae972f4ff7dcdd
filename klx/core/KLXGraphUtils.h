// Caption routines of the KLX controls: measuring a caption with its 3-D
// effect, rotation and character spacing, placing it, drawing it in all its
// passes, and laying out glyph, text and drop-down arrow together.
#pragma once
#include <array>

#include "klx/core/KLXGraph.h"

class TKLX3DCaption;
class TKLXGlyphTextLayout;

// The rectangles a glyph-and-text layout produces: the union of glyph and
// text, the text, the glyph, and the arrow (always empty).
using TKLXWhereRect = std::array<TRect, 4>;
inline constexpr int KLXWhereComplete = 0;
inline constexpr int KLXWhereText = 1;
inline constexpr int KLXWhereGlyph = 2;
inline constexpr int KLXWhereArrow = 3;

bool KLXIsTrueTypeFont(TCanvas* Canvas);
bool KLXGetTextMetrics(HDC DC, TEXTMETRICW& Metrics);
// The height of "W" in Font plus the depth of the caption's effect.
int KLXGetCaptionHeight(TKLX3DCaption* Caption, TFont* Font);

// A rectangle of Inner's size placed in Area.
void KLXAlignRect(TKLXAlignment Alignment, const TRect& Inner, const TRect& Area, TRect& Result);
// The size of a caption with its effect and margin. A rotated or spaced
// effect caption also receives the origin of its text (PosX, PosY). The
// canvas measures with Font on its own context, or on the screen's when it
// has none; it keeps its own font and context.
void KLXCalcCaptionRectCanvas(TCanvas* Canvas, const String& Text, TKLX3DCaption* Caption, TRect& Rect, TFont* Font,
                              bool WordWrap, bool ShowAccel, int Margin, UINT Format);
void KLXCalcCaptionRect(const String& Text, TKLX3DCaption* Caption, TRect& Rect, TFont* Font, bool WordWrap,
                        bool ShowAccel, int Margin, UINT Format);
void KLXGetAlignedCaptionRect(TKLXAlignment Alignment, const String& Text, TKLX3DCaption* Caption, const TRect& Rect,
                              TFont* Font, bool WordWrap, bool ShowAccel, UINT Format, TRect& Result);
// Draws Text in Rect with the caption's effect; Flags uses dtEnabled,
// dt3DDisabled and dtClip (clipping to ClipRect, or Rect, inside the canvas's
// own clip). The canvas's font, clip and spacing are as before afterwards.
void KLXDrawCaptionText(TCanvas* Canvas, const String& Text, TKLX3DCaption* Caption, const TRect& Rect, UINT Format,
                        WORD Flags, const TRect* ClipRect);
// Lays out glyph, text and arrow in Area and draws them, or with dtCalculate
// only measures. GlyphRect is the glyph's area on GlyphCanvas on entry and the
// focus rectangle on return.
void KLXDrawGlyphAndText(TCanvas* Canvas, const String& Text, TKLX3DCaption* Caption, const TRect& Area,
                         TCanvas* GlyphCanvas, TRect& GlyphRect, TCanvas* MaskCanvas, TColor TransColor,
                         TKLXGlyphTextLayout* Layout, bool WordWrap, bool ShowAccel, bool UseTransparent, WORD Flags,
                         UINT Format, TKLXWhereRect& Rects);
void KLXDrawGlyphBitmapAndText(TCanvas* Canvas, const String& Text, TKLX3DCaption* Caption, const TRect& Area,
                               TBitmap* Glyph, TBitmap* Mask, TKLXGlyphTextLayout* Layout, bool WordWrap,
                               bool ShowAccel, bool UseTransparent, WORD Flags, UINT Format);
