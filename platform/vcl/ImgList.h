// Image lists: a row of equally sized images, each with its mask, drawn
// transparently, on a background colour, blended with a highlight colour or
// in the disabled (embossed) look; change links tell the controls that show
// images of a list when it changes.
#pragma once
#include <vector>

#include "platform/classes/Components.h"
#include "platform/gdi/Surface.h"
#include "platform/vcl/Graphics.h"

class TCustomImageList;

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType { itImage, itMask };
enum TColorDepth { cdDeviceDependent, cd4Bit, cd8Bit, cd16Bit, cd24Bit, cd32Bit };
using TOverlay = int;  // 0..3
template <> PTypeInfo TypeInfoOf<TDrawingStyle>();
template <> PTypeInfo TypeInfoOf<TImageType>();
template <> PTypeInfo TypeInfoOf<TColorDepth>();

// Drawing styles of DoDraw, combinable; the overlay image (1-based) sits in
// the bits of ILD_OVERLAYMASK.
enum : UINT {
  ILD_NORMAL = 0x0000,
  ILD_TRANSPARENT = 0x0001,
  ILD_MASK = 0x0010,
  ILD_IMAGE = 0x0020,
  ILD_BLEND25 = 0x0002,
  ILD_BLEND50 = 0x0004,
  ILD_OVERLAYMASK = 0x0F00,
  ILD_FOCUS = ILD_BLEND25,
  ILD_SELECTED = ILD_BLEND50,
};
constexpr UINT IndexToOverlayMask(int i) { return static_cast<UINT>(i) << 8; }

// Receives the changes of one image list.
class TChangeLink : public TObject {
  ORV_CLASS(TChangeLink, TObject)

 public:
  TChangeLink() = default;
  ~TChangeLink() override;

  TCustomImageList* GetSender() const { return FSender; }
  void SetSender(TCustomImageList* Value) { FSender = Value; }
  virtual void Change();

  TNotifyEvent OnChange;

 private:
  TCustomImageList* FSender = nullptr;
};

class TCustomImageList : public TComponent {
  ORV_CLASS(TCustomImageList, TComponent)

 public:
  static constexpr int DefaultSize = 16;
  static constexpr int DefaultAllocBy = 4;

  explicit TCustomImageList(TComponent* AOwner);
  TCustomImageList(TComponent* AOwner, int AWidth, int AHeight);
  ~TCustomImageList() override;

  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler* Filer) override;

  // Adds the images of Image (as many as its width holds) with the mask
  // Mask (white = transparent; nullptr: opaque); answers the first new index.
  virtual int Add(TBitmap* Image, TBitmap* Mask);
  // The same with the pixels of MaskColor transparent (and black in the image).
  virtual int AddMasked(TBitmap* Image, TColor MaskColor);
  virtual int AddIcon(TIcon* Image);
  // Adds image Index of Value (all its images with AddImages).
  int AddImage(TCustomImageList* Value, int Index);
  void AddImages(TCustomImageList* Value);
  virtual void Insert(int Index, TBitmap* Image, TBitmap* Mask);
  virtual void InsertMasked(int Index, TBitmap* Image, TColor MaskColor);
  virtual void InsertIcon(int Index, TIcon* Image);
  virtual void Replace(int Index, TBitmap* Image, TBitmap* Mask);
  virtual void ReplaceMasked(int Index, TBitmap* NewImage, TColor MaskColor);
  virtual void ReplaceIcon(int Index, TIcon* Image);
  virtual void Delete(int Index);
  virtual void Move(int CurIndex, int NewIndex);
  virtual void Clear();

  // Draws image Index with the list's drawing style and image type; a
  // disabled image is drawn embossed in the button highlight and shadow colours.
  void Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled = true);
  void Draw(TCanvas* Canvas, int X, int Y, int Index, TDrawingStyle ADrawingStyle, TImageType AImageType,
            bool Enabled = true);
  // Draws image ImageIndex with the image registered as overlay Overlay on top.
  void DrawOverlay(TCanvas* Canvas, int X, int Y, int ImageIndex, TOverlay Overlay, bool Enabled = true);
  // Makes image ImageIndex the overlay image Overlay (0..3).
  bool Overlay(int ImageIndex, TOverlay Overlay);

  // Draws image Index on a bitmap of the list's size; false for an index out of range.
  bool GetBitmap(int Index, TBitmap* Image);
  // The image with its mask as the icon's alpha.
  void GetIcon(int Index, TIcon* Image);
  // The image's pixels with straight alpha (the mask as alpha 0).
  const TSurface& GetImagePixels(int Index) const;

  void RegisterChanges(TChangeLink* Value);
  void UnRegisterChanges(TChangeLink* Value);
  // Changes inside an update bracket are reported once, at its end.
  void BeginUpdate();
  void EndUpdate();

  int GetCount() const { return static_cast<int>(FImages.size()); }
  int GetWidth() const { return FWidth; }
  // A new size clears the list.
  void SetWidth(int Value) { SetSize(Value, FHeight); }
  int GetHeight() const { return FHeight; }
  void SetHeight(int Value) { SetSize(FWidth, Value); }
  void SetSize(int AWidth, int AHeight);
  TColor GetBkColor() const { return FBkColor; }
  void SetBkColor(TColor Value);
  TColor GetBlendColor() const { return FBlendColor; }
  void SetBlendColor(TColor Value);
  TDrawingStyle GetDrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TDrawingStyle Value);
  TImageType GetImageType() const { return FImageType; }
  void SetImageType(TImageType Value);
  bool GetMasked() const { return FMasked; }
  void SetMasked(bool Value);
  // How many images the list makes room for at a time; kept for form data.
  int GetAllocBy() const { return FAllocBy; }
  void SetAllocBy(int Value) { FAllocBy = Value > 0 ? Value : 1; }
  // cd32Bit keeps the alpha channel of added images; other depths keep
  // colours and masks only.
  TColorDepth GetColorDepth() const { return FColorDepth; }
  void SetColorDepth(TColorDepth Value);

  TNotifyEvent OnChange;

 protected:
  virtual void Change();
  // Draws image Index with the ILD_ style; the public Draw routines come here.
  virtual void DoDraw(int Index, TCanvas* Canvas, int X, int Y, UINT Style, bool Enabled = true);
  // The "Bitmap" property of form data, in our own format:
  //   4 bytes "OIL1", then 32-bit little-endian integers: image count,
  //   width, height, flags (bit 0: masked, bit 1: alpha kept), and for each
  //   image its pixels: width * height 32-bit words 0xAARRGGBB, top row first,
  //   alpha 0 where the mask is set.
  virtual void ReadData(TStream* Stream);
  virtual void WriteData(TStream* Stream);

 private:
  void CheckIndex(int Index, bool AllowCount = false) const;
  void CheckCapacity(int Adding) const;
  std::vector<TSurface> SplitImages(TBitmap* Image, TBitmap* Mask, bool UseMaskColor, TColor MaskColor);
  TSurface FromIcon(TIcon* Image) const;
  void InsertImages(int Index, std::vector<TSurface> Images);
  bool Equals(TCustomImageList* Other) const;

  std::vector<TSurface> FImages;
  std::vector<TChangeLink*> FClients;
  int FWidth = DefaultSize;
  int FHeight = DefaultSize;
  TColor FBkColor = clNone;
  TColor FBlendColor = clNone;
  TDrawingStyle FDrawingStyle = dsNormal;
  TImageType FImageType = itImage;
  bool FMasked = true;
  int FAllocBy = DefaultAllocBy;
  TColorDepth FColorDepth = cdDeviceDependent;
  int FOverlays[4] = {-1, -1, -1, -1};
  int FUpdateCount = 0;
  bool FChanged = false;
};

class TImageList : public TCustomImageList {
  ORV_CLASS(TImageList, TCustomImageList)

 public:
  using TCustomImageList::TCustomImageList;
};
