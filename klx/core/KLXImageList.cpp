// TKLXImageListItem: the image strip.
#include "klx/core/KLXImageList.h"

#include <algorithm>

#include "platform/classes/Filer.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/rtl/SysUtilsFormat.h"

// Keeps equally sized images in one wide bitmap and edits, draws and stores them cell by cell.
// FInfo holds one offset per image and so gives the count, FUsed is the width taken by images, and
// the bitmap may be wider to leave room for growth. Adding and inserting check the size, take a
// cell from AppendCell, move pixels with ShiftCells and paint through Replace; drawing and reading
// find their cell with GetImageRect. A new cell size empties the strip. Streaming writes the sizes
// before the pixels, because ReadImages checks the bitmaps against them.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXImageListItem, TKLXListItem) {
  p.Int("AllocBy", &TKLXImageListItem::GetAllocBy, &TKLXImageListItem::SetAllocBy, 4)
      .Str("Description", &TKLXImageListItem::GetDescription, &TKLXImageListItem::SetDescription)
      .Bool("Masked", &TKLXImageListItem::GetMasked, &TKLXImageListItem::SetMasked, false)
      .Int("Height", &TKLXImageListItem::GetHeight, &TKLXImageListItem::SetHeight, 16)
      .Int("Width", &TKLXImageListItem::GetWidth, &TKLXImageListItem::SetWidth, 16);
}

namespace {

constexpr char16_t kBadSize[] = u"Ungültige Bildgröße";
constexpr char16_t kTooMany[] = u"Zu viele Bilder";
constexpr char16_t kCannotOpen[] = u"Datei %s kann nicht geöffnet werden";
// The one record of a strip file starts after the marker, the count and one offset.
constexpr Integer kStripRecordOffset = 17;
constexpr int kMaskColors = 2;

[[noreturn]] void Corrupt() { throw EReadError(u"Stream read error"); }

std::unique_ptr<TBitmap> NewStripBitmap(int height) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetSize(0, height);
  return bmp;
}

void FillBlack(TBitmap* bmp, int x, int width) {
  if (width > 0) PatBlt(bmp->GetCanvas()->GetHandle(), x, 0, width, bmp->GetHeight(), BLACKNESS);
}

}  // namespace

TKLXImageListItem::TKLXImageListItem(TComponent* AOwner) : TKLXListItem(AOwner) { Setup(16, 16); }

TKLXImageListItem::TKLXImageListItem(int aWidth, int aHeight) : TKLXListItem(nullptr) {
  // Checked before Setup: CheckSize and ReadImages divide by the cell width, so 0 must not get in.
  if (aWidth <= 0 || aHeight <= 0) throw EInvalidGraphicOperation(kBadSize);
  Setup(aWidth, aHeight);
}

TKLXImageListItem::~TKLXImageListItem() = default;

void TKLXImageListItem::Setup(int width, int height) {
  FWidth = width;
  FHeight = height;
  FImage = NewStripBitmap(height);
  FMask = NewStripBitmap(height);
  FUsed = 0;
  FInfo.clear();
}

// ---- sizes ---------------------------------------------------------------------------------

void TKLXImageListItem::SetAllocBy(int value) {
  // AppendCell grows the bitmap by this many cells; 0 or less would give it no room and is
  // ignored.
  if (value > 0) FAllocBy = value;
}

void TKLXImageListItem::SetWidth(int value) {
  if (value == FWidth || value <= 0) return;
  FWidth = value;
  Clear();
  Change();
}

void TKLXImageListItem::SetHeight(int value) {
  if (value == FHeight || value <= 0) return;
  // Set before Clear, which creates the empty bitmaps with FHeight.
  FHeight = value;
  Clear();
  Change();
}

void TKLXImageListItem::SetMasked(bool value) {
  if (value == FMasked) return;
  FMasked = value;
  if (!value) {
    // The mask is lost for good: switching Masked on again starts with all images opaque.
    FMask = NewStripBitmap(FHeight);
  } else {
    FMask->SetMonochrome(true);
    FMask->SetSize(FImage->GetWidth(), FHeight);
    // The images so far stay fully visible.
    FillBlack(FMask.get(), 0, FMask->GetWidth());
  }
  RebuildInfo(GetCount());
  Change();
}

// Derives the offsets from the cell width: three images of 16 pixels start at 0, 16 and 32. The
// strip limit of 32768 keeps them within 16 bits, as the last cell starts at 32767 or below.
void TKLXImageListItem::RebuildInfo(int count) {
  FInfo.resize(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) FInfo[n] = static_cast<std::int16_t>(n * FWidth);
}

// The platform bitmap forgets its height while it is 0 pixels wide, so the
// strip sets both.
void TKLXImageListItem::SetStripWidth(int width) {
  FImage->SetSize(width, FHeight);
  if (FMasked) FMask->SetSize(width, FHeight);
}

// Any multiple of the cell width passes: with cells of 16 by 16, a bitmap of 48 by 16 is accepted,
// while 40 by 16 raises.
bool TKLXImageListItem::CheckSize(TBitmap* bitmap) const {
  if (!bitmap) return false;
  if (bitmap->GetHeight() != FHeight || bitmap->GetWidth() <= 0 || bitmap->GetWidth() % FWidth != 0)
    throw EInvalidGraphicOperation(kBadSize);
  return true;
}

// A nil image answers false, a nil mask is fine, and without Masked the mask is not looked at.
bool TKLXImageListItem::CheckImages(TBitmap* image, TBitmap* mask) const {
  if (!CheckSize(image)) return false;
  return !(FMasked && mask && !CheckSize(mask));
}

// Grows in steps of FAllocBy cells: with width 16 and FAllocBy 4 the first image widens the bitmap
// from 0 to 64, the next three fit, and the fifth widens it to 128. The new cell's pixels are left
// to the caller.
int TKLXImageListItem::AppendCell() {
  const int used = FUsed + FWidth;
  if (FImage->GetWidth() < used) {
    const int width = FImage->GetWidth() + FAllocBy * FWidth;
    // Raised before FUsed and FInfo change, so a refused image leaves the strip as it was.
    if (width > MaxStripWidth) throw EInvalidGraphicOperation(kTooMany);
    SetStripWidth(width);
  }
  FUsed = used;
  FInfo.push_back(static_cast<std::int16_t>(GetCount() * FWidth));
  return GetCount() - 1;
}

// ---- pixels ----------------------------------------------------------------------------------

void TKLXImageListItem::CopyCell(TBitmap* source, int sourceX, TBitmap* dest, int destX, int width) {
  if (width <= 0) return;
  BitBlt(dest->GetCanvas()->GetHandle(), destX, 0, width, FHeight, source->GetCanvas()->GetHandle(), sourceX, 0,
         SRCCOPY);
}

void TKLXImageListItem::ShiftCells(int from, int to, int width) {
  if (width <= 0) return;
  // Through a copy: source and destination overlap.
  for (TBitmap* bmp : {FImage.get(), FMasked ? FMask.get() : nullptr}) {
    if (!bmp) continue;
    TBitmap part;
    // The copy of a monochrome mask stays monochrome, so no colour conversion touches its bits on
    // the way out and back.
    if (bmp->GetMonochrome()) part.SetMonochrome(true);
    part.SetSize(width, FHeight);
    BitBlt(part.GetCanvas()->GetHandle(), 0, 0, width, FHeight, bmp->GetCanvas()->GetHandle(), from, 0, SRCCOPY);
    BitBlt(bmp->GetCanvas()->GetHandle(), to, 0, width, FHeight, part.GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
  }
}

TRect TKLXImageListItem::GetImageRect(int index) const {
  // Replace, GetBitmap and the drawing methods rely on this bounds check. With width 16, index 2
  // gives the columns from 32 up to, but not including, 48.
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", {index}));
  const int x = FInfo[static_cast<std::size_t>(index)];
  return TRect{x, 0, x + FWidth, FHeight};
}

TColor TKLXImageListItem::TransparentColor(int index) {
  // The bottom left pixel of the cell names the colour that counts as transparent.
  return FImage->GetCanvas()->GetPixel(GetImageRect(index).left, FHeight - 1);
}

TColor TKLXImageListItem::GetColorAtPoint(const TPoint& aPoint, int index) {
  // The point counts from the cell's corner: (3, 5) in image 2 of width 16 reads column 35, row 5.
  return FImage->GetCanvas()->GetPixel(aPoint.x + GetImageRect(index).left, aPoint.y);
}

void TKLXImageListItem::GetBitmap(int index, TBitmap* image) {
  if (!image) return;
  const TRect cell = GetImageRect(index);
  image->SetSize(FWidth, FHeight);
  CopyCell(FImage.get(), cell.left, image, 0, FWidth);
}

void TKLXImageListItem::GetMaskBitmap(int index, TBitmap* maskBmp) {
  if (!FMasked || !maskBmp) return;
  const TRect cell = GetImageRect(index);
  maskBmp->SetMonochrome(true);
  maskBmp->SetSize(FWidth, FHeight);
  CopyCell(FMask.get(), cell.left, maskBmp, 0, FWidth);
}

// ---- adding and changing ------------------------------------------------------------------------

int TKLXImageListItem::Add(TBitmap* image, TBitmap* mask) {
  if (!image && !mask) return AppendCell();
  // Checked first, so a bitmap of the wrong size raises before a cell exists for it.
  if (!CheckImages(image, mask)) return -1;
  const int index = AppendCell();
  Replace(index, image, mask);
  return index;
}

int TKLXImageListItem::AddMasked(TBitmap* image, TColor maskColor) {
  if (!CheckSize(image)) return -1;
  const int index = AppendCell();
  ReplaceMasked(index, image, maskColor);
  return index;
}

void TKLXImageListItem::Replace(int index, TBitmap* image, TBitmap* mask) {
  if (!CheckImages(image, mask)) return;
  const int x = GetImageRect(index).left;
  CopyCell(image, 0, FImage.get(), x, FWidth);
  if (FMasked) {
    if (mask) {
      FMask->SetMonochrome(true);
      CopyCell(mask, 0, FMask.get(), x, FWidth);
    } else {
      // Without a mask the cell becomes opaque, whatever its old mask said.
      FillBlack(FMask.get(), x, FWidth);
    }
  }
  Change();
}

// Only a masked strip uses maskColor, to split the image into the picture and the mask that
// Replace stores.
void TKLXImageListItem::ReplaceMasked(int index, TBitmap* image, TColor maskColor) {
  if (!CheckSize(image)) return;
  if (!FMasked) {
    Replace(index, image, nullptr);
    return;
  }
  TBitmap split, mask;
  KLXSplitBitmapMask(image, &mask, &split, maskColor);
  Replace(index, &split, &mask);
}

void TKLXImageListItem::Insert(int index, TBitmap* image, TBitmap* mask) {
  if (index >= GetCount()) {
    Add(image, mask);
    return;
  }
  if (index < 0) throw EListError(Format(u"List index out of bounds (%d)", {index}));
  if (!CheckImages(image, mask)) return;
  AppendCell();
  const int x = index * FWidth;
  // Opens the gap at index. With three images of 16 and index 1, AppendCell has raised FUsed to 64
  // and x is 16, so 64 - 16 - 16 = 32 pixels, the two images behind the gap, move from column 16
  // to 32.
  ShiftCells(x, x + FWidth, FUsed - FWidth - x);
  RebuildInfo(GetCount());
  Replace(index, image, mask);
}

void TKLXImageListItem::InsertMasked(int index, TBitmap* image, TColor maskColor) {
  if (!CheckSize(image)) return;
  if (!FMasked) {
    Insert(index, image, nullptr);
    return;
  }
  TBitmap split, mask;
  KLXSplitBitmapMask(image, &mask, &split, maskColor);
  Insert(index, &split, &mask);
}

void TKLXImageListItem::AddImages(TKLXImageListItem* value) {
  if (!value) return;
  if (value->FWidth != FWidth || value->FHeight != FHeight) throw EInvalidGraphicOperation(kBadSize);
  if (value->GetEmpty()) return;
  const int adding = value->GetCount() * FWidth;
  const int used = FUsed + adding;
  // Checked ahead of BeginUpdate, so that this exception cannot leave an update open.
  if (used > MaxStripWidth) throw EInvalidGraphicOperation(kTooMany);
  const int count = value->GetCount();
  BeginUpdate();
  if (FImage->GetWidth() < used) SetStripWidth(used);
  // One copy takes all images, even when value is this strip: the source ends at FUsed, where the
  // target begins.
  CopyCell(value->FImage.get(), 0, FImage.get(), FUsed, adding);
  if (FMasked && value->FMasked)
    CopyCell(value->FMask.get(), 0, FMask.get(), FUsed, adding);
  else if (FMasked)
    FillBlack(FMask.get(), FUsed, adding);
  FUsed = used;
  RebuildInfo(GetCount() + count);
  EndUpdate(true);
}

void TKLXImageListItem::InsertImages(int index, TKLXImageListItem* value) {
  if (!value) return;
  if (value->FWidth != FWidth || value->FHeight != FHeight) throw EInvalidGraphicOperation(kBadSize);
  if (value->GetEmpty()) return;
  // Inserting a strip into itself reads from a copy.
  std::unique_ptr<TKLXImageListItem> copy;
  if (value == this) {
    copy = std::make_unique<TKLXImageListItem>(FWidth, FHeight);
    copy->Assign(this);
    value = copy.get();
  }
  BeginUpdate();
  try {
    // Last image first, each at the same index: A, B, C put in at index 1 of a strip with two
    // images go in as C, B, A, and each pushes the earlier ones right, so they end up in order.
    for (int i = value->GetCount() - 1; i >= 0; --i) {
      TBitmap image;
      value->GetBitmap(i, &image);
      if (FMasked && value->FMasked) {
        TBitmap mask;
        value->GetMaskBitmap(i, &mask);
        Insert(index, &image, &mask);
      } else if (FMasked) {
        // The source has no mask, so the bottom left pixel of each image gives its transparent
        // colour.
        InsertMasked(index, &image, value->TransparentColor(i));
      } else {
        Insert(index, &image, nullptr);
      }
    }
  } catch (...) {
    // EndUpdate has to match BeginUpdate on this way out too; images inserted before the failure
    // stay.
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

void TKLXImageListItem::Delete(int index) {
  if (index < 0 || index >= GetCount()) return;
  // A full strip gets room for the move, as long as that stays within the limit.
  if (FImage->GetWidth() == FUsed && FUsed + FAllocBy * FWidth <= MaxStripWidth)
    SetStripWidth(FUsed + FAllocBy * FWidth);
  FUsed -= FWidth;
  const int x = index * FWidth;
  // Closes the gap: of four images of 16, deleting index 1 leaves FUsed at 48 and x at 16, so 32
  // pixels move from column 32 to 16. The bitmap is not narrowed.
  ShiftCells(x + FWidth, x, FUsed - x);
  FInfo.erase(FInfo.begin() + index);
  for (std::size_t n = index; n < FInfo.size(); ++n) FInfo[n] = static_cast<std::int16_t>(FInfo[n] - FWidth);
  Change();
}

void TKLXImageListItem::Move(int oldIndex, int newIndex) {
  if (oldIndex == newIndex) return;
  TBitmap image, mask;
  // Copied before Delete overwrites the cell; a bad oldIndex raises here, with the strip still
  // unchanged.
  GetBitmap(oldIndex, &image);
  if (FMasked) GetMaskBitmap(oldIndex, &mask);
  BeginUpdate();
  try {
    Delete(oldIndex);
    // newIndex counts after the removal: in A, B, C, D, moving 0 to 2 gives B, C, A, D.
    Insert(newIndex, &image, FMasked ? &mask : nullptr);
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// Puts fresh bitmaps in place of the old ones, so pointers taken earlier from GetImageBitmap or
// GetImageMaskBitmap are no longer valid. Cell size and Masked stay.
void TKLXImageListItem::Clear() {
  BeginUpdate();
  FImage = NewStripBitmap(FHeight);
  FMask = NewStripBitmap(FHeight);
  if (FMasked) FMask->SetMonochrome(true);
  FUsed = 0;
  FInfo.clear();
  EndUpdate(false);
}

void TKLXImageListItem::Assign(const TPersistent* source) {
  const auto* strip = dynamic_cast<const TKLXImageListItem*>(source);
  if (!strip) {
    TKLXListItem::Assign(source);
    return;
  }
  // Going on would clear the very images that are to be copied.
  if (strip == this) return;
  AssignHeader(strip);
  FPixelFormat = strip->FPixelFormat;
  FAllocBy = strip->FAllocBy;
  FBKColor = strip->FBKColor;
  FBlendColor = strip->FBlendColor;
  FDrawingStyle = strip->FDrawingStyle;
  FHeight = strip->FHeight;
  FImageType = strip->FImageType;
  FMasked = strip->FMasked;
  FWidth = strip->FWidth;
  // The size and Masked must be set by now: Clear builds the bitmaps from them, and AddImages
  // raises when the cell sizes differ.
  Clear();
  AddImages(const_cast<TKLXImageListItem*>(strip));
}

// ---- drawing -------------------------------------------------------------------------------------

void TKLXImageListItem::Blend(TBitmap* bitmap) const {
  if (FBlendColor == clNone) return;
  TCanvas* c = bitmap->GetCanvas();
  const TColor color = ColorToRGB(FBlendColor);
  for (int j = 0; j < FHeight; ++j)
    for (int i = 0; i < FWidth; ++i) {
      // dsSelected colours every second pixel like a chessboard, the other styles three of every
      // four: in a block of 2 by 2 only the pixel with both i and j odd is left.
      const bool set = FDrawingStyle == dsSelected ? ((i ^ j) & 1) != 0 : (i % 2 == 0 || j % 2 == 0);
      if (set) c->SetPixel(i, j, color);
    }
}

void TKLXImageListItem::Draw(TCanvas* canvas, int x, int y, int index) {
  const TRect cell = GetImageRect(index);
  const TRect dest{x, y, x + FWidth, y + FHeight};
  if (!FMasked || FImageType == itMask) {
    canvas->CopyRect(dest, (FMasked ? FMask : FImage)->GetCanvas(), cell);
    return;
  }
  // The mask goes first, by AND: white keeps the target pixel, black clears it. The OR that
  // follows fills the cleared pixels with the image and leaves the others alone where the image is
  // black. The canvas gets its own copy mode back.
  auto drawMasked = [&](TCanvas* target, const TRect& to) {
    const TCopyMode old = target->GetCopyMode();
    target->SetCopyMode(cmSrcAnd);
    target->CopyRect(to, FMask->GetCanvas(), cell);
    target->SetCopyMode(cmSrcPaint);
    target->CopyRect(to, FImage->GetCanvas(), cell);
    target->SetCopyMode(old);
  };
  // Without background and blending the image can go straight on the canvas; the other cases are
  // put together in a bitmap first.
  const bool straight = FDrawingStyle == dsTransparent || (FDrawingStyle == dsNormal && FBKColor == clNone);
  if (straight) {
    drawMasked(canvas, dest);
    return;
  }
  TBitmap temp;
  temp.SetSize(FWidth, FHeight);
  const TRect local{0, 0, FWidth, FHeight};
  if (FBKColor != clNone) {
    temp.GetCanvas()->GetBrush()->SetColor(FBKColor);
    temp.GetCanvas()->FillRect(local);
  }
  drawMasked(temp.GetCanvas(), local);
  if (FDrawingStyle != dsNormal) Blend(&temp);
  canvas->CopyRect(dest, temp.GetCanvas(), local);
}

TRect TKLXImageListItem::DrawExt(TCanvas* canvas, const TRect& target, WORD flags, int index) {
  TRect out{0, 0, 0, 0};
  const TRect cell = GetImageRect(index);
  if (FMasked) {
    KLXDrawCanvasRectExt(canvas, target, FImage->GetCanvas(), out, FMask->GetCanvas(), nullptr, 0,
                         flags | KLXDrawGivenMask, cell);
  } else {
    // An unmasked image takes its own bottom left pixel as the transparent colour, while ClipDraw
    // uses the colour passed in.
    const TColor trans = static_cast<TColor>(ColorToRGB(TransparentColor(index)) | 0x02000000);
    KLXDrawCanvasRectExt(canvas, target, FImage->GetCanvas(), out, nullptr, nullptr, trans, flags, cell);
  }
  return out;
}

void TKLXImageListItem::ClipDraw(TCanvas* canvas, const TRect& target, WORD flags, Integer pos, TColor transColor,
                                 int index) {
  const TRect cell = GetImageRect(index);
  if (FMasked)
    KLXClipDrawCanvas(canvas, target, FImage->GetCanvas(), FMask->GetCanvas(), 0, pos, flags | KLXDrawGivenMask,
                      cell);
  else
    KLXClipDrawCanvas(canvas, target, FImage->GetCanvas(), nullptr, transColor, pos, flags, cell);
}

// ---- files and streams -------------------------------------------------------------------------------

bool TKLXImageListItem::LoadFromBitmap(const String& fileName, int count, bool masked) {
  TBitmap bmp;
  bmp.LoadFromFile(fileName);
  // Four images need a width divisible by 4: 64 pixels make cells of 16, 66 raise. The checks come
  // before Clear, so a refused file leaves the strip as it was.
  if (count <= 0 || bmp.GetEmpty() || bmp.GetWidth() % count != 0)
    throw Exception(Format(kCannotOpen, {fileName}) + u": " + fileName);
  if (bmp.GetWidth() > MaxStripWidth) throw EInvalidGraphicOperation(kTooMany);
  Clear();
  FHeight = bmp.GetHeight();
  FWidth = bmp.GetWidth() / count;
  FMasked = masked;
  if (masked) {
    FImage = std::make_unique<TBitmap>();
    FMask = std::make_unique<TBitmap>();
    KLXSplitBitmapMask(&bmp, FMask.get(), FImage.get(), bmp.GetTransparentColor());
  } else {
    FImage->Assign(&bmp);
    FMask = NewStripBitmap(FHeight);
  }
  FUsed = FImage->GetWidth();
  RebuildInfo(count);
  SetDescription(ExtractFileName(fileName));
  Change();
  return true;
}

BYTE TKLXImageListItem::GetItemFlags() const {
  return static_cast<BYTE>((TKLXListItem::GetItemFlags() & ~KLXItemData) | KLXPixelFormatFlag(FPixelFormat));
}

// The count stands alone for an empty strip. Otherwise the bitmap is cut to FUsed, as ReadImages
// insists on exactly count times the cell width; the live strip loses its growth room too.
void TKLXImageListItem::WriteImages(TStream* stream) {
  const int count = GetCount();
  KLXWriteInteger(stream, count);
  if (count == 0) return;
  // Growth room is not stored.
  SetStripWidth(FUsed);
  KLXWriteBitmapBlock(stream, FImage.get(), FCompressed, KLXSaveColors(FPixelFormat));
  if (FMasked) KLXWriteBitmapBlock(stream, FMask.get(), FCompressed, kMaskColors);
}

void TKLXImageListItem::ReadImages(TStream* stream) {
  Clear();
  try {
    const Integer count = KLXReadInteger(stream);
    // Dividing the limit avoids an overflow in count * FWidth: with width 16 up to 2048 images
    // pass.
    if (count < 0 || count > MaxStripWidth / FWidth) Corrupt();
    if (count == 0) return;
    KLXReadBitmapBlock(stream, FImage.get(), FCompressed);
    // The block brings its own size; if it differed, offsets computed from the count would miss
    // the pixels.
    if (FImage->GetWidth() != count * FWidth || FImage->GetHeight() != FHeight) Corrupt();
    if (FMasked) {
      KLXReadBitmapBlock(stream, FMask.get(), FCompressed);
      if (FMask->GetWidth() != FImage->GetWidth() || FMask->GetHeight() != FHeight) Corrupt();
      FMask->SetMonochrome(true);
    }
    FUsed = FImage->GetWidth();
    RebuildInfo(count);
  } catch (...) {
    Clear();
    throw;
  }
}

void TKLXImageListItem::WriteItemData(TStream* stream) {
  WriteHeader(stream);
  KLXWriteInteger(stream, FHeight);
  KLXWriteInteger(stream, FWidth);
  KLXWriteInteger(stream, FAllocBy);
  KLXWriteByte(stream, FMasked ? 1 : 0);
  WriteImages(stream);
}

void TKLXImageListItem::ReadItemData(TStream* stream) {
  FPixelFormat = KLXPixelFormatOfFlags(ReadHeader(stream));
  const Integer height = KLXReadInteger(stream);
  const Integer width = KLXReadInteger(stream);
  const Integer allocBy = KLXReadInteger(stream);
  const BYTE masked = KLXReadByte(stream);
  // Checked before the size fields take the numbers, because ReadImages divides by the width and
  // builds its bitmaps from them.
  if (height <= 0 || width <= 0 || width > MaxStripWidth || allocBy <= 0 || masked > 1) Corrupt();
  FHeight = height;
  FWidth = width;
  FAllocBy = allocBy;
  FMasked = masked != 0;
  ReadImages(stream);
}

void TKLXImageListItem::DefineProperties(TFiler* filer) {
  TKLXListItem::DefineProperties(filer);
  // Older form data kept the images alone under "Bitmap"; it is read, never written.
  filer->DefineBinaryProperty(u"Bitmap", [this](TStream* s) { ReadImages(s); }, nullptr, false);
}

void TKLXImageListItem::SaveToFile(const String& fileName) {
  TFileStream file(fileName, fmCreate);
  KLXWriteListMarker(&file, KLXImageListKind);
  KLXWriteInteger(&file, 1);
  KLXWriteInteger(&file, kStripRecordOffset);
  WriteItemData(&file);
}

void TKLXImageListItem::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  KLXReadListMarker(&file, KLXImageListKind, fileName, ClassName());
  // The count and the offset are skipped, not evaluated: the record is expected right behind them.
  KLXReadInteger(&file);
  KLXReadInteger(&file);
  ReadItemData(&file);
}
