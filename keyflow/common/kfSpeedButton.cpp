#include "keyflow/common/kfSpeedButton.h"

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFPropAccess.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/Messages.h"
#include "platform/win/UxTheme.h"

namespace {

constexpr int kDefaultSize = 25;
// How far the face moves while pressed: a flat edge is one pixel deep, a push button's two.
constexpr int kFlatPressOffset = 1;
constexpr int kPushPressOffset = 2;
// The images of one button in its list: normal, then disabled, pressed and hot.
constexpr int kDisabledImage = 1;
constexpr int kPressedImage = 2;
constexpr int kHotImage = 3;

// Parts and states of the themed push button ("BUTTON") and tool-bar button ("TOOLBAR").
constexpr int kPushButtonPart = 1;
constexpr int kToolBarButtonPart = 1;
enum : int { kThemeNormal = 1, kThemeHot = 2, kThemePressed = 3, kThemeDisabled = 4 };

void DrawThemedFace(HDC dc, bool flat, int state, const TRect& r) {
  HTHEME theme = OpenThemeData(nullptr, flat ? u"TOOLBAR" : u"BUTTON");
  if (!theme) return;
  DrawThemeBackground(theme, dc, flat ? kToolBarButtonPart : kPushButtonPart, state, &r, nullptr);
  CloseThemeData(theme);
}

TRect Moved(TRect r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

}  // namespace

ORV_CLASS_IMPL_PUBLISHED(TkfDisabledTextColors, TPersistent) {
  p.Int("ShadeColor", &TkfDisabledTextColors::GetShadeColor, &TkfDisabledTextColors::SetShadeColor, NoDefault,
        TypeInfoColor())
      .Int("HighlightColor", &TkfDisabledTextColors::GetHighlightColor, &TkfDisabledTextColors::SetHighlightColor,
           NoDefault, TypeInfoColor());
}

void TkfDisabledTextColors::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TkfDisabledTextColors*>(Source)) {
    FShadeColor = s->FShadeColor;
    FHighlightColor = s->FHighlightColor;
    return;
  }
  TPersistent::Assign(Source);
}

ORV_COMPONENT_IMPL_PUBLISHED(TkfSpeedButton, TGraphicControl) {
  p.Int("ImageIndex", &TkfSpeedButton::GetImageIndex, &TkfSpeedButton::SetImageIndex)
      .Int("Margin", &TkfSpeedButton::GetMargin, &TkfSpeedButton::SetMargin, -1)
      .Int("NumGlyphs", &TkfSpeedButton::GetNumGlyphs, &TkfSpeedButton::SetNumGlyphs, 1)
      .Bool("ShowText", &TkfSpeedButton::GetShowText, &TkfSpeedButton::SetShowText, false)
      .Int("Spacing", &TkfSpeedButton::GetSpacing, &TkfSpeedButton::SetSpacing, 4)
      // Stored against false, the value at creation: a true equal to the stored
      // default would not be written and would read back as false.
      .Bool("Transparent", &TkfSpeedButton::GetTransparent, &TkfSpeedButton::SetTransparent, false)
      .Object("DisabledTextColors", &TkfSpeedButton::GetDisabledTextColors,
              &TkfSpeedButton::SetDisabledTextColors);
}
// Form data creates it by its class name.
ORV_UNIT(TkfSpeedButtonClass, UnitLevel::KeyflowCommon, 5, [] { RegisterClass(TkfSpeedButton::StaticClass()); },
         [] { UnRegisterClass(TkfSpeedButton::StaticClass()); });

TkfSpeedButton::TkfSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), FDisabledTextColors(std::make_unique<TkfDisabledTextColors>()) {
  SetBounds(GetLeft(), GetTop(), kDefaultSize, kDefaultSize);
  // A double click arrives as two clicks.
  FControlStyle.Exclude(csDoubleClicks);
}

TkfSpeedButton::~TkfSpeedButton() = default;

void TkfSpeedButton::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  if (Value)
    FControlStyle.Exclude(csOpaque);
  else
    FControlStyle.Include(csOpaque);
  Invalidate();
}

void TkfSpeedButton::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  Invalidate();
}

void TkfSpeedButton::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Invalidate();
}

void TkfSpeedButton::SetImageList(TCustomImageList* Value) {
  if (FImageList == Value) return;
  if (FImageList) FImageList->RemoveFreeNotification(this);
  FImageList = Value;
  if (FImageList) FImageList->FreeNotification(this);
  Invalidate();
}

void TkfSpeedButton::SetMargin(int Value) {
  if (FMargin == Value) return;
  FMargin = Value;
  Invalidate();
}

void TkfSpeedButton::SetNumGlyphs(int Value) {
  if (FNumGlyphs == Value) return;
  FNumGlyphs = Value;
  Invalidate();
}

void TkfSpeedButton::SetShowText(bool Value) {
  if (FShowText == Value) return;
  FShowText = Value;
  Invalidate();
}

void TkfSpeedButton::SetSpacing(int Value) {
  if (FSpacing == Value) return;
  FSpacing = Value;
  Invalidate();
}

void TkfSpeedButton::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImageList) FImageList = nullptr;
}

bool TkfSpeedButton::IsPressed() const { return FControlState.Contains(csLButtonDown) && FMouseInControl; }

bool TkfSpeedButton::ShowsText() { return FShowText && !GetCaption().empty(); }

bool TkfSpeedButton::ShowsGlyph() const { return FImageList && EffectiveImageIndex() != -1; }

int TkfSpeedButton::EffectiveImageIndex() const {
  // The picture of the list in use: a derived button may report no index
  // while it draws from a list of its own.
  int index = FImageIndex;
  if (index < 0) return -1;
  if (!GetEnabled()) {
    if (FNumGlyphs > kDisabledImage) index += kDisabledImage;
  } else if (IsPressed()) {
    if (FNumGlyphs > kPressedImage) index += kPressedImage;
  } else if (FMouseInControl) {
    if (FNumGlyphs > kHotImage) index += kHotImage;
  }
  return index;
}

void TkfSpeedButton::WndProc(TMessage& M) {
  // The framework keeps no record of a held left button: the button does.
  switch (M.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: FControlState.Include(csLButtonDown); break;
    case WM_LBUTTONUP: FControlState.Exclude(csLButtonDown); break;
    default: break;
  }
  TGraphicControl::WndProc(M);
}

void TkfSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  Invalidate();
}

void TkfSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseMove(Shift, X, Y);
  // While the button holds the mouse it hears every move, on it or off it:
  // leaving and coming back are told here.
  if (!FControlState.Contains(csLButtonDown)) return;
  const bool inside = X >= 0 && X < GetWidth() && Y >= 0 && Y < GetHeight();
  if (inside != FMouseInControl) Perform(inside ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, 0);
}

void TkfSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  Invalidate();
}

void TkfSpeedButton::CMMouseEnter(TMessage& M) {
  TGraphicControl::CMMouseEnter(M);
  FMouseInControl = true;
  Invalidate();
}

void TkfSpeedButton::CMMouseLeave(TMessage& M) {
  TGraphicControl::CMMouseLeave(M);
  FMouseInControl = false;
  Invalidate();
}

void TkfSpeedButton::ActionChange(TObject* Sender, bool CheckDefaults) {
  TGraphicControl::ActionChange(Sender, CheckDefaults);
  auto* action = dynamic_cast<TCustomAction*>(Sender);
  if (!action || !action->GetActionList() || !FImageList) return;
  if (action->GetActionList()->GetImages() != FImageList) return;
  const int index = action->GetImageIndex();
  if (index >= 0 && index < FImageList->GetCount()) SetImageIndex(index);
}

void TkfSpeedButton::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  TWinControl* parent = GetParent();
  const bool themed = kfUseThemes(parent);
  const bool designing = ComponentState().Contains(csDesigning);
  const bool enabled = GetEnabled();
  const bool pressed = IsPressed();
  TRect r = GetClientRect();

  // Background: with themes the face is the theme's; on a transparent parent there is none.
  if (themed && !kfGetTransparent(parent)) {
    const int state = !enabled ? kThemeDisabled : pressed ? kThemePressed : FMouseInControl ? kThemeHot : kThemeNormal;
    DrawThemedFace(dc, FFlat, state, r);
  }

  // Frame.
  int pressOffset = 0;
  if (FFlat) {
    pressOffset = kFlatPressOffset;
    if (((FMouseInControl && enabled) || designing) && !themed) {
      RECT edge = r;
      DrawEdge(dc, &edge, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
  } else {
    pressOffset = kPushPressOffset;
    if (!themed) {
      RECT face = r;
      DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pressed ? DFCS_PUSHED : 0u));
      r = face;
    }
  }

  canvas->GetBrush()->SetStyle(bsClear);
  if (FMargin != -1) r = Moved(r, FMargin, FMargin);
  if (pressed) r = Moved(r, pressOffset, pressOffset);

  // Glyph over caption, centred as a pair unless a margin places them.
  TRect glyph = r;
  if (FMargin == -1 && FImageList) {
    const int dx = (r.Width() - FImageList->GetWidth()) / 2;
    const int dy = (r.Height() - FImageList->GetHeight()) / 2;
    glyph = TRect{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
  }
  if (glyph.Width() % 2 != 0) glyph = Moved(glyph, 1, 0);
  glyph = Moved(glyph, 0, 1);

  const bool text = ShowsText();
  const String caption = GetCaption();
  int textHeight = 0;
  if (text) {
    canvas->SetFont(GetFont());
    textHeight = canvas->TextHeight(caption);
    glyph = Moved(glyph, 0, -(textHeight / 2 + FSpacing / 2));
  }
  const bool showGlyph = ShowsGlyph();
  TRect textRect = r;
  if (FMargin == -1 && text) {
    const int w = canvas->TextWidth(caption);
    const int left = r.left + (r.Width() - w) / 2;
    const int top = r.top + (r.Height() - textHeight) / 2;
    textRect = TRect{left, top, left + w, top + textHeight};
  }
  if (showGlyph) textRect = Moved(textRect, 0, textHeight / 2 + FSpacing / 2);

  // The disabled look comes from the disabled image, so the list draws enabled.
  if (showGlyph) FImageList->Draw(canvas, glyph.left, glyph.top, EffectiveImageIndex(), true);

  if (text) {
    constexpr UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    auto draw = [&](TRect at, TColor color) {
      HDC textDc = canvas->GetHandle();  // with the caption's font selected
      SetBkMode(textDc, TRANSPARENT);
      SetTextColor(textDc, static_cast<COLORREF>(ColorToRGB(color)));
      RECT rc = at;
      DrawText(textDc, caption.c_str(), static_cast<int>(caption.size()), &rc, format);
    };
    if (enabled) {
      draw(textRect, GetFont()->GetColor());
    } else {
      draw(Moved(textRect, 1, 1), FDisabledTextColors->GetHighlightColor());
      draw(textRect, FDisabledTextColors->GetShadeColor());
    }
  }
}
