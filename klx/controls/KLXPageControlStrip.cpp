// The tab strip: metrics, the single- and multi-row layout, the five tab
// styles, the close and scroll buttons, and the tab control's properties.
// The tabs of the last paint are what hit tests see.
#include <algorithm>

#include "klx/controls/KLXPageControl.h"
#include "klx/controls/KLXRectHelpers.h"
#include "klx/core/KLXBmp.h"
#include "klx/core/KLXCont.h"
#include "klx/core/KLXFXCaption.h"
#include "klx/core/KLXGraphUtils.h"
#include "klx/core/KLXThemes.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"

namespace {
// Parts of the theme's tab element.
constexpr int kTabItemPart = 1;
constexpr int kTopTabItemPart = 5;
constexpr int kTabPanePart = 9;
constexpr int kTabStateNormal = 1;
constexpr int kTabStateHot = 2;
constexpr int kTabStateSelected = 3;
// Theme properties asked for colours.
constexpr int kThemeFillColor = 3802;
constexpr int kThemeTextColor = 3803;

// Extra room of a tab beyond its caption.
constexpr int kTabTextPadding = 8;
// Added for the two button styles, and only without a theme, as are the two extra widths and the
// gap below.
constexpr int kButtonsExtraHeight = 12;
constexpr int kButtonsExtraWidth = 4;
constexpr int kFlatButtonsExtraWidth = 8;
constexpr int kButtonTabGap = 3;
// The strip buttons at the row's end.
constexpr int kStripButtonSize = 16;
// Holds the 16-pixel button, the 2-pixel margin behind it and 2 pixels in front of it.
constexpr int kCloseButtonRoom = 20;
// Two buttons of 16 pixels side by side.
constexpr int kScrollButtonsRoom = 32;
constexpr int kStripMargin = 2;
// How far the active tab stands out over its neighbours.
constexpr int kActiveTabGrow = 2;
// The close glyph of the net-tab style.
constexpr int kCloseGlyphWidth = 14;
constexpr int kCloseGlyphHeight = 13;
constexpr double kPi = 3.14159265358979323846;

// Raised by SetTabPosition and SetTabStyle alike: the two button styles exist only for strips at
// the top or bottom.
const char16_t* const kStyleMismatch = u"Position des Register ist nicht mit dem aktuellen Register-Stil kompatibel.";
}  // namespace

// ---- construction and properties ----

TKLXCustomTabControl::TKLXCustomTabControl(TComponent* AOwner) : TKLXCustomSheetControl(AOwner) {
  TControlStyle style = GetControlStyle();
  style.Exclude(csParentBackground);
  style.Include(csAcceptsControls);
  style.Include(csOpaque);
  SetControlStyle(style);
  FAutoFocus = false;
  SetTabStop(true);
  SetThemeMode(ttmPlatform);
  FFont3D = std::make_unique<TKLXFxCaption>(this);
  // A change to the caption effects reaches the control as an ObjectChange without a sender, which
  // leaves the image sizes alone. Code that turns the caption for its own use must take this
  // handler off first.
  FFont3D->SetOnChange([this](TObject*) { ObjectChange(nullptr); });
  FCloseBtnBitmap = std::make_unique<TBitmap>(kCloseGlyphWidth, kCloseGlyphHeight);
  // The box is one pixel larger than the bitmap on every side, so the outer edge of the system's
  // button falls outside and the bitmap keeps the inner part.
  RECT r{-1, -1, kCloseGlyphWidth + 1, kCloseGlyphHeight + 1};
  DrawFrameControl(FCloseBtnBitmap->GetCanvas()->GetHandle(), &r, DFC_CAPTION, DFCS_CAPTIONCLOSE | DFCS_FLAT);
  FCloseBtnBitmap->SetTransparent(true);
}

TKLXCustomTabControl::~TKLXCustomTabControl() {
  // The timer goes first so that no tick can reach a control being taken apart. The caption object
  // loses its handler before it is freed for the same reason.
  FTimer.reset();
  FFont3D->SetOnChange(nullptr);
  FFont3D.reset();
}

bool TKLXCustomTabControl::CanFocus() { return FShowTabs && TKLXCustomSheetControl::CanFocus(); }

void TKLXCustomTabControl::SetBoolean(int Index, bool Value) {
  bool* fields[] = {&FShowTabs, &FOwnerDraw, &FScrollOpposite, &FMultiline, &FRaggedRight, &FHotTrack};
  bool& field = *fields[Index];
  if (field == Value) return;
  // Stored before the test for a single row below, so the value is in place when several rows are
  // switched on later.
  field = Value;
  // The ragged right edge and the opposite scrolling only matter for several rows.
  if ((Index == 2 || Index == 4) && !FMultiline) return;
  ObjectChange(nullptr);
  Realign();
}

void TKLXCustomTabControl::SetSmall(int Index, int Value) {
  int* fields[] = {&FTabSize.x, &FTabSize.y, &FOffset.x, &FOffset.y, &FMinTabWidth};
  int& field = *fields[Index];
  // Values are cut to 16 bits before they are compared and stored: 70000 becomes 4464.
  const int v = static_cast<short>(Value);
  if (field == v) return;
  field = v;
  ObjectChange(nullptr);
  Realign();
}

void TKLXCustomTabControl::SetTabBkColor(TColor Value) {
  if (Value == FTabBKColor) return;
  FTabBKColor = Value;
  ObjectChange(nullptr);
}

void TKLXCustomTabControl::SetOptions(TKLXTabOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  ObjectChange(nullptr);
}

void TKLXCustomTabControl::SetTabAlignment(TKLXAlignment Value) {
  if (Value == FTabAlignment) return;
  FTabAlignment = Value;
  Repaint();
}

// Moves the free notification from the old menu to the new one, so that Notification can clear the
// pointer when the menu dies. Null is allowed and leaves the control without a menu.
void TKLXCustomTabControl::SetTabMenu(TPopupMenu* Value) {
  if (Value == FTabMenu) return;
  if (FTabMenu != nullptr) FTabMenu->RemoveFreeNotification(this);
  FTabMenu = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TKLXCustomTabControl::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXCustomSheetControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FTabMenu) FTabMenu = nullptr;
}

namespace {
bool SideStrip(TTabPosition p) { return p == tpLeft || p == tpRight; }
bool ButtonStyle(TKLXTabStyle s) { return s == TKLXTabStyle::tsButtons || s == TKLXTabStyle::tsFlatButtons; }
}  // namespace

void TKLXCustomTabControl::SetTabPosition(TTabPosition Value) {
  if (Value == FTabPosition) return;
  // Checked before the field is written, so a rejected position leaves the control unchanged.
  // SetTabStyle checks the same pair from the other side; a switch from a top strip with buttons
  // to a side strip with tabs must therefore set the style first.
  if (SideStrip(Value) && ButtonStyle(FTabStyle)) throw EInvalidOperation(kStyleMismatch);
  FTabPosition = Value;
  Realign();
  ObjectChange(nullptr);
}

void TKLXCustomTabControl::SetTabStyle(TKLXTabStyle Value) {
  if (Value == FTabStyle) return;
  if (SideStrip(FTabPosition) && ButtonStyle(Value)) throw EInvalidOperation(kStyleMismatch);
  FTabStyle = Value;
  Realign();
  ObjectChange(nullptr);
}

void TKLXCustomTabControl::RefreshSheets() {
  // The rows are laid out afresh from page 0; the next measuring pass then brings the active tab's
  // row back next to the pages.
  if (FMultiline) FFirstTab = 0;
  TKLXCustomSheetControl::RefreshSheets();
}

void TKLXCustomTabControl::ObjectChange(TObject* Sender) {
  if (FMultiline) FFirstTab = 0;
  // Image sizes are read again only when the image list itself reports the change.
  if (Sender != nullptr && Sender == GetImageList()) ReadImageMetrics();
  TKLXCustomSheetControl::ObjectChange(Sender);
}

void TKLXCustomTabControl::Loaded() {
  TKLXCustomSheetControl::Loaded();
  // Tab widths depend on the image size, so it must be known before MakeTabVisible adds widths up.
  ReadImageMetrics();
  const int active = GetTabIndex();
  if (!GetStartFirstPage() && active >= 0 && !TabShowing(active)) MakeTabVisible(active);
  Realign();
}

void TKLXCustomTabControl::DoThemeChanged() {
  TKLXCustomSheetControl::DoThemeChanged();
  ObjectChange(nullptr);
  Realign();
}

// ---- metrics ----

void TKLXCustomTabControl::ReadImageMetrics() {
  // Reset first, so that a missing or empty list leaves no sizes of an earlier one behind.
  FIntImageWidth = FIntImageHeight = -1;
  TCustomImageList* list = GetImageList();
  if (list == nullptr || KLXImageListCount(list, GetListIndex()) <= 0) return;
  FIntImageWidth = KLXImageListWidth(list, GetListIndex());
  FIntImageHeight = KLXImageListHeight(list, GetListIndex());
}

bool TKLXCustomTabControl::ImagesPresent() {
  return GetImageList() != nullptr && FIntImageWidth >= 0 && KLXImageListCount(GetImageList(), GetListIndex()) > 0;
}

void TKLXCustomTabControl::SelectTabFont(TCanvas* Canvas) {
  Canvas->SetFont(GetFont());
  if (!KLXIsTrueTypeFont(Canvas)) Canvas->GetFont()->SetName(u"Arial");
}

// A fixed height wins over everything. Otherwise the taller of text and image decides: text of 15
// and an image of 16 give 16 + 8 = 24, and 24 + 12 = 36 for unthemed button styles.
int TKLXCustomTabControl::GetTabHeight() {
  if (FTabSize.y != 0) return FTabSize.y;
  int h = std::max(KLXFontTextHeight(GetFont()), FIntImageHeight) + kTabTextPadding;
  if (!IsThemed() && ButtonStyle(FTabStyle)) h += kButtonsExtraHeight;
  return h;
}

int TKLXCustomTabControl::GetTabWidth(int Index) {
  if (FTabSize.x != 0) return FTabSize.x;
  UINT format = DrawTextBiDiModeFlags(DT_SINGLELINE);
  const bool accel = FOptions.Contains(toShowAccelChar);
  if (!accel) format |= DT_NOPREFIX;
  const bool vertical = VerticalTabs();
  if (!vertical) format |= DT_VCENTER;
  // Measuring turns the caption without telling anyone.
  auto onChange = FFont3D->GetOnChange();
  FFont3D->SetOnChange(nullptr);
  // The angle stays as set here after measuring, so whoever draws with FFont3D has to set its own,
  // as DrawTabText does.
  FFont3D->SetAngle(vertical ? 90 : 0);
  TRect r{0, 0, 0, 0};
  KLXCalcCaptionRect(GetTabCaption(Index), FFont3D.get(), r, GetFont(), false, accel, 0, format);
  FFont3D->SetOnChange(std::move(onChange));
  // Turned text runs along the strip with its height. A caption 50 long with a 16-pixel image
  // gives 50 + 8 + 2 * 5 + 16 = 84; a caption of 20 without an image gives 28 and is raised to the
  // minimum of 40.
  int w = (vertical ? r.Height() + 1 : r.Width()) + kTabTextPadding;
  if (ImagesPresent()) w += 2 * FImageGap + FIntImageWidth;
  if (!IsThemed()) {
    if (FTabStyle == TKLXTabStyle::tsButtons) w += kButtonsExtraWidth;
    if (FTabStyle == TKLXTabStyle::tsFlatButtons) w += kFlatButtonsExtraWidth;
  }
  return std::max(w, FMinTabWidth);
}

int TKLXCustomTabControl::GetTabGap() {
  return !IsThemed() && FTabStyle == TKLXTabStyle::tsButtons ? kButtonTabGap : 0;
}

int TKLXCustomTabControl::GetTotalTabsLength() {
  const int gap = GetTabGap();
  int total = 0;
  const int count = GetPageCount();
  for (int i = 0; i < count; ++i)
    if (SheetIncluded(i)) total += GetTabWidth(i) - gap;
  if (count > 0) total += gap;
  return total;
}

int TKLXCustomTabControl::GetAvailLength() {
  int length = VerticalTabs() ? GetClientHeight() : GetClientWidth();
  if (FMultiline) return length;
  // Room is taken off only if something remains, so a very narrow control does not end up with a
  // length of zero or less.
  if (FOptions.Contains(toCloseButton) && length - kCloseButtonRoom > 0) length -= kCloseButtonRoom;
  // Decided after the close button took its share. With a width of 300 the row has 280; tabs of
  // 290 in total do not fit, so the scroll buttons come in and leave 248.
  if (GetTotalTabsLength() >= length && length - kScrollButtonsRoom > 0) length -= kScrollButtonsRoom;
  return length;
}

TRect TKLXCustomTabControl::GetTabsRect() {
  if (!FShowTabs) return TRect{0, 0, 0, 0};
  const int h = GetTabHeight();
  const int cw = GetClientWidth(), ch = GetClientHeight();
  TRect r;
  switch (FTabPosition) {
    case tpTop:
      // The box of a single row: tab height, offset and the margin. A height of 24 without offset
      // gives a strip of 26. With several rows LayoutTabs replaces this thickness further down.
      r = TRect{0, 0, cw, h + FOffset.y + kStripMargin};
      break;
    case tpBottom:
      r = TRect{0, ch - h - FOffset.y - kStripMargin, cw, ch};
      break;
    case tpLeft:
      r = TRect{0, 0, h + FOffset.x + kStripMargin, ch};
      break;
    case tpRight:
      r = TRect{cw - h - FOffset.x - kStripMargin, 0, cw, ch};
      break;
  }
  if (FMultiline) LayoutTabs(GetCanvas(), r, true);
  return r;
}

TRect TKLXCustomTabControl::GetDisplayRect() {
  // The same distance is kept to the control's edge and to the strip. Unthemed, a client area of
  // 300 by 200 with a strip of 26 on top leaves 2, 28, 298, 198 for the pages.
  const int d = IsThemed() ? 4 : 2;
  TRect r = GetClientRect();
  klx::rects::Grow(r, -d, -d);
  if (!FShowTabs) return r;
  const TRect s = GetTabsRect();
  switch (FTabPosition) {
    case tpTop:
      r.top = s.bottom + d;
      break;
    case tpBottom:
      r.bottom = s.top - d;
      break;
    case tpLeft:
      r.left = s.right + d;
      break;
    case tpRight:
      r.right = s.left - d;
      break;
  }
  return r;
}

// The incoming rectangle is replaced, not reduced.
void TKLXCustomTabControl::AdjustClientRect(TRect& Rect) { Rect = GetDisplayRect(); }

TColor TKLXCustomTabControl::GetStripColor() {
  if (!IsThemed()) return FTabStyle == TKLXTabStyle::tsNetTabs ? KLXOffsetColor(FTabBKColor, 20, 20, 20) : FTabBKColor;
  // Only the native theme is asked for its fill colour; other theme modes and the designer use the
  // control's own colour.
  if (ComponentState().Contains(csDesigning) || UseThemeMode() != ttmNative) return GetColor();
  return GetThemeServices()->GetThemeColor(UseThemeMode(), teTab, kTabItemPart, 0, kThemeFillColor);
}

// ---- layout ----

void TKLXCustomTabControl::StretchRow(int Rows, int along, int L) {
  int n = 0;
  // Tabs are appended row by row, so the row in question is the tail of the list. An empty row
  // ends the work here, before the division.
  for (auto it = FTabList.rbegin(); it != FTabList.rend() && it->Line == Rows; ++it) ++n;
  if (n == 0) return;
  const int extra = (L - along) / n;
  const bool vertical = VerticalTabs();
  const std::size_t first = FTabList.size() - static_cast<std::size_t>(n);
  for (int k = 0; k < n; ++k) {
    TRect& r = FTabList[first + static_cast<std::size_t>(k)].pRect;
    int& nearEdge = vertical ? r.top : r.left;
    int& farEdge = vertical ? r.bottom : r.right;
    if (k > 0) {
      nearEdge += k * extra;
      farEdge += k * extra;
    }
    // The first tab only grows at its far edge; the others are also shifted by what the tabs
    // before them gained.
    farEdge += extra;
    if (k > 0) farEdge = std::min(farEdge, L - 2);
  }
}

void TKLXCustomTabControl::LayoutTabs(TCanvas* Canvas, TRect& R, bool Measure) {
  const int H = GetTabHeight();
  const bool vertical = VerticalTabs();
  int across = 0, rowStep = 0;
  if (Measure) {
    // Measuring counts one pixel more per row than the tab height. At the top, with a height of
    // 24, no offset and two rows, this gives 2 + 25 + 25 = 52.
    rowStep = H + 1;
    switch (FTabPosition) {
      case tpTop:
        across = FOffset.y + kStripMargin;
        break;
      case tpBottom:
        across = R.top + FOffset.y + kStripMargin;
        break;
      case tpLeft:
        across = FOffset.x + kStripMargin;
        break;
      case tpRight:
        across = R.left + FOffset.x + kStripMargin;
        break;
    }
  } else {
    // The list is rebuilt only by the painting pass; measuring leaves the last painted positions
    // in place for hit tests.
    FTabList.clear();
    if (!GetTransparent() && (!IsThemed() || GetControlStyle().Contains(csOpaque))) {
      Canvas->GetBrush()->SetStyle(bsSolid);
      Canvas->GetBrush()->SetColor(GetStripColor());
      Canvas->FillRect(R);
    }
    switch (FTabPosition) {
      case tpTop:
        // Painting starts with the row that touches the pages and steps away from them. In a strip
        // 52 high with tabs of 24, row 0 lies at 28 to 52 and row 1 at 4 to 28.
        across = R.bottom - H;
        rowStep = -H;
        break;
      case tpBottom:
        across = R.top;
        rowStep = H + 1;
        break;
      case tpLeft:
        across = R.right - H;
        rowStep = -H - 1;
        break;
      case tpRight:
        across = R.left;
        rowStep = H + 1;
        break;
    }
  }
  const int count = GetPageCount();
  const int L = FMultiline ? (vertical ? R.bottom : R.right) : GetAvailLength();
  const int alongStart = vertical ? FOffset.y + kStripMargin : FOffset.x + kStripMargin;
  const int gap = GetTabGap();
  const int current = GetTabIndex();
  int along = alongStart;
  int rows = 0;
  // FFirstTab may be out of range after pages were removed. Without pages this gives 0 and the
  // loop below does not run.
  int i = std::clamp(FFirstTab, 0, std::max(count - 1, 0));
  int currentRowStart = i;
  int rowStart = i;
  const auto newRow = [&] {
    // The row must be stretched while its number and end position are still current, so this comes
    // before the counters move on.
    if (!Measure && !FRaggedRight) StretchRow(rows, along, L);
    across += rowStep;
    along = alongStart;
    ++rows;
  };
  // j counts the pages handled and i names the page. They differ when the layout starts at a later
  // page, and with several rows i wraps round until j has covered every page once.
  for (int j = 0; j < count;) {
    if (SheetIncluded(i)) {
      int w = GetTabWidth(i);
      const int end = along + w;
      bool place = true;
      if (end > L) {
        if (FMultiline) {
          // A tab too long for a whole row stays in the row it starts; a break there would only
          // leave an empty row behind.
          if (along > alongStart) {
            newRow();
            rowStart = i;
          }
        } else if (j == 0) {
          // The page at FFirstTab gets its tab even if it is too long, cut to the row's length, so
          // that a narrow control still shows one. A later tab that does not fit ends the row.
          w = L;
        } else {
          place = false;
        }
      }
      if (!place) break;
      if (!Measure) {
        const TRect r =
            vertical ? TRect{across, along, across + H, along + w} : TRect{along, across, along + w, across + H};
        // Stored with the page index and the row number, since excluded pages leave holes and the
        // list may start at any page.
        FTabList.push_back(TKLXTabListItem{i, rows, r});
      } else if (FMultiline && i == current) {
        // Remembers the start of the row that holds the active tab; only the measuring pass needs
        // it.
        currentRowStart = rowStart;
      }
      along += w + gap;
    }
    ++j;
    ++i;
    if (i == count) {
      // A single row ends at the last page and does not wrap, so the pages before FFirstTab are
      // reached by scrolling.
      if (!FMultiline) break;
      i = 0;
      // The tabs before the first one shown continue on a row of their own.
      if (j < count && along > alongStart) newRow();
    }
  }
  // The last row is stretched only after at least two row breaks. In a strip with a single break
  // it keeps its natural widths.
  if (FMultiline && !Measure && !FRaggedRight && rows > 1) StretchRow(rows, along, L);

  const bool flat = !IsThemed() && ButtonStyle(FTabStyle);
  if (Measure) {
    switch (FTabPosition) {
      case tpTop:
        R.bottom = across + rowStep;
        break;
      case tpBottom:
        // A bottom strip grows upwards from its fixed lower edge, as a right strip further down
        // grows leftwards from its right edge.
        R.top = R.bottom - (across + rowStep - R.top);
        break;
      case tpLeft:
        R.right = across + rowStep;
        break;
      case tpRight:
        R.left = R.right - (across + rowStep - R.left);
        break;
    }
    // The painting pass starts its layout here, which puts the active tab's row next to the pages.
    // Unthemed button styles keep their rows where they are.
    if (!flat && FMultiline && current >= 0) FFirstTab = currentRowStart;
    return;
  }
  FRowCount = rows;
  FTabRect = R;
  const TKLXTabListItem* active = nullptr;
  for (const TKLXTabListItem& item : FTabList) {
    // The active tab is held back and painted last, because it is enlarged and has to cover the
    // edges of its neighbours.
    if (item.RefIndex == current) {
      active = &item;
      continue;
    }
    PaintTab(item.RefIndex, item.pRect, false);
  }
  if (active != nullptr) PaintTab(active->RefIndex, active->pRect, true);
  if (FMultiline) return;
  if (FOptions.Contains(toCloseButton)) PaintTabButton(tbkClose);
  // Asked after the list is filled, because without laid-out tabs the answer is no.
  if (NeedScrollButtons()) {
    PaintTabButton(tbkScrollLeft);
    PaintTabButton(tbkScrollRight);
  }
}

// ---- where the tabs are ----

TRect TKLXCustomTabControl::TabRect(int Index) const {
  for (const TKLXTabListItem& item : FTabList)
    if (item.RefIndex == Index) return item.pRect;
  return TRect{0, 0, 0, 0};
}

bool TKLXCustomTabControl::TabShowing(int Index) const {
  return std::any_of(FTabList.begin(), FTabList.end(),
                     [&](const TKLXTabListItem& item) { return item.RefIndex == Index; });
}

// The strip's box is tested first, so a point outside the strip is no tab. Gaps between tabs and
// the room behind them give -1 as well.
int TKLXCustomTabControl::IndexOfTabAt(int X, int Y) const {
  const TPoint p{X, Y};
  if (!klx::rects::Holds(FTabRect, p)) return -1;
  for (const TKLXTabListItem& item : FTabList)
    if (klx::rects::Holds(item.pRect, p)) return item.RefIndex;
  return -1;
}

THitTests TKLXCustomTabControl::GetHitTestInfoAt(int X, int Y) {
  if (!klx::rects::Holds(GetClientRect(), TPoint{X, Y})) return THitTests{};
  return IndexOfTabAt(X, Y) >= 0 ? THitTests{htOnItem} : THitTests{htNowhere};
}

bool TKLXCustomTabControl::IsLastLaidOut(int Index) const {
  return !FTabList.empty() && FTabList.back().RefIndex == Index;
}

// ---- scrolling a single row ----

bool TKLXCustomTabControl::NeedScrollButtons() {
  if (FMultiline || FTabList.empty()) return false;
  return GetAvailLength() < GetTotalTabsLength();
}

bool TKLXCustomTabControl::CanScrollLeft() const {
  if (FMultiline || FTabList.empty()) return false;
  // The cast is needed because SheetIncluded is called on a non-const object; nothing is changed
  // here.
  auto* self = const_cast<TKLXCustomTabControl*>(this);
  for (int i = 0; i < Count(); ++i)
    if (self->SheetIncluded(i)) return FTabList.front().RefIndex != i;
  return false;
}

bool TKLXCustomTabControl::CanScrollRight() const {
  if (FMultiline || FTabList.empty()) return false;
  auto* self = const_cast<TKLXCustomTabControl*>(this);
  for (int i = Count() - 1; i >= 0; --i)
    if (self->SheetIncluded(i)) return FTabList.back().RefIndex != i;
  return false;
}

// Delta counts tabs, not page indexes. From page 5 with page 3 excluded, a Delta of -2 passes page
// 4 and stops at page 2. If fewer tabs are left, the last one reached becomes the first shown.
void TKLXCustomTabControl::ScrollTabs(int Delta) {
  if (FMultiline || Delta == 0) return;
  if (Delta < 0 && CanScrollLeft()) {
    int passed = 0;
    for (int i = FFirstTab - 1; i >= 0; --i)
      if (SheetIncluded(i)) {
        FFirstTab = i;
        if (++passed == -Delta) break;
      }
  } else if (Delta > 0 && CanScrollRight()) {
    int passed = 0;
    for (int i = FFirstTab + 1; i < GetPageCount(); ++i)
      if (SheetIncluded(i)) {
        FFirstTab = i;
        if (++passed == Delta) break;
      }
  }
  Repaint();
}

void TKLXCustomTabControl::MakeTabVisible(int Index) {
  const int avail = GetAvailLength();
  // When everything fits, the strip goes back to its start, so no scroll position from a longer
  // strip remains.
  if (GetTotalTabsLength() < avail) {
    FFirstTab = 0;
    return;
  }
  // Goes by the last paint: a tab already on show leaves the scroll position alone.
  if (Index == -1 || TabShowing(Index)) return;
  const int gap = GetTabGap();
  int windowStart = 0, length = 0;
  for (int i = 0; i < GetPageCount(); ++i) {
    if (!SheetIncluded(i)) continue;
    const int w = GetTabWidth(i) + gap;
    // The pages are divided into windows as if one scrolled from the start a full strip at a time.
    // With 248 available and tabs of 100, pages 0 and 1 fill the first window and page 2 opens the
    // next, so asking for page 3 makes page 2 the first one shown.
    if (length + w > avail) {
      windowStart = i;
      length = 0;
    }
    length += w;
    if (i == Index) {
      FFirstTab = windowStart;
      return;
    }
  }
  // Reached when the page asked for is excluded or out of range.
  FFirstTab = 0;
}

// ---- painting ----

void TKLXCustomTabControl::Paint() {
  if (!Showing()) return;
  // Cleared before the early returns, so that a paint without a strip leaves no old tabs for hit
  // tests to find.
  FTabRect = TRect{0, 0, 0, 0};
  FTabList.clear();
  if (IncludedCount() == 0 && FOptions.Contains(toNoTabIfEmpty)) {
    PaintPageArea(GetClientRect());
    return;
  }
  if (!FShowTabs) return;
  // Must come before LayoutTabs paints: with several rows this call fixes both the strip's
  // thickness and the page that opens the first row.
  TRect s = GetTabsRect();
  TRect p = GetClientRect();
  switch (FTabPosition) {
    case tpTop:
      p.top = s.bottom;
      break;
    case tpBottom:
      p.bottom = s.top;
      break;
    case tpLeft:
      p.left = s.right;
      break;
    case tpRight:
      p.right = s.left;
      break;
  }
  PaintPageArea(p);
  LayoutTabs(GetCanvas(), s, false);
  // Tab painting and measuring change the canvas font, so the control's own font is put back at
  // the end.
  GetCanvas()->SetFont(GetFont());
}

void TKLXCustomTabControl::PaintPageArea(const TRect& P) {
  if (IsThemed()) {
    GetThemeServices()->DrawElement(UseThemeMode(), GetCanvas()->GetHandle(),
                                    TThemedElementDetails{teTab, kTabPanePart, 0}, P);
    return;
  }
  PaintBackground();
  if (FOptions.Contains(toShowBorder) && !ButtonStyle(FTabStyle))
    KLXDrawColorFrame3D(GetCanvas()->GetHandle(), P, true, false, clBtnFace, false, KLXSideAll);
}

void TKLXCustomTabControl::DrawTabFrame(TRect r) {
  TCanvas* c = GetCanvas();
  // The fill uses the brush PaintTab has set to the tab's colour. A transparent control tries the
  // background behind it first and fills only if that does not succeed.
  if (!(GetTransparent() && BackDrawArea(c, r, TPoint{0, 0}, 0))) c->FillRect(r);
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;
  TPen* pen = c->GetPen();
  pen->SetStyle(psSolid);
  pen->SetWidth(1);
  // LineTo stops one pixel short of its target, as in GDI, which is why many end points below lie
  // one beyond the last pixel wanted.
  const auto line = [&](TColor color, std::initializer_list<TPoint> points) {
    pen->SetColor(color);
    auto it = points.begin();
    c->MoveTo(it->x, it->y);
    for (++it; it != points.end(); ++it) c->LineTo(it->x, it->y);
  };
  if (FTabStyle == TKLXTabStyle::tsSquareTabs) {
    // Indexed by the tab position in the order top, bottom, left, right. Each entry leaves out the
    // side facing the pages, so the tab opens towards them.
    static constexpr int kSides[] = {
        KLXSideLeft | KLXSideRight | KLXSideTop, KLXSideLeft | KLXSideRight | KLXSideBottom,
        KLXSideLeft | KLXSideTop | KLXSideBottom, KLXSideRight | KLXSideTop | KLXSideBottom};
    KLXDrawColorFrame3D(c->GetHandle(), r, true, false, clBtnFace, false, kSides[FTabPosition]);
    return;
  }
  if (FTabStyle == TKLXTabStyle::tsNetTabs) {
    pen->SetColor(KLXOffsetColor(clBtnHighlight, 20, 20, 20));
    const TColor light = KLXOffsetColor(clBtnHighlight, 20, 20, 20);
    switch (FTabPosition) {
      case tpTop:
        line(light, {{L, B - 1}, {L, T}, {R, T}});
        line(cl3DDkShadow, {{R - 1, T + 1}, {R - 1, B - 1}});
        break;
      case tpBottom:
        line(light, {{L, T}, {L, B + 1}});
        line(cl3DDkShadow, {{R, T}, {R, B}, {L, B}});
        break;
      case tpLeft:
        line(light, {{R - 1, T}, {L, T}, {L, B + 1}});
        line(cl3DDkShadow, {{L + 1, B}, {R, B}});
        break;
      case tpRight:
        line(light, {{L, T}, {R, T}});
        line(cl3DDkShadow, {{R, T}, {R, B + 1}});
        line(cl3DDkShadow, {{L, B}, {R, B}});
        break;
    }
    return;
  }
  // The remaining styles get the classic look: cut corners on the side away from the pages, a
  // light edge, and a dark edge with a softer shadow line inside it. Nothing is drawn on the page
  // side.
  switch (FTabPosition) {
    case tpTop:
      line(clBtnHighlight, {{L, B - 1}, {L, T + 2}, {L + 2, T}, {R - 2, T}});
      line(cl3DDkShadow, {{R - 2, T + 1}, {R - 1, T + 2}, {R - 1, B}});
      line(clBtnShadow, {{R - 2, T + 2}, {R - 2, B}});
      break;
    case tpBottom:
      line(clBtnHighlight, {{L, T}, {L, B - 3}, {L + 2, B - 1}});
      line(cl3DDkShadow, {{L + 2, B - 1}, {R - 3, B - 1}, {R, B - 4}});
      line(cl3DDkShadow, {{R - 1, B - 3}, {R - 1, T - 1}});
      line(clBtnShadow, {{L + 2, B - 2}, {R - 2, B - 2}});
      line(clBtnShadow, {{R - 2, B - 3}, {R - 2, T - 1}});
      break;
    case tpLeft:
      line(clBtnHighlight, {{R, T}, {L + 2, T}, {L, T + 2}, {L, B - 2}});
      line(cl3DDkShadow, {{L + 1, B - 2}, {L + 2, B - 1}, {R, B - 1}});
      line(clBtnShadow, {{L + 2, B - 2}, {R, B - 2}});
      break;
    case tpRight:
      line(clBtnHighlight, {{L, T}, {R - 3, T}, {R - 1, T + 2}});
      line(cl3DDkShadow, {{R - 1, T + 2}, {R - 1, B - 3}, {R - 3, B - 1}, {L - 1, B - 1}});
      line(clBtnShadow, {{R - 2, T + 2}, {R - 2, B - 2}});
      line(clBtnShadow, {{R - 3, B - 2}, {L - 1, B - 2}});
      break;
  }
}

// The theme element is drawn directly for a top strip. Other positions draw it upright into a
// bitmap and flip or turn that, so width and height are exchanged for side strips. C is the part
// of the tab to show; if it is empty, all of r is used.
void TKLXCustomTabControl::DrawThemedTab(const TRect& r, int Part, int State, const TRect& C) {
  const TThemedElementDetails details{teTab, Part, State};
  const TKLXThemeMode mode = UseThemeMode();
  TCanvas* canvas = GetCanvas();
  if (FTabPosition == tpTop) {
    GetThemeServices()->DrawElement(mode, canvas->GetHandle(), details, r, &C);
    return;
  }
  const bool side = VerticalTabs();
  TBitmap upright(side ? r.Height() : r.Width(), side ? r.Width() : r.Height());
  upright.SetPixelFormat(pf32bit);
  GetThemeServices()->DrawElement(mode, upright.GetCanvas()->GetHandle(), details,
                                  TRect{0, 0, upright.GetWidth(), upright.GetHeight()});
  TBitmap turned;
  if (FTabPosition == tpBottom)
    KLXBmpFlipVertical(&upright, &turned);
  else
    KLXBmpRotate(&upright, &turned, FTabPosition == tpLeft ? kPi / 2 : 3 * kPi / 2);
  const TRect clip = klx::rects::Empty(C) ? r : C;
  // The clip is moved into the bitmap's own coordinates. For a bottom tab starting at 176 with a
  // clip starting at 177, copying begins at row 1 of the bitmap.
  canvas->CopyRect(clip, turned.GetCanvas(),
                   TRect{clip.left - r.left, clip.top - r.top, clip.right - r.left, clip.bottom - r.top});
}

void TKLXCustomTabControl::PaintTab(int Index, const TRect& Rect, bool Active) {
  TCanvas* canvas = GetCanvas();
  SelectTabFont(canvas);
  canvas->GetBrush()->SetStyle(bsSolid);
  canvas->GetBrush()->SetColor(GetTabColor(Index));
  // Checked after font and brush are set, so the handler finds them ready. With owner drawing on
  // and no handler, the tab stays unpainted.
  if (FOwnerDraw) {
    if (OnDrawTab) OnDrawTab(this, Index, Rect, Active);
    return;
  }
  const bool themed = IsThemed();
  // A theme replaces all five styles by plain tabs, so the style-specific branches below run only
  // without one.
  const TKLXTabStyle style = themed ? TKLXTabStyle::tsTabs : FTabStyle;
  const bool hot = FHotButton == tbkTab && FHotTabIndex == Index;
  TRect r = Rect;
  switch (style) {
    case TKLXTabStyle::tsButtons: {
      if (FTabPosition == tpTop) r.bottom -= 4;
      if (FTabPosition == tpBottom) r.top += 4;
      KLXDrawStdButtonFrame(canvas, false, r, clBtnFace, KLXBtnBorderLook,
                            Active ? TKLXButtonState::bsOptionSet : TKLXButtonState::bsUp, ubsWin40);
      // The box is worked out again from Rect, so the place of image and caption does not depend
      // on what the frame drawing leaves in r.
      r = Rect;
      if (FTabPosition == tpTop) r.bottom -= 4;
      if (FTabPosition == tpBottom) r.top += 4;
      break;
    }
    case TKLXTabStyle::tsFlatButtons: {
      // The separator stands between tabs, so the last one laid out gets none.
      if (!IsLastLaidOut(Index)) {
        RECT sep{r.right - 1, r.top + 1, r.right, r.bottom - 1};
        DrawEdge(canvas->GetHandle(), &sep, EDGE_ETCHED, BF_LEFT);
      }
      r.left += 4;
      r.right -= 4;
      if (FTabPosition == tpTop) r.bottom -= 4;
      if (FTabPosition == tpBottom) r.top += 4;
      if (Active) {
        // The frame is drawn on a copy; r must stay intact for image and caption.
        TRect frame = r;
        KLXDrawStdButtonFrame(canvas, false, frame, clBtnFace, KLXBtnBorderLook, TKLXButtonState::bsOptionSet,
                              ubsWin40);
      }
      break;
    }
    default: {
      if (Active) {
        // A tab at 2, 2, 82, 26 becomes 0, 0, 84, 28: it overlaps its neighbours and reaches 2
        // pixels into the page area. The limits that follow keep it within the client area along
        // the strip.
        klx::rects::Grow(r, kActiveTabGrow, kActiveTabGrow);
        if (themed && FTabPosition == tpRight) r.left -= 2;
        if (themed && FTabPosition == tpBottom) r.top -= 1;
        if (VerticalTabs()) {
          r.top = std::max(r.top, 0);
          r.bottom = std::min(r.bottom, themed ? GetClientHeight() - 1 : GetClientHeight());
        } else {
          r.left = std::max(r.left, 0);
          r.right = std::min(r.right, themed ? GetClientWidth() - 2 : GetClientWidth());
        }
      }
      if (themed) {
        // For the active tab the row of pixels on the page side is cut off, so the closing edge of
        // the theme's picture does not separate it from its page.
        TRect clip = r;
        if (Active) {
          switch (FTabPosition) {
            case tpTop:
              clip.bottom -= 1;
              break;
            case tpBottom:
              clip.top += 1;
              break;
            case tpLeft:
              clip.right -= 1;
              break;
            case tpRight:
              clip.left += 1;
              break;
          }
        } else {
          if (FTabPosition == tpBottom) r.top -= 1;
          if (FTabPosition == tpRight) r.left -= 2;
          clip = r;
        }
        const int state = Active ? kTabStateSelected : hot ? kTabStateHot : kTabStateNormal;
        DrawThemedTab(r, kTopTabItemPart, state, clip);
      } else if (style == TKLXTabStyle::tsNetTabs && !Active) {
        if (!IsLastLaidOut(Index)) {
          canvas->GetPen()->SetColor(clBtnFace);
          if (VerticalTabs()) {
            canvas->MoveTo(r.left + 2, r.bottom);
            canvas->LineTo(r.right - 2, r.bottom);
          } else {
            canvas->MoveTo(r.right, r.top + 2);
            canvas->LineTo(r.right, r.bottom - 2);
          }
        }
      } else {
        DrawTabFrame(r);
      }
      break;
    }
  }
  // F keeps the tab's outline for clipping the caption and placing the focus rectangle, while r
  // shrinks to the room that is left for image and caption.
  const TRect F = r;
  klx::rects::Grow(r, -2, -2);

  // The image, then the caption beside it.
  if (ImagesPresent() && Index < KLXImageListCount(GetImageList(), GetListIndex())) {
    TBitmap image;
    GetImageListBitmap(GetImageList(), GetListIndex(), Index, &image);
    const int iw = image.GetWidth(), ih = image.GetHeight();
    // The same sum GetTabWidth adds for an image, so the caption gets the room that was measured
    // for it.
    const int room = iw + 2 * FImageGap;
    switch (FTabPosition) {
      case tpTop:
      case tpBottom:
        canvas->Draw(r.left + FImageGap, r.top + (r.Height() - ih) / 2, &image);
        r.left += room;
        break;
      case tpLeft:
        // On the left the text reads upwards, so its beginning, and with it the image, is at the
        // bottom. On the right it reads downwards and the image is at the top.
        canvas->Draw(r.left + (r.Width() - iw) / 2, r.bottom - FImageGap - ih, &image);
        r.bottom -= room;
        break;
      case tpRight:
        canvas->Draw(r.left + (r.Width() - iw) / 2, r.top + FImageGap, &image);
        r.top += room;
        break;
    }
  } else {
    switch (FTabPosition) {
      case tpTop:
      case tpBottom:
        r.left += 3;
        break;
      case tpLeft:
        r.bottom -= 3;
        break;
      case tpRight:
        r.top += 3;
        break;
    }
  }
  DrawTabText(Index, r, F, Active);

  canvas->SetFont(GetFont());
  if (FOptions.Contains(toShowFocusRect) && GetTabStop() && Focused() && Active) {
    TRect focus = F;
    // Button frames are thin, so the focus rectangle lies closer to their edge than in the tab
    // styles.
    const int inset = ButtonStyle(style) ? 1 : 3;
    klx::rects::Grow(focus, -inset, -inset);
    canvas->GetFont()->SetColor(clBlack);
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->DrawFocusRect(focus);
  }
}

void TKLXCustomTabControl::DrawTabText(int Index, TRect r, const TRect& F, bool Active) {
  TCanvas* canvas = GetCanvas();
  const bool themed = IsThemed();
  const bool hot = FHotButton == tbkTab && FHotTabIndex == Index;
  UINT format = DrawTextBiDiModeFlags(DT_SINGLELINE) | KLXAlignmentTextFormat[FTabAlignment];
  // In the designer the control's own font colour stays, even with a theme.
  if (themed && !ComponentState().Contains(csDesigning)) {
    const int state = Active ? kTabStateSelected : hot ? kTabStateHot : kTabStateNormal;
    canvas->GetFont()->SetColor(
        GetThemeServices()->GetThemeColor(UseThemeMode(), teTab, kTopTabItemPart, state, kThemeTextColor));
  }
  // Overrides the colour chosen above. In native mode the theme's own hot colour is kept.
  if (hot && UseThemeMode() != ttmNative) canvas->GetFont()->SetColor(FHotColor);
  WORD flags = KLXDrawTextBit(dt3DDisabled) | KLXDrawTextBit(dtClip);
  if (GetTabEnabled(Index)) flags |= KLXDrawTextBit(dtEnabled);
  const String caption = GetTabCaption(Index);
  const bool accel = FOptions.Contains(toShowAccelChar);
  auto onChange = FFont3D->GetOnChange();
  FFont3D->SetOnChange(nullptr);
  if (VerticalTabs() && accel) {
    // Turned text keeps its accelerator underline only when drawn upright and
    // turned as a picture. The picture starts as what the tab shows under the
    // text, turned upright, so that the letters' smoothed edges blend with
    // the tab itself and the picture goes back on the tab as it is.
    const int w = std::max<int>(r.Width(), 1), h = std::max<int>(r.Height(), 1);
    // The text is turned a quarter one way for a left strip and three quarters for a right one.
    // The background is first turned by the rest of the full circle, so that both turns together
    // bring every pixel back to its place.
    const double turn = FTabPosition == tpLeft ? kPi / 2 : 3 * kPi / 2;
    TBitmap under(w, h);
    under.SetPixelFormat(pf24bit);
    under.GetCanvas()->CopyRect(TRect{0, 0, w, h}, canvas, TRect{r.left, r.top, r.left + w, r.top + h});
    TBitmap upright;
    KLXBmpRotate(&under, &upright, 2 * kPi - turn);
    upright.GetCanvas()->SetFont(canvas->GetFont());
    upright.GetCanvas()->GetBrush()->SetColor(canvas->GetBrush()->GetColor());
    FFont3D->SetAngle(0);
    // Measuring the turned captions of the strip left their text position behind.
    FFont3D->SetPosXY(0, 0);
    KLXDrawCaptionText(upright.GetCanvas(), caption, FFont3D.get(),
                       TRect{0, 0, upright.GetWidth(), upright.GetHeight()}, format, flags, nullptr);
    TBitmap turned;
    KLXBmpRotate(&upright, &turned, turn);
    canvas->Draw(r.left, r.top, &turned);
  } else {
    TRect text = r;
    if (!VerticalTabs()) {
      FFont3D->SetAngle(0);
      if (!accel) format |= DT_NOPREFIX;
    } else {
      FFont3D->SetAngle(FTabPosition == tpLeft ? 90 : 270);
      KLXGetAlignedCaptionRect(FTabPosition == tpLeft ? agBottomCenter : agTopCenter, caption, FFont3D.get(), r,
                               canvas->GetFont(), false, accel, format, text);
    }
    KLXDrawCaptionText(canvas, caption, FFont3D.get(), text, format, flags, &F);
  }
  // Done before the handler is put back, so resetting the position causes no ObjectChange in the
  // middle of painting.
  FFont3D->SetPosXY(0, 0);
  FFont3D->SetOnChange(std::move(onChange));
}

// ---- strip buttons ----

TRect TKLXCustomTabControl::GetButtonRect(TKLXTabButtonKind Kind) {
  if (Kind == tbkTab) return TabRect(FHotTabIndex);
  const bool vertical = VerticalTabs();
  int p = (vertical ? GetClientHeight() : GetClientWidth()) - kStripMargin;
  if (FOptions.Contains(toCloseButton)) p -= kStripButtonSize;
  if (Kind == tbkScrollLeft) p -= 2 * kStripButtonSize;
  if (Kind == tbkScrollRight) p -= kStripButtonSize;
  // Before the first paint there is no stored strip, so its box is computed.
  const TRect s = klx::rects::Empty(FTabRect) ? GetTabsRect() : FTabRect;
  const int buttonsShift = ButtonStyle(FTabStyle) ? 2 : 0;
  TPoint at;
  switch (FTabPosition) {
    case tpTop:
      at = TPoint{p, s.bottom - 18 - buttonsShift};
      break;
    case tpBottom:
      at = TPoint{p, s.top + 2 + buttonsShift};
      break;
    case tpLeft:
      at = TPoint{s.right - 18, p};
      break;
    case tpRight:
      at = TPoint{s.left + 2, p};
      break;
  }
  return TRect{at.x, at.y, at.x + kStripButtonSize, at.y + kStripButtonSize};
}

TKLXTabButtonKind TKLXCustomTabControl::ButtonAt(int X, int Y) {
  // Several rows have no strip buttons, so no button may be hit there.
  if (FMultiline) return tbkNone;
  const TPoint p{X, Y};
  // Option and enabled flag are both tested: the flag keeps its last painted value when the option
  // is switched off.
  if (FOptions.Contains(toCloseButton) && FEnabledButton[tbkClose] && klx::rects::Holds(GetButtonRect(tbkClose), p))
    return tbkClose;
  if (NeedScrollButtons()) {
    if (FEnabledButton[tbkScrollLeft] && klx::rects::Holds(GetButtonRect(tbkScrollLeft), p)) return tbkScrollLeft;
    if (FEnabledButton[tbkScrollRight] && klx::rects::Holds(GetButtonRect(tbkScrollRight), p)) return tbkScrollRight;
  }
  return tbkNone;
}

void TKLXCustomTabControl::PaintTabButton(TKLXTabButtonKind Kind) {
  if (Kind != tbkClose && Kind != tbkScrollLeft && Kind != tbkScrollRight) return;
  bool& enabled = FEnabledButton[Kind];
  // The flag is renewed with every paint and is what ButtonAt trusts until the next one. Closing
  // needs an active tab; scrolling needs an included page beyond that end of the row.
  enabled = Kind == tbkClose ? GetTabIndex() >= 0 : Kind == tbkScrollLeft ? CanScrollLeft() : CanScrollRight();
  const bool pressed = FDownButton == Kind, hot = FHotButton == Kind;
  const TRect r = GetButtonRect(Kind);
  TCanvas* canvas = GetCanvas();
  const bool vertical = VerticalTabs();
  if (FTabStyle != TKLXTabStyle::tsNetTabs) {
    if (IsThemed()) {
      // Window close button, scroll arrows: normal, hot, pressed, disabled in a row.
      const int stateOffset = !enabled ? 3 : pressed ? 2 : hot ? 1 : 0;
      const int part = Kind == tbkClose ? 19 : Kind == tbkScrollLeft ? (vertical ? 1 : 13) : (vertical ? 5 : 9);
      GetThemeServices()->DrawElement(
          UseThemeMode(), canvas->GetHandle(),
          TThemedElementDetails{Kind == tbkClose ? teWindow : teSpin, part, 1 + stateOffset}, r);
      return;
    }
    UINT type = DFC_CAPTION, state = DFCS_CAPTIONCLOSE;
    if (Kind != tbkClose) {
      type = DFC_SCROLL;
      state = Kind == tbkScrollLeft ? (vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT)
                                    : (vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT);
    }
    // Pressed comes before hot and hot before disabled, whereas the themed branch above puts
    // disabled first.
    if (pressed)
      state |= DFCS_PUSHED;
    else if (hot)
      state |= DFCS_HOT;
    else if (!enabled)
      state |= DFCS_INACTIVE;
    RECT rr = r;
    DrawFrameControl(canvas->GetHandle(), &rr, type, state);
    return;
  }
  canvas->GetBrush()->SetColor(GetStripColor());
  // The area is filled first because the frame below appears only while the button is hot or
  // pressed and would otherwise stay after the pointer has left.
  canvas->FillRect(r);
  if (enabled && (pressed || hot))
    KLXDrawColorFrame3D(canvas->GetHandle(), r, !pressed, pressed, GetStripColor(), true, KLXSideAll);
  if (Kind == tbkClose) {
    canvas->Draw(r.left + 2, r.top + 2, FCloseBtnBitmap.get());
    return;
  }
  // Arrow directions: 0 left, 1 up, 2 right, 3 down.
  const int direction = Kind == tbkScrollLeft ? (vertical ? 1 : 0) : (vertical ? 3 : 2);
  KLXDrawSmallArrow(canvas, direction, r, enabled, clBlack);
}

void TKLXCustomTabControl::InvalidateButton(TKLXTabButtonKind Kind, int Tab) {
  if (Kind == tbkNone || !HandleAllocated()) return;
  // A Tab of -1 means the tab that is hot at the moment, so FHotTabIndex must still hold the old
  // value when the old hot tab is to be refreshed.
  TRect r = Kind == tbkTab ? TabRect(Tab == -1 ? FHotTabIndex : Tab) : GetButtonRect(Kind);
  if (klx::rects::Empty(r)) return;
  // The active tab is painted this much beyond its stored box, so the larger area has to be
  // refreshed.
  if (Kind == tbkTab) klx::rects::Grow(r, kActiveTabGrow, kActiveTabGrow);
  RECT rr = r;
  InvalidateRect(GetHandle(), &rr, FALSE);
}

void TKLXCustomTabControl::InvalidateTab(int Index) {
  if (!HandleAllocated()) return;
  TRect r = Index == -2 ? (klx::rects::Empty(FTabRect) ? GetTabsRect() : FTabRect) : TabRect(Index);
  switch (FTabPosition) {
    case tpTop:
      // The area reaches 2 pixels into the pages, as far as the active tab does.
      r.bottom += 2;
      break;
    case tpBottom:
      r.top -= 2;
      break;
    case tpLeft:
      r.right += 2;
      break;
    case tpRight:
      r.left -= 2;
      break;
  }
  RECT rr = r;
  InvalidateRect(GetHandle(), &rr, FALSE);
}
