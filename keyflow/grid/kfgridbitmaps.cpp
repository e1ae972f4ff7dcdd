/*
 * Draws the small images of the grids in code, registers them as bitmap resources and builds the
 * shared image lists from them. LoadList makes sure the resources exist and then reads them by
 * name; the order of the names becomes the image index, which must agree with the enums in the
 * header. The indicator and arrow lists live as long as gUsers is above zero. The title list is
 * loaded when first needed and is not part of that count. The hint window at the end only paints
 * its text.
 */
#include "keyflow/grid/kfgridbitmaps.h"

#include <initializer_list>
#include <memory>
#include <vector>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/classes/Resources.h"
#include "platform/vcl/Grids.h"

ORV_COMPONENT_IMPL(TkfGridHintWindow, THintWindow)

namespace {

std::unique_ptr<TImageList> gIndicators, gArrows, gTitles;
int gUsers = 0;

constexpr TColor kFuchsia = static_cast<TColor>(0xFF00FF);

// A glyph of the grid's bitmap resources: black (or coloured) shapes on the
// list's mask colour.
struct Glyph {
  const char16_t* Name;
  int Width, Height;
  TColor Back;
  // Draws on a canvas already filled with Back, so it adds only the shape.
  void (*Draw)(TCanvas*);
};

// Pen and brush get the same colour, so outline and filling form one solid shape.
void Polygon(TCanvas* c, TColor color, std::initializer_list<TPoint> points) {
  c->GetPen()->SetColor(color);
  c->GetBrush()->SetColor(color);
  c->Polygon(std::vector<TPoint>(points));
}

// FillRect leaves out the right and bottom edges: {3, 1, 5, 10} covers columns 3 and 4 and rows 1
// to 9.
void Bar(TCanvas* c, TColor color, const TRect& r) {
  c->GetBrush()->SetColor(color);
  c->FillRect(r);
}

// Entries are found by name, so their order here is free. Back must equal the mask colour that
// LoadList gets for the glyph, or its background would not become transparent.
const Glyph kGlyphs[] = {
    // Indicator glyphs, 8 by 11: the current row, editing, inserting, selected, selected and current.
    {u"KFDBGARROW", 8, 11, clWhite, [](TCanvas* c) { Polygon(c, clBlack, {{2, 1}, {6, 5}, {2, 9}}); }},
    {u"KFDBEDIT", 8, 11, clWhite,
     [](TCanvas* c) {
       Bar(c, clBlack, TRect{3, 1, 5, 10});
       Bar(c, clBlack, TRect{1, 1, 7, 2});
       Bar(c, clBlack, TRect{1, 9, 7, 10});
     }},
    {u"KFDBINSERT", 8, 11, clWhite,
     [](TCanvas* c) {
       Bar(c, clBlack, TRect{3, 2, 5, 9});
       Bar(c, clBlack, TRect{0, 4, 8, 6});
     }},
    {u"KFDBMULTISELECT", 8, 11, clWhite, [](TCanvas* c) { Bar(c, clBlack, TRect{2, 3, 6, 7}); }},
    {u"KFDBMULTIARROW", 8, 11, clWhite,
     [](TCanvas* c) {
       Polygon(c, clBlack, {{1, 1}, {5, 5}, {1, 9}});
       Bar(c, clBlack, TRect{6, 4, 8, 7});
     }},
    // Column-drop arrows, 9 by 9.
    {u"KFRIGHT", 9, 9, clWhite, [](TCanvas* c) { Polygon(c, clBlack, {{2, 0}, {7, 4}, {2, 8}}); }},
    {u"KFLEFT", 9, 9, clWhite, [](TCanvas* c) { Polygon(c, clBlack, {{6, 0}, {1, 4}, {6, 8}}); }},
    // Title marks, 16 by 16 on fuchsia.
    {u"KFTMDROPDOWN", 16, 16, kFuchsia, [](TCanvas* c) { Polygon(c, clBlack, {{4, 6}, {11, 6}, {7, 10}}); }},
    {u"KFSORTASCENDING", 16, 16, kFuchsia, [](TCanvas* c) { Polygon(c, clBlack, {{3, 11}, {12, 11}, {7, 4}}); }},
    {u"KFSORTDESCENDING", 16, 16, kFuchsia, [](TCanvas* c) { Polygon(c, clBlack, {{3, 4}, {12, 4}, {7, 11}}); }},
    {u"KFFILTERED", 16, 16, kFuchsia, [](TCanvas* c) { Polygon(c, clNavy, {{2, 3}, {13, 3}, {9, 8}, {9, 13}, {6, 13}, {6, 8}}); }},
    {u"KFFILTEREDASCENDING", 16, 16, kFuchsia,
     [](TCanvas* c) {
       Polygon(c, clNavy, {{1, 3}, {8, 3}, {5, 7}, {5, 12}, {4, 12}, {4, 7}});
       Polygon(c, clBlack, {{9, 11}, {15, 11}, {12, 5}});
     }},
    {u"KFFILTEREDDESCENDING", 16, 16, kFuchsia,
     [](TCanvas* c) {
       Polygon(c, clNavy, {{1, 3}, {8, 3}, {5, 7}, {5, 12}, {4, 12}, {4, 7}});
       Polygon(c, clBlack, {{9, 5}, {15, 5}, {12, 11}});
     }},
};

// The grid's bitmap resources, made once for the process.
void RegisterGridResources() {
  // The initialiser of a static local runs once, so repeated calls register nothing twice.
  static const bool done = [] {
    static std::vector<std::vector<std::uint8_t>> store;
    // Reserving room for all glyphs keeps the byte vectors in place while more are added, and
    // being static they outlive this function. Both matter if a registered resource refers to
    // them.
    store.reserve(std::size(kGlyphs));
    for (const Glyph& g : kGlyphs) {
      TBitmap bitmap;
      bitmap.SetWidth(g.Width);
      bitmap.SetHeight(g.Height);
      bitmap.GetCanvas()->GetBrush()->SetColor(g.Back);
      bitmap.GetCanvas()->FillRect(TRect{0, 0, g.Width, g.Height});
      g.Draw(bitmap.GetCanvas());
      TMemoryStream stream;
      // These bytes are in the format that LoadFromStream reads back in LoadList.
      bitmap.SaveToStream(&stream);
      const auto* p = static_cast<const std::uint8_t*>(stream.GetMemory());
      store.emplace_back(p, p + stream.GetSize());
      RegisterResource(RT_BITMAP, g.Name, store.back());
    }
    return true;
  }();
  (void)done;
}

// Needs at least one name, because the list is created with the first bitmap and used after the
// loop. Unless fixed16 is set, that bitmap also fixes the image size, so all glyphs of a list
// should share one size.
std::unique_ptr<TImageList> LoadList(std::initializer_list<const char16_t*> names, TColor mask, bool fixed16) {
  RegisterGridResources();
  std::unique_ptr<TImageList> list;
  for (const char16_t* name : names) {
    auto bitmap = std::make_unique<TBitmap>();
    TResourceStream stream(MainInstance(), name, RT_BITMAP);
    bitmap->LoadFromStream(&stream);
    if (!list) {
      list = fixed16 ? std::make_unique<TImageList>(nullptr, 16, 16)
                     : std::make_unique<TImageList>(nullptr, bitmap->GetWidth(), bitmap->GetHeight());
    }
    // Pixels in the mask colour become the transparent part of the image.
    list->AddMasked(bitmap.get(), mask);
  }
  list->SetBkColor(mask);
  return list;
}

}  // namespace

void kfLoadIndicatorImageList() {
  // The old list is freed before the new one is built, so pointers handed out earlier are no
  // longer valid, and a failed load leaves no list.
  gIndicators.reset();
  gIndicators = LoadList({u"KFDBGARROW", u"KFDBEDIT", u"KFDBINSERT", u"KFDBMULTISELECT", u"KFDBMULTIARROW"},
                         clWhite, false);
}

void kfLoadArrowImageList() {
  gArrows.reset();
  gArrows = LoadList({u"KFRIGHT", u"KFLEFT"}, clWhite, false);
}

void kfLoadTitleImageList() {
  gTitles.reset();
  gTitles = LoadList({u"KFTMDROPDOWN", u"KFSORTASCENDING", u"KFSORTDESCENDING", u"KFFILTERED",
                      u"KFFILTEREDASCENDING", u"KFFILTEREDDESCENDING"},
                     kFuchsia, true);
  gTitles->SetBlendColor(kFuchsia);
  // LoadList gave the list a background colour; transparent drawing uses the mask instead, so the
  // title's own colour shows around the mark.
  gTitles->SetDrawingStyle(dsTransparent);
}

void kfAcquireGridBitmaps() {
  // Only the first user loads the lists. The count goes up afterwards, so a load that throws
  // leaves it at 0 and the next caller tries again.
  if (gUsers == 0) {
    kfLoadIndicatorImageList();
    kfLoadArrowImageList();
  }
  ++gUsers;
}

void kfReleaseGridBitmaps() {
  // A release without a matching acquire is ignored, so the count cannot fall below zero. With two
  // users, the first release leaves 1 and keeps the lists; the second frees them.
  if (gUsers <= 0) return;
  if (--gUsers == 0) {
    gIndicators.reset();
    gArrows.reset();
  }
}

// These getters lend the pointer only: the list still belongs to this module and goes away on a
// reload or the last release.
TImageList* kfIndicatorImageList() { return gIndicators.get(); }
TImageList* kfArrowImageList() { return gArrows.get(); }
TImageList* kfSharedTitleImageList() { return gTitles.get(); }
int kfGridBitmapUsers() { return gUsers; }

TCustomImageList* kfEffectiveTitleImageList(const TkfCustomDBGrid* Grid) {
  if (Grid && Grid->GetTitleImageList()) return Grid->GetTitleImageList();
  if (!gTitles) kfLoadTitleImageList();
  return gTitles.get();
}

void kfRecolorGlyph(TBitmap* Bitmap, TColor Color) {
  // The copy is the source and Bitmap the target, so pixels are not read from the picture being
  // overwritten. In KFSORTASCENDING the black triangle takes the new colour and the fuchsia stays;
  // the navy of KFFILTERED is not touched either.
  TBitmap copy;
  copy.Assign(Bitmap);
  const TRect r{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()};
  Bitmap->GetCanvas()->GetBrush()->SetColor(Color);
  Bitmap->GetCanvas()->BrushCopy(r, &copy, r, clBlack);
}

void RaiseGridError(const String& Msg) { throw EInvalidGridOperation(Msg); }

void TkfGridHintWindow::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(r);
  // With a clear brush the text is written without a box of its own behind it.
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->GetFont()->Assign(GetFont());
  r.left += 1;
  r.top += 2;
  canvas->GetFont()->SetColor(clInfoText);
  const BYTE flags = WordWrap ? kfdtWordBreak : 0;
  auto* grid = dynamic_cast<TkfCustomDBGrid*>(GetOwner());
  TAlignment alignment = Alignment;
  // Right-to-left layout overrides Alignment, but only for a hint that has a Field and belongs to
  // a grid; with any other owner the cast gives null and Alignment stands.
  if (Field && grid && grid->UseRightToLeftAlignment()) {
    r.right -= 1;
    alignment = taRightJustify;
  }
  kfDrawAlignedText(canvas, r, 0, 0, GetText(), alignment, flags);
}
