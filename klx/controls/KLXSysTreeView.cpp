// The KLX system tree views.
#include "klx/controls/KLXSysTreeView.h"

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

// Gives the base tree its read-only, hint-showing start state and its published properties, and
// gives the derived tree a private set of node pictures. The derived constructor paints the
// pictures side by side into one temporary bitmap, turns that into an image list by way of a
// transparent colour, and attaches the list to the tree. The tree works with a plain pointer to
// the list, so the destructor has to detach it before the list dies.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXSysTreeView, TKLXBaseTreeView) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ShowHint", &TKLXSysTreeView::GetShowHint, &TKLXSysTreeView::SetShowHint, true)
      .Bool("ParentShowHint", &TKLXSysTreeView::GetParentShowHint, &TKLXSysTreeView::SetParentShowHint, false)
      .Bool("ParentColor", &TKLXSysTreeView::GetParentColor, &TKLXSysTreeView::SetParentColor, false)
      .Bool("TabStop", &TKLXSysTreeView::GetTabStop, &TKLXSysTreeView::SetTabStop, true)
      .Bool("ReadOnly", &TKLXSysTreeView::GetReadOnly, &TKLXSysTreeView::SetReadOnly, true);
  // Static, since the event entry is given its address and not a copy.
  static const TTypeInfo changed = MakeMethodType("TTVChangedEvent");
  p.Event("OnChange", &TKLXSysTreeView::OnChange, &changed);
}
ORV_COMPONENT_IMPL(TKLXSysNetTreeView, TKLXSysTreeView)
// Form data creates them by their class names.
ORV_UNIT(TKLXSysTreeViewClass, UnitLevel::KlxControls, 5,
         [] { RegisterClasses({TKLXSysTreeView::StaticClass(), TKLXSysNetTreeView::StaticClass()}); },
         [] {
           UnRegisterClass(TKLXSysNetTreeView::StaticClass());
           UnRegisterClass(TKLXSysTreeView::StaticClass());
         });

namespace {

const TKLXPackageID KLXSysPackage{23};
// Makes the strip 16 * 14 = 224 pixels wide. Pictures 0 to 5 are distinct; 6 to 13 come out as the
// plain document.
constexpr int NetImageCount = 14;
// Must not be used inside a picture, because AddMasked makes pixels of this colour transparent.
constexpr TColor NetTransparent = static_cast<TColor>(0xFF00FF);

// Draws one 16 x 16 picture per node kind on the transparent colour.
void DrawNetImage(TCanvas* canvas, int index) {
  const int x = index * 16;
  // Right and bottom are exclusive, as in GDI: box(4, 1, 12, 15) for index 3 covers x 52 to 59 and
  // y 1 to 14.
  auto box = [&](int l, int t, int r, int b, TColor fill) {
    canvas->GetBrush()->SetColor(fill);
    canvas->GetPen()->SetColor(clBlack);
    canvas->Rectangle(x + l, t, x + r, b);
  };
  switch (index) {
    case 0:  // root: a globe
      canvas->GetBrush()->SetColor(static_cast<TColor>(0xC08040));
      canvas->GetPen()->SetColor(clBlack);
      canvas->Ellipse(x + 1, 1, x + 15, 15);
      break;
    case 1:  // network: two linked boxes
      box(1, 2, 7, 7, static_cast<TColor>(0x80C0C0));
      box(9, 9, 15, 14, static_cast<TColor>(0x80C0C0));
      canvas->MoveTo(x + 4, 7);
      canvas->LineTo(x + 4, 11);
      canvas->LineTo(x + 9, 11);
      break;
    case 2:  // domain: three small boxes
      box(1, 1, 7, 6, static_cast<TColor>(0x40A040));
      box(9, 1, 15, 6, static_cast<TColor>(0x40A040));
      box(5, 9, 11, 14, static_cast<TColor>(0x40A040));
      break;
    case 3:  // server: a tower
      box(4, 1, 12, 15, static_cast<TColor>(0xC0C0C0));
      break;
    case 4:  // disk share: a folder
      box(1, 4, 15, 13, static_cast<TColor>(0x40C0F0));
      break;
    case 5:  // printer share
      box(3, 2, 13, 7, clWhite);
      box(1, 7, 15, 13, static_cast<TColor>(0x808080));
      break;
    default:  // spare pictures: a plain document
      box(3, 1, 13, 15, clWhite);
      break;
  }
}

}  // namespace

TKLXSysTreeView::TKLXSysTreeView(TComponent* AOwner) : TKLXBaseTreeView(AOwner) {
  SetDragMode(dmManual);
  SetReadOnly(true);
  SetShowHint(true);
}

TKLXPackageID TKLXSysTreeView::getKLXPackage() { return KLXSysPackage; }

TKLXSysNetTreeView::TKLXSysNetTreeView(TComponent* AOwner)
    : TKLXSysTreeView(AOwner), FImageList(std::make_unique<TImageList>(nullptr, 16, 16)) {
  TBitmap strip(16 * NetImageCount, 16);
  TCanvas* canvas = strip.GetCanvas();
  canvas->GetBrush()->SetColor(NetTransparent);
  // Filled before drawing, so that whatever the pictures leave uncovered becomes transparent.
  canvas->FillRect(TRect{0, 0, 16 * NetImageCount, 16});
  for (int i = 0; i < NetImageCount; ++i) DrawNetImage(canvas, i);
  FImageList->AddMasked(&strip, NetTransparent);
  SetImages(FImageList.get());
}

// Members die before the base class is destroyed, so without this the base destructor would still
// hold a pointer to a deleted image list.
TKLXSysNetTreeView::~TKLXSysNetTreeView() { SetImages(nullptr); }
