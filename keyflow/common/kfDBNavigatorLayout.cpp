// Placement and sizing of the navigator's buttons: rows (or columns) that
// wrap at the edge or at a line break, with the navigator fitted around the
// buttons or the buttons sharing the navigator; the layout at the first
// paint, dragging in the designer and default button names.
#include <algorithm>

#include "keyflow/common/kfDBNavigator.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/win/Messages.h"

namespace {

// Begin/EndUpdate as a scope.
class TUpdateScope {
 public:
  explicit TUpdateScope(TkfNavButtons* buttons) : FButtons(buttons) { FButtons->BeginUpdate(); }
  ~TUpdateScope() { FButtons->EndUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  TkfNavButtons* FButtons;
};

// A length shared among `count` parts, the first (length mod count) one larger.
int Share(int length, int count, int index) { return length / count + (index < length % count ? 1 : 0); }

}  // namespace

void TkfNavButtons::UpdateButtonsRect() {
  if (FNavigator->GetAutosizeStyle() == asSizeNavButtons) {
    FNavigator->UpdateAutoSize();
    UpdateButtonsPos();
  } else {
    UpdateButtonsPos();
    FNavigator->UpdateAutoSize();
  }
}

void TkfNavButtons::UpdateButtonsPos() {
  if (FNavigator->ComponentState().Contains(csDestroying) || FUpdateLock > 0) return;
  const int offset = FNavigator->GetBevelOffset();
  const bool horizontal = FNavigator->GetLayout() == nlHorizontal;
  int x = offset;
  int y = offset;
  TUpdateScope scope(this);
  const std::vector<TkfNavButton*> buttons = Visible();
  TkfNavButton* previous = nullptr;
  for (TkfNavButton* b : buttons) {
    if (horizontal) {
      if (x + b->GetWidth() > FNavigator->GetWidth() || b->GetLineBreak()) {
        y += (previous ? previous : buttons.front())->GetHeight();
        x = offset;
      }
    } else if (y + b->GetHeight() > FNavigator->GetHeight() || b->GetLineBreak()) {
      x += (previous ? previous : buttons.front())->GetWidth();
      y = offset;
    }
    b->SetBounds(x, y, b->GetWidth(), b->GetHeight());
    if (horizontal)
      x += b->GetWidth();
    else
      y += b->GetHeight();
    previous = b;
  }
}

void TkfDBNavigator::UpdateAutoSize() {
  const std::vector<TkfNavButton*> buttons = FButtons->Visible();
  if (buttons.empty() || FAutosizeStyle == asNone) return;
  const int offset = GetBevelOffset();
  if (FAutosizeStyle == asSizeNavigator) {
    TkfNavButton* right = FButtons->GetRightButton();
    TkfNavButton* bottom = FButtons->GetBottomButton();
    SetBounds(GetLeft(), GetTop(), offset + right->GetLeft() + right->GetWidth(),
              offset + bottom->GetTop() + bottom->GetHeight());
    return;
  }
  // The buttons share the navigator's area, line by line.
  const bool horizontal = FLayout == nlHorizontal;
  const int n = static_cast<int>(buttons.size());
  const int lines = 1 + static_cast<int>(std::count_if(buttons.begin(), buttons.end(),
                                                       [](TkfNavButton* b) { return b->GetLineBreak(); }));
  const int across = horizontal ? GetHeight() - 2 * offset : GetWidth() - 2 * offset;
  const int along = horizontal ? GetWidth() - 2 * offset : GetHeight() - 2 * offset;
  TUpdateScope scope(FButtons.get());
  // A line runs from its first button up to the next button with a line
  // break, which begins the next line; its buttons share its length.
  int line = 0;
  for (int start = 0; start < n; ++line) {
    int end = start + 1;
    while (end < n && !buttons[static_cast<std::size_t>(end)]->GetLineBreak()) ++end;
    const int count = end - start;
    const int thickness = Share(across, lines, line);
    for (int k = 0; k < count; ++k) {
      TkfNavButton* b = buttons[static_cast<std::size_t>(start + k)];
      const int length = Share(along, count, k);
      if (horizontal)
        b->SetBounds(b->GetLeft(), b->GetTop(), length, thickness);
      else
        b->SetBounds(b->GetLeft(), b->GetTop(), thickness, length);
    }
    start = end;
  }
}

bool TkfNavButton::IsVisible() {
  TkfDBNavigator* nav = GetNavigator();
  return GetTop() + GetHeight() < nav->GetHeight() && GetLeft() + GetWidth() < nav->GetWidth();
}

TkfNavButton* TkfNavButtons::ButtonAtPos(TkfNavButton* Exclude, int X, int Y) {
  if (GetCount() == 0) return Exclude;
  X = std::max(X, 0);
  Y = std::max(Y, 0);
  TkfNavButton* last = nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    TkfNavButton* b = GetButton(i);
    if (IsHidden(b)) continue;
    last = b;
    if (b == Exclude) continue;
    if (X >= b->GetLeft() && X < b->GetLeft() + b->GetWidth() && Y >= b->GetTop() && Y < b->GetTop() + b->GetHeight())
      return b;
  }
  if (last && (X >= last->GetLeft() + last->GetWidth() || Y >= last->GetTop() + last->GetHeight())) return nullptr;
  return Exclude;
}

void TkfDBNavigator::AlignControls(TControl* AControl, TRect& Rect) {
  if (!FButtons || FButtons->GetUpdateLock() > 0) return;
  auto* moved = dynamic_cast<TkfNavButton*>(AControl);
  if (ComponentState().Contains(csDesigning) && moved) {
    // The designer moved or sized a button: every button takes its
    // thickness, and it goes where it was dropped.
    TUpdateScope scope(FButtons.get());
    for (int i = 0; i < FButtons->GetCount(); ++i) {
      TkfNavButton* b = FButtons->GetButton(i);
      if (FLayout == nlHorizontal)
        b->SetBounds(b->GetLeft(), b->GetTop(), b->GetWidth(), moved->GetHeight());
      else
        b->SetBounds(b->GetLeft(), b->GetTop(), moved->GetWidth(), b->GetHeight());
    }
    TkfNavButton* target = FButtons->ButtonAtPos(moved, moved->GetLeft(), moved->GetTop());
    const int index = target && target != moved ? target->GetIndex() : FButtons->GetCount() - 1;
    MoveButton(moved, index);
  }
  FButtons->UpdateButtonsRect();
}

void TkfDBNavigator::WMPaint(TMessage& M) {
  if (!InPaint && FButtons->GetCount() == 0) {
    InPaint = true;
    try {
      FButtons->CreateDefaultButtons();
      if (GetWidth() == 1) {
        // Fresh from creation: one row of the buttons.
        SetBounds(GetLeft(), GetTop(), GetButtonsWidth(), FButtons->GetButton(0)->GetHeight());
        if (GetParent()) GetParent()->Update();
      } else {
        FButtons->UpdateButtonsRect();
      }
    } catch (...) {
      InPaint = false;
      throw;
    }
    InPaint = false;
  }
  TkfCustomTransparentPanel::WMPaint(M);
}

void TkfNavButton::WndProc(TMessage& M) {
  const bool click = M.Msg == WM_LBUTTONDOWN || M.Msg == WM_LBUTTONUP || M.Msg == WM_LBUTTONDBLCLK ||
                     M.Msg == WM_RBUTTONDOWN || M.Msg == WM_RBUTTONUP || M.Msg == WM_RBUTTONDBLCLK;
  auto* nav = dynamic_cast<TkfDBNavigator*>(GetParent());
  if (!click || !nav || !ComponentState().Contains(csDesigning) || GetAsyncKeyState(VK_SPACE) < 0) {
    TkfSpeedButton::WndProc(M);
    return;
  }
  // The designer selects the navigator: it takes the click in its own
  // coordinates, with this button out of its way for the moment.
  const LPARAM at = MAKELPARAM(GET_X_LPARAM(M.LParam) + GetLeft(), GET_Y_LPARAM(M.LParam) + GetTop());
  FVisible = false;
  try {
    M.Result = nav->Perform(M.Msg, M.WParam, at);
  } catch (...) {
    FVisible = true;
    throw;
  }
  FVisible = true;
  if (nav->HandleAllocated() && GetCapture() == nav->GetHandle()) ReleaseCapture();
}

void TkfNavButton::SetDefaultName() {
  TkfDBNavigator* nav = GetNavigator();
  if (!nav->GetOwner() || nav->GetName().empty() || !GetName().empty()) return;
  const String base = nav->GetName() + (FStyle == nbsCustom ? String(u"Button") : kfNavStyleName(FStyle));
  for (int i = 0;; ++i) {
    const String name = i == 0 ? base : base + IntToStr(i);
    try {
      SetName(name);
      return;
    } catch (const EComponentError&) {
    }
  }
}
