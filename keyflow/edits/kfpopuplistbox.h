// TkfPopupListbox: the drop-down list of the Keyflow combo box. A top-level
// window that never takes the keyboard focus: the combo keeps the focus and
// hands its key messages on while the list is open. The list moves its
// selection on the paging keys (the combo's text follows), finds rows by
// type-ahead, draws the combo's two columns, owner-drawn rows and the line
// under the most-recently-used group, and a click on a row closes the combo
// with that row.
#pragma once
#include <cstdint>

#include "platform/vcl/PopupListBox.h"

class TkfDBCustomComboBox;

class TkfPopupListbox : public TPopupListBox {
  ORV_CLASS(TkfPopupListbox, TPopupListBox)

 public:
  // `combo`: the combo box the list drops down from.
  explicit TkfPopupListbox(TComponent* combo);

  TkfDBCustomComboBox* GetCombo() const { return FCombo; }
  const String& GetSearchText() const { return FSearchText; }

  // Type-ahead of one key: Backspace or a character from 32. Answers true
  // when it wrote the combo's text itself.
  bool TypeAhead(Char key);
  // The last key handed on by the combo wrote the combo's text.
  bool LastKeyWroteText = false;

 protected:
  void CreateWnd() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DrawItem(int Index, TRect Rect, TOwnerDrawState State) override;
  void PaintItem(int Index, const TRect& Rect, TOwnerDrawState State) override;
  void SelectionChangedByUser() override;

 private:
  // The first row from the end of the recent group on that begins with
  // `text` ignoring case; -1 when none.
  int FindPrefix(const String& text);

  TkfDBCustomComboBox* FCombo;
  String FSearchText;
  std::uint32_t FSearchTickCount = 0;
};
