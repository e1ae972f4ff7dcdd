// The anti-aliased drawing library: graphics over device contexts and
// images, pens, brushes (solid, hatch, texture, linear and path gradients),
// paths, regions, matrices, font families, fonts, string formats, images,
// bitmaps and image attributes. The objects are opaque; every call takes
// and returns them through pointers and answers a Status, as the flat
// interface of the platform library does. Drawing is done by cairo.
//
// Conventions kept from the platform library:
// - coordinates are world coordinates through the graphics' transform;
//   pixel centres lie on whole numbers, so a 1-pixel pen on a whole-number
//   line is crisp and a filled rectangle has half-covered edges;
// - colours are straight (not premultiplied) 0xAARRGGBB values;
// - text sizes in points use 96 pixels per inch;
// - nothing raises: failures come back as Status values.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/classes/Interfaces.h"
#include "platform/gdi/GdiTypes.h"

// Only pointers to TStream appear in these declarations, so naming the class is enough here; a
// file that creates or reads a stream needs its full definition.
class TStream;

// The order is part of the interface: the values count up from Ok = 0, so FileNotFound is 10 and
// GdiplusNotInitialized is 18, and inserting a value in the middle would shift every later one.
// Since Ok is zero, a Status tested as a condition is true on failure.
enum Status {
  Ok,
  GenericError,
  InvalidParameter,
  OutOfMemory,
  ObjectBusy,
  InsufficientBuffer,
  NotImplemented,
  Win32Error,
  WrongState,
  Aborted,
  FileNotFound,
  ValueOverflow,
  AccessDenied,
  UnknownImageFormat,
  FontFamilyNotFound,
  FontStyleNotFound,
  NotTrueTypeFont,
  UnsupportedGdiplusVersion,
  GdiplusNotInitialized,
  PropertyNotFound,
  PropertyNotSupported,
};
using GpStatus = Status;

// Decides which parts of a self-crossing outline are inside. Alternate counts crossings, so the
// middle of a five-pointed star drawn in one stroke is crossed twice and stays empty; Winding adds
// up directions, so that same middle is filled.
enum FillMode { FillModeAlternate, FillModeWinding };
// The unit a width, font size or source rectangle is given in. With 96 pixels and 72 points to the
// inch, a 12-point size comes to 12 * 96 / 72 = 16 pixels.
enum Unit_ { UnitWorld, UnitDisplay, UnitPixel, UnitPoint, UnitInch, UnitDocument, UnitMillimeter };
// The values are positions in this list, starting at HatchStyleHorizontal = 0, so the order must
// stay as it is. HatchStyleTotal is not a pattern but the count: the last pattern,
// HatchStyleSolidDiamond, is 52 and HatchStyleTotal is 53, which makes it the bound for a range
// check or a table of patterns.
enum HatchStyle {
  HatchStyleHorizontal, HatchStyleVertical, HatchStyleForwardDiagonal, HatchStyleBackwardDiagonal,
  HatchStyleCross, HatchStyleDiagonalCross, HatchStyle05Percent, HatchStyle10Percent, HatchStyle20Percent,
  HatchStyle25Percent, HatchStyle30Percent, HatchStyle40Percent, HatchStyle50Percent, HatchStyle60Percent,
  HatchStyle70Percent, HatchStyle75Percent, HatchStyle80Percent, HatchStyle90Percent,
  HatchStyleLightDownwardDiagonal, HatchStyleLightUpwardDiagonal, HatchStyleDarkDownwardDiagonal,
  HatchStyleDarkUpwardDiagonal, HatchStyleWideDownwardDiagonal, HatchStyleWideUpwardDiagonal,
  HatchStyleLightVertical, HatchStyleLightHorizontal, HatchStyleNarrowVertical, HatchStyleNarrowHorizontal,
  HatchStyleDarkVertical, HatchStyleDarkHorizontal, HatchStyleDashedDownwardDiagonal,
  HatchStyleDashedUpwardDiagonal, HatchStyleDashedHorizontal, HatchStyleDashedVertical,
  HatchStyleSmallConfetti, HatchStyleLargeConfetti, HatchStyleZigZag, HatchStyleWave,
  HatchStyleDiagonalBrick, HatchStyleHorizontalBrick, HatchStyleWeave, HatchStylePlaid, HatchStyleDivot,
  HatchStyleDottedGrid, HatchStyleDottedDiamond, HatchStyleShingle, HatchStyleTrellis, HatchStyleSphere,
  HatchStyleSmallGrid, HatchStyleSmallCheckerBoard, HatchStyleLargeCheckerBoard, HatchStyleOutlinedDiamond,
  HatchStyleSolidDiamond, HatchStyleTotal,
};
enum DashStyle { DashStyleSolid, DashStyleDash, DashStyleDot, DashStyleDashDot, DashStyleDashDotDot, DashStyleCustom };
// How a texture or gradient continues beyond its own area. The first four values work as two bits,
// 1 for mirroring in X and 2 for mirroring in Y, so TileFlipXY is 3; Clamp, at 4, stands outside
// that scheme and does not repeat at all.
enum WrapMode { WrapModeTile, WrapModeTileFlipX, WrapModeTileFlipY, WrapModeTileFlipXY, WrapModeClamp };
enum LinearGradientMode {
  LinearGradientModeHorizontal, LinearGradientModeVertical, LinearGradientModeForwardDiagonal,
  LinearGradientModeBackwardDiagonal,
};
// How an existing area is joined with a new one. The last two are easy to swap: with an existing
// span of 0 to 10 and a new one of 5 to 15, Exclude keeps the old without the new, 0 to 5, while
// Complement keeps the new without the old, 10 to 15. Intersect gives 5 to 10, and Xor gives both
// outer pieces.
enum CombineMode {
  CombineModeReplace, CombineModeIntersect, CombineModeUnion, CombineModeXor, CombineModeExclude,
  CombineModeComplement,
};
// Prepend makes the new step act on a point before the existing transform, Append after it. Take a
// matrix that scales by 2 and add a move of 10 in X: with Prepend, x = 1 becomes (1 + 10) * 2 =
// 22; with Append it becomes 1 * 2 + 10 = 12.
enum MatrixOrder { MatrixOrderPrepend, MatrixOrderAppend };
enum ColorMatrixFlags { ColorMatrixFlagsDefault, ColorMatrixFlagsSkipGrays, ColorMatrixFlagsAltGray };
// ColorChannelFlagsLast is a bound, not a channel: C to K are 0 to 3 and it is 4.
enum ColorChannelFlags { ColorChannelFlagsC, ColorChannelFlagsM, ColorChannelFlagsY, ColorChannelFlagsK, ColorChannelFlagsLast };
enum TextRenderingHint {
  TextRenderingHintSystemDefault, TextRenderingHintSingleBitPerPixelGridFit, TextRenderingHintSingleBitPerPixel,
  TextRenderingHintAntiAliasGridFit, TextRenderingHintAntiAlias, TextRenderingHintClearTypeGridFit,
};
// Near and Far follow the reading direction rather than fixed sides: in left-to-right text Near is
// left, and for line alignment it is the top of the layout rectangle.
enum StringAlignment { StringAlignmentNear, StringAlignmentCenter, StringAlignmentFar };
enum StringTrimming {
  StringTrimmingNone, StringTrimmingCharacter, StringTrimmingWord, StringTrimmingEllipsisCharacter,
  StringTrimmingEllipsisWord, StringTrimmingEllipsisPath,
};
enum HotkeyPrefix { HotkeyPrefixNone, HotkeyPrefixShow, HotkeyPrefixHide };
enum FlushIntention { FlushIntentionFlush, FlushIntentionSync };
// The value is the number of clockwise quarter turns, plus 4 when the image is also mirrored in X,
// so Rotate90FlipX is 1 + 4 = 5. These eight cover the vertical flips too: turning by 180 degrees
// and mirroring in X gives the same picture as mirroring in Y alone, so Rotate180FlipX stands for
// that.
enum RotateFlipType {
  RotateNoneFlipNone, Rotate90FlipNone, Rotate180FlipNone, Rotate270FlipNone, RotateNoneFlipX, Rotate90FlipX,
  Rotate180FlipX, Rotate270FlipX,
};
// Image attributes keep their settings per kind of drawing, and this picks the kind. Default to
// Text are 0 to 4; ColorAdjustTypeCount, 5, is their number and can size a table, and
// ColorAdjustTypeAny, 6, lies past that end and must not be used to index one.
enum ColorAdjustType {
  ColorAdjustTypeDefault, ColorAdjustTypeBitmap, ColorAdjustTypeBrush, ColorAdjustTypePen, ColorAdjustTypeText,
  ColorAdjustTypeCount, ColorAdjustTypeAny,
};

// Plain integer settings with the platform library's values.
using SmoothingMode = std::int32_t;
// This negative value is the reason the setting's type has to be signed.
inline constexpr SmoothingMode SmoothingModeInvalid = -1;
inline constexpr SmoothingMode SmoothingModeDefault = 0;
inline constexpr SmoothingMode SmoothingModeHighSpeed = 1;
inline constexpr SmoothingMode SmoothingModeHighQuality = 2;
inline constexpr SmoothingMode SmoothingModeNone = 3;
inline constexpr SmoothingMode SmoothingModeAntiAlias = 4;
using CompositingQuality = std::int32_t;
using PixelFormat = std::int32_t;
// A format value carries its own description: bits 8 to 15 hold the bits per pixel, the low byte
// is a running index and the higher bits are flags. In 0x00030101 the pixel size is 0x01, one bit,
// and 0x00010000 marks the pixels as palette indexes. Shifting right by 8 and masking with 0xFF
// therefore gives the depth of any format listed here.
inline constexpr PixelFormat PixelFormat1bppIndexed = 0x00030101;
inline constexpr PixelFormat PixelFormat4bppIndexed = 0x00030402;
inline constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;
inline constexpr PixelFormat PixelFormat16bppRGB555 = 0x00021005;
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
// Each pixel takes 32 bits, 0x20, yet the alpha flag 0x00040000 is not set: the fourth byte is
// padding and says nothing about transparency.
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
// Has the same 0x20 pixel size as the RGB format above, plus the alpha flag 0x00040000, with
// straight colour values.
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// Here 0x00080000 is set beside the alpha flag, which means the colour channels are already
// multiplied by alpha. Half-transparent pure red is about 80800000 in this format and 80FF0000 in
// the straight one, so pixels cannot be moved between the two without converting them.
inline constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;
// From here on a channel takes 16 bits instead of 8: 0x30 is 48 bits for three channels, and 0x40
// in the next format is 64 bits for four.
inline constexpr PixelFormat PixelFormat48bppRGB = 0x0010300C;
inline constexpr PixelFormat PixelFormat64bppARGB = 0x0034400D;
using PenType = std::int32_t;
// These values tell which kind of brush a pen paints with, as GdipGetPenFillType reports it.
// PathGradient comes before LinearGradient, so the order differs from the one in which the brush
// functions are declared.
inline constexpr PenType PenTypeSolidColor = 0;
inline constexpr PenType PenTypeHatchFill = 1;
inline constexpr PenType PenTypeTextureFill = 2;
inline constexpr PenType PenTypePathGradient = 3;
inline constexpr PenType PenTypeLinearGradient = 4;
using LineCap = std::int32_t;
inline constexpr LineCap LineCapFlat = 0;
inline constexpr LineCap LineCapSquare = 1;
inline constexpr LineCap LineCapRound = 2;
inline constexpr LineCap LineCapTriangle = 3;
// The format flags are separate bits, to be joined with the or operator: no wrapping and no
// clipping together are 0x1000 | 0x4000 = 0x5000.
inline constexpr std::int32_t StringFormatFlagsNoFitBlackBox = 0x0004;
inline constexpr std::int32_t StringFormatFlagsNoWrap = 0x1000;
inline constexpr std::int32_t StringFormatFlagsLineLimit = 0x2000;
inline constexpr std::int32_t StringFormatFlagsNoClip = 0x4000;
using ARGB = std::uint32_t;
using LANGID = std::uint16_t;

struct GpPointF { float X = 0, Y = 0; };
struct GpPoint { std::int32_t X = 0, Y = 0; };
// Holds a size, not a right and bottom edge as a GDI rectangle does: X = 10 with Width = 5 ends at
// 15. Converting from a GDI rectangle takes right minus left.
struct GpRectF { float X = 0, Y = 0, Width = 0, Height = 0; };
struct GpRect { std::int32_t X = 0, Y = 0, Width = 0, Height = 0; };
struct ColorMap { ARGB oldColor = 0, newColor = 0; };
// Entries is the start of a run of Count colours; the struct itself has room for one. A palette of
// 256 colours needs 8 bytes for the two leading fields and 256 * 4 for the colours, 1032 bytes in
// all. Declaring or copying it as a plain value carries the first colour only.
struct ColorPalette { std::uint32_t Flags = 0, Count = 0; ARGB Entries[1] = {}; };
// Multiplies a colour, taken as the row red, green, blue, alpha, 1, so the row index is the source
// channel, the column index is the result and the fifth row adds constants. A new object is all
// zeros, not the identity: the five diagonal elements have to be set to 1 before a colour passes
// through unchanged.
struct ColorMatrix { float m[5][5] = {}; };
// Value points to NumberOfValues items whose kind is given by Type. The struct has no destructor
// and does not free it, so the memory must stay valid until the save call that uses it has
// returned.
struct EncoderParameter { TGUID Guid; std::uint32_t NumberOfValues = 0, Type = 0; void* Value = nullptr; };
// Like the palette, this has a tail of variable length: one parameter fits in the struct as
// declared, and more need a larger block with Count set to match.
struct EncoderParameters { std::uint32_t Count = 0; EncoderParameter Parameter[1]; };
using ImageAbort = bool (*)(void* data);
using DrawImageAbort = ImageAbort;

// Raw formats of loaded images and the encoders an image can be saved with.
extern const TGUID ImageFormatUndefined, ImageFormatMemoryBMP, ImageFormatBMP, ImageFormatEMF, ImageFormatWMF,
    ImageFormatJPEG, ImageFormatPNG, ImageFormatGIF, ImageFormatTIFF, ImageFormatEXIF, ImageFormatIcon;
// These identify encoders, while the ImageFormat values identify what an image was loaded from.
// The save functions take one of these, so the result of GdipGetImageRawFormat has to be mapped to
// its encoder first.
extern const TGUID EncoderBMP, EncoderJPEG, EncoderGIF, EncoderPNG, EncoderTIFF;

// Start-up. The library answers GdiplusNotInitialized to every creation
// until it is started; starting twice counts, and the last shutdown stops it.
using DebugEventProc = void (*)(int level, const char* message);
using NotificationHookProc = Status (*)(std::uintptr_t* token);
using NotificationUnhookProc = void (*)(std::uintptr_t token);
struct GdiplusStartupInput {
  std::uint32_t GdiplusVersion = 1;
  DebugEventProc DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = 0;
  BOOL SuppressExternalCodecs = 0;
};
// Both hooks are null until something fills them in, so test them before calling. NotificationHook
// gives out a token, and that token is what NotificationUnhook takes back.
struct GdiplusStartupOutput {
  NotificationHookProc NotificationHook = nullptr;
  NotificationUnhookProc NotificationUnhook = nullptr;
};
// The token received here is handed back to GdiplusShutdown. Pair the calls one to one: after two
// starts, a single shutdown leaves the library running for the other user.
Status GdiplusStartup(std::uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
// Returns nothing, so a caller cannot learn here whether the library really stopped;
// GdiplusStarted tells. Delete the graphics, pens, brushes and other objects before the last
// shutdown.
void GdiplusShutdown(std::uintptr_t token);
bool GdiplusStarted();

// Memory of the objects built over the library. A failed allocation answers
// nullptr. GdipFailAllocations(n) makes the next n allocations fail, so that
// callers can be tested against it.
void* GdipAlloc(std::size_t size);
// Takes back memory from GdipAlloc only; blocks from new or malloc belong to their own allocators.
// The opaque objects below have their own delete or dispose functions instead.
void GdipFree(void* ptr);
// Call it directly before the code under test, since any allocation made in between uses up part
// of the count. With a count of 2, the next two calls to GdipAlloc answer nullptr and the third is
// served normally again.
void GdipFailAllocations(int count);

struct GpGraphics;
struct GpPen;
// All brush kinds share this one type, and the names for solid, hatch, texture and gradient
// brushes below are mere aliases. The compiler therefore accepts a solid brush where a texture is
// expected, and it is up to the caller to pass the right kind.
struct GpBrush;
struct GpPath;
struct GpRegion;
struct GpMatrix;
struct GpFontFamily;
struct GpFont;
struct GpFontCollection;
struct GpStringFormat;
// GpBitmap is an alias of this type, so an image from any of the load functions can be passed to
// the bitmap functions without a cast.
struct GpImage;
struct GpImageAttributes;
using GpBitmap = GpImage;
using GpSolidFill = GpBrush;
using GpHatch = GpBrush;
using GpTexture = GpBrush;
using GpLineGradient = GpBrush;
using GpPathGradient = GpBrush;

// ---- graphics ---------------------------------------------------------------
Status GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
Status GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
Status GdipDeleteGraphics(GpGraphics* graphics);
Status GdipFlush(GpGraphics* graphics, FlushIntention intention);
Status GdipGraphicsClear(GpGraphics* graphics, ARGB color);
// The device context is lent, not given: return it with GdipReleaseDC on the same graphics before
// drawing through that graphics again, and do not destroy it in the meantime.
Status GdipGetDC(GpGraphics* graphics, HDC* hdc);
Status GdipReleaseDC(GpGraphics* graphics, HDC hdc);
Status GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix);
Status GdipResetWorldTransform(GpGraphics* graphics);
Status GdipMultiplyWorldTransform(GpGraphics* graphics, GpMatrix* matrix, MatrixOrder order);
Status GdipTranslateWorldTransform(GpGraphics* graphics, float dx, float dy, MatrixOrder order);
// The angle is in degrees, not radians, and a positive one turns clockwise on screen because y
// grows downwards.
Status GdipRotateWorldTransform(GpGraphics* graphics, float angle, MatrixOrder order);
Status GdipScaleWorldTransform(GpGraphics* graphics, float sx, float sy, MatrixOrder order);
Status GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint mode);
Status GdipGetTextRenderingHint(GpGraphics* graphics, TextRenderingHint* mode);
Status GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
Status GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode);
Status GdipSetCompositingQuality(GpGraphics* graphics, CompositingQuality quality);
Status GdipGetCompositingQuality(GpGraphics* graphics, CompositingQuality* quality);
Status GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path);
Status GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path);
Status GdipDrawLine(GpGraphics* graphics, GpPen* pen, float x1, float y1, float x2, float y2);
Status GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, float x, float y, float w, float h);
Status GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, float x, float y, float w, float h);
Status GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, float x, float y, float w, float h);
Status GdipDrawEllipseI(GpGraphics* graphics, GpPen* pen, int x, int y, int w, int h);
Status GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, float x, float y, float w, float h);
Status GdipFillEllipseI(GpGraphics* graphics, GpBrush* brush, int x, int y, int w, int h);
// Start and sweep are in degrees, measured clockwise from the positive x axis of the ellipse that
// the rectangle encloses. Start 0 with sweep 90 draws the lower right quarter.
Status GdipDrawArc(GpGraphics* graphics, GpPen* pen, float x, float y, float w, float h, float start, float sweep);
Status GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const GpPointF* points, int count, FillMode mode);
Status GdipFillPolygonI(GpGraphics* graphics, GpBrush* brush, const GpPoint* points, int count, FillMode mode);
Status GdipDrawImageI(GpGraphics* graphics, GpImage* image, int x, int y);
Status GdipDrawImageRect(GpGraphics* graphics, GpImage* image, float x, float y, float w, float h);
// Copies one rectangle of the image into another of the graphics and scales by the ratio of their
// sizes: a source width of 50 drawn to a width of 100 doubles it. The source is measured in
// srcUnit, the destination in world coordinates. The callback may end a long drawing by answering
// true, and receives callbackData unchanged.
Status GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, float dx, float dy, float dw, float dh,
                             float sx, float sy, float sw, float sh, Unit_ srcUnit,
                             const GpImageAttributes* attributes, DrawImageAbort callback, void* callbackData);
// A length of -1 means the text ends at its null character. Measure with the same font, layout and
// format that GdipDrawString will get, as wrapping and trimming depend on all three. A fitted
// count below the text's length shows that part of it found no room in the layout.
Status GdipMeasureString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                         const GpRectF* layout, const GpStringFormat* format, GpRectF* box,
                         int* codepointsFitted, int* linesFilled);
Status GdipDrawString(GpGraphics* graphics, const char16_t* text, int length, const GpFont* font,
                      const GpRectF* layout, const GpStringFormat* format, const GpBrush* brush);
Status GdipSetClipRegion(GpGraphics* graphics, GpRegion* region, CombineMode mode);
Status GdipSetClipPath(GpGraphics* graphics, GpPath* path, CombineMode mode);
Status GdipSetClipRect(GpGraphics* graphics, float x, float y, float w, float h, CombineMode mode);
Status GdipResetClip(GpGraphics* graphics);

// ---- pens -------------------------------------------------------------------
Status GdipCreatePen1(ARGB color, float width, Unit_ unit, GpPen** pen);
Status GdipCreatePen2(GpBrush* brush, float width, Unit_ unit, GpPen** pen);
Status GdipDeletePen(GpPen* pen);
Status GdipSetPenBrushFill(GpPen* pen, GpBrush* brush);
// A new brush object that the caller deletes.
Status GdipGetPenBrushFill(GpPen* pen, GpBrush** brush);
Status GdipGetPenFillType(GpPen* pen, PenType* type);
Status GdipSetPenDashStyle(GpPen* pen, DashStyle style);
Status GdipGetPenDashStyle(GpPen* pen, DashStyle* style);
// Affects only the end point of an open line; the start keeps its own cap.
Status GdipSetPenEndCap(GpPen* pen, LineCap cap);

// ---- brushes ------------------------------------------------------------------
Status GdipDeleteBrush(GpBrush* brush);
Status GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
Status GdipCreateHatchBrush(HatchStyle style, ARGB fore, ARGB back, GpHatch** brush);
Status GdipGetHatchStyle(GpHatch* brush, HatchStyle* style);
Status GdipGetHatchForegroundColor(GpHatch* brush, ARGB* color);
Status GdipGetHatchBackgroundColor(GpHatch* brush, ARGB* color);
Status GdipCreateTexture(GpImage* image, WrapMode wrap, GpTexture** brush);
Status GdipCreateTexture2(GpImage* image, WrapMode wrap, float x, float y, float w, float h, GpTexture** brush);
Status GdipCreateTexture2I(GpImage* image, WrapMode wrap, int x, int y, int w, int h, GpTexture** brush);
// There is no wrap argument in this form; GdipSetTextureWrapMode can change the mode once the
// brush exists.
Status GdipCreateTextureIA(GpImage* image, const GpImageAttributes* attributes, float x, float y, float w, float h,
                           GpTexture** brush);
Status GdipCreateTextureIAI(GpImage* image, const GpImageAttributes* attributes, int x, int y, int w, int h,
                            GpTexture** brush);
Status GdipResetTextureTransform(GpTexture* brush);
// The transform moves the pattern within the shapes it fills, not the shapes themselves, and comes
// on top of the graphics' own transform.
Status GdipTranslateTextureTransform(GpTexture* brush, float dx, float dy, MatrixOrder order);
Status GdipScaleTextureTransform(GpTexture* brush, float sx, float sy, MatrixOrder order);
Status GdipRotateTextureTransform(GpTexture* brush, float angle, MatrixOrder order);
Status GdipSetTextureWrapMode(GpTexture* brush, WrapMode wrap);
Status GdipGetTextureWrapMode(GpTexture* brush, WrapMode* wrap);
// A new image object that the caller disposes.
Status GdipGetTextureImage(GpTexture* brush, GpImage** image);
Status GdipCreateLineBrush(const GpPointF* p1, const GpPointF* p2, ARGB c1, ARGB c2, WrapMode wrap,
                           GpLineGradient** brush);
Status GdipCreateLineBrushI(const GpPoint* p1, const GpPoint* p2, ARGB c1, ARGB c2, WrapMode wrap,
                            GpLineGradient** brush);
Status GdipCreateLineBrushFromRect(const GpRectF* rect, ARGB c1, ARGB c2, LinearGradientMode mode, WrapMode wrap,
                                   GpLineGradient** brush);
Status GdipCreateLineBrushFromRectI(const GpRect* rect, ARGB c1, ARGB c2, LinearGradientMode mode, WrapMode wrap,
                                    GpLineGradient** brush);
// The angle is in degrees, clockwise from the x axis. With scalable set, it is adjusted to the
// rectangle's proportions, so 45 degrees in a rectangle that is not square no longer gives a
// direction of exactly 45 degrees.
Status GdipCreateLineBrushFromRectWithAngle(const GpRectF* rect, ARGB c1, ARGB c2, float angle, BOOL scalable,
                                            WrapMode wrap, GpLineGradient** brush);
Status GdipCreateLineBrushFromRectWithAngleI(const GpRect* rect, ARGB c1, ARGB c2, float angle, BOOL scalable,
                                             WrapMode wrap, GpLineGradient** brush);
Status GdipSetLinePresetBlend(GpLineGradient* brush, const ARGB* colors, const float* positions, int count);
Status GdipSetLineGammaCorrection(GpLineGradient* brush, BOOL useGamma);
Status GdipCreatePathGradientFromPath(const GpPath* path, GpPathGradient** brush);
Status GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB color);
Status GdipGetPathGradientCenterColor(GpPathGradient* brush, ARGB* color);
Status GdipSetPathGradientCenterPoint(GpPathGradient* brush, const GpPointF* point);
Status GdipSetPathGradientCenterPointI(GpPathGradient* brush, const GpPoint* point);
Status GdipGetPathGradientCenterPoint(GpPathGradient* brush, GpPointF* point);
Status GdipGetPathGradientCenterPointI(GpPathGradient* brush, GpPoint* point);
Status GdipGetPathGradientPointCount(GpPathGradient* brush, int* count);
Status GdipGetPathGradientSurroundColorCount(GpPathGradient* brush, int* count);
// The count is passed by pointer because it goes both ways: set it to the number of colours in the
// array before the call, and read it again afterwards.
Status GdipSetPathGradientSurroundColorsWithCount(GpPathGradient* brush, const ARGB* colors, int* count);
// Size the array with GdipGetPathGradientPointCount before the call, since there can be as many
// surround colours as boundary points, and pass that size in through count.
Status GdipGetPathGradientSurroundColorsWithCount(GpPathGradient* brush, ARGB* colors, int* count);
Status GdipSetPathGradientPresetBlend(GpPathGradient* brush, const ARGB* colors, const float* positions, int count);
Status GdipSetPathGradientGammaCorrection(GpPathGradient* brush, BOOL useGamma);
Status GdipSetPathGradientWrapMode(GpPathGradient* brush, WrapMode wrap);

// ---- paths and regions -----------------------------------------------------------
Status GdipCreatePath(FillMode mode, GpPath** path);
Status GdipDeletePath(GpPath* path);
Status GdipResetPath(GpPath* path);
// Joins the end of the current figure to its start, so a pen draws a proper corner there instead
// of two line ends; what is added next begins a new figure.
Status GdipClosePathFigure(GpPath* path);
Status GdipGetPointCount(GpPath* path, int* count);
Status GdipAddPathLine(GpPath* path, float x1, float y1, float x2, float y2);
Status GdipAddPathLine2I(GpPath* path, const GpPoint* points, int count);
Status GdipAddPathRectangle(GpPath* path, float x, float y, float w, float h);
Status GdipAddPathRectangleI(GpPath* path, int x, int y, int w, int h);
// An arc continues the open figure, with a straight line from the last point to the arc's start.
// GdipAddPathPie differs in adding a closed figure of its own, with both radii.
Status GdipAddPathArc(GpPath* path, float x, float y, float w, float h, float start, float sweep);
Status GdipAddPathPie(GpPath* path, float x, float y, float w, float h, float start, float sweep);
Status GdipAddPathEllipse(GpPath* path, float x, float y, float w, float h);
Status GdipAddPathPolygon(GpPath* path, const GpPointF* points, int count);
Status GdipAddPathPolygonI(GpPath* path, const GpPoint* points, int count);
Status GdipAddPathCurve(GpPath* path, const GpPointF* points, int count);
Status GdipAddPathCurveI(GpPath* path, const GpPoint* points, int count);
// Tension sets how far the curve swings between its points: 0 gives straight segments, and 0.5 is
// what the forms without this argument use.
Status GdipAddPathCurve2I(GpPath* path, const GpPoint* points, int count, float tension);
Status GdipAddPathBezier(GpPath* path, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
Status GdipAddPathString(GpPath* path, const char16_t* text, int length, const GpFontFamily* family, int style,
                         float emSize, const GpRectF* layout, const GpStringFormat* format);
Status GdipCreateRegionRect(const GpRectF* rect, GpRegion** region);
Status GdipCreateRegionPath(GpPath* path, GpRegion** region);
Status GdipDeleteRegion(GpRegion* region);
Status GdipCombineRegionPath(GpRegion* region, GpPath* path, CombineMode mode);
Status GdipCombineRegionRegion(GpRegion* region, GpRegion* other, CombineMode mode);
// Two answers come back: the Status tells whether the test could be made, and result whether the
// point is inside. Read result only after Ok.
Status GdipIsVisibleRegionPoint(GpRegion* region, float x, float y, GpGraphics* graphics, BOOL* result);

// ---- matrices -----------------------------------------------------------------------
Status GdipCreateMatrix(GpMatrix** matrix);
// A point maps to x' = m11 * x + m21 * y + dx and y' = m12 * x + m22 * y + dy. With 2, 0, 0, 3,
// 10, 20 the point (1, 1) becomes (12, 23).
Status GdipCreateMatrix2(float m11, float m12, float m21, float m22, float dx, float dy, GpMatrix** matrix);
// dstPlg must hold three points, the places where the rectangle's top left, top right and bottom
// left corners go; the fourth corner follows from them.
Status GdipCreateMatrix3(const GpRectF* rect, const GpPointF* dstPlg, GpMatrix** matrix);
Status GdipCreateMatrix3I(const GpRect* rect, const GpPoint* dstPlg, GpMatrix** matrix);
Status GdipCloneMatrix(GpMatrix* matrix, GpMatrix** clone);
Status GdipDeleteMatrix(GpMatrix* matrix);
// Writes six floats, in the order in which GdipCreateMatrix2 takes them; the array must have room
// for all of them.
Status GdipGetMatrixElements(const GpMatrix* matrix, float* elements);
Status GdipSetMatrixElements(GpMatrix* matrix, float m11, float m12, float m21, float m22, float dx, float dy);
Status GdipMultiplyMatrix(GpMatrix* matrix, GpMatrix* other, MatrixOrder order);
Status GdipTranslateMatrix(GpMatrix* matrix, float dx, float dy, MatrixOrder order);
Status GdipScaleMatrix(GpMatrix* matrix, float sx, float sy, MatrixOrder order);
Status GdipShearMatrix(GpMatrix* matrix, float shx, float shy, MatrixOrder order);
Status GdipRotateMatrix(GpMatrix* matrix, float angle, MatrixOrder order);
// Changes the matrix itself. One that flattens the plane, such as a scale by 0, has no inverse,
// which GdipIsMatrixInvertible can tell beforehand.
Status GdipInvertMatrix(GpMatrix* matrix);
Status GdipTransformMatrixPoints(GpMatrix* matrix, GpPointF* points, int count);
// The points are overwritten with whole numbers, so fractions are lost on each call. Apply one
// combined matrix rather than several in turn, or use the float form.
Status GdipTransformMatrixPointsI(GpMatrix* matrix, GpPoint* points, int count);
// Treats the values as distances rather than places, leaving out dx and dy: under a scale by 2 and
// a move by 10, the vector (3, 0) becomes (6, 0), where a point would become (16, 0).
Status GdipVectorTransformMatrixPoints(GpMatrix* matrix, GpPointF* points, int count);
Status GdipVectorTransformMatrixPointsI(GpMatrix* matrix, GpPoint* points, int count);
Status GdipIsMatrixInvertible(const GpMatrix* matrix, BOOL* result);
Status GdipIsMatrixIdentity(const GpMatrix* matrix, BOOL* result);

// ---- fonts and string formats ---------------------------------------------------------
// FontFamilyNotFound when no installed family answers to the name (directly
// or through the platform's face-name substitution table).
Status GdipCreateFontFamilyFromName(const char16_t* name, GpFontCollection* collection, GpFontFamily** family);
Status GdipDeleteFontFamily(GpFontFamily* family);
Status GdipGetGenericFontFamilySansSerif(GpFontFamily** family);
Status GdipGetGenericFontFamilySerif(GpFontFamily** family);
Status GdipGetGenericFontFamilyMonospace(GpFontFamily** family);
// The size in brackets is only a note to the reader, since C++ passes a plain pointer here. Supply
// a buffer of 32 characters, which leaves 31 for the name and one for the closing null.
Status GdipGetFamilyName(const GpFontFamily* family, char16_t name[32], LANGID language);
// style: 1 bold, 2 italic, 4 underline, 8 strike-out.
Status GdipCreateFont(const GpFontFamily* family, float emSize, int style, Unit_ unit, GpFont** font);
Status GdipDeleteFont(GpFont* font);
Status GdipGetFontSize(GpFont* font, float* size);
Status GdipCreateStringFormat(int flags, LANGID language, GpStringFormat** format);
Status GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone);
Status GdipDeleteStringFormat(GpStringFormat* format);
Status GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align);
Status GdipGetStringFormatAlign(GpStringFormat* format, StringAlignment* align);
Status GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align);
Status GdipGetStringFormatLineAlign(GpStringFormat* format, StringAlignment* align);
Status GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming);
Status GdipGetStringFormatTrimming(GpStringFormat* format, StringTrimming* trimming);
// Replaces the whole set of flags. To add one, read the current value with
// GdipGetStringFormatFlags, join the new bit to it and write the result back.
Status GdipSetStringFormatFlags(GpStringFormat* format, int flags);
Status GdipGetStringFormatFlags(GpStringFormat* format, int* flags);
// Takes a plain int although the values are those of HotkeyPrefix, so the compiler does not check
// the range.
Status GdipSetStringFormatHotkeyPrefix(GpStringFormat* format, int prefix);
Status GdipGetStringFormatHotkeyPrefix(GpStringFormat* format, int* prefix);

// ---- images -----------------------------------------------------------------------------
// PNG, JPEG, GIF (its first frame), BMP and ICO (its largest image); any
// other data answers UnknownImageFormat, a missing file FileNotFound.
Status GdipLoadImageFromFile(const char16_t* fileName, GpImage** image);
Status GdipLoadImageFromFileICM(const char16_t* fileName, GpImage** image);
Status GdipLoadImageFromStream(TStream* stream, GpImage** image);
Status GdipLoadImageFromStreamICM(TStream* stream, GpImage** image);
Status GdipCreateBitmapFromStream(TStream* stream, GpBitmap** bitmap);
Status GdipCreateBitmapFromStreamICM(TStream* stream, GpBitmap** bitmap);
// stride 0 and no bits: a cleared bitmap of its own.
Status GdipCreateBitmapFromScan0(int width, int height, int stride, PixelFormat format, BYTE* scan0,
                                 GpBitmap** bitmap);
Status GdipDisposeImage(GpImage* image);
Status GdipGetImageWidth(GpImage* image, UINT* width);
Status GdipGetImageHeight(GpImage* image, UINT* height);
Status GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);
Status GdipGetImageRawFormat(GpImage* image, TGUID* format);
Status GdipGetImageThumbnail(GpImage* image, UINT width, UINT height, GpImage** thumb, ImageAbort callback,
                             void* callbackData);
// Encoders: PNG, BMP and JPEG; others answer NotImplemented, as does SaveAdd
// (images here have one frame).
Status GdipSaveImageToFile(GpImage* image, const char16_t* fileName, const TGUID* encoder,
                           const EncoderParameters* params);
Status GdipSaveImageToStream(GpImage* image, TStream* stream, const TGUID* encoder, const EncoderParameters* params);
Status GdipSaveAddImage(GpImage* image, GpImage* newImage, const EncoderParameters* params);
// Works on the image in place. A turn by 90 or 270 degrees exchanges width and height, so sizes
// read earlier have to be fetched again.
Status GdipImageRotateFlip(GpImage* image, RotateFlipType type);
// The result is a GDI bitmap of its own, to be released with DeleteObject and not with
// GdipDisposeImage. The background colour shows where the source is transparent.
Status GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbm, ARGB background);
Status GdipBitmapGetPixel(GpBitmap* bitmap, int x, int y, ARGB* color);
Status GdipBitmapSetPixel(GpBitmap* bitmap, int x, int y, ARGB color);

// ---- image attributes ----------------------------------------------------------------------
Status GdipCreateImageAttributes(GpImageAttributes** attributes);
Status GdipCloneImageAttributes(const GpImageAttributes* attributes, GpImageAttributes** clone);
Status GdipDisposeImageAttributes(GpImageAttributes* attributes);
// Makes this kind of drawing leave colours unchanged even if ColorAdjustTypeDefault has settings.
// GdipResetImageAttributes instead removes the kind's own settings, after which the default ones
// apply to it again.
Status GdipSetImageAttributesToIdentity(GpImageAttributes* attributes, ColorAdjustType type);
Status GdipResetImageAttributes(GpImageAttributes* attributes, ColorAdjustType type);
Status GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                         const ColorMatrix* matrix, const ColorMatrix* grayMatrix,
                                         ColorMatrixFlags flags);
Status GdipSetImageAttributesThreshold(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                       float threshold);
Status GdipSetImageAttributesGamma(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable, float gamma);
Status GdipSetImageAttributesNoOp(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable);
// Low and high bound each channel separately, and a colour becomes transparent only if all its
// channels lie within their ranges. Passing the same colour for both removes exactly that colour.
Status GdipSetImageAttributesColorKeys(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable, ARGB low,
                                       ARGB high);
// Separating into printing-ink channels and colour profiles are not
// available here: enabling them answers NotImplemented.
Status GdipSetImageAttributesOutputChannel(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                           ColorChannelFlags flags);
Status GdipSetImageAttributesOutputChannelColorProfile(GpImageAttributes* attributes, ColorAdjustType type,
                                                       BOOL enable, const char16_t* fileName);
// The map holds count pairs, and a pixel equal to an oldColor is drawn in its newColor; near
// matches stay as they are.
Status GdipSetImageAttributesRemapTable(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                        UINT count, const ColorMap* map);
// Governs what is read beyond the image's edges; the colour matters with WrapModeClamp, where it
// fills that outside area.
Status GdipSetImageAttributesWrapMode(GpImageAttributes* attributes, WrapMode wrap, ARGB color, BOOL clamp);
// Rewrites the palette's entries in place, so keep a copy if the original colours are still
// needed. Count must match the entries really present behind the struct.
Status GdipGetImageAttributesAdjustedPalette(GpImageAttributes* attributes, ColorPalette* palette,
                                             ColorAdjustType type);
