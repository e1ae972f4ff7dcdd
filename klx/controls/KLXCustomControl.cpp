// The windowed KLX control bases.
#include "klx/controls/KLXCustomControl.h"

#include <functional>

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXControl.h"
#include "klx/core/KLXClass.h"
#include "klx/core/KLXCont.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/WinUser.h"

// Supplies two windowed bases: a thin one with hint, mouse events and update counting, and a
// fuller one adding theme, borders, see-through background, image list and run-time moving and
// sizing. Messages enter through Dispatch, which often lets the inherited handler act first and
// then refreshes what the message made stale. The GetFace functions settle the look, asking the
// face controller if there is one and the control's own settings otherwise. Image list and
// controller are borrowed, so setters, destructor and Notification must keep both sides' links in
// step.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXBaseCustomControl, TCustomControl) {
  p.Str("About", &TKLXBaseCustomControl::GetAbout, &TKLXBaseCustomControl::SetAbout)
      .Str("Hint", &TKLXBaseCustomControl::GetHint, &TKLXBaseCustomControl::SetHint)
      .Event("OnMouseEnter", &TKLXBaseCustomControl::GetOnMouseEnter, &TKLXBaseCustomControl::SetOnMouseEnter)
      .Event("OnMouseExit", &TKLXBaseCustomControl::GetOnMouseExit, &TKLXBaseCustomControl::SetOnMouseExit);
}
// ImageList is left out of the form for a global container list; DefineProperties writes that case
// under its own name.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXCustomControl, TKLXBaseCustomControl) {
  using C = TKLXCustomControl;
  p.Bool("Transparent", &C::GetTransparent, &C::SetTransparent, false)
      .Bool("Flat", &C::GetFlat, &C::SetFlat, false)
      .Object("ImageList", &C::GetImageList, &C::SetImageList)
      // A list of the global container is stored as "Internal".
      .Stored([](C* c) { return c->GetImageList() != nullptr && !IsGlobalContainerList(c->GetImageList()); })
      .Int("ImageIndex", &C::GetImageIndex, &C::SetImageIndex, 0)
      .Int("ListIndex", &C::GetListIndex, &C::SetListIndex, 0)
      .Object("BackFX", &C::GetBackFX, &C::SetBackFX)
      .Bool("BackFXPass", &C::GetBackFXPass, &C::SetBackFXPass, false)
      .Enum("ThemeMode", &C::GetThemeMode, &C::SetThemeMode, ttmPlatform)
      .Bool("ThemeGlobalMode", &C::GetThemeGlobalMode, &C::SetThemeGlobalMode, false)
      .Bool("CtlXP", &C::GetCtlXP, &C::SetCtlXP, true)
      .Object("FaceController", &C::GetFaceController, &C::SetFaceController)
      .Event("OnAfterEnter", &C::GetOnAfterEnter, &C::SetOnAfterEnter)
      .Event("OnAfterExit", &C::GetOnAfterExit, &C::SetOnAfterExit);
}

namespace {
// Size and colour of a new control.
constexpr int kDefaultWidth = 100;
constexpr int kDefaultHeight = 40;

// States of the themed edit frame.
constexpr int kEditTextNormal = 2;
// These are values of TThemedEdit, to which DrawFrame casts them, not the theme's raw state
// numbers. They must stay in step with that enum.
constexpr int kEditTextHot = 3;
constexpr int kEditTextDisabled = 5;
constexpr int kEditTextFocused = 6;
constexpr int kEditTextReadOnly = 7;

// Counting csDestroying keeps a controller being detached during destruction from invalidating the
// window.
bool LoadingOrGoing(const TComponent* c) {
  const TComponentState s = c->ComponentState();
  return s.Contains(csLoading) || s.Contains(csReading) || s.Contains(csDestroying);
}

// The sizing code of P against the inner rectangle R; 0 inside it.
LRESULT BorderHitTest(const TPoint& P, const TRect& R) {
  // Rows are tested before columns, so corners win over plain edges. With R = (4, 4, 96, 36), the
  // point (98, 38) gives HTBOTTOMRIGHT and (98, 20) gives HTRIGHT. Right and bottom are exclusive:
  // x = 96 is already on the edge.
  if (P.y >= R.bottom) return P.x >= R.right ? HTBOTTOMRIGHT : P.x < R.left ? HTBOTTOMLEFT : HTBOTTOM;
  if (P.y < R.top) return P.x >= R.right ? HTTOPRIGHT : P.x < R.left ? HTTOPLEFT : HTTOP;
  if (P.x >= R.right) return HTRIGHT;
  if (P.x < R.left) return HTLEFT;
  return 0;
}

// Left and top belong to the rectangle, right and bottom do not, so an empty rectangle contains no
// point.
bool Inside(const TRect& r, const TPoint& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The window rectangle moved to (0, 0).
TRect WindowArea(HWND wnd) {
  // A window DC has its origin at the window's top left corner, so the screen position must be
  // taken out. If the call fails, the zeroed r yields an empty area.
  RECT r{};
  GetWindowRect(wnd, &r);
  return TRect{0, 0, r.right - r.left, r.bottom - r.top};
}
}  // namespace

// ---- TKLXBaseCustomControl ----

TKLXBaseCustomControl::TKLXBaseCustomControl(TComponent* AOwner) : TCustomControl(AOwner) {}

TKLXPackageID TKLXBaseCustomControl::getKLXPackage() { return KLXCorePackage; }

long TKLXBaseCustomControl::QueryInterface(const TGUID& iid, void** obj) {
  // Asks for this class's own interface first and passes unknown ones to the inherited lookup.
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXComponent)) return S_OK;
  return TCustomControl::QueryInterface(iid, obj);
}

void TKLXBaseCustomControl::SetHint(const TKLXString& Value) {
  // The hint is kept twice: FHint holds the TKLXString for GetHint, and TControl gets its own for
  // the inherited hint handling.
  FHint = Value;
  TControl::SetHint(Value);
}

void TKLXBaseCustomControl::ObjectChange(TObject*) {
  if (FNeedInvalidate) Invalidate();
}

void TKLXBaseCustomControl::DoMouseEnter() {
  if (FOnMouseEnter) FOnMouseEnter(this);
}

void TKLXBaseCustomControl::DoMouseExit() {
  if (FOnMouseExit) FOnMouseExit(this);
}

void TKLXBaseCustomControl::EndUpdate(bool aRepaint) {
  // The count stops at zero, so an extra call does no harm to later pairs. From 2, the first call
  // leaves 1 and redraws nothing; the second reaches 0 and reports the change if aRepaint is set.
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0 && aRepaint) ObjectChange(nullptr);
}

void TKLXBaseCustomControl::Dispatch(TMessage& Message) {
  // The inherited handling comes first, so the mouse events see a control that has already
  // processed the message.
  TCustomControl::Dispatch(Message);
  if (Message.Msg == CM_MOUSEENTER) DoMouseEnter();
  if (Message.Msg == CM_MOUSELEAVE) DoMouseExit();
}

// ---- TKLXCustomControl ----

TKLXCustomControl::TKLXCustomControl(TComponent* AOwner)
    : TKLXBaseCustomControl(AOwner),
      FChangeLink(std::make_unique<TChangeLink>()),
      FBackFX(std::make_unique<TKLXBitmapEffectObject>(this)) {
  BeginUpdate();
  TControl::SetColor(clBtnFace);
  SetBounds(GetLeft(), GetTop(), kDefaultWidth, kDefaultHeight);
  SetTabStop(false);
  EndUpdate(false);
  // The callbacks are connected after the set-up above, so the initial size and colour cannot
  // reach them. Both capture this, which is why the destructor clears them.
  FChangeLink->OnChange = [this](TObject* sender) { ImageListChange(sender); };
  FBackFX->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
  // A new control starts as not opaque and showing its parent's background. UpdateOpaqueStyle
  // works csOpaque out again when a setting changes.
  TControlStyle style = GetControlStyle();
  style.Exclude(csOpaque);
  style.Include(csParentBackground);
  SetControlStyle(style);
}

TKLXCustomControl::~TKLXCustomControl() {
  // Detaches while the object is still whole. The callbacks are emptied so that the members' own
  // destruction cannot call back into a dying control, and the link leaves the image list, which
  // may live longer and would otherwise keep a dangling pointer.
  SetFaceController(nullptr);
  FBackFX->SetOnChange(nullptr);
  FChangeLink->OnChange = nullptr;
  if (FImageList != nullptr) FImageList->UnRegisterChanges(FChangeLink.get());
}

long TKLXCustomControl::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXFaceControlled, IKLXBackground, IKLXRuntimeMoveSize)) return S_OK;
  return TKLXBaseCustomControl::QueryInterface(iid, obj);
}

TKLXThemeMode TKLXCustomControl::UseThemeMode() {
  // With FThemeGlobalMode set, the control's own FThemeMode is ignored. The theme service has the
  // last word, and PaintBorder takes ttmNone to mean classic drawing.
  const TKLXThemeMode mode = FThemeGlobalMode ? KLXApplication()->GetThemeGlobalMode() : FThemeMode;
  return GetThemeServices()->UseTheme(mode);
}

void TKLXCustomControl::FillAreaWithBackground(const TRect& R) {
  if (IsThemed()) return;
  // BackDrawArea can decline, in which case the solid fill below still covers the area. The colour
  // is the control's own, not the controller's.
  if (IsBackTransparent() && BackDrawArea(GetCanvas(), R, TPoint{0, 0}, 0)) return;
  GetCanvas()->GetBrush()->SetStyle(bsSolid);
  GetCanvas()->GetBrush()->SetColor(TControl::GetColor());
  GetCanvas()->FillRect(R);
}

void TKLXCustomControl::DrawDesignFrame() {
  TCanvas* canvas = GetCanvas();
  canvas->GetPen()->SetColor(clBlack);
  canvas->GetPen()->SetStyle(psDash);
  // A clear brush leaves the inside untouched, so only the dashed outline is drawn.
  canvas->GetBrush()->SetStyle(bsClear);
  canvas->Rectangle(0, 0, GetWidth(), GetHeight());
}

// ---- face ----

void TKLXCustomControl::RefreshFace() {
  if (FFaceController != nullptr) FFaceController->StateChanged(this);
}

TFont* TKLXCustomControl::GetFaceFont() {
  // A controller may give no font; the control's own is used then.
  TFont* font = FFaceController != nullptr ? FFaceController->GetFont(this) : nullptr;
  return font != nullptr ? font : GetFont();
}

TKLX3DCaption* TKLXCustomControl::GetFaceFont3D() {
  return FFaceController != nullptr ? FFaceController->GetFont3D(this) : nullptr;
}

bool TKLXCustomControl::GetFaceTransparent() {
  // With a controller attached its answer replaces FTransparent entirely, even when it is false.
  return FFaceController != nullptr ? FFaceController->GetTransparent(this) : FTransparent;
}

bool TKLXCustomControl::GetFaceBorderCtlXP() {
  return FFaceController != nullptr ? FFaceController->GetBorderCtlXP(this) : GetCtlXP();
}

TColor TKLXCustomControl::GetFaceBackColor() {
  return FFaceController != nullptr ? FFaceController->GetBackColor(this) : TControl::GetColor();
}

TKLXFillObject* TKLXCustomControl::GetFaceFillObject() {
  return FFaceController != nullptr ? FFaceController->GetFillObject(this) : nullptr;
}

TKLXBitmapEffectObject* TKLXCustomControl::GetFaceBackFX() {
  // The result is not null while the control lives, since FBackFX exists from construction on.
  // Callers such as BackUpdate use it without a test.
  TKLXBitmapEffectObject* fx = FFaceController != nullptr ? FFaceController->GetBackFX(this) : nullptr;
  return fx != nullptr ? fx : FBackFX.get();
}

bool TKLXCustomControl::GetFaceBorderCtl3D() {
  return FFaceController != nullptr ? FFaceController->GetBorderCtl3D(this) : GetCtl3D();
}

TKLXBevel* TKLXCustomControl::GetFaceBevel() {
  return FFaceController != nullptr ? FFaceController->GetBevel(this) : nullptr;
}

void TKLXCustomControl::SetFaceController(TKLXFaceController* Value) {
  // Setting the same controller again unregisters and registers the control anew but keeps the
  // free notification. With a different one, the old controller is let go completely before the
  // field changes.
  if (FFaceController != nullptr) {
    FFaceController->UnregisterControl(this);
    if (FFaceController != Value) FFaceController->RemoveFreeNotification(this);
  }
  FFaceController = Value;
  if (FFaceController != nullptr) {
    FFaceController->FreeNotification(this);
    FFaceController->RegisterControl(this);
  }
  if (!LoadingOrGoing(this)) Invalidate();
}

// ---- background ----

bool TKLXCustomControl::IsBackTransparent() { return GetFaceTransparent() && BackBitmapCheck(); }

bool TKLXCustomControl::BackBitmapCheck() { return ParentBackgroundAvailable(this); }

// Null when the parent has no background to offer, so callers must test the result.
TBitmap* TKLXCustomControl::BackBitmap() { return BackBitmapCheck() ? KLXGetParentBackBitmap(this) : nullptr; }

HPALETTE TKLXCustomControl::BackBitmapPalette() { return KLXParentBackBitmapPalette(this); }

void TKLXCustomControl::BackUpdate() {
  const TComponentState s = ComponentState();
  if (s.Contains(csLoading) || s.Contains(csDestroying)) return;
  // The buffer was built from the old background and has to go before the repaint. Children are
  // told last, because their backgrounds may show this control's picture.
  GetFaceBackFX()->DestroyBuffer();
  Repaint();
  KLXBackUpdateChildren(this);
}

void TKLXCustomControl::PaintBackground() {
  // The parent's background was already drawn while erasing, and a fill here would cover it.
  if (IsThemed() && GetParentBackground()) return;
  const TRect client = GetClientRect();
  if (IsBackTransparent() && BackDrawArea(GetCanvas(), client, TPoint{0, 0}, 0)) return;
  GetCanvas()->GetBrush()->SetStyle(bsSolid);
  GetCanvas()->GetBrush()->SetColor(GetFaceBackColor());
  GetCanvas()->FillRect(client);
}

void TKLXCustomControl::Paint() {
  if (ComponentState().Contains(csLoading)) return;
  PaintBackground();
  // At run time the flat border is redrawn after the background. In the designer it is left out,
  // and an empty control gets a dashed outline instead.
  if (!ComponentState().Contains(csDesigning))
    PaintFlatBorder();
  else if (GetEmpty())
    DrawDesignFrame();
}

void TKLXCustomControl::WMEraseBackground(TMessage& Message) {
  // For this message WParam carries the device context to erase. Setting the result to 1 reports
  // the background as done, so Windows does not erase it again.
  if (IsThemed() && !GetControlStyle().Contains(csOpaque)) {
    HDC dc = reinterpret_cast<HDC>(Message.WParam);
    const TRect r = GetClientRect();
    GetThemeServices()->DrawThemeParentBackground(UseThemeMode(), GetHandle(), dc, &r);
    Message.Result = 1;
    return;
  }
  if (!IsBackTransparent()) {
    WMEraseBkgnd(Message);
    return;
  }
  Message.Result = 1;  // PaintBackground paints the parent's picture
}

bool TKLXCustomControl::UpdateOpaqueStyle() {
  // Returns true only if csOpaque really flipped, which callers use to decide whether the window
  // must be rebuilt. For a themed control with parent background the flag is already off, so
  // changing FTransparent gives false.
  TControlStyle style = GetControlStyle();
  const bool wasOpaque = style.Contains(csOpaque);
  const bool see = FTransparent || (IsThemed() && GetParentBackground());
  if (see)
    style.Exclude(csOpaque);
  else
    style.Include(csOpaque);
  SetControlStyle(style);
  return wasOpaque != style.Contains(csOpaque);
}

// ---- setters ----

void TKLXCustomControl::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  if (UpdateOpaqueStyle()) Perform(CM_KLXTRANSPARENTCHANGED, 0, 0);
}

void TKLXCustomControl::SetParentBackground(bool Value) {
  if (Value == GetParentBackground()) return;
  TKLXBaseCustomControl::SetParentBackground(Value);
  // Inside an update the style is still changed, but the message that would rebuild the window is
  // not sent.
  if (UpdateOpaqueStyle() && !IsUpdating()) Perform(CM_KLXTRANSPARENTCHANGED, 0, 0);
}

void TKLXCustomControl::SetFlat(bool Value) {
  if (Value == FFlat) return;
  FFlat = Value;
  // Descendants adapt to the new flag before any border is painted. PaintFlatBorder may still draw
  // nothing, for instance while the control has the focus.
  FlatChanged();
  if (FFlat)
    PaintFlatBorder();
  else
    PaintActiveBorder();
}

void TKLXCustomControl::SetBackFXPass(bool Value) {
  if (Value == FFwdBackFX) return;
  FFwdBackFX = Value;
  BackFXPassChanged();
}

// Copies the settings into the control's own object, so the pointer and the callback set in the
// constructor stay as they are.
void TKLXCustomControl::SetBackFX(TKLXBitmapEffectObject* Value) { FBackFX->Assign(Value); }

void TKLXCustomControl::SetThemeMode(TKLXThemeMode Value) {
  if (Value == FThemeMode) return;
  FThemeMode = Value;
  // While the global mode is in force the own mode has no visible effect, so it is stored without
  // a redraw.
  if (!FThemeGlobalMode) DoThemeChanged();
}

void TKLXCustomControl::SetThemeGlobalMode(bool Value) {
  if (Value == FThemeGlobalMode) return;
  FThemeGlobalMode = Value;
  DoThemeChanged();
}

void TKLXCustomControl::SetCtlXP(bool Value) {
  if (Value == GetCtlXP()) return;
  // CtlXP is written through to the theme mode: true becomes ttmPlatform and false ttmNone,
  // replacing whatever mode was set before.
  SetThemeMode(Value ? ttmPlatform : ttmNone);
}

void TKLXCustomControl::SetImageList(TCustomImageList* Value) {
  if (Value != FImageList) {
    if (FImageList != nullptr) {
      // The old list must drop the link before the pointer is replaced, or it would go on
      // reporting its changes to this control. Setting the same list again skips this but still
      // calls ImageListChange.
      FImageList->UnRegisterChanges(FChangeLink.get());
      FImageList->RemoveFreeNotification(this);
    }
    FImageList = Value;
    if (FImageList != nullptr) {
      FImageList->RegisterChanges(FChangeLink.get());
      FImageList->FreeNotification(this);
    }
  }
  ImageListChange(nullptr);
}

void TKLXCustomControl::SetIndex(int Index, int Value) {
  // Index 0 means the image index and any other value the list index. Negative values are ignored,
  // so -1 does not clear a setting.
  int& slot = Index == 0 ? FIndex : FListIndex;
  if (Value < 0 || Value == slot) return;
  slot = Value;
  if (FImageList != nullptr) ImageListChange(nullptr);
}

bool TKLXCustomControl::IsImageEmpty() {
  // A list alone is not enough: if the indexes point to no valid item, the control counts as
  // having no image.
  return FImageList == nullptr || !KLXImageListValidItem(FImageList, FListIndex, FIndex);
}

void TKLXCustomControl::SetShowGrip(bool Value) {
  if (Value == FShowGrip) return;
  FShowGrip = Value;
  // While loading, only the flag is stored, which avoids rebuilding the window during streaming.
  if (!ComponentState().Contains(csLoading)) RecreateWnd();
}

// ---- theme and borders ----

void TKLXCustomControl::DoThemeChanged() {
  if (ComponentState().Contains(csDesigning)) return;
  UpdateOpaqueStyle();
  Invalidate();
  // Passes the change on to the child controls. Those of this class answer in Dispatch by calling
  // their own DoThemeChanged, so it travels down the tree.
  NotifyControls(CM_KLXTHEMECHANGED);
}

void TKLXCustomControl::DrawFrame(TKLXThemeMode Mode, TCanvas* Canvas, const TRect& R) {
  // Later tests overwrite earlier ones, so the order is the priority: disabled, read-only, hot,
  // focused, normal. A focused read-only control under the mouse ends as 7, read-only.
  int detail = kEditTextNormal;
  if (Focused()) detail = kEditTextFocused;
  if (FMouseAbove) detail = kEditTextHot;
  if (IsFrameReadOnly()) detail = kEditTextReadOnly;
  if (!GetEnabled()) detail = kEditTextDisabled;
  GetThemeServices()->DrawElement(Mode, Canvas->GetHandle(), static_cast<TThemedEdit>(detail), R);
}

// A themed frame is drawn on the client canvas and drawOnWindow is not called. Otherwise the
// callback gets a DC for the whole window, borders included. The DC is released here, so the
// callback must neither keep nor release it.
void TKLXCustomControl::PaintBorder(const std::function<void(HDC, TRect&)>& drawOnWindow) {
  const TKLXThemeMode mode = UseThemeMode();
  if (mode != ttmNone) {
    DrawFrame(mode, GetCanvas(), GetClientRect());
    return;
  }
  if (!HandleAllocated()) return;
  HWND wnd = GetHandle();
  HDC dc = GetWindowDC(wnd);
  TRect r = WindowArea(wnd);
  drawOnWindow(dc, r);
  ReleaseDC(wnd, dc);
}

void TKLXCustomControl::PaintActiveBorder() {
  PaintBorder([this](HDC dc, TRect& r) {
    if (!GetCtl3D()) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      return;
    }
    // Two frames one pixel apart, then a sunken edge over both. For a 100 by 40 window they are
    // (1, 1, 100, 40) in the frame colour, (0, 0, 99, 39) in the face colour, and the edge on the
    // full (0, 0, 100, 40).
    r.left += 1;
    r.top += 1;
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    r = TRect{r.left - 1, r.top - 1, r.right - 1, r.bottom - 1};
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    r.right += 1;
    r.bottom += 1;
    DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  });
}

void TKLXCustomControl::PaintFlatBorder() {
  // A focused or hovered control keeps its active border, and one that is not flat has nothing to
  // hide.
  if (Focused() || !FFlat || FMouseAbove) return;
  // The frame hides the 3-D border in the face colour.
  PaintBorder([this](HDC dc, TRect& r) {
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    // The 3-D border is two pixels deep and needs a second frame inside the first: (0, 0, 100,
    // 40), then (1, 1, 99, 39). Without it one frame is enough.
    if (GetFaceBorderCtl3D()) {
      FrameRect(dc, &r, face);
      r = TRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    FrameRect(dc, &r, face);
  });
}

// ---- focus and mouse ----

void TKLXCustomControl::DoEnter() {
  TKLXBaseCustomControl::DoEnter();
  FEntered = true;
  RefreshFace();
  // A plain control without a controller keeps the border it already has.
  if (FFlat || FFaceController != nullptr) PaintActiveBorder();
}

void TKLXCustomControl::DoExit() {
  // Cleared before the border work, since DoMouseExit reads it to decide whether the flat border
  // may return. The inherited exit handling runs last.
  FEntered = false;
  RefreshFace();
  PaintFlatBorder();
  TKLXBaseCustomControl::DoExit();
}

void TKLXCustomControl::FaceMouseChanged(bool Above) {
  RefreshFace();
  FInternalMouseAbove = Above;
  // The controller may answer differently with the mouse over the control, so child layout,
  // content and background are all refreshed.
  Realign();
  ObjectChange(nullptr);
  BackUpdate();
}

void TKLXCustomControl::DoMouseEnter() {
  TKLXBaseCustomControl::DoMouseEnter();
  // FInternalMouseAbove stays set while the mouse is over a child, so coming back from the child
  // does not refresh everything again.
  if (FFaceController != nullptr && !FInternalMouseAbove) FaceMouseChanged(true);
  FMouseAbove = true;
}

void TKLXCustomControl::DoMouseExit() {
  // Must be cleared first, because PaintFlatBorder does nothing while the mouse counts as above.
  FMouseAbove = false;
  if (!FEntered && FFlat && !FInternalMouseAbove) PaintFlatBorder();
  if (FFaceController != nullptr) {
    POINT cursor{};
    GetCursorPos(&cursor);
    const TPoint p = ScreenToClient(TPoint{cursor.x, cursor.y});
    // Moving onto a child reports a leave with the cursor still inside.
    if (!Inside(GetClientRect(), p)) FaceMouseChanged(false);
  }
  TKLXBaseCustomControl::DoMouseExit();
}

// ---- run-time moving and sizing ----

void TKLXCustomControl::DoMove() {
  if (FOnMove) FOnMove(this);
}

void TKLXCustomControl::GetHitTestRect(TRect& R) { R = GetClientRect(); }

// The default grip is the whole client area. HitTest compares only its left and top, so with
// FShowGrip any client point inside would size the control; a descendant with a real grip narrows
// the rectangle.
void TKLXCustomControl::GetGripRect(TRect& R) { R = GetClientRect(); }

void TKLXCustomControl::BringToTop() {
  // Only the stacking order changes: the two flags make Windows ignore the zero position and size.
  if (FAutoBring) SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TKLXCustomControl::HitTest(TMessage& Message) {
  if (FLocked || ComponentState().Contains(csDesigning)) return;
  // The casts to short keep the sign, because screen coordinates are negative on a monitor left of
  // or above the main one: 0xFFF6 is -10, not 65526.
  const TPoint screen{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
  const TPoint p = ScreenToClient(screen);
  if (FAllowSize && Message.Result == HTCLIENT) {
    LRESULT code = 0;
    // With a grip only the lower right corner sizes the control. Otherwise a band along each edge
    // does: a FBorderSense of 4 on a 100 by 40 client leaves (4, 4, 96, 36) as the inside.
    if (FShowGrip) {
      TRect grip;
      GetGripRect(grip);
      if (p.x >= grip.left && p.y >= grip.top) code = HTBOTTOMRIGHT;
    } else {
      const TRect c = GetClientRect();
      code = BorderHitTest(p, TRect{c.left + FBorderSense, c.top + FBorderSense, c.right - FBorderSense,
                                    c.bottom - FBorderSense});
    }
    if (code != 0) {
      BringToTop();
      // A sizing code makes Windows run its own resize loop, so no mouse tracking is needed here.
      Message.Result = code;
      return;
    }
  }
  // Comes after the sizing test, so an aligned control can still be sized but not dragged.
  if (GetAlign() != alNone) return;
  TRect area;
  GetHitTestRect(area);
  if (!FAllowMove || !Inside(area, p) || Message.Result != HTCLIENT) return;
  // With FWindowed, a point over a child control belongs to the child and does not start a move.
  if (FWindowed && ControlAtPos(p, false) != nullptr) return;
  // Remembered for WM_MOVE, which fires the move event. MouseMove is called by hand because, with
  // HTCAPTION as the answer, Windows sends no client mouse message for this position.
  FMoving = true;
  MouseMove(TShiftState{}, p.x, p.y);
  Message.Result = HTCAPTION;
  BringToTop();
}

// ---- messages ----

void TKLXCustomControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_KLXTRANSPARENTCHANGED:
      // Skipped for a hidden control or one without a handle, where no visible window needs
      // replacing.
      if (GetVisible() && HandleAllocated()) RecreateWnd();
      return;
    case CM_KLXAFTERENTER:
      if (FOnAfterEnter) FOnAfterEnter(this);
      return;
    case CM_KLXAFTEREXIT:
      if (FOnAfterExit) FOnAfterExit(this);
      return;
    case CM_KLXPARENTSCROLLED:
      if (IsBackTransparent()) NotifyControls(CM_KLXBACKGROUNDCHANGED);
      return;
    case CM_KLXTHEMECHANGED: DoThemeChanged(); return;
    case WM_THEMECHANGED:
      DefaultHandler(Message);
      if (!ComponentState().Contains(csDesigning)) DoThemeChanged();
      return;
    case WM_NCHITTEST:
      // The inherited handler has to fill in Message.Result first; HitTest then only refines an
      // HTCLIENT answer.
      TKLXBaseCustomControl::Dispatch(Message);
      HitTest(Message);
      return;
    case CM_ENABLEDCHANGED:
      RefreshFace();
      TKLXBaseCustomControl::Dispatch(Message);
      return;
    case CM_SYSCOLORCHANGE:
      TKLXBaseCustomControl::Dispatch(Message);
      if (!FTransparent) Invalidate();
      return;
    case WM_ERASEBKGND: WMEraseBackground(Message); return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      TKLXBaseCustomControl::Dispatch(Message);
      // The after-enter and after-exit events are posted, not sent, so they run once the focus
      // change is complete. The handle is checked because the inherited handling may have
      // destroyed it.
      if (HandleAllocated())
        PostMessage(GetHandle(), Message.Msg == WM_SETFOCUS ? CM_KLXAFTERENTER : CM_KLXAFTEREXIT, 0, 0);
      if (FFaceController != nullptr) {
        RefreshFace();
        ObjectChange(nullptr);
      }
      return;
    case WM_SIZE:
      TKLXBaseCustomControl::Dispatch(Message);
      // The effect buffer was made for the old size. CreateParams removes the class styles that
      // would redraw on resizing, so both branches below must ask for the repaint themselves.
      GetFaceBackFX()->DestroyBuffer();
      if (IsBackTransparent())
        BackUpdate();
      else
        Invalidate();
      return;
    case WM_MOVE:
      TKLXBaseCustomControl::Dispatch(Message);
      // A see-through control shows another part of its parent after a move, so its buffered
      // background no longer fits.
      if (IsBackTransparent()) {
        GetFaceBackFX()->DestroyBuffer();
        Repaint();
        PaintControls(GetCanvas()->GetHandle(), nullptr);
      }
      if (FMoving) {
        // Cleared before the event, so a handler that moves the control again does not trigger the
        // event a second time.
        FMoving = false;
        DoMove();
      }
      return;
    default: TKLXBaseCustomControl::Dispatch(Message);
  }
}

void TKLXCustomControl::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXBaseCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove || AComponent == nullptr) return;
  // The component is past its own destructor here: references are only
  // forgotten. The effect's alpha object watches its list itself.
  if (AComponent == FImageList) {
    FImageList = nullptr;
    // The link must forget the list as well, or it would still point at a destroyed object.
    FChangeLink->SetSender(nullptr);
    if (!ComponentState().Contains(csDestroying)) ImageListChange(nullptr);
  }
  if (AComponent == FFaceController) FFaceController = nullptr;
}

void TKLXCustomControl::Loaded() {
  TKLXBaseCustomControl::Loaded();
  // Refreshes the image once all properties are read, as the list and its indexes arrive
  // separately during streaming.
  if (IsGlobalContainerList(FImageList)) ImageListChange(nullptr);
}

void TKLXCustomControl::DefineProperties(TFiler* Filer) {
  TKLXBaseCustomControl::DefineProperties(Filer);
  // Written only for a global container list, the very case the published ImageList property
  // leaves out, so a list is stored in one form or the other.
  Filer->DefineProperty(
      u"Internal", [this](TReader* r) { SetImageList(KLXReadGlobalListRef(r)); },
      [this](TWriter* w) { KLXWriteGlobalListRef(w, FImageList); }, IsGlobalContainerList(FImageList));
  // Can be read but is not written from here: there is no writer, and the last argument is false.
  Filer->DefineProperty(u"CtlXP", [this](TReader* r) { SetCtlXP(r->ReadBoolean()); }, nullptr, false);
}

void TKLXCustomControl::CreateParams(TCreateParams& Params) {
  TKLXBaseCustomControl::CreateParams(Params);
  // Keeps this control's painting from running over its child windows.
  Params.Style |= WS_CLIPCHILDREN;
  // Without these styles Windows does not invalidate the whole window at each size change; the
  // WM_SIZE case does that work instead.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}
