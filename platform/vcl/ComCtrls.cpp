// TPageControl with its TTabSheet pages (tabs or buttons along the top, one
// page shown at a time) and TProgressBar.
#include "platform/vcl/ComCtrls.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/classes/ClassRegistry.h"
#include "platform/classes/TypInfo.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"

// Draws and drives two tabbed containers and a progress bar, and registers classes for form data.
// Both tabbed controls share one set of strip helpers: TabRect measures captions, hit testing and
// painting go through TabRect, and AdjustClientRect takes the strip and frame off the area left
// for children. A sheet joins or leaves its page control through SetParent, which keeps the
// control's page list and the sheet's back pointer in step. User input runs through ChangeByUser,
// which asks OnChanging, switches and then raises OnChange; assignments from code raise neither.
// The progress bar keeps its position clamped to its range.
ORV_ENUM_TYPEINFO(TTabStyle, u"tsTabs", u"tsButtons", u"tsFlatButtons")
ORV_ENUM_TYPEINFO(TTabPosition, u"tpTop", u"tpBottom", u"tpLeft", u"tpRight")

namespace {
// Room around a tab's caption.
constexpr int kTabPaddingX = 6;
constexpr int kTabPaddingY = 3;
// The tab strip starts this far from the left edge.
constexpr int kTabStripIndent = 2;
// Gap between buttons of the button styles.
constexpr int kButtonGap = 3;
// Frame around the page area of the tab style.
constexpr int kPageFrame = 4;
// Blocks of a progress bar: width relative to the bar's inner height, and gap.
constexpr int kBlockWidthNum = 2;
constexpr int kBlockWidthDen = 3;
constexpr int kBlockGap = 2;
constexpr int kBarFrame = 1;

// ---- the tab strip both tab controls draw ----

int TabStripHeight(TCanvas* aCanvas, TFont* aFont) {
  // The font must be on the canvas before anything is measured. It stays selected afterwards, and
  // TabStripTabRect relies on that for its caption widths.
  aCanvas->SetFont(aFont);
  return aCanvas->TextHeight(u"Ag") + 2 * kTabPaddingY;
}

// The rectangle of tab aIndex of aCaptions, laid out from the left edge with
// aGap between tabs, at the top or the bottom of a client area aClientHeight high.
TRect TabStripTabRect(TCanvas* aCanvas, TFont* aFont, const std::vector<String>& aCaptions, int aIndex, int aGap,
                      TTabPosition aPosition, int aClientHeight) {
  // This check also bounds the loop below, which has no end condition of its own and stops only on
  // reaching aIndex.
  if (aIndex < 0 || aIndex >= static_cast<int>(aCaptions.size())) return TRect{};
  const int height = TabStripHeight(aCanvas, aFont);
  // Only tpBottom moves the strip down; the left and right positions are laid out along the top
  // like tpTop.
  const int top = aPosition == tpBottom ? aClientHeight - kTabStripIndent - height : kTabStripIndent;
  int x = kTabStripIndent;
  for (int i = 0;; ++i) {
    // Widths are measured without the accelerator mark, since it takes no room when drawn. With
    // captions 30 and 40 wide and a gap of 3, the first tab spans 2 to 44 and the second 47 to 99.
    const int width = aCanvas->TextWidth(StripHotkey(aCaptions[static_cast<std::size_t>(i)])) + 2 * kTabPaddingX;
    if (i == aIndex) return TRect{x, top, x + width, top + height};
    x += width + aGap;
  }
}

// The first of aCount tabs of aControl (TabRect) that holds the client point X, Y; -1 when none.
template <class TTabbed>
int TabStripIndexAt(TTabbed* aControl, int aCount, int X, int Y) {
  // Right and bottom edges are exclusive, so a point on the border of two adjoining tabs belongs
  // to the later one. Points in a gap between buttons match no tab.
  for (int i = 0; i < aCount; ++i) {
    const TRect r = aControl->TabRect(i);
    if (X >= r.left && X < r.right && Y >= r.top && Y < r.bottom) return i;
  }
  return -1;
}

// The client area less what the control's AdjustClientRect takes off.
TRect TabStripDisplayRect(TWinControl* aControl) {
  TRect r = aControl->GetClientRect();
  aControl->AdjustClientRect(r);
  return r;
}

// The page area inside aRect: less the strip when tabs show, less the frame when framed.
void AdjustForTabStrip(TRect& aRect, bool aTabsShowing, TTabPosition aPosition, int aTabHeight, bool aFramed) {
  // With a tab height of 19 at the top and a frame, a client area of 289 by 193 becomes left 4,
  // top 2 + 19 + 4 = 25, right 285, bottom 189.
  if (aTabsShowing) {
    const int strip = kTabStripIndent + aTabHeight;
    if (aPosition == tpBottom)
      aRect.bottom -= strip;
    else
      aRect.top += strip;
  }
  if (aFramed) {
    aRect.left += kPageFrame;
    aRect.top += kPageFrame;
    aRect.right -= kPageFrame;
    aRect.bottom -= kPageFrame;
  }
  // A control smaller than its strip and frame yields an empty area instead of one with its edges
  // crossed.
  aRect.right = std::max(aRect.left, aRect.right);
  aRect.bottom = std::max(aRect.top, aRect.bottom);
}

// One tab: its edges in aStyle, its caption, and the focus frame on the active tab.
void PaintStripTab(TWinControl* aControl, TCanvas* aCanvas, const TRect& r, const String& aCaption, bool aActive,
                   TTabStyle aStyle, bool aBottom, bool aFocused) {
  HDC dc = aCanvas->GetHandle();
  RECT edge = r;
  switch (aStyle) {
    case tsTabs:
      // The active tab is drawn 2 pixels wider on each side and reaches 1 pixel past its edge
      // towards the page, onto the page frame. The side facing the page gets no edge, so the tab
      // looks joined to it.
      if (aActive)
        edge = aBottom ? RECT{r.left - 2, r.top - 1, r.right + 2, r.bottom + 2}
                       : RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 1};
      DrawEdge(dc, &edge, EDGE_RAISED, BF_LEFT | (aBottom ? BF_BOTTOM : BF_TOP) | BF_RIGHT);
      break;
    case tsButtons: DrawEdge(dc, &edge, aActive ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT); break;
    case tsFlatButtons:
      // An inactive flat button has no edge at all; its caption is all that shows.
      if (aActive) DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
      break;
  }
  RECT text = r;
  // A clear brush lets the caption be drawn without a background box. It is set back to solid
  // below because the canvas is shared with later fills.
  aCanvas->GetBrush()->SetStyle(bsClear);
  aCanvas->GetFont()->SetColor(aControl->GetEnabled() ? aControl->GetFont()->GetColor() : clGrayText);
  DrawText(dc, aCaption.c_str(), static_cast<int>(aCaption.size()), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  aCanvas->GetBrush()->SetStyle(bsSolid);
  if (aActive && aFocused) aCanvas->DrawFocusRect(TRect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
}
}  // namespace

// ---- TTabSheet -----------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TTabSheet, TWinControl) {
  // The link to the page control follows from the sheet's parent, and the index from its place
  // among the pages, so neither is stored.
  p.Object("PageControl", &TTabSheet::GetPageControl, &TTabSheet::SetPageControl).Stored(false);
  p.Bool("TabVisible", &TTabSheet::GetTabVisible, &TTabSheet::SetTabVisible, true);
  p.Int("PageIndex", &TTabSheet::GetPageIndex, &TTabSheet::SetPageIndex, NoDefault).Stored(false);
  p.Str("Caption", &TTabSheet::GetCaption, &TTabSheet::SetCaption);
  // The page control places its sheets and shows the active one.
  p.Enum("Align", &TTabSheet::GetAlign, &TTabSheet::SetAlign).Stored(false);
  p.Bool("Visible", &TTabSheet::GetVisible, &TTabSheet::SetVisible, false).Stored(false);
}

// A sheet starts hidden and stays so until SetActivePage shows it.
TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  FControlStyle = TControlStyle{csAcceptsControls, csClickEvents, csSetCaption, csParentBackground};
  FVisible = false;
  FAlign = alClient;
}

// Leaves the page control first, so its page list holds no pointer to a destroyed sheet. If the
// control went first, its destructor has already cleared the link and this does nothing.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* Value) {
  if (Value == FPageControl) return;
  SetParent(Value);
}

// The old control drops the sheet before the parent changes, and the new one takes it only
// afterwards. RemovePage clears FPageControl, so the second test holds for a move between two
// controls, while setting the same parent again neither removes nor inserts. A parent that is not
// a page control leaves the sheet without one.
void TTabSheet::SetParent(TWinControl* AParent) {
  auto* control = dynamic_cast<TPageControl*>(AParent);
  if (control != FPageControl && FPageControl) FPageControl->RemovePage(this);
  TWinControl::SetParent(AParent);
  if (control && control != FPageControl) control->InsertPage(this);
}

// Counts all pages, also those whose tab is hidden. With pages A, B and C and B's tab hidden, C
// has page index 2 but tab index 1.
int TTabSheet::GetPageIndex() const {
  if (!FPageControl) return -1;
  const auto& pages = FPageControl->FPages;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int Value) {
  if (!FPageControl) return;
  auto& pages = FPageControl->FPages;
  // Out-of-range values go to the nearest end. The list holds at least this sheet, so the upper
  // bound is never below 0.
  Value = std::clamp(Value, 0, static_cast<int>(pages.size()) - 1);
  pages.erase(pages.begin() + GetPageIndex());
  // The index refers to the list without this sheet, which makes Value its final place: moving A
  // to 2 in A, B, C gives B, C and then B, C, A.
  pages.insert(pages.begin() + Value, this);
  FPageControl->PageTabChanged();
}

// Affects the tab only. The active page stays active when its tab is hidden, but the strip may
// appear or vanish, hence the realignment.
void TTabSheet::SetTabVisible(bool Value) {
  if (FTabVisible == Value) return;
  FTabVisible = Value;
  if (FPageControl) FPageControl->PageTabChanged();
}

int TTabSheet::GetTabIndex() const {
  if (!FPageControl || !FTabVisible) return -1;
  const auto tabs = FPageControl->VisibleTabs();
  return static_cast<int>(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
}

void TTabSheet::Dispatch(TMessage& M) {
  TWinControl::Dispatch(M);
  // A repaint is enough: the strip's height comes from the font, not from the captions, so the
  // page area does not move.
  if (M.Msg == CM_TEXTCHANGED && FPageControl) FPageControl->Invalidate();
}

// ---- TPageControl --------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TPageControl, TCustomControl) {
  p.Enum("Style", &TPageControl::GetStyle, &TPageControl::SetStyle, tsTabs);
  p.Object("ActivePage", &TPageControl::GetActivePage, &TPageControl::SetActivePage);
  p.Enum("TabPosition", &TPageControl::GetTabPosition, &TPageControl::SetTabPosition, tpTop);
  p.Bool("TabStop", &TPageControl::GetTabStop, &TPageControl::SetTabStop, true);
  p.Event("OnChange", &TPageControl::OnChange);
}

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
  // csOpaque fits Paint, which fills the whole client area itself.
  FControlStyle = TControlStyle{csDoubleClicks, csOpaque, csAcceptsControls};
  FWidth = 289;
  FHeight = 193;
  FTabStop = true;
}

TPageControl::~TPageControl() {
  // Clears the back pointers so that sheets destroyed after this point do not call RemovePage on a
  // control that is going away.
  for (TTabSheet* page : FPages) page->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

// Called from TTabSheet::SetParent once the parent is set. The new page is not activated, even
// when it is the first one.
void TPageControl::InsertPage(TTabSheet* Page) {
  FPages.push_back(Page);
  Page->FPageControl = this;
  Page->SetVisible(false);
  PageTabChanged();
}

void TPageControl::RemovePage(TTabSheet* Page) {
  TTabSheet* next = nullptr;
  // The successor must be looked up while the page is still in the list, because the search starts
  // from its index. Hidden tabs count too. Removing the active C from A, B, C wraps round to A.
  if (Page == FActivePage && !ComponentState().Contains(csDestroying)) next = FindNextPage(Page, true, false);
  // With a single page the search comes back to that page, which means there is no successor.
  if (next == Page) next = nullptr;
  std::erase(FPages, Page);
  Page->FPageControl = nullptr;
  if (Page == FActivePage) {
    // Cleared before the switch so that SetActivePage does not treat the leaving page as the old
    // one and call SetVisible on it.
    FActivePage = nullptr;
    SetActivePage(next);
  }
  PageTabChanged();
}

void TPageControl::PageTabChanged() {
  // The page area depends on the style, the tab position and whether a strip shows, so the sheets
  // are placed again before the repaint.
  Realign();
  Invalidate();
}

// Rebuilt on each call, in page order. A position in this list is a tab index, which differs from
// the page index as soon as a tab before it is hidden.
std::vector<TTabSheet*> TPageControl::VisibleTabs() const {
  std::vector<TTabSheet*> tabs;
  for (TTabSheet* page : FPages)
    if (page->FTabVisible) tabs.push_back(page);
  return tabs;
}

// One visible tab is enough for a strip; with none, the page area takes over its room.
bool TPageControl::TabsShowing() const {
  return std::any_of(FPages.begin(), FPages.end(), [](const TTabSheet* p) { return p->FTabVisible; });
}

void TPageControl::SetActivePage(TTabSheet* Page) {
  // A sheet of another page control is refused silently; nullptr is accepted and leaves no page
  // shown.
  if (Page && Page->FPageControl != this) return;
  if (Page == FActivePage) return;
  TTabSheet* old = FActivePage;
  FActivePage = Page;
  if (Page) {
    // The new page is raised and shown before the old one is hidden, so the area is not left
    // without a page in between.
    Page->BringToFront();
    Page->SetVisible(true);
  }
  if (old) old->SetVisible(false);
  Invalidate();
}

int TPageControl::GetActivePageIndex() const { return FActivePage ? FActivePage->GetPageIndex() : -1; }

// An index outside the list deactivates the current page rather than being ignored.
void TPageControl::SetActivePageIndex(int Value) {
  SetActivePage(Value >= 0 && Value < GetPageCount() ? Pages(Value) : nullptr);
}

void TPageControl::SetTabPosition(TTabPosition Value) {
  if (FTabPosition == Value) return;
  FTabPosition = Value;
  PageTabChanged();
}

void TPageControl::SetStyle(TTabStyle Value) {
  if (FStyle == Value) return;
  FStyle = Value;
  PageTabChanged();
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) {
  const int count = GetPageCount();
  if (count == 0) return nullptr;
  int start = CurPage ? CurPage->GetPageIndex() : -1;
  // Without a current page the start is chosen so that the first step lands on page 0 going
  // forward and on the last page going backward.
  if (start < 0 || start >= count) start = GoForward ? count - 1 : 0;
  int i = start;
  for (int n = 0; n < count; ++n) {
    // Adding count - 1 steps back without a negative remainder: from 0 of 3 pages, (0 + 2) % 3 is
    // 2. After count steps the start itself has been tried, so CurPage is returned when no other
    // page fits.
    i = GoForward ? (i + 1) % count : (i + count - 1) % count;
    TTabSheet* page = Pages(i);
    if (!CheckTabVisible || page->FTabVisible) return page;
  }
  return nullptr;
}

bool TPageControl::CanChange() {
  bool allow = true;
  // The handler refuses the change by setting allow to false; without a handler the change goes
  // ahead.
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TPageControl::Change() {
  if (OnChange) OnChange(this);
}

// OnChanging runs while the old page is still active, OnChange once the new one is.
void TPageControl::ChangeByUser(TTabSheet* Page) {
  if (!Page || Page == FActivePage) return;
  if (!CanChange()) return;
  SetActivePage(Page);
  Change();
}

// If the active page has the only visible tab, the search returns that page and ChangeByUser
// ignores it.
void TPageControl::SelectNextPage(bool GoForward) { ChangeByUser(FindNextPage(FActivePage, GoForward, true)); }

void TPageControl::ShowControl(TControl* AControl) {
  for (TTabSheet* page : FPages)
    if (page == AControl || page->ContainsControl(dynamic_cast<TWinControl*>(AControl))) SetActivePage(page);
}

int TPageControl::TabHeight() { return TabStripHeight(GetCanvas(), GetFont()); }

// TabIndex counts visible tabs only, as VisibleTabs lists them.
TRect TPageControl::TabRect(int TabIndex) {
  std::vector<String> captions;
  for (TTabSheet* page : VisibleTabs()) captions.push_back(page->GetCaption());
  return TabStripTabRect(GetCanvas(), GetFont(), captions, TabIndex, FStyle == tsTabs ? 0 : kButtonGap, FTabPosition,
                         GetClientHeight());
}

int TPageControl::IndexOfTabAt(int X, int Y) {
  if (!TabsShowing()) return -1;
  return TabStripIndexAt(this, static_cast<int>(VisibleTabs().size()), X, Y);
}

TRect TPageControl::DisplayRect() { return TabStripDisplayRect(this); }

void TPageControl::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  // The tab style frames its pages; the button styles leave them bare.
  const bool tabs = TabsShowing();
  AdjustForTabStrip(Rect, tabs, FTabPosition, tabs ? TabHeight() : 0, FStyle == tsTabs);
}

void TPageControl::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  TRect client = GetClientRect();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(client);
  const bool tabs = TabsShowing();
  const int strip = tabs ? kTabStripIndent + TabHeight() : 0;
  const bool bottom = FTabPosition == tpBottom;
  if (FStyle == tsTabs) {
    // The frame begins where the strip ends. It is drawn before the tabs so that the active tab
    // can overlap its edge.
    RECT frame{client.left, bottom ? client.top : strip, client.right, bottom ? client.bottom - strip : client.bottom};
    DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
  }
  if (!tabs) return;
  canvas->SetFont(GetFont());
  const auto visible = VisibleTabs();
  for (int i = 0; i < static_cast<int>(visible.size()); ++i) {
    TTabSheet* page = visible[static_cast<std::size_t>(i)];
    PaintStripTab(this, canvas, TabRect(i), page->GetCaption(), page == FActivePage, FStyle, bottom, Focused());
  }
}

void TPageControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    const int tab = IndexOfTabAt(X, Y);
    if (tab >= 0) {
      // Focus moves even when the click hits the tab that is already active.
      if (CanFocus() && !Focused()) SetFocus();
      ChangeByUser(VisibleTabs()[static_cast<std::size_t>(tab)]);
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TPageControl::KeyDown(WORD& Key, TShiftState Shift) {
  // The inherited handling comes first, and since Key is passed by reference, any change it makes
  // is seen by the tests below.
  TCustomControl::KeyDown(Key, Shift);
  if (!TabsShowing()) return;
  if (Key == VK_LEFT || Key == VK_RIGHT) {
    SelectNextPage(Key == VK_RIGHT);
    Key = 0;
  }
}

void TPageControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    // Claims the arrow keys for KeyDown; dialog navigation would otherwise use them to move the
    // focus.
    case WM_GETDLGCODE: M.Result = DLGC_WANTARROWS; return;
    case CM_DIALOGKEY:
      // Ctrl+Tab and Ctrl+Shift+Tab turn the pages from anywhere on the form.
      if (M.WParam == VK_TAB && GetShiftState().Contains(ssCtrl) && Showing() && TabsShowing()) {
        SelectNextPage(!GetShiftState().Contains(ssShift));
        M.Result = 1;
        return;
      }
      break;
    case CM_DIALOGCHAR:
      // Alt with the accelerator of a shown tab turns to its page.
      for (TTabSheet* page : VisibleTabs())
        if (IsAccel(static_cast<WORD>(M.WParam), page->GetCaption()) && Showing()) {
          // The first matching tab wins. The key counts as handled even if OnChanging refuses the
          // change.
          ChangeByUser(page);
          M.Result = 1;
          return;
        }
      break;
    case WM_SIZE:
    case CM_FONTCHANGED:
      // The new size or font must have taken effect before the pages are placed again; a font
      // change alters the strip's height.
      TCustomControl::Dispatch(M);
      Realign();
      Invalidate();
      return;
    default: break;
  }
  TCustomControl::Dispatch(M);
}

// ---- TTabControl ---------------------------------------------------------------------

// The tab control's Tabs: every change repaints the strip and keeps the tab index in range.
class TTabControlTabs : public TStringList {
 public:
  explicit TTabControlTabs(TTabControl* Control) : FControl(Control) {}

 protected:
  void Changed() override {
    // The control is told last, after the list has done its own change handling.
    TStringList::Changed();
    FControl->TabsChanged();
  }

 private:
  TTabControl* FControl;
};

ORV_COMPONENT_IMPL_PUBLISHED(TTabControl, TCustomControl) {
  p.Object("Tabs", &TTabControl::GetTabs, &TTabControl::SetTabs);
  p.Int("TabIndex", &TTabControl::GetTabIndex, &TTabControl::SetTabIndex, -1);
  p.Enum("TabPosition", &TTabControl::GetTabPosition, &TTabControl::SetTabPosition, tpTop);
  p.Bool("TabStop", &TTabControl::GetTabStop, &TTabControl::SetTabStop, true);
  p.Event("OnChange", &TTabControl::OnChange);
}

// The list only stores the pointer to this control here, so it can be created before the
// constructor's body runs.
TTabControl::TTabControl(TComponent* AOwner) : TCustomControl(AOwner), FTabs(std::make_unique<TTabControlTabs>(this)) {
  FControlStyle = TControlStyle{csDoubleClicks, csOpaque, csAcceptsControls};
  FWidth = 289;
  FHeight = 193;
  FTabStop = true;
}

TTabControl::~TTabControl() = default;

TStrings* TTabControl::GetTabs() const { return FTabs.get(); }

// Copies the strings into the control's own list; the list object that GetTabs returns stays the
// same.
void TTabControl::SetTabs(TStrings* Value) { FTabs->Assign(Value); }

void TTabControl::TabsChanged() {
  // Removing one of three tabs while index 2 is chosen gives 1, and emptying the list gives -1.
  // The next tab added is then chosen by the line below. No event is raised.
  if (FTabIndex >= FTabs->GetCount()) FTabIndex = FTabs->GetCount() - 1;
  if (FTabIndex < 0 && FTabs->GetCount() > 0) FTabIndex = 0;
  Realign();
  Invalidate();
}

void TTabControl::SetTabIndex(int Value) {
  // Invalid indexes are ignored, not clamped, so the tabs have to be filled in before an index is
  // set.
  if (Value < -1 || Value >= FTabs->GetCount() || Value == FTabIndex) return;
  FTabIndex = Value;
  Invalidate();
}

void TTabControl::SetTabPosition(TTabPosition Value) {
  if (FTabPosition == Value) return;
  FTabPosition = Value;
  Realign();
  Invalidate();
}

int TTabControl::TabHeight() { return TabStripHeight(GetCanvas(), GetFont()); }

TRect TTabControl::TabRect(int Index) {
  std::vector<String> captions;
  for (int i = 0; i < FTabs->GetCount(); ++i) captions.push_back(FTabs->Get(i));
  // Each string has a tab, so list index and tab index are the same here.
  return TabStripTabRect(GetCanvas(), GetFont(), captions, Index, 0, FTabPosition, GetClientHeight());
}

int TTabControl::IndexOfTabAt(int X, int Y) { return TabStripIndexAt(this, FTabs->GetCount(), X, Y); }

TRect TTabControl::DisplayRect() { return TabStripDisplayRect(this); }

void TTabControl::AdjustClientRect(TRect& Rect) {
  TCustomControl::AdjustClientRect(Rect);
  const bool tabs = FTabs->GetCount() > 0;
  // The frame is there even without tabs, matching Paint, which always draws it.
  AdjustForTabStrip(Rect, tabs, FTabPosition, tabs ? TabHeight() : 0, true);
}

void TTabControl::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  const TRect client = GetClientRect();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetColor());
  canvas->FillRect(client);
  const bool tabs = FTabs->GetCount() > 0;
  const int strip = tabs ? kTabStripIndent + TabHeight() : 0;
  const bool bottom = FTabPosition == tpBottom;
  RECT frame{client.left, bottom ? client.top : strip, client.right, bottom ? client.bottom - strip : client.bottom};
  DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
  canvas->SetFont(GetFont());
  for (int i = 0; i < FTabs->GetCount(); ++i)
    PaintStripTab(this, canvas, TabRect(i), FTabs->Get(i), i == FTabIndex, tsTabs, bottom, Focused());
}

bool TTabControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TTabControl::Change() {
  if (OnChange) OnChange(this);
}

void TTabControl::ChangeByUser(int Index) {
  if (Index < 0 || Index >= FTabs->GetCount() || Index == FTabIndex) return;
  if (!CanChange()) return;
  // Set between the two events, so OnChanging still reads the old index and OnChange the new one.
  FTabIndex = Index;
  Invalidate();
  Change();
}

void TTabControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    const int tab = IndexOfTabAt(X, Y);
    if (tab >= 0) {
      if (CanFocus() && !Focused()) SetFocus();
      ChangeByUser(tab);
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TTabControl::KeyDown(WORD& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  const int count = FTabs->GetCount();
  if (count == 0 || (Key != VK_LEFT && Key != VK_RIGHT)) return;
  // Wraps at both ends: with 3 tabs, Right from 2 gives 3 % 3 = 0 and Left from 0 gives 2. No
  // chosen tab counts as tab 0. A single tab leads back to itself, which ChangeByUser ignores.
  ChangeByUser(((FTabIndex < 0 ? 0 : FTabIndex) + (Key == VK_RIGHT ? 1 : count - 1)) % count);
  Key = 0;
}

void TTabControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_GETDLGCODE: M.Result = DLGC_WANTARROWS; return;
    case CM_DIALOGCHAR:
      // Alt with a tab's accelerator chooses that tab.
      for (int i = 0; i < FTabs->GetCount(); ++i)
        if (IsAccel(static_cast<WORD>(M.WParam), FTabs->Get(i)) && CanFocus()) {
          // Unlike the page control, an accelerator here also takes the focus, which is why
          // CanFocus is part of the test.
          SetFocus();
          ChangeByUser(i);
          M.Result = 1;
          return;
        }
      break;
    case WM_SIZE:
    case CM_FONTCHANGED:
      TCustomControl::Dispatch(M);
      Realign();
      Invalidate();
      return;
    default: break;
  }
  TCustomControl::Dispatch(M);
}

// ---- TProgressBar --------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TProgressBar, TCustomControl) {
  p.Int("Min", &TProgressBar::GetMin, &TProgressBar::SetMin, 0);
  p.Int("Max", &TProgressBar::GetMax, &TProgressBar::SetMax, 100);
  p.Int("Position", &TProgressBar::GetPosition, &TProgressBar::SetPosition, 0);
  p.Int("Step", &TProgressBar::GetStep, &TProgressBar::SetStep, 10);
  p.Bool("Smooth", &TProgressBar::GetSmooth, &TProgressBar::SetSmooth, false);
}

TProgressBar::TProgressBar(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = TControlStyle{csOpaque};
  FWidth = 150;
  FHeight = 16;
}

void TProgressBar::SetRange(int AMin, int AMax) {
  // Keeps the upper end from falling below the lower one; equal ends are allowed and give an empty
  // range.
  if (AMax < AMin) AMax = AMin;
  if (FMin == AMin && FMax == AMax) return;
  FMin = AMin;
  FMax = AMax;
  FPosition = std::clamp(FPosition, FMin, FMax);
  Invalidate();
}

// Each setter pushes the other end along when they would cross: Min 150 on a range of 0 to 100
// gives 150 to 150.
void TProgressBar::SetMin(int Value) { SetRange(Value, std::max(Value, FMax)); }
void TProgressBar::SetMax(int Value) { SetRange(std::min(FMin, Value), Value); }

void TProgressBar::SetPosition(int Value) {
  Value = std::clamp(Value, FMin, FMax);
  if (Value == FPosition) return;
  FPosition = Value;
  Invalidate();
}

void TProgressBar::SetSmooth(bool Value) {
  if (FSmooth == Value) return;
  FSmooth = Value;
  Invalidate();
}

// The sum is formed in 64 bits and clamped before narrowing, so a large Delta cannot overflow.
void TProgressBar::StepBy(int Delta) { SetPosition(static_cast<int>(std::clamp<Int64>(Int64(FPosition) + Delta, FMin, FMax))); }

void TProgressBar::StepIt() {
  const Int64 range = Int64(FMax) - FMin;
  Int64 next = Int64(FPosition) + FStep;
  if (range > 0 && (next > FMax || next < FMin)) {
    // Past either end the bar starts over from the other one.
    next = ((next - FMin) % range + range) % range + FMin;
  }
  SetPosition(static_cast<int>(std::clamp<Int64>(next, FMin, FMax)));
}

TRect TProgressBar::FilledRect() {
  TRect inner = GetClientRect();
  inner.left += kBarFrame;
  inner.top += kBarFrame;
  inner.right -= kBarFrame;
  inner.bottom -= kBarFrame;
  const Int64 range = Int64(FMax) - FMin;
  // An empty range has no share to show, and leaving here also avoids dividing by zero.
  if (range <= 0 || inner.right <= inner.left) return TRect{inner.left, inner.top, inner.left, inner.bottom};
  // Position 50 of 0 to 100 in a client area 150 wide fills 50 * 148 / 100 = 74 pixels, from 1 to
  // 75.
  const Int64 width = (Int64(FPosition) - FMin) * inner.Width() / range;
  return TRect{inner.left, inner.top, inner.left + static_cast<int>(width), inner.bottom};
}

void TProgressBar::Paint() {
  TCanvas* canvas = GetCanvas();
  HDC dc = canvas->GetHandle();
  RECT client = GetClientRect();
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(clBtnFace);
  canvas->FillRect(client);
  DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
  const TRect filled = FilledRect();
  if (filled.right <= filled.left) return;
  canvas->GetBrush()->SetColor(clHighlight);
  if (FSmooth) {
    canvas->FillRect(filled);
    return;
  }
  // An inner height of 14 gives blocks 9 wide, starting every 11 pixels. Filled from 1 to 75, the
  // seventh block starts at 67 and is cut to 8 pixels. The minimum of 1 keeps a very low bar from
  // getting blocks of no width.
  const int block = std::max(1, filled.Height() * kBlockWidthNum / kBlockWidthDen);
  for (int x = filled.left; x < filled.right; x += block + kBlockGap)
    canvas->FillRect(TRect{x, filled.top, std::min(x + block, filled.right), filled.bottom});
}

void TProgressBar::Dispatch(TMessage& M) {
  // Going through a signed type keeps negative positions, steps and deltas intact.
  const int w = static_cast<int>(static_cast<std::intptr_t>(M.WParam));
  const int l = static_cast<int>(static_cast<std::intptr_t>(M.LParam));
  switch (M.Msg) {
    case PBM_SETRANGE: {
      // The old range is packed before SetRange overwrites it, minimum in the low word. This
      // message carries 16 bits per end; PBM_SETRANGE32 takes full integers.
      const int old = MAKELONG(FMin, FMax);
      SetRange(LOWORD(M.LParam), HIWORD(M.LParam));
      M.Result = old;
      return;
    }
    case PBM_SETRANGE32: SetRange(w, l); return;
    // The result is the position before the change, so it has to be read first; the delta and step
    // messages do the same.
    case PBM_SETPOS: M.Result = FPosition; SetPosition(w); return;
    case PBM_DELTAPOS: M.Result = FPosition; StepBy(w); return;
    case PBM_SETSTEP: M.Result = FStep; FStep = w; return;
    case PBM_STEPIT: M.Result = FPosition; StepIt(); return;
    case PBM_GETPOS: M.Result = FPosition; return;
    default: break;
  }
  TCustomControl::Dispatch(M);
}

// Form data creates page controls, their sheets and status bars by their class names.
ORV_UNIT(VclComCtrls, UnitLevel::Vcl, 28,
         [] { RegisterClasses({TPageControl::StaticClass(), TTabSheet::StaticClass(), TStatusBar::StaticClass()}); },
         [] {
           // The classes are taken out in the reverse of the order in which they were registered.
           UnRegisterClass(TStatusBar::StaticClass());
           UnRegisterClass(TTabSheet::StaticClass());
           UnRegisterClass(TPageControl::StaticClass());
         });
