// Pages and the container that switches between them.
#include "klx/controls/KLXCustomSheetControl.h"

#include <algorithm>

#include "klx/controls/KLXControl.h"
#include "klx/controls/KLXRectHelpers.h"
#include "klx/core/KLXThemes.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"

// Keeps an ordered list of overlapping pages and shows at most one of them as active. A page's
// FSheetControl and the container's FPages describe the same link from both ends, and InsertPage
// and RemovePage change them together. Navigation picks a page from the list and hands it to
// SetActiveSheet, which asks for permission, swaps visibility and fires the events. During loading
// pages only join the list; Loaded then activates the first included one if StartFirstPage is set.
// Taking a page out of the list does not free it; FreePage does that.
ORV_COMPONENT_IMPL_PUBLISHED(TKLXCustomSheet, TKLXCustomBevelPanel) {
  p.Int("PageIndex", &TKLXCustomSheet::GetPageIndex, &TKLXCustomSheet::SetPageIndex)
      .Str("Description", &TKLXCustomSheet::GetDescription, &TKLXCustomSheet::SetDescription)
      .Object("Bevel", &TKLXCustomSheet::GetBevel, &TKLXCustomSheet::SetBevel)
      .Bool("ParentBackground", &TKLXCustomSheet::GetParentBackground, &TKLXCustomSheet::SetParentBackground, true)
      .Event("OnBeforeShowPage", &TKLXCustomSheet::OnBeforeShowPage)
      .Event("OnAfterShowPage", &TKLXCustomSheet::OnAfterShowPage);
}
ORV_COMPONENT_IMPL_PUBLISHED(TKLXCustomSheetControl, TKLXCustomPanel) {
  using C = TKLXCustomSheetControl;
  p.Bool("SaveResources", &C::GetSaveResources, &C::SetSaveResources, false)
      .Bool("StartFirstPage", &C::GetStartFirstPage, &C::SetStartFirstPage, true)
      .Event("OnChange", &C::OnChange);
}

namespace {
// The tab pane of the theme's tab element, and how far it reaches past the client area.
constexpr int kTabPanePart = 9;
constexpr int kThemedPaneOverhang = 4;

bool LoadingOrReading(const TComponent* c) {
  const TComponentState s = c->ComponentState();
  return s.Contains(csLoading) || s.Contains(csReading);
}

bool IsDesigning(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }
bool IsDestroying(const TComponent* c) { return c->ComponentState().Contains(csDestroying); }

// Puts the index in place of the first %d of the message; a text without %d is thrown unchanged.
[[noreturn]] void ListIndexError(int Index) {
  String text = SListIndexError;
  const auto at = text.find(u"%d");
  if (at != String::npos) text.replace(at, 2, IntToStr(Index));
  throw EListError(text);
}
}  // namespace

// ---- TKLXCustomSheet ----

TKLXCustomSheet::TKLXCustomSheet(TComponent* AOwner) : TKLXCustomBevelPanel(AOwner) {
  TControlStyle style = GetControlStyle();
  style.Include(csAcceptsControls);
  style.Include(csDoubleClicks);
  style.Include(csNoDesignVisible);
  SetControlStyle(style);
  // Pages fill the container and so lie on top of each other; they start hidden, and
  // SetActiveSheet shows the chosen one.
  SetAlign(alClient);
  SetVisible(false);
}

TKLXCustomSheet::~TKLXCustomSheet() {
  // The flag is set before the page leaves its container: SetActiveSheet(nullptr) checks it and
  // then neither fires OnAfterShowPage nor hides the dying page.
  if (!ComponentState().Contains(csDestroying)) Destroying();
  SetSheetControl(nullptr);
}

// Leaves the old container before joining the new one, so the page is never in two lists. Joining
// also makes it the active page, unless the new container is loading or being destroyed.
void TKLXCustomSheet::SetSheetControl(TKLXCustomSheetControl* Value) {
  if (Value == FSheetControl) return;
  if (FSheetControl != nullptr) FSheetControl->RemovePage(this);
  if (Value != nullptr) Value->InsertPage(this, true);
  FSheetControl = Value;
}

// At design time only the flag is stored. Including a page refreshes the container without
// switching to it. Excluding the active page moves to its neighbour: with A, B, C and B active, C
// is shown, or A if C is excluded too, or no page if neither is included.
void TKLXCustomSheet::SetIncluded(bool Value) {
  if (Value == FInclude) return;
  FInclude = Value;
  if (FSheetControl == nullptr || IsDesigning(this)) return;
  if (Value) {
    FSheetControl->RefreshSheets();
    return;
  }
  if (FSheetControl->GetActiveSheet() == this) FSheetControl->SetActiveSheet(FSheetControl->NeighbourSheet(this));
}

int TKLXCustomSheet::GetPageIndex() const { return FSheetControl ? FSheetControl->IndexOfSheet(this) : -1; }

void TKLXCustomSheet::SetPageIndex(int Value) {
  if (FSheetControl != nullptr) FSheetControl->MovePage(GetPageIndex(), Value);
}

void TKLXCustomSheet::ReadState(TReader* Reader) {
  TKLXCustomBevelPanel::ReadState(Reader);
  // A page read from a form joins the container it is nested in; pages are appended in the order
  // they are read.
  if (auto* container = dynamic_cast<TKLXCustomSheetControl*>(Reader->GetParent())) SetSheetControl(container);
}

void TKLXCustomSheet::Loaded() {
  TKLXCustomBevelPanel::Loaded();
  if (FSheetControl != nullptr) SetThemeMode(FSheetControl->GetThemeMode());
}

void TKLXCustomSheet::DoThemeChanged() {
  // The container's mode is taken over first, so the opaque style and the children's own updates
  // work from the new mode.
  if (FSheetControl != nullptr) SetThemeMode(FSheetControl->GetThemeMode());
  UpdateOpaqueStyle();
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(CM_KLXTHEMECHANGED, 0, 0);
}

// ---- TKLXCustomSheetControl ----

TKLXCustomSheetControl::TKLXCustomSheetControl(TComponent* AOwner) : TKLXCustomPanel(AOwner) {
  TControlStyle style = GetControlStyle();
  // Controls dropped at design time should land on a page, not on the container itself.
  style.Exclude(csAcceptsControls);
  style.Exclude(csPannable);
  SetControlStyle(style);
}

TKLXCustomSheetControl::~TKLXCustomSheetControl() {
  if (!ComponentState().Contains(csDestroying)) Destroying();
  // The pages go with the window children later (or outlive the container
  // when they were taken elsewhere): they must not reach this list again.
  for (TKLXCustomSheet* page : FPages) page->FSheetControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

// At run time an index outside the list raises the list error through GetSheet; at design time the
// index is not looked at.
bool TKLXCustomSheetControl::SheetIncluded(int Index) {
  if (IsDesigning(this)) return true;
  return GetSheet(Index)->GetIncluded();
}

int TKLXCustomSheetControl::IncludedCount() {
  int n = 0;
  for (int i = 0; i < Count(); ++i)
    if (SheetIncluded(i)) ++n;
  return n;
}

TKLXCustomSheet* TKLXCustomSheetControl::GetSheet(int Index) const {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return FPages[static_cast<std::size_t>(Index)];
}

int TKLXCustomSheetControl::IndexOfSheet(const TKLXCustomSheet* Sheet) const {
  const auto it = std::find(FPages.begin(), FPages.end(), Sheet);
  return it == FPages.end() ? -1 : static_cast<int>(it - FPages.begin());
}

// A null Value closes the active page without asking CanChange and without firing OnChange. For a
// page, the new one is shown before the old one is hidden, so the bare container does not appear
// between them.
void TKLXCustomSheetControl::SetActiveSheet(TKLXCustomSheet* Value) {
  if (Value == nullptr) {
    if (FActivePage != nullptr && !IsDestroying(FActivePage)) {
      TKLXCustomSheet* old = FActivePage;
      if (old->OnAfterShowPage) old->OnAfterShowPage(old);
      old->SetVisible(false);
    }
    FActivePage = nullptr;
    if (FNeedInvalidate) ObjectChange(nullptr);
    return;
  }
  // Pages outside the list are refused, and no page can be activated during an update; only the
  // null case above still works then.
  if (Value == FActivePage || IndexOfSheet(Value) < 0 || IsUpdating()) {
    if (FNeedInvalidate) ObjectChange(nullptr);
    return;
  }
  bool cancel = false;
  // Asked before anything has changed, so a refusal leaves the old page as it was.
  CanChange(Value, cancel);
  if (cancel) return;

  // Holds back the layout of the page's children until the switch is done; the EnableAlign below
  // must match it.
  Value->DisableAlign();
  Value->SetVisible(true);
  Value->BringToFront();
  // Comes after SetVisible, since a hidden page cannot take focus, and before the old page is
  // hidden, so focus has left that page by then.
  if (!IsDesigning(this) && Value->CanFocus() && FAutoFocus) Value->SelectFirst();
  if (TKLXCustomSheet* old = FActivePage) {
    if (old->OnAfterShowPage) old->OnAfterShowPage(old);
    old->SetVisible(false);
  }
  // FActivePage still names the old page during both page events, and the new page is already
  // visible here; OnChange is the first of these events to see the new active page.
  if (Value->OnBeforeShowPage) Value->OnBeforeShowPage(Value);
  FActivePage = Value;
  Value->EnableAlign();
  // Must follow the assignment of FActivePage, the one page whose handle is spared.
  if (FSaveResources) ReleaseSheetHandles();
  if (OnChange && !LoadingOrReading(Value) && !IsDestroying(Value)) OnChange(this);
  if (FNeedInvalidate) ObjectChange(this);
}

// Only -1 stands for no page; other indexes outside the list raise the list error.
void TKLXCustomSheetControl::ActivateSheetIndex(int Index) {
  TKLXCustomSheet* sheet = Index == -1 ? nullptr : GetSheet(Index);
  if (sheet != FActivePage || LoadingOrReading(this)) SetActiveSheet(sheet);
}

void TKLXCustomSheetControl::InsertPage(TKLXCustomSheet* aValue, bool Active) {
  if (aValue == nullptr) return;
  // A page already in the list keeps its place and is not added twice. It has to be listed before
  // SetActiveSheet, which ignores unlisted pages.
  if (IndexOfSheet(aValue) < 0) FPages.push_back(aValue);
  aValue->SetParent(this);
  aValue->FSheetControl = this;
  if (Active && !LoadingOrReading(this) && !IsDestroying(this)) SetActiveSheet(aValue);
}

void TKLXCustomSheetControl::RemovePage(TKLXCustomSheet* aValue) {
  const int index = IndexOfSheet(aValue);
  if (index < 0) return;
  // Looked up before the erase, as the search starts from the page's own position. Removing B from
  // A, B, C gives C; removing C gives B.
  TKLXCustomSheet* neighbour = NeighbourSheet(aValue);
  FPages.erase(FPages.begin() + index);
  aValue->FSheetControl = nullptr;
  if (IsDestroying(this)) return;
  // Only the page on show is replaced; taking out a hidden one leaves the view alone.
  if (aValue == FActivePage) {
    SetActiveSheet(neighbour);
    // A refused switch must not leave a page that is no longer ours recorded as active.
    if (FActivePage == aValue) SetActiveSheet(nullptr);
  }
  if (FPages.empty() && FActivePage != nullptr) SetActiveSheet(nullptr);
}

void TKLXCustomSheetControl::FreePage(TKLXCustomSheet* aValue) {
  if (IndexOfSheet(aValue) < 0) return;
  // Once removed, the page has no container, so its destructor finds nothing left to detach.
  RemovePage(aValue);
  aValue->Free();
}

void TKLXCustomSheetControl::FreePages() {
  // The update blocks switching, so no other page flashes up as pages go. With A, B, C and B
  // active, C goes first, then B leaves no active page, then A goes.
  BeginUpdate();
  try {
    while (!FPages.empty()) FreePage(FPages.back());
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// Reads the page's own flag, not SheetIncluded, so excluded pages are skipped at design time too.
// With no included page the active one stays.
void TKLXCustomSheetControl::FirstPage() {
  for (int i = 0; i < Count(); ++i)
    if (FPages[static_cast<std::size_t>(i)]->GetIncluded()) {
      SetActiveSheet(FPages[static_cast<std::size_t>(i)]);
      return;
    }
}

void TKLXCustomSheetControl::LastPage() {
  for (int i = Count() - 1; i >= 0; --i)
    if (FPages[static_cast<std::size_t>(i)]->GetIncluded()) {
      SetActiveSheet(FPages[static_cast<std::size_t>(i)]);
      return;
    }
}

// The page being left may refuse through OnNextPage; PrevPage has no such question. At the last
// included page nothing happens, as there is no wrap to the first.
void TKLXCustomSheetControl::NextPage() {
  if (FActivePage == nullptr) return;
  bool cancel = false;
  if (FActivePage->OnNextPage) FActivePage->OnNextPage(this, cancel);
  if (cancel) return;
  if (TKLXCustomSheet* next = FindNextSheet(FActivePage, true, true)) SetActiveSheet(next);
}

void TKLXCustomSheetControl::PrevPage() {
  if (TKLXCustomSheet* prev = FindNextSheet(FActivePage, false, true)) SetActiveSheet(prev);
}

// The first included page in list order with exactly this caption wins; without a match the active
// page stays.
void TKLXCustomSheetControl::ActivePageByCaption(const String& aValue) {
  for (TKLXCustomSheet* page : FPages)
    if (page->GetIncluded() && page->GetCaption() == aValue) {
      SetActiveSheet(page);
      return;
    }
}

void TKLXCustomSheetControl::ActivePageByName(const String& aValue) {
  for (TKLXCustomSheet* page : FPages)
    if (page->GetIncluded() && page->GetName() == aValue) {
      SetActiveSheet(page);
      return;
    }
}

// With A, an excluded B and C, going forward from A gives C, or B when IncludedOnly is false.
// Going past either end, or starting from a page not in the list, gives null.
TKLXCustomSheet* TKLXCustomSheetControl::FindNextSheet(TKLXCustomSheet* Item, bool Forward, bool IncludedOnly) const {
  const int start = IndexOfSheet(Item);
  if (Item == nullptr || start < 0) return nullptr;
  const int step = Forward ? 1 : -1;
  for (int i = start + step; i >= 0 && i < Count(); i += step) {
    TKLXCustomSheet* page = FPages[static_cast<std::size_t>(i)];
    if (!IncludedOnly || page->GetIncluded()) return page;
  }
  return nullptr;
}

// The following included page is preferred, then the preceding one. Item's own flag does not
// matter, so this also works for a page just excluded.
TKLXCustomSheet* TKLXCustomSheetControl::NeighbourSheet(TKLXCustomSheet* Item) const {
  if (FPages.empty() || IndexOfSheet(Item) < 0) return nullptr;
  TKLXCustomSheet* result = FindNextSheet(Item, true, true);
  if (result == nullptr) result = FindNextSheet(Item, false, true);
  return result == Item ? nullptr : result;
}

void TKLXCustomSheetControl::MovePage(int OldIndex, int NewIndex) {
  // These two calls serve only as range checks, made before the list is touched.
  GetSheet(OldIndex);
  GetSheet(NewIndex);
  TKLXCustomSheet* page = FPages[static_cast<std::size_t>(OldIndex)];
  FPages.erase(FPages.begin() + OldIndex);
  // NewIndex is the final position in the list: moving 0 to 2 in A, B, C, D gives B, C, A, D. The
  // active page is held by pointer and is not affected.
  FPages.insert(FPages.begin() + NewIndex, page);
}

// Frees the window handles of the hidden pages, while the page objects stay; a handle is created
// again when its page is next shown.
void TKLXCustomSheetControl::ReleaseSheetHandles() {
  for (TKLXCustomSheet* page : FPages)
    if (page != FActivePage && page->HandleAllocated()) page->DestroyHandle();
}

// Pages are handed over in list order, so a saved form brings them back in the same order.
void TKLXCustomSheetControl::GetChildren(const TGetChildProc& Proc, TComponent*) {
  for (TKLXCustomSheet* page : FPages) Proc(page);
}

void TKLXCustomSheetControl::Loaded() {
  TKLXCustomPanel::Loaded();
  // The first page is activated before handles are released, so its own handle is kept.
  if (FStartFirstPage && !IsDesigning(this)) InitPages();
  if (FSaveResources) ReleaseSheetHandles();
}

void TKLXCustomSheetControl::CreateParams(TCreateParams& Params) {
  TKLXCustomPanel::CreateParams(Params);
  // Keeps the container from painting over its pages; without the two redraw styles below, a
  // resize does not invalidate the whole window.
  Params.Style |= WS_CLIPCHILDREN;
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TKLXCustomSheetControl::PaintThemedPane(HDC DC) {
  TRect r = GetClientRect();
  // Pushes the pane's border out of sight: a client area of 200 x 100 is drawn as -4, -4 to 204,
  // 104.
  klx::rects::Grow(r, kThemedPaneOverhang, kThemedPaneOverhang);
  GetThemeServices()->DrawElement(UseThemeMode(), DC, TThemedElementDetails{teTab, kTabPanePart, 0}, r);
}

void TKLXCustomSheetControl::Paint() {
  if (IsUpdating()) return;
  const bool themed = IsThemed();
  if (themed && GetControlStyle().Contains(csOpaque)) PaintThemedPane(GetCanvas()->GetHandle());
  if (IsDesigning(this)) {
    if (!themed || GetTransparent()) TKLXCustomPanel::Paint();
    if (FPages.empty()) {
      DrawDesignFrame();
      GetCanvas()->GetBrush()->SetStyle(bsClear);
      GetCanvas()->TextOut(5, 5, u"No Pages available (use Context Menu to add pages).");
    }
    return;
  }
  // At run time a shown page covers the client area, so the plain panel is painted only when no
  // page is included.
  if (IncludedCount() == 0 && !themed) TKLXCustomPanel::Paint();
}

void TKLXCustomSheetControl::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_ERASEBKGND && IsThemed()) {
    PaintThemedPane(reinterpret_cast<HDC>(Message.WParam));
    // A result of 1 tells Windows the background is done, so it is not erased over the pane.
    Message.Result = 1;
    return;
  }
  TKLXCustomPanel::Dispatch(Message);
}
