// TKLXFillObject: filling a rectangle by the fill style.
#include "klx/core/KLXFillObject.h"

#include "klx/core/KLXDrawHelpers.h"
#include "klx/core/KLXSysInfo.h"
#include "klx/core/KLXGraphInternal.h"
#include "platform/rtl/Exceptions.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"

// Paints a rectangle by the fill style. ClipFill limits the drawing area and calls FillCanvas,
// which picks a branch by style and hands bitmap styles to FillBitmap; FillInner lays the
// background colour under bitmaps that may leave gaps. At an alpha level other than 255 the same
// branches draw into an off-screen section, which is then blended onto the canvas. Brush changes
// come back through SubObjectHandler, while alignment and offsets are announced only when they
// affect the picture.
ORV_ENUM_TYPEINFO(TKLXFillOption, u"foFillInner", u"foQuickDraw", u"foGrUseBitmap")
ORV_SET_TYPEINFO(TKLXFillOptions, TKLXFillOption)

ORV_CLASS_IMPL_PUBLISHED_AS(TKLXFillObject, TKLXShapeFill, &orv::detail::ConstructKLXObject<TKLXFillObject>) {
  p.Int("AlphaLevel", &TKLXFillObject::GetAlphaLevel, &TKLXFillObject::SetAlphaLevel, 255)
      .Enum("Alignment", &TKLXFillObject::GetAlignment, &TKLXFillObject::SetAlignment, agTopLeft)
      .Object("Brush", &TKLXFillObject::GetBrush, &TKLXFillObject::SetBrush)
      .Int("OffsetX", &TKLXFillObject::GetOffsetX, &TKLXFillObject::SetOffsetX, 0)
      .Int("OffsetY", &TKLXFillObject::GetOffsetY, &TKLXFillObject::SetOffsetY, 0)
      .Set("Options", &TKLXFillObject::GetOptions, &TKLXFillObject::SetOptions,
           TKLXFillOptions{foFillInner, foGrUseBitmap})
      .Enum("Style", &TKLXFillObject::GetStyle, &TKLXFillObject::SetStyle, sfNone);
}

namespace {
// Older platforms took only this much of a pattern brush's bitmap.
constexpr int kOldBrushPattern = 8;
constexpr BYTE kOpaque = 255;
}  // namespace

TKLXFillObject::TKLXFillObject(TPersistent* owner) : TKLXShapeFill(owner), FBrush(new TBrush) {
  FStyle = sfNone;
  FBrush->OnChange = SubObjectHandler();
}

// Detaches the handler first, so that the brush cannot call back into this object while it is
// being destroyed.
TKLXFillObject::~TKLXFillObject() { FBrush->OnChange = nullptr; }

void TKLXFillObject::PlacementChanged() {
  // FillBitmap uses alignment and offsets only for tmNone. In other modes the setters store the
  // value without a change event, which saves a useless repaint.
  if ((GetStyle() == sfBitmap || GetStyle() == sfBitmapList) && GetTileMode() == tmNone) Change();
}

void TKLXFillObject::SetAlignment(TKLXAlignment value) {
  if (klx::detail::StoreChanged(FAlignment, value)) PlacementChanged();
}

void TKLXFillObject::SetOffsetX(Integer value) {
  if (klx::detail::StoreChanged(FOffsetX, value)) PlacementChanged();
}

void TKLXFillObject::SetOffsetY(Integer value) {
  if (klx::detail::StoreChanged(FOffsetY, value)) PlacementChanged();
}

void TKLXFillObject::SetOptions(TKLXFillOptions value) {
  if (klx::detail::StoreChanged(FOptions, value)) Change();
}

bool TKLXFillObject::GetTransparent() const {
  const bool inner = FOptions.Contains(foFillInner);
  switch (GetStyle()) {
    case sfNone: return true;
    case sfBrush: return FBrush->GetStyle() != bsSolid && !inner;
    case sfBitmap:
    // A bitmap drawn once, placed or centred, can leave part of the rectangle uncovered. With
    // foFillInner that part is painted first, so the fill counts as opaque.
    case sfBitmapList: return (GetTileMode() == tmNone || GetTileMode() == tmCenter) && !inner;
    default: return false;
  }
}

void TKLXFillObject::Assign(const TPersistent* source) {
  if (source == this) return;
  const auto* fill = dynamic_cast<const TKLXFillObject*>(source);
  if (!fill) {
    TKLXShapeFill::Assign(source);
    return;
  }
  // The open update level gathers the changes from the brush and the source into one notification
  // at EndUpdate.
  BeginUpdate();
  FBrush->Assign(fill->FBrush.get());
  FOptions = fill->FOptions;
  AssignSource(fill);
  EndUpdate(true);
}

void TKLXFillObject::FillInner(TCanvas* target, const TRect& rect, TColor orgC) {
  if (!FOptions.Contains(foFillInner)) return;
  // The target's own brush is changed here and not put back, so callers must set the brush they
  // need afterwards.
  target->GetBrush()->SetStyle(bsSolid);
  target->GetBrush()->SetColor(orgC);
  target->FillRect(rect);
}

bool TKLXFillObject::FillBitmap(TCanvas* target, const TRect& rect, TColor orgC) {
  TBitmap* source = GetCurrentBitmap();
  if (source->GetEmpty()) {
    FillInner(target, rect, orgC);
    return false;
  }
  const WORD flags = FOptions.Contains(foQuickDraw) ? 0 : KLXDrawRealizePalette;
  const TColor trans = source->GetTransparentColor();
  const int sw = source->GetWidth(), sh = source->GetHeight();
  const int rw = rect.right - rect.left, rh = rect.bottom - rect.top;
  TRect out{};
  switch (GetTileMode()) {
    case tmNone: {
      FillInner(target, rect, orgC);
      // The alignment is a cell of a 3 x 3 grid counted row by row: 5 gives column 5 % 3 = 2 and
      // row 5 / 3 = 1, the right edge at middle height. Reordering the enum would break this.
      const int column = FAlignment % 3, row = FAlignment / 3;
      // With rect.left 10, a width of 100 and a source 40 wide, centring gives 10 + 30 = 40. A
      // source 140 wide gives 10 - 20 = -10, so it sticks out on both sides and relies on the
      // caller's clip.
      const int x = rect.left + (column == 0 ? 0 : column == 1 ? (rw - sw) / 2 : rw - sw) + FOffsetX;
      const int y = rect.top + (row == 0 ? 0 : row == 1 ? (rh - sh) / 2 : rh - sh) + FOffsetY;
      KLXDrawBitmapExt(target, TRect{x, y, x + sw, y + sh}, source, out, trans, flags);
      break;
    }
    case tmCenter:
      FillInner(target, rect, orgC);
      KLXDrawBitmapExt(target, rect, source, out, trans, flags | KLXDrawCenter);
      break;
    case tmStretch:
      KLXDrawBitmapExt(target, rect, source, out, trans, flags | KLXDrawStretch);
      break;
    case tmTile:
      KLXDrawBitmapExt(target, rect, source, out, trans, flags | KLXDrawTile);
      break;
    case tmVerticalTile:
    case tmHorizontalTile: {
      // The source stretched over one row (or column) of the rectangle, then repeated.
      const bool vertical = GetTileMode() == tmVerticalTile;
      TBitmap strip;
      // For a 16 x 8 source and a 200 x 100 rectangle, the vertical case makes a 200 x 8 strip
      // repeated downwards, the horizontal one a 16 x 100 strip repeated sideways.
      strip.SetSize(vertical ? rw : sw, vertical ? sh : rh);
      KLXDrawBitmapExt(strip.GetCanvas(), TRect{0, 0, strip.GetWidth(), strip.GetHeight()}, source, out, trans,
                       KLXDrawStretch);
      KLXDrawBitmapExt(target, rect, &strip, out, trans, flags | KLXDrawTile);
      break;
    }
  }
  return true;
}

bool TKLXFillObject::FillCanvas(TCanvas* aCanvas, const TRect& aRect, TColor orgC) {
  const int w = aRect.right - aRect.left, h = aRect.bottom - aRect.top;
  const bool blend = FAlphaLevel != kOpaque && w > 0 && h > 0;
  // A translucent fill is made in a picture of its own first and then blended on.
  std::unique_ptr<TKLXSectionBuffer> temp;
  // Declared after temp, so it is destroyed before the section whose context it draws on, also
  // when a branch throws.
  TCanvas tempCanvas;
  TCanvas* target = aCanvas;
  TRect rect = aRect;
  // Only the part of the rectangle that the canvas shows is made and blended.
  // (With nothing in view the fill goes to the canvas, where it changes nothing.)
  TRect shown = aRect;
  RECT box{};
  if (blend && GetClipBox(aCanvas->GetHandle(), &box) != ERROR)
    shown = TRect{std::max<LONG>(aRect.left, box.left), std::max<LONG>(aRect.top, box.top),
                  std::min<LONG>(aRect.right, box.right), std::min<LONG>(aRect.bottom, box.bottom)};
  if (blend && shown.right > shown.left && shown.bottom > shown.top) {
    temp = std::make_unique<TKLXSectionBuffer>(shown.right - shown.left, shown.bottom - shown.top);
    // The section's constructor does not throw when the bitmap cannot be made, so the failure has
    // to be caught here, before drawing.
    if (!temp->Valid()) throw EOutOfResources(u"Out of system resources");
    tempCanvas.SetHandle(temp->DC());
    target = &tempCanvas;
    // The rectangle keeps its full size and may start at negative coordinates, so gradients,
    // stretching and alignment come out as for the whole area. With aRect (10, 10, 110, 60) and a
    // view starting at (30, 20), it becomes (-20, -10, 80, 40) on an 80 x 40 section.
    rect = TRect{aRect.left - shown.left, aRect.top - shown.top, aRect.right - shown.left, aRect.bottom - shown.top};
    // Brush patterns stay where they would be on a picture of the whole rectangle.
    SetBrushOrgEx(temp->DC(), rect.left, rect.top, nullptr);
  }
  bool filled = false;
  switch (GetStyle()) {
    case sfNone:
      break;
    case sfBrushBitmap: {
      TBitmap* pattern = GetBitmap();
      TBitmap small;
      if (!pattern->GetEmpty()) {
        if (!KLXIsWinNT) {
          small.SetSize(kOldBrushPattern, kOldBrushPattern);
          small.GetCanvas()->CopyRect(TRect{0, 0, kOldBrushPattern, kOldBrushPattern}, pattern->GetCanvas(),
                                      TRect{0, 0, kOldBrushPattern, kOldBrushPattern});
          pattern = &small;
        }
        target->GetBrush()->SetBitmap(pattern);
      }
      target->FillRect(rect);
      // Takes the pattern off the brush before this block ends, because it may be the local bitmap
      // small.
      target->GetBrush()->SetBitmap(nullptr);
      filled = true;
      break;
    }
    case sfBrush:
      target->GetBrush()->Assign(FBrush.get());
      target->GetPen()->SetColor(orgC);
      // In opaque background mode GDI paints the gaps of a hatch in this colour. ColorToRGB is
      // needed because GDI takes no system colour constants.
      if (FBrush->GetStyle() != bsSolid) SetBkColor(target->GetHandle(), ColorToRGB(orgC));
      target->FillRect(rect);
      filled = true;
      break;
    case sfBitmap:
    case sfBitmapList:
      filled = FillBitmap(target, rect, orgC);
      break;
    case sfGradient: {
      TKLXGradient* g = GetGradient();
      WORD flags = FOptions.Contains(foGrUseBitmap) ? KLXDrawOffscreen : 0;
      if (g->GetPaletteRealize()) flags |= KLXDrawRealizePalette;
      KLXFillGradient(target, rect, g->GetStyle(), g->GetColorList(), g->GetPalette(), flags, 0);
      filled = true;
      break;
    }
    case sfPng:
      if (GetTileMode() == tmNone || GetTileMode() == tmStretch) target->StretchDraw(rect, GetPng());
      filled = true;
      break;
  }
  // Source and destination both have the size of the shown part, so the blend does not scale.
  if (filled && temp)
    KLXAlphaBlendDC(aCanvas->GetHandle(), shown, temp->DC(),
                    TRect{0, 0, shown.right - shown.left, shown.bottom - shown.top}, FAlphaLevel, true);
  // Lets go of the section's context before temp deletes it.
  tempCanvas.SetHandle(nullptr);
  return filled;
}

bool TKLXFillObject::ClipFill(TCanvas* aCanvas, const TRect& aRect, TColor orgC, Integer pos) {
  if (GetStyle() == sfGradient && FOptions.Contains(foGrUseBitmap)) return FillCanvas(aCanvas, aRect, orgC);
  // The packed position moves only the clip rectangle, while the fill still uses aRect as given:
  // 0x00050003 shifts the clip 3 right and 5 down. The gradient case above ignores it.
  TKLXClipScope scope(aCanvas->GetHandle(), KLXMovedByPos(aRect, pos));
  return FillCanvas(aCanvas, aRect, orgC);
}
