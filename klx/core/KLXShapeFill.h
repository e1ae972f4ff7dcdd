// TKLXShapeFill: the source of a control's face fill: a brush, a bitmap (its
// own or one copied out of an image list), a gradient or a PNG picture, and
// how a bitmap is placed.
#pragma once
#include <memory>

#include "klx/core/KLXGradient.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXObject.h"
#include "platform/vcl/PngImage.h"

template <> PTypeInfo TypeInfoOf<TKLXFillStyle>();
template <> PTypeInfo TypeInfoOf<TKLXTileMode>();

// The PNG picture of the fills.
class TKLXPNGObject : public TPngImage {
  ORV_CLASS(TKLXPNGObject, TPngImage)

 public:
  TKLXPNGObject() = default;
};

class TKLXShapeFill : public TKLXObject {
  ORV_CLASS(TKLXShapeFill, TKLXObject)

 public:
  explicit TKLXShapeFill(TPersistent* owner);
  ~TKLXShapeFill() override;

  void Assign(const TPersistent* source) override;
  // "{" and the style's name without "sf", then "}".
  String GetSetStr() const override;

  TBitmap* GetBitmap() const { return FBitmap.get(); }
  void SetBitmap(TBitmap* value) { FBitmap->Assign(value); }
  TBitmap* GetListBitmap() const { return FListBitmap.get(); }
  void SetListBitmap(TBitmap* value) { FListBitmap->Assign(value); }
  TKLXPNGObject* GetPng() const { return FPng.get(); }
  void SetPng(TKLXPNGObject* value) { FPng->Assign(value); }
  TKLXGradient* GetGradient() const { return FGradient.get(); }
  void SetGradient(TKLXGradient* value) { FGradient->Assign(value); }
  TKLXFillStyle GetStyle() const { return FStyle; }
  void SetStyle(TKLXFillStyle value);
  TKLXTileMode GetTileMode() const { return FTileMode; }
  void SetTileMode(TKLXTileMode value);

  // Bitmap for sfBitmap, ListBitmap for sfBitmapList, else nil.
  TBitmap* GetCurrentBitmap() const;
  bool GetEmpty() const;
  // Whether the fill's look depends on the size it fills.
  bool GetSizeDependent() const;
  HPALETTE GetPalette() const;

 protected:
  // Copies the source settings of another fill (bitmaps, gradient, style and tile mode).
  void AssignSource(const TKLXShapeFill* source);
  TKLXFillStyle FStyle = sfBrush;

 private:
  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TKLXPNGObject> FPng;
  std::unique_ptr<TKLXGradient> FGradient;
  TKLXTileMode FTileMode = tmTile;
  std::unique_ptr<TBitmap> FListBitmap;
};
