// The KLX group box: frame, caption on one of four sides, caption band.
#include "klx/controls/KLXCustomGroupBox.h"

#include "klx/controls/KLXBevel.h"
#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXFXCaption.h"
#include "klx/core/KLXGraph.h"
#include "klx/core/KLXGraphUtils.h"
#include "klx/core/KLXThemes.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

// Draws a frame broken by a caption on any of four sides and keeps child controls out of the
// caption's band. Changes to the caption font, 3D settings or alignment arrive at ObjectChange,
// where CalcCaptionMetrics renews the turned caption settings and FCaptionHeight. AlignControls
// and Paint both rely on that height, so it must be current before either runs. Paint places the
// text first, draws the frame around it and then draws the text.
ORV_ENUM_TYPEINFO(TKLXGroupCaptionAlign, u"gcaTopLeft", u"gcaTopCenter", u"gcaTopRight", u"gcaLeftBottom",
                  u"gcaLeftCenter", u"gcaLeftTop", u"gcaBottomLeft", u"gcaBottomCenter", u"gcaBottomRight",
                  u"gcaRightTop", u"gcaRightCenter", u"gcaRightBottom")
ORV_COMPONENT_IMPL_PUBLISHED(TKLXCustomGroupBox, TKLXCustomParentPanel) {
  using G = TKLXCustomGroupBox;
  p.Bool("CtlXPCaptionColor", &G::GetCtlXPCaptionColor, &G::SetCtlXPCaptionColor, true)
      .Bool("ParentColor", &G::GetParentColor, &G::SetParentColor, true)
      .Bool("ParentBackground", &G::GetParentBackground, &G::SetParentBackground, true);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXCustomGroupBoxClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXCustomGroupBox::StaticClass()); },
         [] { UnRegisterClass(TKLXCustomGroupBox::StaticClass()); });

namespace {
constexpr int kDefaultWidth = 185;
constexpr int kDefaultHeight = 105;
// Names the values CaptionSide returns. They also index kSideAngle, so reordering them means
// reordering that table as well.
enum { kTop, kLeft, kBottom, kRight };
// Rotation of the caption on each side.
constexpr int kSideAngle[4] = {0, 90, 0, 270};
// The right-side caption area starts this far below its offset.
constexpr int kRightCaptionDrop = 2;
// Where the caption text is placed inside its area, per caption alignment.
constexpr TKLXAlignment kPlacement[12] = {
    agTopLeft,    agTopCenter,    agTopRight,    agBottomLeft, agCenterLeft,  agTopLeft,
    agBottomLeft, agBottomCenter, agBottomRight, agTopRight,   agCenterRight, agBottomRight,
};
// The themed group-box frame and its states.
constexpr int kGroupBoxPart = 4;
constexpr int kGroupBoxNormal = 1;
constexpr int kGroupBoxDisabled = 2;
constexpr int kThemeTextColor = 3803;

bool Loading(const TComponent* c) { return c->ComponentState().Contains(csLoading); }

// Start means where the text begins, not the top or left edge. Text on the left side is turned by
// 90 degrees and reads upward, so it starts at the bottom; on the right it reads downward and
// starts at the top.
bool IsStartPosition(TKLXGroupCaptionAlign a) {
  return a == gcaTopLeft || a == gcaLeftBottom || a == gcaBottomLeft || a == gcaRightTop;
}
// The opposite end of the text line. Centred captions are in neither group, so the caption offset
// has no effect on them.
bool IsEndPosition(TKLXGroupCaptionAlign a) {
  return a == gcaTopRight || a == gcaLeftTop || a == gcaBottomRight || a == gcaRightBottom;
}

// The caption without the blanks and control characters around it.
String Trimmed(const String& s) {
  // Codes below 33 are the space and the control characters. For two spaces, "Ab c" and one space,
  // b stops at 2 and e at 6, giving "Ab c" with its inner space kept. A string of blanks gives an
  // empty result, which Paint treats as no caption.
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] < 33) ++b;
  while (e > b && s[e - 1] < 33) --e;
  return s.substr(b, e - b);
}
}  // namespace

TKLXCustomGroupBox::TKLXCustomGroupBox(TComponent* AOwner)
    : TKLXCustomParentPanel(AOwner),
      FCaptionFont(std::make_unique<TFont>()),
      FFont3D(std::make_unique<TKLX3DCaption>(nullptr)),
      FFontFX(std::make_unique<TKLXFxCaption>(nullptr)) {
  TControlStyle style = GetControlStyle();
  style.Include(csAcceptsControls);
  style.Include(csSetCaption);
  SetControlStyle(style);
  // Copied before the change handler is attached. In the other order the copy would reach
  // ObjectChange, which clears FCaptionParentFont.
  FCaptionFont->Assign(GetFont());
  FCaptionFont->OnChange = [this](TObject* sender) { ObjectChange(sender); };
  FFont3D->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
  GetBevel()->SetDefaultMode(bmWindows);
  GetBevel()->SetSupportWindowsMode(false);
  SetParentColor(true);
  SetBounds(GetLeft(), GetTop(), kDefaultWidth, kDefaultHeight);
  // The font was copied while no handler was attached, so the first caption height has to be
  // worked out explicitly here.
  CalcCaptionMetrics();
}

TKLXCustomGroupBox::~TKLXCustomGroupBox() {
  // The handlers capture this. They are detached before the members are destroyed, so a late
  // change notice cannot call into a half-destroyed control.
  FCaptionFont->OnChange = nullptr;
  FFont3D->SetOnChange(nullptr);
}

void TKLXCustomGroupBox::CalcCaptionMetrics() {
  // FFontFX is a working copy: it takes the settings from FFont3D and then the angle of the
  // current side. It is what gets measured and drawn, and anything set on it directly is lost at
  // the next call.
  FFontFX->Assign(FFont3D.get());
  const int angle = kSideAngle[CaptionSide()];
  FFontFX->SetAngle(angle);
  if (angle != 0) {
    // Only outline fonts turn.
    TBitmap probe(1, 1);
    // A one-pixel bitmap supplies a canvas for the font test, so this works before the control has
    // a window.
    probe.GetCanvas()->SetFont(FCaptionFont.get());
    if (!KLXIsTrueTypeFont(probe.GetCanvas())) {
      // With the handler left in place, SetName would enter ObjectChange, which clears
      // FCaptionParentFont and calls this method again.
      const TNotifyEvent keep = FCaptionFont->OnChange;
      FCaptionFont->OnChange = nullptr;
      FCaptionFont->SetName(u"Arial");
      FCaptionFont->OnChange = keep;
    }
  }
  FCaptionHeight = KLXGetCaptionHeight(FFontFX.get(), FCaptionFont.get());
}

void TKLXCustomGroupBox::ObjectChange(TObject* Sender) {
  // The sender decides the work: 3D settings need new metrics and a repaint, the caption font also
  // a new layout. Any other sender, including null, goes to the inherited method.
  if (Sender == FFont3D.get()) {
    CalcCaptionMetrics();
    if (!Loading(this)) Invalidate();
    return;
  }
  if (Sender == FCaptionFont.get()) {
    // A change to the caption font counts as giving the caption its own font, so it stops
    // following the parent.
    FCaptionParentFont = false;
    // A new caption font has a new height: the band and the children follow.
    CalcCaptionMetrics();
    if (!Loading(this)) Realign();
  }
  TKLXCustomParentPanel::ObjectChange(Sender);
}

// ---- setters ----

void TKLXCustomGroupBox::SetAlignment(TKLXGroupCaptionAlign Value) {
  if (Value == FAlignCaption) return;
  FAlignCaption = Value;
  // Passing FFont3D as the sender picks the branch that recalculates angle and height, which
  // depend on the side. Realign then moves the children away from the new band.
  ObjectChange(FFont3D.get());
  Realign();
}

void TKLXCustomGroupBox::SetCaptionOffset(int Value) {
  if (Value == FCaptionOffSet) return;
  FCaptionOffSet = Value;
  // Null matches neither caption object, so the metrics are left alone; the offset shifts the text
  // but does not alter its height.
  ObjectChange(nullptr);
}

void TKLXCustomGroupBox::SetShowAccelChar(bool Value) {
  if (Value == FAccelChar) return;
  FAccelChar = Value;
  ObjectChange(nullptr);
}

// No recalculation is needed here, because Assign triggers the change handler and ObjectChange
// does the rest.
void TKLXCustomGroupBox::SetCaptionFont(TFont* Value) { FCaptionFont->Assign(Value); }
void TKLXCustomGroupBox::SetCaptionFont3D(TKLX3DCaption* Value) { FFont3D->Assign(Value); }

void TKLXCustomGroupBox::SetCaptionParentFont(bool Value) {
  if (Value == FCaptionParentFont) return;
  FCaptionParentFont = Value;
  // Sends itself the message that normally announces a new parent font, so Dispatch copies the
  // font at once if the flag is now true. Without a parent just the flag is stored.
  if (GetParent() != nullptr) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TKLXCustomGroupBox::SetCtlXPCaptionColor(bool Value) {
  if (Value == FCtlXPCaption) return;
  FCtlXPCaption = Value;
  Invalidate();
}

// ---- layout ----

void TKLXCustomGroupBox::AlignControls(TControl* AControl, TRect& Rect) {
  // The caption's band stays free, also while there is no caption.
  switch (CaptionSide()) {
    // With a caption height of 16, a client area of (0, 0, 185, 105) becomes (0, 16, 185, 105) for
    // the children.
    case kTop: Rect.top += FCaptionHeight; break;
    case kLeft: Rect.left += FCaptionHeight; break;
    case kBottom: Rect.bottom -= FCaptionHeight; break;
    case kRight: Rect.right -= FCaptionHeight; break;
  }
  // Called last, because the inherited alignment must work with the reduced rectangle.
  TKLXCustomParentPanel::AlignControls(AControl, Rect);
}

void TKLXCustomGroupBox::CreateParams(TCreateParams& Params) {
  TKLXCustomParentPanel::CreateParams(Params);
  // The frame is painted, not left to the window.
  if (GetBevel()->GetMode() == bmWindows) {
    // Cleared after the inherited call, which could otherwise put the border styles back. A window
    // border left here would show in addition to the painted frame.
    Params.ExStyle &= ~WS_EX_CLIENTEDGE;
    Params.Style &= ~WS_BORDER;
  }
}

// ---- painting ----

void TKLXCustomGroupBox::DrawGroupFrame(TCanvas* Canvas, TRect R) {
  // The theme is considered just in bmWindows mode. Any other bevel mode is painted by the bevel
  // itself, even when the control is themed.
  const bool windowsMode = GetBevel()->GetMode() == bmWindows;
  if (windowsMode && IsThemed()) {
    const TThemedElementDetails frame{teButton, kGroupBoxPart, GetEnabled() ? kGroupBoxNormal : kGroupBoxDisabled};
    GetThemeServices()->DrawElement(UseThemeMode(), Canvas->GetHandle(), frame, R, nullptr);
  } else if (windowsMode) {
    KLXDrawBorderStyle(Canvas, R, lsFrameInset, BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM);
  } else {
    GetBevel()->PaintBevel(Canvas, R, GetTransparent());
  }
}

void TKLXCustomGroupBox::Paint() {
  if (Loading(this) || !HandleAllocated()) return;
  PaintBackground();
  TCanvas* canvas = GetCanvas();
  const String caption = GetCaption();
  const int w = GetWidth(), h = GetHeight();
  if (Trimmed(caption).empty()) {
    // A blank caption leaves no gap and no half-height shift: the frame takes the whole client
    // area, although AlignControls still reserves the band.
    DrawGroupFrame(canvas, GetClientRect());
    return;
  }
  // The caption area lies on its side; the frame line runs through the
  // middle of the caption's height.
  const int ch = FCaptionHeight, half = ch / 2 - 1;
  // At most one of o and oe is non-zero, because an alignment is a start, a centre or an end
  // position. The offset thus trims the area at the end where the text sits.
  const int o = IsStartPosition(FAlignCaption) ? FCaptionOffSet : 0;
  const int oe = IsEndPosition(FAlignCaption) ? FCaptionOffSet : 0;
  TRect area, frame;
  switch (CaptionSide()) {
    // With w 185, h 105, height 16 and offset 8, half is 7. gcaTopLeft gives the area (8, 0, 185,
    // 16) and gcaTopRight (0, 0, 177, 16); the frame is (0, 7, 185, 105) in both cases.
    case kTop: area = TRect{o, 0, w - oe, ch}, frame = TRect{0, half, w, h}; break;
    // The text runs upward here, so o is taken from the bottom and oe from the top. With h 105 and
    // offset 8, gcaLeftBottom gives an area from 0 to 97.
    case kLeft: area = TRect{0, oe, ch, h - o}, frame = TRect{half, 0, w, h}; break;
    case kBottom: area = TRect{o, h - ch, w - oe, h}, frame = TRect{0, 0, w, h - half}; break;
    default: area = TRect{w - ch, o + kRightCaptionDrop, w, h - oe}, frame = TRect{0, 0, w - half, h}; break;
  }
  const TKLXAlignment placement = kPlacement[FAlignCaption];
  // Without accelerator handling, DT_NOPREFIX makes an ampersand appear as an ordinary character
  // instead of underlining the next one.
  const UINT format =
      KLXAlignmentTextFormat[placement] | DT_SINGLELINE | DT_EXPANDTABS | (FAccelChar ? 0u : UINT(DT_NOPREFIX));
  TRect text;
  KLXGetAlignedCaptionRect(placement, caption, FFontFX.get(), area, FCaptionFont.get(), false, FAccelChar, format,
                           text);

  HDC dc = canvas->GetHandle();
  // The text rectangle is cut out of the clipping region while the frame is drawn, which leaves
  // the gap in the line. The saved state must come back before the caption is drawn, or the text
  // would be clipped away too.
  const int saved = SaveDC(dc);
  ExcludeClipRect(dc, text.left, text.top, text.right, text.bottom);
  DrawGroupFrame(canvas, frame);
  RestoreDC(dc, saved);

  canvas->GetBrush()->SetColor(GetColor());
  canvas->SetFont(FCaptionFont.get());
  // The theme colour is set after SetFont, since selecting the caption font would replace it. With
  // FCtlXPCaption off, the caption font's own colour stays.
  if (IsThemed() && FCtlXPCaption) {
    const int state = GetEnabled() ? kGroupBoxNormal : kGroupBoxDisabled;
    canvas->GetFont()->SetColor(
        GetThemeServices()->GetThemeColor(UseThemeMode(), teButton, kGroupBoxPart, state, kThemeTextColor));
  }
  const WORD flags = KLXDrawTextBit(GetEnabled() ? dtEnabled : dtDisabled) | KLXDrawTextBit(dt3DDisabled);
  KLXDrawCaptionText(canvas, caption, FFontFX.get(), text, format, flags, nullptr);
  // Gives the canvas the control's own font again, so later drawing does not inherit the caption's
  // font or theme colour.
  canvas->SetFont(GetFont());
}

// ---- messages ----

void TKLXCustomGroupBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR:
      // For a caption such as "&Options", the O accelerator moves the focus into the group. Result
      // 1 marks the key as handled; when the key does not match or the group cannot take focus,
      // the inherited handling runs.
      if (IsAccel(static_cast<WORD>(Message.WParam), GetCaption()) && CanFocus()) {
        SelectFirst();
        Message.Result = 1;
        return;
      }
      TKLXCustomParentPanel::Dispatch(Message);
      return;
    case CM_ENABLEDCHANGED:
      TKLXCustomParentPanel::Dispatch(Message);
      // Frame state, theme colour and text flags all depend on GetEnabled, so the group is redrawn
      // once the inherited handling is done.
      if (HandleAllocated()) Repaint();
      return;
    case CM_PARENTFONTCHANGED:
      TKLXCustomParentPanel::Dispatch(Message);
      if (FCaptionParentFont) {
        // The control's font has just taken the parent's.
        FCaptionFont->Assign(GetFont());
        // The Assign above runs ObjectChange, which clears this flag. Setting it again keeps the
        // caption following later changes of the parent's font.
        FCaptionParentFont = true;
      }
      return;
    case CM_TEXTCHANGED:
      TKLXCustomParentPanel::Dispatch(Message);
      Invalidate();
      Realign();
      return;
    default: TKLXCustomParentPanel::Dispatch(Message);
  }
}
