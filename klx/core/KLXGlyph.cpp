// Button glyphs, the glyph lists and the glyph cache.
#include "klx/core/KLXGlyph.h"

#include "platform/rtl/UnitRegistry.h"

namespace {
// Keeps the source bitmap of a button glyph and turns it into per-state images only when one is
// asked for. A request folds the state onto one the glyph can supply, returns the slot already
// filled for it, or else renders the image and stores it in a masked list shared by glyphs of the
// same cell size. Changes to the bitmap, cell count or style give the cells back first, since the
// slot indexes mean nothing without the list they came from. The lists belong to one global cache,
// which is created on demand and deleted by a glyph's destructor once it holds no lists.
TKLXXGlyphCache* gCache = nullptr;

constexpr int kMaxGlyphs = 5;

int Ord(TKLXButtonState s) { return static_cast<int>(s); }
}  // namespace

// The cache is made by the first glyph and freed with the last one.
ORV_UNIT(KLXGlyph, UnitLevel::KlxCore, 130, [] { gCache = nullptr; }, [] {});

TKLXXGlyphCache* KLXGlyphCache() { return gCache; }

// ---- TKLXXGlyphList ------------------------------------------------------------------------

ORV_CLASS_IMPL(TKLXXGlyphList, TKLXImageListItem)

TKLXXGlyphList::TKLXXGlyphList(int aWidth, int aHeight) : TKLXImageListItem(aWidth, aHeight) {}

// Hands out the lowest free cell and grows the strip only when none is free. FUse runs parallel to
// the strip's cells. FUsedCells is left to the callers, which raise it after filling the cell.
int TKLXXGlyphList::TakeCell() {
  for (std::size_t i = 0; i < FUse.size(); ++i)
    if (!FUse[i]) {
      FUse[i] = true;
      return static_cast<int>(i);
    }
  const int index = TKLXImageListItem::Add(nullptr, nullptr);
  FUse.resize(static_cast<std::size_t>(index) + 1, false);
  FUse[index] = true;
  return index;
}

int TKLXXGlyphList::Add(TBitmap* image, TBitmap* mask) {
  const int index = TakeCell();
  Replace(index, image, mask);
  ++FUsedCells;
  return index;
}

int TKLXXGlyphList::AddMasked(TBitmap* image, TColor maskColor) {
  const int index = TakeCell();
  ReplaceMasked(index, image, maskColor);
  ++FUsedCells;
  return index;
}

// An index that is out of range or already free is ignored, so giving a cell back twice cannot
// lower the count twice.
void TKLXXGlyphList::Delete(int index) {
  if (index < 0 || index >= static_cast<int>(FUse.size()) || !FUse[index]) return;
  FUse[index] = false;
  --FUsedCells;
}

// ---- TKLXXGlyphCache ---------------------------------------------------------------------------

ORV_CLASS_IMPL(TKLXXGlyphCache, TObject)

TKLXXGlyphCache::~TKLXXGlyphCache() = default;

// The pointer stays valid while other lists come and go, because the vector holds owning pointers
// and moves only those. It ends when FreeList erases the list.
TKLXXGlyphList* TKLXXGlyphCache::GetList(int aWidth, int aHeight) {
  for (const auto& list : FLists)
    if (list->GetWidth() == aWidth && list->GetHeight() == aHeight) return list.get();
  auto list = std::make_unique<TKLXXGlyphList>(aWidth, aHeight);
  list->SetMasked(true);
  FLists.push_back(std::move(list));
  return FLists.back().get();
}

void TKLXXGlyphCache::FreeList(TKLXXGlyphList* aList) {
  // Other glyphs may still hold cells in a shared list, so only a list with a count of zero goes.
  if (!aList || aList->GetCount() != 0) return;
  for (auto it = FLists.begin(); it != FLists.end(); ++it)
    if (it->get() == aList) {
      FLists.erase(it);
      return;
    }
}

// ---- TKLXGlyph -------------------------------------------------------------------------------------

ORV_CLASS_IMPL(TKLXGlyph, TObject)

TKLXGlyph::TKLXGlyph() : FGlyph(new TBitmap) {
  FSlots.fill(-1);
  FGlyph->OnChange = [this](TObject* sender) { GlyphChanged(sender); };
  if (!gCache) gCache = new TKLXXGlyphCache;
}

TKLXGlyph::~TKLXGlyph() {
  // The handler is detached before the bitmap goes, so its teardown cannot call back into this
  // object. Invalidate must precede the cache test, because giving back the last cells is what can
  // empty the cache.
  FGlyph->OnChange = nullptr;
  FGlyph.reset();
  Invalidate();
  if (gCache && gCache->Empty()) {
    delete gCache;
    gCache = nullptr;
  }
}

void TKLXGlyph::Invalidate() {
  for (int& slot : FSlots) {
    if (slot != -1 && FList) FList->Delete(slot);
    slot = -1;
  }
  if (gCache) gCache->FreeList(FList);
  // FreeList may just have destroyed the list, so the pointer is dropped in either case. The next
  // request looks up a list for the cell size then in force.
  FList = nullptr;
}

void TKLXGlyph::GlyphChanged(TObject* sender) {
  if (sender != FGlyph.get()) return;
  FTransparentColor = FGlyph->GetTransparentColor();
  Invalidate();
  if (OnChange) OnChange(this);
}

void TKLXGlyph::SetGlyph(TBitmap* value) {
  Invalidate();
  FGlyph->Assign(value);
  if (!value || value->GetHeight() <= 0) return;
  FTransparentColor = FGlyph->GetTransparentColor();
  const int w = value->GetWidth(), h = value->GetHeight();
  // Square cells are assumed: 64 x 16 gives 4 cells, while 96 x 16 gives 6, above the limit, and
  // falls back to 1. A width that is not a multiple of the height leaves the count as it was. The
  // height test above also guards this division.
  if (w % h == 0) {
    const int n = w / h;
    SetNumGlyphs(n <= kMaxGlyphs ? n : 1);
  }
}

void TKLXGlyph::SetNumGlyphs(TKLXNumGlyphs value) {
  if (value <= 0 || value > kMaxGlyphs || value == FNumGlyphs) return;
  // The cell width is the bitmap width divided by the count, so images made under the old count
  // have the wrong size and must go before it changes.
  Invalidate();
  FNumGlyphs = value;
}

void TKLXGlyph::SetStyle(TKLXGlyphStyle value) {
  if (value == FStyle) return;
  Invalidate();
  FStyle = value;
}

void TKLXGlyph::MakeStateImage(TKLXButtonState state, int cellWidth, TBitmap* image) {
  const int h = FGlyph->GetHeight();
  const TRect cell{0, 0, cellWidth, h};
  image->SetSize(cellWidth, h);
  // A state whose ordinal lies within the strip has its own cell: ordinal 2 with 16-pixel cells
  // copies columns 32 to 47. The up state of gsExplorer is excepted, as it is etched from the
  // first cell below.
  if (Ord(state) < FNumGlyphs && !(FStyle == gsExplorer && state == TKLXButtonState::bsUp)) {
    const int x = Ord(state) * cellWidth;
    image->GetCanvas()->CopyRect(cell, FGlyph->GetCanvas(), TRect{x, 0, x + cellWidth, h});
    return;
  }
  TBitmap first;
  first.SetSize(cellWidth, h);
  first.GetCanvas()->CopyRect(cell, FGlyph->GetCanvas(), cell);
  switch (state) {
    case TKLXButtonState::bsUp:
      KLXCreateEtchedBitmap(image, &first);
      break;
    case TKLXButtonState::bsDisabledUp:
    case TKLXButtonState::bsDisabledDown:
      // The background stays transparent around the disabled picture.
      image->GetCanvas()->GetBrush()->SetColor(FTransparentColor);
      image->GetCanvas()->FillRect(cell);
      KLXDrawDisabledBitmap(image, &first, 0, 0);
      break;
    default:
      image->Assign(&first);
      break;
  }
}

int TKLXGlyph::GetButtonGlyph(TKLXButtonState state) {
  using S = TKLXButtonState;
  // Both disabled states share one slot and one image. A disabled state is never folded onto
  // another, since MakeStateImage can derive it from the first cell.
  if (state == S::bsDisabledDown) state = S::bsDisabledUp;
  if (state != S::bsDisabledUp && Ord(state) >= FNumGlyphs) {
    // With one cell, gsExplorer shows the etched picture when up and the plain first cell when
    // pressed or under the mouse. The state chosen here may itself lie beyond the strip, and
    // MakeStateImage then copies the first cell.
    if (FStyle == gsExplorer)
      state = state == S::bsDropDownOpen ? S::bsDown : S::bsMouseOver;
    else
      state = S::bsUp;
  }
  if (FSlots[Ord(state)] != -1) return FSlots[Ord(state)];
  if (FGlyph->GetEmpty()) return -1;
  const int cellWidth = FGlyph->GetWidth() / FNumGlyphs, h = FGlyph->GetHeight();
  // A glyph narrower than its number of cells has no image to give.
  if (cellWidth <= 0) return -1;
  if (!FList) {
    // Another glyph's destructor may have deleted the cache while no lists existed, so the one
    // made in the constructor cannot be relied on here.
    if (!gCache) gCache = new TKLXXGlyphCache;
    FList = gCache->GetList(cellWidth, h);
  }
  TBitmap image;
  MakeStateImage(state, cellWidth, &image);
  const int index = FList->AddMasked(&image, FTransparentColor);
  FSlots[Ord(state)] = index;
  return index;
}

void TKLXGlyph::GetStateBitmap(TKLXButtonState state, TBitmap* bmp) {
  const int index = GetButtonGlyph(state);
  // Without an image the caller's bitmap is left untouched.
  if (index == -1 || !bmp) return;
  FList->GetBitmap(index, bmp);
}

void TKLXGlyph::DrawButtonGlyphAndText(TCanvas* aCanvas, const String& aString, TKLX3DCaption* effects,
                                       const TRect& aDest, TKLXButtonState state, TKLXGlyphTextLayout* aLayout,
                                       TKLXDrawTextStyles extFlags, bool multiLine, Integer flags) {
  // This call comes first because it may render the image and set FList, which the drawing below
  // reads. An index of -1 leads to the branch that passes no glyph canvases.
  const int index = GetButtonGlyph(state);
  FDrawnRect = TRect{0, 0, 0, 0};
  TKLXWhereRect rects{};
  TRect glyphArea{0, 0, 0, 0};
  if (index != -1) {
    FDrawnRect = FList->GetImageRect(index);
    glyphArea = FDrawnRect;
    KLXDrawGlyphAndText(aCanvas, aString, effects, aDest, FList->GetImageBitmap()->GetCanvas(), glyphArea,
                        FList->GetImageMaskBitmap()->GetCanvas(), FList->TransparentColor(index), aLayout, multiLine,
                        true, true, extFlags, static_cast<UINT>(flags), rects);
  } else {
    KLXDrawGlyphAndText(aCanvas, aString, effects, aDest, nullptr, glyphArea, nullptr, FTransparentColor, aLayout,
                        multiLine, true, true, extFlags, static_cast<UINT>(flags), rects);
  }
  FGlyphRect = rects[KLXWhereGlyph];
  FTextRect = rects[KLXWhereText];
}
