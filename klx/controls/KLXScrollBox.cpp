// The KLX scroll box.
#include "klx/controls/KLXScrollBox.h"

#include "klx/controls/KLXControl.h"
#include "klx/core/KLXClass.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/Filer.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

// Runs a scroll box that paints its own frame and can show its parent's background through itself.
// Window messages enter through Dispatch, which sizes the frame, paints it through PaintBorder and
// sends scrolling to ScrollHandler. Setters that affect the frame recreate the window, because
// CreateParams and WM_NCCALCSIZE read the bevel and theme only while a window is being built or
// resized. One canvas serves both frame and client painting, so a device context is attached to it
// just for the duration of each paint. Background requests from children are passed up to the
// parent, shifted by the frame's width.
ORV_CLASS_IMPL_PUBLISHED_AS(TKLXScrollBoxBevel, TKLXBevel, &orv::detail::ConstructKLXObject<TKLXScrollBoxBevel>) {
  p.Enum("Mode", &TKLXScrollBoxBevel::GetMode, &TKLXScrollBoxBevel::SetMode, bmWindows);
}
ORV_COMPONENT_IMPL_PUBLISHED(TKLXCustomScrollBox, TScrollBox) {
  using C = TKLXCustomScrollBox;
  // The bevel draws the border: the platform's border stays off and form
  // data cannot set it.
  p.Str("About", &C::GetAbout, &C::SetAbout)
      .Enum("BorderStyle", &C::GetBorderStyle, nullptr, bsNone)
      .Bool("FullRepaint", &C::GetFullRepaint, &C::SetFullRepaint, false)
      .Event("OnScroll", &C::GetOnScroll, &C::SetOnScroll)
      .Bool("SaveResources", &C::GetSaveResources, &C::SetSaveResources, false);
}
ORV_COMPONENT_IMPL_PUBLISHED(TKLXScrollBox, TKLXCustomScrollBox) {
  using C = TKLXScrollBox;
  // These defaults repeat the initial values of the fields in the class; change both together, or
  // unsaved properties load back differently.
  p.Object("Bevel", &C::GetBevel, &C::SetBevel)
      .Bool("InstantUpdate", &C::GetInstantUpdate, &C::SetInstantUpdate, true)
      .Bool("Transparent", &C::GetTransparent, &C::SetTransparent, false)
      .Enum("ThemeMode", &C::GetThemeMode, &C::SetThemeMode, ttmPlatform)
      .Bool("ThemeGlobalMode", &C::GetThemeGlobalMode, &C::SetThemeGlobalMode, false)
      .Event("OnPaint", &C::GetOnPaint, &C::SetOnPaint);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXScrollBoxClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXScrollBox::StaticClass()); },
         [] { UnRegisterClass(TKLXScrollBox::StaticClass()); });

namespace {
// States of the themed edit field.
constexpr int kEditTextNormal = 2;
constexpr int kEditTextDisabled = 5;
constexpr int kEditTextFocused = 6;

// Setters run while form data is being read, when the other properties may not have their final
// values yet.
bool LoadingOrReading(const TComponent* c) {
  const TComponentState s = c->ComponentState();
  return s.Contains(csLoading) || s.Contains(csReading);
}

// Touching edges do not count as overlap: with a client area 0 to 185 wide, a child whose left is
// 185 fails 185 < 185 and is out of view, while one at 184 is in view.
bool Intersects(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

// Accepts null and a control without a window, so callers need not test first.
void DestroyControlHandle(TWinControl* Control) {
  if (Control != nullptr && Control->HandleAllocated()) Control->DestroyHandle();
}

// ---- TKLXScrollBoxBevel ----

TKLXScrollBoxBevel::TKLXScrollBoxBevel(TPersistent*) : TKLXBevel(nullptr) {
  SetSupportWindowsMode(true);
  SetMode(bmWindows);
}

// ---- TKLXCustomScrollBox ----

TKLXCustomScrollBox::TKLXCustomScrollBox(TComponent* AOwner)
    : TScrollBox(AOwner),
      FBevel(std::make_unique<TKLXScrollBoxBevel>(nullptr)),
      FCanvas(std::make_unique<TControlCanvas>()) {
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csReplicatable});
  FCanvas->SetControl(this);
  // The callback captures this, so it must be cleared before the box goes away; the destructor
  // does that.
  FBevel->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
  SetBorderStyle(bsNone);
  SetCtl3D(true);
  SetBounds(GetLeft(), GetTop(), 185, 41);
}

// Detached first, so that a change reported while the members are torn down cannot reach
// ObjectChange on a half-destroyed box.
TKLXCustomScrollBox::~TKLXCustomScrollBox() { FBevel->SetOnChange(nullptr); }

long TKLXCustomScrollBox::QueryInterface(const TGUID& iid, void** obj) {
  // The background interface is answered here, as the platform's scroll box is asked only about
  // the rest.
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXBackground)) return S_OK;
  return TScrollBox::QueryInterface(iid, obj);
}

TCanvas* TKLXCustomScrollBox::GetCanvas() const { return FCanvas.get(); }

TKLXThemeMode TKLXCustomScrollBox::UseThemeMode() {
  // The application's global mode replaces the box's own when ThemeGlobalMode is on. The theme
  // services then turn the wish into the mode to use, and ttmNone leads to the plain bevel.
  const TKLXThemeMode mode = FThemeGlobalMode ? KLXApplication()->GetThemeGlobalMode() : FThemeMode;
  return GetThemeServices()->UseTheme(mode);
}

// ---- setters ----

void TKLXCustomScrollBox::SetBevel(TKLXBevel* Value) {
  FBevel->Assign(Value);
  // Handled in Dispatch, which recreates the window so that the new bevel's border style and
  // extents take effect.
  Perform(CM_KLXBEVELCHANGED, 0, 0);
}

void TKLXCustomScrollBox::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  TControlStyle style = GetControlStyle();
  // An opaque control promises to fill its whole area; a transparent one must drop that promise so
  // that what lies behind it gets painted.
  if (FTransparent) style.Exclude(csOpaque);
  else style.Include(csOpaque);
  SetControlStyle(style);
  if (HandleAllocated()) RecreateWnd();
  Perform(CM_KLXTRANSPARENTCHANGED, 0, 0);
}

void TKLXCustomScrollBox::SetUpdateDelta(BYTE Value) {
  // Zero is refused, so the delta stays between 1 and 255. The count restarts so that the new
  // interval begins whole.
  if (Value == 0 || Value == FDelta) return;
  FDelta = Value;
  FInternal = 0;
}

void TKLXCustomScrollBox::SetThemeMode(TKLXThemeMode Value) {
  FThemeMode = Value;
  // Under the global mode the stored value has no effect yet, so there is nothing to redraw.
  if (!FThemeGlobalMode) DoThemeChanged();
}

void TKLXCustomScrollBox::SetThemeGlobalMode(bool Value) {
  FThemeGlobalMode = Value;
  DoThemeChanged();
}

void TKLXCustomScrollBox::SetCtlXP(bool Value) {
  // Compares with the current mode first, so that true leaves ttmPlatform alone and false leaves
  // any other mode as it is.
  if (Value != GetCtlXP()) SetThemeMode(KLXCtlXPThemeMode(Value));
}

void TKLXCustomScrollBox::SetSaveResources(bool Value) {
  FSaveResources = Value;
  if (Value) ReleaseHiddenHandles();
}

void TKLXCustomScrollBox::ObjectChange(TObject* Sender) {
  if (Sender == FBevel.get()) {
    // The bevel's mode decides the window styles in CreateParams, so repainting alone would not be
    // enough.
    if (HandleAllocated()) RecreateWnd();
    FBevel->SetSupportWindowsMode(true);
    return;
  }
  // A WParam of 1 stands for the whole frame instead of an update region.
  if (HandleAllocated()) SendMessage(GetHandle(), WM_NCPAINT, 1, 0);
  Invalidate();
}

void TKLXCustomScrollBox::DoThemeChanged() {
  // Loading sets several theme properties in turn; recreating the window for each would be wasted
  // work.
  if (LoadingOrReading(this)) return;
  if (HandleAllocated()) RecreateWnd();
  NotifyControls(CM_KLXTHEMECHANGED);
}

// ---- window ----

void TKLXCustomScrollBox::CreateParams(TCreateParams& Params) {
  TScrollBox::CreateParams(Params);
  // Without these class styles a resize repaints only the newly exposed part. FullRepaint brings
  // the full repaint back through WM_SIZE.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  Params.Style |= WS_CLIPCHILDREN;
  // Only the window's own border mode asks the system for an edge. The other modes reserve their
  // space in WM_NCCALCSIZE.
  if (FBevel->GetMode() == bmWindows) {
    if (GetCtl3D()) Params.ExStyle |= WS_EX_CLIENTEDGE;
    else Params.Style |= WS_BORDER;
  }
}

void TKLXCustomScrollBox::ReleaseHiddenHandles() {
  if (!HandleAllocated()) return;
  // Remembered because creating and destroying child windows can move the scroll bars; both are
  // put back at the end if they changed.
  const int h = GetHorzScrollBar()->GetPosition(), v = GetVertScrollBar()->GetPosition();
  const TRect client = GetClientRect();
  for (int i = 0; i < ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(Controls(i));
    if (child == nullptr) continue;
    const TRect bounds = child->GetBoundsRect();
    if (Intersects(bounds, client)) {
      // Only the child in view gets its window back: recreating the box
      // would give every child a window again.
      if (!child->HandleAllocated()) child->HandleNeeded();
    } else {
      DestroyControlHandle(child);
    }
  }
  if (GetHorzScrollBar()->GetPosition() != h) GetHorzScrollBar()->SetPosition(h);
  if (GetVertScrollBar()->GetPosition() != v) GetVertScrollBar()->SetPosition(v);
}

int TKLXCustomScrollBox::FrameShift() {
  // A drawn bevel sets the shift by its own extent. In the window's border mode the client edge is
  // 2 pixels wide, but the themed frame and the plain WS_BORDER are 1, so a themed 3-D box gives 1
  // and an unthemed one 2.
  const int ext = FBevel->GetBevelExtend();
  if (ext > 0) return ext;
  if (FBevel->GetMode() == bmWindows) return IsThemed() || !GetCtl3D() ? 1 : 2;
  return 0;
}

// ---- painting ----

void TKLXCustomScrollBox::PaintBorder() {
  // Expects the canvas to hold the window's device context already, as WM_NCPAINT arranges, since
  // the frame lies outside the client area.
  const TComponentState s = ComponentState();
  if (s.Contains(csLoading) || s.Contains(csReading) || s.Contains(csDestroying)) return;
  if (UseThemeMode() != ttmNone) {
    PaintThemedBorder();
    return;
  }
  FCanvas->GetBrush()->SetColor(GetColor());
  FBevel->PaintBevel(FCanvas.get(), TRect{0, 0, GetWidth(), GetHeight()}, false);
}

void TKLXCustomScrollBox::PaintThemedBorder() {
  HDC dc = FCanvas->GetHandle();
  HRGN outer = CreateRectRgn(0, 0, GetWidth(), GetHeight());
  HRGN inner = CreateRectRgn(1, 1, GetWidth() - 1, GetHeight() - 1);
  // Leaves a ring one pixel wide: for a box of 185 by 41, the outer region minus the inner one
  // from (1, 1) to (184, 40). Clipping to it keeps the themed element from painting over the
  // scroll bars and the client area.
  CombineRgn(outer, outer, inner, RGN_DIFF);
  SelectClipRgn(dc, outer);
  int state = kEditTextNormal;
  if (Focused()) state = kEditTextFocused;
  // Tested last, so a disabled box looks disabled even if it has the focus.
  if (!GetEnabled()) state = kEditTextDisabled;
  GetThemeServices()->DrawElement(UseThemeMode(), dc, static_cast<TThemedEdit>(state),
                                  TRect{0, 0, GetWidth(), GetHeight()});
  // Selecting a region copies it, so both regions are still owned here and must be deleted once
  // the clip is removed.
  SelectClipRgn(dc, nullptr);
  DeleteObject(inner);
  DeleteObject(outer);
}

void TKLXCustomScrollBox::PaintWindow(HDC DC) {
  if (ComponentState().Contains(csLoading) || DC == nullptr) return;
  // The context belongs to the caller; it is detached afterwards so that the canvas does not keep
  // a handle that is no longer valid.
  FCanvas->SetHandle(DC);
  PaintClient();
  FCanvas->SetHandle(nullptr);
}

void TKLXCustomScrollBox::PaintClient() {
  // The background goes first, so that OnPaint draws on top of it.
  if (IsBackTransparent()) BackDrawArea(FCanvas.get(), GetClientRect(), TPoint{0, 0}, 0);
  if (FOnPaint) FOnPaint(this);
}

// ---- background ----

bool TKLXCustomScrollBox::BackBitmapCheck() { return ParentBackgroundAvailable(this); }

TBitmap* TKLXCustomScrollBox::BackBitmap() { return KLXGetParentBackBitmap(this); }

HPALETTE TKLXCustomScrollBox::BackBitmapPalette() { return KLXParentBackBitmapPalette(this); }

TPoint TKLXCustomScrollBox::BackMapPoint(const TPoint& aValue) {
  // Without a parent background the point comes back unchanged. Otherwise the parent's mapping is
  // moved by the frame: with a shift of 2, (10, 5) becomes (12, 7).
  if (!BackBitmapCheck()) return aValue;
  const TPoint p = KLXParentBackMapPoint(this, aValue);
  const int shift = FrameShift();
  return TPoint{p.x + shift, p.y + shift};
}

bool TKLXCustomScrollBox::BackDrawArea(TCanvas* Canvas, const TRect& dest, const TPoint& src, WORD) {
  const TComponentState s = ComponentState();
  // False tells the caller that nothing was drawn, here and when there is no bitmap.
  if (s.Contains(csLoading) || s.Contains(csDestroying)) return false;
  TBitmap* back = BackBitmap();
  if (back == nullptr) return false;
  const TPoint at = BackMapPoint(src);
  // The source rectangle has the size of dest, so the bitmap is copied without stretching.
  Canvas->CopyRect(dest, back->GetCanvas(), TRect{at.x, at.y, at.x + dest.Width(), at.y + dest.Height()});
  return true;
}

void TKLXCustomScrollBox::BackUpdate() {
  Repaint();
  KLXBackUpdateChildren(this);
}

// ---- messages ----

void TKLXCustomScrollBox::ScrollHandler(TMessage& Message, bool vertical) {
  TControlScrollBar* bar = vertical ? GetVertScrollBar() : GetHorzScrollBar();
  // Read before the platform handles the message, so that OnScroll fires only if the position
  // really moved.
  const int before = bar->GetPosition();
  TScrollBox::Dispatch(Message);
  const WORD code = LOWORD(Message.WParam);
  if (IsBackTransparent()) {
    if (FInstantUpdate) {
      ++FInternal;
      // With a delta of 3 the first two messages return here and the third repaints; with the
      // default of 1, 1 < 1 is false and every message repaints. A vertical SB_ENDSCROLL repaints
      // at once.
      if (FInternal < FDelta && !(vertical && code == SB_ENDSCROLL)) return;
    } else if (code != SB_ENDSCROLL) {
      return;
    }
    FInternal = 0;
    // The system shifts the pixels when scrolling, but the parent's background must stay still, so
    // the whole client area is drawn again and the children are told.
    InvalidateRect(GetHandle(), nullptr, FALSE);
    NotifyControls(CM_KLXPARENTSCROLLED);
  }
  if (FSaveResources) ReleaseHiddenHandles();
  if (FOnScroll && bar->GetPosition() != before) FOnScroll(this);
}

void TKLXCustomScrollBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_HSCROLL: ScrollHandler(Message, false); return;
    case WM_VSCROLL: ScrollHandler(Message, true); return;
    case WM_NCCALCSIZE: {
      TScrollBox::Dispatch(Message);
      // LParam points to a parameter block when WParam is nonzero and to a single rectangle
      // otherwise; both start from the proposed client rectangle.
      RECT* r = Message.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0]
                               : reinterpret_cast<RECT*>(Message.LParam);
      if (r == nullptr) return;
      if (IsThemed() && GetCtl3D()) {
        // The themed frame is one pixel instead of the 3-D edge.
        r->left -= 1;
        r->top -= 1;
        r->right += 1;
        r->bottom += 1;
      } else {
        r->left += FBevel->GetBevelExtend();
        r->top += FBevel->GetBevelExtend();
        r->right -= FBevel->GetBevelExtendRight();
        r->bottom -= FBevel->GetBevelExtendRight();
      }
      return;
    }
    case WM_NCPAINT: {
      TScrollBox::Dispatch(Message);
      if (ComponentState().Contains(csDestroying)) return;
      // A window still loading and not yet visible has nothing to show.
      if (ComponentState().Contains(csLoading) && !IsWindowVisible(GetHandle())) return;
      HDC dc = GetWindowDC(GetHandle());
      FCanvas->SetHandle(dc);
      PaintBorder();
      FCanvas->SetHandle(nullptr);
      ReleaseDC(GetHandle(), dc);
      return;
    }
    case WM_PAINT:
      TScrollBox::Dispatch(Message);
      // Waits for the first paint, so that hidden children lose their windows once the box is on
      // screen.
      if (!FFirstTimePaint) {
        FFirstTimePaint = true;
        if (FSaveResources) ReleaseHiddenHandles();
      }
      return;
    case WM_ERASEBKGND:
      if (IsBackTransparent()) {
        // Reports the background as erased, so that the system does not fill it with the class
        // brush and cause flicker. With fewer than two children it is painted right here.
        Message.Result = 1;
        if (ControlCount() < 2) PaintWindow(reinterpret_cast<HDC>(Message.WParam));
        return;
      }
      TScrollBox::Dispatch(Message);
      return;
    case WM_SIZE:
      TScrollBox::Dispatch(Message);
      if (FFullRepaint) ObjectChange(nullptr);
      else if (HandleAllocated()) SendMessage(GetHandle(), WM_NCPAINT, 1, 0);
      return;
    case WM_MOVE:
      TScrollBox::Dispatch(Message);
      if (IsBackTransparent()) BackUpdate();
      return;
    case CM_COLORCHANGED:
    case CM_PARENTCOLORCHANGED:
      TScrollBox::Dispatch(Message);
      if (!FTransparent && !ComponentState().Contains(csLoading)) {
        Invalidate();
        if (HandleAllocated() && GetHorzScrollBar()->IsScrollBarVisible() &&
            GetVertScrollBar()->IsScrollBarVisible())
          SendMessage(GetHandle(), WM_NCPAINT, 1, 0);
      }
      return;
    case CM_CTL3DCHANGED:
      if (FBevel->GetMode() == bmWindows && HandleAllocated()) RecreateWnd();
      TScrollBox::Dispatch(Message);
      return;
    case CM_KLXBEVELCHANGED:
      if (HandleAllocated()) RecreateWnd();
      return;
    case CM_KLXTRANSPARENTCHANGED:
      Invalidate();
      return;
    case WM_THEMECHANGED:
      DefaultHandler(Message);
      if (!ComponentState().Contains(csDesigning)) DoThemeChanged();
      return;
    case WM_NCHITTEST:
      TScrollBox::Dispatch(Message);
      // At design time the corner between the scroll bars counts as client area, so that clicks
      // there reach the box.
      if (ComponentState().Contains(csDesigning) && (Message.Result == HTNOWHERE || Message.Result == HTSIZE))
        Message.Result = HTCLIENT;
      return;
    default: TScrollBox::Dispatch(Message);
  }
}

void TKLXCustomScrollBox::DefineProperties(TFiler* Filer) {
  TScrollBox::DefineProperties(Filer);
  // Reads CtlXP from form data and turns it into a theme mode. There is no writer, so it is not
  // saved again.
  Filer->DefineProperty(u"CtlXP", [this](TReader* r) { SetCtlXP(r->ReadBoolean()); }, nullptr, false);
}
