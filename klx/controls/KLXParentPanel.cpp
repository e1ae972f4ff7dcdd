// The parent panel and its background buffer.
#include "klx/controls/KLXParentPanel.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXControl.h"
#include "klx/core/KLXCont.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"

// Keeps the panel's face as a bitmap, from which the panel and its transparent children draw their
// background. UpdateBack decides whether the bitmap exists: it holds the tiled image of an opaque
// panel or, for a transparent one whose effect passes, the parent's background. ObjectChange,
// WM_SIZE and Loaded lead to UpdateBack. BackBitmap, BackMapPoint and BackDrawArea answer from
// FBack while it is set and from the ancestor otherwise.
ORV_COMPONENT_IMPL(TKLXCustomParentPanel, TKLXCustomBevelPanel)

namespace {
bool LoadingOrGoing(const TComponent* c) {
  const TComponentState s = c->ComponentState();
  return s.Contains(csLoading) || s.Contains(csReading) || s.Contains(csDestroying);
}
}  // namespace

TKLXCustomParentPanel::TKLXCustomParentPanel(TComponent* AOwner) : TKLXCustomBevelPanel(AOwner) {}

TKLXCustomParentPanel::~TKLXCustomParentPanel() = default;

void TKLXCustomParentPanel::SetFDSupport(bool Value) {
  FFDSupport = Value;
  const TComponentState s = ComponentState();
  if (!s.Contains(csLoading) && !s.Contains(csDesigning)) BackUpdate();
}

void TKLXCustomParentPanel::DropBack() {
  FBack.reset();
  FNeedInvalidate = true;
}

bool TKLXCustomParentPanel::BackCoversClient() {
  if (!FBack) return false;
  const TRect r = GetClientRect();
  // The comparison is strict, so the buffer must be larger than the client area: for a client 100
  // pixels wide, a buffer of 100 fails and one of 101 passes.
  return r.left >= 0 && r.top >= 0 && r.right < FBack->GetWidth() && r.bottom < FBack->GetHeight();
}

bool TKLXCustomParentPanel::TakeParentBack() {
  // The own buffer goes first, because BackBitmap would return it instead of the parent's. It
  // stays null until the copy is done, so a lookup made while drawing goes past this panel as
  // well.
  FBack.reset();
  if (BackBitmap() == nullptr) return false;
  // One extra pixel each way lets the result pass BackCoversClient.
  auto temp = std::make_unique<TBitmap>(GetWidth() + 1, GetHeight() + 1);
  TKLXCustomBevelPanel::BackDrawArea(temp->GetCanvas(), GetClientRect(), TPoint{0, 0}, 0);
  FBack = std::move(temp);
  return true;
}

void TKLXCustomParentPanel::UpdateBack(bool Force) {
  const bool transp = GetFaceTransparent();
  const bool passFX = GetFaceBackFX()->Enabled() && GetBackFXPass();
  if ((IsImageEmpty() && !transp) || (transp && !passFX)) {
    DropBack();
    return;
  }
  if (!FBack) FBack = std::make_unique<TBitmap>();
  else if (!Force && BackCoversClient()) return;
  FBack->SetSize(GetWidth(), GetHeight());
  if (transp) {
    TakeParentBack();
    return;
  }
  const TRect all{0, 0, FBack->GetWidth(), FBack->GetHeight()};
  KLXImageListClipDraw(FBack->GetCanvas(), all, KLXDrawTile | KLXDrawRealizePalette, 0, clNone, GetImageList(),
                       GetListIndex(), GetImageIndex());
}

void TKLXCustomParentPanel::ObjectChange(TObject* Sender) {
  if (LoadingOrGoing(this)) return;
  UpdateBack(true);
  if (Sender == GetBevel()) Perform(CM_KLXBEVELCHANGED, 0, 0);
  Invalidate();
}

void TKLXCustomParentPanel::BackFXPassChanged() { ObjectChange(GetFaceBackFX()); }

// An own buffer counts as well, so PaintBackground copies it even on an opaque panel.
bool TKLXCustomParentPanel::IsBackTransparent() { return FBack != nullptr || BackBitmapCheck(); }

void TKLXCustomParentPanel::PaintBackground() {
  if (IsBackTransparent() && BackDrawArea(GetCanvas(), GetClientRect(), TPoint{0, 0}, 0)) return;
  TKLXCustomBevelPanel::PaintBackground();
}

bool TKLXCustomParentPanel::GetEmpty() { return TKLXCustomBevelPanel::GetEmpty() && IsImageEmpty(); }

void TKLXCustomParentPanel::ImageListChange(TObject* Sender) {
  ObjectChange(Sender);
  BackUpdate();
}

HPALETTE TKLXCustomParentPanel::GetPalette() {
  return IsImageEmpty() ? nullptr : KLXImageListPalette(GetImageList(), GetListIndex());
}

TBitmap* TKLXCustomParentPanel::BackBitmap() { return FBack ? FBack.get() : TKLXCustomBevelPanel::BackBitmap(); }

bool TKLXCustomParentPanel::BackBitmapCheck() {
  if (!GetFaceTransparent()) return FBack != nullptr;
  return TKLXCustomBevelPanel::BackBitmapCheck();
}

TPoint TKLXCustomParentPanel::BackMapPoint(const TPoint& aValue) {
  // The buffer uses the panel's own coordinates, so points need no shift.
  return FBack ? aValue : TKLXCustomBevelPanel::BackMapPoint(aValue);
}

bool TKLXCustomParentPanel::BackDrawArea(TCanvas* Canvas, const TRect& dest, const TPoint& src, WORD flags) {
  if (ComponentState().Contains(csLoading)) return false;
  if (!FBack) return TKLXCustomBevelPanel::BackDrawArea(Canvas, dest, src, flags);
  TRect area = dest;
  // src is an offset from dest: a dest starting at (10, 10) with src (5, 0) is read from (15, 10).
  TPoint from{dest.left + src.x, dest.top + src.y};
  if (dest == GetClientRect()) {
    // Only what the canvas may paint.
    area = Canvas->GetClipRect();
    from = TPoint{area.left, area.top};
  }
  if (!FQuickDraw) {
    HDC dc = Canvas->GetHandle();
    SelectPalette(dc, BackBitmapPalette(), FALSE);
    RealizePalette(dc);
  }
  Canvas->CopyRect(area, FBack->GetCanvas(), TRect{from.x, from.y, from.x + area.Width(), from.y + area.Height()});
  return true;
}

void TKLXCustomParentPanel::BackUpdate() {
  // A transparent panel's buffer is a copy of the parent's background, so it is refreshed before
  // the inherited update runs.
  if (GetBackFXPass()) UpdateBack(true);
  TKLXCustomBevelPanel::BackUpdate();
}

void TKLXCustomParentPanel::Paint() {
  if (ComponentState().Contains(csLoading)) return;
  PaintBackground();
  if (!GetEmpty())
    GetBevel()->PaintBevel(GetCanvas(), GetClientRect(), true);
  else if (ComponentState().Contains(csDesigning))
    DrawDesignFrame();
}

void TKLXCustomParentPanel::Loaded() {
  TKLXCustomBevelPanel::Loaded();
  UpdateBack(true);
}

void TKLXCustomParentPanel::Notification(TComponent* AComponent, TOperation Operation) {
  // Without the null test, a removal that names no component would match a panel that has no image
  // list.
  const bool listGoes = Operation == opRemove && AComponent != nullptr &&
                        AComponent == static_cast<TComponent*>(GetImageList());
  if (listGoes) FNeedInvalidate = true;
  TKLXCustomBevelPanel::Notification(AComponent, Operation);
  // The inherited call may already have cleared the list, hence the second look.
  if (listGoes && GetImageList() != nullptr) SetImageList(nullptr);
}

void TKLXCustomParentPanel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      // The buffer is brought up to date before the inherited handling, so code that runs there
      // finds it ready. During loading this waits for Loaded.
      if (!ComponentState().Contains(csLoading)) UpdateBack(false);
      TKLXCustomBevelPanel::Dispatch(Message);
      return;
    case CM_KLXBACKGROUNDCHANGED: return;
    default: TKLXCustomBevelPanel::Dispatch(Message);
  }
}
