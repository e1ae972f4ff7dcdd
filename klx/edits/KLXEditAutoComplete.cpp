// In-place completion and the pop-up list of the KLX edits.
#include "klx/edits/KLXEditAutoComplete.h"

#include <algorithm>
#include <memory>

#include "klx/core/KLXCont.h"
#include "klx/edits/KLXBaseEdit.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/PopupListBox.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

// Completes typed text from one list of a string list container and offers the matches in a pop-up
// below the edit. AutoCompleteText calls CompleteText, which finds the in-place completion and, in
// pop-up mode, passes through ShowMatches to CreatePopup. CreatePopup replaces the edit's window
// procedure with EditWndProc, which then steers the pop-up by keys, wheel and loss of focus.
// FHooked, FEdit, FEditControl and FSavedWndProc describe that one hook and are set and cleared
// together. CancelPopup ends it and hides the pop-up, which is kept for the next use.
ORV_ENUM_TYPEINFO(TKLXAutoCompleteMode, u"amText", u"amPopup")
ORV_SET_TYPEINFO(TKLXAutoCompleteModes, TKLXAutoCompleteMode)
ORV_ENUM_TYPEINFO(TKLXAutoCompleteAddOn, u"aaControlExit", u"aaControlReturn")
ORV_SET_TYPEINFO(TKLXAutoCompleteAddOns, TKLXAutoCompleteAddOn)
ORV_COMPONENT_IMPL_PUBLISHED(TKLXEditAutoComplete, TKLXCustomComponent) {
  using A = TKLXEditAutoComplete;
  p.Bool("CaseSensitive", &A::GetCaseSensitive, &A::SetCaseSensitive, true)
      .Bool("Enabled", &A::GetEnabled, &A::SetEnabled, true)
      .Object("StringList", &A::GetStringList, &A::SetStringList)
      .Int("StringListIndex", &A::GetStringListIndex, &A::SetStringListIndex, 0)
      .Set("Mode", &A::GetMode, &A::SetMode, TKLXAutoCompleteModes{})
      .NoDefaultValue()
      .Set("AddUnknownOn", &A::GetAddUnknownOn, &A::SetAddUnknownOn, TKLXAutoCompleteAddOns{})
      .Bool("IsExact", &A::GetIsExact, &A::SetIsExact, false);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXEditAutoCompleteClass, UnitLevel::KlxEdits, 5, [] { RegisterClass(TKLXEditAutoComplete::StaticClass()); },
         [] { UnRegisterClass(TKLXEditAutoComplete::StaticClass()); });

// The pop-up: a list box in a window of its own above everything, never
// activated, so that the edit keeps the keyboard.
class TKLXAutoCompletePopup : public TPopupListBox {
 public:
  explicit TKLXAutoCompletePopup(TComponent* AOwner) : TPopupListBox(AOwner, u"TKLXAutoCompletePopup") {}
};

TKLXEditAutoComplete::TKLXEditAutoComplete(TComponent* AOwner) : TKLXCustomComponent(AOwner) {}

TKLXEditAutoComplete::~TKLXEditAutoComplete() {
  // The hook holds a pointer to this object, so the edit must get its own window procedure back
  // before the object goes. A hook is made after FPopup exists, so the early return in CancelPopup
  // cannot leave one behind.
  CancelPopup();
  delete FPopup;
  FPopup = nullptr;
}

// Reports the pop-up just while it is attached to an edit; a hidden one kept for reuse is not
// given out.
TCustomListBox* TKLXEditAutoComplete::Popup() const { return FEdit ? FPopup : nullptr; }

void TKLXEditAutoComplete::SetStringList(TKLXStringList* Value) {
  if (Value == FStringList) return;
  // The container may go first: its reference is dropped then.
  if (FStringList) FStringList->RemoveFreeNotification(this);
  // The index is not fitted to the new container here; CurrentList checks it on each use.
  FStringList = Value;
  if (FStringList) FStringList->FreeNotification(this);
}

void TKLXEditAutoComplete::SetStringListIndex(int Value) {
  // Form data sets the index before its reference to the container is
  // resolved; the rule is applied once loading has ended.
  if (ComponentState().Contains(csLoading)) {
    FStringListIndex = Value;
    FStringListIndexRead = true;
    return;
  }
  if (!FStringList) return;
  // Limits the index at the upper end: 5 with three lists becomes 2. An empty container gives -1,
  // which CurrentList treats as no list.
  FStringListIndex = std::min(Value, FStringList->GetCount() - 1);
}

void TKLXEditAutoComplete::Loaded() {
  TKLXCustomComponent::Loaded();
  // Only an index the form data gave is applied again: the default one it
  // did not store stays as it is, as it stayed when it was written.
  if (!FStringListIndexRead) return;
  FStringListIndexRead = false;
  const int index = FStringListIndex;
  // Reset first, because SetStringListIndex does nothing without a container; the index is then 0
  // instead of an unchecked number.
  FStringListIndex = 0;
  SetStringListIndex(index);
}

void TKLXEditAutoComplete::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXCustomComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FStringList) FStringList = nullptr;
  if (FEditControl && AComponent == FEditControl) {
    // The edit and its window go: nothing is left to unhook.
    FHooked = false;
    FSavedWndProc = nullptr;
    FEdit = nullptr;
    FEditControl = nullptr;
    if (FPopup) FPopup->SetVisible(false);
  }
}

TStrings* TKLXEditAutoComplete::CurrentList() const {
  if (!FStringList || FStringListIndex < 0 || FStringListIndex >= FStringList->GetCount()) return nullptr;
  auto* item = dynamic_cast<TKLXStringListItem*>(FStringList->GetListItem(FStringListIndex));
  return item ? item->GetItems() : nullptr;
}

bool TKLXEditAutoComplete::Same(const String& a, const String& b) const {
  return FCaseSensitive ? a == b : UpperCase(a) == UpperCase(b);
}

bool TKLXEditAutoComplete::BeginsWith(const String& text, const String& start) const {
  // An empty start matches any text, so both callers make sure that something has been typed.
  if (start.size() > text.size()) return false;
  return Same(text.substr(0, start.size()), start);
}

void TKLXEditAutoComplete::AutoCompleteText(TKLXBaseEdit* anEditControl, const String& aText) {
  if (!FEnabled || !anEditControl) return;
  const String r = CompleteText(anEditControl, aText);
  // An entry that differs from the typed text in case alone is not written into the edit when case
  // is ignored.
  if (Same(r, aText)) return;
  anEditControl->SetText(r);
  // The completed part is left selected so that the next key replaces it. "Ber" completed to
  // "Berlin" puts the position at 4 and selects three characters. SetText has to come first, since
  // the selection refers to the new text.
  anEditControl->SetCurrentChar(static_cast<int>(aText.size()) + 1);
  anEditControl->SetSelLength(static_cast<int>(r.size() - aText.size()));
}

String TKLXEditAutoComplete::CompleteText(TKLXBaseEdit* anEditControl, const String& aText) {
  String result = aText;
  // Kept so that the pop-up can match against it and EditWndProc can put it back when the choice
  // is abandoned.
  FTypedText = aText;
  // An empty text is left empty: completing it would put the first entry
  // back into an edit the user has just cleared.
  if (FMode.Contains(amText) && !aText.empty()) {
    if (TStrings* list = CurrentList()) {
      for (int i = 0; i < list->GetCount(); ++i) {
        const String entry = list->Get(i);
        // The first hit in list order wins. With FIsExact a hit is the typed text itself, at most
        // in another case.
        if (FIsExact ? Same(entry, aText) : BeginsWith(entry, aText)) {
          result = entry;
          break;
        }
      }
    }
  }
  if (FMode.Contains(amPopup)) {
    if (!FTypedText.empty())
      ShowMatches(anEditControl);
    else
      CancelPopup();
  }
  return result;
}

void TKLXEditAutoComplete::ShowMatches(TKLXBaseEdit* edit) {
  // Sorting and deleting happen on a copy, so the container's list keeps its order and entries.
  TStringList matches;
  TStrings* list = FSources.Contains(asStringList) ? CurrentList() : nullptr;
  if (list) matches.Assign(list);
  matches.Sort();
  int first = 0;
  while (first < matches.GetCount() && !BeginsWith(matches.Get(first), FTypedText)) ++first;
  // Sorting has brought the matches together, from first up to but not including last. The tail is
  // deleted before the head, as deleting the head would shift last. Of ten entries with first 3
  // and last 5, entries 5 to 9 go, then three from the front, and two remain.
  int last = first;
  while (last < matches.GetCount() && BeginsWith(matches.Get(last), FTypedText)) ++last;
  while (matches.GetCount() > last) matches.Delete(matches.GetCount() - 1);
  for (int i = 0; i < first; ++i) matches.Delete(0);
  CreatePopup(edit, &matches);
}

void TKLXEditAutoComplete::CreatePopup(TKLXBaseEdit* anEditControl, TStrings* strings) {
  if (!anEditControl || !strings || strings->GetCount() == 0) return;
  // A single match that the edit already shows offers no choice, so the pop-up is closed.
  if (strings->GetCount() == 1 && Same(strings->Get(0), anEditControl->GetText())) {
    CancelPopup();
    return;
  }
  if (!FPopup) FPopup = new TKLXAutoCompletePopup(this);
  // A move to another edit ends the old hook first, which lets the block below hook the new one.
  if (FEdit && FEdit != anEditControl) CancelPopup();
  // Hooked once per attachment: a second time would save EditWndProc's own wrapper as the previous
  // procedure, and the call to it would never end.
  if (!FHooked) {
    FEdit = anEditControl;
    FEditControl = anEditControl;
    FEditControl->FreeNotification(this);
    FSavedWndProc = FEditControl->GetWindowProc();
    FEditControl->SetWindowProc([self = this](TMessage& M) { self->EditWndProc(M); });
    FHooked = true;
  }
  FPopup->OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    PopupMouseUp(Sender, Button, Shift, X, Y);
  };
  FPopup->GetItems()->Assign(strings);
  const int rows = std::min(strings->GetCount(), FPopupRows);
  FPopup->GetCanvas()->SetFont(FPopup->GetFont());
  // With a text height of 16 and eight rows this gives 133 pixels.
  const int height = FPopup->GetCanvas()->TextHeight(strings->Get(0)) * rows + 5;
  // The pop-up is a window of its own, so the edit's lower left corner is converted to screen
  // coordinates.
  const TPoint at = anEditControl->ClientToScreen(TPoint{0, anEditControl->GetHeight()});
  FPopup->SetBounds(at.x, at.y, anEditControl->GetWidth(), height);
  // Shown without activation: taking the focus would send WM_KILLFOCUS to the edit, and
  // EditWndProc would close the pop-up at once.
  SetWindowPos(FPopup->GetHandle(), HWND_TOPMOST, at.x, at.y, anEditControl->GetWidth(), height,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  FPopup->SetVisible(true);
}

void TKLXEditAutoComplete::Unhook() {
  if (!FHooked) return;
  FHooked = false;
  if (FEditControl) {
    FEditControl->SetWindowProc(FSavedWndProc);
    FEditControl->RemoveFreeNotification(this);
  }
  FSavedWndProc = nullptr;
  FEdit = nullptr;
  FEditControl = nullptr;
}

void TKLXEditAutoComplete::CancelPopup() {
  if (!FPopup) return;
  // This clears FEdit, so callers write their text into the edit before they cancel.
  Unhook();
  // Hidden, not freed: CancelPopup runs inside the pop-up's own mouse handling.
  FPopup->SetVisible(false);
  FPopup->GetItems()->Clear();
}

void TKLXEditAutoComplete::TakeText(const String& text) {
  if (!FEdit) return;
  FEdit->SetText(text);
  FEdit->SelectAll();
}

void TKLXEditAutoComplete::Step(int delta) {
  if (!FPopup || !FEdit) return;
  const int count = FPopup->GetItems()->GetCount();
  const int index = FPopup->GetItemIndex();
  // Stops at both ends. With nothing selected the index is -1: a step down selects the first row
  // and a step up does nothing.
  if (delta < 0 && index > 0) FPopup->SetItemIndex(index - 1);
  if (delta > 0 && index < count - 1) FPopup->SetItemIndex(index + 1);
  if (FPopup->GetItemIndex() >= 0) TakeText(FPopup->GetItems()->Get(FPopup->GetItemIndex()));
}

void TKLXEditAutoComplete::EditWndProc(TMessage& Message) {
  // A copy: the edit's own handling comes first and may end the hook.
  const TWndMethod saved = FSavedWndProc;
  if (saved) saved(Message);
  // Messages of an edit being destroyed are its own; its notification follows.
  if (!FHooked || !FEditControl || !FPopup || FEditControl->ComponentState().Contains(csDestroying)) return;
  switch (Message.Msg) {
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
      // Leaving the edit is no choice, so what the user typed replaces any entry that stepping had
      // put there.
      TakeText(FTypedText);
      CancelPopup();
      break;
    case WM_CHAR:
      if (Message.WParam == VK_ESCAPE) {
        TakeText(FTypedText);
        CancelPopup();
      } else if (Message.WParam == VK_RETURN || Message.WParam == u' ') {
        // The edit has already handled the character, so TakeText also overwrites a blank it
        // inserted. Without a selected row the pop-up stays open and the typed text stands.
        const int index = FPopup->GetItemIndex();
        if (index < 0) break;
        const String text = FPopup->GetItems()->Get(index);
        // Edit and text are copied first, because closing the pop-up clears both FEdit and the
        // items.
        TKLXBaseEdit* edit = FEdit;
        TakeText(text);
        if (OnSelect) OnSelect(this, edit, text);
        CancelPopup();
      }
      break;
    case WM_KEYUP:
      if (Message.WParam == VK_UP) Step(-1);
      else if (Message.WParam == VK_DOWN) Step(1);
      break;
    // The high word is signed: 120, a notch away from the user, steps up and -120 steps down.
    case WM_MOUSEWHEEL: Step(static_cast<short>(HIWORD(Message.WParam)) < 1 ? 1 : -1); break;
    default: break;
  }
}

void TKLXEditAutoComplete::PopupMouseUp(TObject*, TMouseButton, TShiftState, int X, int Y) {
  if (!FPopup || !FEdit) return;
  // A release beside the rows gives -1; the edit then keeps its text, which is still reported to
  // OnSelect before the pop-up closes.
  FPopup->SetItemIndex(FPopup->ItemAtPos(TPoint{X, Y}, true));
  TKLXBaseEdit* edit = FEdit;
  if (FPopup->GetItemIndex() >= 0) edit->SetText(FPopup->GetItems()->Get(FPopup->GetItemIndex()));
  edit->SelectAll();
  if (OnSelect) OnSelect(this, edit, edit->GetText());
  CancelPopup();
}

void TKLXEditAutoComplete::Add(TKLXBaseEdit* anEditControl, const String& aText) {
  if (!FEnabled) return;
  // Looks for a duplicate by the same case rule as the matching: with case ignored, "berlin" is
  // not added beside "Berlin".
  if (TStrings* list = CurrentList())
    for (int i = 0; i < list->GetCount(); ++i)
      if (Same(list->Get(i), aText)) return;
  String text = aText;
  bool add = true;
  TKLXAutoCompleteSource addTo = asStringList;
  // The handler may change the text, refuse it through add or name another source; the list below
  // takes it just for asStringList. The duplicate check has already run on the original text.
  if (OnAdd) OnAdd(this, anEditControl, text, add, addTo);
  if (!add || addTo != asStringList) return;
  if (TStrings* list = CurrentList()) list->Add(text);
}
