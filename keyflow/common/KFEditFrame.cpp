// Edit frame and button effects: settings, their setters, the geometry of
// the text inside a frame, the frame's edges and the repair of the parent's
// background under a transparent edit.
#include "keyflow/common/KFEditFrame.h"

#include <algorithm>
#include <cstdlib>

#include "keyflow/common/KFPropAccess.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Messages.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/WinUser.h"

// Settings objects that an edit control publishes for its frame and its button, with the code that
// applies them. Get finds such an object through the control's published properties, so other code
// needs only the control. Most frame settings exist twice, for the focused and the unfocused look,
// and the painting calls choose between them by their `focused` argument. PaintEditFrame draws on
// the client area and NCPaint on the whole window, and both end in DrawEdges. For a transparent
// edit, RefreshTransparentText restores the background, either by making the parents repaint or by
// filling with the parent's colour.
ORV_ENUM_TYPEINFO(TkfEditFocusStyle, u"efsFrameBox", u"efsFrameSunken", u"efsFrameRaised", u"efsFrameEtched",
                  u"efsFrameBump", u"efsFrameSingle")
ORV_ENUM_TYPEINFO(TkfEditFrameEnabledType, u"efLeftBorder", u"efTopBorder", u"efRightBorder", u"efBottomBorder")
ORV_SET_TYPEINFO(TkfEditFrameEnabledSet, TkfEditFrameEnabledType)

namespace {
// Text position inside a frame: the left edge with and without a left
// border, the top offset with and without a 3-D top border.
constexpr int kTextLeftNoBorder = 1;
constexpr int kTextLeftSingle = 2;
constexpr int kTextLeft3D = 3;
constexpr int kTextTop = 2;
constexpr int kTextTop3D = 3;

bool IsRichEdit(const TObject* control) { return kfObjectInheritsFrom(control, u"TkfCustomRichEdit"); }

// The edge and the flags added to the sides, per style.
struct EdgeStyle {
  UINT Edge;
  UINT Flags;
};
// DrawEdges indexes this table with the style itself, so the entries must stay in the order of the
// enumeration and a new style needs its entry at the same place.
constexpr EdgeStyle kEdgeStyles[] = {
    {EDGE_SUNKEN, BF_MONO},        // efsFrameBox: one flat pixel
    {EDGE_SUNKEN, 0},              // efsFrameSunken
    {EDGE_RAISED, 0},              // efsFrameRaised
    {EDGE_ETCHED, 0},              // efsFrameEtched
    {EDGE_BUMP, 0},                // efsFrameBump
    {BDR_SUNKENOUTER, BF_MONO},    // efsFrameSingle
};

// A negative d shrinks: 0,0,100,20 with -2 becomes 2,2,98,18.
void Inflate(TRect& r, int d) {
  r.left -= d;
  r.top -= d;
  r.right += d;
  r.bottom += d;
}

bool HasTransparentStyle(HWND wnd) {
  return wnd && (GetWindowLong(wnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0;
}

// Fills rect of dc with a solid colour.
void FillSolid(HDC dc, const TRect& rect, TColor color) {
  // ColorToRGB turns a system colour into a real one, which CreateSolidBrush needs. The brush is
  // owned here and must be deleted.
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color)));
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

int FontHeight(HDC dc, HGDIOBJ font) {
  // The previous font is selected back before returning, so the DC goes back to its owner as it
  // came.
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  return tm.tmHeight;
}
}  // namespace

bool IsParentTransparent(const TControl* control) {
  if (!control) return false;
  TWinControl* parent = control->GetParent();
  // The handle test comes first, so asking does not make a window; a parent without one counts as
  // not transparent.
  return parent && parent->HandleAllocated() && HasTransparentStyle(parent->GetHandle());
}

// Draws the edges alone: unlike NCPaint it neither fills the border ring nor asks
// IsFrameEffective, so the caller decides whether a frame is wanted.
void PaintEditFrame(TWinControl* edit, const TkfEditFrame* frame, TCanvas* canvas, bool focused) {
  if (!edit || !frame || !canvas) return;
  frame->DrawEdges(canvas->GetHandle(), edit->GetClientRect(), focused);
}

// Climbs from parent to parent and invalidates the control's area in each. It stops after the
// first parent that is not transparent, as that one paints the background seen through the others.
void InvalidateTransparentArea(TControl* control, bool /*exiting*/) {
  if (!control) return;
  const TkfEditFrame* frame = TkfEditFrame::Get(control);
  const BOOL erase = frame && frame->TransparentClearsBackground ? TRUE : FALSE;
  const TPoint origin = control->GetParent() ? control->GetClientOrigin() : TPoint{0, 0};
  TControl* level = control;
  while (TWinControl* parent = level->GetParent()) {
    if (!parent->HandleAllocated()) break;
    // The control's outer rectangle in this level's client coordinates; a
    // part beyond the level's left or top edge is cut off.
    POINT topLeft{origin.x, origin.y};
    ScreenToClient(parent->GetHandle(), &topLeft);
    // With the origin at 210,140 on the screen and the parent's client area at 200,100, an 80 by
    // 20 control covers 10,40,90,60. A left edge of -5 becomes 0 while the right edge stays at 75.
    TRect r{topLeft.x, topLeft.y, topLeft.x + control->GetWidth(), topLeft.y + control->GetHeight()};
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    InvalidateRect(parent->GetHandle(), &r, erase);
    if (!HasTransparentStyle(parent->GetHandle())) break;
    level = parent;
  }
}

ORV_CLASS_IMPL_PUBLISHED(TkfEditFrame, TPersistent) {
  // Properties with a setter repaint, resize or recreate as needed. FocusStyle, the text offsets
  // and the colours are bound straight to their fields, so changing them repaints nothing by
  // itself.
  p.Bool("Enabled", &TkfEditFrame::GetEnabled, &TkfEditFrame::SetEnabled, false)
      .Set("NonFocusBorders", &TkfEditFrame::GetNonFocusBorders, &TkfEditFrame::SetNonFocusBorders,
           TkfEditFrameEnabledSet{efBottomBorder})
      .Set("FocusBorders", &TkfEditFrame::GetFocusBorders, &TkfEditFrame::SetFocusBorders, kfAllFrameBorders)
      .Enum("FocusStyle", &TkfEditFrame::FocusStyle, &TkfEditFrame::FocusStyle, efsFrameBox)
      .Enum("NonFocusStyle", &TkfEditFrame::GetNonFocusStyle, &TkfEditFrame::SetNonFocusStyle, efsFrameBox)
      .Int("NonFocusTextOffsetX", &TkfEditFrame::NonFocusTextOffsetX, &TkfEditFrame::NonFocusTextOffsetX, 0)
      .Int("NonFocusTextOffsetY", &TkfEditFrame::NonFocusTextOffsetY, &TkfEditFrame::NonFocusTextOffsetY, 0)
      .Bool("Transparent", &TkfEditFrame::GetTransparent, &TkfEditFrame::SetTransparent, false)
      .Bool("MouseEnterSameAsFocus", &TkfEditFrame::MouseEnterSameAsFocus, &TkfEditFrame::MouseEnterSameAsFocus,
            false)
      .Int("AutoSizeHeightAdjust", &TkfEditFrame::AutoSizeHeightAdjust, &TkfEditFrame::AutoSizeHeightAdjust, 0)
      .Int("NonFocusTransparentFontColor", &TkfEditFrame::NonFocusTransparentFontColor,
           &TkfEditFrame::NonFocusTransparentFontColor, clNone, TypeInfoColor())
      .Int("NonFocusColor", &TkfEditFrame::NonFocusColor, &TkfEditFrame::NonFocusColor, clNone, TypeInfoColor())
      .Int("NonFocusFontColor", &TkfEditFrame::NonFocusFontColor, &TkfEditFrame::NonFocusFontColor, clNone,
           TypeInfoColor());
}

// An owner that is not a window control leaves Control null, which is why the methods test it.
TkfEditFrame::TkfEditFrame(TComponent* owner) : Control(dynamic_cast<TWinControl*>(owner)) {}

// "Frame" is tried before "EditFrame". The cast turns down a property of that name that holds an
// object of another class, and the search then goes on.
TkfEditFrame* TkfEditFrame::Get(const TObject* control) {
  if (!control) return nullptr;
  if (auto* frame = dynamic_cast<TkfEditFrame*>(reinterpret_cast<TObject*>(kfGetOrdPropByName(control, u"Frame"))))
    return frame;
  return dynamic_cast<TkfEditFrame*>(reinterpret_cast<TObject*>(kfGetOrdPropByName(control, u"EditFrame")));
}

bool TkfEditFrame::ControlIsEdit() const { return dynamic_cast<TCustomEdit*>(Control) != nullptr; }

void TkfEditFrame::InvalidateControl() const {
  if (Control) Control->Invalidate();
}

void TkfEditFrame::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  // A framed edit draws no border of its own; disabling gives nothing back.
  if (value && ControlIsEdit()) kfSetBorderStyle(Control, false);
  // Comes after the flag and the border style have changed, because AdjustHeight reads both.
  if (Control && kfGetOrdPropByName(Control, u"AutoSize") != 0) AdjustHeight();
  InvalidateControl();
}

void TkfEditFrame::SetTransparent(bool value) {
  if (value != FTransparent) {
    CreateTransparent = value;
    FTransparent = value;
    // IsFrameEffective must stay ahead of the Control calls, since it also proves Control is not
    // null. A parent with WS_CLIPCHILDREN does not paint beneath its children, so the window is
    // made anew when transparency is switched on over such a parent.
    if (FTransparent && IsFrameEffective() && Control->HandleAllocated() &&
        !Control->ComponentState().Contains(csDesigning) && Control->GetParent() &&
        Control->GetParent()->HandleAllocated() &&
        (GetWindowLong(Control->GetParent()->GetHandle(), GWL_STYLE) & WS_CLIPCHILDREN) != 0)
      Control->Perform(CM_RECREATEWND);
  }
  // Stands outside the test above, so a rich edit with a window is recreated when transparency is
  // switched off as well as on.
  if (Control && Control->HandleAllocated() && IsRichEdit(Control)) Control->Perform(CM_RECREATEWND);
}

void TkfEditFrame::SetNonFocusBorders(TkfEditFrameEnabledSet value) {
  FNonFocusBorders = value;
  // Controls that are not edits keep the new value but are not repainted here; the same holds for
  // the next two setters.
  if (ControlIsEdit()) InvalidateControl();
}

void TkfEditFrame::SetFocusBorders(TkfEditFrameEnabledSet value) {
  FFocusBorders = value;
  if (ControlIsEdit()) InvalidateControl();
}

void TkfEditFrame::SetNonFocusStyle(TkfEditFocusStyle value) {
  if (value == FNonFocusStyle) return;
  FNonFocusStyle = value;
  if (ControlIsEdit()) InvalidateControl();
}

// Inside a grid the frame counts as off even when enabled. A true result also guarantees that
// Control is set.
bool TkfEditFrame::IsFrameEffective() const {
  return FEnabled && Control && !kfObjectInheritsFrom(Control->GetParent(), u"TCustomGrid");
}

// Works from the focused settings alone. Left and top are set outright, the right edge is moved
// relative to the caller's value and the bottom is left alone: 0,0,100,20 becomes 2,2,99,20 for
// efsFrameBox with a right border, and 3,3,98,20 for efsFrameSunken.
void TkfEditFrame::GetEditRectForFrame(TRect& loc) const {
  if (IsSingleBorderStyle(FocusStyle)) {
    loc.top = 2;
    loc.left = 2;
    if (FocusStyle == efsFrameBox && FFocusBorders.Contains(efRightBorder)) loc.right -= 1;
    return;
  }
  loc.top = 3;
  if (FocusStyle == efsFrameSunken || FocusStyle == efsFrameBump)
    loc.left = 3;
  else
    loc.left = FFocusBorders.Contains(efLeftBorder) ? 2 : 1;
  loc.right -= 2;
}

// Without borders the text starts at 1,2; with left and top borders in a 3-D style at 3,3. The two
// offsets are added whether focused or not.
void TkfEditFrame::GetFrameTextPosition(int& left, int& indent, bool focused) const {
  const TkfEditFrameEnabledSet sides = focused ? FFocusBorders : FNonFocusBorders;
  const TkfEditFocusStyle style = focused ? FocusStyle : FNonFocusStyle;
  left = kTextLeftNoBorder;
  if (sides.Contains(efLeftBorder)) left = IsSingleBorderStyle(style) ? kTextLeftSingle : kTextLeft3D;
  indent = sides.Contains(efTopBorder) && !IsSingleBorderStyle(style) ? kTextTop3D : kTextTop;
  left += NonFocusTextOffsetX;
  indent += NonFocusTextOffsetY;
}

void TkfEditFrame::AdjustHeight() {
  if (!Control) return;
  // The screen's DC is enough for measuring, so the height can be set before the control has a
  // window.
  HDC dc = GetDC(nullptr);
  const int fontHeight = FontHeight(dc, Control->GetFont()->GetHandle());
  ReleaseDC(nullptr, dc);
  // Controls here are all of the new style: the border and the frame's extra give the rest.
  int extra;
  // With a font height of 13 and a system border of 1, a bordered 3-D control becomes 13 + 8 = 21
  // high and one without a border 13 + 6 = 19. An enabled frame adds AutoSizeHeightAdjust to that.
  if (kfGetBorderStyle(Control))
    extra = GetSystemMetrics(SM_CYBORDER) * (Control->GetCtl3D() ? 8 : 6);
  else
    extra = 6;
  if (FEnabled) extra += AutoSizeHeightAdjust;
  Control->SetHeight(fontHeight + extra);
}

void TkfEditFrame::RefreshControl() const {
  if (!Control) return;
  // What shows through is painted by the parent, so the parent's area is invalidated. The
  // control's bounds are already in the parent's client coordinates.
  if (FEnabled && FTransparent && Control->GetParent() && Control->GetParent()->HandleAllocated()) {
    const TRect r = Control->GetBoundsRect();
    InvalidateRect(Control->GetParent()->GetHandle(), &r, FALSE);
    return;
  }
  Control->Invalidate();
}

// Takes one of three ways: a transparent parent has the whole chain of parents invalidated, a
// parent with a plain control beneath the edit is invalidated over r, and otherwise the parent's
// colour is filled in at once. r is in the parent's coordinates, while clientRect and e are in the
// control's own.
void TkfEditFrame::RefreshTransparentText(bool invalidateBorders, bool useEditRect, bool exiting) {
  if (!Control || !Control->GetParent() || !Control->HandleAllocated()) return;
  TWinControl* parent = Control->GetParent();
  const bool leftBorder = FNonFocusBorders.Contains(efLeftBorder);
  TRect r = Control->GetBoundsRect();
  TRect clientRect = Control->GetClientRect();
  // The formatting rectangle; an edit that keeps none writes on its whole client area.
  TRect e = clientRect;
  if (!invalidateBorders) {
    Control->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&e));
    if (!useEditRect) {
      // Leaves the border out of the repaint, except at the bottom and at a side without a left
      // border: bounds of 10,10,110,30 become 12,12,108,30, or 10,12,108,30 without the left
      // border.
      Inflate(r, -2);
      if (!leftBorder) r.left -= 2;
      r.bottom += 2;
    } else if (!kfGetBorderStyle(Control)) {
      Inflate(r, -2);
      if (!leftBorder) r.left -= 2;
      const bool wideGap = TkfButtonEffects::Get(Control) && std::abs(e.right - r.right) > 8;
      r.right = r.left + e.right + (wideGap ? 3 : 1);
    }
  }
  if (IsParentTransparent(Control)) {
    InvalidateTransparentArea(Control, exiting);
    return;
  }
  // A plain control of the parent under the edit paints itself: let the parent repaint there.
  const TPoint corner{Control->GetLeft(), Control->GetTop()};
  // Only the edit's top-left corner is probed. The last argument leaves out window controls, so
  // the edit does not find itself.
  if (parent->HandleAllocated() && parent->ControlAtPos(corner, true, false)) {
    InvalidateRect(parent->GetHandle(), &r, TransparentClearsBackground ? TRUE : FALSE);
    return;
  }
  HDC dc = GetDC(Control->GetHandle());
  if (invalidateBorders) {
    FillSolid(dc, clientRect, parent->GetColor());
  } else {
    TRect area = e;
    // The fill reaches one pixel past the text on each side, and one more on the left without a
    // left border, but not below 0. If more than 3 pixels are free under the text, it goes 2
    // further down: with e.bottom 16 in a client height of 20 it ends at 19.
    Inflate(area, 1);
    if (!leftBorder) area.left = std::max<LONG>(area.left - 1, 0);
    if (clientRect.bottom - e.bottom > 3) area.bottom += 2;
    FillSolid(dc, area, parent->GetColor());
  }
  ReleaseDC(Control->GetHandle(), dc);
}

// rect is a copy, so trimming it does not reach the caller. A transparent frame without a right
// border ends its top and bottom lines two pixels early. A bottom border alone in efsFrameBox
// draws with 8 | BF_MONO.
void TkfEditFrame::DrawEdges(HDC dc, TRect rect, bool focused) const {
  const TkfEditFrameEnabledSet sides = focused ? FFocusBorders : FNonFocusBorders;
  const TkfEditFocusStyle style = focused ? FocusStyle : FNonFocusStyle;
  if (!sides.Contains(efRightBorder) && FTransparent) rect.right -= 2;
  const EdgeStyle& edge = kEdgeStyles[style];
  // The sides' bits are the side flags of DrawEdge.
  DrawEdge(dc, &rect, edge.Edge, static_cast<UINT>(sides.Bits()) | edge.Flags);
}

// Returns true when the frame takes no part and nothing was drawn, and false otherwise, also when
// there is no window to draw on. A DC passed in stays the caller's; with null the window's DC is
// taken and released here.
bool TkfEditFrame::NCPaint(bool focused, bool alwaysTransparent, HDC dc) {
  if (!IsFrameEffective()) return true;
  const bool ownDC = dc == nullptr;
  HWND wnd = nullptr;
  if (ownDC) {
    if (!Control->HandleAllocated()) return false;
    wnd = Control->GetHandle();
    dc = GetWindowDC(wnd);
  }
  const int width = Control->GetWidth(), height = Control->GetHeight();
  // Two one-pixel frames in the control's colour clear the ring under the edges, so sides drawn
  // earlier vanish when fewer are wanted now. For 100 by 20 they are 0,0,100,20 and 1,1,99,19. A
  // transparent control is cleared only while focused and not alwaysTransparent.
  if (!kfObjectInheritsFrom(Control, u"TkfCheckBox") && !kfObjectInheritsFrom(Control, u"TkfRadioButton") &&
      (!FTransparent || (focused && !alwaysTransparent))) {
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Control->GetColor())));
    const TRect outer{0, 0, width, height}, inner{1, 1, width - 1, height - 1};
    FrameRect(dc, &outer, brush);
    FrameRect(dc, &inner, brush);
    DeleteObject(brush);
  }
  const TkfEditFrameEnabledSet sides = focused ? FFocusBorders : FNonFocusBorders;
  // Both rectangles start at 0,0 because a window DC counts from the window's corner, not from the
  // client area's.
  if (!sides.Empty()) DrawEdges(dc, TRect{0, 0, width, height}, focused);
  if (ownDC) ReleaseDC(wnd, dc);
  return false;
}

void TkfEditFrame::Assign(const TPersistent* source) {
  if (const auto* frame = dynamic_cast<const TkfEditFrame*>(source)) {
    AssignAll(*frame, false);
    return;
  }
  TPersistent::Assign(source);
}

void TkfEditFrame::AssignAll(const TkfEditFrame& source, bool skipOptimize) {
  SetEnabled(source.FEnabled);
  SetTransparent(source.FTransparent);
  // FEnabled now equals the source's. Copying from a disabled frame therefore stops after Enabled
  // and Transparent and keeps the other settings here, unless skipOptimize asks for all of them.
  if (!skipOptimize && !FEnabled) return;
  TransparentClearsBackground = source.TransparentClearsBackground;
  MouseEnterSameAsFocus = source.MouseEnterSameAsFocus;
  AutoSizeHeightAdjust = source.AutoSizeHeightAdjust;
  SetFocusBorders(source.FFocusBorders);
  SetNonFocusBorders(source.FNonFocusBorders);
  FocusStyle = source.FocusStyle;
  SetNonFocusStyle(source.FNonFocusStyle);
  NonFocusTextOffsetX = source.NonFocusTextOffsetX;
  NonFocusTextOffsetY = source.NonFocusTextOffsetY;
  NonFocusTransparentFontColor = source.NonFocusTransparentFontColor;
  NonFocusColor = source.NonFocusColor;
  NonFocusFontColor = source.NonFocusFontColor;
}

// ---- TkfButtonEffects

ORV_CLASS_IMPL_PUBLISHED(TkfButtonEffects, TPersistent) {
  p.Bool("Transparent", &TkfButtonEffects::GetTransparent, &TkfButtonEffects::SetTransparent, false)
      .Bool("Flat", &TkfButtonEffects::GetFlat, &TkfButtonEffects::SetFlat, false);
}

// Button may be null: the setters then store the value and touch nothing else.
TkfButtonEffects::TkfButtonEffects(TComponent* owner, TControl* button) : Control(owner), Button(button) {}

TkfButtonEffects* TkfButtonEffects::Get(const TObject* control) {
  if (!control) return nullptr;
  return dynamic_cast<TkfButtonEffects*>(
      reinterpret_cast<TObject*>(kfGetOrdPropByName(control, u"ButtonEffects")));
}

void TkfButtonEffects::ButtonChanged() {
  Refresh();
  // Button is used without a test, so callers must check it first, as both setters do.
  Button->Invalidate();
}

void TkfButtonEffects::SetTransparent(bool value) {
  if (value == FTransparent) return;
  FTransparent = value;
  if (!Button) return;
  // A transparent button is a flat one too.
  if (GetPropInfo(Button, u"Transparent")) kfSetOrdPropByName(Button, u"Transparent", FFlat || FTransparent);
  kfSetOrdPropByName(Button, u"Flat", FFlat || FTransparent);
  ButtonChanged();
}

void TkfButtonEffects::SetFlat(bool value) {
  if (value == FFlat) return;
  FFlat = value;
  if (!Button) return;
  // Switching Flat off leaves the button flat for as long as FTransparent is on.
  kfSetOrdPropByName(Button, u"Flat", FFlat || FTransparent);
  ButtonChanged();
}

void TkfButtonEffects::Assign(const TPersistent* source) {
  if (const auto* effects = dynamic_cast<const TkfButtonEffects*>(source)) {
    // Flat goes first: SetTransparent derives the button's properties from both fields and so
    // works with the final FFlat.
    SetFlat(effects->FFlat);
    SetTransparent(effects->FTransparent);
    return;
  }
  TPersistent::Assign(source);
}
