// The bitmaps all grids share (indicator glyphs, column-drop arrows, title
// marks) and the grid's cell hint window.
#pragma once
#include "platform/data/DB.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"

class TkfCustomDBGrid;

// Indicator images, in this order.
enum { kfIndicatorArrow, kfIndicatorEdit, kfIndicatorInsert, kfIndicatorMultiSelect, kfIndicatorMultiArrow };
// Title images, in this order.
enum {
  kfTitleDropDown,
  kfTitleSortAscending,
  kfTitleSortDescending,
  kfTitleFiltered,
  kfTitleFilteredAscending,
  kfTitleFilteredDescending,
};

// Every grid takes the indicator and arrow lists when it is made and gives
// them back when it goes; the last one out frees them.
void kfAcquireGridBitmaps();
void kfReleaseGridBitmaps();
// (Re)load a shared list from the bitmap resources.
void kfLoadIndicatorImageList();
void kfLoadArrowImageList();
void kfLoadTitleImageList();
// The shared lists; nullptr while not loaded.
TImageList* kfIndicatorImageList();
TImageList* kfArrowImageList();
TImageList* kfSharedTitleImageList();
// The number of grids holding the indicator and arrow lists.
int kfGridBitmapUsers();
// The grid's own title images, else the shared ones (loaded on first use).
TCustomImageList* kfEffectiveTitleImageList(const TkfCustomDBGrid* Grid);
// Paints Color over the black pixels of Bitmap.
void kfRecolorGlyph(TBitmap* Bitmap, TColor Color);
[[noreturn]] void RaiseGridError(const String& Msg);

// The hint a grid shows for a cell whose text does not fit.
class TkfGridHintWindow : public THintWindow {
  ORV_CLASS(TkfGridHintWindow, THintWindow)

 public:
  explicit TkfGridHintWindow(TComponent* AOwner) : THintWindow(AOwner) {}
  TField* Field = nullptr;
  bool WordWrap = false;
  TAlignment Alignment = taLeftJustify;

 protected:
  void Paint() override;
};
