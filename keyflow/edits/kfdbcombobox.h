// TkfDBCustomComboBox / TkfDBComboBox: the Keyflow combo box, a data-aware
// edit with a drop-down arrow whose list comes from Items. With MapList each
// item is a display text, a tab and the value stored in the field: the
// control shows the display text and writes the value. A history of
// accepted texts is merged into the list and can form a most-recently-used
// group at its top; the list can show two columns or be owner-drawn; typing
// can complete to the matching item.
#pragma once
#include <functional>
#include <memory>

#include "keyflow/edits/kfdotdot.h"
#include "keyflow/edits/kfhistorylist.h"
#include "keyflow/edits/kfpopuplistbox.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/StdCtrls.h"

class TkfDBCustomComboBox;
class TkfDBComboBox;

using TkfComboCloseUpEvent = std::function<void(TkfDBComboBox* Sender, bool Select)>;
using TkfAddHistoryItemEvent = std::function<void(TkfDBCustomComboBox* Sender, const String& Value, bool& Accept)>;

// The combo's Items: every change marks the list to be filled again.
class TkfComboStringList : public TStringList {
  ORV_CLASS(TkfComboStringList, TStringList)

 public:
  TkfDBCustomComboBox* Combo = nullptr;
  // The drop-down list exists with a window.
  virtual bool ListBoxReady();

 protected:
  void Changed() override;
};

class TkfDBCustomComboBox : public TkfDBCustomCombo {
  ORV_CLASS(TkfDBCustomComboBox, TkfDBCustomCombo)

 public:
  explicit TkfDBCustomComboBox(TComponent* AOwner);
  ~TkfDBCustomComboBox() override;

  bool GetMapList() const { return FMapList; }
  void SetMapList(bool value) { FMapList = value; }
  TStrings* GetItems() const { return FItems.get(); }
  // Takes the lines, then shows the field's value again.
  void SetItems(TStrings* value);
  int GetDropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int value) { FDropDownCount = value; }
  int GetItemHeight() const { return FItemHeight; }
  void SetItemHeight(int value) { FItemHeight = value; }
  TkfPopupListbox* GetListbox() const { return FListbox; }
  bool GetAllowClearKey() const { return FAllowClearKey; }
  void SetAllowClearKey(bool value) { FAllowClearKey = value; }
  int GetItemIndex();
  TComboBoxStyle GetStyle() const { return FStyle; }
  // csSimple hides the button; leaving it shows the button again.
  void SetStyle(TComboBoxStyle value);
  TCanvas* GetCanvas() const { return FCanvas; }
  int GetDropDownWidth() const { return FDropDownWidth; }
  void SetDropDownWidth(int value) { FDropDownWidth = value; }
  bool GetAutoDropDown() const { return FAutoDropDown; }
  void SetAutoDropDown(bool value) { FAutoDropDown = value; }
  bool GetShowMatchText() const { return FShowMatchText; }
  void SetShowMatchText(bool value) { FShowMatchText = value; }
  TkfHistoryList* GetHistoryList() const { return FHistoryList.get(); }
  // Takes the settings and entries of another history.
  void SetHistoryList(TkfHistoryList* value) { FHistoryList->Assign(value); }
  bool GetDisableDropDownList() const { return FDisableDropDownList; }
  void SetDisableDropDownList(bool value) { FDisableDropDownList = value; }
  int GetColumn1Width() const { return FColumn1Width; }
  void SetColumn1Width(int value) { FColumn1Width = value; }
  bool GetTwoColumnDisplay() const { return FTwoColumnDisplay; }
  void SetTwoColumnDisplay(bool value) { FTwoColumnDisplay = value; }
  bool GetSorted() const;
  void SetSorted(bool value);
  // true opens a closed list; false closes an open one with accept.
  void SetDroppedDown(bool value);
  String GetValue() { return GetDisplayText(); }

  virtual void SetValue(const String& Value);
  // Of the list rows when the list has rows, else of Items; ignoring case.
  virtual int FindItemIndex(const String& S, int StartIndex);
  virtual TkfPopupListbox* CreatePopupListbox();
  // While the control is being read only kept: Loaded shows the item.
  virtual void SetItemIndex(int Value);
  virtual int GetAutoItemHeight();
  virtual void DeleteItem(const String& Value, bool DeleteFromHistory);
  virtual void AddItem(const String& Value, bool AddToHistory);
  virtual void ClearHistory();
  virtual String GetComboValue(const String& DisplayText);
  virtual String GetComboDisplay(const String& Value);
  // Fills the list from Items and the history.
  virtual void ApplyList();

  bool IsOwnerDraw() override { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; }
  void DataChange() override;
  bool CanEditText() override;
  String GetDisplayText() override;
  void DrawEditText(TCanvas* canvas, TRect rect, UINT flags, const String& text, int x, int y) override;
  bool GetDroppedDown() override { return FListVisible; }
  bool GetFieldMapText(const String& storeValue, String& res) override;
  void CloseUp(bool Accept) override;
  bool HasEditableText() override { return !IsOwnerDraw() && FStyle != csDropDownList; }
  bool ClearsByKey(WORD Key) override { return FAllowClearKey && (Key == VK_DELETE || Key == VK_BACK); }
  void DropDown() override;
  // Escape: the inherited reset; unbound, the item index follows the text.
  void Reset() override;

  // The display part of an item (up to the first tab) and its value part
  // (from there up to the next tab).
  static String DisplayPart(const String& item);
  static String ValuePart(const String& item);
  // The list exists and is filled when needed.
  void FillListIfNeeded();
  // The list's geometry when it drops down at the control: screen bounds.
  TRect DropDownBounds();
  bool ListVisible() const { return FListVisible; }

  TNotifyEvent OnDropDown;
  TkfComboCloseUpEvent OnCloseUp;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;
  TkfAddHistoryItemEvent OnAddHistoryItem;

  bool DirtyListBox = false;

 protected:
  friend class TkfPopupListbox;
  void Loaded() override;
  void Dispatch(TMessage& M) override;
  // A list-style combo takes no pasted text: its list alone chooses it.
  void PasteText(const String& Text) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void CMEnter(TMessage& M) override;
  // The list's row under a left release: closes with accept.
  void ListMouseUp(TMouseButton Button, int X, int Y);
  // The list moved its selection by a paging key.
  void ListSelChange();
  // The item i chosen by a key (Up, Down, letters, match text).
  void SelectItemByKey(int i);
  // Delete or Backspace clearing a list-only combo.
  void ClearValue();
  // The data set may take the key: edits, or a calculated field may edit.
  bool MayEditByKey();
  // Shows the field's value V.
  void ShowValue(const String& V);
  // The item index from the text, as while resetting.
  int ItemIndexFromText();
  void SaveHistoryOf(const String& text);

  bool FListVisible = false;
  bool FNoKeysEnteredYet = false;
  bool InAutoDropDown = false;
  bool LastShowHint = false;
  String PreDropDownText;
  bool DoSelChange = false;

 private:
  // The drop-down hook's call for every mouse message while the list is open.
  void DropDownMouse(UINT message, POINT pt);
  bool FMapList = false;
  std::unique_ptr<TkfComboStringList> FItems;
  int FDropDownCount = 8;
  int FItemHeight = 0;
  TkfPopupListbox* FListbox = nullptr;
  bool FAllowClearKey = false;
  int FItemIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  TCanvas* FCanvas = nullptr;
  int FDropDownWidth = 0;
  bool FAutoDropDown = false;
  bool FShowMatchText = false;
  std::unique_ptr<TkfHistoryList> FHistoryList;
  bool FDisableDropDownList = false;
  int FColumn1Width = 0;
  bool FTwoColumnDisplay = false;
  bool FResetting = false;
  bool FDestroying = false;
};

class TkfDBComboBox : public TkfDBCustomComboBox {
  ORV_CLASS(TkfDBComboBox, TkfDBCustomComboBox)

 public:
  explicit TkfDBComboBox(TComponent* AOwner) : TkfDBCustomComboBox(AOwner) {}
};
