// TCheckListBox: the check box is drawn at the left of each item; a click on
// it, or Space on the current item, moves the item to its next state.
#include "platform/vcl/CheckLst.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"

namespace {
// The check box's side and the room on either side of it.
constexpr int kCheckSize = 13;
constexpr int kCheckMargin = 2;
}  // namespace

ORV_COMPONENT_IMPL_PUBLISHED(TCheckListBox, TCustomListBox) {
  p.Bool("AllowGrayed", &TCheckListBox::GetAllowGrayed, &TCheckListBox::SetAllowGrayed, false);
  p.Bool("Flat", &TCheckListBox::GetFlat, &TCheckListBox::SetFlat, true);
  p.Event("OnClickCheck", &TCheckListBox::OnClickCheck);
}

TCheckListBox::TCheckListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
TCheckListBox::~TCheckListBox() = default;

// The list box keeps the items; the check states live here beside them. An
// item keeps its state while it keeps its text and object: unchanged items at
// the front and at the end are matched, whatever lies between is new.
void TCheckListBox::SyncStates() {
  TStrings* items = GetItems();
  const int count = items->GetCount();
  auto same = [&](const TItemState& s, int i) { return s.text == items->Get(i) && s.object == items->GetObject(i); };
  const int old = static_cast<int>(FStates.size());
  if (old == count) {
    bool equal = true;
    for (int i = 0; i < count && equal; ++i) equal = same(FStates[static_cast<std::size_t>(i)], i);
    if (equal) return;
  }
  int head = 0;
  while (head < old && head < count && same(FStates[static_cast<std::size_t>(head)], head)) ++head;
  int tail = 0;
  while (tail < old - head && tail < count - head &&
         same(FStates[static_cast<std::size_t>(old - 1 - tail)], count - 1 - tail))
    ++tail;
  std::vector<TItemState> states;
  states.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < head; ++i) states.push_back(FStates[static_cast<std::size_t>(i)]);
  // Items replaced in place keep the state of the item they replace.
  const bool inPlace = old == count;
  for (int i = head; i < count - tail; ++i) {
    TItemState s = inPlace ? FStates[static_cast<std::size_t>(i)] : TItemState{};
    s.text = items->Get(i);
    s.object = items->GetObject(i);
    states.push_back(s);
  }
  for (int i = old - tail; i < old; ++i) states.push_back(FStates[static_cast<std::size_t>(i)]);
  FStates = std::move(states);
}

TCheckListBox::TItemState& TCheckListBox::StateOf(int Index) {
  SyncStates();
  if (Index < 0 || Index >= static_cast<int>(FStates.size()))
    throw EStringListError(u"Listenindex überschreitet das Maximum (" + IntToStr(Index) + u")");
  return FStates[static_cast<std::size_t>(Index)];
}

bool TCheckListBox::GetChecked(int Index) { return StateOf(Index).state != cbUnchecked; }
void TCheckListBox::SetChecked(int Index, bool Value) { SetState(Index, Value ? cbChecked : cbUnchecked); }
TCheckBoxState TCheckListBox::GetState(int Index) { return StateOf(Index).state; }

void TCheckListBox::SetState(int Index, TCheckBoxState Value) {
  TItemState& s = StateOf(Index);
  if (s.state == Value) return;
  s.state = Value;
  Invalidate();
}

bool TCheckListBox::GetItemEnabled(int Index) { return StateOf(Index).enabled; }

void TCheckListBox::SetItemEnabled(int Index, bool Value) {
  TItemState& s = StateOf(Index);
  if (s.enabled == Value) return;
  s.enabled = Value;
  Invalidate();
}

void TCheckListBox::SetFlat(bool Value) {
  if (FFlat == Value) return;
  FFlat = Value;
  Invalidate();
}

TRect TCheckListBox::CheckRect(int Index) {
  const TRect item = ItemRect(Index);
  const int top = item.top + (item.Height() - kCheckSize) / 2;
  return TRect{item.left + kCheckMargin, top, item.left + kCheckMargin + kCheckSize, top + kCheckSize};
}

void TCheckListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State) {
  const TItemState s = StateOf(Index);
  TCanvas* canvas = GetCanvas();
  // The box sits on the list's colour, outside the selection highlight.
  const int boxRight = Rect.left + 2 * kCheckMargin + kCheckSize;
  const TColor itemBrush = canvas->GetBrush()->GetColor();
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(TRect{Rect.left, Rect.top, boxRight, Rect.bottom});
  RECT box = CheckRect(Index);
  UINT flags = DFCS_BUTTONCHECK;
  if (s.state == cbChecked) flags |= DFCS_CHECKED;
  if (s.state == cbGrayed) flags |= DFCS_BUTTON3STATE | DFCS_CHECKED;
  if (FFlat) flags |= DFCS_FLAT;
  if (!s.enabled || !GetEnabled()) flags |= DFCS_INACTIVE;
  DrawFrameControl(canvas->GetHandle(), &box, DFC_BUTTON, flags);
  canvas->GetBrush()->SetColor(itemBrush);
  if (!s.enabled && !State.Contains(odSelected)) canvas->GetFont()->SetColor(clGrayText);
  TCustomListBox::DrawItem(Index, TRect{boxRight, Rect.top, Rect.right, Rect.bottom}, State);
}

void TCheckListBox::ClickCheck() {
  if (OnClickCheck) OnClickCheck(this);
}

void TCheckListBox::ToggleByUser(int Index) {
  if (Index < 0 || Index >= GetCount()) return;
  TItemState& s = StateOf(Index);
  if (!s.enabled || !GetEnabled()) return;
  switch (s.state) {
    case cbUnchecked: s.state = FAllowGrayed ? cbGrayed : cbChecked; break;
    case cbGrayed: s.state = cbChecked; break;
    case cbChecked: s.state = cbUnchecked; break;
  }
  Invalidate();
  ClickCheck();
}

void TCheckListBox::KeyPress(Char& Key) {
  if (Key == u' ') {
    if (OnKeyPress) OnKeyPress(this, Key);
    if (Key == u' ') ToggleByUser(GetItemIndex());
    Key = 0;
    return;
  }
  TCustomListBox::KeyPress(Key);
}

void TCheckListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomListBox::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  const int index = ItemAtPos(TPoint{X, Y}, true);
  if (index < 0) return;
  const TRect item = ItemRect(index);
  // The whole strip left of the text answers, not only the drawn square.
  if (X >= item.left && X < item.left + 2 * kCheckMargin + kCheckSize) ToggleByUser(index);
}
