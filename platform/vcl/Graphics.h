// The graphics classes of the control framework: colours and their names,
// the drawing tools (font, pen, brush) that wrap drawing-object handles, and
// the canvas that draws with them on a device context. Pictures (TGraphic and
// its descendants, TPicture) follow below.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/classes/SetOf.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/Objects.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

struct HENHMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__*;

class TStream;
class TFiler;
class TReader;
class TWriter;
class TGraphic;
class TBitmap;
class TCanvas;
class TIcon;

using TNotifyEvent = std::function<void(TObject* Sender)>;

// ---- colours ------------------------------------------------------------------

// 0x00BBGGRR, or a system colour: the high byte 0xFF and the index of the
// system colour in the low byte. clNone and clDefault are markers, not colours.
using TColor = std::int32_t;

constexpr TColor ColorOf(std::uint32_t v) { return static_cast<TColor>(v); }

inline constexpr TColor clSystemColor = ColorOf(0xFF000000u);

inline constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR;
inline constexpr TColor clBackground = clSystemColor | COLOR_BACKGROUND;
inline constexpr TColor clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION;
inline constexpr TColor clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION;
inline constexpr TColor clMenu = clSystemColor | COLOR_MENU;
inline constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
inline constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME;
inline constexpr TColor clMenuText = clSystemColor | COLOR_MENUTEXT;
inline constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
inline constexpr TColor clCaptionText = clSystemColor | COLOR_CAPTIONTEXT;
inline constexpr TColor clActiveBorder = clSystemColor | COLOR_ACTIVEBORDER;
inline constexpr TColor clInactiveBorder = clSystemColor | COLOR_INACTIVEBORDER;
inline constexpr TColor clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE;
inline constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
inline constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
inline constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
inline constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
inline constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
inline constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
inline constexpr TColor clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT;
inline constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
inline constexpr TColor cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW;
inline constexpr TColor cl3DLight = clSystemColor | COLOR_3DLIGHT;
inline constexpr TColor clInfoText = clSystemColor | COLOR_INFOTEXT;
inline constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;
inline constexpr TColor clHotLight = clSystemColor | COLOR_HOTLIGHT;
inline constexpr TColor clGradientActiveCaption = clSystemColor | COLOR_GRADIENTACTIVECAPTION;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | COLOR_GRADIENTINACTIVECAPTION;
inline constexpr TColor clMenuHighlight = clSystemColor | COLOR_MENUHILIGHT;
inline constexpr TColor clMenuBar = clSystemColor | COLOR_MENUBAR;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clLtGray = 0xC0C0C0;
inline constexpr TColor clDkGray = 0x808080;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The type information of TColor properties; form data writes their values
// by name ("clBtnFace") where the colour has one.
PTypeInfo TypeInfoColor();

// A system colour becomes its current RGB value; other values are returned as they are.
Integer ColorToRGB(TColor Color);
// "clRed" for named colours, else "$00BBGGRR".
String ColorToString(TColor Color);
// A colour name or a number ("$0000FF", "255"); EConvertError otherwise.
TColor StringToColor(const String& S);
bool ColorToIdent(Integer Color, String& Ident);
bool IdentToColor(const String& Ident, Integer& Color);
using TGetStrProc = std::function<void(const String& S)>;
// Calls Proc with the name of every named colour, in table order.
void GetColorValues(const TGetStrProc& Proc);

// ---- drawing tools ------------------------------------------------------------------

// Common base of font, pen and brush: change notification.
class TGraphicsObject : public TPersistent {
  ORV_CLASS(TGraphicsObject, TPersistent)

 public:
  TNotifyEvent OnChange;
  TNotifyEvent GetOnChange() const { return OnChange; }
  void SetOnChange(const TNotifyEvent& Value) { OnChange = Value; }

 protected:
  virtual void Changed();
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = SetOf<TFontStyle>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontQuality {
  fqDefault,
  fqDraft,
  fqProof,
  fqNonAntialiased,
  fqAntialiased,
  fqClearType,
  fqClearTypeNatural,
};
using TFontCharset = BYTE;
using TFontName = String;

template <> PTypeInfo TypeInfoOf<TFontStyle>();
template <> PTypeInfo TypeInfoOf<TFontStyles>();
template <> PTypeInfo TypeInfoOf<TFontPitch>();
template <> PTypeInfo TypeInfoOf<TFontQuality>();

// The resolution fonts are sized for: Size in points, Height in pixels.
inline constexpr int DefaultPixelsPerInch = 96;
inline constexpr int PointsPerInch = 72;

class TFont : public TGraphicsObject {
  ORV_CLASS(TFont, TGraphicsObject)

 public:
  TFont();
  ~TFont() override;

  void Assign(const TPersistent* Source) override;

  // The font handle, created on first use from the font's data and shared
  // with every other font of the same data. The font keeps ownership.
  HFONT GetHandle();
  // Takes the data of an existing font handle; the handle stays the caller's.
  void SetHandle(HFONT Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  TFontCharset GetCharset() const { return FCharset; }
  void SetCharset(TFontCharset Value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  // Negative: the character height in pixels; positive: the cell height.
  Integer GetHeight() const { return FHeight; }
  void SetHeight(Integer Value);
  const TFontName& GetName() const { return FName; }
  void SetName(const TFontName& Value);
  // Tenths of a degree, counter-clockwise.
  Integer GetOrientation() const { return FOrientation; }
  void SetOrientation(Integer Value);
  TFontPitch GetPitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  Integer GetSize() const;
  void SetSize(Integer Value);
  TFontStyles GetStyle() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TFontQuality GetQuality() const { return FQuality; }
  void SetQuality(TFontQuality Value);
  Integer GetPixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer Value) { FPixelsPerInch = Value > 0 ? Value : DefaultPixelsPerInch; }

  // The logical font the handle is made from.
  LOGFONTW GetLogFont() const;

 protected:
  void Changed() override;

 private:
  void ReleaseHandle();
  HFONT FHandle = nullptr;
  TColor FColor;
  Integer FHeight;
  TFontName FName;
  Integer FOrientation = 0;
  TFontPitch FPitch = fpDefault;
  TFontStyles FStyle;
  TFontCharset FCharset;
  TFontQuality FQuality = fqDefault;
  Integer FPixelsPerInch = DefaultPixelsPerInch;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };
enum TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor,
};
template <> PTypeInfo TypeInfoOf<TPenStyle>();
template <> PTypeInfo TypeInfoOf<TPenMode>();

// The line-drawing mode (SetROP2 code) of a pen mode.
int PenModeToRop2(TPenMode Mode);

class TPen : public TGraphicsObject {
  ORV_CLASS(TPen, TGraphicsObject)

 public:
  TPen() = default;
  ~TPen() override;

  void Assign(const TPersistent* Source) override;

  HPEN GetHandle();
  void SetHandle(HPEN Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  // Not part of the handle: the canvas applies it as the line-drawing mode.
  TPenMode GetMode() const { return FMode; }
  void SetMode(TPenMode Value);
  TPenStyle GetStyle() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  Integer GetWidth() const { return FWidth; }
  void SetWidth(Integer Value);

 private:
  void ReleaseHandle();
  HPEN FHandle = nullptr;
  TColor FColor = clBlack;
  TPenMode FMode = pmCopy;
  TPenStyle FStyle = psSolid;
  Integer FWidth = 1;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
template <> PTypeInfo TypeInfoOf<TBrushStyle>();

class TBrush : public TGraphicsObject {
  ORV_CLASS(TBrush, TGraphicsObject)

 public:
  TBrush() = default;
  ~TBrush() override;

  void Assign(const TPersistent* Source) override;

  HBRUSH GetHandle();
  void SetHandle(HBRUSH Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  // A bitmap brush paints with the whole bitmap as its pattern. The brush
  // refers to the bitmap, which the caller keeps alive while the brush uses it.
  TBitmap* GetBitmap() const { return FBitmap; }
  void SetBitmap(TBitmap* Value);
  TColor GetColor() const { return FColor; }
  // A clear brush becomes solid when it is given a colour.
  void SetColor(TColor Value);
  TBrushStyle GetStyle() const { return FStyle; }
  void SetStyle(TBrushStyle Value);

 private:
  void ReleaseHandle();
  HBRUSH FHandle = nullptr;
  TBitmap* FBitmap = nullptr;
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

// ---- canvas ----------------------------------------------------------------------

enum TCanvasStates { csHandleValid, csFontValid, csPenValid, csBrushValid };
using TCanvasState = SetOf<TCanvasStates>;
inline constexpr TCanvasState csAllValid{csHandleValid, csFontValid, csPenValid, csBrushValid};

enum TFillStyle { fsSurface, fsBorder };

// Raster operations of CopyRect and Draw; any three-operand code may be used.
using TCopyMode = Integer;
inline constexpr TCopyMode cmBlackness = BLACKNESS;
inline constexpr TCopyMode cmDstInvert = DSTINVERT;
inline constexpr TCopyMode cmMergeCopy = MERGECOPY;
inline constexpr TCopyMode cmMergePaint = MERGEPAINT;
inline constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;
inline constexpr TCopyMode cmNotSrcErase = NOTSRCERASE;
inline constexpr TCopyMode cmPatCopy = PATCOPY;
inline constexpr TCopyMode cmPatInvert = PATINVERT;
inline constexpr TCopyMode cmPatPaint = PATPAINT;
inline constexpr TCopyMode cmSrcAnd = SRCAND;
inline constexpr TCopyMode cmSrcCopy = SRCCOPY;
inline constexpr TCopyMode cmSrcErase = SRCERASE;
inline constexpr TCopyMode cmSrcInvert = SRCINVERT;
inline constexpr TCopyMode cmSrcPaint = SRCPAINT;
inline constexpr TCopyMode cmWhiteness = WHITENESS;

enum TTextFormats {
  tfBottom,
  tfCalcRect,
  tfCenter,
  tfEditControl,
  tfEndEllipsis,
  tfPathEllipsis,
  tfExpandTabs,
  tfExternalLeading,
  tfLeft,
  tfModifyString,
  tfNoClip,
  tfNoPrefix,
  tfRight,
  tfRtlReading,
  tfSingleLine,
  tfTop,
  tfVerticalCenter,
  tfWordBreak,
  tfHidePrefix,
  tfNoFullWidthCharBreak,
  tfPrefixOnly,
  tfTabStop,
  tfWordEllipsis,
};
using TTextFormat = SetOf<TTextFormats>;
// The DrawText flags of a text format.
UINT TextFormatFlags(TTextFormat Format);

class TCanvas : public TPersistent {
  ORV_CLASS(TCanvas, TPersistent)

 public:
  TCanvas();
  ~TCanvas() override;

  // The device context, made valid with the current font, pen and brush
  // selected. A canvas without a context asks CreateHandle for one and
  // raises EInvalidOperation when it gets none.
  HDC GetHandle();
  // Uses `Value` (which stays the caller's) as the canvas's context; the
  // previous context gets its original drawing objects back.
  void SetHandle(HDC Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  // Serialises drawing from several threads. TryLock answers false when
  // another thread holds the lock.
  void Lock();
  void Unlock();
  bool TryLock();
  int LockCount() const { return FLockCount; }

  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TPen* GetPen() const { return FPen.get(); }
  void SetPen(TPen* Value) { FPen->Assign(Value); }
  TBrush* GetBrush() const { return FBrush.get(); }
  void SetBrush(TBrush* Value) { FBrush->Assign(Value); }
  TPoint GetPenPos();
  void SetPenPos(const TPoint& Value) { MoveTo(Value.x, Value.y); }
  TCopyMode GetCopyMode() const { return FCopyMode; }
  void SetCopyMode(TCopyMode Value) { FCopyMode = Value; }
  // The part of the canvas that drawing can reach, in logical coordinates.
  TRect GetClipRect();
  // The ExtTextOut options TextOut uses (ETO_RTLREADING and the like).
  Integer GetTextFlags() const { return FTextFlags; }
  void SetTextFlags(Integer Value) { FTextFlags = Value; }

  TColor GetPixel(int X, int Y);
  void SetPixel(int X, int Y, TColor Value);

  void MoveTo(int X, int Y);
  // Draws from the pen position to (X, Y), leaving out the end point.
  void LineTo(int X, int Y);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& Rect) { Rectangle(Rect.left, Rect.top, Rect.right, Rect.bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const TRect& Rect) { Ellipse(Rect.left, Rect.top, Rect.right, Rect.bottom); }
  void Polygon(const std::vector<TPoint>& Points);
  void Polyline(const std::vector<TPoint>& Points);
  void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Chord(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void FillRect(const TRect& Rect);
  void FrameRect(const TRect& Rect);
  void DrawFocusRect(const TRect& Rect);
  // Fills the area around (X, Y): fsSurface the area of the colour Color,
  // fsBorder the area bounded by the colour Color.
  void FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle);

  // Writes Text with its top left at (X, Y) and moves the pen position to its end.
  void TextOut(int X, int Y, const String& Text);
  // Writes Text at (X, Y) clipped to Rect; a brush that is not clear fills Rect first.
  void TextRect(const TRect& Rect, int X, int Y, const String& Text);
  // Writes Text into Rect laid out by Format; with tfCalcRect only Rect is
  // computed, with tfModifyString Text receives the shortened text.
  void TextRect(TRect& Rect, String& Text, TTextFormat Format);
  TSize TextExtent(const String& Text);
  int TextWidth(const String& Text) { return TextExtent(Text).cx; }
  int TextHeight(const String& Text) { return TextExtent(Text).cy; }

  // Pictures. Draw honours the picture's transparency; StretchDraw scales it to Rect.
  void Draw(int X, int Y, TGraphic* Graphic);
  void StretchDraw(const TRect& Rect, TGraphic* Graphic);
  // Copies Source of Canvas to Dest with CopyMode, stretching when the sizes differ.
  void CopyRect(const TRect& Dest, TCanvas* Canvas, const TRect& Source);
  // Copies Source of Bitmap to Dest and paints the pixels of colour Color
  // with this canvas's brush instead; a clear brush leaves them unpainted.
  void BrushCopy(const TRect& Dest, TBitmap* Bitmap, const TRect& Source, TColor Color);

  // Deselects font, pen and brush so that they are selected afresh.
  void Refresh();

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  // Makes the parts of the canvas state in ReqState valid.
  void RequiredState(TCanvasState ReqState);
  TCanvasState GetState() const { return FState; }

 protected:
  // Called when a context is needed and there is none: descendants (the
  // canvas of a control, of a bitmap) create theirs here with SetHandle.
  virtual void CreateHandle() {}
  virtual void Changing();
  virtual void Changed();
  // The context as it is, without making the canvas state valid.
  HDC RawHandle() const { return FHandle; }

 private:
  void CreateFont();
  void CreatePen();
  void CreateBrush();
  void DeselectHandles();
  void FontChanged(TObject* Sender);
  void PenChanged(TObject* Sender);
  void BrushChanged(TObject* Sender);

  HDC FHandle = nullptr;
  TCanvasState FState;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  TCopyMode FCopyMode = cmSrcCopy;
  Integer FTextFlags = 0;
  std::recursive_mutex FLock;
  int FLockCount = 0;
  // The objects the context held before the canvas selected its own.
  HGDIOBJ FOldFont = nullptr;
  HGDIOBJ FOldPen = nullptr;
  HGDIOBJ FOldBrush = nullptr;
};

// ---- pictures ----------------------------------------------------------------------

// Base of the picture classes: size, transparency, modification, file and
// stream I/O, and the binary property "Data" that form data stores them in.
class TGraphic : public TPersistent {
  ORV_CLASS(TGraphic, TPersistent)

 public:
  TGraphic() = default;

  virtual bool GetEmpty() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;
  virtual void SetSize(int AWidth, int AHeight);
  virtual bool GetTransparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value);
  bool GetModified() const { return FModified; }
  void SetModified(bool Value);
  // Pictures on this system are drawn on true-colour surfaces only; a
  // picture has no palette of its own to realise.
  virtual HPALETTE GetPalette() const { return nullptr; }
  virtual void SetPalette(HPALETTE Value) {}

  virtual void LoadFromFile(const String& FileName);
  virtual void SaveToFile(const String& FileName);
  virtual void LoadFromStream(TStream* Stream) = 0;
  virtual void SaveToStream(TStream* Stream) = 0;

  void DefineProperties(TFiler* Filer) override;

  TNotifyEvent OnChange;

 protected:
  friend class TCanvas;
  friend class TPicture;
  // Draws the picture into Rect of ACanvas, scaled to it.
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;
  virtual void Changed(TObject* Sender);
  // The "Data" property: by default the picture's stream form.
  virtual void ReadData(TStream* Stream) { LoadFromStream(Stream); }
  virtual void WriteData(TStream* Stream) { SaveToStream(Stream); }
  // Whether Graphic holds the same picture (compares the stream forms).
  virtual bool Equals(TGraphic* Graphic);

 private:
  bool FTransparent = false;
  bool FModified = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };
enum TBitmapHandleType { bmDIB, bmDDB };
// How a 32-bit bitmap's fourth byte is used when it is drawn.
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };
template <> PTypeInfo TypeInfoOf<TPixelFormat>();
template <> PTypeInfo TypeInfoOf<TTransparentMode>();

// A bitmap picture. The image is a device-dependent bitmap (pfDevice, or a
// monochrome one) or a device-independent section of the pixel format, with
// rows bottom-up in memory as on the platform: ScanLine(0) is the top row and
// lies at the highest address.
class TBitmap : public TGraphic {
  ORV_CLASS(TBitmap, TGraphic)

 public:
  TBitmap();
  TBitmap(int AWidth, int AHeight);
  ~TBitmap() override;

  void Assign(const TPersistent* Source) override;

  bool GetEmpty() const override { return FWidth == 0 || FHeight == 0; }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  // Resizing keeps the top-left part of the image; new parts are filled
  // with the canvas's brush.
  void SetWidth(int Value) override { SetSize(Value, FHeight); }
  void SetHeight(int Value) override { SetSize(FWidth, Value); }
  void SetSize(int AWidth, int AHeight) override;

  // Uncompressed BMP files; an empty stream makes an empty bitmap.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

  TCanvas* GetCanvas();
  // The bitmap handle, created on demand; the bitmap keeps ownership.
  HBITMAP GetHandle();
  // Takes ownership of Value (nullptr empties the bitmap).
  void SetHandle(HBITMAP Value);
  // Gives up the handle: the caller owns it and the bitmap becomes empty.
  HBITMAP ReleaseHandle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  TBitmapHandleType GetHandleType() const { return FDib ? bmDIB : bmDDB; }
  void SetHandleType(TBitmapHandleType Value);

  // A monochrome mask, white where the image has the transparent colour.
  HBITMAP GetMaskHandle();
  void SetMaskHandle(HBITMAP Value);
  HBITMAP ReleaseMaskHandle();
  // Makes the mask from the given transparent colour.
  void Mask(TColor TransparentColor);

  bool GetMonochrome() const { return FBpp == 1; }
  // Monochrome: pixels of the canvas's brush colour (white unless changed)
  // become white, all others black, as a colour-to-monochrome copy makes them.
  void SetMonochrome(bool Value);
  TPixelFormat GetPixelFormat() const;
  void SetPixelFormat(TPixelFormat Value);
  // The bytes of row Row (0 = top), in the layout of the pixel format. A
  // device-dependent bitmap becomes device-independent first. The pointer
  // stays valid until the image is replaced (resize, format change, load).
  void* GetScanLine(int Row);

  // clDefault picks the bottom-left pixel's colour.
  TColor GetTransparentColor();
  void SetTransparentColor(TColor Value);
  TTransparentMode GetTransparentMode() const { return FTransparentMode; }
  void SetTransparentMode(TTransparentMode Value);
  TAlphaFormat GetAlphaFormat() const { return FAlphaFormat; }
  void SetAlphaFormat(TAlphaFormat Value);

  // Frees the canvas's context; the image stays.
  void Dormant();
  // The colour table of a bitmap of 8 bits or fewer as a logical palette,
  // which the bitmap owns; nullptr for true-colour bitmaps.
  HPALETTE GetPalette() const override;

  // Kept for callers that free the memory image of a handle; images here
  // have one representation, so there is nothing to free.
  void FreeImage() {}

  // The image as 0xAARRGGBB pixels, top row first (empty for an empty bitmap).
  TSurface ToSurface();
  // Replaces the image by `Surface` in the given pixel format.
  void FromSurface(const TSurface& Surface, TPixelFormat Format = pf32bit);

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  void ReadData(TStream* Stream) override;
  void WriteData(TStream* Stream) override;
  void Changed(TObject* Sender) override;

 private:
  friend class TBitmapCanvas;
  void FreeContext();
  void FreeHandles();
  // Makes a new image of the given geometry and format from the old one.
  void NewImage(int AWidth, int AHeight, int Bpp, bool Dib, const TSurface* Pixels,
                const std::vector<std::uint32_t>* Palette = nullptr,
                const std::vector<std::uint8_t>* Indices = nullptr);

  HBITMAP FHandle = nullptr;
  HBITMAP FMaskHandle = nullptr;
  void* FBits = nullptr;
  int FStride = 0;
  int FWidth = 0;
  int FHeight = 0;
  int FBpp = 32;       // 1 for monochrome
  bool FDib = false;
  bool FBitfields = false;  // 16 bits as 5-6-5 (pf16bit)
  std::vector<std::uint32_t> FPalette;  // 0xAARRGGBB, for 1, 4 and 8 bits
  mutable HPALETTE FPaletteHandle = nullptr;  // made from FPalette on demand
  std::unique_ptr<TCanvas> FCanvas;
  TColor FTransparentColor = clDefault;
  TTransparentMode FTransparentMode = tmAuto;
  TAlphaFormat FAlphaFormat = afIgnored;
};

// The device-independent form of a bitmap handle at its own colour depth,
// rows bottom-up: the size of the info header with its colour table, and of
// the pixel bits.
void GetDIBSizes(HBITMAP Bitmap, DWORD& InfoHeaderSize, DWORD& ImageSize);
// Fills BitmapInfo (InfoHeaderSize bytes) and Bits (ImageSize bytes). The
// palette is not used: colour tables come from the bitmap itself.
bool GetDIB(HBITMAP Bitmap, HPALETTE Palette, void* BitmapInfo, void* Bits);

// A picture recorded through a TMetafileCanvas (platform/gdi/Print.h) or
// read from an enhanced or Windows metafile file: it plays back at any size.
// A file read is kept as it was and drawn by playing its records at the size
// asked (platform/gdi/MetafilePlayer.h); saving writes it back unchanged. A
// recorded picture saves as an enhanced metafile holding its pixels at the
// resolution it was recorded at.
class TMetafile : public TGraphic {
  ORV_CLASS(TMetafile, TGraphic)

 public:
  TMetafile() = default;
  ~TMetafile() override;
  bool GetEmpty() const override { return FHandle == nullptr && FData.empty(); }
  // In pixels of the screen.
  int GetWidth() const override;
  int GetHeight() const override;
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;
  // In 0.01 mm.
  int GetMMWidth() const;
  int GetMMHeight() const;
  void SetMMWidth(int Value) { FMMWidth = Value; }
  void SetMMHeight(int Value) { FMMHeight = Value; }
  // A picture read from a file is recorded at the screen's resolution on
  // first use (null when it is larger than 16 million screen pixels).
  HENHMETAFILE GetHandle() const;
  // Another metafile: a file read is shared as its bytes, a recorded picture
  // as its pixels (as it saves).
  void Assign(const TPersistent* Source) override;
  // Takes the handle over (the previous picture is freed).
  void SetHandle(HENHMETAFILE Value);
  void Clear();
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;

 protected:
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;

 private:
  mutable HENHMETAFILE FHandle = nullptr;
  std::vector<std::uint8_t> FData;  // the file read, when the picture came from one
  int FMMWidth = 0;
  int FMMHeight = 0;
};

// A canvas recording into a metafile at the resolution of a reference
// device (the screen when null); the picture goes to the metafile when the
// canvas is destroyed.
class TMetafileCanvas : public TCanvas {
  ORV_CLASS(TMetafileCanvas, TCanvas)

 public:
  TMetafileCanvas(TMetafile* AMetafile, HDC ReferenceDevice);
  ~TMetafileCanvas() override;

 private:
  TMetafile* FMetafile;
};

// A picture of any registered class, chosen by file extension when loaded.
class TPicture : public TPersistent {
  ORV_CLASS(TPicture, TPersistent)

 public:
  TPicture();
  ~TPicture() override;

  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler* Filer) override;

  // The picture's graphic or nullptr; setting it stores a copy.
  TGraphic* GetGraphic() const { return FGraphic.get(); }
  void SetGraphic(TGraphic* Value);
  // The graphic as a bitmap (or icon); a graphic of another class is replaced by an empty one.
  TBitmap* GetBitmap();
  void SetBitmap(TBitmap* Value) { SetGraphic(Value); }
  TIcon* GetIcon();
  int GetWidth() const;
  int GetHeight() const;

  // The class registered for the file's extension reads the file.
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName);

  // File formats: extension (without the dot, any case), description, class.
  static void RegisterFileFormat(const String& AExtension, const String& ADescription, TClass AGraphicClass);
  static void UnregisterGraphicClass(TClass AClass);
  // The class registered for an extension, or nullptr.
  static TClass GraphicClassForExtension(const String& AExtension);
  // "Bitmaps (*.bmp)|*.bmp|..." for file dialogs.
  static String GraphicFilter(TClass GraphicClass);

  TNotifyEvent OnChange;

 protected:
  virtual void Changed(TObject* Sender);

 private:
  void ForceType(TClass GraphicClass);
  void TakeGraphic(TGraphic* Graphic);
  std::unique_ptr<TGraphic> FGraphic;
};

// Creates a graphic of a registered picture class.
TGraphic* CreateGraphic(TClass GraphicClass);
