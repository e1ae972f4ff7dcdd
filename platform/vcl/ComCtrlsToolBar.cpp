// The tool bar and its buttons: a row laid out left to right, pictures from
// the bar's image list, captions beside or below them.
#include <algorithm>
#include <cstdint>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ImgList.h"

// Arranges tool buttons and other controls in one row and lets the bar decide how its buttons
// look. A bar property that changes goes through TToolBar::Changed, which hands the settings to
// the buttons, arranges the row and repaints. In the other direction, a button whose image, style
// or parent changes asks its bar to realign. Buttons find the bar through their parent and read
// images, captions and list mode from it while painting, so they keep no copies of these; the flat
// setting is the one they do copy.
ORV_ENUM_TYPEINFO(TToolButtonStyle, u"tbsButton", u"tbsCheck", u"tbsSeparator")

namespace {
// Room around a button's picture and caption, the width of a separator, and
// the distance between picture and caption.
constexpr int kButtonPadding = 3;
constexpr int kSeparatorWidth = 8;
constexpr int kCaptionSpacing = 4;
// A check button without a group of its own stays down on its own: it gets
// a group index nobody else in its bar has.
int OwnGroupIndex(const void* button) {
  // Drops the low 4 address bits, keeps the next 30 and sets bit 30, so the result is positive and
  // cannot be 0, the value SetStyle takes for no group. A button at 0x12345670 gets 0x41234567.
  return static_cast<int>(0x40000000u | ((reinterpret_cast<std::uintptr_t>(button) >> 4) & 0x3FFFFFFFu));
}
}  // namespace

ORV_COMPONENT_IMPL_PUBLISHED(TToolButton, TSpeedButton) {
  p.Int("ImageIndex", &TToolButton::GetImageIndex, &TToolButton::SetImageIndex, -1);
  p.Enum("Style", &TToolButton::GetStyle, &TToolButton::SetStyle, tbsButton);
}

TToolButton::TToolButton(TComponent* AOwner) : TSpeedButton(AOwner) { SetFlat(true); }

// Null when the button has no parent or sits on something other than a tool bar, so callers test
// the result.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(GetParent()); }

void TToolButton::SetImageIndex(int Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  if (TToolBar* bar = ToolBar()) bar->Realign();
  Invalidate();
}

void TToolButton::SetStyle(TToolButtonStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  // A group index given earlier is kept, so check buttons can share a group. For a button alone in
  // its group, AllowAllUp is what lets a second click release it.
  if (FStyle == tbsCheck && GetGroupIndex() == 0) {
    SetGroupIndex(OwnGroupIndex(this));
    SetAllowAllUp(true);
  }
  if (TToolBar* bar = ToolBar()) bar->Realign();
  Invalidate();
}

// The base call comes first because ToolBar() looks at the parent, which must be the new one by
// then.
void TToolButton::SetParent(TWinControl* AParent) {
  TSpeedButton::SetParent(AParent);
  if (TToolBar* bar = ToolBar()) {
    SetFlat(bar->GetFlat());
    bar->Realign();
  }
}

// Does not realign, since Changed calls this for a whole row of buttons and arranges them once
// afterwards.
void TToolButton::UpdateFromBar() {
  if (TToolBar* bar = ToolBar()) SetFlat(bar->GetFlat());
  Invalidate();
}

void TToolButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (FStyle == tbsSeparator) return;
  TSpeedButton::MouseDown(Button, Shift, X, Y);
}

void TToolButton::Click() {
  if (FStyle == tbsSeparator) return;
  TSpeedButton::Click();
}

void TToolButton::Paint() {
  if (FStyle == tbsSeparator) return;  // the bar's own colour shows through
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  TRect r = GetClientRect();
  const bool pressed = GetState() == bsDown || GetState() == bsExclusive || GetDown();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(r);
  if (!GetFlat() || pressed) {
    RECT frame = r;
    if (GetFlat())
      DrawEdge(dc, &frame, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    else
      DrawEdge(dc, &frame, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  }
  // Moving the whole rectangle by one pixel takes picture and caption along, which makes the
  // button look pushed in.
  if (pressed) r = TRect{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
  TToolBar* bar = ToolBar();
  TCustomImageList* images = bar ? bar->GetImages() : nullptr;
  const bool picture = images && FImageIndex >= 0 && FImageIndex < images->GetCount();
  const bool caption = bar && bar->GetShowCaptions() && !GetText().empty();
  canvas->SetFont(GetFont());
  const TSize text = caption ? canvas->TextExtent(GetText()) : TSize{};
  // A missing picture or caption takes part in the layout with an empty size, and the spacing is
  // dropped unless both are there.
  const TSize glyph = picture ? TSize{images->GetWidth(), images->GetHeight()} : TSize{};
  TPoint glyphPos;
  TRect textRect;
  const TButtonLayout layout = bar && bar->GetList() ? blGlyphLeft : blGlyphTop;
  orv::detail::LayoutGlyphAndCaption(r, glyph, text, layout, -1, picture && caption ? kCaptionSpacing : 0, glyphPos, textRect);
  if (picture) images->Draw(canvas, glyphPos.x, glyphPos.y, FImageIndex, GetEnabled());
  if (caption) {
    canvas->GetBrush()->SetStyle(bsClear);
    RECT t = textRect;
    const String s = GetText();
    DrawTextW(dc, s.c_str(), static_cast<int>(s.size()), &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
}

ORV_COMPONENT_IMPL_PUBLISHED(TToolBar, TCustomControl) {
  p.Bool("ShowCaptions", &TToolBar::GetShowCaptions, &TToolBar::SetShowCaptions, false);
  p.Bool("List", &TToolBar::GetList, &TToolBar::SetList, false);
  p.Bool("Flat", &TToolBar::GetFlat, &TToolBar::SetFlat, true);
  p.Int("ButtonWidth", &TToolBar::GetButtonWidth, &TToolBar::SetButtonWidth, 23);
  p.Int("ButtonHeight", &TToolBar::GetButtonHeight, &TToolBar::SetButtonHeight, 22);
  p.Int("Indent", &TToolBar::GetIndent, &TToolBar::SetIndent, 0);
}

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csAcceptsControls, csOpaque};
  FAlign = alTop;
  FWidth = 150;
  FHeight = FButtonHeight + 4;
  FColor = clBtnFace;
}

// Ends the free notification while the object is still a complete TToolBar, so the image list
// keeps no reference to a dead bar.
TToolBar::~TToolBar() { SetImages(nullptr); }

void TToolBar::Changed() {
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TToolButton*>(Controls(i))) b->UpdateFromBar();
  Realign();
  Invalidate();
}

void TToolBar::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages) FImages->FreeNotification(this);
  Changed();
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) {
    FImages = nullptr;
    Changed();
  }
}

void TToolBar::SetShowCaptions(bool Value) {
  if (FShowCaptions == Value) return;
  FShowCaptions = Value;
  Changed();
}

void TToolBar::SetList(bool Value) {
  if (FList == Value) return;
  FList = Value;
  Changed();
}

void TToolBar::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  Changed();
}

void TToolBar::SetButtonWidth(int Value) {
  if (Value < 1 || FButtonWidth == Value) return;
  FButtonWidth = Value;
  Changed();
}

void TToolBar::SetButtonHeight(int Value) {
  if (Value < 1 || FButtonHeight == Value) return;
  FButtonHeight = Value;
  // Leaves 2 pixels above and below the buttons, the same sum the constructor uses: a button
  // height of 22 gives a bar of 26.
  SetHeight(FButtonHeight + 4);
  Changed();
}

void TToolBar::SetIndent(int Value) {
  if (Value < 0 || FIndent == Value) return;
  FIndent = Value;
  Changed();
}

// In list mode with captions, a 16 pixel picture and a 40 pixel text give 16 + 4 + 40 + 6 + 2 =
// 68. FButtonWidth is the least width for such a button, and the exact one when captions or list
// mode are off or the text is empty.
int TToolBar::ButtonWidthOf(TToolButton* Button) {
  if (Button->GetStyle() == tbsSeparator) return kSeparatorWidth;
  if (!FShowCaptions || !FList || Button->GetText().empty()) return FButtonWidth;
  // In list mode a caption sits beside the picture and widens the button.
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(Button->GetFont());
  const int picture = FImages && Button->GetImageIndex() >= 0 ? FImages->GetWidth() + kCaptionSpacing : 0;
  return std::max(FButtonWidth, picture + canvas->TextWidth(Button->GetText()) + 2 * kButtonPadding + 2);
}

// SetBounds asks the parent to align again, so FArranging stops a second pass from starting inside
// this one. Rect is left as it came.
void TToolBar::AlignControls(TControl* AControl, TRect& Rect) {
  if (FArranging) return;
  FArranging = true;
  std::vector<TControl*> row;
  for (int i = 0; i < ControlCount(); ++i)
    if (Controls(i)->GetVisible()) row.push_back(Controls(i));
  // The current left edges decide the order, so a control is moved within the row by changing its
  // Left. The stable sort keeps controls with equal edges in their child order.
  std::stable_sort(row.begin(), row.end(), [](TControl* a, TControl* b) { return a->GetLeft() < b->GetLeft(); });
  // Controls follow each other without a gap: with indent 0, a button of 23 and a separator of 8,
  // the third control starts at 31.
  int x = FIndent;
  const int barHeight = GetClientHeight();
  for (TControl* c : row) {
    if (auto* b = dynamic_cast<TToolButton*>(c)) {
      const int w = ButtonWidthOf(b);
      b->SetBounds(x, (barHeight - FButtonHeight) / 2, w, FButtonHeight);
      x += w;
    } else {
      c->SetBounds(x, (barHeight - c->GetHeight()) / 2, c->GetWidth(), c->GetHeight());
      x += c->GetWidth();
    }
  }
  FArranging = false;
}

void TToolBar::Paint() {
  TCanvas* canvas = GetCanvas();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(GetClientRect());
}
