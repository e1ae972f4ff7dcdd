/*
 * Runs a data-aware combo edit whose popup list is built on demand from the item strings and a
 * history of accepted texts. Field values come in through DataChange and ShowValue; a user's
 * choice goes out through CloseUp, SelectItemByKey or ClearValue, which set the text and the
 * modified state. The list rows are a copy: a change to the items just sets DirtyListBox, and
 * FillListIfNeeded or ApplyList rebuilds them later. DropDown and CloseUp form a pair around the
 * mouse hook, the hint setting and FListVisible. Patch[1] holds off DataChange while CloseUp
 * writes, and Patch[5] makes GetItemIndex work from the text during Reset.
 */
#include "keyflow/edits/kfdbcombobox.h"

#include <algorithm>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/edits/kfdropdownhook.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

// Clears a flag of the control when the guarded work ends.
struct TFlagGuard {
  bool& flag;
  explicit TFlagGuard(bool& f) : flag(f) { flag = true; }
  ~TFlagGuard() { flag = false; }
};

// GetKeyState sets the top bit of its signed result while the key is held, so a negative value
// means down.
bool AltDown() { return GetKeyState(VK_MENU) < 0; }

// The list's height beyond its rows: its frame and a little room.
constexpr int kListFrameHeight = 4;
// A row's automatic height beyond the font's letter height.
constexpr int kRowPadding = 2;
// The row height a new list starts with.
constexpr int kFirstRowHeight = 11;

}  // namespace

// ---- TkfComboStringList --------------------------------------------------------------------------

ORV_CLASS_IMPL(TkfComboStringList, TStringList)

bool TkfComboStringList::ListBoxReady() {
  // The tests run left to right, so a missing combo or a list not yet created gives false before
  // anything is called on it.
  return Combo && Combo->GetListbox() && Combo->GetListbox()->HandleAllocated();
}

void TkfComboStringList::Changed() {
  // The mark comes before the inherited call, so code run by that call already finds the rows
  // marked as stale.
  if (Combo) Combo->DirtyListBox = true;
  TStringList::Changed();
}

// ---- TkfDBCustomComboBox -------------------------------------------------------------------------

ORV_COMPONENT_IMPL(TkfDBCustomComboBox, TkfDBCustomCombo)

TkfDBCustomComboBox::TkfDBCustomComboBox(TComponent* AOwner) : TkfDBCustomCombo(AOwner) {
  // Both lists must exist before the data link gets its handler below, since DataChange uses the
  // history list without a null test.
  FItems = std::make_unique<TkfComboStringList>();
  FItems->Combo = this;
  FHistoryList = std::make_unique<TkfHistoryList>();
  FHistoryList->Owner = this;
  SetButtonStyle(cbsDownArrow);
  GetDataLink()->OnDataChange = [this](TObject*) { DataChange(); };
  // The press on the button opens the list (not the click).
  if (!Patch[2]) GetButton()->OnClick = nullptr;
}

TkfDBCustomComboBox::~TkfDBCustomComboBox() {
  // Set first, so that teardown takes the short paths: Dispatch hands messages straight to the
  // base and DataChange returns at once.
  FDestroying = true;
  FListVisible = false;
  FHistoryList.reset();
  FItems.reset();
  delete FListbox;
  FListbox = nullptr;
  // Only this control's own count: another control's open list keeps the hook.
  kfDropDownHook::Close(this);
}

void TkfDBCustomComboBox::Loaded() {
  TkfDBCustomCombo::Loaded();
  // The item index read with the control, now that its items are there too.
  if (FItemIndex >= 0) SetItemIndex(FItemIndex);
}

void TkfDBCustomComboBox::SetItems(TStrings* value) {
  FItems->Assign(value);
  // A bound control shows its field's value through the new items; an
  // unbound one keeps its text.
  if (GetField()) DataChange();
}

bool TkfDBCustomComboBox::GetSorted() const { return FItems->GetSorted(); }

void TkfDBCustomComboBox::SetSorted(bool value) { FItems->SetSorted(value); }

void TkfDBCustomComboBox::SetStyle(TComboBoxStyle value) {
  if (value == FStyle) return;
  // The old style is needed to tell whether csSimple is being left. Between two other styles the
  // button is not touched, so one hidden through SetShowButton stays hidden.
  const TComboBoxStyle old = FStyle;
  FStyle = value;
  if (value == csSimple) SetShowButton(false);
  else if (old == csSimple) SetShowButton(true);
  // The base keeps the two kinds it knows: typed text or not.
  TkfDBCustomCombo::SetStyle(value == csDropDown || value == csSimple ? csDropDown : csDropDownList);
  Invalidate();
}

void TkfDBCustomComboBox::SetDroppedDown(bool value) {
  if (value && !FListVisible) DropDown();
  else if (!value && FListVisible) CloseUp(true);
}

// A csDropDownList takes typing just for completion to a row, which is why ShowMatchText counts
// here while HasEditableText leaves it out.
bool TkfDBCustomComboBox::CanEditText() { return !IsOwnerDraw() && (FStyle != csDropDownList || FShowMatchText); }

// ---- item pairs

String TkfDBCustomComboBox::DisplayPart(const String& item) {
  int pos = 1;
  return kfNextToken(item, u"\t", pos);
}

String TkfDBCustomComboBox::ValuePart(const String& item) {
  // The first call serves to move pos past the display part, and a negative pos then means the
  // item has no more parts. An item of Red, tab, R gives R; a plain Red gives an empty string.
  int pos = 1;
  kfNextToken(item, u"\t", pos);
  if (pos < 0) return String();
  return kfNextToken(item, u"\t", pos);
}

String TkfDBCustomComboBox::GetComboDisplay(const String& Value) {
  if (!FMapList && !FTwoColumnDisplay) return Value;
  // The first item with the value wins, and the comparison is exact, unlike the one in
  // GetComboValue. With the items Red, tab, R and Green, tab, G the value G gives Green; a value
  // found in no item gives an empty string.
  for (int i = 0; i < FItems->GetCount(); ++i) {
    const String item = FItems->Get(i);
    if (ValuePart(item) == Value) return DisplayPart(item);
  }
  return String();
}

String TkfDBCustomComboBox::GetComboValue(const String& DisplayText) {
  if (!FMapList && !FTwoColumnDisplay) return DisplayText;
  for (int i = 0; i < FItems->GetCount(); ++i) {
    const String item = FItems->Get(i);
    if (kfEqualIgnoreCase(DisplayPart(item), DisplayText)) return ValuePart(item);
  }
  // Under MapList an unlisted text has no stored value, so the result is empty. With two columns
  // alone the text itself counts as the value.
  return FMapList ? String() : DisplayText;
}

bool TkfDBCustomComboBox::GetFieldMapText(const String& storeValue, String& res) {
  // False leaves res untouched. With MapList the result is true even when no item has the value,
  // and res is then empty.
  if (!FMapList) return false;
  res = GetComboDisplay(storeValue);
  return true;
}

String TkfDBCustomComboBox::GetDisplayText() {
  const String text = GetText();
  // Returns the stored form of what is shown: with MapList, Green from the item Green, tab, G
  // gives G. An empty text in a csDropDown ends here without a search; in the other styles it goes
  // on, so an item with an empty display part can give it a value.
  if (FStyle == csDropDown && text.empty()) return String();
  return GetComboValue(text);
}

// ---- list rows

int TkfDBCustomComboBox::FindItemIndex(const String& S, int StartIndex) {
  // The result is a row number once the list has rows, and a position in the items before that.
  // The two can differ when the history adds rows or a recent group stands on top.
  if (!FListbox || !FListbox->HandleAllocated() || FListbox->GetCount() == 0) return FItems->IndexOf(S);
  TStrings* rows = FListbox->GetItems();
  if (StartIndex == 0) return rows->IndexOf(S);
  const int count = rows->GetCount();
  for (int step = 0; step < count; ++step) {
    // Wraps around from the start row: with 5 rows and StartIndex 3 the order is 3, 4, 0, 1, 2.
    const int i = (StartIndex + step) % count;
    if (kfEqualIgnoreCase(rows->Get(i), S)) return i;
  }
  return -1;
}

TkfPopupListbox* TkfDBCustomComboBox::CreatePopupListbox() { return CreateComponent<TkfPopupListbox>(this); }

void TkfDBCustomComboBox::FillListIfNeeded() {
  if (!FListbox) {
    FListbox = CreatePopupListbox();
    if (kfIsDesigning(this)) FListbox->SetBounds(0, 0, 10, 10);
    FListbox->SetItemHeight(kFirstRowHeight);
    FListbox->SetShowHint(false);
    // The window is made now, though hidden, because FindItemIndex, ShowValue and AddItem turn to
    // the rows just when the list has a handle.
    FListbox->HandleNeeded();
    ShowWindow(FListbox->GetHandle(), SW_HIDE);
  }
  if (FListbox->GetCount() == 0 || DirtyListBox) ApplyList();
  DirtyListBox = false;
}

void TkfDBCustomComboBox::ApplyList() {
  if (!FListbox) {
    // FillListIfNeeded creates the list, finds it empty and calls back here with FListbox set, so
    // the recursion ends after one level. The return below then spares a second filling.
    FillListIfNeeded();
    if (!DirtyListBox && FListbox->GetCount() > 0) return;
  }
  TStrings* rows = FListbox->GetItems();
  rows->BeginUpdate();
  try {
    rows->Clear();
    // A list left sorted from an earlier opening would reorder the rows as they are added and lose
    // the order of unsorted items.
    if (FListbox->GetSorted() && !FItems->GetSorted()) FListbox->SetSorted(false);
    for (int i = 0; i < FItems->GetCount(); ++i) {
      const String item = FItems->Get(i);
      if (FMapList) {
        rows->Add(DisplayPart(item));
      } else {
        const String value = ValuePart(item);
        // Without MapList a row holds the value itself when the item has one: Red, tab, R gives
        // the row R, and a plain Red gives Red.
        rows->Add(value.empty() ? DisplayPart(item) : value);
      }
    }
    if (FHistoryList->GetEnabled()) FHistoryList->Load(rows);
    if (FHistoryList->GetEnabled() && FHistoryList->GetMRUEnabled()) {
      // The rows are sorted in a copy and put back with the list's own sorting off, since a
      // sorting list would move the recent group away from the top.
      TStringList sorted;
      sorted.Assign(rows);
      if (FItems->GetSorted()) sorted.Sort();
      FListbox->SetSorted(false);
      rows->Assign(&sorted);
      TStrings* history = FHistoryList->GetList();
      const int count = history->GetCount();
      // With a history of A, B, C, D, E and a maximum of 3, i runs from 2 to 4 and the rows begin
      // E, D, C. Rows already there are not removed, so a recent text can also appear further
      // down.
      const int recent = std::min(FHistoryList->GetMRUMaxSize(), count);
      // Oldest of the group first: each one goes to the top, the newest last.
      for (int i = count - recent; i < count; ++i) rows->Insert(0, history->Get(i));
    }
  } catch (...) {
    rows->EndUpdate();
    throw;
  }
  rows->EndUpdate();
  DirtyListBox = false;
}

int TkfDBCustomComboBox::GetAutoItemHeight() {
  // The list must exist first, as its canvas does the measuring, with the combo's font. A letter
  // 13 pixels high gives a row of 15.
  FillListIfNeeded();
  TCanvas* canvas = FListbox->GetCanvas();
  canvas->SetFont(GetFont());
  return canvas->TextHeight(u"A") + kRowPadding;
}

void TkfDBCustomComboBox::SetItemIndex(int Value) {
  FItemIndex = Value;
  if (ComponentState().Contains(csLoading)) return;
  FillListIfNeeded();
  // With 3 rows, 1 selects that row and shows its text, and -1 deselects and empties the text.
  // Another number outside the rows deselects but leaves the text as it is.
  FListbox->SetItemIndex(Value >= 0 && Value < FListbox->GetCount() ? Value : -1);
  if (Value >= 0 && Value < FListbox->GetCount()) SetText(FListbox->GetItems()->Get(Value));
  else if (Value == -1) SetText(String());
}

int TkfDBCustomComboBox::ItemIndexFromText() {
  const String text = GetText();
  // Under MapList an empty text can be the display part of a real item, so it is looked up there;
  // otherwise it means no item.
  if (text.empty() && !FMapList) return -1;
  for (int i = 0; i < FItems->GetCount(); ++i) {
    const String display = DisplayPart(FItems->Get(i));
    if (display == text) return FindItemIndex(display, 0);
  }
  return -1;
}

int TkfDBCustomComboBox::GetItemIndex() {
  // An open list is the authority for the index, because CloseUp has not yet taken its selection
  // over. During Reset the stored index may lag behind the text, so it is worked out again.
  if (FListVisible && FListbox) return FListbox->GetItemIndex();
  if (Patch[5]) FItemIndex = ItemIndexFromText();
  return FItemIndex;
}

void TkfDBCustomComboBox::SetValue(const String& Value) {
  EnsureEditing();
  FillListIfNeeded();
  // Without MapList a text that is not in the list is accepted as well; its index is then -1.
  if (!FMapList) {
    FItemIndex = FindItemIndex(Value, 0);
    SetText(Value);
    return;
  }
  FItemIndex = -1;
  for (int i = 0; i < FItems->GetCount(); ++i) {
    const String item = FItems->Get(i);
    if (ValuePart(item) != Value) continue;
    const String display = DisplayPart(item);
    const int row = FListbox->GetItems()->IndexOf(display);
    if (row >= 0) {
      FItemIndex = i;
      SetText(display);
      FListbox->SetItemIndex(row);
    }
    return;
  }
  // No item carries the value: the text is emptied rather than showing the raw stored value.
  SetText(String());
}

void TkfDBCustomComboBox::Reset() {
  // Set just for the inherited reset and cleared on both ways out; left on, it would make
  // GetItemIndex overwrite the stored index from the text in ordinary use.
  Patch[5] = true;
  try {
    TkfDBCustomCombo::Reset();
  } catch (...) {
    Patch[5] = false;
    throw;
  }
  Patch[5] = false;
  if (!GetField()) FItemIndex = ItemIndexFromText();
}

// ---- the field

void TkfDBCustomComboBox::DataChange() {
  // Patch[1] is set while CloseUp writes the chosen text, so that a data event raised by that
  // write does not put the old field value back.
  if (Patch[1] || FDestroying || ComponentState().Contains(csDestroying)) return;
  // Filled before ShowValue searches: history entries are found among the rows, not among the
  // items.
  if (FMapList || FHistoryList->GetEnabled()) FillListIfNeeded();
  TField* field = GetField();
  if (FMapList) {
    String shown;
    if (field) shown = field->GetAsString();
    else if (kfIsDesigning(this)) shown = GetName();
    ShowValue(shown);
    if (!field) return;
  } else if (field) {
    ShowValue(field->GetDisplayText());
    // An owner-drawn combo with OnDrawItem paints by index and not by text, so the index has to
    // follow the field and the control must be repainted.
    if (IsOwnerDraw()) {
      FItemIndex = FindItemIndex(field->GetAsString(), 0);
      Invalidate();
    }
  }
  if (!FMapList) {
    TkfDBCustomCombo::DataChange();
    return;
  }
  // The field's text is mapped: the base would show the stored value.
  SetModified(false);
}

void TkfDBCustomComboBox::ShowValue(const String& V) {
  // An equal value needs no work, except an empty one under MapList: GetValue is also empty for a
  // text found in no item, so equality does not prove that the text shown is empty.
  if (V == GetValue() && !(V.empty() && FMapList)) return;
  // A plain csDropDown shows the value as it stands, listed or not, further below. The other
  // styles, and MapList, show it through a row.
  if (FStyle != csDropDown || FMapList) {
    int i = -1;
    if (FMapList) {
      for (int k = 0; k < FItems->GetCount(); ++k) {
        const String item = FItems->Get(k);
        if (ValuePart(item) != V) continue;
        const String display = DisplayPart(item);
        i = FindItemIndex(display, 0);
        TCustomMaskEdit::SetText(display);
        break;
      }
    } else if (!V.empty()) {
      i = FindItemIndex(V, 0);
    }
    if (FListbox && FListbox->HandleAllocated()) {
      FItemIndex = i;
      if (i >= 0 && i < FListbox->GetCount()) {
        FListbox->SetItemIndex(i);
        TCustomMaskEdit::SetText(FListbox->GetItems()->Get(i));
      } else {
        FListbox->SetItemIndex(-1);
      }
    } else {
      FItemIndex = i;
    }
    // In these styles a value without a row is shown as an empty text.
    if (i < 0 && FItemIndex < 0) TCustomMaskEdit::SetText(String());
    return;
  }
  TCustomMaskEdit::SetText(V);
  FItemIndex = FindItemIndex(V, 0);
}

// ---- history

void TkfDBCustomComboBox::AddItem(const String& Value, bool AddToHistory) {
  String v = Value;
  // Trailing blanks and tabs are dropped before the look-up, so Red with a blank after it counts
  // as Red, and a text of blanks alone is not added.
  kfTrimRightSet(v, u" \t");
  if (v.empty()) return;
  TStrings* history = FHistoryList->GetList();
  // The handler is asked just for texts new to the history; a refusal keeps the text out of the
  // history and out of the rows.
  if (history->IndexOf(v) < 0 && OnAddHistoryItem) {
    bool accept = true;
    OnAddHistoryItem(this, v, accept);
    if (!accept) return;
  }
  if (AddToHistory) {
    // A text already there moves to the end, which ApplyList takes as the newest: adding A to A,
    // B, C gives B, C, A.
    const int at = history->IndexOf(v);
    if (at >= 0) history->Delete(at);
    history->Add(v);
  }
  if (FListbox && FListbox->HandleAllocated() && FListbox->GetItems()->IndexOf(v) < 0) FListbox->GetItems()->Add(v);
}

void TkfDBCustomComboBox::DeleteItem(const String& Value, bool DeleteFromHistory) {
  if (DeleteFromHistory) {
    TStrings* history = FHistoryList->GetList();
    const int at = history->IndexOf(Value);
    if (at >= 0) {
      history->Delete(at);
      // Kept, so that the next filling of the list does not load it back.
      FHistoryList->Save();
    }
  }
  DirtyListBox = true;
  if (!FListbox || !FListbox->HandleAllocated()) return;
  // List rows and Items differ (history, recent group): the list is filled
  // again, its selection kept by text.
  const int row = FListbox->GetItemIndex();
  const String selected = row >= 0 ? FListbox->GetItems()->Get(row) : String();
  ApplyList();
  FListbox->SetItemIndex(selected.empty() ? -1 : FindItemIndex(selected, 0));
}

void TkfDBCustomComboBox::ClearHistory() {
  FHistoryList->GetList()->Clear();
  FHistoryList->Save();
  // The rows are just marked here; the next FillListIfNeeded or ApplyList drops the old entries.
  DirtyListBox = true;
}

void TkfDBCustomComboBox::SaveHistoryOf(const String& text) {
  // Needs a modified text, so merely passing through the control does not add the field's value to
  // the history.
  if (!FHistoryList->GetEnabled() || !GetModified()) return;
  AddItem(text, true);
  FHistoryList->Save();
}

void TkfDBCustomComboBox::CMEnter(TMessage& M) {
  TkfDBCustomCombo::CMEnter(M);
  // Rebuilt without looking at DirtyListBox, because a change to the history does not pass through
  // the items' Changed and so does not set that mark.
  if (FHistoryList->GetEnabled()) ApplyList();
}

// ---- drawing

void TkfDBCustomComboBox::DrawEditText(TCanvas* canvas, TRect rect, UINT flags, const String& text, int x, int y) {
  // GetCanvas gives a value just during this call. The local release object clears it on each way
  // out, exceptions included, so no pointer to a finished painting remains.
  FCanvas = canvas;
  struct TRelease {
    TCanvas*& c;
    ~TRelease() { c = nullptr; }
  } release{FCanvas};
  if (OnDrawItem && IsOwnerDraw()) {
    if (FListVisible) {
      canvas->GetBrush()->SetColor(GetColor());
      canvas->GetFont()->SetColor(GetFont()->GetColor());
    }
    canvas->FillRect(rect);
    try {
      // The index can be -1 when no row matches, and the handler has to cope with that.
      OnDrawItem(this, GetItemIndex(), rect, TOwnerDrawState{odFocused});
    } catch (...) {
      // A faulty handler leaves the text area empty.
    }
    return;
  }
  TkfDBCustomCombo::DrawEditText(canvas, rect, flags, text, x, y);
}

// ---- dropping down and closing

TRect TkfDBCustomComboBox::DropDownBounds() {
  const int rowHeight = FItemHeight != 0 ? FItemHeight : GetAutoItemHeight();
  // With 20 rows of 15 pixels and a DropDownCount of 8 the height is 8 * 15 + 4 = 124. An empty
  // list still gets the 4 pixels of its frame.
  const int rows = std::min(FListbox ? FListbox->GetCount() : 0, FDropDownCount);
  const int h = rows * rowHeight + kListFrameHeight;
  int w = GetWidth();
  // An explicit width wins. Otherwise the first column counts for two thirds, so a Column1Width of
  // 100 gives 150; with neither set the list is as wide as the control.
  if (FDropDownWidth != 0) w = FDropDownWidth;
  else if (FColumn1Width != 0) w = FColumn1Width * 3 / 2;
  const TPoint p = ClientToScreen(TPoint{0, 0});
  // The client origin lies inside the border: the control's outer corner.
  RECT outer{};
  if (HandleAllocated()) GetWindowRect(GetHandle(), &outer);
  const TPoint corner = HandleAllocated() ? TPoint{outer.left, outer.top} : p;
  int y = corner.y + GetHeight() - (GetBorderStyle() == bsNone ? 0 : 1);
  RECT work{};
  int workHeight = GetSystemMetrics(SM_CYSCREEN);
  if (SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0)) workHeight = work.bottom - work.top;
  // Opens upwards when the room below is too small: with a work height of 1040, a list 124 high
  // starting at 950 would end at 1074, so its bottom edge goes to the control's top instead.
  if (workHeight < h + y) y = corner.y - h;
  int x = corner.x;
  // A list that would reach the screen's right edge is lined up with the control's right side, one
  // pixel in. A control at 1800, 100 wide, with a list of 300 on a screen of 1920 gives 1599.
  if (corner.x + w >= GetSystemMetrics(SM_CXSCREEN)) x = corner.x + GetWidth() - w - 1;
  return TRect{x, y, x + w, y + h};
}

void TkfDBCustomComboBox::DropDown() {
  if (FListVisible || FStyle == csSimple) return;
  Invalidate();
  // Filled before OnDropDown, so the handler finds the rows in place, and again after it, since
  // the handler may have changed the items.
  ApplyList();
  FListbox->SetColor(GetColor());
  FListbox->SetFont(GetFont());
  if (OnDropDown) {
    OnDropDown(this);
    // Tested after the handler, which can therefore set DisableDropDownList itself and show
    // something else in place of the list.
    if (FDisableDropDownList) return;
    ApplyList();
  } else if (FDisableDropDownList) {
    return;
  }
  const int mru = FHistoryList->EffectiveMRUCount();
  if (FStyle == csOwnerDrawFixed) FListbox->SetStyle(lbOwnerDrawFixed);
  else if (FStyle == csOwnerDrawVariable) FListbox->SetStyle(lbOwnerDrawVariable);
  else FListbox->SetStyle(mru > 0 || FTwoColumnDisplay ? lbOwnerDrawFixed : lbStandard);
  if (kfObjectInheritsFrom(this, u"TkfImageCombo")) FListbox->SetStyle(lbOwnerDrawFixed);
  // Sorting stays off while there is a recent group, or the group would be sorted in among the
  // other rows.
  FListbox->SetSorted(mru > 0 ? false : GetSorted());
  FListbox->SetItemHeight(FItemHeight != 0 ? FItemHeight : GetAutoItemHeight());
  const String text = GetText();
  FListbox->SetItemIndex(text.empty() ? -1 : FindItemIndex(text, 0));
  const TRect r = DropDownBounds();
  FListbox->SetBounds(r.left, r.top, r.Width(), r.Height());
  if (FListbox->GetItemIndex() >= 0) FListbox->ScrollIntoView(FListbox->GetItemIndex());
  // Shown without activation, so the keyboard focus stays with the edit, whose Dispatch passes
  // keys on to the list.
  SetWindowPos(FListbox->GetHandle(), HWND_TOPMOST, r.left, r.top, r.Width(), r.Height(),
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  FListVisible = true;
  FNoKeysEnteredYet = true;
  if (CanFocus() && !Focused()) SetFocus();
  const bool editable = CanEditText();
  // When a typed key opened the list, selecting the whole text would let that key replace what was
  // there.
  if (!InAutoDropDown && editable) SelectAll();
  if (editable && HandleAllocated()) ShowCaret(GetHandle());
  // The hint setting is saved before it is switched off; CloseUp puts it back.
  LastShowHint = GetShowHint();
  SetShowHint(false);
  Invalidate();
  kfDropDownHook::Open(this, [this](UINT message, POINT pt) { DropDownMouse(message, pt); });
  // CloseUp compares its result with this text to tell a new choice from an unchanged one.
  PreDropDownText = GetText();
}

namespace {

bool InWindow(TWinControl* control, POINT pt) {
  if (!control || !control->HandleAllocated()) return false;
  RECT r{};
  GetWindowRect(control->GetHandle(), &r);
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

}  // namespace

// A left press beside the list and the combo, while the combo has the focus,
// closes the list (through CM_CANCELMODE, posted: the hook runs inside the
// press's own dispatch).
void TkfDBCustomComboBox::DropDownMouse(UINT message, POINT pt) {
  if ((message != WM_LBUTTONDOWN && message != WM_NCLBUTTONDOWN) || !Screen) return;
  if (Screen->GetActiveControl() != this || !HandleAllocated()) return;
  // The message carries 0 as its sender, which matches none of the controls that Dispatch exempts,
  // so the list closes and accepts.
  if (!InWindow(FListbox, pt) && !InWindow(this, pt)) PostMessage(GetHandle(), CM_CANCELMODE, 0, 0);
}

void TkfDBCustomComboBox::CloseUp(bool Accept) {
  if (!FListVisible) {
    // The list is closed already, so just the index is brought in line with an emptied text. A
    // mapped combo is left out, as an empty text may be an item there.
    if (Accept && !FMapList && GetText().empty()) FItemIndex = -1;
    return;
  }
  // Whatever control of this thread holds the mouse is told to let go before the list disappears
  // under it.
  if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
  const int row = FListbox->GetItemIndex();
  String t;
  // An accepted row gives its text; otherwise an editable combo, or a list-only one without a
  // selected row, keeps the text it has. In the remaining cases t stays empty.
  if (Accept && !GetReadOnly() && row >= 0 && FListbox->GetCount() > 0) t = FListbox->GetItems()->Get(row);
  else if (FStyle == csDropDown || (FStyle == csDropDownList && row < 0)) t = GetText();
  ShowWindow(FListbox->GetHandle(), SW_HIDE);
  // Cleared before the text is written and the events run, so that a nested CloseUp returns at the
  // top instead of accepting a second time.
  FListVisible = false;
  kfDropDownHook::Close(this);
  if (Accept && (GetField() || !GetReadOnly())) {
    Patch[1] = true;
    try {
      // The text is compared first, so opening the list on Red and closing it on Red does not ask
      // the field for an edit.
      if (t != PreDropDownText && (!GetField() || EditCanModify())) {
        FItemIndex = row;
        if (!t.empty()) SetText(t);
        else if (FStyle == csDropDownList || FMapList) SetText(String());
        // Set again after SetText, so that the chosen row stands even if code run by the new text
        // moved the index.
        FItemIndex = row;
        SetModifiedState(true);
        SaveHistoryOf(GetText());
      }
    } catch (...) {
      Patch[1] = false;
      throw;
    }
    Patch[1] = false;
  }
  const bool editable = CanEditText();
  if (!editable && HandleAllocated()) HideCaret(GetHandle());
  Invalidate();
  if (editable) SelectAll();
  // The event's sender is typed as TkfDBComboBox, so a descendant of the custom class that is not
  // one does not raise it.
  if (auto* combo = dynamic_cast<TkfDBComboBox*>(this); combo && OnCloseUp) OnCloseUp(combo, Accept);
  SetShowHint(LastShowHint);
}

void TkfDBCustomComboBox::ListMouseUp(TMouseButton Button, int X, int Y) {
  if (Button != mbLeft || !FListVisible) return;
  const TRect client = FListbox->GetClientRect();
  // Scroll bars and frame lie outside the client area, so letting go of the button there leaves
  // the list open.
  if (X >= client.left && X < client.right && Y >= client.top && Y < client.bottom) CloseUp(true);
}

void TkfDBCustomComboBox::ListSelChange() {
  if (!DoSelChange || !FListVisible) return;
  const int row = FListbox->GetItemIndex();
  if (row < 0) return;
  // Moving through the list does not start an edit: a bound control shows the row's text just when
  // its data is being edited already.
  if (GetField() && !GetDataLink()->GetEditing()) return;
  if (GetField() || !GetReadOnly()) SetText(FListbox->GetItems()->Get(row));
  if (CanEditText()) SelectAll();
}

// ---- keys

bool TkfDBCustomComboBox::MayEditByKey() { return EditCanModify(); }

void TkfDBCustomComboBox::SelectItemByKey(int i) {
  FillListIfNeeded();
  // The range is tested before the edit is asked for, so Up on the first row asks for -1 and
  // changes nothing.
  if (i < 0 || i >= FListbox->GetCount()) return;
  if (!MayEditByKey()) return;
  SetItemIndex(i);
  SetModifiedState(true);
  if (CanEditText()) SelectAll();
}

void TkfDBCustomComboBox::ClearValue() {
  // Permission is asked just where a bound control has a text to lose.
  if (!GetText().empty() && GetDataSource() && !MayEditByKey()) return;
  SetItemIndex(-1);
  SetModifiedState(true);
}

void TkfDBCustomComboBox::Dispatch(TMessage& M) {
  if (FDestroying) {
    TkfDBCustomCombo::Dispatch(M);
    return;
  }
  switch (M.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR: {
      // Alt combinations, and keys while the list is closed, go straight to the inherited
      // handling.
      if (!FListVisible || M.Msg == WM_SYSKEYDOWN) break;
      const WORD key = static_cast<WORD>(M.WParam);
      if (M.Msg == WM_KEYDOWN) {
        // These keys stay with the edit: the caret keys move in the text and do not move the
        // list's selection.
        if (key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_RIGHT || key == VK_F4) break;
        // Return accepts and Escape cancels, and neither is passed on while the list is open.
        if ((key == VK_RETURN || key == VK_ESCAPE) && !AltDown()) {
          CloseUp(key == VK_RETURN);
          return;
        }
        // The list closes, but the key goes on to the inherited handling, so Tab is not swallowed.
        if (key == VK_TAB) {
          CloseUp(true);
          break;
        }
      }
      TkfPopupListbox* list = FListbox;
      // Reset before each key, since a value left by an earlier key would make the test below drop
      // a character.
      list->LastKeyWroteText = false;
      list->Perform(M.Msg, M.WParam, M.LParam);
      // Type-ahead wrote the text: the edit does not apply the key again.
      if (M.Msg == WM_CHAR && list->LastKeyWroteText) return;
      // The list moved its selection: the edit does not move its caret.
      if (M.Msg == WM_KEYDOWN && (key == VK_UP || key == VK_DOWN) && GetKeyState(VK_SHIFT) >= 0) return;
      break;
    }
    case WM_KILLFOCUS:
      TkfDBCustomCombo::Dispatch(M);
      CloseUp(true);
      // Covers a text typed without the list. If CloseUp has just saved the same text, AddItem
      // moves the entry to the end again and adds no duplicate.
      SaveHistoryOf(GetText());
      return;
    case CM_CANCELMODE: {
      auto* sender = reinterpret_cast<TObject*>(M.LParam);
      // Presses on the combo, its list or its button are left to those controls; another sender
      // closes the list and accepts.
      if (sender != this && sender != FListbox && sender != GetButton()) CloseUp(true);
      return;
    }
    case WM_CUT:
    case WM_CLEAR:
      // Cutting part of a completed text would leave one that belongs to no row.
      if (FStyle == csDropDownList && FShowMatchText && !FAllowClearKey) return;
      break;
    default: break;
  }
  TkfDBCustomCombo::Dispatch(M);
}

void TkfDBCustomComboBox::PasteText(const String& Text) {
  if (FStyle != csDropDownList) TkfDBCustomCombo::PasteText(Text);
}

void TkfDBCustomComboBox::KeyDown(WORD& Key, TShiftState Shift) {
  const bool alt = AltDown();
  if (Key == VK_RETURN && FHistoryList->GetEnabled()) AddItem(GetText(), true);
  if (!FListVisible && FAutoDropDown && kfIsEditKey(Key) && Key != VK_BACK && Key != VK_DELETE && !alt) {
    // Tells DropDown to leave the selection alone; it has to be cleared on both ways out, or later
    // openings would not select the text.
    InAutoDropDown = true;
    try {
      DropDown();
    } catch (...) {
      InAutoDropDown = false;
      throw;
    }
    InAutoDropDown = false;
  }
  if (alt) Shift.Include(ssAlt);
  if (FShowMatchText && FStyle == csDropDownList &&
      (Key == VK_DELETE || Key == VK_BACK || (Key == 'X' && IsCtrlShortcut(Shift)))) {
    // Clears just when the whole text is selected: for Green, a selection from 0 with length 5. A
    // shorter selection is ignored, as deleting part would leave a text that is no row.
    if (FAllowClearKey && GetSelStart() == 0 && GetSelLength() >= static_cast<int>(GetText().size()) &&
        (GetField() || !GetReadOnly()))
      ClearValue();
    Key = 0;
    return;
  }
  // Inside a grid the two keys are left to the inherited handling.
  if (!FListVisible && !alt && !ParentGrid() && (Key == VK_UP || Key == VK_DOWN)) {
    // From index 2, Down asks for 3 and Up for 1. From -1, Down takes the first row, while Up
    // gives -2, which SelectItemByKey ignores.
    if (GetField() || !GetReadOnly()) SelectItemByKey(GetItemIndex() + (Key == VK_DOWN ? 1 : -1));
    // Called here because the key ends in this branch and does not reach the inherited KeyDown.
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    Key = 0;
    return;
  }
  // DropDown sets FNoKeysEnteredYet, so EnsureEditing runs here once for each opening, at the
  // first editing key.
  if (FListVisible && (FStyle != csDropDown || FAutoDropDown) && kfIsEditKey(Key) && FNoKeysEnteredYet) {
    EnsureEditing();
    FNoKeysEnteredYet = false;
  }
  TkfDBCustomCombo::KeyDown(Key, Shift);
}

void TkfDBCustomComboBox::KeyUp(WORD& Key, TShiftState Shift) {
  if (FAllowClearKey && (Key == VK_DELETE || Key == VK_BACK)) {
    if (FListVisible) {
      if (GetText().empty()) FItemIndex = -1;
    } else if (FStyle == csDropDownList && !FShowMatchText) {
      EnsureEditing();
      TCustomMaskEdit::SetText(String());
      FItemIndex = -1;
      SetModifiedState(true);
    }
  }
  TkfDBCustomCombo::KeyUp(Key, Shift);
}

namespace {
// A character the user typed into the text, of any script (not a control
// character, nor half of a character beyond the basic plane).
bool TypedCharacter(Char key) { return key >= 32 && key != 127 && (key < 0xD800 || key > 0xDFFF); }
}  // namespace

void TkfDBCustomComboBox::KeyPress(Char& Key) {
  const String s = NewTextOfKey(Key);
  FillListIfNeeded();
  TStrings* rows = FListbox->GetItems();
  const int count = rows->GetCount();
  if (Key == u'\b' || Key == 24) {
    if (FListVisible) {
      Key = 0;
      return;
    }
    if (FStyle == csDropDownList) {
      ApplyList();
      FListbox->TypeAhead(Key);
      Key = 0;
      return;
    }
  } else if (FShowMatchText && TypedCharacter(Key) && s != GetText()) {
    const int selStart = GetSelStart();
    // Completes just when typing at the end: Gr with the caret at 2 and the key e gives Gre, and 2
    // >= 3 - 1 holds. With the caret at 1 the key is an insertion and no row is sought.
    if (selStart >= static_cast<int>(s.size()) - 1) {
      const int start = FHistoryList->EffectiveMRUCount();
      for (int step = 0; step < count; ++step) {
        // Starts behind the recent group and wraps, so the group's rows come last: 6 rows with a
        // group of 2 are tried as 2, 3, 4, 5, 0, 1.
        const int i = (start + step) % count;
        const String row = rows->Get(i);
        if (!StartsWithFolded(row, s)) continue;
        SelectItemByKey(i);
        // A field that refused the edit still shows its old text, so the selection is not set
        // then.
        if (!GetField() || GetDataLink()->GetEditing()) {
          const int len = static_cast<int>(GetText().size());
          // The typed part stays and the completed rest is selected, so the next key replaces it:
          // Gre completed to Green selects 2 characters from 3.
          SetSelStart(static_cast<int>(s.size()));
          SetSelLength(len - static_cast<int>(s.size()));
        }
        Key = 0;
        return;
      }
      // The text typed matches no row: no row is the current one any more.
      if (FStyle != csDropDownList) {
        FItemIndex = -1;
        if (FListbox) FListbox->SetItemIndex(-1);
      }
    }
    // A key that leads to no row is dropped, so the text of a list-only combo remains one of its
    // rows.
    if (FStyle == csDropDownList) {
      Key = 0;
      return;
    }
  } else if (!FShowMatchText && !CanEditText() && TypedCharacter(Key)) {
    // An open list has found the row by its type-ahead already.
    const String letter(1, Key);
    for (int step = 1; step <= (FListVisible ? 0 : count); ++step) {
      // Begins after the current row and ends with it, so repeating a letter steps through the
      // rows that start with it. From row 1 of 4 the order is 2, 3, 0, 1; adding count keeps the
      // sum from going negative, and index -1 starts at row 0.
      const int i = (GetItemIndex() + step + count) % count;
      const String row = rows->Get(i);
      if (StartsWithFolded(row, letter)) {
        SelectItemByKey(i);
        break;
      }
    }
    if (FStyle == csDropDownList) {
      Key = 0;
      return;
    }
  }
  // A field shown in its display form is put back into its edit form by
  // the key, which moves the caret to the start: the selection comes back.
  TField* field = GetField();
  TDataSource* source = GetDataSource();
  const bool keepSelection = !FMapList && field && source && source->GetState() == dsBrowse &&
                             field->GetText() != field->GetDisplayText();
  const int selStart = GetSelStart();
  const int selLength = GetSelLength();
  const bool fill = GetAutoFillDate();
  // A mapped display text is not a date, so date filling is off for the inherited call and put
  // back on both ways out.
  if (FMapList) SetAutoFillDate(false);
  try {
    TkfDBCustomCombo::KeyPress(Key);
  } catch (...) {
    SetAutoFillDate(fill);
    throw;
  }
  SetAutoFillDate(fill);
  // Restored just when the caret did jump to the start, so a caret moved normally by the key is
  // left alone.
  if (keepSelection && GetSelStart() == 0 && selStart != 0) {
    SetSelStart(selStart);
    SetSelLength(selLength);
  }
  if (Key == u'\r') Key = 0;
}

// ---- TkfDBComboBox -------------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TkfDBComboBox, TkfDBCustomComboBox) {
  using E = TkfDBComboBox;
  // The defaults named here repeat the starting values of the class members, such as 8 for
  // DropDownCount and -1 for ItemIndex, and the two have to be changed together.
  p.Bool("MapList", &E::GetMapList, &E::SetMapList, false)
      .Object("Items", &E::GetItems, &E::SetItems)
      .Int("DropDownCount", &E::GetDropDownCount, &E::SetDropDownCount, 8)
      .Int("ItemHeight", &E::GetItemHeight, &E::SetItemHeight, 0)
      .Bool("AllowClearKey", &E::GetAllowClearKey, &E::SetAllowClearKey, false)
      .Int("ItemIndex", &E::GetItemIndex, &E::SetItemIndex, -1)
      .Enum("Style", &E::GetStyle, &E::SetStyle, csDropDown)
      .Int("DropDownWidth", &E::GetDropDownWidth, &E::SetDropDownWidth, 0)
      .Bool("AutoDropDown", &E::GetAutoDropDown, &E::SetAutoDropDown, false)
      .Bool("ShowMatchText", &E::GetShowMatchText, &E::SetShowMatchText, false)
      .Object("HistoryList", &E::GetHistoryList, &E::SetHistoryList)
      .Bool("DisableDropDownList", &E::GetDisableDropDownList, &E::SetDisableDropDownList, false)
      .Int("Column1Width", &E::GetColumn1Width, &E::SetColumn1Width, 0)
      .Bool("TwoColumnDisplay", &E::GetTwoColumnDisplay, &E::SetTwoColumnDisplay, false)
      .Bool("Sorted", &E::GetSorted, &E::SetSorted, false)
      .Bool("ShowButton", &E::GetShowButton, &E::SetShowButton, true)
      .Enum("ButtonStyle", &E::GetButtonStyle, &E::SetButtonStyle, cbsDownArrow)
      .Event("OnDropDown", &E::OnDropDown)
      .Event("OnCloseUp", &E::OnCloseUp)
      .Event("OnDrawItem", &E::OnDrawItem)
      .Event("OnMeasureItem", &E::OnMeasureItem)
      .Event("OnAddHistoryItem", &E::OnAddHistoryItem);
}
// Form data creates it by its class name.
ORV_UNIT(TkfDBComboBoxClass, UnitLevel::KeyflowEdits, 5, [] { RegisterClass(TkfDBComboBox::StaticClass()); },
         [] { UnRegisterClass(TkfDBComboBox::StaticClass()); });
