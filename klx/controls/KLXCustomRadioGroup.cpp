// The KLX radio group: radio buttons from Items, one current item.
#include "klx/controls/KLXCustomRadioGroup.h"

#include <algorithm>

#include "klx/controls/KLXRadioGroupButton.h"
#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXGlyphTextLayout.h"
#include "platform/rtl/Lists.h"
#include "platform/win/WinUser.h"

// Keeps one radio button per item and tracks the current one by its index in FResult, with -1 for
// none. Changed items lead to UpdateButtons, which matches the button count and copies the group's
// settings to the buttons. A user's choice arrives in ButtonClicked and raises events, while
// SetItemIndex changes the check marks silently; FUpdating tells the two apart. The group passes
// focus it receives to the current button or on to a neighbouring control.
ORV_CLASS_IMPL(TKLXCustomRadioGroup, TKLXCustomButtonGroup)

TKLXCustomRadioGroup::TKLXCustomRadioGroup(TComponent* AOwner) : TKLXCustomButtonGroup(AOwner) {
  FGlyphTransparent = true;
  FGlyphSize = 13;
}

// The buttons are deleted here, while the group's members that they may reach still exist.
TKLXCustomRadioGroup::~TKLXCustomRadioGroup() { SetButtonCount(0); }

// Nothing here edits FButtons: both loops rely on a button entering the list when constructed and
// leaving it when destroyed, or they would not end.
void TKLXCustomRadioGroup::SetButtonCount(int Count) {
  while (static_cast<int>(FButtons.size()) < Count) new TKLXRadioGroupButton(this);
  while (static_cast<int>(FButtons.size()) > Count) {
    TKLXButtonControl* last = FButtons.back();
    // Focus is moved off a button before it is deleted, to the group or, failing that, to its
    // parent.
    if (last->Focused()) {
      if (CanFocus())
        SetFocus();
      else if (GetParent() != nullptr)
        GetParent()->SetFocus();
    }
    delete last;
  }
}

void TKLXCustomRadioGroup::UpdateButtons() {
  SetButtonCount(FItems->GetCount());
  // Setting the check marks below can report back as clicks; the flag makes ButtonClicked ignore
  // them.
  FUpdating = true;
  for (std::size_t i = 0; i < FButtons.size(); ++i) {
    auto* b = static_cast<TKLXRadioButton*>(FButtons[i]);
    b->UpDateNow(true);
    b->SetCaption(FItems->GetStrings(static_cast<int>(i)));
    b->SetAlignment(FBtnAlignment.get());
    b->SetImageIndex(FGlyphIndex);
    b->SetListIndex(FGlyphListIndex);
    b->SetParentColor(true);
    b->SetImageList(FGlyphImageList);
    b->SetGlyphTransparent(FGlyphTransparent);
    b->SetGlyphTransparentColor(FTransparentColor);
    b->SetGlyphSize(FGlyphSize);
    b->SetGlyphFlat(FGlyphFlat);
    b->SetFocusStyle(FFocusStyle);
    b->SetFocusColor(FFocusColor);
    b->SetUseFocusColor(FUseFocusColor);
    b->SetFont3D(FFont3D.get());
    b->SetUseBitmap(FUseBitmap);
    b->SetFlat(FFlatGlyphs);
    b->SetMultiLine(FMultiLine);
    b->SetParentBackground(GetParentBackground());
    b->SetThemeMode(GetThemeMode());
    b->UpDateNow(false);
  }
  // The current item is checked, every other one not.
  for (std::size_t i = 0; i < FButtons.size(); ++i)
    FButtons[i]->SetChecked(static_cast<int>(i) == FResult);
  FUpdating = false;
  ArrangeButtons();
}

// While reading, the value is stored unchecked, as the buttons may not exist yet. Later it is
// clamped: with three buttons 7 becomes 2 and -5 becomes -1; with none, the result is -1.
void TKLXCustomRadioGroup::SetItemIndex(int Value) {
  if (Reading()) {
    FResult = Value;
    return;
  }
  const int count = static_cast<int>(FButtons.size());
  Value = std::clamp(Value, -1, count - 1);
  if (Value == FResult) return;
  // Setting the item is no click: neither OnClick nor OnChange.
  FUpdating = true;
  bool hadFocus = false;
  // FResult can still hold an unchecked value from reading, so it is tested before it is used as
  // an index.
  if (FResult >= 0 && FResult < count) {
    TKLXButtonControl* old = FButtons[static_cast<std::size_t>(FResult)];
    hadFocus = old->Focused();
    old->SetChecked(false);
  }
  FResult = Value;
  if (Value >= 0) {
    TKLXButtonControl* now = FButtons[static_cast<std::size_t>(Value)];
    now->SetChecked(true);
    // Focus follows the selection only if the old button had it, so setting the item from code
    // does not steal focus from elsewhere.
    if (hadFocus && now->CanFocus()) now->SetFocus();
  }
  FUpdating = false;
}

void TKLXCustomRadioGroup::ButtonClicked(TKLXButtonControl* Sender) {
  if (FUpdating) return;
  const auto it = std::find(FButtons.begin(), FButtons.end(), Sender);
  if (it == FButtons.end()) return;
  const int index = static_cast<int>(it - FButtons.begin());
  if (index == FResult) return;
  // Stored before the events, so handlers already read the new index. Click runs even during an
  // update; OnChange does not.
  FResult = index;
  Click();
  if (!IsUpdating() && FOnChange) FOnChange(this, index);
}

void TKLXCustomRadioGroup::ItemsChanged() {
  if (Reading()) return;
  // Only the upper end is cut: index 4 with three items left becomes 2, with no items -1. This
  // comes before the inherited handling, so that works with an index that fits the new items.
  FResult = std::min(FResult, FItems->GetCount() - 1);
  TKLXCustomButtonGroup::ItemsChanged();
}

// The key is copied to a local, so a change a handler makes to it does not get back to the button.
// Messages other than WM_CHAR and WM_KEYDOWN are handled as key up.
void TKLXCustomRadioGroup::ButtonKey(UINT Msg, WPARAM Key, LPARAM KeyData) {
  const TShiftState shift = KeyDataToShiftState(KeyData);
  if (Msg == WM_CHAR) {
    Char c = static_cast<Char>(Key);
    KeyPress(c);
    return;
  }
  WORD k = static_cast<WORD>(Key);
  if (Msg == WM_KEYDOWN)
    KeyDown(k, shift);
  else
    KeyUp(k, shift);
}

void TKLXCustomRadioGroup::FocusNextOfParent() {
  if (GetParent() == nullptr) return;
  // GetKeyState is negative while the key is down, so Shift held means going backwards.
  const bool backwards = GetKeyState(VK_SHIFT) < 0;
  GetParent()->SelectNext(this, !backwards, true);
}

void TKLXCustomRadioGroup::Dispatch(TMessage& Message) {
  const bool hasCurrent = FResult >= 0 && FResult < static_cast<int>(FButtons.size());
  switch (Message.Msg) {
    case CM_DIALOGCHAR:
      if (IsAccel(static_cast<WORD>(Message.WParam), GetCaption()) && CanFocus()) {
        Message.Result = 1;
        if (hasCurrent) {
          TKLXButtonControl* current = FButtons[static_cast<std::size_t>(FResult)];
          if (current->CanFocus()) current->SetFocus();
        } else {
          SelectFirst();
        }
        return;
      }
      TKLXCustomButtonGroup::Dispatch(Message);
      return;
    case WM_SETFOCUS:
      if (CanFocus() && hasCurrent) {
        Message.Result = 0;
        TKLXButtonControl* current = FButtons[static_cast<std::size_t>(FResult)];
        // Coming back from the current button (Shift+Tab) goes on past the group.
        if (current->HandleAllocated() && reinterpret_cast<HWND>(Message.WParam) == current->GetHandle())
          FocusNextOfParent();
        else
          current->SetFocus();
        return;
      }
      // Reached when there is no current item or the group cannot take focus: the focus is passed
      // on. The inherited handling runs only when there is no parent window to search.
      if (GetParent() != nullptr && GetParent()->HandleAllocated()) {
        FocusNextOfParent();
        return;
      }
      TKLXCustomButtonGroup::Dispatch(Message);
      return;
    default: TKLXCustomButtonGroup::Dispatch(Message);
  }
}
