// The navigator itself and its button list: data source and data link,
// bookmarks, settings spread to the buttons, and the messages it handles.
#include <algorithm>

#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/kfDBNavigator.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/data/DBConsts.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ImgList.h"
#include "platform/win/Messages.h"

namespace {
constexpr char16_t kDataSourceNotAssigned[] = u"Error, DataSource not assigned";
constexpr char16_t kButtonsIndexOutOfRange[] = u"Index of Buttons[] out of range";
constexpr char16_t kVisibleButtonsIndexOutOfRange[] = u"Index of VisibleButtons[] out of range";
constexpr char16_t kOnlyNavButtons[] = u"TkfDBNavigator only accepts controls derived from TkfNavButton";
// Width at creation: the mark of a navigator not laid out yet.
constexpr int kUnlaidWidth = 1;
}  // namespace

// ---- TkfNavButtons

ORV_CLASS_IMPL(TkfNavButtons, TPersistent)

TkfNavButtons::~TkfNavButtons() { delete FDesigner; }

// Both pointers lead to one object: the helper FDialogButtons sends its own QueryInterface back
// here, so a caller holding either interface can ask for the other. A request for IInterface gets
// the IkfCollection pointer whichever side asked. Handing out a pointer counts no reference, so it
// must not be used after the navigator is gone.
long TkfNavButtons::QueryInterface(const TGUID& iid, void** obj) {
  if (iid == IkfKeyflowDialogButtons::IID()) {
    if (obj) *obj = static_cast<IkfKeyflowDialogButtons*>(&FDialogButtons);
    return S_OK;
  }
  if (iid == IkfCollection::IID() || iid == IInterface::IID()) {
    if (obj) *obj = static_cast<IkfCollection*>(this);
    return S_OK;
  }
  if (obj) *obj = nullptr;
  return E_NOINTERFACE;
}

// No separate list is kept: the navigator's child controls are the buttons, and child order is
// button order. Hidden buttons count too.
int TkfNavButtons::GetCount() { return FNavigator->ControlCount(); }

TkfNavButton* TkfNavButtons::GetButton(int Index) {
  if (Index < 0 || Index >= GetCount()) throw EInvalidOperation(kButtonsIndexOutOfRange);
  // The unchecked cast rests on CheckButtonControl, which turns away a child that is not a
  // TkfNavButton.
  return static_cast<TkfNavButton*>(FNavigator->Controls(Index));
}

// In the designer an invisible button still counts as shown, so it keeps its place in the layout
// and can be selected.
bool TkfNavButtons::IsHidden(TkfNavButton* Button) {
  return !Button->GetVisible() && !FNavigator->ComponentState().Contains(csDesigning);
}

std::vector<TkfNavButton*> TkfNavButtons::Visible() {
  std::vector<TkfNavButton*> list;
  for (int i = 0; i < GetCount(); ++i)
    if (!IsHidden(GetButton(i))) list.push_back(GetButton(i));
  return list;
}

int TkfNavButtons::GetVisibleCount() { return static_cast<int>(Visible().size()); }

// Index counts shown buttons only. With buttons 0, 1 and 2 and button 1 hidden,
// GetVisibleButton(1) is button 2, while GetButton(1) is the hidden one.
TkfNavButton* TkfNavButtons::GetVisibleButton(int Index) {
  const std::vector<TkfNavButton*> list = Visible();
  if (Index < 0 || Index >= static_cast<int>(list.size())) throw EInvalidOperation(kVisibleButtonsIndexOutOfRange);
  return list[static_cast<std::size_t>(Index)];
}

// Compares bottom edges, and the first of equals wins: edges at 25, 50 and 50 give the second
// button. Answers nullptr when no button is shown, so a caller must rule that out first, as
// UpdateAutoSize does.
TkfNavButton* TkfNavButtons::GetBottomButton() {
  TkfNavButton* best = nullptr;
  for (TkfNavButton* b : Visible())
    if (!best || b->GetTop() + b->GetHeight() > best->GetTop() + best->GetHeight()) best = b;
  return best;
}

TkfNavButton* TkfNavButtons::GetRightButton() {
  TkfNavButton* best = nullptr;
  for (TkfNavButton* b : Visible())
    if (!best || b->GetLeft() + b->GetWidth() > best->GetLeft() + best->GetWidth()) best = b;
  return best;
}

TkfNavButton* TkfNavButtons::Add(TkfNavButtonStyle AStyle, TComponent* AComponent) {
  TkfNavButton* button = nullptr;
  // While the lock is held, AlignControls and UpdateButtonsPos return at once, so the half-built
  // button is not laid out.
  BeginUpdate();
  try {
    // The navigator's owner also owns the button, while the navigator is only its parent. The
    // owner can be null, and SetDefaultName then gives no name.
    button = new TkfNavButton(FNavigator->GetOwner());
    button->SetNavButtons(this);
    button->SetParent(FNavigator);
    // SetParent has already made the button a child, so GetCount() includes it and the last index
    // is one less.
    button->SetIndex(GetCount() - 1);
    button->SetStyle(AStyle);
    button->UpdateState(usOther);
    button->SetFlat(FNavigator->GetFlat());
    if (kfIsDialogStyle(AStyle)) button->SetDialog(AComponent);
    String hint;
    button->GetHintText(hint);
    // Has to follow SetStyle, because the default name is built from the style.
    if (FNavigator->ComponentState().Contains(csDesigning)) button->SetDefaultName();
    button->UpdateState(usOther);
  } catch (...) {
    // A lock left behind by a failed Add would stop every later layout, as EndUpdate is what
    // brings the count back down.
    EndUpdate();
    throw;
  }
  EndUpdate();
  UpdateButtonsPos();
  // Under a caller's own lock UpdateButtonsPos has just done nothing, and this test sees the
  // button where it was created. IsVisible compares with <, so a button ending exactly at the edge
  // comes here as well: one with its bottom at 25 in a navigator 25 high sets the height to 25
  // again.
  if (!button->IsVisible()) {
    // The new button lies beyond the edge: the navigator or its buttons make room.
    if (FNavigator->GetAutosizeStyle() != asSizeNavigator) {
      // With asSizeNavButtons all shown buttons share the area anew. With asNone the call returns
      // without a change, and the button stays beyond the edge.
      FNavigator->UpdateAutoSize();
    } else if (FNavigator->GetLayout() == nlHorizontal) {
      FNavigator->SetHeight(button->GetTop() + button->GetHeight());
    } else {
      FNavigator->SetWidth(button->GetLeft() + button->GetWidth());
    }
  }
  return button;
}

void TkfNavButtons::CreateDefaultButtons() {
  // The order here is the order on the panel and differs from the enumeration: each page button
  // stands beside its single-step one.
  static constexpr TkfNavButtonStyle kDefaults[] = {
      nbsFirst, nbsPriorPage, nbsPrior,  nbsNext,   nbsNextPage,     nbsLast,         nbsInsert,
      nbsDelete, nbsEdit,     nbsPost,   nbsCancel, nbsRefresh, nbsSaveBookmark, nbsRestoreBookmark,
  };
  // Locks nest by counting, so the layout inside each Add is skipped. EndUpdate only lowers the
  // count and lays nothing out, which leaves that to the caller, as WMPaint does.
  BeginUpdate();
  try {
    for (TkfNavButtonStyle s : kDefaults) Add(s);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkfNavButtons::AddKeyflowDialogs() {
  for (TkfNavButtonStyle s : {nbsFilterDialog, nbsRecordViewDialog, nbsLocateDialog, nbsSearchDialog}) Add(s);
  UpdateButtonsRect();
}

void TkfNavButtons::Clear() {
  // Runs from the end because freeing a button takes it out of the child list. Going upwards, the
  // next button would slide into the freed index and be passed over.
  for (int i = GetCount() - 1; i >= 0; --i) GetButton(i)->Free();
}

// Shows the first button of the style and stops there, while HideStyle hides every button of the
// style.
void TkfNavButtons::ShowStyle(TkfNavButtonStyle Style) {
  for (int i = 0; i < GetCount(); ++i)
    if (GetButton(i)->GetStyle() == Style) {
      GetButton(i)->SetVisible(true);
      return;
    }
  // The style's number serves as the index: a missing nbsPost, number 7, is asked to go to index
  // 7.
  Add(Style)->SetIndex(Style);
}

void TkfNavButtons::HideStyle(TkfNavButtonStyle Style) {
  for (int i = 0; i < GetCount(); ++i)
    if (GetButton(i)->GetStyle() == Style) GetButton(i)->SetVisible(false);
}

void TkfNavButtons::UpdateButtonsState(TkfUpdateCause Cause) {
  for (int i = 0; i < GetCount(); ++i) GetButton(i)->UpdateState(Cause);
}

// ---- TkfDBNavigator

ORV_COMPONENT_IMPL_PUBLISHED(TkfDBNavigator, TkfCustomTransparentPanel) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TkfDBNavigator::GetParentColor, &TkfDBNavigator::SetParentColor, false)
      .Enum("BevelOuter", &TkfDBNavigator::GetBevelOuter, &TkfDBNavigator::SetBevelOuter, bvNone);
  // The defaults repeat the initial values of the fields in the class, such as 10 for FMoveBy and
  // true for FFlat. Change both together.
  p.Bool("DisableThemes", &TkfDBNavigator::GetDisableThemes, &TkfDBNavigator::SetDisableThemes, false)
      .Enum("AutosizeStyle", &TkfDBNavigator::GetAutosizeStyle, &TkfDBNavigator::SetAutosizeStyle, asSizeNavigator)
      // The buttons themselves are the navigator's child controls and are
      // stored as such.
      .Object("Buttons", &TkfDBNavigator::GetButtons, nullptr)
      .Object("DataSource", &TkfDBNavigator::GetDataSource, &TkfDBNavigator::SetDataSource)
      .Bool("Flat", &TkfDBNavigator::GetFlat, &TkfDBNavigator::SetFlat, true)
      .Object("ImageList", &TkfDBNavigator::GetImageList, &TkfDBNavigator::SetImageList)
      .Enum("Layout", &TkfDBNavigator::GetLayout, &TkfDBNavigator::SetLayout, nlHorizontal)
      .Int("MoveBy", &TkfDBNavigator::GetMoveBy, &TkfDBNavigator::SetMoveBy, 10)
      .Set("Options", &TkfDBNavigator::GetOptions, &TkfDBNavigator::SetOptions, TkfNavOptions{noConfirmDelete})
      .Bool("ShowHint", &TkfDBNavigator::GetNavShowHint, &TkfDBNavigator::SetNavShowHint, false)
      .Object("RepeatInterval", &TkfDBNavigator::GetRepeatInterval, &TkfDBNavigator::SetRepeatInterval)
      .Bool("TransparentClearsBackground", &TkfDBNavigator::GetTransparentClearsBackground,
            &TkfDBNavigator::SetTransparentClearsBackground, false);
}
// Form data creates it by its class name.
ORV_UNIT(TkfDBNavigatorClass, UnitLevel::KeyflowCommon, 5, [] { RegisterClass(TkfDBNavigator::StaticClass()); },
         [] { UnRegisterClass(TkfDBNavigator::StaticClass()); });

TkfDBNavigator::TkfDBNavigator(TComponent* AOwner)
    : TkfCustomTransparentPanel(AOwner),
      FButtons(std::make_unique<TkfNavButtons>(this)),
      FDataLink(std::make_unique<TkfNavDataLink>(this)),
      FRepeatInterval(std::make_unique<TkfNavRepeatInterval>()) {
  // Keeps the designer from dropping other controls onto the panel. Controls inserted by code are
  // checked in CheckButtonControl instead.
  FControlStyle.Exclude(csAcceptsControls);
  FControlStyle.Exclude(csSetCaption);
  // WMPaint tests for this width when it makes the default buttons: at 1 the navigator is sized to
  // one row of them, while any other width is taken as given and the buttons are laid out within
  // the autosize style.
  SetBounds(GetLeft(), GetTop(), kUnlaidWidth, GetHeight());
  SetBevelInner(bvNone);
  SetBevelOuter(bvNone);
}

TkfDBNavigator::~TkfDBNavigator() {
  // The link holds a pointer to this navigator, and the handlers for data events use FButtons, so
  // the link goes before the list.
  FDataLink.reset();
  FButtons.reset();
  FRepeatInterval.reset();
  // Each entry hands its bookmark back to its data set, which must still exist. Notification has
  // already dropped the entries of data sets that went earlier.
  FBookmarks.clear();
}

// Setting the same source again is allowed and keeps its free notification; CreateWnd relies on
// this to link the source anew. The field and the link change before the buttons update, because
// GetDataSet answers from the field.
void TkfDBNavigator::SetDataSource(TDataSource* Value) {
  if (FDataSource && FDataSource != Value) FDataSource->RemoveFreeNotification(this);
  if (Value) Value->FreeNotification(this);
  FDataSource = Value;
  FDataLink->SetDataSource(Value);
  FButtons->UpdateButtonsState(usOther);
}

void TkfDBNavigator::SetDataSourceFromComponent(TComponent* Component, bool AllowNil) {
  // A null component changes nothing, even with AllowNil. AllowNil matters for a component that
  // yields no data source: true then clears the current source, false keeps it.
  if (!Component) return;
  auto* source = dynamic_cast<TDataSource*>(kfGetDataSource(Component));
  if (source || AllowNil) SetDataSource(source);
}

void TkfDBNavigator::SetFlat(bool Value) {
  FFlat = Value;
  for (int i = 0; i < FButtons->GetCount(); ++i) FButtons->GetButton(i)->SetFlat(Value);
}

void TkfDBNavigator::SetImageList(TCustomImageList* Value) {
  if (FImageList && FImageList != Value) FImageList->RemoveFreeNotification(this);
  FImageList = Value;
  if (Value) Value->FreeNotification(this);
  // Buttons on the built-in glyphs keep them.
  for (int i = 0; i < FButtons->GetCount(); ++i)
    if (FButtons->GetButton(i)->GetImageIndex() >= 0) FButtons->GetButton(i)->SetImageList(Value);
}

void TkfDBNavigator::SetLayout(TkfNavLayout Value) {
  if (FLayout == Value) return;
  FLayout = Value;
  FButtons->UpdateButtonsRect();
}

void TkfDBNavigator::SetAutosizeStyle(TkfNavAutoSizeStyle Value) {
  if (FAutosizeStyle == Value) return;
  FAutosizeStyle = Value;
  FButtons->UpdateButtonsRect();
}

void TkfDBNavigator::SetOptions(TkfNavOptions Value) { FOptions = Value; }

void TkfDBNavigator::SetNavShowHint(bool Value) {
  SetShowHint(Value);
  for (int i = 0; i < FButtons->GetCount(); ++i) FButtons->GetButton(i)->SetShowHint(Value);
}

void TkfDBNavigator::SetMoveBy(int Value) {
  if (FMoveBy == Value) return;
  FMoveBy = Value;
  for (int i = 0; i < FButtons->GetCount(); ++i) FButtons->GetButton(i)->RefreshHint();
}

TkfNavButtonNavStylesEx TkfDBNavigator::GetVisibleButtons() {
  TkfNavButtonNavStylesEx styles;
  for (int i = 0; i < FButtons->GetCount(); ++i)
    if (kfIsNavigationStyle(FButtons->GetButton(i)->GetStyle())) styles.Include(FButtons->GetButton(i)->GetStyle());
  return styles;
}

void TkfDBNavigator::SetVisibleButtons(TkfNavButtonNavStylesEx Value) {
  // While a form loads, the buttons arrive as stored child controls, so making or hiding any here
  // would interfere with them.
  if (ComponentState().Contains(csLoading)) return;
  // Starting from an empty navigator, the set {nbsFirst, nbsFilterDialog} makes the 14 default
  // buttons, hides all but nbsFirst and adds the dialog button at index 14, behind them.
  if (FButtons->GetCount() == 0) FButtons->CreateDefaultButtons();
  for (int s = nbsFirst; s <= nbsCustom; ++s) {
    const auto style = static_cast<TkfNavButtonStyle>(s);
    if (Value.Contains(style))
      FButtons->ShowStyle(style);
    else
      FButtons->HideStyle(style);
  }
}

int TkfDBNavigator::GetBevelOffset() { return (GetBevelInner() != bvNone ? 1 : 0) + (GetBevelOuter() != bvNone ? 1 : 0); }

int TkfDBNavigator::GetButtonsWidth() {
  int width = 0;
  for (TkfNavButton* b : FButtons->Visible()) width += b->GetWidth();
  return width;
}

TDataSet* TkfDBNavigator::GetDataSet(bool RaiseIfMissing) {
  if (!FDataSource) {
    if (RaiseIfMissing) throw EInvalidOperation(kDataSourceNotAssigned);
    return nullptr;
  }
  TDataSet* ds = FDataSource->GetDataSet();
  if (!ds && RaiseIfMissing) throw EInvalidOperation(SDataSetMissing);
  return ds;
}

void TkfDBNavigator::DataChanged() { FButtons->UpdateButtonsState(usDataChanged); }

void TkfDBNavigator::EditingChanged() { FButtons->UpdateButtonsState(usEditingChanged); }

void TkfDBNavigator::ActiveChanged() {
  TDataSet* ds = GetDataSet(false);
  // Cleared before the buttons update, so that a lookup made during the update finds no bookmark
  // of the closed data set.
  if (ds && !ds->GetActive()) ClearBookmarks(ds);
  FButtons->UpdateButtonsState(usActiveChanged);
}

TBookmark TkfDBNavigator::FindSavedBookmark(TDataSet* DataSet, bool Save) {
  TBookmark result;
  if (!DataSet) return result;
  // Searches from the newest entry back. Saving reuses the data set's entry: with valid bookmarks,
  // saving at record 3 and then at record 8 leaves one entry, for record 8.
  for (auto it = FBookmarks.rbegin(); it != FBookmarks.rend(); ++it) {
    TkfNavBookmark& entry = **it;
    if (entry.DataSet != DataSet) continue;
    if (Save) {
      // The entry's destructor frees only the bookmark it holds at the end, so the old one has to
      // be freed before it is overwritten.
      DataSet->FreeBookmark(entry.Bookmark);
      entry.Bookmark = DataSet->GetBookmark();
      FButtons->UpdateButtonsState(usOther);
    }
    result = entry.Bookmark;
    if (!result.empty() && DataSet->BookmarkValid(result)) return result;
    result.clear();
  }
  if (!Save) return result;
  result = DataSet->GetBookmark();
  // The entry keeps a bare pointer to the data set. This notification lets the navigator drop the
  // entry when the data set is destroyed, even if it is no longer the one behind FDataSource.
  DataSet->FreeNotification(this);
  FBookmarks.push_back(std::make_unique<TkfNavBookmark>(DataSet, result));
  FButtons->UpdateButtonsState(usOther);
  return result;
}

void TkfDBNavigator::ClearBookmarks(TDataSet* DataSet) {
  // Erasing an entry runs its destructor, which calls FreeBookmark on the data set, so the pointer
  // must still be usable here.
  std::erase_if(FBookmarks, [DataSet](const std::unique_ptr<TkfNavBookmark>& b) { return b->DataSet == DataSet; });
}

void TkfDBNavigator::Notification(TComponent* AComponent, TOperation Operation) {
  TkfCustomTransparentPanel::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // The fields are cleared directly because the setters would call RemoveFreeNotification on the
  // component that is going away.
  if (AComponent == FDataSource) FDataSource = nullptr;
  if (auto* ds = dynamic_cast<TDataSet*>(AComponent)) ClearBookmarks(ds);
  if (AComponent == FImageList) FImageList = nullptr;
}

void TkfDBNavigator::Loaded() {
  TkfCustomTransparentPanel::Loaded();
  // Passing a field to its own setter hands the value on to the buttons, which may not have
  // existed when the property was read. These two setters therefore must not return early on an
  // unchanged value.
  SetFlat(FFlat);
  SetImageList(FImageList);
}

void TkfDBNavigator::CreateWnd() {
  if (ComponentState().Contains(csDesigning))
    for (int i = 0; i < FButtons->GetCount(); ++i) FButtons->GetButton(i)->SetDefaultName();
  // Gives the link its source again and brings the buttons' state up to date before the window
  // exists.
  SetDataSource(FDataSource);
  FButtons->UpdateButtonsPos();
  UpdateAutoSize();
  TkfCustomTransparentPanel::CreateWnd();
}

void TkfDBNavigator::SetName(const String& NewName) {
  // A copy, since the call below changes the name.
  const String oldName = GetName();
  TkfCustomTransparentPanel::SetName(NewName);
  // An empty old name would match as a prefix of every button's name, and each would get the new
  // name put in front.
  if (oldName.empty()) return;
  for (int i = 0; i < FButtons->GetCount(); ++i) {
    TkfNavButton* b = FButtons->GetButton(i);
    const String& name = b->GetName();
    // Only names that begin with the navigator's old name follow it: renaming Nav1 to Nav2 turns
    // Nav1Post into Nav2Post and leaves MyPost alone. Upper and lower case must match.
    if (name.size() >= oldName.size() && name.compare(0, oldName.size(), oldName) == 0)
      b->SetName(NewName + name.substr(oldName.size()));
  }
}

// Changes the order only; the caller lays the buttons out afterwards, as AlignControls does.
void TkfDBNavigator::MoveButton(TkfNavButton* Button, int Index) { SetChildOrderInternal(Button, Index); }

void TkfDBNavigator::CheckButtonControl(TControl* Control, bool Inserting) {
  auto* button = dynamic_cast<TkfNavButton*>(Control);
  if (Inserting && !button) {
    // Not kept: every other routine takes the children for buttons.
    RemoveControl(Control);
    throw EInvalidOperation(kOnlyNavButtons);
  }
  // When a control that is not a button is removed, button is null here, so an override of
  // ButtonRemoved must accept nullptr.
  if (Inserting)
    FButtons->ButtonInserted(button);
  else
    FButtons->ButtonRemoved(button);
}

void TkfDBNavigator::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case CM_CONTROLLISTCHANGE:
      TkfCustomTransparentPanel::Dispatch(M);
      // Children are also removed while the navigator is being destroyed, when FButtons may
      // already be gone.
      if (!ComponentState().Contains(csDestroying))
        CheckButtonControl(reinterpret_cast<TControl*>(M.WParam), M.LParam != 0);
      return;
    case CM_CONTROLCHANGE:
      TkfCustomTransparentPanel::Dispatch(M);
      if (FButtons && FButtons->GetDesigner()) FButtons->GetDesigner()->Invalidate();
      return;
    case CM_ENABLEDCHANGED:
      TkfCustomTransparentPanel::Dispatch(M);
      for (int i = 0; i < FButtons->GetCount(); ++i) FButtons->GetButton(i)->SetEnabled(GetEnabled());
      // The loop has just enabled every button alike. This lets each one decide again from the
      // data set's state, and a disabled navigator skips it so that no button turns itself back
      // on.
      if (GetEnabled()) FButtons->UpdateButtonsState(usOther);
      return;
    case CM_DIALOGCHAR: {
      TkfCustomTransparentPanel::Dispatch(M);
      // A nonzero result means the inherited handling has taken the key, and no button may act on
      // it again.
      if (M.Result != 0) return;
      for (int i = 0; i < FButtons->GetCount(); ++i) {
        TkfNavButton* b = FButtons->GetButton(i);
        // The first match in child order wins, but a disabled or hidden button is passed over: if
        // two captions share a key and the first button is disabled, the second is clicked.
        if (IsAccel(static_cast<WORD>(M.WParam), b->GetCaption()) && b->GetEnabled() && b->GetVisible() && GetParent() &&
            GetParent()->Showing()) {
          // A click can run user code that changes the buttons, so the loop is left right after
          // it.
          b->Click();
          M.Result = 1;
          return;
        }
      }
      return;
    }
    default: break;
  }
  TkfCustomTransparentPanel::Dispatch(M);
}
