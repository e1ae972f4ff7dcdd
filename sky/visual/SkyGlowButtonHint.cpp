// The glow button's key hint window and its action link.
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"
#include "sky/visual/SkyGlowButton.h"

// Shows a small key hint beside or over the glow button, and passes changes of a linked action on
// to the button. The button creates the hint window on the first ShowShortCutHint, sizes it to its
// text, places it in screen coordinates and keeps the object for later calls. The action link
// compares the button's present values with those of the action before it passes a change on, so a
// property the button has changed for itself is left alone. Two of those checks also record their
// result in the button.
ORV_CLASS_IMPL(TShortCutHintWindow, THintWindow)
ORV_CLASS_IMPL(TSkyGlowButtonActionLink, TControlActionLink)

namespace {
constexpr int kHintBands = 16;
constexpr int kHintSideInset = 6;  // from the button's left edge for the left-hand places
constexpr int kHintMinPadding = 8; // beyond the width of an "O"
}  // namespace

TShortCutHintWindow::TShortCutHintWindow(TComponent* AOwner) : THintWindow(AOwner) {}

// FColor is the top end of the gradient and FColorTo the bottom end. Paint reads both, so a change
// needs no more than a repaint.
void TShortCutHintWindow::SetColor(TColor Value) {
  FColor = Value;
  Invalidate();
}

void TShortCutHintWindow::SetColorTo(TColor Value) {
  FColorTo = Value;
  Invalidate();
}

// The base class fills Params first, and only then can single bits be changed. The system border
// is removed because Paint draws its own rounded outline.
void TShortCutHintWindow::CreateParams(TCreateParams& Params) {
  THintWindow::CreateParams(Params);
  Params.Style &= ~WS_BORDER;
  Params.ExStyle |= WS_EX_TOPMOST;
}

void TShortCutHintWindow::Paint() {
  TCanvas* c = GetCanvas();
  const TRect r = GetClientRect();
  DrawBandGradient(c, FColor, FColorTo, false, r, kHintBands);
  // A clear brush keeps the RoundRect at the end from filling over the gradient and the text.
  c->GetBrush()->SetStyle(bsClear);
  c->SetFont(GetFont());
  RECT t = r;
  const String text = GetText();
  DrawTextW(c->GetHandle(), text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  c->GetPen()->SetColor(clGray);
  c->RoundRect(r.left, r.top, r.right, r.bottom, 3, 3);
}

void TShortCutHintWindow::Resize() {
  THintWindow::Resize();
  // The canvas must hold the window's font before the "O" is measured. With an "O" 9 pixels wide
  // the least width is 17, so a 12 pixel window grows to 17; a further Resize then finds nothing
  // to do.
  GetCanvas()->SetFont(GetFont());
  const int least = GetCanvas()->TextWidth(u"O") + kHintMinPadding;
  if (GetWidth() < least) SetWidth(least);
}

void TSkyCustomGlowButton::ShowShortCutHint() {
  if (!FShortCutHint) {
    FShortCutHint = new TShortCutHintWindow(this);
    FShortCutHint->SetColor(clWhite);
    FShortCutHint->SetColorTo(FAppearance->GetColor());
  }
  const TPoint P = ClientToScreen(TPoint{0, 0});
  TShortCutHintPos pos = FShortCutHintPos;
  if (FOnGetShortCutHintPos) FOnGetShortCutHintPos(this, FButtonSizeState, pos);
  // Resolved after the handler has run, so a handler that leaves or answers shpAuto also ends up
  // with shpTop, which the switch places through its default case.
  if (pos == shpAuto) pos = shpTop;
  // Sized to its text: a window left at no size would show nothing.
  const TRect need = FShortCutHint->CalcHintRect(Screen ? Screen->GetWidth() : 1024, FShortCutHintText);
  FShortCutHint->SetBounds(FShortCutHint->GetLeft(), FShortCutHint->GetTop(), need.Width(), need.Height());
  const int W = GetWidth(), H = GetHeight();
  // The size is read back instead of taken from need, because Resize may have widened a narrow
  // hint.
  const int w = FShortCutHint->GetWidth(), h = FShortCutHint->GetHeight();
  // For a button at x 100, 80 wide, with a hint 20 wide, centreX is 130, leftX 106 and rightX 161.
  const int centreX = P.x + (W - w) / 2, leftX = P.x + kHintSideInset, rightX = P.x + W - w + 1;
  // For a button at y 200, 24 high, with a hint 16 high, middleY is 204. onTopY is 192 and
  // onBottomY 216, so the hint straddles the edge with half its height outside.
  const int middleY = P.y + (H - h) / 2, onTopY = P.y - h / 2, onBottomY = P.y + H - h / 2;
  TPoint at;
  switch (pos) {
    case shpLeft: at = {leftX, middleY}; break;
    case shpRight: at = {P.x + W - w / 2, middleY}; break;
    case shpBottom: at = {centreX, onBottomY}; break;
    case shpCenter: at = {centreX, middleY}; break;
    case shpTopLeft: at = {leftX, onTopY}; break;
    case shpTopRight: at = {rightX, onTopY}; break;
    case shpAboveTop: at = {centreX, P.y - h}; break;
    case shpAboveTopLeft: at = {leftX, P.y - h}; break;
    case shpAboveTopRight: at = {rightX, P.y - h}; break;
    case shpBottomLeft: at = {leftX, onBottomY}; break;
    case shpBottomRight: at = {rightX, onBottomY}; break;
    case shpBelowBottom:
    case shpBelowBottomCenter: at = {centreX, P.y + H}; break;
    case shpBelowBottomLeft: at = {leftX, P.y + H}; break;
    case shpBelowBottomRight: at = {rightX, P.y + H}; break;
    default: at = {centreX, onTopY}; break;
  }
  // Shown without taking the focus from the button's form.
  FShortCutHint->ActivateHint(Rect(at.x, at.y, at.x + w, at.y + h), FShortCutHintText);
}

void TSkyCustomGlowButton::HideShortCutHint() {
  // The pointer stays set, so the next show reuses the object with its colours.
  if (FShortCutHint) FShortCutHint->ReleaseHandle();
}

// ---- action link -------------------------------------------------------------------------

TSkyGlowButtonActionLink::TSkyGlowButtonActionLink(TSkyCustomGlowButton* AClient)
    : TControlActionLink(AClient), FButton(AClient) {}

// Although const, this stores the answer in the button's FCheckLinked. Without an action, or with
// one that is no TCustomAction, the cast gives null and the answer is false.
bool TSkyGlowButtonActionLink::IsCheckedLinked() const {
  auto* action = dynamic_cast<TCustomAction*>(FAction);
  const bool linked = TControlActionLink::IsCheckedLinked() && action && action->GetChecked() == FButton->FDownChecked;
  FButton->FCheckLinked = linked;
  return linked;
}

bool TSkyGlowButtonActionLink::IsGroupIndexLinked() const {
  auto* action = dynamic_cast<TCustomAction*>(FAction);
  const bool linked = action && action->GetGroupIndex() == FButton->FGroupIndex;
  FButton->FGroupIndexLinked = linked;
  return linked;
}

// The action is compared with the link's own FImageIndex, not with the button's index.
bool TSkyGlowButtonActionLink::IsImageIndexLinked() const {
  auto* action = dynamic_cast<TCustomAction*>(FAction);
  return TControlActionLink::IsImageIndexLinked() && action && action->GetImageIndex() == FImageIndex;
}

// Context, keyword and type count as one link: if one of them differs, none of the three setters
// below passes a value on.
bool TSkyGlowButtonActionLink::IsHelpLinked() const {
  auto* action = dynamic_cast<TCustomAction*>(FAction);
  return action && action->GetHelpContext() == FButton->GetHelpContext() &&
         action->GetHelpKeyword() == FButton->GetHelpKeyword() && action->GetHelpType() == FButton->GetHelpType();
}

void TSkyGlowButtonActionLink::SetChecked(bool Value) {
  if (IsCheckedLinked()) FButton->SetDown(Value);
}

void TSkyGlowButtonActionLink::SetGroupIndex(int Value) {
  if (IsGroupIndexLinked()) FButton->SetGroupIndex(Value);
}

void TSkyGlowButtonActionLink::SetImageIndex(int Value) {
  if (!IsGroupIndexLinked()) return;
  // IsImageIndexLinked compares against this copy, so it has to move together with the button's
  // index.
  FImageIndex = Value;
  FButton->Invalidate();
  FButton->SetImageIndex(Value);
}

void TSkyGlowButtonActionLink::SetHelpContext(int Value) {
  if (IsHelpLinked()) FButton->SetHelpContext(Value);
}

void TSkyGlowButtonActionLink::SetHelpKeyword(const String& Value) {
  if (IsHelpLinked()) FButton->SetHelpKeyword(Value);
}

void TSkyGlowButtonActionLink::SetHelpType(THelpType Value) {
  if (IsHelpLinked()) FButton->SetHelpType(Value);
}
