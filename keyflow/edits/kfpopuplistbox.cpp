/*
 * Serves as the combo's drop-down list while the combo keeps the focus. KeyPress hands characters
 * and Backspace to TypeAhead, which updates FSearchText, looks for a row with FindPrefix and then
 * moves the selection or rewrites the combo's text; LastKeyWroteText records whether it wrote.
 * Paging keys are left to the base class with DoSelChange raised, and SelectionChangedByUser and
 * MouseUp report to the combo. A row is drawn by the combo's handler, as two columns or by the
 * base class, and PaintItem adds the line at the recent group.
 */
#include "keyflow/edits/kfpopuplistbox.h"

#include <algorithm>

#include "keyflow/common/KFStrings.h"
#include "keyflow/edits/kfdbcombobox.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {
// A pause longer than this starts a new type-ahead text in an owner-drawn list.
constexpr std::uint32_t kSearchPause = 1500;
}  // namespace

ORV_COMPONENT_IMPL(TkfPopupListbox, TPopupListBox)

TkfPopupListbox::TkfPopupListbox(TComponent* combo)
    : TPopupListBox(nullptr, u"TkfPopupListbox"), FCombo(dynamic_cast<TkfDBCustomComboBox*>(combo)) {
  FControlStyle.Include(csNoDesignVisible);
  FControlStyle.Include(csReplicatable);
  // The window's own border frames the rows.
  SetBorderStyle(bsNone);
}

void TkfPopupListbox::CreateWnd() {
  TPopupListBox::CreateWnd();
  // Drawn as focused, though the combo keeps the keyboard.
  DefWindowProc(GetHandle(), WM_SETFOCUS, 0, 0);
}

// Starts behind the recent rows and wraps round, so a recent row is found only when no other row
// matches. With 5 rows, 2 of them recent, the order is 2, 3, 4, 0, 1; if all are recent, the
// modulo brings the start back to 0. FCombo is used unchecked, as TypeAhead has already returned
// when it is null.
int TkfPopupListbox::FindPrefix(const String& text) {
  const int count = GetCount();
  if (text.empty() || count == 0) return -1;
  const String upper = AnsiUpperCase(text);
  const int start = std::min(FCombo->GetHistoryList()->EffectiveMRUCount(), count);
  for (int step = 0; step < count; ++step) {
    const int i = (start + step) % count;
    const String row = ItemText(i);
    if (row.size() >= text.size() && AnsiUpperCase(row.substr(0, text.size())) == upper) return i;
  }
  return -1;
}

bool TkfPopupListbox::TypeAhead(Char key) {
  TkfDBCustomComboBox* combo = FCombo;
  if (!combo) return false;
  const bool back = key == u'\b';
  const TComboBoxStyle style = combo->GetStyle();
  if (combo->IsOwnerDraw()) {
    const std::uint32_t now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps past zero. A pause of exactly
    // 1500 ms still continues the old text.
    if (now - FSearchTickCount > kSearchPause) FSearchText.clear();
    FSearchTickCount = now;
    if (back) {
      if (!FSearchText.empty()) FSearchText.pop_back();
    } else {
      FSearchText += key;
    }
  } else {
    FSearchText = combo->NewTextOfKey(key);
  }
  const int before = GetItemIndex();
  const int row = FindPrefix(FSearchText);
  if (row >= 0) SetItemIndex(row);
  const int selStart = combo->GetSelStart();
  // With text selected, the caret goes to the start of the selection; otherwise it steps back one
  // place, from 4 to 3, and stops at 0.
  const int caretBack = combo->GetSelLength() > 0 ? selStart : std::max(0, selStart - 1);
  bool wrote = false;
  if (row < 0) {
    if (!back) {
      // No row fits the typed text, so none may stay selected; a list-only combo keeps its row.
      if (combo->ListVisible() && style != csDropDownList) SetItemIndex(-1);
    } else if (style == csDropDownList) {
      if (FSearchText.empty() && combo->GetShowMatchText()) {
        combo->SetSelStart(std::max(0, selStart - 1));
        combo->SetSelLength(static_cast<int>(combo->GetText().size()));
      }
    } else {
      SetItemIndex(-1);
      combo->SetText(FSearchText);
      combo->SetSelStart(caretBack);
      wrote = true;
    }
  } else if (back) {
    const String rowText = ItemText(row);
    if (style == csDropDownList) {
      const String text = combo->GetText();
      // Backspace deletes nothing in a list-only combo that already shows the row: the caret moves
      // one place left and the text from there on is selected, which shortens the matched part.
      if (kfEqualIgnoreCase(text, rowText)) {
        combo->SetSelStart(std::max(0, selStart - 1));
        combo->SetSelLength(static_cast<int>(text.size()));
      } else if (text.size() >= rowText.size() && kfEqualIgnoreCase(text.substr(0, rowText.size()), rowText)) {
        // The text begins with the row's text but runs on, so it is cut back to the row.
        combo->SetText(rowText);
        combo->SetSelStart(static_cast<int>(rowText.size()));
        wrote = true;
      } else {
        // The combo shows some other text, so the selection made above is taken back.
        SetItemIndex(before);
        combo->SetSelStart(std::max(0, selStart - 1));
        combo->SetSelLength(static_cast<int>(text.size()));
      }
    } else {
      combo->SetText(FSearchText);
      combo->SetSelStart(static_cast<int>(FSearchText.size()));
      // In an editable combo the row stays selected only if the text equals it exactly, case
      // included; a mere prefix is no choice of that row.
      if (FSearchText != rowText) SetItemIndex(-1);
      wrote = true;
    }
  } else if (style == csDropDownList && combo->ListVisible()) {
    // The text of a list-only combo follows the row found.
    combo->SelectItemByKey(row);
    wrote = true;
  }
  return wrote;
}

void TkfPopupListbox::KeyDown(WORD& Key, TShiftState Shift) {
  const bool paging = Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN;
  if (!paging || !FCombo) {
    TPopupListBox::KeyDown(Key, Shift);
    return;
  }
  // Raised only while the base class moves the selection, and lowered again even when that throws.
  FCombo->DoSelChange = true;
  try {
    TPopupListBox::KeyDown(Key, Shift);
  } catch (...) {
    FCombo->DoSelChange = false;
    throw;
  }
  FCombo->DoSelChange = false;
}

void TkfPopupListbox::KeyPress(Char& Key) {
  if (Key == u'\b' || Key >= 32) {
    LastKeyWroteText = TypeAhead(Key);
    // The key is used up here, so the base class gets 0. Escape only clears the search text and
    // still reaches the base class.
    Key = 0;
  } else if (Key == 27) {
    FSearchText.clear();
  }
  TPopupListBox::KeyPress(Key);
}

void TkfPopupListbox::SelectionChangedByUser() {
  if (FCombo) FCombo->ListSelChange();
  Click();
}

void TkfPopupListbox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Read before the base class handles the release, which may end the thumb drag; letting go of
  // the thumb over a row must not count as a click on it.
  const bool onBar = FDraggingThumb;
  TPopupListBox::MouseUp(Button, Shift, X, Y);
  if (FCombo && !onBar && ItemAtPos(TPoint{X, Y}, true) >= 0) FCombo->ListMouseUp(Button, X, Y);
}

void TkfPopupListbox::PaintItem(int Index, const TRect& Rect, TOwnerDrawState State) {
  TPopupListBox::PaintItem(Index, Rect, State);
  if (!FCombo) return;
  // The line under the recent group.
  const int mru = FCombo->GetHistoryList()->EffectiveMRUCount();
  // The two rows that meet at the border each draw their side of it: with 3 recent rows, row 2
  // draws along its bottom and row 3 along its top, so repainting either one restores its part.
  if (mru <= 0 || Index < 0 || (Index != mru - 1 && Index != mru)) return;
  TCanvas* canvas = GetCanvas();
  canvas->GetPen()->SetColor(clBtnShadow);
  const int y = Index == mru - 1 ? Rect.bottom - 1 : Rect.top;
  canvas->MoveTo(0, y);
  canvas->LineTo(GetClientWidth(), y);
}

void TkfPopupListbox::DrawItem(int Index, TRect Rect, TOwnerDrawState State) {
  TkfDBCustomComboBox* combo = FCombo;
  TCanvas* canvas = GetCanvas();
  if (!combo) {
    TPopupListBox::DrawItem(Index, Rect, State);
    return;
  }
  // The combo's own handler goes before the two-column display. Unselected rows are first filled
  // with the list's colours; a selected row keeps the canvas colours it came with.
  if (combo->OnDrawItem && combo->IsOwnerDraw()) {
    if (!State.Contains(odSelected)) {
      canvas->GetBrush()->SetColor(GetColor());
      canvas->FillRect(Rect);
      canvas->GetFont()->SetColor(GetFont()->GetColor());
    }
    try {
      combo->OnDrawItem(combo, Index, Rect, State);
    } catch (...) {
      // This item stays as far as it was drawn.
    }
    return;
  }
  if (combo->GetTwoColumnDisplay()) {
    // A column width of 0 means half the list: 200 pixels of client width give a first column of
    // 100.
    const int c = combo->GetColumn1Width() != 0 ? combo->GetColumn1Width() : GetClientWidth() / 2;
    const String text = ItemText(Index);
    const String second = combo->GetMapList() ? combo->GetComboValue(text) : combo->GetComboDisplay(text);
    canvas->FillRect(Rect);
    canvas->TextRect(TRect{Rect.left, Rect.top, Rect.left + c, Rect.bottom}, Rect.left + 1, Rect.top + 1, text);
    canvas->TextRect(TRect{Rect.left + c, Rect.top, Rect.right, Rect.bottom}, Rect.left + c, Rect.top + 1, second);
    return;
  }
  TPopupListBox::DrawItem(Index, Rect, State);
}
