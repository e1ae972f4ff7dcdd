// TKLXImageListItem: one strip of a KLX image list, a row of equally sized
// images side by side in one bitmap, with an optional monochrome mask of the
// same layout (black opaque, white transparent) and the offset of each image.
// The strip bitmap never grows beyond 32768 pixels.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "klx/core/KLXCont.h"

using TKLXDrawingStyle = TDrawingStyle;
using TKLXImageType = TImageType;

class TKLXImageListItem : public TKLXListItem {
  ORV_CLASS(TKLXImageListItem, TKLXListItem)

 public:
  // The widest strip bitmap.
  static constexpr int MaxStripWidth = 0x8000;

  explicit TKLXImageListItem(TComponent* AOwner);
  // A strip without owner of the given cell size; raises
  // EInvalidGraphicOperation for a size of 0 or less.
  TKLXImageListItem(int aWidth, int aHeight);
  ~TKLXImageListItem() override;

  void Assign(const TPersistent* source) override;
  void DefineProperties(TFiler* filer) override;
  bool GetEmpty() const override { return FInfo.empty(); }
  void FreeData() override { Clear(); }
  BYTE GetItemFlags() const override;
  void ReadItemData(TStream* stream) override;
  void WriteItemData(TStream* stream) override;

  int GetAllocBy() const { return FAllocBy; }
  void SetAllocBy(int value);
  int GetHeight() const { return FHeight; }
  void SetHeight(int value);
  int GetWidth() const { return FWidth; }
  void SetWidth(int value);
  bool GetMasked() const { return FMasked; }
  void SetMasked(bool value);
  TKLXSavePixelFormat GetPixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TKLXSavePixelFormat value) { FPixelFormat = value; }
  TColor GetBKColor() const { return FBKColor; }
  void SetBKColor(TColor value) { FBKColor = value; }
  TColor GetBlendColor() const { return FBlendColor; }
  void SetBlendColor(TColor value) { FBlendColor = value; }
  TKLXDrawingStyle GetDrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TKLXDrawingStyle value) { FDrawingStyle = value; }
  TKLXImageType GetImageType() const { return FImageType; }
  void SetImageType(TKLXImageType value) { FImageType = value; }
  int GetCount() const { return static_cast<int>(FInfo.size()); }
  // The offset of each image in the strip.
  const std::vector<std::int16_t>& GetInfo() const { return FInfo; }
  // The pixels of the strip bitmap that images occupy.
  int GetUsedWidth() const { return FUsed; }

  int Add(TBitmap* image, TBitmap* mask);
  int AddMasked(TBitmap* image, TColor maskColor);
  void Replace(int index, TBitmap* image, TBitmap* mask);
  void ReplaceMasked(int index, TBitmap* image, TColor maskColor);
  void Insert(int index, TBitmap* image, TBitmap* mask);
  void InsertMasked(int index, TBitmap* image, TColor maskColor);
  void AddImages(TKLXImageListItem* value);
  void InsertImages(int index, TKLXImageListItem* value);
  void Delete(int index);
  void Move(int oldIndex, int newIndex);
  void Clear();

  void GetBitmap(int index, TBitmap* image);
  void GetMaskBitmap(int index, TBitmap* maskBmp);
  TBitmap* GetImageBitmap() const { return FImage.get(); }
  TBitmap* GetImageMaskBitmap() const { return FMask.get(); }
  TRect GetImageRect(int index) const;
  TColor TransparentColor(int index);
  TColor GetColorAtPoint(const TPoint& aPoint, int index);

  void Draw(TCanvas* canvas, int x, int y, int index);
  TRect DrawExt(TCanvas* canvas, const TRect& target, WORD flags, int index);
  void ClipDraw(TCanvas* canvas, const TRect& target, WORD flags, Integer pos, TColor transColor, int index);

  // Rebuilds the strip from a bitmap file of `count` images.
  bool LoadFromBitmap(const String& fileName, int count, bool masked);
  // The one-strip image list file.
  void LoadFromFile(const String& fileName);
  void SaveToFile(const String& fileName);
  // The images part of the record: the count, the image block and (masked) the mask block.
  void ReadImages(TStream* stream);
  void WriteImages(TStream* stream);

 private:
  void Setup(int width, int height);
  // Raises for a bitmap of the wrong size; false for nil.
  bool CheckSize(TBitmap* bitmap) const;
  bool CheckImages(TBitmap* image, TBitmap* mask) const;
  // Appends an empty cell; answers its index.
  int AppendCell();
  void SetStripWidth(int width);
  void RebuildInfo(int count);
  // Moves the pixels from column `from` on to column `to` in both bitmaps.
  void ShiftCells(int from, int to, int width);
  void CopyCell(TBitmap* source, int sourceX, TBitmap* dest, int destX, int width);
  void Blend(TBitmap* bitmap) const;

  int FAllocBy = 4;
  int FHeight = 16;
  int FUsed = 0;
  int FWidth = 16;
  TKLXSavePixelFormat FPixelFormat = spfDefault;
  TColor FBKColor = clNone;
  TColor FBlendColor = clNone;
  TKLXDrawingStyle FDrawingStyle = dsNormal;
  std::unique_ptr<TBitmap> FImage;
  std::unique_ptr<TBitmap> FMask;
  std::vector<std::int16_t> FInfo;
  TKLXImageType FImageType = itImage;
  bool FMasked = false;
};
