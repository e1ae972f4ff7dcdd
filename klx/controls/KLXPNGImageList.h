// TKLXPNGImageList: an image list that keeps every image as a PNG picture
// with its alpha channel and draws the PNGs itself. A plain bitmap copy of
// each image, cut to the list's size, stays in the inherited image list so
// that its count and drawing keep working for code that knows only that.
//
// Form data entry "Bitmap" (little-endian): the 32-bit marker -5, the 32-bit
// image count N, then N complete PNG datastreams, image 0 first. "Left" and
// "Top" hold the component's design position.
#pragma once
#include <memory>

#include "klx/core/KLXCustomComponent.h"
#include "klx/core/KLXObjectList.h"
#include "platform/vcl/ImgList.h"

class TKLXPNGObject;

class TKLXPNGImageList : public TCustomImageList, public IKLXComponent {
  ORV_CLASS(TKLXPNGImageList, TCustomImageList)

 public:
  static constexpr int StreamMarker = -5;
  // Flags of DrawExt.
  static constexpr int DrawCentered = 0x08;
  static constexpr int DrawStretched = 0x10;
  static constexpr int DrawTiled = 0x20;
  static constexpr int DrawKeepHeight = 0x200;
  static constexpr int DrawKeepWidth = 0x400;
  static constexpr int DrawProportional = DrawKeepHeight | DrawKeepWidth;

  explicit TKLXPNGImageList(TComponent* AOwner);
  ~TKLXPNGImageList() override;

  TKLXPackageID getKLXPackage() override;
  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override { return TComponent::_AddRef(); }
  int _Release() override { return TComponent::_Release(); }

  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler* Filer) override;

  // With a mask, its pixels' low byte becomes the alpha channel.
  int Add(TBitmap* Image, TBitmap* Mask) override;
  // Pixels of AMaskColor become fully transparent.
  int AddMasked(TBitmap* AImage, TColor AMaskColor) override;
  // The list takes Image over; nil answers -1.
  virtual int AddPng(TKLXPNGObject* Image);
  // Icons are not kept: answers 0 and adds nothing.
  int AddIcon(TIcon* Image) override;
  void Clear() override;
  void Delete(int Index) override;
  void Insert(int AIndex, TBitmap* AImage, TBitmap* AMask) override;
  void InsertIcon(int Index, TIcon* Image) override {}
  void InsertMasked(int AIndex, TBitmap* AImage, TColor AMaskColor) override;
  void Move(int CurIndex, int NewIndex) override;
  void Replace(int AIndex, TBitmap* AImage, TBitmap* AMask) override;
  void ReplaceIcon(int Index, TIcon* Image) override {}
  void ReplaceMasked(int AIndex, TBitmap* AImage, TColor AMaskColor) override;

  // Adds image Index of Value; answers the count before adding (-1 for nil).
  int AddImage(TCustomImageList* Value, int Index);
  // A copy of the PNG at Index; false for a nil Image or a bad index.
  bool GetPNG(int Index, TKLXPNGObject* Image) const;
  bool GetBitmap(int Index, TBitmap* Image) const;
  // The text of the image's first zTXt chunk; empty when there is none.
  String GetPngFileNameByIndex(int AIndex) const;
  int IndexOf(const TKLXPNGObject* AObject) const;
  // The stored PNG of Index, nil outside 0..Count-1.
  TKLXPNGObject* GetPngObject(int Index) const;
  int GetPngCount() const { return FPngList.GetCount(); }
  TRect Draw(TCanvas* ACanvas, int X, int Y, int flags, int ListIndex);
  TRect DrawExt(TCanvas* ACanvas, const TRect& ARect, int flags, int Index);
  // Two lists are never reported equal.
  bool Equal(TKLXPNGImageList* IL) const { return false; }
  // Raises EReadError "Failed to load ElImageList" for another marker or a
  // count that does not match what was read.
  void ReadImg(TStream* Stream);
  void WriteImg(TStream* Stream);

  const TKLXAboutVar& GetAbout() const { return FAbout; }
  void SetAbout(const TKLXAboutVar& value) { FAbout = value; }

 protected:
  void DoDraw(int Index, TCanvas* Canvas, int X, int Y, UINT Style, bool Enabled) override;

 private:
  // The PNG of a bitmap, with its alpha from a mask or a mask colour.
  static std::unique_ptr<TKLXPNGObject> PngFromBitmap(TBitmap* Image, TBitmap* Mask);
  static std::unique_ptr<TKLXPNGObject> PngFromMasked(TBitmap* Image, TColor MaskColor);
  // The PNG as a bitmap of the list's size, for the inherited list.
  TBitmap* ListCopy(TKLXPNGObject* Png, TBitmap& Holder) const;
  bool ValidIndex(int Index) const { return Index >= 0 && Index < FPngList.GetCount(); }

  TKLXAboutVar FAbout;
  TKLXObjectList FPngList;
};
