// The windowed base of the KLX check box and radio buttons.
#include "klx/controls/KLXButtonControl.h"

#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXCont.h"
#include "klx/core/KLXGlyphTextLayout.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/WinUser.h"

ORV_ENUM_TYPEINFO(TKLXGlyphTextFocusStyle, u"fcControl", u"fcText", u"fcGlyph", u"fcGlyphText", u"fcNone")
// The button controls start with the input method off.
ORV_CLASS_IMPL_PUBLISHED(TKLXButtonControl, TKLXCustomPanel) {
  // The default given here is the value the constructor sets through SetImeMode, and the two have
  // to stay equal.
  p.Enum("ImeMode", &TKLXButtonControl::GetImeMode, &TKLXButtonControl::SetImeMode, imDisable);
}
ORV_CLASS_IMPL(TKLXButtonActionLink, TWinControlActionLink)

namespace {
constexpr int kDefaultWidth = 105;
constexpr int kDefaultHeight = 17;
// Room between glyph and caption.
constexpr int kGlyphTextSpacing = 4;

bool Designing(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }
bool Loading(const TComponent* c) { return c->ComponentState().Contains(csLoading); }
}  // namespace

// Both sub-objects are created without an owner, so their changes reach the button only through
// the OnChange handlers. These are connected last, so setting the default spacing does not call
// ObjectChange on a half-built control.
TKLXButtonControl::TKLXButtonControl(TComponent* AOwner)
    : TKLXCustomPanel(AOwner),
      FAlignment(std::make_unique<TKLXGlyphTextLayout>(nullptr)),
      FFont3D(std::make_unique<TKLX3DCaption>(nullptr)) {
  TControlStyle style = GetControlStyle();
  style.Exclude(csAcceptsControls);
  // Without csDoubleClicks the second press of a quick pair counts as an ordinary click, so fast
  // clicking toggles each time.
  style.Exclude(csDoubleClicks);
  style.Include(csSetCaption);
  SetControlStyle(style);
  BeginUpdate();
  SetParentColor(true);
  SetImeMode(imDisable);
  SetBounds(GetLeft(), GetTop(), kDefaultWidth, kDefaultHeight);
  EndUpdate(false);
  FAlignment->SetDefaultSpacing(kGlyphTextSpacing);
  FFont3D->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
  FAlignment->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
}

TKLXButtonControl::~TKLXButtonControl() {
  // The handlers capture this, so they are detached before the members go and no late report can
  // reach a control being destroyed.
  FAlignment->SetOnChange(nullptr);
  FFont3D->SetOnChange(nullptr);
}

long TKLXButtonControl::QueryInterface(const TGUID& iid, void** obj) {
  if (ORV_QUERY_INTERFACES(iid, obj, IKLXPressedState, IKLXEditState)) return S_OK;
  return TKLXCustomPanel::QueryInterface(iid, obj);
}

// ---- glyph strip ----

void TKLXButtonControl::NewGlyphStrip() { FGlyph = std::make_unique<TBitmap>(); }

// The old strip is dropped first, then BuildGlyph fills a fresh, empty bitmap. The base BuildGlyph
// does nothing, so the drawing comes from the descendant's override.
void TKLXButtonControl::RecreateGlyph() {
  ReleaseGlyph();
  NewGlyphStrip();
  BuildGlyph();
}

// ---- sizing and painting ----

void TKLXButtonControl::AdjustBounds() {
  const TComponentState cs = ComponentState();
  if (!GetAutoSize() || !HandleAllocated() || cs.Contains(csLoading) || cs.Contains(csReading) ||
      cs.Contains(csWriting) || cs.Contains(csDestroying))
    return;
  // Measured from the top left, without announcing the layout change.
  FAlignment->SetOnChange(nullptr);
  const TKLXAlignment kept = FAlignment->GetAlignment();
  // Top left makes the measured right and bottom edges equal to the content's size: content 80
  // wide and 17 high gives r = (0, 0, 80, 17), and the control becomes 80 by 17. A centred layout
  // would add its offset to both. With the handler still attached, a report from this switch would
  // lead through ObjectChange back into AdjustBounds.
  FAlignment->SetAlignment(agTopLeft);
  TRect r{};
  GetCanvas()->SetFont(GetFont());
  // Paint is false, so this call only measures and returns the extent in r.
  DrawControl(GetCanvas(), false, r, 0);
  FAlignment->SetAlignment(kept);
  FAlignment->SetOnChange([this](TObject* sender) { ObjectChange(sender); });
  SetBounds(GetLeft(), GetTop(), r.right, r.bottom);
}

void TKLXButtonControl::ObjectChange(TObject*) {
  // Changes made while the form loads are dropped here, because Loaded sizes the control once at
  // the end.
  if (Loading(this)) return;
  AdjustBounds();
  // FUpdating holds back only the painting; the size has already been adjusted.
  if (!FUpdating) PaintNow();
}

void TKLXButtonControl::PaintNow() {
  if (HandleAllocated() && !IsUpdating()) Paint();
}

void TKLXButtonControl::Paint() {
  if (Showing() && HandleAllocated()) PaintToControl(0);
}

void TKLXButtonControl::PaintToControl(int Flag) {
  TRect r{};
  // A themed control that is not opaque is drawn straight onto its canvas even when FUseBitmap is
  // set, and its background is left alone so that what lies behind stays visible.
  const bool seeThrough = IsThemed() && !GetControlStyle().Contains(csOpaque);
  if (!FUseBitmap || seeThrough) {
    if (!seeThrough) PaintBackground();
    DrawControl(GetCanvas(), true, r, Flag);
    return;
  }
  // Off screen: background and content into a bitmap, then in one copy.
  TBitmap buffer;
  buffer.SetSize(GetWidth(), GetHeight());
  const TRect all{0, 0, GetWidth(), GetHeight()};
  // BackDrawArea runs only for a transparent background. If the control is not transparent, or
  // that call answers false, the buffer is filled with Color, since a new bitmap holds no usable
  // background.
  if (!(IsBackTransparent() && BackDrawArea(buffer.GetCanvas(), all, TPoint{0, 0}, 0))) {
    buffer.GetCanvas()->GetBrush()->SetColor(GetColor());
    buffer.GetCanvas()->FillRect(all);
  }
  DrawControl(buffer.GetCanvas(), true, r, Flag);
  GetCanvas()->Draw(0, 0, &buffer);
}

TRect TKLXButtonControl::GetFocusRect() {
  switch (FFocusStyle) {
    case fcText: return FItemPositions[KLXWhereText];
    case fcGlyph: return FItemPositions[KLXWhereGlyph];
    // fcControl, fcGlyphText and fcNone all end here, so a caller has to test for fcNone itself
    // before drawing a focus mark.
    default: return FItemPositions[KLXWhereComplete];
  }
}

void TKLXButtonControl::DrawFocus(TCanvas* Canvas, const TRect& Rect) {
  if (!FUseFocusColor) {
    // DrawFocusRect works by XOR: a second call with the same rectangle removes the mark. The
    // coloured frame below is painted normally and goes away only with a repaint.
    Canvas->DrawFocusRect(Rect);
    return;
  }
  // Rectangle also fills its inside, so a clear brush is needed to keep the glyph and caption
  // under the frame.
  Canvas->GetBrush()->SetStyle(bsClear);
  Canvas->GetPen()->SetStyle(psDot);
  // GDI draws dotted pens only at width 1; a wider one would come out solid.
  Canvas->GetPen()->SetWidth(1);
  Canvas->GetPen()->SetColor(FFocusColor);
  Canvas->Rectangle(Rect.left, Rect.top, Rect.right, Rect.bottom);
  Canvas->GetPen()->SetStyle(psSolid);
}

void TKLXButtonControl::DoThemeChanged() {
  ReleaseGlyph();
  Invalidate();
}

// ---- input ----

void TKLXButtonControl::DoMouseEnter() {
  TKLXCustomPanel::DoMouseEnter();
  // Only the glyph is repainted for the hover look. A focused button without themes is skipped.
  if (!Designing(this) && GetFlat() && (!Focused() || IsThemed())) PaintGlyph(nullptr);
}

void TKLXButtonControl::DoMouseExit() {
  TKLXCustomPanel::DoMouseExit();
  if (!Designing(this) && GetFlat() && (!Focused() || IsThemed())) PaintGlyph(nullptr);
}

void TKLXButtonControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TKLXCustomPanel::MouseDown(Button, Shift, X, Y);
  // Set after the inherited call, so handlers run by it still see the previous state through
  // IsPressed.
  FDown = true;
  if (IsThemed()) PaintGlyph(nullptr);
}

void TKLXButtonControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TKLXCustomPanel::MouseUp(Button, Shift, X, Y);
  FDown = false;
  if (IsThemed()) PaintGlyph(nullptr);
}

void TKLXButtonControl::DoExit() {
  TKLXCustomPanel::DoExit();
  PaintNow();
}

void TKLXButtonControl::Changed() {
  if (GetParent() != nullptr) GetParent()->Perform(CM_CHANGED, 0, reinterpret_cast<LPARAM>(this));
}

void TKLXButtonControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  TKLXCustomPanel::ActionChange(Sender, CheckDefaults);
  auto* action = dynamic_cast<TCustomAction*>(Sender);
  // With CheckDefaults a button that is already checked keeps its state; otherwise it takes over
  // the action's.
  if (action == nullptr || (CheckDefaults && GetChecked())) return;
  // Following the action is no click of the user's.
  FClicksDisabled = true;
  try {
    SetChecked(action->GetChecked());
  } catch (...) {
    // The flag has to be cleared on failure too: left set, it would make Dispatch swallow every
    // later CN_COMMAND.
    FClicksDisabled = false;
    throw;
  }
  FClicksDisabled = false;
}

TControlActionLinkClass TKLXButtonControl::GetActionLinkClass() const {
  return [](TControl* client) -> TControlActionLink* { return new TKLXButtonActionLink(client); };
}

// ---- TKLXButtonActionLink ----

TKLXButtonActionLink::TKLXButtonActionLink(TControl* AClient)
    : TWinControlActionLink(AClient), FClient(dynamic_cast<TKLXButtonControl*>(AClient)) {}

// The link holds only while button and action show the same state, so a button that has moved away
// from its action is no longer driven by it.
bool TKLXButtonActionLink::IsCheckedLinked() const {
  auto* action = dynamic_cast<TCustomAction*>(FAction);
  return TActionLink::IsCheckedLinked() && FClient != nullptr && action != nullptr &&
         FClient->GetChecked() == action->GetChecked();
}

void TKLXButtonActionLink::SetChecked(bool Value) {
  // This test also guarantees that FClient is not null for the lines below.
  if (!IsCheckedLinked()) return;
  // Following the action is no click of the user's.
  FClient->FClicksDisabled = true;
  try {
    FClient->SetChecked(Value);
  } catch (...) {
    FClient->FClicksDisabled = false;
    throw;
  }
  FClient->FClicksDisabled = false;
}

void TKLXButtonControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!Designing(this) && !Focused()) {
        // A click first takes the focus; one that cannot is lost.
        FClicksDisabled = true;
        ::SetFocus(GetHandle());
        // SetFocus runs to completion before returning, so a CN_COMMAND arriving during the focus
        // change has been ignored. The flag must be down again before the inherited handling,
        // whose click has to count.
        FClicksDisabled = false;
        if (!Focused()) return;
      }
      TKLXCustomPanel::Dispatch(Message);
      return;
    case CN_COMMAND:
      if (FClicksDisabled) return;
      TKLXCustomPanel::Dispatch(Message);
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case CM_ENABLEDCHANGED:
      TKLXCustomPanel::Dispatch(Message);
      Invalidate();
      return;
    case CM_FONTCHANGED:
      TKLXCustomPanel::Dispatch(Message);
      ObjectChange(nullptr);
      return;
    case CM_TEXTCHANGED:
      TKLXCustomPanel::Dispatch(Message);
      // The inherited call comes first so that the new caption is the one measured.
      UpdateSize(this);
      Invalidate();
      return;
    case WM_SIZE:
      TKLXCustomPanel::Dispatch(Message);
      PaintNow();
      return;
    default: TKLXCustomPanel::Dispatch(Message);
  }
}

void TKLXButtonControl::Loaded() {
  TKLXCustomPanel::Loaded();
  GetCanvas()->SetFont(GetFont());
  // AdjustBounds returns at once while csLoading is set, so it can work only after the inherited
  // Loaded has cleared it.
  AdjustBounds();
}

void TKLXButtonControl::CreateWnd() {
  TKLXCustomPanel::CreateWnd();
  // Measuring needs a window handle, so size changes asked for earlier are caught up here.
  if (GetAutoSize()) AdjustBounds();
}

void TKLXButtonControl::CreateParams(TCreateParams& Params) {
  TKLXCustomPanel::CreateParams(Params);
  // Without these styles Windows does not invalidate the whole window on a resize; the WM_SIZE
  // case in Dispatch repaints it instead.
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

// ---- setters ----

void TKLXButtonControl::SetAlignment(TKLXGlyphTextLayout* Value) { FAlignment->Assign(Value); }
void TKLXButtonControl::SetFont3D(TKLX3DCaption* Value) { FFont3D->Assign(Value); }

void TKLXButtonControl::SetBoolean(int Index, bool Value) {
  switch (Index) {
    case 0:
      if (Value == GetAutoSize()) return;
      FAutoSize = Value;
      // Switching AutoSize off changes nothing here, as AdjustBounds then returns at once and the
      // current size stays.
      if (HandleAllocated()) AdjustBounds();
      return;
    case 1:
      if (Value == FGlyphTransparent) return;
      FGlyphTransparent = Value;
      if (HandleAllocated()) Invalidate();
      return;
    case 2:
      if (Value == FGlyphFlat) return;
      FGlyphFlat = Value;
      // The flat look is part of the strip the control builds itself, so that strip is rebuilt.
      // With images from a list the value is only stored.
      if (IsImageEmpty()) {
        RecreateGlyph();
        ObjectChange(nullptr);
      }
      return;
    default: return;
  }
}

void TKLXButtonControl::SetGlyphSize(BYTE Value) {
  if (Value == FGlyphSize) return;
  FGlyphSize = Value;
  if (IsImageEmpty()) {
    RecreateGlyph();
    ObjectChange(nullptr);
  }
}

void TKLXButtonControl::SetFocusStyle(TKLXGlyphTextFocusStyle Value) {
  if (Value == FFocusStyle) return;
  FFocusStyle = Value;
  // The focus settings show only on the focused button, so otherwise the new value waits for the
  // next painting.
  if (Focused()) ObjectChange(nullptr);
}

void TKLXButtonControl::SetFocusColor(TColor Value) {
  if (Value == FFocusColor) return;
  FFocusColor = Value;
  if (Focused()) ObjectChange(nullptr);
}

void TKLXButtonControl::SetUseFocusColor(bool Value) {
  if (Value == FUseFocusColor) return;
  FUseFocusColor = Value;
  if (Focused()) ObjectChange(nullptr);
}

void TKLXButtonControl::SetMultiLine(bool Value) {
  if (Value == FMultiLine) return;
  FMultiLine = Value;
  // Line breaking alters the caption's extent, so the control is measured again as well as
  // repainted.
  ObjectChange(nullptr);
}

void TKLXButtonControl::SetGlyphTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  ObjectChange(nullptr);
}
