// The header-list combo and its drop-down list.
#include "klx/edits/KLXHeaderListComboBox.h"

#include <algorithm>

#include "klx/controls/KLXBevel.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/win/WinUser.h"

// Couples an edit to a multi-column list: a line is chosen in the list and its text, or one column
// of it, is written into the edit. The list box held in FControl owns the items, sections and
// delimiter, and the combo's accessors read them through it. The current line lives there too, so
// SetItemIndex and the mouse first move the list's index and DoDropDownAccept then copies text and
// index back to the combo. Opening stores the old text in FOld, which a cancel restores.
ORV_COMPONENT_IMPL(TKLXListBoxHack, TKLXListBox)
ORV_COMPONENT_IMPL_PUBLISHED(TKLXHeaderListComboBox, TKLXCustomExtCombo) {
  using C = TKLXHeaderListComboBox;
  // The values given here for DisplayColumn, DropDownCount and ItemIndex match the field
  // initialisers in the class; change them together.
  p.Object("Items", &C::GetItems, &C::SetItems)
      .Object("HeaderSections", &C::GetHeaderSections, &C::SetHeaderSections)
      .Ord("Delimiter", &C::GetDelimiter, &C::SetDelimiter, u';')
      .Int("DisplayColumn", &C::GetDisplayColumn, &C::SetDisplayColumn, -1)
      .Int("DropDownCount", &C::GetDropDownCount, &C::SetDropDownCount, 8)
      .Int("DropDownWidth", &C::GetDropDownWidth, &C::SetDropDownWidth, 0)
      .Int("ItemIndex", &C::GetItemIndex, &C::SetItemIndex, 0)
      .Bool("ReadOnly", &C::GetReadOnly, &C::SetReadOnly, false)
      .Enum("Style", &C::GetStyle, &C::SetStyle, csDropDown)
      .Str("Text", &C::GetText, &C::SetText);
}
// Form data creates it by its class name.
// Its drop-down list class is registered as well.
ORV_UNIT(TKLXHeaderListComboBoxClass, UnitLevel::KlxEdits, 5,
         [] { RegisterClasses({TKLXHeaderListComboBox::StaticClass(), TKLXListBoxHack::StaticClass()}); },
         [] {
           UnRegisterClass(TKLXListBoxHack::StaticClass());
           UnRegisterClass(TKLXHeaderListComboBox::StaticClass());
         });

// ---------------------------------------------------------------- the list

TKLXListBoxHack::TKLXListBoxHack(TComponent* AOwner) : TKLXListBox(AOwner) {
  FControlStyle.Include(csNoDesignVisible);
  // The base made the inner list in its constructor.
  FInnerProc = FListBox->GetWindowProc();
  // The old procedure has to be saved before this replacement, or InnerListProc would end up
  // passing messages to itself.
  FListBox->SetWindowProc([this](TMessage& M) { InnerListProc(M); });
}

// The line under the pointer becomes the current one without a click. A point on no line gives a
// negative index, which clears the choice.
void TKLXListBoxHack::ListMouseMove(TShiftState, int X, int Y) { SetItemIndex(ItemAtPos(TPoint{X, Y}, true)); }

void TKLXListBoxHack::InnerListProc(TMessage& Message) {
  if (Message.Msg == WM_LBUTTONDOWN) {
    // The casts to short keep the sign of the coordinates: a low word of 0xFFFF becomes -1, not
    // 65535.
    const TPoint p{static_cast<short>(LOWORD(Message.LParam)), static_cast<short>(HIWORD(Message.LParam))};
    const int index = ItemAtPos(p, true);
    if (index >= 0) {
      SetItemIndex(index);
      auto* combo = dynamic_cast<TKLXHeaderListComboBox*>(GetParent());
      if (!combo) throw EInvalidCast(u"Ungültige Typumwandlung");
      // Close(true) accepts the line set just above. The return keeps the press from the inner
      // list's own handling; presses beside the lines still reach it.
      combo->Close(true);
      return;
    }
  }
  if (FInnerProc) FInnerProc(Message);
}

// ---------------------------------------------------------------- the combo

TKLXHeaderListComboBox::TKLXHeaderListComboBox(TComponent* AOwner) : TKLXCustomExtCombo(AOwner) {
  // Has to come first: the next line and the item accessors use FControl without a null check.
  CreateDropDown();
  if (ComponentState().Contains(csDesigning)) FControl->SetWidth(0);
}

TKLXHeaderListComboBox::~TKLXHeaderListComboBox() = default;

// The unchecked cast holds because CreateControl puts a TKLXListBoxHack into FControl. A different
// control there would break the accessors below.
TKLXListBox* TKLXHeaderListComboBox::ListBox() const { return static_cast<TKLXListBox*>(FControl); }
TStrings* TKLXHeaderListComboBox::GetItems() const { return ListBox()->GetItems(); }
void TKLXHeaderListComboBox::SetItems(TStrings* Value) { GetItems()->Assign(Value); }
THeaderSections* TKLXHeaderListComboBox::GetHeaderSections() const { return ListBox()->GetHeaderSections(); }
void TKLXHeaderListComboBox::SetHeaderSections(THeaderSections* Value) { ListBox()->GetHeaderSections()->Assign(Value); }
Char TKLXHeaderListComboBox::GetDelimiter() const { return ListBox()->GetDelimiter(); }
void TKLXHeaderListComboBox::SetDelimiter(Char Value) { ListBox()->SetDelimiter(Value); }

void TKLXHeaderListComboBox::CreateControl() { FControl = new TKLXListBoxHack(this); }

void TKLXHeaderListComboBox::Init() { SetMaskType(meNone); }

void TKLXHeaderListComboBox::Loaded() {
  TKLXCustomExtCombo::Loaded();
  // The index is checked here because the number of lines is final only after loading. With the
  // initial FItemIndex of 0, a filled list puts its first line into the edit; an empty one leaves
  // the text alone.
  if (FItemIndex >= 0 && FItemIndex < GetItems()->GetCount()) SetText(GetItems()->Get(FItemIndex));
  Init();
}

void TKLXHeaderListComboBox::Clear() {
  ListBox()->SetItemIndex(-1);
  GetItems()->Clear();
  TKLXCustomExtCombo::Clear();
}

void TKLXHeaderListComboBox::SetDisplayColumn(int Value) {
  // Accepting again rebuilds the text from the list's current line with the new column. With no
  // current line the text stays.
  FDisplayColumn = Value;
  DoDropDownAccept();
}

void TKLXHeaderListComboBox::SetItemIndex(int Value) {
  // -1 is accepted and means no line; other values outside the list are ignored.
  if (Value < -1 || Value >= GetItems()->GetCount()) return;
  FItemIndex = Value;
  // The list's index must be set before DoDropDownAccept, which reads the line from the list and
  // not from FItemIndex.
  ListBox()->SetItemIndex(Value);
  if (Value < 0) {
    // No line: the text goes with it.
    SetText(String());
    CheckModified();
    return;
  }
  DoDropDownAccept();
}

String TKLXHeaderListComboBox::LineText(int Index) {
  // A negative DisplayColumn gives the whole line, delimiters included.
  return FDisplayColumn < 0 ? GetItems()->Get(Index) : ListBox()->ItemPart(Index, FDisplayColumn);
}

void TKLXHeaderListComboBox::UpdateControl() {
  const int count = GetItems()->GetCount();
  // With a limit of 8, 3 items give a height of 4 lines, while 8 or 20 items give 8. At an item
  // height of 16 and a bevel extent of 1, 3 items make 4 * 16 + 2 + 3 = 69 pixels.
  const int lines = count < FDropDownCount ? count + 1 : FDropDownCount;
  const int height = lines * ListBox()->GetItemHeight() + 2 * ListBox()->GetBevel()->GetBevelExtend() + 3;
  const int width = FDropDownWidth > 0 && count > 0 ? FDropDownWidth : GetWidth();
  FControl->SetBounds(FControl->GetLeft(), FControl->GetTop(), width, height);
}

void TKLXHeaderListComboBox::DoBeforeDropDown() {
  FOld = GetText();
  TKLXCustomExtCombo::DoBeforeDropDown();
}

void TKLXHeaderListComboBox::DoAfterDropDown() {
  SelectAll();
  const String text = GetText();
  int found = -1;
  // Looks for the edit's text among the lines, ignoring case; the first match wins. Without a
  // match the -1 clears the list's choice.
  for (int i = 0; i < GetItems()->GetCount() && found < 0; ++i)
    if (SameText(GetItems()->Get(i), text)) found = i;
  ListBox()->SetItemIndex(found);
}

void TKLXHeaderListComboBox::DoDropDownAccept() {
  const int index = ListBox()->GetItemIndex();
  if (index < 0) {
    // Nothing chosen: the typed text stays.
    CheckModified();
    return;
  }
  SetText(LineText(index));
  FItemIndex = index;
  TKLXCustomExtCombo::DoDropDownAccept();
}

void TKLXHeaderListComboBox::DoDropDownCancel() {
  // Undoes what was written to the edit since DoBeforeDropDown saved its text.
  SetText(FOld);
  TKLXCustomExtCombo::DoDropDownCancel();
}

void TKLXHeaderListComboBox::SelectNext() { StepListChoice(ListBox(), GetItems()->GetCount(), 1); }

void TKLXHeaderListComboBox::SelectPrior() { StepListChoice(ListBox(), GetItems()->GetCount(), -1); }

bool TKLXHeaderListComboBox::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  return ListMouseWheel(Shift, WheelDelta, MousePos);
}

void TKLXHeaderListComboBox::EditMouseDown(TMessage& Message) { ListEditMouseDown(Message); }

void TKLXHeaderListComboBox::AdjustTextRect() { ListAdjustTextRect(); }

void TKLXHeaderListComboBox::DoThemeChanged() {
  TKLXCustomExtCombo::DoThemeChanged();
  // The check on FControl covers a theme change that arrives before the list exists.
  if (FControl && GetVisible()) ListBox()->SetThemeMode(GetThemeMode());
}

void TKLXHeaderListComboBox::Dispatch(TMessage& Message) {
  // The arrow keys step on release and while the list is open. The message still goes on to the
  // base afterwards.
  if (Message.Msg == WM_KEYUP && FDroppedDown) {
    if (Message.WParam == VK_UP) SelectPrior();
    if (Message.WParam == VK_DOWN) SelectNext();
  }
  TKLXCustomExtCombo::Dispatch(Message);
}
