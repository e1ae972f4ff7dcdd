// TKLXPNGImageList.
#include "klx/controls/KLXPNGImageList.h"

#include <cmath>

#include "klx/core/KLXProcs.h"
#include "klx/core/KLXShapeFill.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "klx/core/KLXStreamInts.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Dialogs.h"

// Runs two lists side by side: FPngList holds the full PNG objects and the inherited list holds a
// bitmap copy of each at the same index. Bitmaps come in through PngFromBitmap or PngFromMasked,
// which settle the alpha channel, and ListCopy then makes the copy for the inherited list. Methods
// that add, insert, replace, move or delete must change both lists, or the indexes drift apart.
// Drawing reads FPngList, while the width and height come from the inherited list. WriteImg and
// ReadImg carry the PNGs through form data, and reading rebuilds both lists by way of AddPng.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXPNGImageList, TCustomImageList) {
  using L = TKLXPNGImageList;
  p.Str("About", &L::GetAbout, &L::SetAbout)
      .Int("Height", &L::GetHeight, &L::SetHeight, TCustomImageList::DefaultSize)
      .Int("Width", &L::GetWidth, &L::SetWidth, TCustomImageList::DefaultSize)
      .Event("OnChange", &L::OnChange);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXPNGImageListClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXPNGImageList::StaticClass()); },
         [] { UnRegisterClass(TKLXPNGImageList::StaticClass()); });

namespace {
const TKLXPackageID kPNGImageListPackage{17};
const char16_t kLoadFailed[] = u"Failed to load ElImageList";
const char16_t kWriteFailed[] = u"Failed to write KLXPNGImageList: ";


// 0x00BBGGRR of a colour, as the pixels of a surface hold it 0x00RRGGBB.
std::uint32_t SurfaceRGB(TColor color) {
  // ColorToRGB turns system colours into real ones before the red and blue bytes trade places:
  // pure red, 0x000000FF, becomes 0x00FF0000.
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// Swapped edges count as empty too, so negative sizes are caught along with zero ones.
bool IsRectEmpty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rounds halves to the even neighbour.
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }
}  // namespace

TKLXPNGImageList::TKLXPNGImageList(TComponent* AOwner) : TCustomImageList(AOwner) {
  // PNGs are handed to this list with release() and no code here deletes them afterwards, so the
  // list has to free them.
  FPngList.SetAutoClearObjects(true);
}

TKLXPNGImageList::~TKLXPNGImageList() = default;

TKLXPackageID TKLXPNGImageList::getKLXPackage() { return kPNGImageListPackage; }

long TKLXPNGImageList::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXComponent)) return S_OK;
  return TComponent::QueryInterface(iid, obj);
}

TKLXPNGObject* TKLXPNGImageList::GetPngObject(int Index) const {
  return ValidIndex(Index) ? static_cast<TKLXPNGObject*>(FPngList.GetItem(Index)) : nullptr;
}

std::unique_ptr<TKLXPNGObject> TKLXPNGImageList::PngFromBitmap(TBitmap* Image, TBitmap* Mask) {
  auto png = std::make_unique<TKLXPNGObject>();
  if (Mask == nullptr) {
    png->Assign(Image);
    return png;
  }
  TSurface pixels = Image->ToSurface();
  const TSurface mask = Mask->ToSurface();
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) {
      // Surface pixels hold blue in the low byte, as a colour's low byte is red.
      const std::uint32_t m = x < mask.width && y < mask.height ? mask.Row(y)[x] : 0;
      // The mask's red byte becomes alpha: a white mask pixel gives 255, opaque, and a black one
      // gives 0. Where the mask is smaller than the image, the pixels outside it read 0 and turn
      // transparent.
      const std::uint32_t alpha = (m >> 16) & 0xFF;
      pixels.Row(y)[x] = (pixels.Row(y)[x] & 0x00FFFFFFu) | (alpha << 24);
    }
  png->SetPixels(pixels);
  return png;
}

std::unique_ptr<TKLXPNGObject> TKLXPNGImageList::PngFromMasked(TBitmap* Image, TColor MaskColor) {
  auto png = std::make_unique<TKLXPNGObject>();
  TSurface pixels = Image->ToSurface();
  const std::uint32_t key = SurfaceRGB(MaskColor);
  // The comparison leaves out the top byte, so alpha already in the bitmap cannot prevent a match.
  // Matching pixels keep their colour bits and get alpha 0; the others get 255.
  for (std::uint32_t& p : pixels.pixels)
    p = (p & 0x00FFFFFFu) | ((p & 0x00FFFFFFu) == key ? 0u : 0xFF000000u);
  png->SetPixels(pixels);
  return png;
}

TBitmap* TKLXPNGImageList::ListCopy(TKLXPNGObject* Png, TBitmap& Holder) const {
  Holder.Assign(Png);
  // The size is set after Assign, which brings the PNG's own size with it. Holder belongs to the
  // caller and must outlive the use of the returned pointer.
  Holder.SetSize(GetWidth(), GetHeight());
  return &Holder;
}

int TKLXPNGImageList::AddPng(TKLXPNGObject* Image) {
  if (Image == nullptr) return -1;
  // Ownership is taken at once, so the PNG is freed if making or adding the bitmap copy throws.
  std::unique_ptr<TKLXPNGObject> owned(Image);
  TBitmap copy;
  TCustomImageList::Add(ListCopy(Image, copy), nullptr);
  return FPngList.Add(owned.release());
}

int TKLXPNGImageList::Add(TBitmap* Image, TBitmap* Mask) {
  if (Image == nullptr) return -1;
  return AddPng(PngFromBitmap(Image, Mask).release());
}

int TKLXPNGImageList::AddMasked(TBitmap* AImage, TColor AMaskColor) {
  if (AImage == nullptr) return -1;
  return AddPng(PngFromMasked(AImage, AMaskColor).release());
}

int TKLXPNGImageList::AddIcon(TIcon* /*Image*/) { return 0; }

void TKLXPNGImageList::Insert(int AIndex, TBitmap* AImage, TBitmap* AMask) {
  if (AImage == nullptr) return;
  auto png = PngFromBitmap(AImage, AMask);
  FPngList.Insert(AIndex, png.get());
  TBitmap copy;
  // The PNG already belongs to FPngList, so release() drops the second claim while its pointer
  // still serves to build the copy.
  TCustomImageList::Insert(AIndex, ListCopy(png.release(), copy), nullptr);
}

void TKLXPNGImageList::InsertMasked(int AIndex, TBitmap* AImage, TColor AMaskColor) {
  if (AImage == nullptr) return;
  auto png = PngFromMasked(AImage, AMaskColor);
  FPngList.Insert(AIndex, png.get());
  TBitmap copy;
  TCustomImageList::Insert(AIndex, ListCopy(png.release(), copy), nullptr);
}

void TKLXPNGImageList::Replace(int AIndex, TBitmap* AImage, TBitmap* AMask) {
  if (AImage == nullptr || !ValidIndex(AIndex)) return;
  auto png = PngFromBitmap(AImage, AMask);
  TBitmap copy;
  // The copy is stored while png still owns the picture; if that throws, FPngList keeps its old
  // entry.
  TCustomImageList::Replace(AIndex, ListCopy(png.get(), copy), nullptr);
  FPngList.SetItem(AIndex, png.release());
}

void TKLXPNGImageList::ReplaceMasked(int AIndex, TBitmap* AImage, TColor AMaskColor) {
  if (AImage == nullptr || !ValidIndex(AIndex)) return;
  auto png = PngFromMasked(AImage, AMaskColor);
  TBitmap copy;
  TCustomImageList::Replace(AIndex, ListCopy(png.get(), copy), nullptr);
  FPngList.SetItem(AIndex, png.release());
}

void TKLXPNGImageList::Move(int CurIndex, int NewIndex) {
  // The bitmap copies follow so that both lists keep one order.
  FPngList.Move(CurIndex, NewIndex);
  TCustomImageList::Move(CurIndex, NewIndex);
}

void TKLXPNGImageList::Delete(int Index) {
  if (!ValidIndex(Index)) return;
  FPngList.Delete(Index);
  // The inherited list is checked against its own count, so a missing copy at this index is passed
  // over.
  if (Index < GetCount()) TCustomImageList::Delete(Index);
}

void TKLXPNGImageList::Clear() {
  FPngList.Clear();
  TCustomImageList::Clear();
}

int TKLXPNGImageList::AddImage(TCustomImageList* Value, int Index) {
  if (Value == nullptr) return -1;
  const int result = FPngList.GetCount();
  // Another PNG list gives a copy with its alpha; other lists give just a bitmap, which is added
  // without a mask.
  if (auto* pngList = dynamic_cast<TKLXPNGImageList*>(Value)) {
    auto png = std::make_unique<TKLXPNGObject>();
    if (pngList->GetPNG(Index, png.get())) AddPng(png.release());
  } else {
    TBitmap bitmap;
    if (Value->GetBitmap(Index, &bitmap)) Add(&bitmap, nullptr);
  }
  return result;
}

bool TKLXPNGImageList::GetPNG(int Index, TKLXPNGObject* Image) const {
  if (Image == nullptr || !ValidIndex(Index)) return false;
  Image->Assign(GetPngObject(Index));
  return true;
}

bool TKLXPNGImageList::GetBitmap(int Index, TBitmap* Image) const {
  if (Image == nullptr || !ValidIndex(Index)) return false;
  Image->Assign(GetPngObject(Index));
  return true;
}

String TKLXPNGImageList::GetPngFileNameByIndex(int AIndex) const {
  const TKLXPNGObject* png = GetPngObject(AIndex);
  if (png == nullptr || png->GetTexts().empty()) return String();
  return Utf8ToString(png->GetTexts().front().second);
}

int TKLXPNGImageList::IndexOf(const TKLXPNGObject* AObject) const { return FPngList.IndexOf(AObject); }

void TKLXPNGImageList::DoDraw(int Index, TCanvas* Canvas, int X, int Y, UINT /*Style*/, bool /*Enabled*/) {
  if (TKLXPNGObject* png = GetPngObject(Index)) Canvas->StretchDraw(Rect(X, Y, X + GetWidth(), Y + GetHeight()), png);
}

TRect TKLXPNGImageList::Draw(TCanvas* ACanvas, int X, int Y, int flags, int ListIndex) {
  DoDraw(ListIndex, ACanvas, X, Y, static_cast<UINT>(flags), true);
  return Rect(X, Y, X + GetWidth(), Y + GetHeight());
}

TRect TKLXPNGImageList::DrawExt(TCanvas* ACanvas, const TRect& ARect, int flags, int Index) {
  TKLXPNGObject* png = GetPngObject(Index);
  if (png == nullptr || IsRectEmpty(ARect)) return TRect{};
  const int w = GetWidth();
  const int h = GetHeight();
  // The default is the list's size at the top left of ARect. The flags are tested in order:
  // DrawCentered wins over DrawStretched, and that over DrawTiled.
  TRect dest = Rect(ARect.left, ARect.top, ARect.left + w, ARect.top + h);
  if (flags & DrawCentered) {
    // The offset goes negative when the image is larger than the area: a 32 wide image in 20 gives
    // (20 - 32) / 2 = -6.
    const int dx = (ARect.Width() - w) / 2;
    const int dy = (ARect.Height() - h) / 2;
    dest = Rect(ARect.left + dx, ARect.top + dy, ARect.left + dx + w, ARect.top + dy + h);
  } else if (flags & DrawStretched) {
    dest = ARect;
    // Both bits must be set, since either one alone asks for one kept side and is handled below.
    if ((flags & DrawProportional) == DrawProportional) {
      KLXScaleRectInto(Rect(0, 0, w, h), ARect, dest);
      dest = Rect(ARect.left, ARect.top, ARect.left + dest.Width(), ARect.top + dest.Height());
    } else if ((flags & DrawKeepWidth) && h > 0 && w > 0) {
      // Fills the width and derives the height: a 32 by 16 image in an area 100 wide becomes 100
      // by 50, even if that passes the bottom of ARect.
      dest.bottom = ARect.top + RoundEven(static_cast<double>(ARect.Width()) * h / w);
    } else if ((flags & DrawKeepHeight) && h > 0 && w > 0) {
      dest.right = ARect.left + RoundEven(static_cast<double>(ARect.Height()) * w / h);
    }
  } else if (flags & DrawTiled) {
    // The extra row covers a remainder: height 40 with images 16 high gives 40 / 16 + 1 = 3 rows.
    // A zero size gives no rows and avoids a division by zero.
    const int rows = h > 0 ? ARect.Height() / h + 1 : 0;
    const int cols = w > 0 ? ARect.Width() / w + 1 : 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        ACanvas->StretchDraw(Rect(ARect.left + c * w, ARect.top + r * h, ARect.left + (c + 1) * w,
                                   ARect.top + (r + 1) * h),
                             png);
    return ARect;
  }
  if (IsRectEmpty(dest)) return ARect;
  ACanvas->StretchDraw(dest, png);
  return dest;
}

void TKLXPNGImageList::Assign(const TPersistent* Source) {
  if (const auto* source = dynamic_cast<const TKLXPNGImageList*>(Source)) {
    // Clear would otherwise empty the source before it could be copied.
    if (source == this) return;
    Clear();
    for (int i = 0; i < source->GetPngCount(); ++i) {
      auto png = std::make_unique<TKLXPNGObject>();
      source->GetPNG(i, png.get());
      AddPng(png.release());
    }
    return;
  }
  TCustomImageList::Assign(Source);
}

void TKLXPNGImageList::DefineProperties(TFiler* Filer) {
  // The inherited list's own "Bitmap" holds only the copies; the PNGs replace it.
  TComponent::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      u"Bitmap", [this](TStream* s) { ReadImg(s); }, [this](TStream* s) { WriteImg(s); }, GetPngCount() > 0);
  // Left and Top are written when they differ from the ancestor's values, or from 0 when there is
  // no ancestor.
  auto* ancestor = dynamic_cast<TComponent*>(Filer->GetAncestor());
  const Integer ancestorInfo = ancestor != nullptr ? ancestor->GetDesignInfo() : 0;
  // The design info packs Left into the low 16 bits and Top into the high 16. The 16-bit cast
  // restores the sign: 0xFFF8 reads as -8.
  const auto low = [](Integer info) { return static_cast<std::int16_t>(info & 0xFFFF); };
  const auto high = [](Integer info) { return static_cast<std::int16_t>((info >> 16) & 0xFFFF); };
  Filer->DefineProperty(
      u"Left",
      [this](TReader* r) {
        // Masking the value keeps the sign bits of a negative Left out of the half that holds Top.
        SetDesignInfo((GetDesignInfo() & static_cast<Integer>(0xFFFF0000u)) | (r->ReadInteger() & 0xFFFF));
      },
      [this, low](TWriter* w) { w->WriteInteger(low(GetDesignInfo())); },
      low(GetDesignInfo()) != low(ancestorInfo));
  Filer->DefineProperty(
      u"Top",
      [this](TReader* r) {
        SetDesignInfo((GetDesignInfo() & 0xFFFF) | static_cast<Integer>(static_cast<std::uint32_t>(r->ReadInteger()) << 16));
      },
      [this, high](TWriter* w) { w->WriteInteger(high(GetDesignInfo())); },
      high(GetDesignInfo()) != high(ancestorInfo));
}

void TKLXPNGImageList::WriteImg(TStream* Stream) {
  try {
    KLXWriteInt32(Stream, StreamMarker);
    KLXWriteInt32(Stream, GetPngCount());
    for (int i = 0; i < GetPngCount(); ++i) GetPngObject(i)->SaveToStream(Stream);
  } catch (const Exception& e) {
    ShowMessage(kWriteFailed + e.Message());
  }
}

void TKLXPNGImageList::ReadImg(TStream* Stream) {
  const std::int32_t marker = KLXReadInt32(Stream);
  std::int32_t count = 0;
  if (marker == StreamMarker) {
    count = KLXReadInt32(Stream);
    if (count > 0) {
      // Old images must go first, or the count check at the end would fail.
      Clear();
      BeginUpdate();
      try {
        for (std::int32_t i = 0; i < count; ++i) {
          auto png = std::make_unique<TKLXPNGObject>();
          // The PNGs follow one another without stored lengths, so each load has to stop exactly
          // where its PNG ends.
          png->LoadFromStream(Stream);
          AddPng(png.release());
        }
      } catch (...) {
        // Balances BeginUpdate on the failing path as well, before the exception goes on to the
        // caller.
        EndUpdate();
        throw;
      }
      EndUpdate();
    }
  }
  // A negative count skips the loop and fails here, because the list's own count is never below
  // zero.
  if (marker != StreamMarker || GetPngCount() != count) throw EReadError(kLoadFailed);
}
