// TCustomListBox: items with their selection, standard and owner-drawn
// painting, a vertical scroll bar, mouse and keyboard selection, and the
// list messages.
#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StdCtrlsScrollBar.h"

using namespace orv::detail;

namespace {
// Inset of the list area on each side under bsSingle. It matches the two pixels that the sunken
// edge drawn in Paint takes, so items don't run over the frame.
constexpr int kBorderWidth = 2;
// Room left of an item's text.
constexpr int kItemIndent = 2;
// True for the first half of a surrogate pair, 0xD800 to 0xDBFF. KeyPress uses it to keep both
// halves of such a character together.
bool IsHighSurrogate(Char c) { return c >= 0xD800 && c <= 0xDBFF; }
}  // namespace

// The items of a list box: strings, objects and each item's selection, kept
// together so that inserting and deleting keep the selection with its item.
class TListBoxStrings : public TStrings {
 public:
  // The list box owns this object through its FItems, so the plain back pointer stays valid for as
  // long as the strings exist.
  explicit TListBoxStrings(TCustomListBox* ListBox) : FListBox(ListBox) {}

  // A virtual list keeps no items: its texts, objects and count come from
  // the list box and its OnData, OnDataObject and OnDataFind.
  String Get(Integer index) const override {
    // A virtual list answers a bad index with an empty string from ItemText, while stored items
    // raise EStringListError in At.
    if (FListBox->IsVirtual()) return FListBox->ItemText(index);
    return At(index).text;
  }
  Integer GetCount() const override {
    return FListBox->IsVirtual() ? FListBox->FVirtualCount : Size();
  }
  TObject* GetObject(Integer index) const override {
    if (FListBox->IsVirtual()) {
      TObject* object = nullptr;
      // The range is tested before the event, so a handler is asked for existing items only.
      // Without a handler, or for a bad index, the result is null.
      if (index >= 0 && index < FListBox->FVirtualCount && FListBox->OnDataObject)
        FListBox->OnDataObject(FListBox, index, object);
      return object;
    }
    return At(index).object;
  }
  Integer IndexOf(const String& s) const override {
    if (!FListBox->IsVirtual()) return TStrings::IndexOf(s);
    return FListBox->OnDataFind ? FListBox->OnDataFind(FListBox, s) : -1;
  }
  void PutObject(Integer index, TObject* object) override { At(index).object = object; }
  void Put(Integer index, const String& s) override {
    At(index).text = s;
    Changed();
  }
  Integer Add(const String& s) override { return AddObject(s, nullptr); }
  Integer AddObject(const String& s, TObject* object) override {
    Integer index = Size();
    // Sorted adding walks past each item that compares less or equal, so a text equal to existing
    // ones lands behind them. With "a" and "c" in the list, "b" passes "a", stops at "c" and gets
    // index 1. Unsorted lists append.
    if (FListBox->FSorted) {
      index = 0;
      while (index < Size() && AnsiCompareText(FItems[static_cast<std::size_t>(index)].text, s) <= 0) ++index;
    }
    InsertItem(index, s, object);
    return index;
  }
  void Insert(Integer index, const String& s) override {
    // An index equal to the size is allowed and appends. The position is taken as given; only
    // AddObject looks for a sorted place.
    if (index < 0 || index > Size()) Error(index);
    InsertItem(index, s, nullptr);
  }
  void Delete(Integer index) override {
    // At raises on a bad index before anything has changed. The text is copied here because
    // ItemDeleted still needs it after the item is erased.
    const String text = At(index).text;
    FItems.erase(FItems.begin() + index);
    TCustomListBox* lb = FListBox;
    // Deleting the current item leaves no current item; deleting one before it shifts the index
    // along. With FItemIndex 4, deleting item 2 gives 3. This must be done before Changed and
    // ItemDeleted, which should see an index that fits the shortened list.
    if (lb->FItemIndex == index) lb->FItemIndex = -1;
    else if (lb->FItemIndex > index) lb->FItemIndex--;
    Changed();
    lb->ItemDeleted(index, text);
  }
  void Clear() override {
    FItems.clear();
    FListBox->FItemIndex = -1;
    FListBox->FTopIndex = 0;
    Changed();
    FListBox->ItemsCleared();
  }
  void Exchange(Integer index1, Integer index2) override {
    // The whole records are swapped, so object, selected flag and measured height travel with the
    // text. Both indexes are checked before anything moves.
    std::swap(At(index1), At(index2));
    Changed();
  }
  void Sort() {
    // A stable sort keeps items with equal texts in their present order, in line with AddObject,
    // which puts a new equal text last. FItemIndex isn't adjusted here; SetSorted finds the
    // current item again afterwards.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const Item& a, const Item& b) { return AnsiCompareText(a.text, b.text) < 0; });
    Changed();
  }

  struct Item {
    String text;
    TObject* object = nullptr;
    // Counts in multi-selection only. A single-selection list reads FItemIndex instead, so this
    // flag may be out of date there.
    bool selected = false;
    int height = 0;  // measured height of a variable owner-drawn item; 0 until measured
  };
  Integer Size() const { return static_cast<Integer>(FItems.size()); }
  // Range check for access to stored items: a bad index, negative ones included, raises instead of
  // reaching the vector.
  Item& At(Integer index) {
    if (index < 0 || index >= Size()) Error(index);
    return FItems[static_cast<std::size_t>(index)];
  }
  const Item& At(Integer index) const {
    if (index < 0 || index >= Size()) Error(index);
    return FItems[static_cast<std::size_t>(index)];
  }

 protected:
  void SetUpdateState(bool updating) override {
    // Changed holds back while the update count isn't zero, so the end of an update asks for the
    // refresh that the single changes left out.
    if (!updating) Changed();
  }

 private:
  [[noreturn]] static void Error(Integer index) {
    throw EStringListError(u"Listenindex überschreitet das Maximum (" + IntToStr(index) + u")");
  }
  void InsertItem(Integer index, const String& s, TObject* object) {
    // The height starts at 0, which makes ItemHeightOf measure the new item when it is first
    // needed.
    FItems.insert(FItems.begin() + index, Item{s, object, false, 0});
    // An item inserted at or before the current one pushes it down: with FItemIndex 2, inserting
    // at 2 gives 3. With no current item, -1 is below any valid position and stays as it is.
    if (FListBox->FItemIndex >= index) FListBox->FItemIndex++;
    Changed();
    FListBox->ItemInserted(index);
  }
  void Changed() {
    if (GetUpdateCount() == 0) FListBox->ItemsChanged();
  }

  TCustomListBox* FListBox;
  std::vector<Item> FItems;
};

namespace {
// The cast holds because the constructor creates a TListBoxStrings and SetItems assigns into it
// instead of replacing it. Code that puts another TStrings into FItems would break it.
TListBoxStrings* Items(const std::unique_ptr<TStrings>& p) { return static_cast<TListBoxStrings*>(p.get()); }
}  // namespace

ORV_COMPONENT_IMPL_PUBLISHED(TCustomListBox, TCustomControl) {
  p.Str("Caption", &TCustomListBox::GetText, &TCustomListBox::SetText).Stored(false);
  p.Object("Items", &TCustomListBox::GetItems, &TCustomListBox::SetItems);
  p.Int("ItemIndex", &TCustomListBox::GetItemIndex, &TCustomListBox::SetItemIndex, -1).Stored(false);
  p.Bool("MultiSelect", &TCustomListBox::GetMultiSelect, &TCustomListBox::SetMultiSelect, false);
  p.Bool("ExtendedSelect", &TCustomListBox::GetExtendedSelect, &TCustomListBox::SetExtendedSelect, true);
  p.Bool("Sorted", &TCustomListBox::GetSorted, &TCustomListBox::SetSorted, false);
  p.Enum("Style", &TCustomListBox::GetStyle, &TCustomListBox::SetStyle, lbStandard);
  // No default is declared, since the getter returns a height measured from the font as long as
  // none has been set.
  p.Int("ItemHeight", &TCustomListBox::GetItemHeight, &TCustomListBox::SetItemHeight, NoDefault);
  p.Enum("BorderStyle", &TCustomListBox::GetBorderStyle, &TCustomListBox::SetBorderStyle, bsSingle);
  p.Bool("IntegralHeight", &TCustomListBox::GetIntegralHeight, &TCustomListBox::SetIntegralHeight, false);
  p.Bool("ParentColor", &TCustomListBox::GetParentColor, &TCustomListBox::SetParentColor, false);
  p.Bool("TabStop", &TCustomListBox::GetTabStop, &TCustomListBox::SetTabStop, true);
  p.Event("OnDrawItem", &TCustomListBox::OnDrawItem);
  p.Event("OnMeasureItem", &TCustomListBox::OnMeasureItem);
  p.Event("OnData", &TCustomListBox::OnData);
  p.Event("OnDataObject", &TCustomListBox::OnDataObject);
  p.Event("OnDataFind", &TCustomListBox::OnDataFind);
  p.Event("OnEnter", &TCustomListBox::OnEnter);
  p.Event("OnExit", &TCustomListBox::OnExit);
  p.Event("OnKeyDown", &TCustomListBox::OnKeyDown);
  p.Event("OnKeyPress", &TCustomListBox::OnKeyPress);
}
ORV_COMPONENT_IMPL(TListBox, TCustomListBox)

TCustomListBox::TCustomListBox(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FWidth = 121;
  FHeight = 97;
  FTabStop = true;
  // The list shows the window color instead of its parent's, so following the parent is switched
  // off along with setting FColor. The brush gets the same color, to agree with it from the start.
  FParentColor = false;
  FColor = clWindow;
  FBrush->SetColor(FColor);
  FItems = std::make_unique<TListBoxStrings>(this);
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::CreateParams(TCreateParams& Params) { TCustomControl::CreateParams(Params); }

void TCustomListBox::SetIntegralHeight(bool Value) {
  if (FIntegralHeight == Value) return;
  FIntegralHeight = Value;
  // Applies the present bounds again so that SetBounds can round the height now. Switching the
  // property off leaves the height as it was rounded.
  SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
}

void TCustomListBox::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Rounds the height down to whole lines. With no frame and lines of 16, a height of 97 becomes
  // 97 / 16 * 16 = 96. A height of one line or less is left alone, so it can't shrink to nothing.
  // Variable lists are left out because they have no common line height.
  if (FIntegralHeight && FStyle != lbOwnerDrawVariable) {
    const int line = GetItemHeight();
    const int frame = GetHeight() - GetClientHeight();
    if (line > 0 && AHeight - frame > line) AHeight = frame + (AHeight - frame) / line * line;
  }
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

TStrings* TCustomListBox::GetItems() const { return FItems.get(); }
// Assigns into the existing strings; the object passed in is not taken over, and the pointer
// returned by GetItems stays the same.
void TCustomListBox::SetItems(TStrings* Value) { FItems->Assign(Value); }
int TCustomListBox::GetCount() const { return IsVirtual() ? FVirtualCount : FItems->GetCount(); }

void TCustomListBox::SetCount(int Value) {
  // Only a virtual list has a settable count; otherwise the stored items decide it. Negative
  // values become 0.
  if (!IsVirtual()) return;
  FVirtualCount = std::max(0, Value);
  // The new array starts with all flags false, so setting the count drops a multi-selection, even
  // when the number is the same. It must be as long as FVirtualCount, because SelFlag checks
  // against that count alone.
  FVirtualSelected = std::make_unique<bool[]>(static_cast<std::size_t>(FVirtualCount));
  ItemsChanged();
}

// Gives access to an item's flag by reference, for reading and writing, wherever the flags are
// kept: in the separate array of a virtual list or in the stored item. A bad index raises in both
// cases.
bool& TCustomListBox::SelFlag(int Index) const {
  if (IsVirtual()) {
    if (Index < 0 || Index >= FVirtualCount) Items(FItems)->At(-1);  // raises
    return FVirtualSelected[static_cast<std::size_t>(Index)];
  }
  return Items(FItems)->At(Index).selected;
}

String TCustomListBox::ItemText(int Index) {
  if (IsVirtual()) {
    String data;
    // OnData is asked each time the text is needed; nothing is kept. Without a handler, or outside
    // the count, the text is empty.
    if (Index >= 0 && Index < FVirtualCount && OnData) OnData(this, Index, data);
    return data;
  }
  return FItems->Get(Index);
}

void TCustomListBox::ItemsChanged() {
  // Brings both indexes back into range after the items or their count changed. If 10 items shrink
  // to 4, a current item of 7 becomes -1 and a top index of 7 becomes 3. In an empty list the top
  // index is 0.
  if (FItemIndex >= GetCount()) FItemIndex = -1;
  FTopIndex = std::clamp(FTopIndex, 0, std::max(0, GetCount() - 1));
  Invalidate();
}

void TCustomListBox::SetItemIndex(int Value) {
  // An index out of range clears the selection instead of raising, and callers use -1 for just
  // that.
  if (Value < -1 || Value >= GetCount()) Value = -1;
  // A single-selection list reads its selection from FItemIndex alone (its
  // flags are set again when multi-selection is switched on or off): no
  // walk over every item on each move.
  FItemIndex = Value;
  if (Value >= 0) ScrollIntoView(Value);
  Invalidate();
}

void TCustomListBox::SetMultiSelect(bool Value) {
  if (FMultiSelect == Value) return;
  FMultiSelect = Value;
  // Switching on starts with no item selected, though FItemIndex stays. Switching off leaves the
  // flag set at FItemIndex alone, so flags and single selection agree.
  for (int i = 0; i < GetCount(); ++i) SelFlag(i) = !Value && i == FItemIndex;
  Invalidate();
}

bool TCustomListBox::GetSelected(int Index) const {
  if (!FMultiSelect) {
    // Called for its exception only, so that a bad index raises in both selection modes.
    if (Index < 0 || Index >= GetCount()) SelFlag(Index);  // raises
    return Index == FItemIndex;
  }
  return SelFlag(Index);
}

void TCustomListBox::SetSelected(int Index, bool Value) {
  // With single selection, selecting an item moves the index and deselecting the current one
  // clears it. Deselecting another item changes nothing, but its index is still checked.
  if (!FMultiSelect) {
    if (Value) SetItemIndex(Index);
    else if (Index == FItemIndex) SetItemIndex(-1);
    else SelFlag(Index);
    return;
  }
  SelFlag(Index) = Value;
  Invalidate();
}

int TCustomListBox::GetSelCount() const {
  // -1 says that the count has no meaning for a single-selection list.
  if (!FMultiSelect) return -1;
  int n = 0;
  for (int i = 0; i < GetCount(); ++i) n += SelFlag(i) ? 1 : 0;
  return n;
}

void TCustomListBox::ClearSelection() {
  // In multi-selection only the flags are cleared. FItemIndex stays, so the focus rectangle and
  // the keyboard go on from the same item.
  if (FMultiSelect) {
    for (int i = 0; i < GetCount(); ++i) SelFlag(i) = false;
    Invalidate();
  } else {
    SetItemIndex(-1);
  }
}

void TCustomListBox::SelectAll() {
  if (!FMultiSelect) return;
  for (int i = 0; i < GetCount(); ++i) SelFlag(i) = true;
  Invalidate();
}

void TCustomListBox::Clear() { FItems->Clear(); }

void TCustomListBox::SetSorted(bool Value) {
  if (FSorted == Value) return;
  FSorted = Value;
  // Sorting moves the items without touching FItemIndex, so the current item is remembered by its
  // text and looked up again. Switching sorting off leaves the items in the order they have.
  if (Value) {
    const String current = FItemIndex >= 0 ? FItems->Get(FItemIndex) : String();
    Items(FItems)->Sort();
    if (FItemIndex >= 0) FItemIndex = FItems->IndexOf(current);
  }
}

void TCustomListBox::SetStyle(TListBoxStyle Value) {
  FStyle = Value;
  ItemsChanged();
}

int TCustomListBox::GetItemHeight() {
  // A height set by SetItemHeight or read from the form wins over the font's.
  if (FItemHeight > 0) return FItemHeight;
  // Measured once per font: lines ask for it at every step.
  if (FFontItemHeight > 0) return FFontItemHeight;
  // A memory device context is enough to measure the font, so this works before the control has a
  // window.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetFont()->GetHandle());
  TEXTMETRICW tm;
  GetTextMetrics(dc, &tm);
  // The old font goes back in before the context is deleted, so the control's font isn't left
  // selected in it.
  SelectObject(dc, old);
  DeleteDC(dc);
  // Kept until CM_FONTCHANGED sets it to 0. At least 1, because callers divide by the line height.
  FFontItemHeight = std::max<int>(1, tm.tmHeight);
  return FFontItemHeight;
}

void TCustomListBox::SetItemHeight(int Value) {
  // Zero and negative values are ignored, so a height once set can't be returned to the font's
  // through this method.
  if (Value <= 0 || Value == FItemHeight) return;
  FItemHeight = Value;
  Invalidate();
}

void TCustomListBox::SetBorderStyle(TBorderStyle Value) {
  FBorderStyle = Value;
  Invalidate();
}

// ---- geometry

void TCustomListBox::MeasureItem(int Index, int& Height) {
  if (OnMeasureItem) OnMeasureItem(this, Index, Height);
}

int TCustomListBox::ItemHeightOf(int Index) {
  if (FStyle != lbOwnerDrawVariable) return GetItemHeight();
  auto& item = Items(FItems)->At(Index);
  // A variable item is measured once and then remembered with the item. The common height goes in
  // as a starting value, so it also holds if there is no OnMeasureItem. The result is at least 1,
  // which keeps the value apart from the 0 that means not yet measured.
  if (item.height <= 0) {
    int h = GetItemHeight();
    MeasureItem(Index, h);
    item.height = std::max(1, h);
  }
  return item.height;
}

TRect TCustomListBox::ListRect() {
  TRect r = GetClientRect();
  if (FBorderStyle == bsSingle) {
    r.left += kBorderWidth;
    r.top += kBorderWidth;
    r.right -= kBorderWidth;
    r.bottom -= kBorderWidth;
  }
  // A one-column list gives up the strip of its horizontal bar here. With columns the strip stays
  // in, because only ColumnLayout knows whether there is a bar, and it calls this method: asking
  // it here would never end. The strip of the vertical bar is also still included; callers cut it
  // off with VertBarRect.
  if (FColumns <= 0 && FHorizontalExtent > r.Width()) r.bottom = std::max(r.top, r.bottom - ScrollBarSize());
  return r;
}

bool TCustomListBox::HorzBarVisible() {
  if (FColumns > 0) return ColumnLayout().Bar;
  TRect r = ListRect();
  // The same test as in ListRect. The strip taken there changes only the height, so both come to
  // the same answer.
  return FHorizontalExtent > r.Width();
}

TRect TCustomListBox::HorzBarRect() {
  TRect r = ListRect();
  // With columns the bar lies inside the rectangle from ListRect, at its bottom. Otherwise
  // ListRect has already left the strip out, and the bar begins where the list ends.
  if (FColumns > 0) {
    r.top = std::max(r.top, r.bottom - ScrollBarSize());
    return r;
  }
  r.top = r.bottom;
  r.bottom = r.top + ScrollBarSize();
  return r;
}

void TCustomListBox::SetColumns(int Value) {
  Value = std::max(0, Value);
  if (Value == FColumns) return;
  FColumns = Value;
  // The top index must be the first item of a column, and the new layout has other column starts.
  // 0 is one in any layout; from there the current item is scrolled back into view.
  FTopIndex = 0;
  if (FItemIndex >= 0) ScrollIntoView(FItemIndex);
  Invalidate();
}

// Works out the columns in two passes, as the bar costs height. With a list 100 high, lines of 16,
// 3 columns and 20 items, there are 6 rows and 4 columns in total, one too many. With a bar of 17,
// 83 / 16 leaves 5 rows, and the total is (20 + 4) / 5 = 4. Width and Rows are at least 1, so
// callers may divide by them.
TCustomListBox::TColumnLayout TCustomListBox::ColumnLayout() {
  TColumnLayout c;
  const TRect lr = ListRect();
  const int h = std::max(1, GetItemHeight());
  const int columns = std::max(1, FColumns);
  c.Width = std::max(1, lr.Width() / columns);
  c.Rows = std::max(1, lr.Height() / h);
  c.Total = (GetCount() + c.Rows - 1) / c.Rows;
  if (c.Total > columns) {
    // The scroll bar takes the bottom of the list: fewer lines per column.
    c.Bar = true;
    c.Rows = std::max(1, (lr.Height() - ScrollBarSize()) / h);
    c.Total = (GetCount() + c.Rows - 1) / c.Rows;
  }
  return c;
}

orv::detail::TScrollBarState TCustomListBox::HorzBarState() {
  TScrollBarState sb;
  sb.Bounds = HorzBarRect();
  sb.Vertical = false;
  sb.Enabled = FEnabled;
  // With columns the bar counts columns, otherwise pixels. For 20 items in columns of 5, Max is 3,
  // and a top index of 10 gives position 2. WM_HSCROLL multiplies by the rows to get back to an
  // item, so both must keep the same unit.
  if (FColumns > 0) {
    const TColumnLayout c = ColumnLayout();
    sb.Max = c.Total - 1;
    sb.Page = FColumns;
    sb.Pos = FTopIndex / c.Rows;
    return sb;
  }
  TRect lr = ListRect();
  if (VertBarVisible()) lr.right = VertBarRect().left;
  sb.Max = FHorizontalExtent - 1;
  sb.Page = std::max(1, lr.Width());
  sb.Pos = FHorzPos;
  return sb;
}

void TCustomListBox::SetHorzPos(int Value) {
  TRect lr = ListRect();
  if (VertBarVisible()) lr.right = VertBarRect().left;
  // The furthest position shows the right end of the extent at the right edge: an extent of 300 in
  // a width of 117 allows 0 to 183. An extent that fits allows only 0.
  Value = std::clamp(Value, 0, std::max(0, FHorizontalExtent - lr.Width()));
  if (Value == FHorzPos) return;
  FHorzPos = Value;
  Invalidate();
}

int TCustomListBox::VisibleCount() {
  if (FColumns > 0) {
    const TColumnLayout c = ColumnLayout();
    // The room for items in all columns, whether or not that many exist.
    return std::max(1, c.Rows * FColumns);
  }
  const TRect lr = ListRect();
  int h = 0;
  int n = 0;
  for (int i = FTopIndex; i < GetCount(); ++i) {
    h += ItemHeightOf(i);
    // Only items that fit whole are counted.
    if (h > lr.Height()) break;
    ++n;
  }
  // With no items from the top on, as in an empty list, the number is worked out from the common
  // line height.
  if (FTopIndex >= GetCount()) n = std::max(1, lr.Height() / GetItemHeight());
  // At least 1, even if the first item is taller than the box.
  return std::max(1, n);
}

bool TCustomListBox::VertBarVisible() {
  // A list with columns scrolls sideways only.
  if (!FVertScrollAllowed || FColumns > 0) return false;
  const TRect lr = ListRect();
  int h = 0;
  for (int i = 0; i < GetCount(); ++i) {
    h += ItemHeightOf(i);
    // Stops at the first item that goes beyond the box, so long lists aren't measured to the end.
    if (h > lr.Height()) return true;
  }
  // A list that is scrolled down keeps its bar even if all items would fit, so that the user can
  // get back to the top.
  return FTopIndex > 0;
}

TRect TCustomListBox::VertBarRect() {
  TRect r = ListRect();
  r.left = std::max(r.left, r.right - ScrollBarSize());
  return r;
}

TRect TCustomListBox::ItemRect(int Index) {
  if (FColumns > 0) {
    const TColumnLayout c = ColumnLayout();
    const TRect lr = ListRect();
    const int rel = Index - FTopIndex;
    // Rounds toward the left for items before the top, where plain division would round toward
    // zero. With 5 rows, the item just before the top has rel -1: the column is -((4 + 1) / 5) =
    // -1 and the row -1 + 5 = 4, the last line of the column to the left.
    const int col = rel >= 0 ? rel / c.Rows : -((c.Rows - 1 - rel) / c.Rows);
    const int row = rel - col * c.Rows;
    const int h = GetItemHeight();
    const int x = lr.left + col * c.Width;
    const int y = lr.top + row * h;
    return TRect{x, y, x + c.Width, y + h};
  }
  TRect lr = ListRect();
  if (VertBarVisible()) lr.right = VertBarRect().left;
  int y = lr.top;
  // Positions are sums of heights counted from the top item, downward or upward, so the result may
  // lie outside the box. The cost grows with the distance from the top item.
  if (Index >= FTopIndex) {
    for (int i = FTopIndex; i < Index; ++i) y += ItemHeightOf(i);
  } else {
    for (int i = Index; i < FTopIndex; ++i) y -= ItemHeightOf(i);
  }
  const int h = Index < GetCount() ? ItemHeightOf(Index) : GetItemHeight();
  // At least as wide as the horizontal extent and shifted by the scroll position, so a selected
  // line is filled over its full width when scrolled.
  return TRect{lr.left - FHorzPos, y, lr.left + std::max<int>(lr.Width(), FHorizontalExtent) - FHorzPos, y + h};
}

// Existing decides what a miss returns: -1 if true, otherwise a position, which is the count for a
// point behind the last item.
int TCustomListBox::ItemAtPos(const TPoint& Pos, bool Existing) {
  if (FColumns > 0) {
    const TColumnLayout c = ColumnLayout();
    TRect lr = ListRect();
    // Leaves out the rest below the last whole row. In a list 100 high with 6 rows of 16, a point
    // at 97 would otherwise give row 6 and so count as the first item of the next column.
    lr.bottom = std::min<int>(lr.bottom, lr.top + c.Rows * GetItemHeight());
    if (Pos.x < lr.left || Pos.x >= lr.right || Pos.y < lr.top || Pos.y >= lr.bottom)
      return Existing ? -1 : std::max(0, FTopIndex);
    const int col = (Pos.x - lr.left) / c.Width;
    const int row = (Pos.y - lr.top) / GetItemHeight();
    const int index = FTopIndex + col * c.Rows + row;
    // Whole-number column widths can leave a rest at the right: 100 / 3 is 33, so x = 99 gives
    // column 3, which isn't shown.
    if (col >= FColumns || index >= GetCount()) return Existing ? -1 : GetCount();
    return index;
  }
  TRect lr = ListRect();
  // The bottom isn't tested. A point below the box gives the item that would lie there, and a drag
  // in MouseMove then scrolls on to it.
  if (Pos.x < lr.left || Pos.x >= lr.right || Pos.y < lr.top) return Existing ? -1 : std::max(0, FTopIndex);
  int y = lr.top;
  for (int i = FTopIndex; i < GetCount(); ++i) {
    const int h = ItemHeightOf(i);
    if (Pos.y < y + h) return i;
    y += h;
  }
  return Existing ? -1 : GetCount();
}

void TCustomListBox::SetTopIndex(int Value) {
  if (FColumns > 0) {
    // The first item of the leftmost column shown: a whole column's start.
    const TColumnLayout c = ColumnLayout();
    const int maxColumn = std::max(0, c.Total - FColumns);
    // Rounds down to the start of a column and stops where the last columns fill the box. With 5
    // rows, 6 columns in total and 3 shown, 12 becomes 10, and anything from 15 on becomes 15.
    Value = std::clamp(Value / c.Rows, 0, maxColumn) * c.Rows;
    if (Value == FTopIndex) return;
    FTopIndex = Value;
    Invalidate();
    return;
  }
  // Walks back from the last item as long as whole items fit. With 10 items of 16 in a height of
  // 100, 6 fit and the last top index is 4. Scroll commands may therefore pass values below 0 or
  // past the end.
  const int maxTop = [&] {
    // The last top index that still fills the box.
    const TRect lr = ListRect();
    int h = 0;
    int i = GetCount();
    while (i > 0 && h + ItemHeightOf(i - 1) <= lr.Height()) h += ItemHeightOf(--i);
    return std::max(0, i);
  }();
  Value = std::clamp(Value, 0, maxTop);
  if (Value == FTopIndex) return;
  FTopIndex = Value;
  Invalidate();
}

void TCustomListBox::ScrollIntoView(int Index) {
  if (Index < 0 || Index >= GetCount()) return;
  if (FColumns > 0) {
    const TColumnLayout c = ColumnLayout();
    // Scrolls no further than needed: a column to the left becomes the first shown, one to the
    // right the last. With 3 columns shown from column 0, an item in column 4 makes column 2 the
    // first.
    const int column = Index / c.Rows;
    const int first = FTopIndex / c.Rows;
    if (column < first) SetTopIndex(column * c.Rows);
    else if (column >= first + FColumns) SetTopIndex((column - FColumns + 1) * c.Rows);
    return;
  }
  if (Index < FTopIndex) {
    SetTopIndex(Index);
    return;
  }
  // Whether it shows whole already: at most a box full of lines is measured.
  const int height = ListRect().Height();
  int y = 0;
  for (int i = FTopIndex; i <= Index && y <= height; ++i) y += ItemHeightOf(i);
  if (y <= height) return;
  // The top that shows it as the last line: again at most a box full.
  int top = Index, h = ItemHeightOf(Index);
  while (top > FTopIndex && h + ItemHeightOf(top - 1) <= height) h += ItemHeightOf(--top);
  // No clamping is needed, since top lies between the old top and Index. An item taller than the
  // box becomes the top itself.
  FTopIndex = top;
  Invalidate();
}

// ---- painting

void TCustomListBox::DrawItem(int Index, TRect Rect, TOwnerDrawState State) {
  // A handler replaces the standard drawing entirely, background included. In an lbStandard list
  // it isn't called.
  if (OnDrawItem && FStyle != lbStandard) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  TCanvas* canvas = GetCanvas();
  canvas->FillRect(Rect);
  const String text = ItemText(Index);
  RECT r{Rect.left + kItemIndent, Rect.top, Rect.right, Rect.bottom};
  // The background is already filled, so the brush is clear just while the text is drawn.
  // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
  canvas->GetBrush()->SetStyle(bsClear);
  DrawText(canvas->GetHandle(), text.c_str(), static_cast<int>(text.size()), &r,
           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  canvas->GetBrush()->SetStyle(bsSolid);
}

void TCustomListBox::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  TRect client = GetClientRect();
  // background
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(client);
  // frame
  if (FBorderStyle == bsSingle) DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT);
  // items, clipped to the list area
  TRect lr = ListRect();
  // Asked once and kept, because the answer may take a walk over the items.
  const bool bar = VertBarVisible();
  if (bar) lr.right = VertBarRect().left;
  if (FColumns > 0 && HorzBarVisible()) lr.bottom = HorzBarRect().top;
  // The clip keeps partly visible items off the frame and the bars. It is undone by RestoreDC
  // before the bars are drawn, which lie outside it.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, lr.left, lr.top, lr.right, lr.bottom);
  for (int i = FTopIndex; i < GetCount(); ++i) {
    const TRect r = ItemRect(i);
    // Items follow one another downward, or column by column to the right, so the first one wholly
    // past the edge ends the loop.
    if (FColumns > 0 ? r.left >= lr.right : r.top >= lr.bottom) break;
    TOwnerDrawState state;
    if (GetSelected(i)) state.Include(odSelected);
    if (!FEnabled) state.Include(odDisabled);
    if (i == FItemIndex && Focused()) state.Include(odFocused);
    PaintItem(i, r, state);
  }
  if (GetCount() == 0 && FStyle != lbStandard) {
    TOwnerDrawState state;
    if (!FEnabled) state.Include(odDisabled);
    if (Focused()) state.Include(odFocused);
    PaintItem(-1, TRect{lr.left - FHorzPos, lr.top, lr.right, lr.top + GetItemHeight()}, state);
  }
  RestoreDC(dc, saved);
  if (HorzBarVisible()) DrawScrollBar(dc, HorzBarState());
  // scroll bar
  if (bar) {
    // The bar counts items, with a page of those that show whole. MouseDown and MouseMove build
    // the same state, and the three must agree, or clicks and drags won't match the thumb drawn
    // here.
    TScrollBarState sb;
    sb.Bounds = VertBarRect();
    sb.Max = GetCount() - 1;
    sb.Page = VisibleCount();
    sb.Pos = FTopIndex;
    sb.Enabled = FEnabled;
    DrawScrollBar(dc, sb);
  }
}

void TCustomListBox::PaintItem(int Index, const TRect& Rect, TOwnerDrawState State) {
  // Paint passes -1 for an empty list that isn't lbStandard; there is no item to draw for it here.
  if (Index < 0) return;
  TCanvas* canvas = GetCanvas();
  const bool selected = State.Contains(odSelected);
  // Font first, then its color, since setting the font brings its own color along. An OnDrawItem
  // handler starts with these colors already set.
  canvas->SetFont(GetFont());
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(selected ? clHighlight : FColor);
  canvas->GetFont()->SetColor(selected ? clHighlightText : ControlTextColor(this));
  DrawItem(Index, Rect, State);
  // Comes after the item, whose background would otherwise cover it.
  if (State.Contains(odFocused)) canvas->DrawFocusRect(Rect);
}

// ---- input

void TCustomListBox::SelectionChangedByUser() {
  // The parent window is told as by a native list box, provided both windows exist. Click follows
  // in any case.
  if (FParent && FParent->HandleAllocated() && FHandle)
    SendMessage(FParent->GetHandle(), WM_COMMAND, MAKEWPARAM(0, LBN_SELCHANGE), reinterpret_cast<LPARAM>(FHandle));
  Click();
}

// The way by which mouse and keyboard change the selection. Unlike SetItemIndex it reports the
// change through SelectionChangedByUser, so code that sets the selection itself raises no click.
void TCustomListBox::MoveSelection(int Index, TShiftState Shift) {
  if (GetCount() == 0) return;
  // Callers may pass a target beyond either end, such as -1 for the up key on the first item.
  Index = std::clamp(Index, 0, GetCount() - 1);
  if (FMultiSelect) {
    // Shift selects the range from the anchor and leaves the anchor in place, so the range can be
    // drawn anew from the same end. With anchor 2, going to 5 selects 2 to 5, and going to 1 next
    // selects 1 to 2.
    if (Shift.Contains(ssShift) && FExtendedSelect && FAnchor >= 0) {
      for (int i = 0; i < GetCount(); ++i)
        SelFlag(i) = i >= std::min(FAnchor, Index) && i <= std::max(FAnchor, Index);
    } else if (Shift.Contains(ssCtrl) || !FExtendedSelect) {
      // Ctrl (or plain multi-select) toggles one item and keeps the others.
      bool& item = SelFlag(Index);
      item = !item;
      FAnchor = Index;
    } else {
      for (int i = 0; i < GetCount(); ++i) SelFlag(i) = i == Index;
      FAnchor = Index;
    }
    FItemIndex = Index;
    ScrollIntoView(Index);
    Invalidate();
  } else {
    FAnchor = Index;
    // Single selection reports real changes only; clicking the current item again isn't reported.
    if (Index == FItemIndex) return;
    SetItemIndex(Index);
  }
  SelectionChangedByUser();
}

void TCustomListBox::KeyDown(WORD& Key, TShiftState Shift) {
  // Comes first because Key is passed by reference: what the inherited method leaves in it is what
  // the switch below sees.
  TCustomControl::KeyDown(Key, Shift);
  if (GetCount() == 0) return;
  // One less than the visible items, so that one line stays in view as a link between two pages.
  const int page = std::max(1, VisibleCount() - 1);
  int target = -1;
  switch (Key) {
    case VK_UP: target = FItemIndex - 1; break;
    case VK_DOWN: target = FItemIndex + 1; break;
    case VK_LEFT:
    case VK_RIGHT:
      // Sideways a column at a time; a list of one column has no sideways.
      if (FColumns <= 0) return;
      // One column is as many items as it has rows: from item 7 with 5 rows, right goes to 12 and
      // left to 2. MoveSelection limits the result.
      target = std::max(FItemIndex, 0) + (Key == VK_LEFT ? -1 : 1) * ColumnLayout().Rows;
      break;
    case VK_HOME: target = 0; break;
    case VK_END: target = GetCount() - 1; break;
    case VK_PRIOR: target = FItemIndex - page; break;
    case VK_NEXT: target = FItemIndex + page; break;
    case VK_SPACE:
      if (FMultiSelect && FItemIndex >= 0) {
        bool& item = SelFlag(FItemIndex);
        item = !item;
        Invalidate();
        SelectionChangedByUser();
        Key = 0;
      }
      return;
    default: return;
  }
  if (FItemIndex < 0 && (Key == VK_UP || Key == VK_DOWN)) target = 0;
  // Plain arrows in multi-select move the single selection, as a click does.
  MoveSelection(target, FMultiSelect && !Shift.Contains(ssShift) ? TShiftState{} : Shift);
  // Marks the key as used.
  Key = 0;
}

void TCustomListBox::SetAutoComplete(bool Value) {
  FAutoComplete = Value;
  // What was typed before the switch must not be continued by the next key.
  FTypedPrefix.clear();
}

int TCustomListBox::FindPrefix(const String& Prefix, int Start) {
  if (IsVirtual()) {
    if (!OnDataFind) return -1;
    // The handler is given no starting point, so Start has no effect for a virtual list. Its
    // answer is checked against the count, as it goes on to be used as an index.
    const int found = OnDataFind(this, Prefix);
    return found >= 0 && found < GetCount() ? found : -1;
  }
  const int count = GetCount();
  if (count == 0 || Prefix.empty()) return -1;
  // Folded once before the loop rather than for each item.
  const String folded = FoldCase(Prefix);
  Start = std::clamp(Start, 0, count - 1);
  for (int step = 0; step < count; ++step) {
    // Goes around the end so that each item is tried once: with 5 items and start 3 the order is
    // 3, 4, 0, 1, 2.
    const int i = (Start + step) % count;
    if (StartsWithFolded(FItems->Get(i), folded)) return i;
  }
  return -1;
}

void TCustomListBox::KeyPress(Char& Key) {
  TCustomControl::KeyPress(Key);
  // The inherited call may have set Key to 0, which means that the key is used up.
  if (Key == 0 || GetCount() == 0) return;
  if (!FAutoComplete) {
    // A character jumps to the next item that begins with it.
    if (Key < u' ') return;
    const int found = FindPrefix(String(1, Key), FItemIndex + 1);
    if (found >= 0) MoveSelection(found, {});
    Key = 0;
    return;
  }
  const std::uint32_t now = GetTickCount();
  // Unsigned subtraction gives the right pause even when the tick counter wraps: from 0xFFFFFFF0
  // to 0x10 it is 0x20, or 32 milliseconds.
  if (now - FLastTypedTick >= static_cast<std::uint32_t>(FAutoCompleteDelay)) FTypedPrefix.clear();
  FLastTypedTick = now;
  const bool back = Key == u'\b';
  if (back) {
    if (FTypedPrefix.empty()) return;
    FTypedPrefix.pop_back();
    // Backspace has taken the second half of a pair, so the first half goes too. Half a character
    // left over would keep the search waiting.
    if (!FTypedPrefix.empty() && IsHighSurrogate(FTypedPrefix.back())) FTypedPrefix.pop_back();
  } else if (Key < u' ') {
    return;
  } else {
    FTypedPrefix += Key;
  }
  Key = 0;
  // The first half of a character outside the basic plane waits for the second.
  if (FTypedPrefix.empty() || IsHighSurrogate(FTypedPrefix.back())) return;
  // A new prefix starts after the current item, so that the same first
  // letter after a pause goes on to the next item; a longer one stays on the
  // current item while it still matches.
  const bool fresh = !back && FTypedPrefix.size() == (IsHighSurrogate(FTypedPrefix[0]) ? 2u : 1u);
  const int start = fresh ? FItemIndex + 1 : std::max(FItemIndex, 0);
  const int found = FindPrefix(FTypedPrefix, start);
  if (found >= 0) MoveSelection(found, {});
}

// The bars are tested before the items, because ItemAtPos doesn't leave out the strip of the
// vertical bar. A hit on a bar ends the method without the inherited call.
void TCustomListBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    // A click reports through the selection change only.
    FControlState.Exclude(csClicked);
    if (CanFocus() && !Focused()) SetFocus();
    if (VertBarVisible()) {
      TScrollBarState sb;
      sb.Bounds = VertBarRect();
      sb.Max = GetCount() - 1;
      sb.Page = VisibleCount();
      sb.Pos = FTopIndex;
      const int part = ScrollBarHitTest(sb, TPoint{X, Y});
      if (part >= 0) {
        FControlState.Exclude(csClicked);  // a click on the bar is no click on an item
        if (part == SB_THUMBTRACK) {
          FDraggingThumb = true;
          // Remembers where the thumb was taken hold of. Pressed at 110 with its top at 100, the
          // offset is 10, and moving to 150 puts the top at 140, so the thumb doesn't jump.
          FThumbGrab = Y - ScrollBarThumb(sb).top;
        } else {
          // Arrows and page areas go through the scroll message, so they act just as if the
          // message came from outside.
          Perform(WM_VSCROLL, static_cast<WPARAM>(part), 0);
        }
        return;
      }
    }
    if (HorzBarVisible()) {
      const TScrollBarState sb = HorzBarState();
      const int part = ScrollBarHitTest(sb, TPoint{X, Y});
      if (part >= 0) {
        if (part != SB_THUMBTRACK) Perform(WM_HSCROLL, static_cast<WPARAM>(part), 0);
        return;
      }
    }
    // The first press of a double click has already selected the item. Handling the second would
    // toggle it back in a multi-selection.
    if (!Shift.Contains(ssDouble)) {
      const int index = ItemAtPos(TPoint{X, Y}, true);
      if (index >= 0) MoveSelection(index, Shift);
      // Dragging moves the selection in single-selection lists only.
      FTracking = !FMultiSelect;
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomListBox::MouseMove(TShiftState Shift, int X, int Y) {
  if (FDraggingThumb) {
    TScrollBarState sb;
    sb.Bounds = VertBarRect();
    sb.Max = GetCount() - 1;
    sb.Page = VisibleCount();
    sb.Pos = FTopIndex;
    SetTopIndex(ScrollBarPosFromThumb(sb, Y - FThumbGrab));
    return;
  }
  if (FTracking) {
    const int index = ItemAtPos(TPoint{X, Y}, true);
    // Acts only when the pointer reaches another item, so small movements within one line do
    // nothing.
    if (index >= 0 && index != FItemIndex) MoveSelection(index, {});
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomListBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Ends either kind of drag, whichever button is released.
  FDraggingThumb = false;
  FTracking = false;
  // A click reports through the selection change only.
  FControlState.Exclude(csClicked);
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

bool TCustomListBox::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // Three items per whole notch, upward for positive values: 120 gives 3 up, -240 gives 6 down.
  // SetTopIndex limits the result.
  SetTopIndex(FTopIndex - WheelDelta / WHEEL_DELTA * 3);
  return true;
}

void TCustomListBox::WMSetFocus(TMessage& M) {
  TCustomControl::WMSetFocus(M);
  // Paint draws the focus rectangle only while the list has the focus, so gaining or losing it
  // calls for a repaint.
  Invalidate();
}

void TCustomListBox::WMKillFocus(TMessage& M) {
  TCustomControl::WMKillFocus(M);
  Invalidate();
}

// ---- messages

LRESULT orv::detail::AnswerItemMessage(TStrings* Items, TItemMessage Kind, WPARAM WParam, LPARAM LParam) {
  constexpr LRESULT kError = -1;
  const int count = Items->GetCount();
  // Goes through the signed type so that a -1 in the message arrives as -1, which inserting and
  // searching treat specially.
  const int index = static_cast<int>(static_cast<std::intptr_t>(WParam));
  // Read only when called, because LParam is a text pointer for some of the kinds only.
  const auto text = [&] { return String(reinterpret_cast<const Char*>(LParam)); };
  switch (Kind) {
    case TItemMessage::Add: return Items->Add(text());
    case TItemMessage::Insert: {
      // A negative index appends; an index equal to the count does too.
      const int at = index < 0 ? count : index;
      if (at > count) return kError;
      Items->Insert(at, text());
      return at;
    }
    case TItemMessage::Delete:
      if (index < 0 || index >= count) return kError;
      Items->Delete(index);
      return Items->GetCount();
    case TItemMessage::Count: return count;
    case TItemMessage::GetText: {
      if (index < 0 || index >= count || !LParam) return kError;
      const String s = Items->Get(index);
      auto* buffer = reinterpret_cast<Char*>(LParam);
      // The caller's buffer must have room for the text and the closing zero. GetTextLen returns
      // the length without that zero.
      std::copy(s.begin(), s.end(), buffer);
      buffer[s.size()] = 0;
      return static_cast<LRESULT>(s.size());
    }
    case TItemMessage::GetTextLen:
      return index >= 0 && index < count ? static_cast<LRESULT>(Items->Get(index).size()) : kError;
    case TItemMessage::Find:
    case TItemMessage::FindExact: {
      const bool exact = Kind == TItemMessage::FindExact;
      const String wanted = FoldCase(text());
      for (int step = 1; step <= count; ++step) {
        // The search starts behind index, goes around the end and tries index itself last: with 5
        // items and index 3 the order is 4, 0, 1, 2, 3. A negative index starts at item 0.
        const int i = ((index < 0 ? -1 : index) + step) % count;
        const String item = Items->Get(i);
        // The sizes are compared first, which spares folding items that can't match.
        if (exact ? item.size() == wanted.size() && FoldCase(item) == wanted
                  : item.size() >= wanted.size() && FoldCase(item.substr(0, wanted.size())) == wanted)
          return i;
      }
      return kError;
    }
  }
  return kError;
}


void TCustomListBox::Dispatch(TMessage& M) {
  auto answer = [&](TItemMessage kind) { M.Result = AnswerItemMessage(FItems.get(), kind, M.WParam, M.LParam); };
  switch (M.Msg) {
    case CM_FONTCHANGED:
      // Dropped before the message is passed on, so whatever asks for the line height from then on
      // measures the new font.
      FFontItemHeight = 0;
      TCustomControl::Dispatch(M);
      return;
    // Asks for arrow keys and characters, which a dialog would otherwise use to move between
    // controls.
    case WM_GETDLGCODE: M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case LB_ADDSTRING: answer(TItemMessage::Add); return;
    case LB_INSERTSTRING: answer(TItemMessage::Insert); return;
    case LB_DELETESTRING: answer(TItemMessage::Delete); return;
    case LB_RESETCONTENT: FItems->Clear(); return;
    case LB_GETCOUNT: answer(TItemMessage::Count); return;
    case LB_GETCURSEL: M.Result = FItemIndex; return;
    case LB_SETCURSEL: {
      const int index = static_cast<int>(static_cast<std::intptr_t>(M.WParam));
      SetItemIndex(index);
      // -1 clears the selection and still answers LB_ERR, as a native list box does.
      M.Result = index >= 0 && index < GetCount() ? index : LB_ERR;
      return;
    }
    case LB_GETSEL: {
      const int index = static_cast<int>(M.WParam);
      M.Result = index >= 0 && index < GetCount() ? (GetSelected(index) ? 1 : 0) : LB_ERR;
      return;
    }
    case LB_SETSEL: {
      // This message carries the index in LParam and the new state in WParam. A negative index
      // means all items; one past the end changes nothing.
      const int index = static_cast<int>(static_cast<std::intptr_t>(M.LParam));
      if (!FMultiSelect) {
        M.Result = LB_ERR;
        return;
      }
      if (index < 0) {
        for (int i = 0; i < GetCount(); ++i) SelFlag(i) = M.WParam != 0;
      } else if (index < GetCount()) {
        SelFlag(index) = M.WParam != 0;
      }
      Invalidate();
      return;
    }
    case LB_GETSELCOUNT: M.Result = FMultiSelect ? GetSelCount() : LB_ERR; return;
    case LB_GETTEXT: answer(TItemMessage::GetText); return;
    case LB_GETTEXTLEN: answer(TItemMessage::GetTextLen); return;
    case LB_FINDSTRING:
      // A virtual list leaves the search to its handler instead of fetching one text after
      // another.
      if (IsVirtual()) {
        M.Result = OnDataFind ? OnDataFind(this, String(reinterpret_cast<const Char*>(M.LParam))) : LB_ERR;
        return;
      }
      answer(TItemMessage::Find);
      return;
    case LB_FINDSTRINGEXACT: answer(TItemMessage::FindExact); return;
    case LB_SELECTSTRING:
      answer(TItemMessage::Find);
      if (M.Result != LB_ERR) SetItemIndex(static_cast<int>(M.Result));
      return;
    case LB_GETTOPINDEX: M.Result = FTopIndex; return;
    case LB_SETTOPINDEX: SetTopIndex(static_cast<int>(M.WParam)); return;
    case LB_GETITEMRECT: {
      const int index = static_cast<int>(M.WParam);
      if (index < 0 || index >= GetCount() || !M.LParam) {
        M.Result = LB_ERR;
        return;
      }
      *reinterpret_cast<RECT*>(M.LParam) = ItemRect(index);
      M.Result = 1;
      return;
    }
    case LB_GETITEMHEIGHT: {
      const int index = static_cast<int>(M.WParam);
      // Only variable lists have a height per item; otherwise, or for a bad index, the common
      // height is the answer.
      M.Result = FStyle == lbOwnerDrawVariable && index >= 0 && index < GetCount() ? ItemHeightOf(index)
                                                                                  : GetItemHeight();
      return;
    }
    case LB_SETITEMHEIGHT: {
      const int h = LOWORD(static_cast<std::uintptr_t>(M.LParam));
      const int index = static_cast<int>(M.WParam);
      if (h <= 0) {
        M.Result = LB_ERR;
        return;
      }
      // Written where ItemHeightOf keeps measured heights, so OnMeasureItem isn't asked for an
      // item whose height was set here first.
      if (FStyle == lbOwnerDrawVariable && index >= 0 && index < GetCount()) Items(FItems)->At(index).height = h;
      else SetItemHeight(h);
      Invalidate();
      return;
    }
    case LB_SETHORIZONTALEXTENT:
      FHorizontalExtent = std::max(0, static_cast<int>(M.WParam));
      // Setting the position to itself clamps it against the new extent, which may have become
      // smaller. The extent must be stored before this.
      SetHorzPos(FHorzPos);
      Invalidate();
      return;
    case WM_HSCROLL: {
      if (FColumns > 0) {
        // One step is a full column of items, so the top index stays at the start of a column.
        const int rows = ColumnLayout().Rows;
        switch (LOWORD(M.WParam)) {
          case SB_LINELEFT: SetTopIndex(FTopIndex - rows); break;
          case SB_LINERIGHT: SetTopIndex(FTopIndex + rows); break;
          case SB_PAGELEFT: SetTopIndex(FTopIndex - rows * FColumns); break;
          case SB_PAGERIGHT: SetTopIndex(FTopIndex + rows * FColumns); break;
          case SB_THUMBPOSITION:
          // The thumb position counts columns, as HorzBarState sets it up; times the rows it is
          // the first item of that column.
          case SB_THUMBTRACK: SetTopIndex(HIWORD(M.WParam) * rows); break;
          case SB_LEFT: SetTopIndex(0); break;
          case SB_RIGHT: SetTopIndex(GetCount()); break;
          default: break;
        }
        return;
      }
      const int page = std::max(1, ListRect().Width());
      switch (LOWORD(M.WParam)) {
        case SB_LINELEFT: SetHorzPos(FHorzPos - 8); break;
        case SB_LINERIGHT: SetHorzPos(FHorzPos + 8); break;
        case SB_PAGELEFT: SetHorzPos(FHorzPos - page); break;
        case SB_PAGERIGHT: SetHorzPos(FHorzPos + page); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: SetHorzPos(HIWORD(M.WParam)); break;
        case SB_LEFT: SetHorzPos(0); break;
        // Beyond the last possible position on purpose of the command; SetHorzPos brings it back
        // to the right end.
        case SB_RIGHT: SetHorzPos(FHorizontalExtent); break;
        default: break;
      }
      return;
    }
    case LB_GETHORIZONTALEXTENT: M.Result = FHorizontalExtent; return;
    case LB_ITEMFROMPOINT: {
      const int index = ItemAtPos(TPoint{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)}, true);
      // The high word says whether the point is outside the items.
      M.Result = index >= 0 ? index : MAKELONG(static_cast<WORD>(std::max(0, GetCount() - 1)), 1);
      return;
    }
    case WM_VSCROLL: {
      // One item less than a full page, as in KeyDown, so a line stays in view.
      const int page = std::max(1, VisibleCount() - 1);
      switch (LOWORD(M.WParam)) {
        case SB_LINEUP: SetTopIndex(FTopIndex - 1); break;
        case SB_LINEDOWN: SetTopIndex(FTopIndex + 1); break;
        case SB_PAGEUP: SetTopIndex(FTopIndex - page); break;
        case SB_PAGEDOWN: SetTopIndex(FTopIndex + page); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: SetTopIndex(HIWORD(M.WParam)); break;
        case SB_TOP: SetTopIndex(0); break;
        // The count is past the last possible top; SetTopIndex reduces it to the one that fills
        // the box.
        case SB_BOTTOM: SetTopIndex(GetCount()); break;
        default: break;
      }
      return;
    }
    default: TCustomControl::Dispatch(M); return;
  }
}
