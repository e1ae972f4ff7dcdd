// The drawing objects over the drawing library: each operation calls the
// library with its native objects and keeps a failing status; nothing here
// raises but a failed allocation.
#include "sky/visual/SkyGPObjects.h"

#include <cmath>
#include <memory>

#include "platform/gdi/GdiTypes.h"
#include "platform/os/SysInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

// Start-up state of the library, kept for the life of the unit.
GdiplusStartupInput gStartupInput;
// Filled by GdiplusStartup. StartGdiplus and StopGdiplus take the two notification functions from
// it, so it has to outlive the start call.
GdiplusStartupOutput gStartupOutput;
// Identifies the start-up to GdiplusShutdown, which needs the same value back.
std::uintptr_t gStartupToken = 0;
// Given by the notification hook and handed back to its unhook counterpart.
std::uintptr_t gHookToken = 0;
// The three shared families are made on first request by Generic and freed by StopGdiplus; null
// means not made yet.
TGPFontFamily* gGenericSansSerif = nullptr;
TGPFontFamily* gGenericSerif = nullptr;
TGPFontFamily* gGenericMonospace = nullptr;

// Resets the input and output blocks first, so that another start begins from known values. The
// status of GdiplusStartup is not kept.
void StartGdiplus() {
  gStartupInput = GdiplusStartupInput{};
  gStartupInput.GdiplusVersion = 1;
  gStartupInput.DebugEventCallback = nullptr;
  // With the background thread suppressed, the library hands its hook and unhook functions back in
  // the output block, and the program has to call them itself.
  gStartupInput.SuppressBackgroundThread = 1;
  gStartupInput.SuppressExternalCodecs = 0;
  gStartupOutput = GdiplusStartupOutput{};
  GdiplusStartup(&gStartupToken, &gStartupInput, &gStartupOutput);
  // The hook is called on systems before Vista alone. StopGdiplus tests the same condition, so
  // that hook and unhook stay paired.
  if (!IsVistaOrLater() && gStartupOutput.NotificationHook) gStartupOutput.NotificationHook(&gHookToken);
}

// Order matters: the families are deleted while the library still runs, since their destructor and
// operator delete both call into it. The unhook comes next and the shutdown last.
void StopGdiplus() {
  // The generic families live as long as the library.
  for (TGPFontFamily** f : {&gGenericSansSerif, &gGenericSerif, &gGenericMonospace}) {
    // A family nobody asked for is a null pointer, which delete accepts. Clearing the pointer
    // afterwards lets Generic build a new object after another start.
    delete *f;
    *f = nullptr;
  }
  if (!IsVistaOrLater() && gStartupOutput.NotificationUnhook) gStartupOutput.NotificationUnhook(gHookToken);
  GdiplusShutdown(gStartupToken);
}

// Rounds to the nearest whole number, ties to even.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Shortens the library calls below. The overload of TGPAccess::N for the object's class reads its
// native handle, and a null object gives a null handle, so that optional arguments such as a
// string format can be left out.
template <typename T>
auto N(T* Object) {
  return TGPAccess::N(Object);
}

}  // namespace

ORV_UNIT(SkyGPObjects, UnitLevel::SkyVisual, 0, StartGdiplus, StopGdiplus);

// Compares the major version: XP reports 5.1 and Vista 6.0. If the query fails the result is false
// and the system is treated as an older one. The size field must be filled before the call, as
// Windows reads it to tell which structure it was given.
bool IsVistaOrLater() {
  OSVERSIONINFO info;
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
  return GetVersionEx(&info) && info.dwMajorVersion > 5;
}

ARGB ARGBFromColor(TColor Color) { return ARGBFromColorAlpha(0xFF, Color); }
// A TColor holds red in its lowest byte, while an ARGB holds blue there, so the bytes change
// places. Alpha 0x80 with colour 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF and the result
// 0x804080FF. ColorToRGB goes first because system colours are indexes, not colour values.
ARGB ARGBFromColorAlpha(BYTE Alpha, TColor Color) {
  const std::uint32_t rgb = static_cast<std::uint32_t>(ColorToRGB(Color));
  return ARGBFromComponents(Alpha, rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
// Widens the bytes to ARGB before the shifts. A BYTE would be promoted to a signed int, where an
// alpha of 0xFF shifted by 24 does not fit.
ARGB ARGBFromComponents(BYTE Alpha, BYTE Red, BYTE Green, BYTE Blue) {
  return (ARGB{Alpha} << 24) | (ARGB{Red} << 16) | (ARGB{Green} << 8) | Blue;
}
ARGB OpaqueARGB(BYTE Red, BYTE Green, BYTE Blue) { return ARGBFromComponents(0xFF, Red, Green, Blue); }
// The three readers undo ARGBFromComponents: 0xFF4080C0 gives red 0x40, green 0x80 and blue 0xC0.
BYTE ARGBRed(ARGB Color) { return (Color >> 16) & 0xFF; }
BYTE ARGBGreen(ARGB Color) { return (Color >> 8) & 0xFF; }
BYTE ARGBBlue(ARGB Color) { return Color & 0xFF; }
TGPPoint GPPointOf(int X, int Y) { return TGPPoint{X, Y}; }
TGPRectF GPRectFOf(float X, float Y, float Width, float Height) { return TGPRectF{X, Y, Width, Height}; }

// Derived objects such as TGPSolidBrush or TGPBitmap come in through their base class. The handle
// stays owned by the wrapper, so it may be used only while that object lives.
GpMatrix* TGPAccess::N(TGPMatrix* O) { return O ? O->nativeMatrix : nullptr; }
GpBrush* TGPAccess::N(TGPBrush* O) { return O ? O->nativeBrush : nullptr; }
GpPen* TGPAccess::N(TGPPen* O) { return O ? O->nativePen : nullptr; }
GpPath* TGPAccess::N(TGPGraphicsPath* O) { return O ? O->nativePath : nullptr; }
GpRegion* TGPAccess::N(TGPRegion* O) { return O ? O->nativeRegion : nullptr; }
GpFontFamily* TGPAccess::N(TGPFontFamily* O) { return O ? O->nativeFamily : nullptr; }
GpFont* TGPAccess::N(TGPFont* O) { return O ? O->nativeFont : nullptr; }
GpFontCollection* TGPAccess::N(TGPFontCollection* O) { return O ? O->nativeFontCollection : nullptr; }
GpStringFormat* TGPAccess::N(TGPStringFormat* O) { return O ? O->nativeFormat : nullptr; }
GpImage* TGPAccess::N(TGPImage* O) { return O ? O->nativeImage : nullptr; }
GpImageAttributes* TGPAccess::N(TGPImageAttributes* O) { return O ? O->nativeImageAttr : nullptr; }
GpGraphics* TGPAccess::N(TGPGraphics* O) { return O ? O->nativeGraphics : nullptr; }
// Hands a native brush to a wrapper, whose destructor deletes it from then on. A former handle is
// overwritten without being deleted, so the wrapper must still be empty, as in TGPPen::GetBrush.
// The stored status is left alone.
void TGPAccess::Adopt(TGPBrush* O, GpBrush* Native) { O->nativeBrush = Native; }
// Reads the status without clearing it, unlike the GetLastStatus methods, which reset it to Ok.
Status TGPAccess::LastStatus(TGPStringFormat* O) { return O->lastError; }

// ---- allocation ------------------------------------------------------------------
ORV_CLASS_IMPL(TGdiplusBase, TObject)

void* TGdiplusBase::operator new(std::size_t Size) {
  // Takes the object's memory from the library's own allocator. GdipFree in operator delete is its
  // counterpart, so the two must change together.
  void* p = GdipAlloc(Size);
  if (!p) {
    // The library may not have been started yet: start it and ask again.
    GdiplusStartup(&gStartupToken, &gStartupInput, &gStartupOutput);
    p = GdipAlloc(Size);
  }
  // Throwing here keeps a constructor from running on null. TGDIPPicture::Decoded catches this
  // exception and replaces it by its own message.
  if (!p) throw EOutOfMemory(u"Zu wenig Arbeitsspeicher für ein Zeichenobjekt");
  return p;
}

// Runs after the destructor has released the native handle. Both steps call the library, so
// objects have to be gone before StopGdiplus shuts it down.
void TGdiplusBase::operator delete(void* Ptr) noexcept { GdipFree(Ptr); }

// Defines SetStatus for a class. The result of the latest call is returned, but only a failure is
// stored: after a failing call and then a good one, SetStatus returns Ok while the field still
// holds the failure. A method that returns the field instead of SetStatus's result thus reports
// earlier failures too.
#define ORV_GP_STATUS(Class, field)          \
  Status Class::SetStatus(Status S) {        \
    if (S != Ok) field = S;                  \
    return S;                                \
  }
// The field's name differs by class: TGPStringFormat keeps its status in lastError, the others in
// lastResult.
ORV_GP_STATUS(TGPMatrix, lastResult)
ORV_GP_STATUS(TGPBrush, lastResult)
ORV_GP_STATUS(TGPPen, lastResult)
ORV_GP_STATUS(TGPGraphicsPath, lastResult)
ORV_GP_STATUS(TGPRegion, lastResult)
ORV_GP_STATUS(TGPFontFamily, lastResult)
ORV_GP_STATUS(TGPFont, lastResult)
ORV_GP_STATUS(TGPStringFormat, lastError)
ORV_GP_STATUS(TGPImage, lastResult)
ORV_GP_STATUS(TGPImageAttributes, lastResult)
ORV_GP_STATUS(TGPGraphics, lastResult)
#undef ORV_GP_STATUS

// ---- matrices ---------------------------------------------------------------------
ORV_CLASS_IMPL(TGPMatrix, TGdiplusBase)

TGPMatrix::TGPMatrix() { lastResult = GdipCreateMatrix(&nativeMatrix); }
// The first four values scale, rotate and shear; dx and dy move. The fixed third column of the 3
// by 3 matrix is not passed.
TGPMatrix::TGPMatrix(float m11, float m12, float m21, float m22, float dx, float dy) {
  lastResult = GdipCreateMatrix2(m11, m12, m21, m22, dx, dy, &nativeMatrix);
}
// Builds the transform that maps Rect onto a parallelogram. DstPlg must point to three points, the
// targets of the upper-left, upper-right and lower-left corners; the fourth corner follows from
// them.
TGPMatrix::TGPMatrix(const TGPRectF& Rect, const TGPPointF* DstPlg) {
  lastResult = GdipCreateMatrix3(&Rect, DstPlg, &nativeMatrix);
}
TGPMatrix::TGPMatrix(const TGPRect& Rect, const TGPPoint* DstPlg) {
  lastResult = GdipCreateMatrix3I(&Rect, DstPlg, &nativeMatrix);
}
// Takes over the handle, which the destructor deletes; Clone relies on this.
TGPMatrix::TGPMatrix(GpMatrix* NativeMatrix) : nativeMatrix(NativeMatrix) {}
TGPMatrix::~TGPMatrix() { GdipDeleteMatrix(nativeMatrix); }

// Returns an object the caller must delete, or nullptr. The test reads the stored status, so a
// failure kept from an earlier call gives nullptr as well. The new handle is deleted in that case
// because no wrapper owns it.
TGPMatrix* TGPMatrix::Clone() {
  GpMatrix* clone = nullptr;
  SetStatus(GdipCloneMatrix(nativeMatrix, &clone));
  if (lastResult != Ok) {
    GdipDeleteMatrix(clone);
    return nullptr;
  }
  return new TGPMatrix(clone);
}
// Fills M in the order m11, m12, m21, m22, dx, dy; OffsetX and OffsetY rely on it for their
// indexes 4 and 5.
Status TGPMatrix::GetElements(TMatrixArray& M) { return SetStatus(GdipGetMatrixElements(nativeMatrix, M.data())); }
Status TGPMatrix::SetElements(float m11, float m12, float m21, float m22, float dx, float dy) {
  return SetStatus(GdipSetMatrixElements(nativeMatrix, m11, m12, m21, m22, dx, dy));
}
// Writes the identity: scale 1 on both axes, no shear and no offset.
Status TGPMatrix::Reset() { return SetStatus(GdipSetMatrixElements(nativeMatrix, 1, 0, 0, 1, 0, 0)); }
// A failed query returns 0 as well; the stored status tells it from a true offset of zero.
float TGPMatrix::OffsetX() {
  TMatrixArray m{};
  return GetElements(m) == Ok ? m[4] : 0.0f;
}
float TGPMatrix::OffsetY() {
  TMatrixArray m{};
  return GetElements(m) == Ok ? m[5] : 0.0f;
}
// Order says on which side Matrix is multiplied: prepended, it acts on points before the present
// transform; appended, after it. The same holds for the other methods that take an Order.
Status TGPMatrix::Multiply(TGPMatrix* Matrix, MatrixOrder Order) {
  return SetStatus(GdipMultiplyMatrix(nativeMatrix, N(Matrix), Order));
}
Status TGPMatrix::Translate(float OffsetX, float OffsetY, MatrixOrder Order) {
  return SetStatus(GdipTranslateMatrix(nativeMatrix, OffsetX, OffsetY, Order));
}
Status TGPMatrix::Scale(float ScaleX, float ScaleY, MatrixOrder Order) {
  return SetStatus(GdipScaleMatrix(nativeMatrix, ScaleX, ScaleY, Order));
}
Status TGPMatrix::Shear(float ShearX, float ShearY, MatrixOrder Order) {
  return SetStatus(GdipShearMatrix(nativeMatrix, ShearX, ShearY, Order));
}
Status TGPMatrix::Rotate(float Angle, MatrixOrder Order) { return SetStatus(GdipRotateMatrix(nativeMatrix, Angle, Order)); }
// Turns about Center by moving it to the origin, rotating and moving back. With centre (10, 0) and
// 90 degrees, the point (20, 0) goes to (10, 0), then (0, 10), then (10, 10). The return value is
// the last step's status; a failure in an earlier step is found in lastResult.
Status TGPMatrix::RotateAt(float Angle, const TGPPointF& Center, MatrixOrder Order) {
  if (Order == MatrixOrderAppend) {
    SetStatus(GdipTranslateMatrix(nativeMatrix, -Center.X, -Center.Y, Order));
    SetStatus(GdipRotateMatrix(nativeMatrix, Angle, Order));
    return SetStatus(GdipTranslateMatrix(nativeMatrix, Center.X, Center.Y, Order));
  }
  // Prepended steps act on points in the reverse of the call order, so the move back is issued
  // first and the move to the origin last.
  SetStatus(GdipTranslateMatrix(nativeMatrix, Center.X, Center.Y, Order));
  SetStatus(GdipRotateMatrix(nativeMatrix, Angle, Order));
  return SetStatus(GdipTranslateMatrix(nativeMatrix, -Center.X, -Center.Y, Order));
}
// Works in place. A matrix that has no inverse gives a failing status, which IsInvertible can tell
// beforehand.
Status TGPMatrix::Invert() { return SetStatus(GdipInvertMatrix(nativeMatrix)); }
Status TGPMatrix::TransformPoints(TGPPointF* Pts, int Count) {
  return SetStatus(GdipTransformMatrixPoints(nativeMatrix, Pts, Count));
}
Status TGPMatrix::TransformPoints(TGPPoint* Pts, int Count) {
  return SetStatus(GdipTransformMatrixPointsI(nativeMatrix, Pts, Count));
}
// Vectors have a direction and a length but no place, so the dx and dy of the matrix are not
// applied, unlike in TransformPoints.
Status TGPMatrix::TransformVectors(TGPPointF* Pts, int Count) {
  return SetStatus(GdipVectorTransformMatrixPoints(nativeMatrix, Pts, Count));
}
Status TGPMatrix::TransformVectors(TGPPoint* Pts, int Count) {
  return SetStatus(GdipVectorTransformMatrixPointsI(nativeMatrix, Pts, Count));
}
// The status is tested along with the answer, so a failed query counts as not invertible.
// IsIdentity follows the same pattern.
bool TGPMatrix::IsInvertible() {
  BOOL r = 0;
  return SetStatus(GdipIsMatrixInvertible(nativeMatrix, &r)) == Ok && r;
}
bool TGPMatrix::IsIdentity() {
  BOOL r = 0;
  return SetStatus(GdipIsMatrixIdentity(nativeMatrix, &r)) == Ok && r;
}
// Reading clears the stored failure, so a second call returns Ok unless something failed in
// between. The field is assigned directly, since SetStatus does not store Ok.
Status TGPMatrix::GetLastStatus() {
  const Status s = lastResult;
  lastResult = Ok;
  return s;
}

// ---- brushes -----------------------------------------------------------------------
ORV_CLASS_IMPL(TGPBrush, TGdiplusBase)
ORV_CLASS_IMPL(TGPSolidBrush, TGPBrush)
ORV_CLASS_IMPL(TGPHatchBrush, TGPBrush)
ORV_CLASS_IMPL(TGPTextureBrush, TGPBrush)
ORV_CLASS_IMPL(TGPLinearGradientBrush, TGPBrush)
ORV_CLASS_IMPL(TGPPathGradientBrush, TGPBrush)

TGPBrush::TGPBrush() : lastResult(NotImplemented) {}
TGPBrush::TGPBrush(GpBrush* NativeBrush, Status S) : nativeBrush(NativeBrush), lastResult(S) {}
// Deletes the native brush for the derived classes too, since they keep their handle in this base.
TGPBrush::~TGPBrush() { GdipDeleteBrush(nativeBrush); }

// Makes an empty shell without a native brush, to be filled by TGPAccess::Adopt. The status is
// assigned directly: the base constructor has set NotImplemented, and SetStatus(Ok) would leave
// that standing. The other brush constructors here assign for the same reason.
TGPSolidBrush::TGPSolidBrush() { lastResult = Ok; }
TGPSolidBrush::TGPSolidBrush(ARGB Color) { lastResult = GdipCreateSolidFill(Color, &nativeBrush); }

TGPHatchBrush::TGPHatchBrush() { lastResult = Ok; }
TGPHatchBrush::TGPHatchBrush(HatchStyle Style, ARGB ForeColor, ARGB BackColor) {
  lastResult = GdipCreateHatchBrush(Style, ForeColor, BackColor, &nativeBrush);
}
// If the query fails, the start value HatchStyleHorizontal is returned, which is also a valid
// answer; the stored status tells the two apart. Other getters below that return a value instead
// of a status work in this way.
HatchStyle TGPHatchBrush::GetHatchStyle() {
  HatchStyle s = HatchStyleHorizontal;
  SetStatus(GdipGetHatchStyle(nativeBrush, &s));
  return s;
}
Status TGPHatchBrush::GetForegroundColor(ARGB& Color) {
  return SetStatus(GdipGetHatchForegroundColor(nativeBrush, &Color));
}
Status TGPHatchBrush::GetBackgroundColor(ARGB& Color) {
  return SetStatus(GdipGetHatchBackgroundColor(nativeBrush, &Color));
}

TGPTextureBrush::TGPTextureBrush() { lastResult = Ok; }
TGPTextureBrush::TGPTextureBrush(TGPImage* Image, WrapMode Wrap) {
  lastResult = GdipCreateTexture(N(Image), Wrap, &nativeBrush);
}
// The rectangle picks the part of the image that is repeated; without one the whole image is the
// tile.
TGPTextureBrush::TGPTextureBrush(TGPImage* Image, WrapMode Wrap, const TGPRectF& R) {
  lastResult = GdipCreateTexture2(N(Image), Wrap, R.X, R.Y, R.Width, R.Height, &nativeBrush);
}
TGPTextureBrush::TGPTextureBrush(TGPImage* Image, WrapMode Wrap, const TGPRect& R) {
  lastResult =
      GdipCreateTexture2I(N(Image), Wrap, R.X, R.Y, R.Width, R.Height, &nativeBrush);
}
TGPTextureBrush::TGPTextureBrush(TGPImage* Image, const TGPRectF& R, TGPImageAttributes* Attributes) {
  lastResult = GdipCreateTextureIA(N(Image),
                                   N(Attributes), R.X, R.Y, R.Width, R.Height,
                                   &nativeBrush);
}
TGPTextureBrush::TGPTextureBrush(TGPImage* Image, const TGPRect& R, TGPImageAttributes* Attributes) {
  lastResult = GdipCreateTextureIAI(N(Image),
                                    N(Attributes), R.X, R.Y, R.Width, R.Height,
                                    &nativeBrush);
}
Status TGPTextureBrush::ResetTransform() { return SetStatus(GdipResetTextureTransform(nativeBrush)); }
Status TGPTextureBrush::TranslateTransform(float dx, float dy, MatrixOrder Order) {
  return SetStatus(GdipTranslateTextureTransform(nativeBrush, dx, dy, Order));
}
Status TGPTextureBrush::ScaleTransform(float sx, float sy, MatrixOrder Order) {
  return SetStatus(GdipScaleTextureTransform(nativeBrush, sx, sy, Order));
}
Status TGPTextureBrush::RotateTransform(float Angle, MatrixOrder Order) {
  return SetStatus(GdipRotateTextureTransform(nativeBrush, Angle, Order));
}
Status TGPTextureBrush::SetWrapMode(WrapMode Wrap) { return SetStatus(GdipSetTextureWrapMode(nativeBrush, Wrap)); }
WrapMode TGPTextureBrush::GetWrapMode() {
  WrapMode w = WrapModeTile;
  SetStatus(GdipGetTextureWrapMode(nativeBrush, &w));
  return w;
}
// Returns a new wrapper that the caller must delete. It is made even when the query fails, and its
// status is the brush's stored one, which may stem from an earlier call.
TGPImage* TGPTextureBrush::GetImage() {
  GpImage* image = nullptr;
  SetStatus(GdipGetTextureImage(nativeBrush, &image));
  try {
    return new TGPImage(image, lastResult);
  } catch (...) {
    // The wrapper could not be allocated, so nothing owns the native image; it is disposed of
    // before the exception goes on.
    GdipDisposeImage(image);
    throw;
  }
}

// The colour runs from C1 at P1 to C2 at P2 and repeats beyond them, because of WrapModeTile,
// which the gradient constructors below pass as well.
TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPPointF& P1, const TGPPointF& P2, ARGB C1, ARGB C2) {
  lastResult = GdipCreateLineBrush(&P1, &P2, C1, C2, WrapModeTile, &nativeBrush);
}
TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPPoint& P1, const TGPPoint& P2, ARGB C1, ARGB C2) {
  lastResult = GdipCreateLineBrushI(&P1, &P2, C1, C2, WrapModeTile, &nativeBrush);
}
TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPRectF& R, ARGB C1, ARGB C2, LinearGradientMode Mode) {
  lastResult = GdipCreateLineBrushFromRect(&R, C1, C2, Mode, WrapModeTile, &nativeBrush);
}
TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPRect& R, ARGB C1, ARGB C2, LinearGradientMode Mode) {
  lastResult = GdipCreateLineBrushFromRectI(&R, C1, C2, Mode, WrapModeTile, &nativeBrush);
}
// Angle is in degrees, clockwise from the x axis, and gives the direction in which C1 turns into
// C2.
TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPRectF& R, ARGB C1, ARGB C2, float Angle, bool Scalable) {
  lastResult = GdipCreateLineBrushFromRectWithAngle(&R, C1, C2, Angle, Scalable, WrapModeTile, &nativeBrush);
}
TGPLinearGradientBrush::TGPLinearGradientBrush(const TGPRect& R, ARGB C1, ARGB C2, float Angle, bool Scalable) {
  lastResult = GdipCreateLineBrushFromRectWithAngleI(&R, C1, C2, Angle, Scalable, WrapModeTile, &nativeBrush);
}
// Colors and Positions must both hold Count entries. Positions run from 0 at the start to 1 at the
// end, so three colours may take 0, 0.5 and 1. A count of zero or less is refused before the
// library is called.
Status TGPLinearGradientBrush::SetInterpolationColors(const ARGB* Colors, const float* Positions, int Count) {
  if (Count <= 0) return SetStatus(InvalidParameter);
  return SetStatus(GdipSetLinePresetBlend(nativeBrush, Colors, Positions, Count));
}
Status TGPLinearGradientBrush::SetGammaCorrection(bool Use) {
  return SetStatus(GdipSetLineGammaCorrection(nativeBrush, Use));
}

TGPPathGradientBrush::TGPPathGradientBrush(TGPGraphicsPath* Path) {
  lastResult = GdipCreatePathGradientFromPath(N(Path), &nativeBrush);
}
// Returns the stored status, so a failure from before still shows here; GetCenterColor does the
// same.
Status TGPPathGradientBrush::SetCenterColor(ARGB Color) {
  SetStatus(GdipSetPathGradientCenterColor(nativeBrush, Color));
  return lastResult;
}
Status TGPPathGradientBrush::GetCenterColor(ARGB& Color) {
  SetStatus(GdipGetPathGradientCenterColor(nativeBrush, &Color));
  return lastResult;
}
Status TGPPathGradientBrush::SetCenterPoint(const TGPPointF& Point) {
  return SetStatus(GdipSetPathGradientCenterPoint(nativeBrush, &Point));
}
Status TGPPathGradientBrush::SetCenterPoint(const TGPPoint& Point) {
  return SetStatus(GdipSetPathGradientCenterPointI(nativeBrush, &Point));
}
Status TGPPathGradientBrush::GetCenterPoint(TGPPointF& Point) {
  return SetStatus(GdipGetPathGradientCenterPoint(nativeBrush, &Point));
}
Status TGPPathGradientBrush::GetCenterPoint(TGPPoint& Point) {
  return SetStatus(GdipGetPathGradientCenterPointI(nativeBrush, &Point));
}
int TGPPathGradientBrush::GetPointCount() {
  int n = 0;
  SetStatus(GdipGetPathGradientPointCount(nativeBrush, &n));
  return n;
}
// Count goes in as the room in Colors and comes back as the number of colours read. With room for
// 3 and a brush of 5 colours the result is InsufficientBuffer and Count stays 3. A brush that
// reports no surround colours gives the same status.
Status TGPPathGradientBrush::GetSurroundColors(ARGB* Colors, int& Count) {
  if (!Colors) return SetStatus(InvalidParameter);
  int n = 0;
  SetStatus(GdipGetPathGradientSurroundColorCount(nativeBrush, &n));
  // Tests the stored status, so an older failure ends the call here too, before the sizes are
  // compared.
  if (lastResult != Ok) return lastResult;
  if (Count < n || n <= 0) return SetStatus(InsufficientBuffer);
  int got = n;
  SetStatus(GdipGetPathGradientSurroundColorsWithCount(nativeBrush, Colors, &got));
  if (lastResult == Ok) Count = got;
  return lastResult;
}
// Count goes in as the number of colours offered and comes back as the number the library set.
// More colours than the path has points are refused. If the point count cannot be read it is 0,
// and the same test refuses the call.
Status TGPPathGradientBrush::SetSurroundColors(const ARGB* Colors, int& Count) {
  if (!Colors) return SetStatus(InvalidParameter);
  const int p = GetPointCount();
  if (Count > p || p <= 0) return SetStatus(InvalidParameter);
  int set = Count;
  SetStatus(GdipSetPathGradientSurroundColorsWithCount(nativeBrush, Colors, &set));
  if (lastResult == Ok) Count = set;
  return lastResult;
}
// Position 0 stands for the edge of the path and 1 for its centre point.
Status TGPPathGradientBrush::SetInterpolationColors(const ARGB* Colors, const float* Positions, int Count) {
  if (Count <= 0 || !Colors) return SetStatus(InvalidParameter);
  return SetStatus(GdipSetPathGradientPresetBlend(nativeBrush, Colors, Positions, Count));
}
Status TGPPathGradientBrush::SetGammaCorrection(bool Use) {
  return SetStatus(GdipSetPathGradientGammaCorrection(nativeBrush, Use));
}
Status TGPPathGradientBrush::SetWrapMode(WrapMode Wrap) {
  return SetStatus(GdipSetPathGradientWrapMode(nativeBrush, Wrap));
}

// ---- pens ---------------------------------------------------------------------------
ORV_CLASS_IMPL(TGPPen, TGdiplusBase)

TGPPen::TGPPen(ARGB Color, float Width) { lastResult = GdipCreatePen1(Color, Width, UnitWorld, &nativePen); }
// Width is in world units, so the transform of the graphics scales the line: a width of 2 under a
// scale of 3 draws 6 wide.
TGPPen::TGPPen(TGPBrush* Brush, float Width) {
  lastResult = GdipCreatePen2(N(Brush), Width, UnitWorld, &nativePen);
}
TGPPen::~TGPPen() { GdipDeletePen(nativePen); }
Status TGPPen::SetBrush(TGPBrush* Brush) {
  return SetStatus(GdipSetPenBrushFill(nativePen, N(Brush)));
}
// Builds a wrapper of the class that fits the pen's fill; the caller must delete it. GetPenType
// returns -1 when its query fails, which falls to the default branch and gives nullptr.
TGPBrush* TGPPen::GetBrush() {
  std::unique_ptr<TGPBrush> brush;
  switch (GetPenType()) {
    case PenTypeSolidColor: brush = std::make_unique<TGPSolidBrush>(); break;
    case PenTypeHatchFill: brush = std::make_unique<TGPHatchBrush>(); break;
    case PenTypeTextureFill: brush = std::make_unique<TGPTextureBrush>(); break;
    // A path gradient comes back as the plain base class, so the methods of TGPPathGradientBrush
    // cannot be reached through the result.
    case PenTypePathGradient: brush = std::make_unique<TGPBrush>(); break;
    case PenTypeLinearGradient: brush = std::make_unique<TGPLinearGradientBrush>(); break;
    default: return nullptr;
  }
  // Fetched after the wrapper exists, so that a failed allocation cannot leave a native brush
  // without an owner.
  GpBrush* native = nullptr;
  SetStatus(GdipGetPenBrushFill(nativePen, &native));
  TGPAccess::Adopt(brush.get(), native);
  return brush.release();
}
PenType TGPPen::GetPenType() {
  PenType t = -1;
  SetStatus(GdipGetPenFillType(nativePen, &t));
  return t;
}
Status TGPPen::SetDashStyle(DashStyle Style) { return SetStatus(GdipSetPenDashStyle(nativePen, Style)); }
DashStyle TGPPen::GetDashStyle() {
  DashStyle s = DashStyleSolid;
  SetStatus(GdipGetPenDashStyle(nativePen, &s));
  return s;
}
Status TGPPen::SetEndCap(int EndCap) { return SetStatus(GdipSetPenEndCap(nativePen, EndCap)); }

// ---- paths and regions ----------------------------------------------------------------
ORV_CLASS_IMPL(TGPGraphicsPath, TGdiplusBase)
ORV_CLASS_IMPL(TGPRegion, TGdiplusBase)

TGPGraphicsPath::TGPGraphicsPath(FillMode Mode) { lastResult = GdipCreatePath(Mode, &nativePath); }
// Takes over NativePath; the destructor deletes it.
TGPGraphicsPath::TGPGraphicsPath(GpPath* NativePath) : nativePath(NativePath) {}
TGPGraphicsPath::~TGPGraphicsPath() { GdipDeletePath(nativePath); }
Status TGPGraphicsPath::Reset() { return SetStatus(GdipResetPath(nativePath)); }
// Joins the end of the current figure to its start; what is added next begins a new figure.
Status TGPGraphicsPath::CloseFigure() { return SetStatus(GdipClosePathFigure(nativePath)); }
Status TGPGraphicsPath::AddLine(const TGPPointF& A, const TGPPointF& B) { return AddLine(A.X, A.Y, B.X, B.Y); }
Status TGPGraphicsPath::AddLine(float x1, float y1, float x2, float y2) {
  return SetStatus(GdipAddPathLine(nativePath, x1, y1, x2, y2));
}
Status TGPGraphicsPath::AddLines(const TGPPoint* Points, int Count) {
  return SetStatus(GdipAddPathLine2I(nativePath, Points, Count));
}
Status TGPGraphicsPath::AddRectangle(const TGPRectF& R) {
  return SetStatus(GdipAddPathRectangle(nativePath, R.X, R.Y, R.Width, R.Height));
}
Status TGPGraphicsPath::AddRectangle(const TGPRect& R) {
  return SetStatus(GdipAddPathRectangleI(nativePath, R.X, R.Y, R.Width, R.Height));
}
Status TGPGraphicsPath::AddArc(const TGPRectF& R, float Start, float Sweep) {
  return AddArc(R.X, R.Y, R.Width, R.Height, Start, Sweep);
}
// Start and Sweep are in degrees, clockwise from the x axis, on the ellipse that fits the
// rectangle. If a figure is open, the library joins the arc to its end with a straight line.
Status TGPGraphicsPath::AddArc(float x, float y, float w, float h, float Start, float Sweep) {
  return SetStatus(GdipAddPathArc(nativePath, x, y, w, h, Start, Sweep));
}
// Unlike AddArc, this includes the two lines to the centre of the ellipse and so gives a closed
// figure.
Status TGPGraphicsPath::AddPie(const TGPRectF& R, float Start, float Sweep) {
  return SetStatus(GdipAddPathPie(nativePath, R.X, R.Y, R.Width, R.Height, Start, Sweep));
}
Status TGPGraphicsPath::AddEllipse(const TGPRectF& R) {
  return SetStatus(GdipAddPathEllipse(nativePath, R.X, R.Y, R.Width, R.Height));
}
Status TGPGraphicsPath::AddPolygon(const TGPPointF* Points, int Count) {
  return SetStatus(GdipAddPathPolygon(nativePath, Points, Count));
}
Status TGPGraphicsPath::AddPolygon(const TGPPoint* Points, int Count) {
  return SetStatus(GdipAddPathPolygonI(nativePath, Points, Count));
}
Status TGPGraphicsPath::AddCurve(const TGPPointF* Points, int Count) {
  return SetStatus(GdipAddPathCurve(nativePath, Points, Count));
}
Status TGPGraphicsPath::AddCurve(const TGPPoint* Points, int Count) {
  return SetStatus(GdipAddPathCurveI(nativePath, Points, Count));
}
// Tension 0 gives straight lines between the points, and larger values bend the curve more. The
// overloads without it use the library's default.
Status TGPGraphicsPath::AddCurve(const TGPPoint* Points, int Count, float Tension) {
  return SetStatus(GdipAddPathCurve2I(nativePath, Points, Count, Tension));
}
// A and D are the ends of the curve, B and C its control points. The three overloads end in the
// one with eight floats, so a change there reaches them all.
Status TGPGraphicsPath::AddBezier(const TGPPoint& A, const TGPPoint& B, const TGPPoint& C, const TGPPoint& D) {
  return AddBezier(static_cast<float>(A.X), static_cast<float>(A.Y), static_cast<float>(B.X), static_cast<float>(B.Y),
                   static_cast<float>(C.X), static_cast<float>(C.Y), static_cast<float>(D.X), static_cast<float>(D.Y));
}
Status TGPGraphicsPath::AddBezier(const TGPPointF& A, const TGPPointF& B, const TGPPointF& C, const TGPPointF& D) {
  return AddBezier(A.X, A.Y, B.X, B.Y, C.X, C.Y, D.X, D.Y);
}
Status TGPGraphicsPath::AddBezier(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  return SetStatus(GdipAddPathBezier(nativePath, x1, y1, x2, y2, x3, y3, x4, y4));
}
// Adds the outlines of the letters, so that text can be filled or clipped as a shape. Length goes
// to the library as given: it must lie within Text, or be -1 for the text up to its terminating
// zero.
Status TGPGraphicsPath::AddString(const String& Text, int Length, TGPFontFamily* Family, int Style, float EmSize,
                                  const TGPRectF& LayoutRect, TGPStringFormat* Format) {
  return SetStatus(GdipAddPathString(nativePath, Text.c_str(), Length, N(Family), Style,
                                     EmSize, &LayoutRect, N(Format)));
}
int TGPGraphicsPath::GetPointCount() {
  int n = 0;
  SetStatus(GdipGetPointCount(nativePath, &n));
  return n;
}

TGPRegion::TGPRegion(const TGPRectF& Rect) { lastResult = GdipCreateRegionRect(&Rect, &nativeRegion); }
TGPRegion::TGPRegion(TGPGraphicsPath* Path) {
  lastResult = GdipCreateRegionPath(N(Path), &nativeRegion);
}
TGPRegion::~TGPRegion() { GdipDeleteRegion(nativeRegion); }
// Changes this region in place and leaves Path as it is; Union treats its argument likewise.
Status TGPRegion::Exclude(TGPGraphicsPath* Path) {
  return SetStatus(GdipCombineRegionPath(nativeRegion, N(Path), CombineModeExclude));
}
Status TGPRegion::Union(TGPRegion* Region) {
  return SetStatus(GdipCombineRegionRegion(nativeRegion, N(Region), CombineModeUnion));
}

// ---- fonts and formats ----------------------------------------------------------------
ORV_CLASS_IMPL(TGPFontCollection, TGdiplusBase)
ORV_CLASS_IMPL(TGPFontFamily, TGdiplusBase)
ORV_CLASS_IMPL(TGPFont, TGdiplusBase)
ORV_CLASS_IMPL(TGPStringFormat, TGdiplusBase)

TGPFontFamily::TGPFontFamily(GpFontFamily* NativeFamily, Status S) : nativeFamily(NativeFamily), lastResult(S) {}
// A null Collection means the fonts installed on the system. An unknown name leaves
// FontFamilyNotFound as the status, which MakeFont tests to choose a substitute.
TGPFontFamily::TGPFontFamily(const String& Name, TGPFontCollection* Collection) {
  lastResult = GdipCreateFontFamilyFromName(Name.c_str(), N(Collection),
                                            &nativeFamily);
}
TGPFontFamily::~TGPFontFamily() { GdipDeleteFontFamily(nativeFamily); }

namespace {
// The cache parameter is a reference to one of the three globals, so the object made here is
// stored there and later calls return the same one. Callers must not delete it.
TGPFontFamily* Generic(TGPFontFamily*& cache, Status (*get)(GpFontFamily**)) {
  if (!cache) {
    GpFontFamily* native = nullptr;
    get(&native);  // its status is not kept
    try {
      cache = new TGPFontFamily(native, Ok);
    } catch (...) {
      // No wrapper took the family over, so its handle is released before the exception goes on.
      // The cache stays null and the next call tries again.
      GdipDeleteFontFamily(native);
      throw;
    }
  }
  return cache;
}
}  // namespace
TGPFontFamily* TGPFontFamily::GenericSansSerif() { return Generic(gGenericSansSerif, GdipGetGenericFontFamilySansSerif); }
TGPFontFamily* TGPFontFamily::GenericSerif() { return Generic(gGenericSerif, GdipGetGenericFontFamilySerif); }
TGPFontFamily* TGPFontFamily::GenericMonospace() { return Generic(gGenericMonospace, GdipGetGenericFontFamilyMonospace); }

TGPFont::TGPFont(GpFont* NativeFont, Status S) : nativeFont(NativeFont), lastResult(S) {}
TGPFont::TGPFont(TGPFontFamily* Family, float EmSize, int Style, Unit_ Unit) {
  lastResult = GdipCreateFont(N(Family), EmSize, Style, Unit, &nativeFont);
}
// Looks the family up by name and falls back to the generic sans serif at the same size and style.
// An unknown name has no test of its own; it shows up as a failure of the first GdipCreateFont.
TGPFont::TGPFont(const String& FamilyName, float EmSize, TFontStyles Style, Unit_ Unit, TGPFontCollection* Collection) {
  // The library's style bits are bold 1, italic 2, underline 4 and strikeout 8, so bold with
  // underline gives 5.
  int style = 0;
  if (Style.Contains(fsBold)) style |= 1;
  if (Style.Contains(fsItalic)) style |= 2;
  if (Style.Contains(fsUnderline)) style |= 4;
  if (Style.Contains(fsStrikeOut)) style |= 8;
  // Needed during creation alone; it is destroyed at the end of the constructor while the font
  // lives on.
  TGPFontFamily family(FamilyName, Collection);
  lastResult = GdipCreateFont(N(&family), EmSize, style, Unit, &nativeFont);
  if (lastResult != Ok)
    lastResult = GdipCreateFont(N(TGPFontFamily::GenericSansSerif()), EmSize, style, Unit, &nativeFont);
}
TGPFont::~TGPFont() { GdipDeleteFont(nativeFont); }

TGPStringFormat::TGPStringFormat(int FormatFlags, LANGID Language) {
  lastError = GdipCreateStringFormat(FormatFlags, Language, &nativeFormat);
}
// Copies the settings, so later changes to one format do not touch the other.
TGPStringFormat::TGPStringFormat(TGPStringFormat* Format) {
  lastError = GdipCloneStringFormat(N(Format), &nativeFormat);
}
TGPStringFormat::TGPStringFormat(GpStringFormat* NativeFormat, Status S) : nativeFormat(NativeFormat), lastError(S) {}
TGPStringFormat::~TGPStringFormat() { GdipDeleteStringFormat(nativeFormat); }
Status TGPStringFormat::SetAlignment(StringAlignment A) { return SetStatus(GdipSetStringFormatAlign(nativeFormat, A)); }
StringAlignment TGPStringFormat::GetAlignment() {
  StringAlignment a = StringAlignmentNear;
  SetStatus(GdipGetStringFormatAlign(nativeFormat, &a));
  return a;
}
// Places the text across the lines, which is vertically for horizontal text; SetAlignment works
// along the line.
Status TGPStringFormat::SetLineAlignment(StringAlignment A) {
  return SetStatus(GdipSetStringFormatLineAlign(nativeFormat, A));
}
StringAlignment TGPStringFormat::GetLineAlignment() {
  StringAlignment a = StringAlignmentNear;
  SetStatus(GdipGetStringFormatLineAlign(nativeFormat, &a));
  return a;
}
Status TGPStringFormat::SetTrimming(StringTrimming T) { return SetStatus(GdipSetStringFormatTrimming(nativeFormat, T)); }
StringTrimming TGPStringFormat::GetTrimming() {
  StringTrimming t = StringTrimmingNone;
  SetStatus(GdipGetStringFormatTrimming(nativeFormat, &t));
  return t;
}
Status TGPStringFormat::SetFormatFlags(int Flags) { return SetStatus(GdipSetStringFormatFlags(nativeFormat, Flags)); }
int TGPStringFormat::GetFormatFlags() {
  int f = 0;
  SetStatus(GdipGetStringFormatFlags(nativeFormat, &f));
  return f;
}
// Decides how an ampersand in the text is treated: drawn as it is, taken as the mark for an
// underlined letter, or left out.
Status TGPStringFormat::SetHotkeyPrefix(HotkeyPrefix P) {
  return SetStatus(GdipSetStringFormatHotkeyPrefix(nativeFormat, P));
}
HotkeyPrefix TGPStringFormat::GetHotkeyPrefix() {
  // The library writes an int, so the value is read into one and cast afterwards.
  int p = HotkeyPrefixNone;
  SetStatus(GdipGetStringFormatHotkeyPrefix(nativeFormat, &p));
  return static_cast<HotkeyPrefix>(p);
}

// ---- images ------------------------------------------------------------------------------
ORV_CLASS_IMPL(TGPImage, TGdiplusBase)
ORV_CLASS_IMPL(TGPBitmap, TGPImage)

TGPImage::TGPImage(GpImage* NativeImage, Status S) : nativeImage(NativeImage), lastResult(S) {}
// With UseICM the library applies colour correction from the profile stored in the image.
TGPImage::TGPImage(const String& FileName, bool UseICM) {
  lastResult = UseICM ? GdipLoadImageFromFileICM(FileName.c_str(), &nativeImage)
                      : GdipLoadImageFromFile(FileName.c_str(), &nativeImage);
}
TGPImage::TGPImage(TStream* Stream, bool UseICM) {
  lastResult = UseICM ? GdipLoadImageFromStreamICM(Stream, &nativeImage) : GdipLoadImageFromStream(Stream, &nativeImage);
}
// TGPBitmap keeps its handle in the same field, so this frees bitmaps as well.
TGPImage::~TGPImage() { GdipDisposeImage(nativeImage); }
// Returns 0 when the query fails; TGDIPPicture::GetImageSizes takes the value over as it is.
UINT TGPImage::GetWidth() {
  UINT w = 0;
  return SetStatus(GdipGetImageWidth(nativeImage, &w)) == Ok ? w : 0;
}
UINT TGPImage::GetHeight() {
  UINT h = 0;
  return SetStatus(GdipGetImageHeight(nativeImage, &h)) == Ok ? h : 0;
}
// The bits of this number describe the format, and the three methods below read parts of it. A
// failed query leaves 0, which gives depth 0, no alpha and no palette.
PixelFormat TGPImage::GetPixelFormat() {
  PixelFormat f = 0;
  SetStatus(GdipGetImagePixelFormat(nativeImage, &f));
  return f;
}
// Bits 8 to 15 hold the bits per pixel: the 32-bit ARGB format 0x26200A shifted right by 8 is
// 0x2620, and its low byte 0x20 is 32.
int TGPImage::GetPixelDepth() { return (GetPixelFormat() >> 8) & 0xFF; }
// Bit 18 marks an alpha channel and bit 16 a palette. 0x26200A has bit 18 set and bit 16 clear;
// the 8-bit indexed format 0x30803 has it the other way round.
bool TGPImage::HasAlphaChannel() { return (GetPixelFormat() & (1 << 18)) != 0; }
bool TGPImage::HasPalette() { return (GetPixelFormat() & (1 << 16)) != 0; }
// Compares the image's format GUID with the known ones. An unlisted GUID gives ifUndefined, as a
// failed query does, and that failure is not stored in lastResult. TGDIPPicture::Draw relies on
// ifBMP to hand bitmaps to the canvas.
TGPImageFormat TGPImage::GetFormat() {
  TGUID g;
  if (GdipGetImageRawFormat(nativeImage, &g) != Ok) return ifUndefined;
  static const std::pair<const TGUID*, TGPImageFormat> kFormats[] = {
      {&ImageFormatMemoryBMP, ifMemoryBMP}, {&ImageFormatBMP, ifBMP},   {&ImageFormatEMF, ifEMF},
      {&ImageFormatWMF, ifWMF},             {&ImageFormatJPEG, ifJPEG}, {&ImageFormatPNG, ifPNG},
      {&ImageFormatGIF, ifGIF},             {&ImageFormatTIFF, ifTIFF}, {&ImageFormatEXIF, ifEXIF},
      {&ImageFormatIcon, ifIcon}};
  for (const auto& [guid, format] : kFormats)
    if (*guid == g) return format;
  return ifUndefined;
}
// Returns a separate image that the caller must delete. It is made after a failure too and then
// carries the failing status.
TGPImage* TGPImage::GetThumbnailImage(UINT W, UINT H, ImageAbort Callback, void* CallbackData) {
  GpImage* thumb = nullptr;
  SetStatus(GdipGetImageThumbnail(nativeImage, W, H, &thumb, Callback, CallbackData));
  try {
    return new TGPImage(thumb, lastResult);
  } catch (...) {
    GdipDisposeImage(thumb);
    throw;
  }
}
// Encoder is the class id of an image encoder, not one of the ImageFormat GUIDs that GetFormat
// compares.
Status TGPImage::Save(const String& FileName, const TGUID& Encoder, const EncoderParameters* Params) {
  return SetStatus(GdipSaveImageToFile(nativeImage, FileName.c_str(), &Encoder, Params));
}
Status TGPImage::Save(TStream* Stream, const TGUID& Encoder, const EncoderParameters* Params) {
  return SetStatus(GdipSaveImageToStream(nativeImage, Stream, &Encoder, Params));
}
// Adds a frame to the target of an earlier Save, for formats with several pages such as TIFF. The
// null test comes first because NewImage is dereferenced here without the help of N.
Status TGPImage::SaveAdd(TGPImage* NewImage, const EncoderParameters* Params) {
  if (!NewImage) return SetStatus(InvalidParameter);
  return SetStatus(GdipSaveAddImage(nativeImage, NewImage->nativeImage, Params));
}
// Alters the image itself. A quarter turn swaps width and height, so sizes read before it are out
// of date.
Status TGPImage::RotateFlip(RotateFlipType Type) { return SetStatus(GdipImageRotateFlip(nativeImage, Type)); }

// Takes over the handle, which the base destructor disposes of. The field belongs to the base
// class, so it is set in the body and not in an initializer list.
TGPBitmap::TGPBitmap(GpBitmap* NativeBitmap) { nativeImage = NativeBitmap; }
TGPBitmap::TGPBitmap(TStream* Stream, bool UseICM) {
  lastResult = UseICM ? GdipCreateBitmapFromStreamICM(Stream, &nativeImage) : GdipCreateBitmapFromStream(Stream, &nativeImage);
}
// With a stride of 0 and no pixel data, the library allocates and owns the pixels.
TGPBitmap::TGPBitmap(int Width, int Height, PixelFormat Format) {
  lastResult = GdipCreateBitmapFromScan0(Width, Height, 0, Format, nullptr, &nativeImage);
}
TGPBitmap* TGPBitmap::FromStream(TStream* Stream, bool UseICM) { return new TGPBitmap(Stream, UseICM); }
// Makes a new GDI bitmap, which the caller must free with DeleteObject. Background is the colour
// that shows through where the image is transparent.
Status TGPBitmap::GetHBITMAP(ARGB Background, HBITMAP& Bitmap) {
  return SetStatus(GdipCreateHBITMAPFromBitmap(nativeImage, &Bitmap, Background));
}
Status TGPBitmap::GetPixel(int X, int Y, ARGB& Color) { return SetStatus(GdipBitmapGetPixel(nativeImage, X, Y, &Color)); }
Status TGPBitmap::SetPixel(int X, int Y, ARGB Color) { return SetStatus(GdipBitmapSetPixel(nativeImage, X, Y, Color)); }

// ---- image attributes -------------------------------------------------------------------
ORV_CLASS_IMPL(TGPImageAttributes, TGdiplusBase)

TGPImageAttributes::TGPImageAttributes() { lastResult = GdipCreateImageAttributes(&nativeImageAttr); }
TGPImageAttributes::TGPImageAttributes(GpImageAttributes* Native, Status S) : nativeImageAttr(Native), lastResult(S) {}
TGPImageAttributes::~TGPImageAttributes() { GdipDisposeImageAttributes(nativeImageAttr); }
// Returns a copy the caller must delete, also when cloning failed; the copy then carries the
// status. TGPMatrix::Clone returns nullptr in that case.
TGPImageAttributes* TGPImageAttributes::Clone() {
  GpImageAttributes* clone = nullptr;
  SetStatus(GdipCloneImageAttributes(nativeImageAttr, &clone));
  try {
    return new TGPImageAttributes(clone, lastResult);
  } catch (...) {
    GdipDisposeImageAttributes(clone);
    throw;
  }
}
// T picks the kind of drawing affected, such as bitmaps, brushes, pens or text.
// ColorAdjustTypeDefault covers the kinds that have no settings of their own.
Status TGPImageAttributes::SetToIdentity(ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesToIdentity(nativeImageAttr, T));
}
Status TGPImageAttributes::Reset(ColorAdjustType T) { return SetStatus(GdipResetImageAttributes(nativeImageAttr, T)); }
// The 1 after T switches the adjustment on. The matching Clear method passes 0 there, and the
// values behind it are then mere fillers; the Set and Clear pairs below follow this pattern.
Status TGPImageAttributes::SetColorMatrix(const ColorMatrix& M, ColorMatrixFlags F, ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesColorMatrix(nativeImageAttr, T, 1, &M, nullptr, F));
}
Status TGPImageAttributes::ClearColorMatrix(ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesColorMatrix(nativeImageAttr, T, 0, nullptr, nullptr, ColorMatrixFlagsDefault));
}
// M adjusts colours and Gray adjusts shades of grey; F tells the library how to treat the greys.
Status TGPImageAttributes::SetColorMatrices(const ColorMatrix& M, const ColorMatrix& Gray, ColorMatrixFlags F,
                                            ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesColorMatrix(nativeImageAttr, T, 1, &M, &Gray, F));
}
// One clearing call is enough, as it passes null for both matrices.
Status TGPImageAttributes::ClearColorMatrices(ColorAdjustType T) { return ClearColorMatrix(T); }
// A threshold of 0.5 turns a colour component into 0 or 255, depending on whether it lies below or
// above half.
Status TGPImageAttributes::SetThreshold(float Threshold, ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesThreshold(nativeImageAttr, T, 1, Threshold));
}
Status TGPImageAttributes::ClearThreshold(ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesThreshold(nativeImageAttr, T, 0, 0));
}
Status TGPImageAttributes::SetGamma(float Gamma, ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesGamma(nativeImageAttr, T, 1, Gamma));
}
Status TGPImageAttributes::ClearGamma(ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesGamma(nativeImageAttr, T, 0, 0));
}
// Turns colour adjustment off for T without losing the settings; ClearNoOp brings them back.
Status TGPImageAttributes::SetNoOp(ColorAdjustType T) { return SetStatus(GdipSetImageAttributesNoOp(nativeImageAttr, T, 1)); }
Status TGPImageAttributes::ClearNoOp(ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesNoOp(nativeImageAttr, T, 0));
}
// Low and High bound the components separately. A pixel whose components all lie within their
// ranges becomes transparent.
Status TGPImageAttributes::SetColorKey(ARGB Low, ARGB High, ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesColorKeys(nativeImageAttr, T, 1, Low, High));
}
Status TGPImageAttributes::ClearColorKey(ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesColorKeys(nativeImageAttr, T, 0, 0, 0));
}
Status TGPImageAttributes::SetOutputChannel(ColorChannelFlags Flags, ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesOutputChannel(nativeImageAttr, T, 1, Flags));
}
Status TGPImageAttributes::ClearOutputChannel(ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesOutputChannel(nativeImageAttr, T, 0, ColorChannelFlagsLast));
}
Status TGPImageAttributes::SetOutputChannelColorProfile(const String& File, ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesOutputChannelColorProfile(nativeImageAttr, T, 1, File.c_str()));
}
Status TGPImageAttributes::ClearOutputChannelColorProfile(ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesOutputChannelColorProfile(nativeImageAttr, T, 0, nullptr));
}
// Map must hold MapSize pairs of an old and a new colour; a pixel of exactly the old colour gets
// the new one.
Status TGPImageAttributes::SetRemapTable(UINT MapSize, const ColorMap* Map, ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesRemapTable(nativeImageAttr, T, 1, MapSize, Map));
}
Status TGPImageAttributes::ClearRemapTable(ColorAdjustType T) {
  return SetStatus(GdipSetImageAttributesRemapTable(nativeImageAttr, T, 0, 0, nullptr));
}
// Goes through SetRemapTable, so it is the same setting as one made there with
// ColorAdjustTypeBrush, and either Clear method removes it.
Status TGPImageAttributes::SetBrushRemapTable(UINT MapSize, const ColorMap* Map) {
  return SetRemapTable(MapSize, Map, ColorAdjustTypeBrush);
}
Status TGPImageAttributes::ClearBrushRemapTable() { return ClearRemapTable(ColorAdjustTypeBrush); }
// Says what is drawn where the source reaches past the edge of the image. Color fills that area in
// the clamp mode.
Status TGPImageAttributes::SetWrapMode(WrapMode Wrap, ARGB Color, bool Clamp) {
  return SetStatus(GdipSetImageAttributesWrapMode(nativeImageAttr, Wrap, Color, Clamp));
}
// Palette is both input and output: its entries are overwritten with the adjusted colours.
Status TGPImageAttributes::GetAdjustedPalette(ColorPalette* Palette, ColorAdjustType T) {
  return SetStatus(GdipGetImageAttributesAdjustedPalette(nativeImageAttr, Palette, T));
}
Status TGPImageAttributes::GetLastStatus() {
  const Status s = lastResult;
  lastResult = Ok;
  return s;
}

// ---- graphics ----------------------------------------------------------------------------
ORV_CLASS_IMPL(TGPGraphics, TGdiplusBase)

TGPGraphics::TGPGraphics(HDC DC) { lastResult = GdipCreateFromHDC(DC, &nativeGraphics); }
// Drawing changes the pixels of Image, which must outlive this object. A null Image leaves the
// graphics without a native object.
TGPGraphics::TGPGraphics(TGPImage* Image) {
  if (Image) lastResult = GdipGetImageGraphicsContext(N(Image), &nativeGraphics);
}
TGPGraphics::~TGPGraphics() { GdipDeleteGraphics(nativeGraphics); }
TGPGraphics* TGPGraphics::FromImage(TGPImage* Image) { return new TGPGraphics(Image); }

// The library may hold drawing back in a batch. This sends it out, which matters before other code
// draws on the same target. The status is not stored.
void TGPGraphics::Flush(FlushIntention Intention) { GdipFlush(nativeGraphics, Intention); }
Status TGPGraphics::Clear(ARGB Color) { return SetStatus(GdipGraphicsClear(nativeGraphics, Color)); }
// While the handle is out, the library refuses other calls on this graphics as busy. Pair it with
// ReleaseHDC and draw through the handle alone in between.
HDC TGPGraphics::GetHDC() {
  HDC dc = nullptr;
  SetStatus(GdipGetDC(nativeGraphics, &dc));
  return dc;
}
void TGPGraphics::ReleaseHDC(HDC DC) { SetStatus(GdipReleaseDC(nativeGraphics, DC)); }
Status TGPGraphics::SetTransform(TGPMatrix* M) {
  return SetStatus(GdipSetWorldTransform(nativeGraphics, N(M)));
}
Status TGPGraphics::ResetTransform() { return SetStatus(GdipResetWorldTransform(nativeGraphics)); }
Status TGPGraphics::MultiplyTransform(TGPMatrix* M, MatrixOrder Order) {
  return SetStatus(GdipMultiplyWorldTransform(nativeGraphics, N(M), Order));
}
// After a scale of 2, a prepended translation by 10 shifts the drawing by 20, because the scale
// still acts on it; an appended one shifts it by 10.
Status TGPGraphics::TranslateTransform(float dx, float dy, MatrixOrder Order) {
  return SetStatus(GdipTranslateWorldTransform(nativeGraphics, dx, dy, Order));
}
Status TGPGraphics::RotateTransform(float Angle, MatrixOrder Order) {
  return SetStatus(GdipRotateWorldTransform(nativeGraphics, Angle, Order));
}
Status TGPGraphics::ScaleTransform(float sx, float sy, MatrixOrder Order) {
  return SetStatus(GdipScaleWorldTransform(nativeGraphics, sx, sy, Order));
}
Status TGPGraphics::SetTextRenderingHint(TextRenderingHint Mode) {
  return SetStatus(GdipSetTextRenderingHint(nativeGraphics, Mode));
}
TextRenderingHint TGPGraphics::GetTextRenderingHint() {
  TextRenderingHint h = TextRenderingHintSystemDefault;
  SetStatus(GdipGetTextRenderingHint(nativeGraphics, &h));
  return h;
}
Status TGPGraphics::SetSmoothingMode(SmoothingMode Mode) { return SetStatus(GdipSetSmoothingMode(nativeGraphics, Mode)); }
// SmoothingModeInvalid is not a real mode, so a caller can see the failure from the result itself.
SmoothingMode TGPGraphics::GetSmoothingMode() {
  SmoothingMode m = SmoothingModeInvalid;
  return SetStatus(GdipGetSmoothingMode(nativeGraphics, &m)) == Ok ? m : SmoothingModeInvalid;
}
Status TGPGraphics::SetCompositingQuality(CompositingQuality Q) {
  return SetStatus(GdipSetCompositingQuality(nativeGraphics, Q));
}
CompositingQuality TGPGraphics::GetCompositingQuality() {
  CompositingQuality q = 0;
  SetStatus(GdipGetCompositingQuality(nativeGraphics, &q));
  return q;
}

// N turns a null pen, brush or path into a null handle here and in the drawing methods below, so
// the library and not this class judges it.
Status TGPGraphics::DrawPath(TGPPen* Pen, TGPGraphicsPath* Path) {
  return SetStatus(GdipDrawPath(nativeGraphics, N(Pen), N(Path)));
}
Status TGPGraphics::FillPath(TGPBrush* Brush, TGPGraphicsPath* Path) {
  return SetStatus(GdipFillPath(nativeGraphics, N(Brush), N(Path)));
}
Status TGPGraphics::DrawLine(TGPPen* Pen, float x1, float y1, float x2, float y2) {
  return SetStatus(GdipDrawLine(nativeGraphics, N(Pen), x1, y1, x2, y2));
}
Status TGPGraphics::DrawRectangle(TGPPen* Pen, const TGPRectF& R) {
  return SetStatus(GdipDrawRectangle(nativeGraphics, N(Pen), R.X, R.Y, R.Width, R.Height));
}
Status TGPGraphics::FillRectangle(TGPBrush* Brush, const TGPRectF& R) {
  return SetStatus(GdipFillRectangle(nativeGraphics, N(Brush), R.X, R.Y, R.Width, R.Height));
}
Status TGPGraphics::DrawEllipse(TGPPen* Pen, const TGPRectF& R) {
  return SetStatus(GdipDrawEllipse(nativeGraphics, N(Pen), R.X, R.Y, R.Width, R.Height));
}
Status TGPGraphics::DrawEllipse(TGPPen* Pen, const TGPRect& R) {
  return SetStatus(GdipDrawEllipseI(nativeGraphics, N(Pen), R.X, R.Y, R.Width, R.Height));
}
Status TGPGraphics::FillEllipse(TGPBrush* Brush, const TGPRectF& R) {
  return SetStatus(GdipFillEllipse(nativeGraphics, N(Brush), R.X, R.Y, R.Width, R.Height));
}
Status TGPGraphics::FillEllipse(TGPBrush* Brush, const TGPRect& R) {
  return SetStatus(GdipFillEllipseI(nativeGraphics, N(Brush), R.X, R.Y, R.Width, R.Height));
}
Status TGPGraphics::DrawArc(TGPPen* Pen, const TGPRectF& R, float Start, float Sweep) {
  return SetStatus(GdipDrawArc(nativeGraphics, N(Pen), R.X, R.Y, R.Width, R.Height, Start, Sweep));
}
// Mode settles what counts as inside where the outline crosses itself. The last point is joined to
// the first.
Status TGPGraphics::FillPolygon(TGPBrush* Brush, const TGPPointF* Points, int Count, FillMode Mode) {
  return SetStatus(GdipFillPolygon(nativeGraphics, N(Brush), Points, Count, Mode));
}
Status TGPGraphics::FillPolygon(TGPBrush* Brush, const TGPPoint* Points, int Count, FillMode Mode) {
  return SetStatus(GdipFillPolygonI(nativeGraphics, N(Brush), Points, Count, Mode));
}
// Draws at the image's physical size: the library scales by the resolution of image and target, so
// 100 pixels at 192 dpi cover 50 on a 96 dpi target. DrawImageRect fixes the size instead.
Status TGPGraphics::DrawImage(TGPImage* Image, int x, int y) {
  return SetStatus(GdipDrawImageI(nativeGraphics, N(Image), x, y));
}
Status TGPGraphics::DrawImage(TGPImage* Image, const TGPRectF& R) {
  return SetStatus(GdipDrawImageRect(nativeGraphics, N(Image), R.X, R.Y, R.Width, R.Height));
}
Status TGPGraphics::DrawImageRect(TGPImage* Image, int x, int y, int Width, int Height) {
  return SetStatus(GdipDrawImageRect(nativeGraphics, N(Image), static_cast<float>(x),
                                     static_cast<float>(y), static_cast<float>(Width), static_cast<float>(Height)));
}
// Rounds to whole units with ties to even, so 10.5 becomes 10 and 11.5 becomes 12. DrawImage with
// the same rectangle keeps the fractions.
Status TGPGraphics::DrawImageRect(TGPImage* Image, const TGPRectF& R) {
  return DrawImageRect(Image, RoundEven(R.X), RoundEven(R.Y), RoundEven(R.Width), RoundEven(R.Height));
}
// Scales the part of Image given by the four source values, measured in SrcUnit, to fill D. A null
// Attributes draws the colours unchanged.
Status TGPGraphics::DrawImage(TGPImage* Image, const TGPRectF& D, float SrcX, float SrcY, float SrcWidth,
                              float SrcHeight, Unit_ SrcUnit, TGPImageAttributes* Attributes, ImageAbort Callback,
                              void* CallbackData) {
  return SetStatus(GdipDrawImageRectRect(nativeGraphics, N(Image), D.X, D.Y, D.Width,
                                         D.Height, SrcX, SrcY, SrcWidth, SrcHeight, SrcUnit,
                                         N(Attributes), Callback, CallbackData));
}

// Box receives the measured area, Fitted the number of characters that fit and Lines the number of
// lines. Length is passed on as given, so it must lie within Text or be -1.
Status TGPGraphics::MeasureString(const String& Text, int Length, TGPFont* Font, const TGPRectF& Layout,
                                  TGPStringFormat* Format, TGPRectF& Box, int* Fitted, int* Lines) {
  return SetStatus(GdipMeasureString(nativeGraphics, Text.c_str(), Length, N(Font), &Layout,
                                     N(Format), &Box, Fitted, Lines));
}
// A layout of zero width and height sets no limit, so the text is not wrapped and Origin alone
// counts.
Status TGPGraphics::MeasureString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin,
                                  TGPStringFormat* Format, TGPRectF& Box) {
  return MeasureString(Text, Length, Font, TGPRectF{Origin.X, Origin.Y, 0, 0}, Format, Box);
}
Status TGPGraphics::MeasureString(const String& Text, int Length, TGPFont* Font, const TGPRectF& Layout, TGPRectF& Box) {
  return MeasureString(Text, Length, Font, Layout, nullptr, Box);
}
Status TGPGraphics::DrawString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin, TGPBrush* Brush) {
  return DrawString(Text, Length, Font, TGPRectF{Origin.X, Origin.Y, 0, 0}, nullptr, Brush);
}
Status TGPGraphics::DrawString(const String& Text, int Length, TGPFont* Font, const TGPPointF& Origin,
                               TGPStringFormat* Format, TGPBrush* Brush) {
  return DrawString(Text, Length, Font, TGPRectF{Origin.X, Origin.Y, 0, 0}, Format, Brush);
}
// The two overloads above end here, so the limit on the length holds for them too.
Status TGPGraphics::DrawString(const String& Text, int Length, TGPFont* Font, const TGPRectF& Layout,
                               TGPStringFormat* Format, TGPBrush* Brush) {
  const int size = static_cast<int>(Text.size());
  // A negative or too large Length means the whole text: for "abc", -1 and 10 both give 3, while 2
  // stays 2. This keeps the library from reading past the end.
  const int count = Length < 0 || Length > size ? size : Length;
  return SetStatus(GdipDrawString(nativeGraphics, Text.c_str(), count, N(Font), &Layout,
                                  N(Format), N(Brush)));
}

// Mode combines the new area with the present clip, for instance by replacing, intersecting or
// excluding.
Status TGPGraphics::SetClip(TGPRegion* Region, CombineMode Mode) {
  return SetStatus(GdipSetClipRegion(nativeGraphics, N(Region), Mode));
}
Status TGPGraphics::SetClip(TGPGraphicsPath* Path, CombineMode Mode) {
  return SetStatus(GdipSetClipPath(nativeGraphics, N(Path), Mode));
}
// Cuts R out of the present clip, so repeated exclusions add up until ResetClip removes them.
Status TGPGraphics::ExcludeClip(const TGPRectF& R) {
  return SetStatus(GdipSetClipRect(nativeGraphics, R.X, R.Y, R.Width, R.Height, CombineModeExclude));
}
Status TGPGraphics::ExcludeClip(TGPRegion* Region) {
  return SetStatus(GdipSetClipRegion(nativeGraphics, N(Region), CombineModeExclude));
}
Status TGPGraphics::ResetClip() { return SetStatus(GdipResetClip(nativeGraphics)); }
Status TGPGraphics::GetLastStatus() {
  const Status s = lastResult;
  lastResult = Ok;
  return s;
}

// ---- text helpers over platform fonts ------------------------------------------------------
TGPFont* TGPGraphics::MakeFont(TFont* Font) {
  // Builds the drawing font for a platform font. The caller must delete it, as MeasureWhole and
  // DrawText do through unique_ptr.
  auto family = std::make_unique<TGPFontFamily>(Font->GetName());
  // Arial stands in for an unknown family or style; after other failures the first family is kept.
  // The TGPFont constructor that takes a name falls back to the generic sans serif instead.
  if (TGPAccess::LastStatus(family.get()) == FontFamilyNotFound || TGPAccess::LastStatus(family.get()) == FontStyleNotFound)
    family = std::make_unique<TGPFontFamily>(u"Arial");
  // The same style bits as in the TGPFont constructor: bold with italic gives 3.
  int style = 0;
  const TFontStyles s = Font->GetStyle();
  if (s.Contains(fsBold)) style |= 1;
  if (s.Contains(fsItalic)) style |= 2;
  if (s.Contains(fsUnderline)) style |= 4;
  if (s.Contains(fsStrikeOut)) style |= 8;
  // The size is in points, hence UnitPoint: 12 points are 16 pixels at 96 dpi.
  return new TGPFont(family.get(), static_cast<float>(Font->GetSize()), style, UnitPoint);
}

// The layout is so large that a line wraps only beyond 10000 units. The box starts as zeros, so
// that it has a defined value should the measurement fail.
TGPRectF TGPGraphics::MeasureWhole(const String& Text, TFont* Font) {
  std::unique_ptr<TGPFont> font(MakeFont(Font));
  TGPRectF box{};
  MeasureString(Text, static_cast<int>(Text.size()), font.get(), TGPRectF{0, 0, 10000, 10000}, box);
  return box;
}

// Includes the padding the library adds around a text, which DrawText takes off again with its
// margin.
int TGPGraphics::TextWidth(const String& Text, TFont* Font) { return RoundEven(MeasureWhole(Text, Font).Width); }
int TGPGraphics::TextHeight(const String& Text, TFont* Font) { return RoundEven(MeasureWhole(Text, Font).Height); }

// Measures when DT_CALCRECT is set or a background is given, and then moves the right and bottom
// of Rect to the measured size. Draws the text unless DT_CALCRECT is set. Without either, Rect
// stays as passed. The other Style bits are not read here.
int TGPGraphics::DrawText(const String& Text, int Length, TRect& Rect, TFont* Font, UINT Style, TColor Background) {
  std::unique_ptr<TGPFont> font(MakeFont(Font));
  const bool calc = (Style & DT_CALCRECT) != 0;
  if (calc || Background != clNone) {
    // A trailing space is measured as an "i", so that it counts.
    String measured = Text;
    // The library leaves trailing spaces out of its measurement. "ab " is measured as "abi", while
    // the drawn text keeps its space; a lone space is too short for the swap.
    if (measured.size() >= 2 && measured.back() == u' ') measured.back() = u'i';
    // The drawing library's line padding, less for small fonts.
    const int size = Font->GetSize();
    // Sizes up to 8 give 2, size 11 gives 2 + 2 = 4 and size 14 gives 2 + 4 = 6.
    const int margin = size > 8 ? 2 + RoundEven((size - 8) / 1.5) : 2;
    // The extra 1000 keeps the text from wrapping at the width of Rect: a Rect 100 wide is
    // measured in a layout of 1100.
    const TGPRectF layout{static_cast<float>(Rect.left), static_cast<float>(Rect.top),
                          static_cast<float>(Rect.right - Rect.left + 1000), static_cast<float>(Rect.bottom - Rect.top)};
    TGPRectF box{};
    MeasureString(measured, Length, font.get(), layout, box);
    // A box 53.4 wide with a margin of 4 leaves 49.4, so the right edge lies 49 past the left.
    Rect.right = Rect.left + RoundEven(box.Width - margin);
    Rect.bottom = Rect.top + RoundEven(box.Height);
    if (Background != clNone) {
      // Filled before the text is drawn below, so that the letters land on top.
      TGPSolidBrush brush(ARGBFromColor(Background));
      FillRectangle(&brush, TGPRectF{static_cast<float>(Rect.left + 1), static_cast<float>(Rect.top),
                                     box.Width - margin + 1, box.Height});
    }
  }
  if (!calc) {
    TGPSolidBrush brush(ARGBFromColor(Font->GetColor()));
    // Drawn from the upper-left corner of Rect without a layout limit, so the text is neither
    // wrapped nor cut at the edges of Rect.
    DrawString(Text, Length, font.get(), TGPPointF{static_cast<float>(Rect.left), static_cast<float>(Rect.top)}, &brush);
  }
  // The measured height if the text was measured, otherwise the height of Rect as passed in.
  return Rect.bottom - Rect.top;
}
