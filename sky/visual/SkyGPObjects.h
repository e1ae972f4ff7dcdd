// The anti-aliased drawing objects of the SKY controls: one small class per
// kind of object of the drawing library (platform/gdiplus), each owning one
// native object and keeping the last failing status instead of raising.
// Also the colour conversions from platform colours and the text helpers that
// bridge a platform font to the drawing library.
//
// Every object is allocated through the library's own memory; an allocation
// that fails even after the library was started again raises EOutOfMemory
// (no object is ever built on memory that was not obtained).
#pragma once
#include <array>
#include <cstddef>

#include "platform/gdiplus/GdiPlus.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/RtlString.h"
#include "platform/vcl/Graphics.h"

class TStream;

using TGPPointF = GpPointF;
using TGPPoint = GpPoint;
using TGPRectF = GpRectF;
using TGPRect = GpRect;
using TMatrixArray = std::array<float, 6>;
using PARGB = ARGB*;
using PGPColor = ARGB*;

enum TGPImageFormat { ifUndefined, ifMemoryBMP, ifBMP, ifEMF, ifWMF, ifJPEG, ifPNG, ifGIF, ifTIFF, ifEXIF, ifIcon };
enum TAntiAlias { aaNone, aaClearType, aaAntiAlias };

// The free functions down to GPRectFOf build and split the plain values the wrapper classes take;
// they need no native object.
bool IsVistaOrLater();
// The two colour types order their channels differently: a TColor keeps red in its low byte, an
// ARGB keeps blue there and alpha in the top byte. Pure red is 0x000000FF as a TColor but
// 0xFFFF0000 as an opaque ARGB, so a plain cast would turn red into a fully transparent blue.
ARGB ARGBFromColor(TColor Color);
ARGB ARGBFromColorAlpha(BYTE Alpha, TColor Color);
// All four parameters are bytes, so arguments in the wrong order still compile; alpha comes first,
// unlike in calls that append it.
ARGB ARGBFromComponents(BYTE Alpha, BYTE Red, BYTE Green, BYTE Blue);
ARGB OpaqueARGB(BYTE Red, BYTE Green, BYTE Blue);
BYTE ARGBRed(ARGB Color);
BYTE ARGBGreen(ARGB Color);
BYTE ARGBBlue(ARGB Color);
TGPPoint GPPointOf(int X, int Y);
// The last two values are a size, not the right and bottom edges: a box from 10 to 30 across has X
// 10 and Width 20.
TGPRectF GPRectFOf(float X, float Y, float Width, float Height);

// Declared ahead because TGPAccess and several classes name one another by pointer before the
// definitions appear.
class TGPGraphics;
class TGPPen;
class TGPBrush;
class TGPGraphicsPath;
class TGPRegion;
class TGPMatrix;
class TGPFontFamily;
class TGPFont;
class TGPFontCollection;
class TGPStringFormat;
class TGPImage;
class TGPImageAttributes;
struct TGPAccess;

// The native objects and status fields behind the wrappers, for the family's
// own source and its tests.
struct TGPAccess {
  // The overload is picked by the static type, and a derived object falls to its family's base: a
  // TGPBitmap* reaches the TGPImage* version. A bare nullptr matches all of them and does not
  // compile. The wrapper still owns the pointer it answers, so the caller must not release it.
  static GpMatrix* N(TGPMatrix* Object);
  static GpBrush* N(TGPBrush* Object);
  static GpPen* N(TGPPen* Object);
  static GpPath* N(TGPGraphicsPath* Object);
  static GpRegion* N(TGPRegion* Object);
  static GpFontFamily* N(TGPFontFamily* Object);
  static GpFont* N(TGPFont* Object);
  static GpFontCollection* N(TGPFontCollection* Object);
  static GpStringFormat* N(TGPStringFormat* Object);
  static GpImage* N(TGPImage* Object);
  static GpImageAttributes* N(TGPImageAttributes* Object);
  static GpGraphics* N(TGPGraphics* Object);
  // Brushes alone have this entry: it gives a native brush to a wrapper that already exists, such
  // as one built empty by a default constructor.
  static void Adopt(TGPBrush* Object, GpBrush* Native);
  // The body is compiled only when used, so the classes may still be incomplete here. It needs a
  // field named exactly lastResult, and reading it this way does not reset it.
  template <typename T>
  static Status LastStatus(T* Object) { return Object->lastResult; }
  // TGPStringFormat names its field lastError, so the template would not compile for it; a plain
  // function wins over a template on an equal match. A class derived from TGPStringFormat would
  // match the template better and fail to compile, so it would need its own overload.
  static Status LastStatus(TGPStringFormat* Object);
};
// The semicolon is part of the macro, so it is used without one. Only the class that declares the
// native pointer and status needs it: those fields stay reachable through a derived type such as
// TGPSolidBrush.
#define ORV_GP_FRIENDS friend struct TGPAccess;

// Root of the wrappers. Its allocation operators are inherited, so a new expression on any class
// below goes through them, while a wrapper declared as a local variable does not.
class TGdiplusBase : public TObject {
  ORV_CLASS(TGdiplusBase, TObject)

 public:
  // Declaring this form hides the global placement form for the whole family, so new (Buffer)
  // TGPPen(...) does not compile unless that form is declared too.
  static void* operator new(std::size_t Size);
  // Must stay the counterpart of operator new above, since it takes back that memory. It also runs
  // when a constructor throws after the memory was obtained.
  static void operator delete(void* Ptr) noexcept;
};

// An affine transform of six numbers: x' = x*m11 + y*m21 + dx and y' = x*m12 + y*m22 + dy. With
// (2, 0, 0, 3, 10, 20) the point (1, 1) becomes (12, 23).
class TGPMatrix : public TGdiplusBase {
  ORV_CLASS(TGPMatrix, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  TGPMatrix();
  TGPMatrix(float m11, float m12, float m21, float m22, float dx, float dy);
  // DstPlg must point to three points, since no count is passed: where the top left, top right and
  // bottom left corners of Rect go. The fourth corner follows from them.
  TGPMatrix(const TGPRectF& Rect, const TGPPointF* DstPlg);
  TGPMatrix(const TGPRect& Rect, const TGPPoint* DstPlg);
  ~TGPMatrix() override;
  TGPMatrix* Clone();
  // Filled in the order m11, m12, m21, m22, dx, dy, so M[4] and M[5] are the offsets.
  Status GetElements(TMatrixArray& M);
  Status SetElements(float m11, float m12, float m21, float m22, float dx, float dy);
  Status Reset();
  float OffsetX();
  float OffsetY();
  Status Multiply(TGPMatrix* Matrix, MatrixOrder Order = MatrixOrderPrepend);
  // Order decides which step a point meets first. On a matrix that scales by 2, prepending a move
  // of 10 takes x = 1 to (1 + 10) * 2 = 22, while appending it gives 1 * 2 + 10 = 12.
  Status Translate(float OffsetX, float OffsetY, MatrixOrder Order = MatrixOrderPrepend);
  Status Scale(float ScaleX, float ScaleY, MatrixOrder Order = MatrixOrderPrepend);
  Status Shear(float ShearX, float ShearY, MatrixOrder Order = MatrixOrderPrepend);
  Status Rotate(float Angle, MatrixOrder Order = MatrixOrderPrepend);
  // Same as moving Center to the origin, rotating and moving back, so Center itself stays where it
  // is. Angles are in degrees.
  Status RotateAt(float Angle, const TGPPointF& Center, MatrixOrder Order = MatrixOrderPrepend);
  // Works in place. There is no inverse when m11*m22 - m12*m21 is 0, as after a scale by 0;
  // IsInvertible tells beforehand.
  Status Invert();
  // Overwrites the caller's array, which must hold at least Count points. The integer overload has
  // to round, so repeated transforms of the same points drift.
  Status TransformPoints(TGPPointF* Pts, int Count = 1);
  Status TransformPoints(TGPPoint* Pts, int Count = 1);
  // Vectors are directions, so dx and dy are left out: with the matrix (2, 0, 0, 3, 10, 20) the
  // vector (1, 1) becomes (2, 3).
  Status TransformVectors(TGPPointF* Pts, int Count = 1);
  Status TransformVectors(TGPPoint* Pts, int Count = 1);
  bool IsInvertible();
  bool IsIdentity();
  Status GetLastStatus();

 protected:
  // Protected, so outside code cannot wrap a bare native matrix; the wrapper becomes the owner of
  // what it is given.
  TGPMatrix(GpMatrix* NativeMatrix);
  GpMatrix* nativeMatrix = nullptr;
  Status lastResult = Ok;
  Status SetStatus(Status S);
};

// Common base of the brush kinds. Pens and fill calls take this type, so any kind can be passed;
// the derived classes add no fields of their own.
class TGPBrush : public TGdiplusBase {
  ORV_CLASS(TGPBrush, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  // An empty brush: no native brush, status NotImplemented.
  TGPBrush();
  // Takes the native pointer together with the status of the call that made it, so a failed
  // creation still gives an object that can report why.
  TGPBrush(GpBrush* NativeBrush, Status S);
  ~TGPBrush() override;

 protected:
  GpBrush* nativeBrush = nullptr;
  Status lastResult = Ok;
  Status SetStatus(Status S);
};

class TGPSolidBrush : public TGPBrush {
  ORV_CLASS(TGPSolidBrush, TGPBrush)

 public:
  TGPSolidBrush();
  explicit TGPSolidBrush(ARGB Color);
};

class TGPHatchBrush : public TGPBrush {
  ORV_CLASS(TGPHatchBrush, TGPBrush)

 public:
  TGPHatchBrush();
  // The default background is opaque black, not see-through: the top byte 0xFF is the alpha. Pass
  // a colour with alpha 0 to let the surface show between the hatch lines.
  TGPHatchBrush(HatchStyle Style, ARGB ForeColor, ARGB BackColor = 0xFF000000u);
  HatchStyle GetHatchStyle();
  Status GetForegroundColor(ARGB& Color);
  Status GetBackgroundColor(ARGB& Color);
};

class TGPTextureBrush : public TGPBrush {
  ORV_CLASS(TGPTextureBrush, TGPBrush)

 public:
  TGPTextureBrush();
  TGPTextureBrush(TGPImage* Image, WrapMode Wrap = WrapModeTile);
  // DstRect chooses the part of the image that is repeated as the tile; it is not a place on the
  // drawing surface.
  TGPTextureBrush(TGPImage* Image, WrapMode Wrap, const TGPRectF& DstRect);
  TGPTextureBrush(TGPImage* Image, WrapMode Wrap, const TGPRect& DstRect);
  TGPTextureBrush(TGPImage* Image, const TGPRectF& DstRect, TGPImageAttributes* Attributes);
  TGPTextureBrush(TGPImage* Image, const TGPRect& DstRect, TGPImageAttributes* Attributes);
  // These transforms move the pattern inside the shapes, not the shapes that are filled with it.
  Status ResetTransform();
  Status TranslateTransform(float dx, float dy, MatrixOrder Order = MatrixOrderPrepend);
  Status ScaleTransform(float sx, float sy, MatrixOrder Order = MatrixOrderPrepend);
  Status RotateTransform(float Angle, MatrixOrder Order = MatrixOrderPrepend);
  Status SetWrapMode(WrapMode Wrap);
  WrapMode GetWrapMode();
  TGPImage* GetImage();
};

class TGPLinearGradientBrush : public TGPBrush {
  ORV_CLASS(TGPLinearGradientBrush, TGPBrush)

 public:
  // Still runs the constructor of TGPBrush, so the result has no native brush and status
  // NotImplemented rather than Ok.
  TGPLinearGradientBrush() = default;
  TGPLinearGradientBrush(const TGPPointF& Point1, const TGPPointF& Point2, ARGB Color1, ARGB Color2);
  TGPLinearGradientBrush(const TGPPoint& Point1, const TGPPoint& Point2, ARGB Color1, ARGB Color2);
  TGPLinearGradientBrush(const TGPRectF& Rect, ARGB Color1, ARGB Color2, LinearGradientMode Mode);
  TGPLinearGradientBrush(const TGPRect& Rect, ARGB Color1, ARGB Color2, LinearGradientMode Mode);
  // Angle is in degrees. An argument of type LinearGradientMode picks the Mode overloads, but the
  // same value held in an int lands here and is read as an angle: vertical, which is 1, would
  // become a slant of 1 degree.
  TGPLinearGradientBrush(const TGPRectF& Rect, ARGB Color1, ARGB Color2, float Angle, bool IsAngleScalable = false);
  TGPLinearGradientBrush(const TGPRect& Rect, ARGB Color1, ARGB Color2, float Angle, bool IsAngleScalable = false);
  // Two parallel arrays of Count entries. Positions rise from 0 at the start to 1 at the end, and
  // both ends must be present: three colours evenly spread take 0, 0.5 and 1.
  Status SetInterpolationColors(const ARGB* PresetColors, const float* BlendPositions, int Count);
  Status SetGammaCorrection(bool UseGammaCorrection);
};

class TGPPathGradientBrush : public TGPBrush {
  ORV_CLASS(TGPPathGradientBrush, TGPBrush)

 public:
  // No default constructor, unlike the other brushes: the colours run from a centre point out to
  // the path's edge, so a path is needed from the start.
  explicit TGPPathGradientBrush(TGPGraphicsPath* Path);
  Status SetCenterColor(ARGB Color);
  Status GetCenterColor(ARGB& Color);
  Status SetCenterPoint(const TGPPointF& Point);
  Status SetCenterPoint(const TGPPoint& Point);
  Status GetCenterPoint(TGPPointF& Point);
  Status GetCenterPoint(TGPPoint& Point);
  int GetPointCount();
  // Count goes both ways: on entry the room in Colors, on return the number of colours in use.
  // GetPointCount gives a size that is large enough.
  Status GetSurroundColors(ARGB* Colors, int& Count);
  // Count is written back here too, so it must be a variable; a literal does not compile.
  Status SetSurroundColors(const ARGB* Colors, int& Count);
  Status SetInterpolationColors(const ARGB* PresetColors, const float* BlendPositions, int Count);
  Status SetGammaCorrection(bool UseGammaCorrection);
  Status SetWrapMode(WrapMode Wrap);
};

class TGPPen : public TGdiplusBase {
  ORV_CLASS(TGPPen, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  // A literal 0 fits both this constructor and the brush one and is ambiguous; write the colour as
  // an ARGB value.
  explicit TGPPen(ARGB Color, float Width = 1.0f);
  explicit TGPPen(TGPBrush* Brush, float Width = 1.0f);
  ~TGPPen() override;
  Status SetBrush(TGPBrush* Brush);
  // A new brush of the pen's fill type that the caller frees, or nullptr.
  TGPBrush* GetBrush();
  PenType GetPenType();
  Status SetDashStyle(DashStyle Style);
  DashStyle GetDashStyle();
  // A plain int, so the compiler does not check it against the library's line cap values.
  Status SetEndCap(int EndCap);

 protected:
  GpPen* nativePen = nullptr;
  Status lastResult = Ok;
  Status SetStatus(Status S);
};

// Segments added one after another join into one figure, with a straight line bridging any gap,
// until CloseFigure ends it. Skipping CloseFigure between two shapes can therefore connect them.
class TGPGraphicsPath : public TGdiplusBase {
  ORV_CLASS(TGPGraphicsPath, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  // With the alternate mode, areas covered an even number of times stay empty: two nested
  // rectangles fill as a frame.
  explicit TGPGraphicsPath(FillMode Mode = FillModeAlternate);
  explicit TGPGraphicsPath(GpPath* NativePath);
  ~TGPGraphicsPath() override;
  Status Reset();
  Status CloseFigure();
  Status AddLine(const TGPPointF& Pt1, const TGPPointF& Pt2);
  Status AddLine(float x1, float y1, float x2, float y2);
  Status AddLines(const TGPPoint* Points, int Count);
  Status AddRectangle(const TGPRectF& Rect);
  Status AddRectangle(const TGPRect& Rect);
  // Rect bounds the whole ellipse, not the arc. Angles are in degrees, clockwise from the right:
  // in (0, 0, 100, 100) a start of 0 and a sweep of 90 runs from (100, 50) to (50, 100).
  Status AddArc(const TGPRectF& Rect, float StartAngle, float SweepAngle);
  Status AddArc(float x, float y, float Width, float Height, float StartAngle, float SweepAngle);
  Status AddPie(const TGPRectF& Rect, float StartAngle, float SweepAngle);
  Status AddEllipse(const TGPRectF& Rect);
  Status AddPolygon(const TGPPointF* Points, int Count);
  Status AddPolygon(const TGPPoint* Points, int Count);
  // The curve passes through each of the points, unlike AddBezier, whose two middle points only
  // pull it. A Tension of 0 gives straight lines.
  Status AddCurve(const TGPPointF* Points, int Count);
  Status AddCurve(const TGPPoint* Points, int Count);
  Status AddCurve(const TGPPoint* Points, int Count, float Tension);
  Status AddBezier(const TGPPoint& Pt1, const TGPPoint& Pt2, const TGPPoint& Pt3, const TGPPoint& Pt4);
  Status AddBezier(const TGPPointF& Pt1, const TGPPointF& Pt2, const TGPPointF& Pt3, const TGPPointF& Pt4);
  Status AddBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
  // EmSize is in the path's own units, not in points, so a size taken from a font needs converting
  // first.
  Status AddString(const String& Text, int Length, TGPFontFamily* Family, int Style, float EmSize,
                   const TGPRectF& LayoutRect, TGPStringFormat* Format);
  int GetPointCount();

 protected:
  GpPath* nativePath = nullptr;
  Status lastResult = Ok;
  Status SetStatus(Status S);
};

class TGPRegion : public TGdiplusBase {
  ORV_CLASS(TGPRegion, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  explicit TGPRegion(const TGPRectF& Rect);
  explicit TGPRegion(TGPGraphicsPath* Path);
  ~TGPRegion() override;
  Status Exclude(TGPGraphicsPath* Path);
  Status Union(TGPRegion* Region);

 protected:
  GpRegion* nativeRegion = nullptr;
  Status lastResult = Ok;
  Status SetStatus(Status S);
};

class TGPFontCollection : public TGdiplusBase {
  ORV_CLASS(TGPFontCollection, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  // No native collection: the installed fonts are the only collection here.
  TGPFontCollection() = default;

 protected:
  // Nothing here sets it, so it stays null, and the class needs no destructor.
  GpFontCollection* nativeFontCollection = nullptr;
  Status lastResult = Ok;
};

class TGPFontFamily : public TGdiplusBase {
  ORV_CLASS(TGPFontFamily, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  TGPFontFamily() = default;
  TGPFontFamily(GpFontFamily* NativeFamily, Status S);
  TGPFontFamily(const String& Name, TGPFontCollection* Collection = nullptr);
  ~TGPFontFamily() override;
  // Created on first request and kept for the life of the process.
  static TGPFontFamily* GenericSansSerif();
  static TGPFontFamily* GenericSerif();
  static TGPFontFamily* GenericMonospace();

 protected:
  GpFontFamily* nativeFamily = nullptr;
  Status lastResult = Ok;
  Status SetStatus(Status S);
};

class TGPFont : public TGdiplusBase {
  ORV_CLASS(TGPFont, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  TGPFont(GpFont* NativeFont, Status S);
  // Style holds the library's style bits, while the next constructor takes the platform's style
  // set. The size is in points by default: 12 points are 12 * 96 / 72 = 16 pixels at 96 dpi.
  TGPFont(TGPFontFamily* Family, float EmSize, int Style = 0, Unit_ Unit = UnitPoint);
  TGPFont(const String& FamilyName, float EmSize, TFontStyles Style = TFontStyles(), Unit_ Unit = UnitPoint,
          TGPFontCollection* Collection = nullptr);
  ~TGPFont() override;

 protected:
  GpFont* nativeFont = nullptr;
  Status lastResult = Ok;
  Status SetStatus(Status S);
};

class TGPStringFormat : public TGdiplusBase {
  ORV_CLASS(TGPStringFormat, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  // A literal 0 picks this constructor and gives a default format; nullptr picks the copying one.
  explicit TGPStringFormat(int FormatFlags = 0, LANGID Language = 0);
  // A copy of Format (for nullptr the copy fails with InvalidParameter).
  explicit TGPStringFormat(TGPStringFormat* Format);
  TGPStringFormat(GpStringFormat* NativeFormat, Status S);
  ~TGPStringFormat() override;
  // Near and far follow the reading direction, so near is the right edge for right-to-left text.
  // SetLineAlignment does the same across the lines, which is top to bottom for horizontal text.
  Status SetAlignment(StringAlignment Align);
  StringAlignment GetAlignment();
  Status SetLineAlignment(StringAlignment Align);
  StringAlignment GetLineAlignment();
  Status SetTrimming(StringTrimming Trimming);
  StringTrimming GetTrimming();
  Status SetFormatFlags(int Flags);
  int GetFormatFlags();
  Status SetHotkeyPrefix(HotkeyPrefix Prefix);
  HotkeyPrefix GetHotkeyPrefix();

 protected:
  GpStringFormat* nativeFormat = nullptr;
  // Named unlike the status field of the other wrappers; TGPAccess::LastStatus has an overload
  // just for it, and the two must change together.
  Status lastError = Ok;
  Status SetStatus(Status S);
};

class TGPImage : public TGdiplusBase {
  ORV_CLASS(TGPImage, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  TGPImage(GpImage* NativeImage, Status S);
  TGPImage(const String& FileName, bool UseEmbeddedColorManagement = false);
  TGPImage(TStream* Stream, bool UseEmbeddedColorManagement = false);
  ~TGPImage() override;
  UINT GetWidth();
  UINT GetHeight();
  // The value carries its own description: PixelFormat32bppARGB is 0x26200A, whose second byte
  // 0x20 is the depth of 32 bits, while single higher bits mark alpha and a palette.
  PixelFormat GetPixelFormat();
  int GetPixelDepth();
  bool HasAlphaChannel();
  bool HasPalette();
  TGPImageFormat GetFormat();
  TGPImage* GetThumbnailImage(UINT ThumbWidth, UINT ThumbHeight, ImageAbort Callback = nullptr,
                              void* CallbackData = nullptr);
  // ClsidEncoder alone decides the format written; the extension in FileName has no say.
  Status Save(const String& FileName, const TGUID& ClsidEncoder, const EncoderParameters* Params = nullptr);
  Status Save(TStream* Stream, const TGUID& ClsidEncoder, const EncoderParameters* Params = nullptr);
  // Adds a frame to a file begun by an earlier Save whose parameters asked for several frames;
  // without that Save it fails.
  Status SaveAdd(TGPImage* NewImage, const EncoderParameters* Params);
  // Changes this image in place; a quarter turn swaps width and height, so sizes read before are
  // stale.
  Status RotateFlip(RotateFlipType Type);

 protected:
  // For derived classes only: leaves the native image null so that they can create their own kind.
  TGPImage() = default;
  GpImage* nativeImage = nullptr;
  Status lastResult = Ok;
  // Kept apart from lastResult, so TGPAccess::LastStatus does not show it.
  Status loadStatus = Ok;
  Status SetStatus(Status S);
};

class TGPBitmap : public TGPImage {
  ORV_CLASS(TGPBitmap, TGPImage)

 public:
  explicit TGPBitmap(GpBitmap* NativeBitmap);
  TGPBitmap(TStream* Stream, bool UseEmbeddedColorManagement = false);
  TGPBitmap(int Width, int Height, PixelFormat Format = PixelFormat32bppARGB);
  static TGPBitmap* FromStream(TStream* Stream, bool UseEmbeddedColorManagement = false);
  // Bitmap receives a GDI handle that is independent of this object; the caller releases it with
  // DeleteObject. ColorBackground shows where the image is transparent.
  Status GetHBITMAP(ARGB ColorBackground, HBITMAP& Bitmap);
  Status GetPixel(int X, int Y, ARGB& Color);
  Status SetPixel(int X, int Y, ARGB Color);
};

// Colour adjustments applied while an image is drawn; the image itself is unchanged. Settings are
// kept per ColorAdjustType, so a Clear call must name the same type as its Set call.
class TGPImageAttributes : public TGdiplusBase {
  ORV_CLASS(TGPImageAttributes, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  TGPImageAttributes();
  ~TGPImageAttributes() override;
  TGPImageAttributes* Clone();
  Status SetToIdentity(ColorAdjustType Type = ColorAdjustTypeDefault);
  Status Reset(ColorAdjustType Type = ColorAdjustTypeDefault);
  // Matrix is 5 by 5 with ones on the diagonal for no change. Setting the fourth diagonal entry to
  // 0.5 halves the alpha, so 200 becomes 100.
  Status SetColorMatrix(const ColorMatrix& Matrix, ColorMatrixFlags Flags = ColorMatrixFlagsDefault,
                        ColorAdjustType Type = ColorAdjustTypeDefault);
  Status ClearColorMatrix(ColorAdjustType Type = ColorAdjustTypeDefault);
  Status SetColorMatrices(const ColorMatrix& Matrix, const ColorMatrix& GrayMatrix,
                          ColorMatrixFlags Flags = ColorMatrixFlagsDefault,
                          ColorAdjustType Type = ColorAdjustTypeDefault);
  Status ClearColorMatrices(ColorAdjustType Type = ColorAdjustTypeDefault);
  // Threshold is a fraction of full intensity: with 0.5 the cut lies at 127.5, so a channel of 200
  // becomes 255 and one of 100 becomes 0.
  Status SetThreshold(float Threshold, ColorAdjustType Type = ColorAdjustTypeDefault);
  Status ClearThreshold(ColorAdjustType Type = ColorAdjustTypeDefault);
  Status SetGamma(float Gamma, ColorAdjustType Type = ColorAdjustTypeDefault);
  Status ClearGamma(ColorAdjustType Type = ColorAdjustTypeDefault);
  // Suspends the adjustments of this type without losing them; ClearNoOp brings them back.
  Status SetNoOp(ColorAdjustType Type = ColorAdjustTypeDefault);
  Status ClearNoOp(ColorAdjustType Type = ColorAdjustTypeDefault);
  // A pixel turns transparent only if each of its colour channels lies between those of ColorLow
  // and ColorHigh, so the low value must not exceed the high one in any channel.
  Status SetColorKey(ARGB ColorLow, ARGB ColorHigh, ColorAdjustType Type = ColorAdjustTypeDefault);
  Status ClearColorKey(ColorAdjustType Type = ColorAdjustTypeDefault);
  Status SetOutputChannel(ColorChannelFlags ChannelFlags, ColorAdjustType Type = ColorAdjustTypeDefault);
  Status ClearOutputChannel(ColorAdjustType Type = ColorAdjustTypeDefault);
  Status SetOutputChannelColorProfile(const String& ColorProfileFilename,
                                      ColorAdjustType Type = ColorAdjustTypeDefault);
  Status ClearOutputChannelColorProfile(ColorAdjustType Type = ColorAdjustTypeDefault);
  // MapSize counts the entries of Map, not bytes. Only exact matches of an old colour are
  // replaced, so blended edge pixels keep theirs.
  Status SetRemapTable(UINT MapSize, const ColorMap* Map, ColorAdjustType Type = ColorAdjustTypeDefault);
  Status ClearRemapTable(ColorAdjustType Type = ColorAdjustTypeDefault);
  Status SetBrushRemapTable(UINT MapSize, const ColorMap* Map);
  Status ClearBrushRemapTable();
  // Matters at the edges of scaled images, where sampling reaches past the picture. Color is used
  // only with the clamp mode.
  Status SetWrapMode(WrapMode Wrap, ARGB Color = 0xFF000000u, bool Clamp = false);
  Status GetAdjustedPalette(ColorPalette* ColorPalette, ColorAdjustType Type);
  Status GetLastStatus();

 protected:
  TGPImageAttributes(GpImageAttributes* NativeAttributes, Status S);
  GpImageAttributes* nativeImageAttr = nullptr;
  Status lastResult = Ok;
  Status SetStatus(Status S);
};

class TGPGraphics : public TGdiplusBase {
  ORV_CLASS(TGPGraphics, TGdiplusBase)
  ORV_GP_FRIENDS

 public:
  // Draws on a device context that stays the caller's; it must remain valid as long as this object
  // is used.
  explicit TGPGraphics(HDC DC);
  // Nothing is created for nullptr (no native graphics, status Ok).
  explicit TGPGraphics(TGPImage* Image);
  ~TGPGraphics() override;
  static TGPGraphics* FromImage(TGPImage* Image);

  void Flush(FlushIntention Intention = FlushIntentionFlush);
  // Replaces the pixels instead of blending, so a colour with alpha 0 really empties a bitmap.
  Status Clear(ARGB Color);
  // Pair with ReleaseHDC: until the handle is given back, drawing through this object fails as
  // busy.
  HDC GetHDC();
  void ReleaseHDC(HDC DC);
  Status SetTransform(TGPMatrix* Matrix);
  Status ResetTransform();
  // New steps are prepended by default, so the call made last acts on the coordinates first: after
  // a translate by 10, a scale by 2 takes x = 1 to 1 * 2 + 10 = 12.
  Status MultiplyTransform(TGPMatrix* Matrix, MatrixOrder Order = MatrixOrderPrepend);
  Status TranslateTransform(float dx, float dy, MatrixOrder Order = MatrixOrderPrepend);
  Status RotateTransform(float Angle, MatrixOrder Order = MatrixOrderPrepend);
  Status ScaleTransform(float sx, float sy, MatrixOrder Order = MatrixOrderPrepend);
  Status SetTextRenderingHint(TextRenderingHint Mode);
  TextRenderingHint GetTextRenderingHint();
  // Governs the edges of lines and fills; text follows SetTextRenderingHint instead.
  Status SetSmoothingMode(SmoothingMode Mode);
  SmoothingMode GetSmoothingMode();
  Status SetCompositingQuality(CompositingQuality Quality);
  CompositingQuality GetCompositingQuality();

  Status DrawPath(TGPPen* Pen, TGPGraphicsPath* Path);
  Status FillPath(TGPBrush* Brush, TGPGraphicsPath* Path);
  Status DrawLine(TGPPen* Pen, float x1, float y1, float x2, float y2);
  Status DrawRectangle(TGPPen* Pen, const TGPRectF& Rect);
  Status FillRectangle(TGPBrush* Brush, const TGPRectF& Rect);
  Status DrawEllipse(TGPPen* Pen, const TGPRectF& Rect);
  Status DrawEllipse(TGPPen* Pen, const TGPRect& Rect);
  Status FillEllipse(TGPBrush* Brush, const TGPRectF& Rect);
  Status FillEllipse(TGPBrush* Brush, const TGPRect& Rect);
  Status DrawArc(TGPPen* Pen, const TGPRectF& Rect, float StartAngle, float SweepAngle);
  Status FillPolygon(TGPBrush* Brush, const TGPPointF* Points, int Count, FillMode Mode = FillModeAlternate);
  Status FillPolygon(TGPBrush* Brush, const TGPPoint* Points, int Count, FillMode Mode = FillModeAlternate);
  // Keeps the image's physical size, so its resolution counts: 100 pixels stored at 192 dpi cover
  // 50 on a 96 dpi surface. DrawImageRect fixes the size instead.
  Status DrawImage(TGPImage* Image, int x, int y);
  Status DrawImage(TGPImage* Image, const TGPRectF& Rect);
  Status DrawImageRect(TGPImage* Image, int x, int y, int Width, int Height);
  Status DrawImageRect(TGPImage* Image, const TGPRectF& Rect);
  // SrcX to SrcHeight select a part of the image, measured in SrcUnit, and it is stretched to fill
  // DestRect.
  Status DrawImage(TGPImage* Image, const TGPRectF& DestRect, float SrcX, float SrcY, float SrcWidth, float SrcHeight,
                   Unit_ SrcUnit, TGPImageAttributes* Attributes = nullptr, ImageAbort Callback = nullptr,
                   void* CallbackData = nullptr);

  // Text wraps within the width of LayoutRect and is limited by its height; the two optional
  // counts tell how much fitted. BoundingBox means something only when the status is Ok.
  Status MeasureString(const String& Text, int Length, TGPFont* Font, const TGPRectF& LayoutRect,
                       TGPStringFormat* Format, TGPRectF& BoundingBox, int* CodepointsFitted = nullptr,
                       int* LinesFilled = nullptr);
  // Only a starting point is given, so lines break at line breaks in the text alone.
  Status MeasureString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin,
                       TGPStringFormat* Format, TGPRectF& BoundingBox);
  Status MeasureString(const String& Text, int Length, TGPFont* Font, const TGPRectF& LayoutRect,
                       TGPRectF& BoundingBox);
  // Draws the first Length characters of Text (all of it for a negative
  // Length or one beyond the text).
  Status DrawString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin, TGPBrush* Brush);
  Status DrawString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin,
                    TGPStringFormat* Format, TGPBrush* Brush);
  Status DrawString(const String& Text, int Length, TGPFont* Font, const TGPRectF& LayoutRect,
                    TGPStringFormat* Format, TGPBrush* Brush);

  // The default mode discards the clip set before; pass another mode to combine with it. A bare
  // nullptr is ambiguous between the region and path versions.
  Status SetClip(TGPRegion* Region, CombineMode Mode = CombineModeReplace);
  Status SetClip(TGPGraphicsPath* Path, CombineMode Mode = CombineModeReplace);
  Status ExcludeClip(const TGPRectF& Rect);
  Status ExcludeClip(TGPRegion* Region);
  // Removes the whole clip, including parts set earlier by other code drawing on the same object.
  Status ResetClip();

  // The platform font as a font of the drawing library (a family that is
  // not installed gives "Arial"); the caller frees it.
  TGPFont* MakeFont(TFont* Font);
  // Draws (or with DT_CALCRECT measures) text in the platform font; see the
  // unit's source for the margin rule. Answers the height.
  int DrawText(const String& Text, int Length, TRect& Rect, TFont* Font, UINT Style, TColor Background = clNone);
  int TextWidth(const String& Text, TFont* Font);
  int TextHeight(const String& Text, TFont* Font);

  Status GetLastStatus();

 protected:
  GpGraphics* nativeGraphics = nullptr;
  Status lastResult = Ok;
  Status SetStatus(Status S);
  // Answers fractional sizes: a width of 40.3 needs 41 whole pixels, so cutting off the fraction
  // would lose the text's edge.
  TGPRectF MeasureWhole(const String& Text, TFont* Font);
};
