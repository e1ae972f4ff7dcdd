// TCustomComboBox: an edit field (csDropDown) or a fixed text (csDropDownList)
// with a button that opens the item list in a popup window below it.
#include <algorithm>

#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/PopupListBox.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StdCtrlsScrollBar.h"

using namespace orv::detail;

namespace {
// The sunken edge that Paint draws takes this much on each side. ButtonRect and FieldRect stay
// inside it, and the popup's height adds it twice.
constexpr int kBorderWidth = 2;
constexpr int kTextIndent = 2;
}  // namespace

// The drop-down list: a list box in a popup window that never takes the focus;
// the combo box keeps the keyboard and moves the list's selection itself.
class TComboListWindow : public TPopupListBox {
 public:
  // The list gets no owner, so nothing but the combo's destructor deletes it.
  explicit TComboListWindow(TCustomComboBox* Combo) : TPopupListBox(nullptr, u"TComboListWindow"), FCombo(Combo) {}

 protected:
  // A selection that moves inside the popup tells the combo nothing. A choice reaches it through
  // MouseUp below or through Return in the combo's KeyDown.
  void SelectionChangedByUser() override {}
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override {
    // Read before the inherited call, which may reset the flag: letting go of the scroll thumb
    // must not choose the item that happens to lie under the mouse.
    const bool onBar = FDraggingThumb;
    TCustomListBox::MouseUp(Button, Shift, X, Y);
    const int index = ItemAtPos(TPoint{X, Y}, true);
    if (Button == mbLeft && !onBar && index >= 0) {
      // Closing first means that OnCloseUp runs before OnSelect and OnChange, the same order as
      // for Return in KeyDown.
      FCombo->SetDroppedDown(false);
      FCombo->SelectByUser(index);
    }
  }

 private:
  TCustomComboBox* FCombo;
};

ORV_COMPONENT_IMPL_PUBLISHED(TCustomComboBox, TCustomControl) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TCustomComboBox::GetParentColor, &TCustomComboBox::SetParentColor, false);
  p.Enum("Style", &TCustomComboBox::GetStyle, &TCustomComboBox::SetStyle, csDropDown);
  p.Object("Items", &TCustomComboBox::GetItems, &TCustomComboBox::SetItems);
  // SetItemIndex turns an index the list does not hold into -1, so Items has to be filled before
  // ItemIndex is set.
  p.Int("ItemIndex", &TCustomComboBox::GetItemIndex, &TCustomComboBox::SetItemIndex, -1);
  p.Str("Caption", &TCustomComboBox::GetText, &TCustomComboBox::SetText).Stored(false);
  p.Str("Text", &TCustomComboBox::GetText, &TCustomComboBox::SetText);
  p.Int("DropDownCount", &TCustomComboBox::GetDropDownCount, &TCustomComboBox::SetDropDownCount, 8);
  p.Bool("Sorted", &TCustomComboBox::GetSorted, &TCustomComboBox::SetSorted, false);
  p.Int("MaxLength", &TCustomComboBox::GetMaxLength, &TCustomComboBox::SetMaxLength, 0);
  p.Bool("TabStop", &TCustomComboBox::GetTabStop, &TCustomComboBox::SetTabStop, true);
  p.Event("OnChange", &TCustomComboBox::OnChange);
  p.Event("OnSelect", &TCustomComboBox::OnSelect);
  p.Event("OnDropDown", &TCustomComboBox::OnDropDown);
  p.Event("OnCloseUp", &TCustomComboBox::OnCloseUp);
  p.Event("OnEnter", &TCustomComboBox::OnEnter);
  p.Event("OnExit", &TCustomComboBox::OnExit);
}
ORV_COMPONENT_IMPL(TComboBox, TCustomComboBox)

TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight};
  FWidth = 145;
  FHeight = 21;
  FTabStop = true;
  FParentColor = false;
  FColor = clWindow;
  // FColor was set directly, so the brush has to be brought into line by hand.
  FBrush->SetColor(FColor);
  auto* list = new TStringList;
  // Changes to the items, from code or from a message, come back through this handler, which keeps
  // the index and an open popup in step.
  list->OnChange = [this](TObject*) { ItemsChanged(); };
  FItems.reset(list);
  FList = CreateComponent<TComboListWindow>(this);
  // SetStyle has no early return for an equal value, so this call creates the inner edit even if
  // FStyle already holds csDropDown.
  SetStyle(csDropDown);
}

TCustomComboBox::~TCustomComboBox() {
  delete FList;
  FList = nullptr;
}

// Callers get the list only while it is open; with the popup closed the answer is null, although
// FList exists.
TCustomListBox* TCustomComboBox::GetListControl() const { return FDroppedDown ? FList : nullptr; }

void TCustomComboBox::SetItems(TStrings* Value) { FItems->Assign(Value); }

void TCustomComboBox::ItemsChanged() {
  // Example: with item 4 current, a list that shrinks to four items (0 to 3) leaves no current
  // item. The text stays as it was.
  if (FItemIndex >= FItems->GetCount()) FItemIndex = -1;
  // The popup holds a copy of the items. While it is closed the copy may be out of date, because
  // SetDroppedDown fills it at each opening.
  if (FDroppedDown) FList->GetItems()->Assign(FItems.get());
  Invalidate();
}

void TCustomComboBox::SetSorted(bool Value) {
  FSorted = Value;
  // Sorting moves the items, so the current one is remembered by its text and looked up again
  // afterwards. Among equal texts the index may then be that of another one.
  const String current = FItemIndex >= 0 ? FItems->Get(FItemIndex) : String();
  static_cast<TStringList*>(FItems.get())->SetSorted(Value);
  if (FItemIndex >= 0) FItemIndex = FItems->IndexOf(current);
}

// The style decides whether FEdit exists, and the other methods test FEdit rather than FStyle to
// tell the two kinds apart. Without an edit, Paint draws the text itself.
void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  FStyle = Value;
  const bool wantsEdit = Value == csDropDown || Value == csSimple;
  if (wantsEdit && !FEdit) {
    FEdit = CreateComponent<TEdit>(nullptr);
    FEdit->SetBorderStyle(bsNone);
    FEdit->SetParentColor(true);
    FEdit->SetTabStop(false);
    // Set before OnChange is attached, so that taking over the present text does not count as
    // typing.
    FEdit->SetText(FText);
    FEdit->OnChange = [this](TObject*) {
      // SetItemIndex and CMTextChanged set FSyncing while they write to the edit. Without this
      // test their own write would come back as typed text and raise the combo's OnChange.
      if (FSyncing) return;
      // Typed text: the combo's text follows, the item that matches exactly is chosen.
      FText = FEdit->GetText();
      // Gives -1 for a text that is not in the list, so free text leaves no current item.
      FItemIndex = FItems->IndexOf(FText);
      Change();
    };
    // The combo sees the edit's keys first. When its KeyDown sets Key to 0, TCustomEdit::KeyDown
    // leaves the key alone; otherwise the edit acts on it.
    FEdit->OnKeyDown = [this](TObject*, WORD& Key, TShiftState Shift) {
      KeyDown(Key, Shift);
    };
    FEdit->SetParent(this);
    LayoutEdit();
  } else if (!wantsEdit && FEdit) {
    // Nothing typed is lost with the edit, as its OnChange has already copied each text into
    // FText.
    delete FEdit;
    FEdit = nullptr;
  }
  Invalidate();
}

// The limit lives in the edit alone: without an edit it reads as 0, and setting it has no effect.
// The selection properties below work the same way.
int TCustomComboBox::GetMaxLength() const { return FEdit ? FEdit->GetMaxLength() : 0; }
void TCustomComboBox::SetMaxLength(int Value) {
  if (FEdit) FEdit->SetMaxLength(Value);
}

int TCustomComboBox::GetSelStart() { return FEdit ? FEdit->GetSelStart() : 0; }
void TCustomComboBox::SetSelStart(int Value) {
  if (FEdit) FEdit->SetSelStart(Value);
}
int TCustomComboBox::GetSelLength() { return FEdit ? FEdit->GetSelLength() : 0; }
void TCustomComboBox::SetSelLength(int Value) {
  if (FEdit) FEdit->SetSelLength(Value);
}
void TCustomComboBox::SelectAll() {
  if (FEdit) FEdit->SelectAll();
}

void TCustomComboBox::Clear() {
  FItems->Clear();
  // Emptying the list resets no more than the index (see ItemsChanged), so the text is cleared
  // separately.
  SetText(String());
}

void TCustomComboBox::SetItemIndex(int Value) {
  // With three items, 3 and -2 both become -1, which also empties the text.
  if (Value < -1 || Value >= FItems->GetCount()) Value = -1;
  FItemIndex = Value;
  const String text = Value >= 0 ? FItems->Get(Value) : String();
  // The text is written to FText and the edit directly and no event is raised here; SelectByUser
  // adds the events when the user made the choice.
  FSyncing = true;
  FText = text;
  if (FEdit) FEdit->SetText(text);
  FSyncing = false;
  if (FDroppedDown) FList->SetItemIndex(Value);
  Invalidate();
}

void TCustomComboBox::CMTextChanged(TMessage& M) {
  TCustomControl::CMTextChanged(M);
  // Text set in code: the edit shows it, an item with that text becomes the current one.
  FSyncing = true;
  // An equal text is not written again, so the edit keeps its caret and selection.
  if (FEdit && FEdit->GetText() != FText) FEdit->SetText(FText);
  FSyncing = false;
  const int index = FItems->IndexOf(FText);
  // A drop-down list accepts no text outside its items. With the items A and B and B current,
  // setting C puts B back and leaves the index alone; with no current item the text becomes empty.
  // An empty text is let through.
  if (FStyle == csDropDownList && index < 0 && !FText.empty()) {
    FText = FItemIndex >= 0 ? FItems->Get(FItemIndex) : String();
    return;
  }
  FItemIndex = index;
}

void TCustomComboBox::CMEnabledChanged(TMessage& M) {
  TCustomControl::CMEnabledChanged(M);
  if (FEdit) FEdit->SetEnabled(FEnabled);
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}
void TCustomComboBox::Select() {
  if (OnSelect) OnSelect(this);
}
void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}
void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::SelectByUser(int Index) {
  if (Index < 0 || Index >= FItems->GetCount()) return;
  // Worked out before SetItemIndex overwrites both values. The text counts too: an item replaced
  // in the list keeps its index while the combo still shows the old text.
  const bool changed = Index != FItemIndex || GetText() != FItems->Get(Index);
  SetItemIndex(Index);
  if (FEdit) FEdit->SelectAll();
  // OnSelect follows each choice, even of the item already shown; OnChange needs a real change.
  Select();
  if (changed) Change();
}

// ---- geometry

TRect TCustomComboBox::ButtonRect() {
  // For a client area 145 wide and a scroll bar size of 17 the button runs from 126 to 143. In a
  // very narrow control the left side stops at the frame.
  const TRect c = GetClientRect();
  return TRect{std::max(static_cast<LONG>(kBorderWidth), static_cast<LONG>(c.right - kBorderWidth - ScrollBarSize())),
               kBorderWidth, c.right - kBorderWidth, c.bottom - kBorderWidth};
}

TRect TCustomComboBox::FieldRect() {
  const TRect c = GetClientRect();
  return TRect{kBorderWidth, kBorderWidth, ButtonRect().left, c.bottom - kBorderWidth};
}

void TCustomComboBox::LayoutEdit() {
  if (!FEdit) return;
  // The edit lies one pixel inside the field. A client area of 145 by 21 with a 126 button edge
  // gives a field from (2, 2) to (126, 19) and an edit of 122 by 15 at (3, 3). The sizes never go
  // below 0.
  const TRect f = FieldRect();
  FEdit->SetBounds(f.left + 1, f.top + 1, std::max(0, static_cast<int>(f.Width()) - 2),
                   std::max(0, static_cast<int>(f.Height()) - 2));
}

void TCustomComboBox::WMSize(TMessage& M) {
  TCustomControl::WMSize(M);
  LayoutEdit();
}

// ---- drop-down

void TCustomComboBox::SetDroppedDown(bool Value) {
  if (FDroppedDown == Value) return;
  if (Value) {
    // OnDropDown runs before the items are copied and counted, so a handler can still fill the
    // list at this point.
    DropDown();
    FList->GetItems()->Assign(FItems.get());
    FList->SetFont(GetFont());
    // Twenty items with a DropDownCount of 8 give 8 rows, three items give 3, and an empty list
    // still shows one row.
    const int rows = std::clamp(FItems->GetCount(), 1, std::max(1, FDropDownCount));
    // The popup is placed in screen coordinates, directly below the combo's lower edge.
    const TPoint origin = ClientToScreen(TPoint{0, FHeight});
    FList->SetBounds(origin.x, origin.y, FWidth, rows * FList->GetItemHeight() + 2 * kBorderWidth + 2);
    FList->SetItemIndex(FItemIndex);
    FList->HandleNeeded();
    // Shown without activation, because losing the focus would run WMKillFocus, which closes the
    // list again.
    ShowWindow(FList->GetHandle(), SW_SHOWNOACTIVATE);
    FDroppedDown = true;
  } else {
    // Cleared before the window is hidden and OnCloseUp runs, so a nested call to close returns at
    // once and the handler sees a closed list.
    FDroppedDown = false;
    if (FList->HandleAllocated()) ShowWindow(FList->GetHandle(), SW_HIDE);
    CloseUp();
  }
  Invalidate();
}

// ---- painting

void TCustomComboBox::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  TRect client = GetClientRect();
  // background
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(FEnabled ? FColor : clBtnFace);
  canvas->FillRect(client);
  // frame
  DrawEdge(dc, &client, EDGE_SUNKEN, BF_RECT);
  // button with its arrow
  RECT button = ButtonRect();
  DrawFrameControl(dc, &button, DFC_SCROLL,
                   DFCS_SCROLLCOMBOBOX | (FDroppedDown ? UINT{DFCS_PUSHED} : 0u) | (FEnabled ? 0u : UINT{DFCS_INACTIVE}));
  // the fixed text of a drop-down list, highlighted while focused
  if (!FEdit) {
    TRect field = FieldRect();
    field.left += 1;
    field.top += 1;
    field.right -= 1;
    field.bottom -= 1;
    // While the list is open the highlight is shown there, not in the field.
    const bool focused = Focused() && !FDroppedDown;
    canvas->GetBrush()->SetColor(focused ? clHighlight : (FEnabled ? FColor : clBtnFace));
    canvas->FillRect(field);
    canvas->SetFont(GetFont());
    canvas->GetFont()->SetColor(focused ? clHighlightText : ControlTextColor(this));
    canvas->GetBrush()->SetStyle(bsClear);
    const String text = GetText();
    RECT tr{field.left + kTextIndent, field.top, field.right, field.bottom};
    // The handle asked anew selects the font just set; the one taken at the
    // start still holds the canvas's earlier font.
    DrawText(canvas->GetHandle(), text.c_str(), static_cast<int>(text.size()), &tr,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // focus
    if (focused) {
      canvas->GetBrush()->SetStyle(bsSolid);
      canvas->DrawFocusRect(field);
    }
  }
}

// ---- input

void TCustomComboBox::KeyDown(WORD& Key, TShiftState Shift) {
  // These keys go back before the inherited KeyDown, with Key unchanged. The keys named here work
  // on the list even while the edit has the focus.
  if (FEdit && Key != 0 && FEdit->Focused() && Key != VK_UP && Key != VK_DOWN && Key != VK_F4 &&
      Key != VK_RETURN && Key != VK_ESCAPE && Key != VK_PRIOR && Key != VK_NEXT)
    return;  // the edit handles its own keys
  TCustomControl::KeyDown(Key, Shift);
  const int count = FItems->GetCount();
  // In an open list the move changes just the popup's selection, and Return makes it the choice.
  // In a closed one it is a choice straight away, with its events.
  auto moveTo = [&](int index) {
    index = std::clamp(index, 0, count - 1);
    if (count == 0) return;
    if (FDroppedDown) {
      FList->SetItemIndex(index);
    } else if (index != FItemIndex) {
      SelectByUser(index);
    }
  };
  const int current = FDroppedDown ? FList->GetItemIndex() : FItemIndex;
  switch (Key) {
    case VK_F4: SetDroppedDown(!FDroppedDown); break;
    case VK_UP:
    case VK_DOWN:
      if (Shift.Contains(ssAlt)) SetDroppedDown(!FDroppedDown);
      else moveTo(current < 0 ? 0 : current + (Key == VK_DOWN ? 1 : -1));
      break;
    // A page is one row less than the list shows. With a DropDownCount of 8, Page Up goes from 10
    // to 3 and Page Down from 10 to 17, held within the list.
    case VK_PRIOR: moveTo(current - std::max(1, FDropDownCount - 1)); break;
    case VK_NEXT: moveTo(current + std::max(1, FDropDownCount - 1)); break;
    case VK_HOME:
      // Home and End belong to the caret when there is an edit, so Key keeps its value.
      if (FEdit) return;
      moveTo(0);
      break;
    case VK_END:
      if (FEdit) return;
      moveTo(count - 1);
      break;
    case VK_RETURN:
    case VK_ESCAPE:
      // With the list closed, Return and Escape are not used up, and Key stays for whoever handles
      // it next.
      if (!FDroppedDown) return;
      {
        const int chosen = FList->GetItemIndex();
        SetDroppedDown(false);
        // Escape needs no undoing: moving in the open list never touched FItemIndex.
        if (Key == VK_RETURN && chosen >= 0) SelectByUser(chosen);
      }
      break;
    default: return;
  }
  // Marks the key as used. The branches that return earlier leave it to others.
  Key = 0;
}

void TCustomComboBox::KeyPress(Char& Key) {
  TCustomControl::KeyPress(Key);
  if (FEdit || Key < u' ') return;
  // In a drop-down list a letter chooses the next item that starts with it.
  const int count = FItems->GetCount();
  const String letter = AnsiUpperCase(String(1, Key));
  for (int step = 1; step <= count; ++step) {
    // The search starts after the current item and wraps round to it last: from item 2 of four it
    // tries 3, 0, 1, 2. With none current it starts at 0.
    const int i = (std::max(FItemIndex, -1) + step) % count;
    const String item = FItems->Get(i);
    if (!item.empty() && AnsiUpperCase(item.substr(0, 1)) == letter) {
      SelectByUser(i);
      break;
    }
  }
  Key = 0;
}

void TCustomComboBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    if (CanFocus()) {
      if (FEdit) FEdit->SetFocus();
      else SetFocus();
    }
    const TRect b = ButtonRect();
    const bool onButton = X >= b.left && X < b.right && Y >= b.top && Y < b.bottom;
    // With an edit just the button opens and closes the list; a fixed text does so wherever it is
    // clicked.
    if (onButton || !FEdit) SetDroppedDown(!FDroppedDown);
    FControlState.Exclude(csClicked);
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomComboBox::WMSetFocus(TMessage& M) {
  TCustomControl::WMSetFocus(M);
  // The edit of a drop-down combo takes the keyboard.
  if (FEdit && FEdit->CanFocus()) {
    // This sends the combo a WM_KILLFOCUS that names the edit, which WMKillFocus recognises and
    // does not take as leaving.
    FEdit->SetFocus();
    FEdit->SelectAll();
  }
  Invalidate();
}

void TCustomComboBox::WMKillFocus(TMessage& M) {
  TCustomControl::WMKillFocus(M);
  // For WM_KILLFOCUS, WParam is the window that gets the focus. A move to the combo's own edit
  // leaves the list as it is.
  const HWND next = reinterpret_cast<HWND>(M.WParam);
  if (!(FEdit && FEdit->HandleAllocated() && next == FEdit->GetHandle())) SetDroppedDown(false);
  Invalidate();
}

void TCustomComboBox::Dispatch(TMessage& M) {
  auto answer = [&](TItemMessage kind) { M.Result = AnswerItemMessage(FItems.get(), kind, M.WParam, M.LParam); };
  switch (M.Msg) {
    case WM_GETDLGCODE: M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case CB_ADDSTRING: answer(TItemMessage::Add); return;
    case CB_INSERTSTRING: answer(TItemMessage::Insert); return;
    case CB_DELETESTRING: answer(TItemMessage::Delete); return;
    case CB_RESETCONTENT: FItems->Clear(); return;
    case CB_GETCOUNT: answer(TItemMessage::Count); return;
    case CB_GETCURSEL: M.Result = FItemIndex; return;
    case CB_SETCURSEL: {
      // The cast through a signed type keeps -1 as -1. It clears the selection and, like any index
      // out of range, answers CB_ERR.
      const int index = static_cast<int>(static_cast<std::intptr_t>(M.WParam));
      SetItemIndex(index);
      M.Result = index >= 0 && index < FItems->GetCount() ? index : CB_ERR;
      return;
    }
    case CB_GETLBTEXT: answer(TItemMessage::GetText); return;
    case CB_GETLBTEXTLEN: answer(TItemMessage::GetTextLen); return;
    case CB_FINDSTRING: answer(TItemMessage::Find); return;
    case CB_FINDSTRINGEXACT: answer(TItemMessage::FindExact); return;
    case CB_SELECTSTRING:
      answer(TItemMessage::Find);
      if (M.Result != CB_ERR) SetItemIndex(static_cast<int>(M.Result));
      return;
    case CB_SHOWDROPDOWN: SetDroppedDown(M.WParam != 0); M.Result = 1; return;
    case CB_GETDROPPEDSTATE: M.Result = FDroppedDown ? 1 : 0; return;
    case CB_LIMITTEXT: SetMaxLength(static_cast<int>(M.WParam)); M.Result = 1; return;
    case CB_GETEDITSEL:
      if (FEdit) M.Result = FEdit->Perform(EM_GETSEL, M.WParam, M.LParam);
      return;
    case CB_SETEDITSEL:
      if (!FEdit) {
        M.Result = CB_ERR;
        return;
      }
      // Both halves are read as signed, so 0xFFFF becomes -1: as the start it removes the
      // selection, as the end it means the end of the text. 0 and -1 select everything.
      FEdit->Perform(EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(static_cast<std::uintptr_t>(M.LParam)))),
                     static_cast<short>(HIWORD(static_cast<std::uintptr_t>(M.LParam))));
      M.Result = 1;
      return;
    default: TCustomControl::Dispatch(M); return;
  }
}
