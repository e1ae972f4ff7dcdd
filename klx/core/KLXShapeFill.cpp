// TKLXShapeFill.
#include "klx/core/KLXShapeFill.h"
#include "klx/core/KLXGraphInternal.h"

#include "platform/classes/TypInfo.h"

// Holds the possible sources of a fill side by side and lets the style choose which one counts.
// The queries for bitmap, emptiness, size dependence and palette each switch on that style, so a
// new style must be weighed in all four. The style and tile mode setters announce a change through
// Change, while the bitmap and gradient report edits through the handler hooked in the
// constructor.
ORV_ENUM_TYPEINFO(TKLXFillStyle, u"sfNone", u"sfBrushBitmap", u"sfBrush", u"sfBitmap", u"sfBitmapList", u"sfGradient",
                  u"sfPng")
ORV_ENUM_TYPEINFO(TKLXTileMode, u"tmNone", u"tmCenter", u"tmStretch", u"tmTile", u"tmVerticalTile",
                  u"tmHorizontalTile")

ORV_CLASS_IMPL(TKLXPNGObject, TPngImage)

ORV_CLASS_IMPL_PUBLISHED_AS(TKLXShapeFill, TKLXObject, &orv::detail::ConstructKLXObject<TKLXShapeFill>) {
  // The defaults sfBrush and tmTile match the initialisers of FStyle and FTileMode, so a new fill
  // starts at its published defaults.
  p.Object("Bitmap", &TKLXShapeFill::GetBitmap, &TKLXShapeFill::SetBitmap)
      .Object("Png", &TKLXShapeFill::GetPng, &TKLXShapeFill::SetPng)
      .Enum("Style", &TKLXShapeFill::GetStyle, &TKLXShapeFill::SetStyle, sfBrush)
      .Object("Gradient", &TKLXShapeFill::GetGradient, &TKLXShapeFill::SetGradient)
      .Enum("TileMode", &TKLXShapeFill::GetTileMode, &TKLXShapeFill::SetTileMode, tmTile);
}

namespace {
// The letters of the style prefix ("sf") left out of the summary.
constexpr std::size_t kStylePrefixLength = 2;
}  // namespace

TKLXShapeFill::TKLXShapeFill(TPersistent* owner)
    : TKLXObject(owner),
      FBitmap(new TBitmap),
      FPng(new TKLXPNGObject),
      FGradient(new TKLXGradient(nullptr)),
      FListBitmap(new TBitmap) {
  FBitmap->OnChange = SubObjectHandler();
  FGradient->SetOnChange(SubObjectHandler());
}

TKLXShapeFill::~TKLXShapeFill() {
  // Members are destroyed after this body, so both handlers are cleared first; a change event
  // during their teardown would reach a partly destroyed fill.
  FBitmap->OnChange = nullptr;
  FGradient->SetOnChange(nullptr);
}

void TKLXShapeFill::SetStyle(TKLXFillStyle value) {
  if (klx::detail::StoreChanged(FStyle, value)) Change();
}

void TKLXShapeFill::SetTileMode(TKLXTileMode value) {
  if (klx::detail::StoreChanged(FTileMode, value)) Change();
}

TBitmap* TKLXShapeFill::GetCurrentBitmap() const {
  switch (FStyle) {
    case sfBitmap: return FBitmap.get();
    case sfBitmapList: return FListBitmap.get();
    default: return nullptr;
  }
}

bool TKLXShapeFill::GetEmpty() const {
  switch (FStyle) {
    case sfNone: return true;
    case sfBitmap: return FBitmap->GetEmpty();
    case sfBitmapList: return FListBitmap->GetEmpty();
    default: return false;
  }
}

bool TKLXShapeFill::GetSizeDependent() const {
  switch (FStyle) {
    case sfBrushBitmap:
    case sfBrush: return false;
    case sfBitmap:
    // With tmTile a bitmap gives false; tmStretch, or tiling in one direction only, gives true.
    case sfBitmapList: return FTileMode != tmTile;
    default: return true;
  }
}

HPALETTE TKLXShapeFill::GetPalette() const {
  switch (FStyle) {
    case sfBrushBitmap:
    case sfBitmap: return FBitmap->GetPalette();
    case sfBitmapList: return FListBitmap->GetPalette();
    case sfGradient: return FGradient->GetPalette();
    default: return nullptr;
  }
}

void TKLXShapeFill::AssignSource(const TKLXShapeFill* source) {
  FBitmap->Assign(source->FBitmap.get());
  FListBitmap->Assign(source->FListBitmap.get());
  FGradient->Assign(source->FGradient.get());
  SetStyle(source->FStyle);
  SetTileMode(source->FTileMode);
}

void TKLXShapeFill::Assign(const TPersistent* source) {
  if (source == this) return;
  // A null source or one of another class fails the cast and goes to the base class.
  if (const auto* fill = dynamic_cast<const TKLXShapeFill*>(source)) {
    BeginUpdate();
    AssignSource(fill);
    EndUpdate(true);
    return;
  }
  TKLXObject::Assign(source);
}

String TKLXShapeFill::GetSetStr() const {
  const String name = GetEnumName(TypeInfoOf<TKLXFillStyle>(), FStyle);
  // sfBrush gives {Brush}; the min keeps substr in range, so an empty name gives {}.
  return u"{" + name.substr(std::min(name.size(), kStylePrefixLength)) + u"}";
}
