// The KLX panels.
#include "klx/controls/KLXPanel.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXControl.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

// Panels that take their background from the parent's bitmap and, in the derived class, draw a
// bevel around the client area. Background requests map a panel rectangle into the parent's bitmap
// and copy it directly or through the face effect. The bevel comes from the shared face when that
// supplies one, otherwise from the panel's own FBevel, and it drives child alignment, window
// styles and painting alike. Since window styles are read only in CreateParams, changes to the
// window border recreate the window, while other bevel changes just repaint.
ORV_COMPONENT_IMPL(TKLXCustomPanel, TKLXCustomControl)
ORV_COMPONENT_IMPL(TKLXCustomBevelPanel, TKLXCustomPanel)

namespace {
// The status-bar gripper of the theme.
constexpr int kStatusGripper = 4;

// True while the component is being streamed in or destroyed, when bevel, face and parent may not
// be usable for drawing or window changes.
bool LoadingOrGoing(const TComponent* c) {
  const TComponentState s = c->ComponentState();
  return s.Contains(csLoading) || s.Contains(csReading) || s.Contains(csDestroying);
}

TRect Moved(const TRect& r, int dx, int dy) { return TRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
}  // namespace

// ---- TKLXCustomPanel ----

TKLXCustomPanel::TKLXCustomPanel(TComponent* AOwner) : TKLXCustomControl(AOwner) {
  TControlStyle style = GetControlStyle();
  style.Include(csAcceptsControls);
  style.Include(csReplicatable);
  SetControlStyle(style);
}

bool TKLXCustomPanel::BackBitmapCheck() { return ParentBackgroundAvailable(this); }

TBitmap* TKLXCustomPanel::BackBitmap() {
  TBitmap* bitmap = TKLXCustomControl::BackBitmap();
  // The effect routines take 24- and 32-bit pictures only.
  if (bitmap != nullptr && BackBitmapCheck() && GetFaceBackFX()->Enabled()) bitmap->SetPixelFormat(pf24bit);
  return bitmap;
}

TPoint TKLXCustomPanel::BackMapPoint(const TPoint& aValue) {
  if (!BackBitmapCheck()) return aValue;
  // The mapped point belongs to the window's corner, so half the size difference moves it to the
  // client corner: width 104 with client width 100 adds 2 to x.
  TPoint p = KLXParentBackMapPoint(this, aValue);
  // The border is taken as equally wide on both sides.
  if (GetWidth() != GetClientWidth()) p.x += (GetWidth() - GetClientWidth()) / 2;
  if (GetHeight() != GetClientHeight()) p.y += (GetHeight() - GetClientHeight()) / 2;
  return p;
}

bool TKLXCustomPanel::BackDrawArea(TCanvas* Canvas, const TRect& dest, const TPoint& src, WORD) {
  if (LoadingOrGoing(this)) return false;
  TBitmap* back = BackBitmap();
  if (back == nullptr) return false;
  const TPoint origin = BackMapPoint(TPoint{0, 0});
  const TRect area{origin.x, origin.y, origin.x + GetClientWidth(), origin.y + GetClientHeight()};
  // From here s is in the bitmap's coordinates. With the client origin mapped to (40, 30) and src
  // (5, 5), a dest starting at (0, 0) reads from (45, 35).
  TRect s = Moved(dest, src.x + area.left, src.y + area.top);
  TKLXBitmapEffectObject* fx = GetFaceBackFX();
  if (!fx->Enabled() || GetBackFXPass()) {
    Canvas->CopyRect(dest, back->GetCanvas(), s);
    return true;
  }
  // The effect's output covers this panel alone, so the origin is taken off again: (45, 35) goes
  // back to (5, 5).
  s = Moved(s, -area.left, -area.top);
  if (fx->GetBufferValid() && fx->GetBufferBitmap() != nullptr) {
    Canvas->CopyRect(dest, fx->GetBufferBitmap()->GetCanvas(), s);
    return true;
  }
  TBitmap temp(area.Width() + 2, area.Height() + 2);
  temp.SetPixelFormat(pf24bit);
  back->SetPixelFormat(pf24bit);
  fx->DrawCutRect2(back, area, &temp, temp.GetCanvas()->GetClipRect());
  Canvas->CopyRect(dest, temp.GetCanvas(), s);
  return true;
}

void TKLXCustomPanel::Dispatch(TMessage& Message) {
  TKLXCustomControl::Dispatch(Message);
  // The buffer is read in client coordinates and belongs to the old size. A move leaves those
  // coordinates alone but shows another part of the parent, hence the update below.
  if (Message.Msg == WM_SIZE) GetFaceBackFX()->DestroyBuffer();
  if (Message.Msg == WM_MOVE && IsBackTransparent()) BackUpdate();
}

// ---- TKLXCustomBevelPanel ----

TKLXCustomBevelPanel::TKLXCustomBevelPanel(TComponent* AOwner) : TKLXCustomPanel(AOwner) {
  CreateBevel();
  FBevel->SetSupportWindowsMode(true);
  // Attached last, so setting the mode flag above cannot reach ObjectChange through this handler.
  FBevel->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
}

TKLXCustomBevelPanel::~TKLXCustomBevelPanel() {
  // The handler captures this, so it is detached before the bevel goes and cannot call into a
  // panel being destroyed.
  FBevel->SetOnChange(nullptr);
  FBevel.reset();
}

void TKLXCustomBevelPanel::CreateBevel() { FBevel = std::make_unique<TKLXBevel>(this); }

void TKLXCustomBevelPanel::SetBevel(TKLXBevel* Value) { FBevel->Assign(Value); }

// The shared face's bevel wins over the panel's own. Callers needing to know whether a shared one
// exists call the base version by name.
TKLXBevel* TKLXCustomBevelPanel::GetFaceBevel() {
  TKLXBevel* bevel = TKLXCustomPanel::GetFaceBevel();
  return bevel != nullptr ? bevel : FBevel.get();
}

int TKLXCustomBevelPanel::GetBevelExtent() { return GetFaceBevel()->GetBevelExtend(); }

void TKLXCustomBevelPanel::GetBevelClientRect(TRect& R) { R = GetFaceBevel()->ClientRect(GetClientRect()); }

void TKLXCustomBevelPanel::GetGripRect(TRect& R) {
  GetBevelClientRect(R);
  R.left = R.right - GetSystemMetrics(SM_CXHSCROLL);
  R.top = R.bottom - GetSystemMetrics(SM_CYVSCROLL);
}

// A bmWindows bevel counts as visible even at extent 0, because the window itself draws that
// border.
bool TKLXCustomBevelPanel::GetEmpty() {
  TKLXBevel* bevel = GetFaceBevel();
  return bevel->GetBevelExtend() == 0 && bevel->GetMode() != bmWindows;
}

void TKLXCustomBevelPanel::AlignControls(TControl* AControl, TRect& Rect) {
  Rect = GetFaceBevel()->ClientRect(Rect);
  TKLXCustomPanel::AlignControls(AControl, Rect);
}

void TKLXCustomBevelPanel::CreateParams(TCreateParams& Params) {
  TKLXCustomPanel::CreateParams(Params);
  if (GetFaceBevel()->GetMode() == bmWindows) {
    if (GetCtl3D())
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      Params.Style |= WS_BORDER;
  }
  // Runs last so that it also strips border styles set by the base class or just above.
  if (IsThemed()) {
    Params.ExStyle &= ~WS_EX_CLIENTEDGE;
    Params.Style &= ~WS_BORDER;
  }
}

void TKLXCustomBevelPanel::ObjectChange(TObject* Sender) {
  if (LoadingOrGoing(this)) return;
  if (Sender != FBevel.get()) {
    TKLXCustomPanel::ObjectChange(Sender);
    return;
  }
  // A change to or from the window's own border changes the window style.
  if (FNoHandleUpdate || !FBevel->GetModeChanging())
    Refresh();
  else
    RecreateWnd();
}

void TKLXCustomBevelPanel::DoThemeChanged() {
  const TComponentState s = ComponentState();
  if (s.Contains(csLoading) || s.Contains(csReading)) return;
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(WM_THEMECHANGED, 0, 0);
  RecreateWnd();
}

void TKLXCustomBevelPanel::Paint() {
  PaintBackground();
  const bool designing = ComponentState().Contains(csDesigning);
  if (designing && GetEmpty() && !GetShowGrip()) {
    DrawDesignFrame();
    return;
  }
  TKLXBevel* faceBevel = TKLXCustomPanel::GetFaceBevel();
  // Only an unfocused flat panel at run time without a shared bevel goes to PaintFlatBorder.
  if (Focused() || !GetFlat() || designing || faceBevel != nullptr)
    GetFaceBevel()->PaintBevel(GetCanvas(), GetClientRect(), GetTransparent());
  else
    PaintFlatBorder();
  if (GetShowGrip()) PaintGrip();
}

void TKLXCustomBevelPanel::PaintGrip() {
  TRect g;
  GetGripRect(g);
  const TKLXThemeMode mode = UseThemeMode();
  if (mode != ttmNone) {
    GetThemeServices()->DrawElement(mode, GetCanvas()->GetHandle(), static_cast<TThemedStatus>(kStatusGripper), g);
    return;
  }
  RECT r = g;
  DrawFrameControl(GetCanvas()->GetHandle(), &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
}

void TKLXCustomBevelPanel::PaintActiveBorder() {
  if (GetFaceBevel()->GetMode() == bmWindows) {
    TKLXCustomPanel::PaintActiveBorder();
    return;
  }
  GetFaceBevel()->PaintBevel(GetCanvas(), GetClientRect(), true);
}

void TKLXCustomBevelPanel::PaintFlatBorder() {
  if (TKLXBevel* faceBevel = TKLXCustomPanel::GetFaceBevel()) {
    faceBevel->PaintBevel(GetCanvas(), GetClientRect(), true);
    return;
  }
  // In these states the bevel should stay visible, so nothing is painted over it.
  if (Focused() || !GetFlat() || GetMouseAbove()) return;
  TKLXBevel* bevel = GetFaceBevel();
  if (bevel->GetMode() == bmWindows) {
    TKLXCustomPanel::PaintFlatBorder();
    return;
  }
  const int e = bevel->GetBevelExtend(), er = bevel->GetBevelExtendRight();
  const int w = GetWidth(), h = GetHeight();
  // Hides the bevel by filling its edges with background. With e = 2 and w = 100 the top strip is
  // 100 by 2, and the left one starts at y = 2, below it.
  FillAreaWithBackground(TRect{0, 0, w, e});
  FillAreaWithBackground(TRect{0, e, e, h});
  FillAreaWithBackground(TRect{e, h - er - 1, w, h});
  FillAreaWithBackground(TRect{w - er, e, w, h - er});
}

void TKLXCustomBevelPanel::DoEnter() {
  if ((!Focused() && GetFlat()) || GetFaceController() != nullptr) PaintActiveBorder();
  TKLXCustomPanel::DoEnter();
}

void TKLXCustomBevelPanel::DoMouseEnter() {
  // Marked before painting, since PaintFlatBorder leaves the border alone while the mouse is
  // above.
  MarkMouseAbove();
  if (!Focused() && GetFlat() && !GetEntered()) PaintActiveBorder();
  TKLXCustomPanel::DoMouseEnter();
}

void TKLXCustomBevelPanel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_KLXBEVELCHANGED:
      if (FBevel->GetSupportWindowsMode()) RecreateWnd();
      return;
    case CM_CTL3DCHANGED:
      // A themed panel has both border styles removed in CreateParams, so a Ctl3D change needs no
      // new window there.
      if (GetFaceBevel()->GetMode() == bmWindows && !IsThemed()) RecreateWnd();
      TKLXCustomPanel::Dispatch(Message);
      return;
    default: TKLXCustomPanel::Dispatch(Message);
  }
}
