// The list combo and its drop-down list.
#include "klx/edits/KLXCustomListComboBox.h"

#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

// Connects a borderless list box to a combo edit so that mouse, keys and code choose items by the
// same route. A choice first sets the list's item index; DoDropDownAccept then copies it to
// FItemIndex, puts the item into the text and fires OnSelected. Opening saves the text in
// FSavedText, and cancelling writes it back, so DoBeforeDropDown has to run before the text can
// change. The strings live in the list box; the combo holds the index and the saved text.
ORV_COMPONENT_IMPL(TListBoxHack, TListBox)
ORV_CLASS_IMPL_PUBLISHED_AS(TKLXCustomListComboBox, TKLXCustomExtCombo, nullptr) {}

// ---------------------------------------------------------------- the list

TListBoxHack::TListBoxHack(TComponent* AOwner) : TListBox(AOwner) {
  FTabStop = false;
  // The drop-down window's border is the frame; the rows fill the rest.
  SetBorderStyle(bsNone);
}

void TListBoxHack::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEMOVE: {
      TListBox::Dispatch(Message);
      // The coordinates are packed as two signed 16-bit halves. While the mouse is captured they
      // can be negative, and the casts keep that: 0xFFFF becomes -1 instead of 65535.
      const TPoint p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
      // Outside the existing items ItemAtPos gives -1, which removes the highlight.
      SetItemIndex(ItemAtPos(p, true));
      return;
    }
    case WM_LBUTTONDOWN: {
      TListBox::Dispatch(Message);
      const TPoint p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
      SetItemIndex(ItemAtPos(p, true));
      auto* combo = dynamic_cast<TKLXCustomListComboBox*>(GetParent());
      if (!combo) throw EInvalidCast(u"Ungültige Typumwandlung");
      combo->Close(true);
      // The press started a capture on the list, which is hidden now.
      if (HandleAllocated() && GetCapture() == GetHandle()) ReleaseCapture();
      return;
    }
    default: TListBox::Dispatch(Message);
  }
}

// ---------------------------------------------------------------- the combo

TKLXCustomListComboBox::TKLXCustomListComboBox(TComponent* AOwner) : TKLXCustomExtCombo(AOwner) {
  // In this body virtual calls already reach this class's CreateControl and InitControl, and
  // FSorted has its initial value. Neither is true yet while the base constructor runs.
  CreateDropDown();
  if (ComponentState().Contains(csDesigning)) FControl->SetWidth(0);
}

TKLXCustomListComboBox::~TKLXCustomListComboBox() = default;

TListBox* TKLXCustomListComboBox::ListBox() const { return static_cast<TListBox*>(FControl); }

TStrings* TKLXCustomListComboBox::GetItems() const { return ListBox()->GetItems(); }

void TKLXCustomListComboBox::CreateControl() { FControl = new TListBoxHack(this); }

void TKLXCustomListComboBox::InitControl() { ListBox()->SetSorted(FSorted); }

void TKLXCustomListComboBox::Loaded() {
  TKLXCustomExtCombo::Loaded();
  if (FItemIndex >= 0 && FItemIndex < GetItems()->GetCount()) SetText(GetItems()->Get(FItemIndex));
  Init();
}

void TKLXCustomListComboBox::Init() { SetMaskType(meNone); }

void TKLXCustomListComboBox::SetItemIndex(int Value) {
  // -1 is let through and means no choice: the accept step then stores -1 and leaves the text
  // alone. Other values outside the list are ignored without an error.
  if (Value < -1 || Value >= GetItems()->GetCount()) return;
  FItemIndex = Value;
  ListBox()->SetItemIndex(Value);
  DoDropDownAccept();
}

void TKLXCustomListComboBox::SelectItem(const String& anItem) {
  // A string that is not in the list gives -1, so FItemIndex becomes -1, the text stays and
  // OnSelected is not fired.
  ListBox()->SetItemIndex(GetItems()->IndexOf(anItem));
  DoDropDownAccept();
}

void TKLXCustomListComboBox::Clear() {
  GetItems()->Clear();
  FItemIndex = -1;
  TKLXCustomExtCombo::Clear();
}

void TKLXCustomListComboBox::DoBeforeDropDown() {
  FSavedText = GetText();
  TKLXCustomExtCombo::DoBeforeDropDown();
}

void TKLXCustomListComboBox::UpdateControl() {
  const int count = GetItems()->GetCount();
  const int rows = std::min(FDropDownCount, count);
  TCanvas* c = GetCanvas();
  // The font must be set before TextHeight, because the row height is measured with it. With 3
  // items, a limit of 8 and a line of 16 the height is 3 * 16 + 4 = 52.
  c->GetFont()->Assign(GetFaceFont());
  const int line = c->TextHeight(u"Wq");
  ListBox()->SetItemHeight(line);
  const int width = FDropDownWidth > 0 && count > 0 ? FDropDownWidth : GetWidth();
  FControl->SetBounds(FControl->GetLeft(), FControl->GetTop(), width, rows * line + 4);
}

void TKLXCustomListComboBox::DoAfterDropDown() {
  SelectAll();
  // Typed text may match no item; IndexOf then gives -1 and the list opens without a highlight.
  ListBox()->SetItemIndex(GetItems()->IndexOf(GetText()));
}

void TKLXCustomListComboBox::DoDropDownAccept() {
  FItemIndex = ListBox()->GetItemIndex();
  // With nothing chosen the typed text stays.
  if (FItemIndex >= 0) {
    SetText(GetItems()->Get(FItemIndex));
    if (OnSelected) OnSelected(this);
  }
  TKLXCustomExtCombo::DoDropDownAccept();
}

void TKLXCustomListComboBox::DoDropDownCancel() {
  SetText(FSavedText);
  TKLXCustomExtCombo::DoDropDownCancel();
}

void TKLXCustomListComboBox::SelectNext() { StepListChoice(ListBox(), GetItems()->GetCount(), 1); }

void TKLXCustomListComboBox::SelectPrior() { StepListChoice(ListBox(), GetItems()->GetCount(), -1); }

bool TKLXCustomListComboBox::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  return ListMouseWheel(Shift, WheelDelta, MousePos);
}

void TKLXCustomListComboBox::EditMouseDown(TMessage& Message) { ListEditMouseDown(Message); }

void TKLXCustomListComboBox::AdjustTextRect() { ListAdjustTextRect(); }

void TKLXCustomListComboBox::Dispatch(TMessage& Message) {
  if (Message.Msg != CM_RECREATEWND || GetItems()->GetCount() == 0) {
    TKLXCustomExtCombo::Dispatch(Message);
    return;
  }
  // A list box keeps its strings in its window, which this message destroys and builds again. The
  // copy is taken before the base handles the message and put back afterwards.
  TStringList items;
  items.Assign(GetItems());
  TKLXCustomExtCombo::Dispatch(Message);
  GetItems()->Assign(&items);
}
