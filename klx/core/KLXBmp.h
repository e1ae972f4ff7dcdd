// Pixel effects on device-independent bitmaps: vertical flip, left-right
// mirror, grey, inversion, brightness, blending of two bitmaps, and rotation.
// The rectangle routines work on 24- and 32-bit pixels (blue, green, red and
// a fourth byte that they leave alone); a source of another format is copied
// to the target as it is. Source and target may be the same bitmap. Only the
// top-left corner of a destination rectangle is used, and the rectangles are
// clipped to both bitmaps.
#pragma once
#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinDef.h"

class TBitmap;

ORV_DECLARE_EXCEPTION(EKLXWrongPixelFormat, Exception);

// 3 for pf24bit, 4 for pf32bit, else 0 (answering false).
bool KLXBmpBytesPerPixel(TBitmap* bitmap, int& bytesPerPixel);
// True for 24 and 32 bits; raises EKLXWrongPixelFormat naming `role` otherwise.
bool KLXBmpCheckPixelFormat(TBitmap* bitmap, const String& role);

void KLXBmpGrayscale(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect);
// Copies the rows of srcRect in reverse order.
void KLXBmpFlipRectVertical(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect);
// Turns the whole bitmap upside down.
void KLXBmpFlipVertical(TBitmap* source, TBitmap* target);
// Copies srcRect with every row reversed.
void KLXBmpMirrorRect(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect);
void KLXBmpInvertRect(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect);
// Adds delta to each colour byte, clamped to 0..255.
void KLXBmpBrightnessRect(TBitmap* source, const TRect& srcRect, TBitmap* target, const TRect& destRect,
                          std::int16_t delta);
// target = source2 + (source1 - source2) * factor, per colour byte, over the
// size of rect1; raises EKLXWrongPixelFormat for a bitmap that is not 24 or 32 bits.
void KLXBmpAlphaBlendRect(TBitmap* source1, TBitmap* source2, const TRect& rect1, const TRect& rect2,
                          TBitmap* target, float factor, const TRect& targetRect);
// Target becomes Source turned counter-clockwise by `angle` radians about its
// centre, enlarged to hold the turned picture; 1- and 4-bit pictures come out
// as 8 bits. Source is left as it is.
void KLXBmpRotate(TBitmap* source, TBitmap* target, double angle);
