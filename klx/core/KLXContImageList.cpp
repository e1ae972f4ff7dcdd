// KLX image lists (of strips and of whole bitmaps) and the routines through
// which controls reach any image list.
#include "klx/core/KLXCont.h"
#include "klx/core/KLXImageList.h"
#include "klx/core/KLXGraphInternal.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/UnitRegistry.h"

namespace {
// Gives controls one way to draw and query images, whichever kind of list holds them. A shared
// base keeps the entries in FItems, which calls back into BeginUpdate, EndUpdate and Change, so
// that changes to entries and to the list are reported along one path. Two descendants fix the
// entry class and answer the same queries, one by image number within a strip, the other by whole
// bitmap. The free routines at the end test the dynamic type: these lists take a list index and an
// image index, while a platform list uses at most the image index.
constexpr char16_t kIndexTooBig[] = u"Listenindex überschreitet das Maximum (%d)";
// Answer of the color queries for an index at or past the end of the list; as a TColor it has the
// same value as white.
constexpr TColor kNoColor = 0xFFFFFF;
constexpr Integer kLowWord = 0xFFFF;
}  // namespace

// ---- TKLXCustomImageList --------------------------------------------------------------------

ORV_CLASS_IMPL(TKLXCustomImageList, TCustomImageList)

TKLXCustomImageList::TKLXCustomImageList(TComponent* AOwner, TClass itemClass, BYTE kind)
    : TCustomImageList(AOwner),
      FItems(this, itemClass, kind,
             {[this] { BeginUpdate(); }, [this](bool announce) { EndUpdate(announce); }, [this] { Change(); }}) {}

TKLXCustomImageList::~TKLXCustomImageList() = default;

TKLXPackageID TKLXCustomImageList::getKLXPackage() { return KLXCorePackage; }

long TKLXCustomImageList::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXComponent)) return S_OK;
  return TCustomImageList::QueryInterface(iid, obj);
}

// Updates nest: with the count at 2, the first call lowers it to 1 and stays silent, the second
// reaches 0 and announces if aValue is true. The count never drops below zero here, and a call
// with no update open still announces when asked to.
void TKLXCustomImageList::EndUpdate(bool aValue) {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0 && aValue) Change();
}

// A change made while an update is open is dropped, not queued, so the closing EndUpdate(true) is
// what reports it. Nothing is reported during destruction, when listeners could still reach into a
// half-destroyed list.
void TKLXCustomImageList::Change() {
  if (FUpdateCount > 0 || ComponentState().Contains(csDestroying)) return;
  TCustomImageList::Change();
}

void TKLXCustomImageList::Notification(TComponent* component, TOperation operation) {
  TCustomImageList::Notification(component, operation);
  // A removed component is about to become a dangling pointer, so the entries are told of it;
  // insertions need no action.
  if (operation == opRemove) FItems.Forget(component);
}

void TKLXCustomImageList::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TKLXCustomImageList*>(source);
  // Entries are taken over when this list's class is the source's class or descends from it, which
  // keeps strips and whole bitmaps apart. Any other source goes to the platform's Assign.
  if (other && ClassType()->InheritsFrom(other->ClassType())) {
    FDefaultCompressed = other->FDefaultCompressed;
    FItems.AssignItems(other->FItems);
    return;
  }
  TCustomImageList::Assign(source);
}

void TKLXCustomImageList::DefineProperties(TFiler* filer) {
  // The platform list's own image data is not stored; only the design position.
  TComponent::DefineProperties(filer);
  // Without an ancestor the comparison is made against 0, so a half that is zero is then not
  // stored.
  Integer ancestor = 0;
  if (auto* a = dynamic_cast<TComponent*>(filer->GetAncestor())) ancestor = a->GetDesignInfo();
  const Integer info = GetDesignInfo();
  // The design position packs two 16-bit halves into one integer, Left low and Top high. For Left
  // 100 and Top 50 the value is 3276900; shift 0 gives 100 and shift 16 gives 50.
  auto half = [](Integer v, int shift) { return (v >> shift) & kLowWord; };
  auto define = [&](const char16_t* name, int shift) {
    filer->DefineProperty(
        name,
        [this, shift](TReader* r) {
          // The mask keeps a negative or oversized number from spilling into the other half, which
          // the next line must leave as it is because Left and Top arrive separately.
          const Integer v = r->ReadInteger() & kLowWord;
          SetDesignInfo((GetDesignInfo() & ~(kLowWord << shift)) | (v << shift));
        },
        [this, shift, half](TWriter* w) { w->WriteInteger(half(GetDesignInfo(), shift)); },
        half(info, shift) != half(ancestor, shift));
  };
  define(u"Left", 0);
  define(u"Top", 16);
}

void TKLXCustomImageList::SetFilePrefix(TKLXPathPrefix value) {
  if (klx::detail::StoreChanged(FFilePrefix, value)) Change();
}

void TKLXCustomImageList::SetSource(TKLXContainerSource value) {
  if (value == FSource) return;
  // Entries free their data before FSource changes, while the list still reports the old source.
  // During loading this is skipped, so reading the property cannot discard data the form has
  // already supplied.
  if (!ComponentState().Contains(csLoading))
    for (int i = 0; i < FItems.Count(); ++i) FItems.Get(i)->FreeData();
  FSource = value;
  Change();
}

// An unchanged value returns before the range test. With 3 entries, 2 is accepted and 3 raises,
// leaving FIndex as it was. No change is announced, since the contents stay the same.
void TKLXCustomImageList::SetIndex(int value) {
  if (value == FIndex) return;
  if (value >= GetCount()) throw EInvalidGraphicOperation(Format(kIndexTooBig, {value}));
  FIndex = value;
}

// ---- TKLXImageList ------------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TKLXImageList, TKLXCustomImageList) {
  p.Str("About", &TKLXImageList::GetAbout, &TKLXImageList::SetAbout)
      .Bool("DefaultCompressed", &TKLXImageList::GetDefaultCompressed, &TKLXImageList::SetDefaultCompressed, false)
      .Enum("DefaultPixelFormat", &TKLXImageList::GetDefaultPixelFormat, &TKLXImageList::SetDefaultPixelFormat,
            spfDefault)
      .Event("OnChange", &TKLXImageList::GetOnChange, &TKLXImageList::SetOnChange);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXImageListClass, UnitLevel::KlxCore, 5, [] { RegisterClass(TKLXImageList::StaticClass()); },
         [] { UnRegisterClass(TKLXImageList::StaticClass()); });

// The entry class named here is what the cast in Strip relies on, so the two must be changed
// together.
TKLXImageList::TKLXImageList(TComponent* AOwner)
    : TKLXCustomImageList(AOwner, TKLXImageListItem::StaticClass(), KLXImageListKind) {}

TKLXImageListItem* TKLXImageList::Strip(int index) const {
  return static_cast<TKLXImageListItem*>(GetListItem(index));
}

TKLXImageListItem* TKLXImageList::GetItem() const { return Strip(GetIndex()); }

void TKLXImageList::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TKLXImageList*>(source);
  if (!other) {
    TKLXCustomImageList::Assign(source);
    return;
  }
  // Without this test, assigning a list to itself would clear the source before it is copied.
  if (other == this) return;
  // Clearing, adding and the property changes are bracketed so that listeners hear of one change
  // at the end instead of seeing the half-filled list.
  BeginUpdate();
  try {
    Clear();
    AddList(const_cast<TKLXImageList*>(other));
    SetDefaultCompressed(other->GetDefaultCompressed());
    SetDefaultPixelFormat(other->GetDefaultPixelFormat());
    ResetIndex();
  } catch (...) {
    // The update must be closed on failure too, or the list would stay silent from then on. It
    // announces here as well, because the old entries may already be gone.
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

TCanvas* TKLXImageList::BmpCanvas(int index) { return Strip(index)->GetImageBitmap()->GetCanvas(); }

TRect TKLXImageList::ItemRect(int index, int item) { return Strip(index)->GetImageRect(item); }

// The value of tp selects the measure: 0 is the width, 1 the height, and any other value gives 0,
// as does an index past the end.
int TKLXImageList::Dimensions(int index, BYTE tp) {
  if (index >= GetCount()) return 0;
  switch (tp) {
    case 0: return Strip(index)->GetWidth();
    case 1: return Strip(index)->GetHeight();
    default: return 0;
  }
}

// Past the end the answer is -1, which keeps a missing strip distinct from one that holds no
// images.
int TKLXImageList::ItemCount(int index) { return index >= GetCount() ? -1 : Strip(index)->GetCount(); }

bool TKLXImageList::IsValidItem(int index, int item) {
  // The index is tested first so that Strip is not asked for an entry past the end.
  return index < GetCount() && item >= 0 && item < Strip(index)->GetCount();
}

// A null target is ignored, but the index goes to Strip untested; callers that are unsure ask
// IsValidItem first.
void TKLXImageList::GetBitmapItem(int index, int item, TBitmap* tb) {
  if (tb) Strip(index)->GetBitmap(item, tb);
}

bool TKLXImageList::Masked(int index) { return Strip(index)->GetMasked(); }

HPALETTE TKLXImageList::Palette(int index) {
  return index >= GetCount() ? nullptr : Strip(index)->GetImageBitmap()->GetPalette();
}

TColor TKLXImageList::TransparentColor(int index, int item) {
  return index >= GetCount() ? kNoColor : Strip(index)->TransparentColor(item);
}

TColor TKLXImageList::GetColorAtPoint(const TPoint& aPoint, int index, int item) {
  return index >= GetCount() ? kNoColor : Strip(index)->GetColorAtPoint(aPoint, item);
}

// In the drawing methods listIndex picks the strip and index the image within it; in the queries
// above, the same pair is called index and item.
void TKLXImageList::Draw(TCanvas* canvas, int x, int y, int listIndex, int index) {
  Strip(listIndex)->Draw(canvas, x, y, index);
}

TRect TKLXImageList::DrawExt(TCanvas* canvas, const TRect& target, WORD flags, int listIndex, int index) {
  return Strip(listIndex)->DrawExt(canvas, target, flags, index);
}

void TKLXImageList::ClipDraw(TCanvas* canvas, const TRect& target, WORD flags, Integer pos, TColor transColor,
                             int listIndex, int index) {
  Strip(listIndex)->ClipDraw(canvas, target, flags, pos, transColor, index);
}

// ---- TKLXBitmapList --------------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TKLXBitmapList, TKLXCustomImageList) {
  p.Str("About", &TKLXBitmapList::GetAbout, &TKLXBitmapList::SetAbout)
      .Bool("DefaultCompressed", &TKLXBitmapList::GetDefaultCompressed, &TKLXBitmapList::SetDefaultCompressed, false)
      .Enum("DefaultPixelFormat", &TKLXBitmapList::GetDefaultPixelFormat, &TKLXBitmapList::SetDefaultPixelFormat,
            spfDefault)
      .Event("OnChange", &TKLXBitmapList::GetOnChange, &TKLXBitmapList::SetOnChange);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXBitmapListClass, UnitLevel::KlxCore, 5, [] { RegisterClass(TKLXBitmapList::StaticClass()); },
         [] { UnRegisterClass(TKLXBitmapList::StaticClass()); });

TKLXBitmapList::TKLXBitmapList(TComponent* AOwner)
    : TKLXCustomImageList(AOwner, TKLXBitmapListItem::StaticClass(), KLXBitmapListKind) {}

// The cast holds because the constructor names TKLXBitmapListItem as the entry class.
TKLXBitmapListItem* TKLXBitmapList::Entry(int index) const {
  return static_cast<TKLXBitmapListItem*>(GetListItem(index));
}

TBitmap* TKLXBitmapList::GetItem() const { return Entry(GetIndex())->GetBitmap(); }

TCanvas* TKLXBitmapList::BmpCanvas(int index) { return Entry(index)->GetBitmap()->GetCanvas(); }

// The image number is ignored, here and in the methods below, because an entry is a single image.
// A bitmap of 32 by 16 gives {0, 0, 32, 16}.
TRect TKLXBitmapList::ItemRect(int index, int) {
  TBitmap* bmp = Entry(index)->GetBitmap();
  return TRect{0, 0, bmp->GetWidth(), bmp->GetHeight()};
}

int TKLXBitmapList::Dimensions(int index, BYTE tp) {
  if (index >= GetCount()) return 0;
  TBitmap* bmp = Entry(index)->GetBitmap();
  return tp == 0 ? bmp->GetWidth() : tp == 1 ? bmp->GetHeight() : 0;
}

// An entry counts as one image once it has a bitmap and as none while empty. Past the end the
// answer is 0, where the strip list gives -1.
int TKLXBitmapList::ItemCount(int index) {
  if (index >= GetCount()) return 0;
  return Entry(index)->GetEmpty() ? 0 : 1;
}

bool TKLXBitmapList::IsValidItem(int index, int) { return index < GetCount() && !Entry(index)->GetEmpty(); }

// The content is assigned into the caller's own bitmap object, which stays the caller's to free.
void TKLXBitmapList::GetBitmapItem(int index, int, TBitmap* tb) {
  if (tb) tb->Assign(Entry(index)->GetBitmap());
}

HPALETTE TKLXBitmapList::Palette(int index) {
  return index >= GetCount() ? nullptr : Entry(index)->GetBitmap()->GetPalette();
}

TColor TKLXBitmapList::TransparentColor(int index, int) {
  return index >= GetCount() ? kNoColor : Entry(index)->GetBitmap()->GetTransparentColor();
}

TColor TKLXBitmapList::GetColorAtPoint(const TPoint& aPoint, int index, int) {
  return index >= GetCount() ? kNoColor : Entry(index)->GetBitmap()->GetCanvas()->GetPixel(aPoint.x, aPoint.y);
}

void TKLXBitmapList::Draw(TCanvas* canvas, int x, int y, int listIndex, int) {
  TBitmap* bmp = Entry(listIndex)->GetBitmap();
  TRect out{0, 0, 0, 0};
  // The target is exactly the size of the bitmap: 32 by 16 drawn at (10, 20) fills {10, 20, 42,
  // 36}. The resulting rectangle is of no interest here and is dropped.
  KLXDrawBitmapExt(canvas, TRect{x, y, x + bmp->GetWidth(), y + bmp->GetHeight()}, bmp, out, 0, 0);
}

TRect TKLXBitmapList::DrawExt(TCanvas* canvas, const TRect& target, WORD flags, int listIndex, int) {
  TBitmap* bmp = Entry(listIndex)->GetBitmap();
  TRect out{0, 0, 0, 0};
  // Unlike Draw, this passes the bitmap's own transparent color and the caller's flags, and hands
  // back the rectangle that the routine stored in out.
  KLXDrawBitmapExt(canvas, target, bmp, out, bmp->GetTransparentColor(), flags);
  return out;
}

void TKLXBitmapList::ClipDraw(TCanvas* canvas, const TRect& target, WORD flags, Integer pos, TColor transColor,
                              int listIndex, int) {
  // The parameter order differs from this method's own: flags and transColor change places around
  // pos.
  KLXClipDrawBitmap(canvas, target, Entry(listIndex)->GetBitmap(), transColor, pos, flags);
}

// ---- routines ----------------------------------------------------------------------------------------

void KLXImageListClipDraw(TCanvas* canvas, const TRect& rect, WORD flags, Integer pos, TColor transColor,
                          TCustomImageList* imageList, int listIndex, int imageIndex) {
  if (!imageList) return;
  if (auto* klx = dynamic_cast<TKLXCustomImageList*>(imageList)) {
    klx->ClipDraw(canvas, rect, flags, pos, transColor, listIndex, imageIndex);
    return;
  }
  // A platform list has no entries above its images, so listIndex is ignored and the image index
  // is range-checked here. The branch above leaves index checks to the list.
  if (imageIndex < 0 || imageIndex >= imageList->GetCount()) return;
  TBitmap bmp;
  imageList->GetBitmap(imageIndex, &bmp);
  KLXClipDrawBitmap(canvas, rect, &bmp, transColor, pos, flags);
}

HPALETTE KLXImageListPalette(TCustomImageList* imageList, int listIndex) {
  // The cast yields null both for a null list and for a platform list, so one test covers the two
  // cases.
  auto* klx = dynamic_cast<TKLXCustomImageList*>(imageList);
  return klx ? klx->Palette(listIndex) : nullptr;
}

bool KLXImageListValidItem(TCustomImageList* imageList, int listIndex, int imageIndex) {
  if (!imageList) return false;
  if (auto* klx = dynamic_cast<TKLXCustomImageList*>(imageList)) return klx->IsValidItem(listIndex, imageIndex);
  return imageIndex >= 0 && imageIndex < imageList->GetCount();
}

void GetImageListBitmap(TCustomImageList* imageList, int listIndex, int imageIndex, TBitmap* bitmap) {
  if (!imageList || !bitmap) return;
  if (auto* klx = dynamic_cast<TKLXCustomImageList*>(imageList))
    klx->GetBitmapItem(listIndex, imageIndex, bitmap);
  else
    imageList->GetBitmap(imageIndex, bitmap);
}

int KLXImageListWidth(TCustomImageList* imageList, int listIndex) {
  if (!imageList) return 0;
  if (auto* klx = dynamic_cast<TKLXCustomImageList*>(imageList)) return klx->Dimensions(listIndex, 0);
  // Images in a platform list share one size, so no index is needed.
  return imageList->GetWidth();
}

int KLXImageListHeight(TCustomImageList* imageList, int listIndex) {
  if (!imageList) return 0;
  if (auto* klx = dynamic_cast<TKLXCustomImageList*>(imageList)) return klx->Dimensions(listIndex, 1);
  return imageList->GetHeight();
}

int KLXImageListCount(TCustomImageList* imageList, int listIndex) {
  if (!imageList) return 0;
  // Strips must be tested before the common base, which would match them too. With 3 strips, the
  // second holding 8 images, listIndex -1 gives 3, 1 gives 8 and 3 gives -1. A bitmap list ignores
  // listIndex and gives its number of entries.
  if (auto* strips = dynamic_cast<TKLXImageList*>(imageList))
    return listIndex == -1 ? strips->GetCount() : strips->ItemCount(listIndex);
  if (auto* klx = dynamic_cast<TKLXCustomImageList*>(imageList)) return klx->GetCount();
  return imageList->GetCount();
}

bool IsGlobalContainerList(TCustomImageList* imageList) {
  TKLXContainer* global = KLXGlobalContainer();
  if (!imageList || !global) return false;
  // Compares identity, not content: a copy of a global list does not count as global.
  return imageList == global->GetBitmapList() || imageList == global->GetImageList();
}
