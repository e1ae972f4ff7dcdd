// The KLX button group: buttons from Items in a column-wise grid.
#include "klx/controls/KLXCustomButtonGroup.h"

#include <algorithm>

#include "klx/controls/KLXButtonControl.h"
#include "klx/core/KLX3DCaption.h"
#include "klx/core/KLXCont.h"
#include "klx/core/KLXGlyphTextLayout.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/ImgList.h"

// Lays out the registered buttons in a grid, filling it column by column, and keeps the settings
// they share. A setter stores its value, then either hands it to each button through ForEachButton
// or calls UpdateAll for a full refresh; those that affect the layout end in ArrangeButtons.
// Changes to Items lead to UpdateButtons. While form data is read or an update is open, layout is
// held back, and Loaded and EndUpdate(true) catch up afterwards.
ORV_CLASS_IMPL(TKLXCustomButtonGroup, TKLXCustomGroupBox)

namespace {
constexpr int kMaxColumns = 32;
bool Loading(const TComponent* c) { return c->ComponentState().Contains(csLoading); }
bool Designing(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }
}  // namespace

TKLXCustomButtonGroup::TKLXCustomButtonGroup(TComponent* AOwner)
    : TKLXCustomGroupBox(AOwner),
      FBtnAlignment(std::make_unique<TKLXGlyphTextLayout>(nullptr)),
      FFont3D(std::make_unique<TKLX3DCaption>(nullptr)),
      FGlyphChangeLink(std::make_unique<TChangeLink>()),
      FItems(std::make_unique<TStringList>()) {
  TControlStyle style = GetControlStyle();
  // Keeps the form designer from placing other controls inside the group, whose area belongs to
  // the grid.
  style.Exclude(csAcceptsControls);
  SetControlStyle(style);
  FBtnAlignment->SetAlignment(agCenterLeft);
  FFont3D->SetOnChange([this](TObject*) { UpdateAll(); });
  FGlyphChangeLink->OnChange = [this](TObject*) { UpdateAll(); };
  FItems->OnChange = [this](TObject*) { ItemsChanged(); };
}

TKLXCustomButtonGroup::~TKLXCustomButtonGroup() {
  // The buttons go first (their descendants' SetButtonCount(0) ran already).
  FItems->OnChange = nullptr;
  FFont3D->SetOnChange(nullptr);
  FGlyphChangeLink->OnChange = nullptr;
  // The change link dies with this object, so an image list that lives on must drop it first.
  if (FGlyphImageList != nullptr) FGlyphImageList->UnRegisterChanges(FGlyphChangeLink.get());
}

void TKLXCustomButtonGroup::RegisterButton(TKLXButtonControl* Button) {
  // The order of registration is the order in the grid. The bare pointer is kept, so a button must
  // be unregistered before it is destroyed.
  FButtons.push_back(Button);
  Button->OnClick = [this, Button](TObject*) { ButtonClicked(Button); };
}

void TKLXCustomButtonGroup::UnRegisterButton(TKLXButtonControl* Button) {
  FButtons.erase(std::remove(FButtons.begin(), FButtons.end(), Button), FButtons.end());
}

// ---- layout ----

void TKLXCustomButtonGroup::ArrangeButtons() {
  if (FButtons.empty() || FReading || IsUpdating()) return;
  const int e = GetBevelExtent();
  const int c = GetCaption().empty() ? 0 : GetCaptionHeight();
  // The edge with the caption gives way to the larger of bevel and caption height, the other three
  // to the bevel alone. Sides 0, 1 and 2 are top, left and bottom; the remaining case is right.
  const int m = std::max(e, c);
  const int w = GetWidth(), h = GetHeight();
  TRect area;
  switch (CaptionSide()) {
    case 0: area = TRect{e, m, w - e, h - e}; break;
    case 1: area = TRect{m, e, w - e, h - e}; break;
    case 2: area = TRect{e, e, w - e, h - m}; break;
    default: area = TRect{e, e, w - m, h - e}; break;
  }
  area = TRect{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
  const int count = static_cast<int>(FButtons.size());
  // Rounds up, so 7 buttons in 3 columns give (7 + 2) / 3 = 3 rows. There is at least one button
  // here, so rows is at least 1 and can be divided by below.
  const int rows = (count + FColumns - 1) / FColumns;
  const int bw = (area.Width() - FitemOffset) / FColumns - 1;
  // A negative FItemHeight makes the buttons share the available height; 0 or more is used as it
  // stands.
  const int bh = FItemHeight >= 0 ? FItemHeight : (area.Height() - 2) / rows;
  const int top = area.top + 1 + (bh % rows) / 2;
  // Column by column: the first column top to bottom, then the next.
  for (int i = 0; i < count; ++i) {
    TKLXButtonControl* b = FButtons[static_cast<std::size_t>(i)];
    // With 3 rows, button 4 has 4 / 3 = 1 and 4 % 3 = 1, so it is the second in the second column.
    b->SetBounds(area.left + FitemOffset + (i / rows) * bw, top + (i % rows) * bh, bw, bh);
    b->SetVisible(true);
  }
}

bool TKLXCustomButtonGroup::CanAutoSize(int&, int& NewHeight) {
  // With a negative item height the buttons take their height from the group, so the group cannot
  // be sized from them; 0 is refused too. The width is left as passed in.
  if (FButtons.empty() || FItemHeight < 1) return false;
  const int e = GetBevelExtent();
  const int band = GetCaption().empty() ? 2 * e : GetCaptionHeight() + e;
  NewHeight = band + static_cast<int>(FButtons.size()) * (FItemHeight + 1);
  return true;
}

void TKLXCustomButtonGroup::UpdateAll() {
  UpdateButtons();
  if (FReading) return;
  ObjectChange(nullptr);
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(Components(i))) c->Invalidate();
}

void TKLXCustomButtonGroup::ObjectChange(TObject* Sender) {
  TKLXCustomGroupBox::ObjectChange(Sender);
  ArrangeButtons();
}

void TKLXCustomButtonGroup::EndUpdate(bool aValue) {
  // The base call comes first because ArrangeButtons does nothing while IsUpdating holds.
  TKLXCustomGroupBox::EndUpdate(false);
  if (!aValue) return;
  ArrangeButtons();
  if (FOnChange) FOnChange(this, -1);
}

void TKLXCustomButtonGroup::DoThemeChanged() {
  Invalidate();
  UpdateButtons();
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TControl*>(Components(i))) c->Invalidate();
}

void TKLXCustomButtonGroup::ItemsChanged() {
  // Lines that arrive with the form data would each trigger an update here; Loaded calls
  // UpdateButtons once for the whole list instead.
  if (FReading || Loading(this)) return;
  UpdateButtons();
}

void TKLXCustomButtonGroup::Loaded() {
  TKLXCustomGroupBox::Loaded();
  UpdateButtons();
}

void TKLXCustomButtonGroup::ReadState(TReader* Reader) {
  FReading = true;
  try {
    TKLXCustomGroupBox::ReadState(Reader);
  } catch (...) {
    // A flag left set would keep layout and item changes switched off for good.
    FReading = false;
    throw;
  }
  FReading = false;
}

void TKLXCustomButtonGroup::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXCustomGroupBox::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent != nullptr && AComponent == FGlyphImageList) {
    // The image list is being destroyed, so the reference is dropped without unregistering from
    // it.
    FGlyphImageList = nullptr;
    FGlyphChangeLink->SetSender(nullptr);
  }
}

void TKLXCustomButtonGroup::DefineProperties(TFiler* Filer) {
  TKLXCustomGroupBox::DefineProperties(Filer);
  // A list of the global container is kept by reference, not as a component.
  Filer->DefineProperty(
      u"GlyphInternal", [this](TReader* r) { SetGlyphImageList(KLXReadGlobalListRef(r)); },
      [this](TWriter* w) { KLXWriteGlobalListRef(w, FGlyphImageList); }, IsGlobalContainerList(FGlyphImageList));
}

void TKLXCustomButtonGroup::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_ENABLEDCHANGED:
      TKLXCustomGroupBox::Dispatch(Message);
      for (TKLXButtonControl* b : FButtons) b->SetEnabled(GetEnabled());
      return;
    case CM_FONTCHANGED:
    case WM_SIZE:
      TKLXCustomGroupBox::Dispatch(Message);
      ArrangeButtons();
      return;
    default: TKLXCustomGroupBox::Dispatch(Message);
  }
}

// ---- setters ----

void TKLXCustomButtonGroup::ForEachButton(const std::function<void(TKLXButtonControl*)>& Apply) {
  // During loading a setter changes just its field; Loaded follows with UpdateButtons.
  if (Loading(this)) return;
  for (TKLXButtonControl* b : FButtons) Apply(b);
}

TStrings* TKLXCustomButtonGroup::GetItems() const { return FItems.get(); }
void TKLXCustomButtonGroup::SetItems(TStrings* Value) { FItems->Assign(Value); }

void TKLXCustomButtonGroup::SetBtnAlignment(TKLXGlyphTextLayout* Value) {
  FBtnAlignment->Assign(Value);
  ForEachButton([this](TKLXButtonControl* b) { b->SetAlignment(FBtnAlignment.get()); });
  ArrangeButtons();
}

void TKLXCustomButtonGroup::SetItemHeight(int Value) {
  if (Value == FItemHeight) return;
  FItemHeight = Value;
  ArrangeButtons();
}

void TKLXCustomButtonGroup::SetItemOffset(int Value) {
  if (Value == FitemOffset) return;
  FitemOffset = Value;
  ArrangeButtons();
}

void TKLXCustomButtonGroup::SetColumns(int Value) {
  // 0 becomes 1 and 50 becomes 32. The lower bound also keeps the divisions by FColumns in
  // ArrangeButtons valid.
  Value = std::clamp(Value, 1, kMaxColumns);
  if (Value == FColumns) return;
  FColumns = Value;
  ArrangeButtons();
}

void TKLXCustomButtonGroup::SetMultiLine(bool Value) {
  if (Value == FMultiLine) return;
  FMultiLine = Value;
  ForEachButton([Value](TKLXButtonControl* b) { b->SetMultiLine(Value); });
  ArrangeButtons();
}

void TKLXCustomButtonGroup::SetFlatGlyphs(bool Value) {
  if (Value == FFlatGlyphs) return;
  FFlatGlyphs = Value;
  ForEachButton([Value](TKLXButtonControl* b) { b->SetFlat(Value); });
  ArrangeButtons();
}

void TKLXCustomButtonGroup::SetGlyphFlat(bool Value) {
  if (Value == FGlyphFlat) return;
  FGlyphFlat = Value;
  // When IsImageEmpty is false the value is stored but not handed to the buttons; SetGlyphSize
  // does the same.
  if (IsImageEmpty()) ForEachButton([Value](TKLXButtonControl* b) { b->SetGlyphFlat(Value); });
}

void TKLXCustomButtonGroup::SetGlyphSize(BYTE Value) {
  if (Value == FGlyphSize) return;
  FGlyphSize = Value;
  if (!IsImageEmpty()) return;
  ForEachButton([Value](TKLXButtonControl* b) { b->SetGlyphSize(Value); });
  ArrangeButtons();
}

void TKLXCustomButtonGroup::SetGlyphTransparent(bool Value) {
  if (Value == FGlyphTransparent) return;
  FGlyphTransparent = Value;
  UpdateAll();
}

void TKLXCustomButtonGroup::SetGlyphTransparentColor(TColor Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  UpdateAll();
}

void TKLXCustomButtonGroup::SetUseBitmap(bool Value) {
  if (Value == FUseBitmap) return;
  FUseBitmap = Value;
  ForEachButton([Value](TKLXButtonControl* b) { b->SetUseBitmap(Value); });
}

void TKLXCustomButtonGroup::SetUseFocusColor(bool Value) {
  if (Value == FUseFocusColor) return;
  FUseFocusColor = Value;
  // At design time the new value is stored without a refresh, as with the focus style and focus
  // colour below.
  if (!Designing(this)) UpdateAll();
}

void TKLXCustomButtonGroup::SetFocusStyle(TKLXGlyphTextFocusStyle Value) {
  if (Value == FFocusStyle) return;
  FFocusStyle = Value;
  if (!Designing(this)) UpdateAll();
}

void TKLXCustomButtonGroup::SetFocusColor(TColor Value) {
  if (Value == FFocusColor) return;
  FFocusColor = Value;
  if (!Designing(this)) UpdateAll();
}

// Has no refresh of its own: a change in FFont3D reaches UpdateAll through the handler set in the
// constructor.
void TKLXCustomButtonGroup::SetFont3D(TKLX3DCaption* Value) { FFont3D->Assign(Value); }

void TKLXCustomButtonGroup::SetGlyphImageList(TCustomImageList* Value) {
  if (Value == FGlyphImageList) return;
  if (FGlyphImageList != nullptr) FGlyphImageList->UnRegisterChanges(FGlyphChangeLink.get());
  FGlyphImageList = Value;
  if (FGlyphImageList != nullptr) {
    FGlyphImageList->RegisterChanges(FGlyphChangeLink.get());
    // Makes the list report its destruction to Notification, which then clears the pointer;
    // otherwise it would dangle.
    FGlyphImageList->FreeNotification(this);
  }
  UpdateAll();
}

void TKLXCustomButtonGroup::SetGlyphListIndex(int Value) {
  // A negative index is ignored, not clamped, and the former one stays.
  if (Value == FGlyphListIndex || Value < 0) return;
  FGlyphListIndex = Value;
  if (FGlyphImageList != nullptr) UpdateAll();
}

void TKLXCustomButtonGroup::SetGlyphImageIndex(int Value) {
  if (Value == FGlyphIndex || Value < 0) return;
  FGlyphIndex = Value;
  // Without an image list the index is just kept; SetGlyphImageList refreshes everything once a
  // list is set.
  if (FGlyphImageList != nullptr) UpdateAll();
}
