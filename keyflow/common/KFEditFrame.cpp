// Edit frame and button effects: settings, their setters and the geometry
// of the text inside a frame.
#include "keyflow/common/KFEditFrame.h"

#include "keyflow/common/KFPropAccess.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Messages.h"
#include "platform/classes/TypInfo.h"
#include "platform/win/WinUser.h"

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
}  // namespace

ORV_CLASS_IMPL_PUBLISHED(TkfEditFrame, TPersistent) {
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

TkfEditFrame::TkfEditFrame(TComponent* owner) : Control(dynamic_cast<TWinControl*>(owner)) {}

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
  InvalidateControl();
}

void TkfEditFrame::SetTransparent(bool value) {
  if (value != FTransparent) {
    CreateTransparent = value;
    FTransparent = value;
    if (FTransparent && IsFrameEffective() && Control->HandleAllocated() &&
        !Control->ComponentState().Contains(csDesigning) && Control->GetParent() &&
        Control->GetParent()->HandleAllocated() &&
        (GetWindowLong(Control->GetParent()->GetHandle(), GWL_STYLE) & WS_CLIPCHILDREN) != 0)
      Control->Perform(CM_RECREATEWND);
  }
  if (Control && Control->HandleAllocated() && IsRichEdit(Control)) Control->Perform(CM_RECREATEWND);
}

void TkfEditFrame::SetNonFocusBorders(TkfEditFrameEnabledSet value) {
  FNonFocusBorders = value;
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

bool TkfEditFrame::IsFrameEffective() const {
  return FEnabled && Control && !kfObjectInheritsFrom(Control->GetParent(), u"TCustomGrid");
}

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

void TkfEditFrame::GetFrameTextPosition(int& left, int& indent, bool focused) const {
  const TkfEditFrameEnabledSet sides = focused ? FFocusBorders : FNonFocusBorders;
  const TkfEditFocusStyle style = focused ? FocusStyle : FNonFocusStyle;
  left = kTextLeftNoBorder;
  if (sides.Contains(efLeftBorder)) left = IsSingleBorderStyle(style) ? kTextLeftSingle : kTextLeft3D;
  indent = sides.Contains(efTopBorder) && !IsSingleBorderStyle(style) ? kTextTop3D : kTextTop;
  left += NonFocusTextOffsetX;
  indent += NonFocusTextOffsetY;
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

TkfButtonEffects::TkfButtonEffects(TComponent* owner, TControl* button) : Control(owner), Button(button) {}

TkfButtonEffects* TkfButtonEffects::Get(const TObject* control) {
  if (!control) return nullptr;
  return dynamic_cast<TkfButtonEffects*>(
      reinterpret_cast<TObject*>(kfGetOrdPropByName(control, u"ButtonEffects")));
}

void TkfButtonEffects::ButtonChanged() {
  Refresh();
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
  kfSetOrdPropByName(Button, u"Flat", FFlat || FTransparent);
  ButtonChanged();
}

void TkfButtonEffects::Assign(const TPersistent* source) {
  if (const auto* effects = dynamic_cast<const TkfButtonEffects*>(source)) {
    SetFlat(effects->FFlat);
    SetTransparent(effects->FTransparent);
    return;
  }
  TPersistent::Assign(source);
}
