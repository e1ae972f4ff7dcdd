// Image lists: adding, replacing and moving images with their masks, the
// drawing styles, change links and the list's form data.
#include "platform/vcl/ImgList.h"

#include <algorithm>
#include <cstring>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/GraphicsInternal.h"
#include "platform/vcl/Icon.h"

namespace {

// Stores each image as its own 32-bit pixel surface with the mask folded into the alpha byte, and
// paints it by handing an adjusted copy to DrawAlphaSurface. Bitmaps enter through SplitImages and
// icons through FromIcon; the adding and inserting routines then meet in InsertImages, which
// checks capacity, shifts the overlay indices and reports the change. Deleting, moving and
// clearing adjust FOverlays too, because it refers to images by index. Notifications go through
// Change, which an open BeginUpdate bracket holds back until the matching EndUpdate. Form data
// carries size, flags and raw pixels, and is fully read before the list is touched.
constexpr char16_t STooManyImages[] = u"Zu viele Bilder";
constexpr char16_t SInvalidImageListData[] = u"Ungültige Daten der Bildliste";
constexpr char kDataMagic[4] = {'O', 'I', 'L', '1'};
// Bits of the flags word in the form data; WriteData sets them and ReadData tests them, so their
// values are part of the stored format.
constexpr std::uint32_t kFlagMasked = 1;
constexpr std::uint32_t kFlagAlpha = 2;
// The images of a list lie side by side in one strip of at most this width.
constexpr int kMaxStripWidth = 32768;
// Must equal the length of FOverlays in the header, since the range checks on overlay numbers use
// this constant and then index that array.
constexpr int kOverlayCount = 4;
constexpr std::uint32_t kOpaque = 0xFF000000u;
// Where a yes-or-no mask is needed, alpha 0x80 and above counts as visible and 0x7F and below as
// transparent.
constexpr std::uint32_t kHalfAlpha = 0x80;
constexpr std::uint32_t kRgb = 0x00FFFFFFu;

// TColor keeps red in the lowest byte, while surface pixels are 0xAARRGGBB, so red and blue change
// places. Pure red 0x000000FF becomes 0xFFFF0000.
std::uint32_t PixelOf(TColor c) {
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(c));
  return kOpaque | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

// a over b, both with straight alpha; b opaque gives an opaque result.
std::uint32_t Over(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t aa = a >> 24;
  // Adding 127 before dividing by 255 rounds to the nearest value. With alpha 128, a channel of
  // 200 over 100 gives (25600 + 12700 + 127) / 255 = 150.
  auto mix = [aa](std::uint32_t x, std::uint32_t y) { return (x * aa + y * (255 - aa) + 127) / 255; };
  return kOpaque | (mix((a >> 16) & 0xFF, (b >> 16) & 0xFF) << 16) | (mix((a >> 8) & 0xFF, (b >> 8) & 0xFF) << 8) |
         mix(a & 0xFF, b & 0xFF);
}

// Mixes the colour of p with c by fraction num/den, keeping p's alpha.
std::uint32_t Blend(std::uint32_t p, std::uint32_t c, int num, int den) {
  // Half of den is added so that the division rounds. At 1/4, a channel of 100 mixed with 200
  // gives (300 + 200 + 2) / 4 = 125.
  auto mix = [&](int shift) {
    const int x = static_cast<int>((p >> shift) & 0xFF), y = static_cast<int>((c >> shift) & 0xFF);
    return static_cast<std::uint32_t>((x * (den - num) + y * num + den / 2) / den) << shift;
  };
  return (p & 0xFF000000u) | mix(16) | mix(8) | mix(0);
}

// Resizes by nearest pixel, without averaging, so no new colours or alpha values arise. Going from
// 16 to 24 wide, target columns 0, 1, 2, 3 take source columns 0, 0, 1, 2; the integer division
// keeps the source index below the source size.
TSurface Scaled(const TSurface& s, int w, int h) {
  if (s.width == w && s.height == h) return s;
  TSurface out(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.Row(y)[x] = s.Row(y * s.height / h)[x * s.width / w];
  return out;
}

// Writes the word in the machine's own byte order, which matches the little-endian form data on a
// little-endian machine.
void Put32(TStream* s, std::uint32_t v) { s->WriteBuffer(&v, 4); }
std::uint32_t Get32(TStream* s) {
  std::uint32_t v = 0;
  s->ReadBuffer(&v, 4);
  return v;
}

}  // namespace

// The names stand in the order of the enumerators in the header; a new enumerator needs its name
// at the same place.
ORV_ENUM_TYPEINFO(TDrawingStyle, u"dsFocus", u"dsSelected", u"dsNormal", u"dsTransparent")
ORV_ENUM_TYPEINFO(TImageType, u"itImage", u"itMask")
ORV_ENUM_TYPEINFO(TColorDepth, u"cdDeviceDependent", u"cd4Bit", u"cd8Bit", u"cd16Bit", u"cd24Bit", u"cd32Bit")

// ---- TChangeLink ----

ORV_CLASS_IMPL(TChangeLink, TObject)

TChangeLink::~TChangeLink() {
  // Leaves the list's client table, which holds plain pointers; otherwise the list would later
  // notify a destroyed link.
  if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  if (OnChange) OnChange(FSender);
}

// ---- TCustomImageList ----

ORV_COMPONENT_IMPL(TCustomImageList, TComponent)

ORV_COMPONENT_IMPL_PUBLISHED(TImageList, TCustomImageList) {
  // The defaults given here repeat the initial field values in the header, so the two have to be
  // changed together.
  p.Int("AllocBy", &TImageList::GetAllocBy, &TImageList::SetAllocBy, TCustomImageList::DefaultAllocBy)
      .Int("BlendColor", &TImageList::GetBlendColor, &TImageList::SetBlendColor, clNone, TypeInfoColor())
      .Int("BkColor", &TImageList::GetBkColor, &TImageList::SetBkColor, clNone, TypeInfoColor())
      .Enum("ColorDepth", &TImageList::GetColorDepth, &TImageList::SetColorDepth, cdDeviceDependent)
      .Enum("DrawingStyle", &TImageList::GetDrawingStyle, &TImageList::SetDrawingStyle, dsNormal)
      .Int("Height", &TImageList::GetHeight, &TImageList::SetHeight, TCustomImageList::DefaultSize)
      .Enum("ImageType", &TImageList::GetImageType, &TImageList::SetImageType, itImage)
      .Bool("Masked", &TImageList::GetMasked, &TImageList::SetMasked, true)
      .Int("Width", &TImageList::GetWidth, &TImageList::SetWidth, TCustomImageList::DefaultSize)
      .Event("OnChange", &TImageList::OnChange);
}

// Forms create their image lists by class name.
ORV_UNIT(VclImgList, UnitLevel::Vcl, 4, [] { RegisterClass(TImageList::StaticClass()); },
         [] { UnRegisterClass(TImageList::StaticClass()); });

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

// Goes through SetSize so that a width or height below 1 is raised to 1 here as well.
TCustomImageList::TCustomImageList(TComponent* AOwner, int AWidth, int AHeight) : TComponent(AOwner) {
  SetSize(AWidth, AHeight);
}

TCustomImageList::~TCustomImageList() {
  // The links are not owned and may outlive the list. Clearing their sender keeps their
  // destructors from calling into a list that is gone.
  for (TChangeLink* link : FClients) link->SetSender(nullptr);
}

// ---- change notification ----

void TCustomImageList::Change() {
  // Inside an update bracket the change is only remembered; EndUpdate calls this method again once
  // the count is back at zero.
  if (FUpdateCount > 0) {
    FChanged = true;
    return;
  }
  FChanged = false;
  // A client may unregister while it hears of the change.
  const std::vector<TChangeLink*> clients = FClients;
  // Walks a copy, because a handler may alter FClients, and looks each link up again, because an
  // earlier handler may have unregistered or destroyed it. The links hear of the change before the
  // list's own OnChange.
  for (TChangeLink* link : clients)
    if (std::find(FClients.begin(), FClients.end(), link) != FClients.end()) link->Change();
  if (OnChange) OnChange(this);
}

// Brackets nest: only the EndUpdate that brings the count back to zero reports.
void TCustomImageList::BeginUpdate() { ++FUpdateCount; }

void TCustomImageList::EndUpdate() {
  // A call without a matching BeginUpdate does nothing, so the count never goes below zero. A
  // bracket in which nothing changed reports nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) Change();
}

void TCustomImageList::RegisterChanges(TChangeLink* Value) {
  if (!Value) return;
  // A link has one sender at a time. It leaves the old list first, because UnRegisterChanges
  // resets the sender that the next line sets.
  if (Value->GetSender() && Value->GetSender() != this) Value->GetSender()->UnRegisterChanges(Value);
  Value->SetSender(this);
  // Registering the same link twice keeps a single entry, so it is notified once per change.
  if (std::find(FClients.begin(), FClients.end(), Value) == FClients.end()) FClients.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value) {
  if (!Value) return;
  std::erase(FClients, Value);
  // The sender is reset only if it is this list, so a link that belongs to another list keeps its
  // connection.
  if (Value->GetSender() == this) Value->SetSender(nullptr);
}

// ---- properties ----

void TCustomImageList::SetSize(int AWidth, int AHeight) {
  // A size of at least 1 is relied on elsewhere: SplitImages divides by FWidth.
  AWidth = std::max(AWidth, 1);
  AHeight = std::max(AHeight, 1);
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  // The stored images have the old dimensions, while drawing and streaming assume FWidth by
  // FHeight pixels in each, so they can't stay. The overlay indices go with them. Setting the
  // current size again returns above and keeps the images.
  FImages.clear();
  std::fill(std::begin(FOverlays), std::end(FOverlays), -1);
  Change();
}

void TCustomImageList::SetBkColor(TColor Value) {
  if (Value == FBkColor) return;
  FBkColor = Value;
  Change();
}

void TCustomImageList::SetBlendColor(TColor Value) {
  if (Value == FBlendColor) return;
  FBlendColor = Value;
  Change();
}

void TCustomImageList::SetDrawingStyle(TDrawingStyle Value) {
  if (Value == FDrawingStyle) return;
  FDrawingStyle = Value;
  Change();
}

void TCustomImageList::SetImageType(TImageType Value) {
  if (Value == FImageType) return;
  FImageType = Value;
  Change();
}

void TCustomImageList::SetMasked(bool Value) {
  if (Value == FMasked) return;
  FMasked = Value;
  // Switching masks off makes the stored pixels opaque for good; switching them on again does not
  // bring the transparency back. Pixels keep their hidden colour, so those cleared by a mask
  // colour turn black.
  if (!FMasked)
    for (TSurface& s : FImages)
      for (std::uint32_t& p : s.pixels) p |= kOpaque;
  Change();
}

void TCustomImageList::SetColorDepth(TColorDepth Value) {
  if (Value == FColorDepth) return;
  FColorDepth = Value;
  FImages.clear();
  Change();
}

// ---- adding and removing ----

void TCustomImageList::CheckIndex(int Index, bool AllowCount) const {
  // Index == GetCount() is a valid place to insert but not an existing image, so only the
  // inserting methods pass AllowCount.
  if (Index < 0 || Index > GetCount() || (Index == GetCount() && !AllowCount))
    throw EInvalidOperation(Format(SListIndexError, {Index}));
}

void TCustomImageList::CheckCapacity(int Adding) const {
  // The product is formed in 64 bits so that it can't overflow. At a width of 16 the limit is 2048
  // images, as 2048 * 16 = 32768; one more throws.
  if (static_cast<Int64>(GetCount() + Adding) * FWidth > kMaxStripWidth) throw EInvalidOperation(STooManyImages);
}

std::vector<TSurface> TCustomImageList::SplitImages(TBitmap* Image, TBitmap* Mask, bool UseMaskColor,
                                                    TColor MaskColor) {
  // An empty result means there was no picture, which callers treat as nothing to do; a picture
  // smaller than one image throws instead.
  std::vector<TSurface> out;
  if (!Image || Image->GetEmpty()) return out;
  if (Image->GetWidth() < FWidth || Image->GetHeight() < FHeight) throw EInvalidOperation(SInvalidImageSize);
  TSurface pixels = Image->ToSurface();
  // Source alpha survives only if the list is 32 bits deep and the bitmap is a 32-bit one that
  // declares its alpha. Otherwise the alpha byte is overwritten with opaque before masks are
  // applied.
  const bool keepAlpha =
      FColorDepth == cd32Bit && Image->GetPixelFormat() == pf32bit && Image->GetAlphaFormat() != afIgnored;
  for (std::uint32_t& p : pixels.pixels) {
    if (!keepAlpha) {
      p |= kOpaque;
    } else if (Image->GetAlphaFormat() == afPremultiplied && (p >> 24) != 0) {
      // The list stores straight alpha, so premultiplied colours are divided by their alpha with
      // rounding: 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 is excluded above to
      // avoid dividing by zero, and the cap at 255 catches colours larger than their alpha.
      const std::uint32_t a = p >> 24;
      auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
      p = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
    }
  }
  if (FMasked && Mask && !Mask->GetEmpty()) {
    const TSurface mask = Mask->ToSurface();
    // Only the area shared by mask and picture is handled; pixels beyond a smaller mask keep their
    // alpha. White in the mask clears the alpha but leaves the colour in place.
    for (int y = 0; y < std::min(mask.height, pixels.height); ++y)
      for (int x = 0; x < std::min(mask.width, pixels.width); ++x)
        if ((mask.Row(y)[x] & kRgb) == kRgb) pixels.Row(y)[x] &= kRgb;
  }
  if (FMasked && UseMaskColor) {
    // The comparison ignores alpha, and a match clears the whole pixel, colour included, unlike
    // the mask bitmap above.
    const std::uint32_t key = PixelOf(MaskColor) & kRgb;
    for (std::uint32_t& p : pixels.pixels)
      if ((p & kRgb) == key) p = 0;
  }
  // A picture of the list's size is its one image as it stands.
  if (pixels.width == FWidth && pixels.height == FHeight) {
    out.push_back(std::move(pixels));
    return out;
  }
  // Cuts from the left and drops what doesn't fill an image: a picture 70 wide gives four images
  // of 16 and loses 6 columns. Rows below FHeight are not copied.
  const int count = Image->GetWidth() / FWidth;
  for (int i = 0; i < count; ++i) {
    TSurface s(FWidth, FHeight, 0);
    for (int y = 0; y < FHeight; ++y) std::copy_n(pixels.Row(y) + i * FWidth, FWidth, s.Row(y));
    out.push_back(std::move(s));
  }
  return out;
}

TSurface TCustomImageList::FromIcon(TIcon* Image) const {
  // Starts from the icon's current image and prefers one of exactly the list's size, the last such
  // if there are several; only without one is the current image scaled. Callers rule out an empty
  // icon first.
  const TSurface* best = &Image->GetCurrentImage();
  for (int i = 0; i < Image->GetImageCount(); ++i)
    if (Image->GetImage(i).width == FWidth && Image->GetImage(i).height == FHeight) best = &Image->GetImage(i);
  TSurface s = Scaled(*best, FWidth, FHeight);
  for (std::uint32_t& p : s.pixels) {
    // Without masks everything becomes opaque. Below 32 bits alpha is cut to on or off at 0x80,
    // and transparent pixels lose their colour too. A masked 32-bit list keeps the soft alpha.
    if (!FMasked)
      p |= kOpaque;
    else if (FColorDepth != cd32Bit)
      p = (p >> 24) >= kHalfAlpha ? (p | kOpaque) : 0;
  }
  return s;
}

void TCustomImageList::InsertImages(int Index, std::vector<TSurface> Images) {
  if (Images.empty()) return;
  // Checked before anything is altered, so a list that is too full throws with its images and
  // overlay indices unchanged.
  CheckCapacity(static_cast<int>(Images.size()));
  // Overlays at or behind the insertion point follow their image: inserting 2 images at index 1
  // turns overlay index 3 into 5 and leaves 0 alone.
  for (int& o : FOverlays)
    if (o >= Index) o += static_cast<int>(Images.size());
  FImages.insert(FImages.begin() + Index, std::make_move_iterator(Images.begin()),
                 std::make_move_iterator(Images.end()));
  Change();
}

int TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
  std::vector<TSurface> images = SplitImages(Image, Mask, false, clNone);
  if (images.empty()) return -1;
  const int first = GetCount();
  InsertImages(first, std::move(images));
  return first;
}

int TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
  std::vector<TSurface> images = SplitImages(Image, nullptr, true, MaskColor);
  if (images.empty()) return -1;
  const int first = GetCount();
  InsertImages(first, std::move(images));
  return first;
}

int TCustomImageList::AddIcon(TIcon* Image) {
  if (!Image || Image->GetEmpty()) return -1;
  const int first = GetCount();
  InsertImages(first, {FromIcon(Image)});
  return first;
}

int TCustomImageList::AddImage(TCustomImageList* Value, int Index) {
  if (!Value || Index < 0 || Index >= Value->GetCount()) return -1;
  // Scaled returns a surface of its own, so Value may be this list even though the insertion can
  // move the elements of FImages.
  TSurface s = Scaled(Value->FImages[static_cast<std::size_t>(Index)], FWidth, FHeight);
  const int first = GetCount();
  InsertImages(first, {std::move(s)});
  return first;
}

void TCustomImageList::AddImages(TCustomImageList* Value) {
  // The list itself is refused because GetCount() would grow with every image added, and the loop
  // below would chase its own end.
  if (!Value || Value == this) return;
  BeginUpdate();
  try {
    for (int i = 0; i < Value->GetCount(); ++i) AddImage(Value, i);
  } catch (...) {
    // Closes the bracket on failure too; otherwise the list would stay silent from then on. Images
    // added before the exception remain and are reported.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCustomImageList::Insert(int Index, TBitmap* Image, TBitmap* Mask) {
  // The index is checked before the picture, so a bad index throws even when there is nothing to
  // insert.
  CheckIndex(Index, true);
  InsertImages(Index, SplitImages(Image, Mask, false, clNone));
}

void TCustomImageList::InsertMasked(int Index, TBitmap* Image, TColor MaskColor) {
  CheckIndex(Index, true);
  InsertImages(Index, SplitImages(Image, nullptr, true, MaskColor));
}

void TCustomImageList::InsertIcon(int Index, TIcon* Image) {
  CheckIndex(Index, true);
  if (!Image || Image->GetEmpty()) return;
  InsertImages(Index, {FromIcon(Image)});
}

void TCustomImageList::Replace(int Index, TBitmap* Image, TBitmap* Mask) {
  CheckIndex(Index);
  std::vector<TSurface> images = SplitImages(Image, Mask, false, clNone);
  if (images.empty()) return;
  // A wider picture may split into several images; only the first replaces the old one. Count and
  // overlay indices don't change.
  FImages[static_cast<std::size_t>(Index)] = std::move(images.front());
  Change();
}

void TCustomImageList::ReplaceMasked(int Index, TBitmap* NewImage, TColor MaskColor) {
  CheckIndex(Index);
  std::vector<TSurface> images = SplitImages(NewImage, nullptr, true, MaskColor);
  if (images.empty()) return;
  FImages[static_cast<std::size_t>(Index)] = std::move(images.front());
  Change();
}

void TCustomImageList::ReplaceIcon(int Index, TIcon* Image) {
  CheckIndex(Index);
  if (!Image || Image->GetEmpty()) return;
  FImages[static_cast<std::size_t>(Index)] = FromIcon(Image);
  Change();
}

void TCustomImageList::Delete(int Index) {
  CheckIndex(Index);
  FImages.erase(FImages.begin() + Index);
  // The overlay that showed the deleted image is unset with -1, and those behind it move down by
  // one with their images.
  for (int& o : FOverlays)
    if (o == Index)
      o = -1;
    else if (o > Index)
      --o;
  Change();
}

void TCustomImageList::Move(int CurIndex, int NewIndex) {
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  if (CurIndex == NewIndex) return;
  TSurface moved = std::move(FImages[static_cast<std::size_t>(CurIndex)]);
  FImages.erase(FImages.begin() + CurIndex);
  // The insertion follows the removal, so NewIndex is the final position: Move(1, 3) turns A B C D
  // into A C D B.
  FImages.insert(FImages.begin() + NewIndex, std::move(moved));
  // Overlays keep pointing at the same pictures. For Move(1, 3), index 1 becomes 3 while 2 and 3
  // become 1 and 2; for Move(3, 1), 3 becomes 1 while 1 and 2 become 2 and 3.
  for (int& o : FOverlays) {
    if (o == CurIndex)
      o = NewIndex;
    else if (CurIndex < NewIndex && o > CurIndex && o <= NewIndex)
      --o;
    else if (NewIndex < CurIndex && o >= NewIndex && o < CurIndex)
      ++o;
  }
  Change();
}

void TCustomImageList::Clear() {
  FImages.clear();
  std::fill(std::begin(FOverlays), std::end(FOverlays), -1);
  Change();
}

bool TCustomImageList::Overlay(int ImageIndex, TOverlay Overlay) {
  // Bad numbers give false here instead of an exception.
  if (ImageIndex < 0 || ImageIndex >= GetCount() || Overlay < 0 || Overlay >= kOverlayCount) return false;
  FOverlays[Overlay] = ImageIndex;
  return true;
}

// The reference points into FImages, so it holds only until the list is next changed.
const TSurface& TCustomImageList::GetImagePixels(int Index) const {
  CheckIndex(Index);
  return FImages[static_cast<std::size_t>(Index)];
}

// ---- drawing ----

void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled) {
  Draw(Canvas, X, Y, Index, FDrawingStyle, FImageType, Enabled);
}

void TCustomImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, TDrawingStyle ADrawingStyle,
                            TImageType AImageType, bool Enabled) {
  // Indexed by TDrawingStyle, so the order must follow the enumerators.
  static const UINT styles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};
  UINT style = styles[ADrawingStyle];
  if (AImageType == itMask) style |= ILD_MASK;
  DoDraw(Index, Canvas, X, Y, style, Enabled);
}

void TCustomImageList::DrawOverlay(TCanvas* Canvas, int X, int Y, int ImageIndex, TOverlay Overlay, bool Enabled) {
  if (Overlay < 0 || Overlay >= kOverlayCount) return;
  static const UINT styles[] = {ILD_FOCUS, ILD_SELECTED, ILD_NORMAL, ILD_TRANSPARENT};
  // The style stores overlays from 1 so that 0 can mean none: overlay 0 becomes 0x0100 and overlay
  // 3 becomes 0x0400.
  UINT style = styles[FDrawingStyle] | IndexToOverlayMask(Overlay + 1);
  if (FImageType == itMask) style |= ILD_MASK;
  DoDraw(ImageIndex, Canvas, X, Y, style, Enabled);
}

void TCustomImageList::DoDraw(int Index, TCanvas* Canvas, int X, int Y, UINT Style, bool Enabled) {
  if (!Canvas || Index < 0 || Index >= GetCount()) return;
  const TSurface& image = FImages[static_cast<std::size_t>(Index)];
  const TRect at = Bounds(X, Y, FWidth, FHeight);
  // The mask picture is opaque throughout: black where the image is visible, white where it is
  // transparent. This case is tested first, so it applies to disabled drawing as well.
  if (Style & ILD_MASK) {
    TSurface mask(FWidth, FHeight);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      mask.pixels[i] = (image.pixels[i] >> 24) >= kHalfAlpha ? kOpaque : 0xFFFFFFFFu;
    orv::detail::DrawAlphaSurface(Canvas, at, mask);
    return;
  }
  if (!Enabled) {
    // Embossed: the shape (opaque pixels that are not white) in the
    // highlight colour one pixel down and right, then in the shadow colour.
    TSurface out(FWidth + 1, FHeight + 1, 0);
    const std::uint32_t light = PixelOf(clBtnHighlight), dark = PixelOf(clBtnShadow);
    auto shape = [&](int x, int y) {
      const std::uint32_t p = image.Row(y)[x];
      return (p >> 24) >= kHalfAlpha && (p & kRgb) != kRgb;
    };
    // The highlight pass has to run first: where both shapes overlap, the shadow written by the
    // second pass must win. The extra row and column of the surface hold the shifted highlight.
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x)
        if (shape(x, y)) out.Row(y + 1)[x + 1] = light;
    for (int y = 0; y < FHeight; ++y)
      for (int x = 0; x < FWidth; ++x)
        if (shape(x, y)) out.Row(y)[x] = dark;
    orv::detail::DrawAlphaSurface(Canvas, Bounds(X, Y, FWidth + 1, FHeight + 1), out);
    return;
  }
  // Works on a copy, since blending and background must not reach the stored image.
  TSurface out = image;
  if (Style & (ILD_BLEND25 | ILD_BLEND50)) {
    const std::uint32_t with = PixelOf(FBlendColor == clNone ? clHighlight : FBlendColor);
    // The selected style mixes in half of the blend colour, the focus style a quarter.
    const int num = 1, den = (Style & ILD_BLEND50) ? 2 : 4;
    for (std::uint32_t& p : out.pixels) p = Blend(p, with, num, den);
  }
  // Filling in the background makes the whole rectangle opaque. With ILD_TRANSPARENT or no
  // background colour, what is already on the canvas shows through.
  if (!(Style & ILD_TRANSPARENT) && FBkColor != clNone) {
    const std::uint32_t bk = PixelOf(FBkColor);
    for (std::uint32_t& p : out.pixels) p = Over(p, bk);
  }
  orv::detail::DrawAlphaSurface(Canvas, at, out);
  const UINT overlay = (Style & ILD_OVERLAYMASK) >> 8;
  // Turns the 1-based number back into an array index and skips overlays that are unset or point
  // past the end. The overlay goes on last with its stored pixels, neither blended nor laid on the
  // background colour.
  if (overlay >= 1 && overlay <= kOverlayCount && FOverlays[overlay - 1] >= 0 && FOverlays[overlay - 1] < GetCount())
    orv::detail::DrawAlphaSurface(Canvas, at, FImages[static_cast<std::size_t>(FOverlays[overlay - 1])]);
}

bool TCustomImageList::GetBitmap(int Index, TBitmap* Image) {
  if (!Image || Index < 0 || Index >= GetCount()) return false;
  Image->SetSize(FWidth, FHeight);
  // Fixed to the normal style, so the list's own drawing style and image type have no influence,
  // while its background colour still applies.
  Draw(Image->GetCanvas(), 0, 0, Index, dsNormal, itImage, true);
  return true;
}

void TCustomImageList::GetIcon(int Index, TIcon* Image) {
  if (!Image || Index < 0 || Index >= GetCount()) return;
  // Hands over the stored pixels directly, without blend or background colour, so the alpha stays
  // intact.
  Image->SetImage(FImages[static_cast<std::size_t>(Index)]);
}

// ---- copying and form data ----

void TCustomImageList::Assign(const TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  const auto* list = dynamic_cast<const TCustomImageList*>(Source);
  if (!list) {
    inherited::Assign(Source);
    return;
  }
  if (list == this) return;
  // Fields are copied directly because setters such as SetSize and SetColorDepth would clear
  // images and report each step. Change links and OnChange stay with their own list.
  BeginUpdate();
  FWidth = list->FWidth;
  FHeight = list->FHeight;
  FImages = list->FImages;
  FBkColor = list->FBkColor;
  FBlendColor = list->FBlendColor;
  FDrawingStyle = list->FDrawingStyle;
  FImageType = list->FImageType;
  FMasked = list->FMasked;
  FAllocBy = list->FAllocBy;
  FColorDepth = list->FColorDepth;
  std::copy(std::begin(list->FOverlays), std::end(list->FOverlays), std::begin(FOverlays));
  // Set by hand since no setter ran; EndUpdate then reports once, or leaves it to an outer
  // bracket.
  FChanged = true;
  EndUpdate();
}

// Compares dimensions, count and pixels only; colours, styles and overlays don't count as a
// difference.
bool TCustomImageList::Equals(TCustomImageList* Other) const {
  if (!Other || Other->FWidth != FWidth || Other->FHeight != FHeight || Other->GetCount() != GetCount()) return false;
  for (std::size_t i = 0; i < FImages.size(); ++i)
    if (FImages[i].pixels != Other->FImages[i].pixels) return false;
  return true;
}

void TCustomImageList::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  bool hasData = GetCount() > 0;
  // With an ancestor the data is written only when it differs. An emptied list whose ancestor has
  // images therefore still writes a block with count 0.
  if (auto* ancestor = dynamic_cast<TCustomImageList*>(Filer->GetAncestor())) hasData = !Equals(ancestor);
  Filer->DefineBinaryProperty(
      u"Bitmap", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); }, hasData);
}

// The header takes 20 bytes, so one 16 by 16 image makes 20 + 1024 = 1044 bytes. Overlay
// registrations are not stored.
void TCustomImageList::WriteData(TStream* Stream) {
  Stream->WriteBuffer(kDataMagic, sizeof kDataMagic);
  Put32(Stream, static_cast<std::uint32_t>(GetCount()));
  Put32(Stream, static_cast<std::uint32_t>(FWidth));
  Put32(Stream, static_cast<std::uint32_t>(FHeight));
  Put32(Stream, (FMasked ? kFlagMasked : 0) | (FColorDepth == cd32Bit ? kFlagAlpha : 0));
  for (const TSurface& s : FImages)
    Stream->WriteBuffer(s.pixels.data(), static_cast<Integer>(s.pixels.size() * sizeof(std::uint32_t)));
}

void TCustomImageList::ReadData(TStream* Stream) {
  char magic[4];
  Stream->ReadBuffer(magic, sizeof magic);
  if (std::memcmp(magic, kDataMagic, sizeof magic) != 0) throw EInvalidGraphic(SInvalidImageListData);
  // The reads run from left to right and must match the order in WriteData.
  const std::uint32_t count = Get32(Stream), w = Get32(Stream), h = Get32(Stream), flags = Get32(Stream);
  const Int64 rest = Stream->GetSize() - Stream->GetPosition();
  // Checked in this order so that no product can overflow.
  if (w == 0 || h == 0 || w > kMaxStripWidth || h > kMaxStripWidth || static_cast<Int64>(count) * w > kMaxStripWidth ||
      static_cast<Int64>(count) * w * h * 4 > rest)
    throw EInvalidGraphic(SInvalidImageListData);
  // Images are collected locally, so a read that throws leaves the list as it was.
  std::vector<TSurface> images;
  for (std::uint32_t i = 0; i < count; ++i) {
    TSurface s(static_cast<int>(w), static_cast<int>(h), 0);
    Stream->ReadBuffer(s.pixels.data(), static_cast<Integer>(s.pixels.size() * sizeof(std::uint32_t)));
    images.push_back(std::move(s));
  }
  BeginUpdate();
  FWidth = static_cast<int>(w);
  FHeight = static_cast<int>(h);
  FMasked = (flags & kFlagMasked) != 0;
  // Without the flag the current depth stays. The field is set directly, as SetColorDepth would
  // clear the list and report a change.
  if ((flags & kFlagAlpha) != 0) FColorDepth = cd32Bit;
  FImages = std::move(images);
  // The old overlay numbers referred to the images just replaced.
  std::fill(std::begin(FOverlays), std::end(FOverlays), -1);
  FChanged = true;
  EndUpdate();
}
