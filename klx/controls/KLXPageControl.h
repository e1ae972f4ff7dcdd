// The page control: TKLXCustomTabControl adds a tab strip on one side of the
// pages (one scrolling row or several rows, five tab styles, a close button
// and two scroll buttons), the keyboard, wheel and accelerator handling;
// TKLXPageControl answers it with TKLXTabSheet pages and takes docked
// controls as pages of their own. The strip's layout and painting live in
// KLXPageControlStrip.cpp, docking in KLXPageControlDock.cpp.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "klx/controls/KLXCustomSheetControl.h"
#include "klx/core/KLXGraph.h"
#include "platform/classes/TypInfo.h"
#include "platform/vcl/ComCtrls.h"

class TKLXCustomTabControl;
class TKLXFxCaption;
class TKLXPageControl;
class TKLXTabSheet;
class TPopupMenu;
class TTimer;

using TKLXPageChangeEvent = std::function<void(TObject* Sender, TKLXTabSheet* NewPage, bool& Cancel)>;
using TKLXPageCloseEvent = std::function<void(TObject* Sender, TKLXTabSheet* Page, bool& Cancel)>;
using TTabGetImageEvent = std::function<void(TObject* Sender, int TabIndex, int& ImageIndex)>;
using TKLXDrawTabEvent =
    std::function<void(TKLXCustomTabControl* Control, int TabIndex, const TRect& Rect, bool Active)>;

// The values index FEnabledButton, so their order and that array's size belong together. tbkTab is
// not a strip button: it means that the pointer state concerns a tab, whose page is then named by
// FHotTabIndex.
enum TKLXTabButtonKind { tbkNone, tbkClose, tbkScrollLeft, tbkScrollRight, tbkTab };
// Scoped: the platform's tab control names three of these.
enum class TKLXTabStyle { tsTabs, tsButtons, tsFlatButtons, tsSquareTabs, tsNetTabs };
enum TKLXTabOption {
  toCloseButton,
  toNoTabIfEmpty,
  toShowBorder,
  toShowFocusRect,
  toMouseWheelSupport,
  toShowAccelChar
};
using TKLXTabOptions = SetOf<TKLXTabOption>;
// GetHitTestInfoAt answers with htOnItem for a tab, htNowhere for any other point in the client
// area, and the empty set for a point outside it.
enum THitTest {
  htAbove,
  htBelow,
  htNowhere,
  htOnItem,
  htOnButton,
  htOnIcon,
  htOnIndent,
  htOnLabel,
  htOnRight,
  htOnStateIcon,
  htToLeft,
  htToRight
};
using THitTests = SetOf<THitTest>;
// How a page control lies beside the other clients of the dock site that
// hosts it; kept for that site's layout, docking itself does not read it.
enum TDockOrientation { doNoOrient, doHorizontal, doVertical };
template <>
PTypeInfo TypeInfoOf<TDockOrientation>();
template <>
PTypeInfo TypeInfoOf<TKLXTabStyle>();
template <>
PTypeInfo TypeInfoOf<TKLXTabOption>();
template <>
PTypeInfo TypeInfoOf<TKLXTabOptions>();

// One laid-out tab of the last paint.
struct TKLXTabListItem {
  // Index of the page, not the position in the list. The two differ once pages are excluded or the
  // strip starts at a later page.
  int RefIndex = 0;
  // Row counted from 0 in the order of layout. Row 0 lies next to the pages and the later rows lie
  // further out.
  int Line = 0;
  // The tab's box before the active tab is enlarged, so hit tests see the same size for active and
  // inactive tabs.
  TRect pRect;
};

// A page whose tab visibility is the sheet's included flag. An excluded page keeps its index but
// gets no tab, so loops over the strip must test SheetIncluded rather than assume that indexes
// follow each other without holes.
class TKLXTabSheet : public TKLXCustomSheet {
  ORV_CLASS(TKLXTabSheet, TKLXCustomSheet)

 public:
  explicit TKLXTabSheet(TComponent* AOwner);

  bool GetTabVisible() const { return GetIncluded(); }
  void SetTabVisible(bool Value) { SetIncluded(Value); }
  bool GetTabEnabled() const { return FTabEnabled; }
  void SetTabEnabled(bool Value);
  TKLXPageControl* GetPageControl() const;
  void SetPageControl(TKLXPageControl* Value);
  void* GetData() const { return FData; }
  void SetData(void* Value) { FData = Value; }

 protected:
  void Paint() override;
  void Dispatch(TMessage& Message) override;

 private:
  bool FTabEnabled = true;
  void* FData = nullptr;
};

// Draws and operates the strip without knowing the pages: counts, captions, colours and the
// current index come through the virtual methods below, whose defaults describe an empty control.
// Painting fills FTabList and FTabRect, and hit tests, scrolling and invalidation read them, so
// their answers are those of the last paint and not of changes made since.
class TKLXCustomTabControl : public TKLXCustomSheetControl {
  ORV_CLASS(TKLXCustomTabControl, TKLXCustomSheetControl)

 public:
  explicit TKLXCustomTabControl(TComponent* AOwner);
  ~TKLXCustomTabControl() override;

  // Answered by the page control.
  virtual void PaintTabButton(TKLXTabButtonKind Kind);
  virtual void CloseTab(int Index) {}
  // The tab's length along the strip. For a strip on the left or right this runs vertically, while
  // GetTabHeight is then the horizontal thickness.
  virtual int GetTabWidth(int Index);
  virtual bool GetTabEnabled(int Index) { return true; }
  virtual int GetTabIndex() { return -1; }
  virtual String GetTabCaption(int Index) { return String(); }
  virtual TColor GetTabColor(int Index) { return GetColor(); }
  virtual int GetPageCount() { return 0; }
  virtual TComponent* GetActiveTab() { return nullptr; }
  virtual void PaintTab(int Index, const TRect& Rect, bool Active);
  virtual void SetTabIndex(int Value) {}
  virtual bool NextTab() { return false; }
  virtual bool PrevTab() { return false; }

  void RefreshSheets() override;
  void ObjectChange(TObject* Sender) override;
  void Loaded() override;
  void DoThemeChanged() override;
  void AdjustClientRect(TRect& Rect) override;
  // Without its tab strip the control takes no focus (Tab passes it by): the
  // focus would show nowhere, and keys would go nowhere.
  bool CanFocus() override;

  // Where the tabs of the last paint are.
  TRect TabRect(int Index) const;
  bool TabShowing(int Index) const;
  int IndexOfTabAt(int X, int Y) const;
  THitTests GetHitTestInfoAt(int X, int Y);
  void ScrollTabs(int Delta);
  int RowCount() const { return FRowCount; }
  int IndexOfTabByCaption(const String& aTabCaption);
  int IndexOfTabByName(const String& aTabName);
  const std::vector<TKLXTabListItem>& TabList() const { return FTabList; }
  const TRect& GetTabStripRect() const { return FTabRect; }
  int GetFirstTab() const { return FFirstTab; }
  int GetHotTabIndex() const { return FHotTabIndex; }
  TKLXTabButtonKind GetHotButton() const { return FHotButton; }
  TKLXTabButtonKind GetDownButton() const { return FDownButton; }

  // Metrics and layout.
  int GetTabHeight();
  int GetTabGap();
  int GetTotalTabsLength();
  // Length left for tabs in a single row after the close and scroll buttons take their room.
  // Several rows have no buttons and get the full length.
  int GetAvailLength();
  // With several rows this is more than a query: it runs the measuring pass of LayoutTabs, which
  // may move FFirstTab.
  TRect GetTabsRect();
  TRect GetDisplayRect();
  TColor GetStripColor();
  // Changes FFirstTab and nothing else; the caller has to bring about the repaint.
  void MakeTabVisible(int Index);
  bool NeedScrollButtons();
  TRect GetButtonRect(TKLXTabButtonKind Kind);
  TKLXTabButtonKind ButtonAt(int X, int Y);
  void InvalidateButton(TKLXTabButtonKind Kind, int Tab);
  // An Index of -2 stands for the whole strip.
  void InvalidateTab(int Index);

  // Properties.
  int GetTabIndexProp() { return GetTabIndex(); }
  TColor GetTabBkColor() const { return FTabBKColor; }
  void SetTabBkColor(TColor Value);
  bool GetShowTabs() const { return FShowTabs; }
  // The number passed here and in the setters below is the position in the field table inside
  // SetBoolean. Reordering that table means changing these calls too.
  void SetShowTabs(bool Value) { SetBoolean(0, Value); }
  bool GetOwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool Value) { SetBoolean(1, Value); }
  bool GetScrollOpposite() const { return FScrollOpposite; }
  void SetScrollOpposite(bool Value) { SetBoolean(2, Value); }
  bool GetMultiLine() const { return FMultiline; }
  void SetMultiLine(bool Value) { SetBoolean(3, Value); }
  bool GetRaggedRight() const { return FRaggedRight; }
  void SetRaggedRight(bool Value) { SetBoolean(4, Value); }
  bool GetHotTrack() const { return FHotTrack; }
  void SetHotTrack(bool Value) { SetBoolean(5, Value); }
  TTabPosition GetTabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition Value);
  TKLXTabStyle GetTabStyle() const { return FTabStyle; }
  void SetTabStyle(TKLXTabStyle Value);
  int GetTabWidthProp() const { return FTabSize.x; }
  // Zero means that the width is measured from caption and image; any other value is used as it
  // is, even below the minimum width. The numbers passed to SetSmall are positions in its field
  // table.
  void SetTabWidthProp(int Value) { SetSmall(0, Value); }
  int GetTabHeightProp() const { return FTabSize.y; }
  void SetTabHeightProp(int Value) { SetSmall(1, Value); }
  int GetOffsetX() const { return FOffset.x; }
  void SetOffsetX(int Value) { SetSmall(2, Value); }
  int GetOffsetY() const { return FOffset.y; }
  void SetOffsetY(int Value) { SetSmall(3, Value); }
  int GetMinTabWidth() const { return FMinTabWidth; }
  void SetMinTabWidth(int Value) { SetSmall(4, Value); }
  TKLXTabOptions GetOptions() const { return FOptions; }
  void SetOptions(TKLXTabOptions Value);
  TColor GetHotColor() const { return FHotColor; }
  // Stored without a repaint, so the colour shows when a hot tab is next painted.
  void SetHotColor(TColor Value) { FHotColor = Value; }
  TPopupMenu* GetTabMenu() const { return FTabMenu; }
  void SetTabMenu(TPopupMenu* Value);
  TKLXAlignment GetTabAlignment() const { return FTabAlignment; }
  void SetTabAlignment(TKLXAlignment Value);
  TKLXFxCaption* GetFont3D() const { return FFont3D.get(); }
  int GetTimerInterval() const { return FTimerInterval; }
  bool ScrollTimerRunning() const { return FTimer != nullptr; }

  // Called when owner drawing is on, in place of the whole built-in tab painting. The canvas
  // already carries the tab font and a solid brush in the tab's colour.
  TKLXDrawTabEvent OnDrawTab;
  // Stored; the strip asks no one for images this way.
  TTabGetImageEvent OnGetImageIndex;
  TTabChangingEvent OnChanging;

 protected:
  // The first scroll repeat waits this much longer than the following ones.
  static constexpr int kFirstRepeatExtra = 200;

  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoMouseExit() override;

  // With Measure set it only grows R to hold all rows; otherwise it fills FTabList and paints the
  // strip into R. Both passes have to break rows alike, or the painted rows would not fit the
  // measured box.
  void LayoutTabs(TCanvas* Canvas, TRect& R, bool Measure);
  void PaintPageArea(const TRect& P);
  // The control's font on the canvas, Arial in place of a font that cannot turn.
  void SelectTabFont(TCanvas* Canvas);
  bool ThemedLook() { return IsThemed(); }
  bool VerticalTabs() const { return FTabPosition == tpLeft || FTabPosition == tpRight; }

 private:
  friend class TKLXPageControl;
  void SetBoolean(int Index, bool Value);
  void SetSmall(int Index, int Value);
  void ReadImageMetrics();
  bool ImagesPresent();
  bool CanScrollLeft() const;
  bool CanScrollRight() const;
  // Works on the row just laid out and must run before tabs of the next row are added.
  void StretchRow(int Rows, int along, int L);
  void DrawTabFrame(TRect r);
  void DrawThemedTab(const TRect& r, int Part, int State, const TRect& C);
  void ScrollTimerTick(TObject* Sender);
  void StopScrollTimer();
  void SetHot(TKLXTabButtonKind Kind, int Tab);
  void DrawTabText(int Index, TRect r, const TRect& F, bool Active);
  bool IsLastLaidOut(int Index) const;

  TKLXTabButtonKind FDownButton = tbkNone;
  TKLXTabButtonKind FHotButton = tbkNone;
  // Means something only while FHotButton is tbkTab; painting checks both before it treats a tab
  // as hot.
  int FHotTabIndex = -1;
  // Written while the buttons are painted and read by ButtonAt, so a button shown as disabled is
  // not hit.
  std::array<bool, 5> FEnabledButton{};
  std::unique_ptr<TTimer> FTimer;
  // A timer stopped from inside its own tick, freed at the next chance.
  std::unique_ptr<TTimer> FRetiredTimer;
  int FTimerInterval = 100;
  std::vector<TKLXTabListItem> FTabList;
  TRect FTabRect;
  // In a single row, the first page shown. In several rows, the page that starts row 0, the one
  // next to the pages.
  int FFirstTab = 0;
  // Counts the row breaks of the last paint, so a single row gives 0.
  int FRowCount = 0;
  int FImageGap = 5;
  // Both sizes stay at -1 without images. This drops out of the maximum in GetTabHeight and makes
  // ImagesPresent answer false.
  int FIntImageHeight = -1;
  int FIntImageWidth = -1;
  std::unique_ptr<TKLXFxCaption> FFont3D;
  std::unique_ptr<TBitmap> FCloseBtnBitmap;
  TColor FTabBKColor = clBtnFace;
  bool FHotTrack = false;
  bool FRaggedRight = true;
  bool FMultiline = false;
  bool FOwnerDraw = false;
  bool FScrollOpposite = false;
  bool FShowTabs = true;
  TTabPosition FTabPosition = tpTop;
  TPoint FOffset{0, 0};
  TPoint FTabSize{0, 0};
  int FMinTabWidth = 40;
  TKLXTabStyle FTabStyle = TKLXTabStyle::tsTabs;
  TKLXTabOptions FOptions{toCloseButton, toNoTabIfEmpty, toShowBorder, toShowFocusRect, toShowAccelChar};
  TColor FHotColor = clHighlight;
  // Not owned. A free notification clears it when the menu is destroyed first.
  TPopupMenu* FTabMenu = nullptr;
  TKLXAlignment FTabAlignment = agCenterLeft;
};

class TKLXPageControl : public TKLXCustomTabControl {
  ORV_CLASS(TKLXPageControl, TKLXCustomTabControl)

 public:
  explicit TKLXPageControl(TComponent* AOwner);
  ~TKLXPageControl() override;

  TClass GetSheetClass() override { return TKLXTabSheet::StaticClass(); }
  void CanChange(TKLXCustomSheet* NewSheet, bool& Cancel) override;
  void CloseTab(int Index) override;
  bool GetTabEnabled(int Index) override;
  int GetTabIndex() override { return IndexOfSheet(GetActiveSheet()); }
  String GetTabCaption(int Index) override;
  TColor GetTabColor(int Index) override;
  int GetPageCount() override { return Count(); }
  TComponent* GetActiveTab() override { return GetActiveSheet(); }
  void SetTabIndex(int Value) override { ActivateSheetIndex(Value); }
  bool NextTab() override;
  bool PrevTab() override;
  void MovePage(int OldIndex, int NewIndex) override;

  TKLXTabSheet* GetActivePage() const;
  void SetActivePage(TKLXTabSheet* Value) { SetActiveSheet(Value); }
  int GetActivePageIndex() { return GetTabIndex(); }
  void SetActivePageIndex(int Value) { SetTabIndex(Value); }
  TKLXTabSheet* Pages(int Index) const;

  virtual TKLXTabSheet* AddPage();
  using TKLXCustomSheetControl::RemovePage;
  virtual void RemovePage(int AIndex);
  TKLXTabSheet* PageAt(int X, int Y) const;

  bool GetFreeClosedPages() const { return FXPages; }
  void SetFreeClosedPages(bool Value) { FXPages = Value; }
  TKLXTabSheet* GetDefaultPage() const { return FDefaultPage; }
  void SetDefaultPage(TKLXTabSheet* Value);

  // Docking: controls dragged onto the control become pages of their own.
  TKLXTabSheet* FindDockedPage(TControl* Client) const;
  TDockOrientation GetDockOrientation() const { return FDockOrientation; }
  void SetDockOrientation(TDockOrientation Value) { FDockOrientation = Value; }
  // Looks at the first child of the page whose tab is at the point, and returns it only if it is
  // docked on this control.
  TControl* DockedControlAt(const TPoint& Point) const;
  // Turns down a control that already has a page here, so it cannot be docked a second time.
  void GetSiteInfo(TControl* Client, TRect& InfluenceRect, const TPoint& MousePos, bool& CanDock) override;
  void DockOver(TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept) override;

  TKLXPageChangeEvent OnChangingEx;
  TKLXPageCloseEvent OnPageClose;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoMouseExit() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // While CMDockClient has a new page waiting in FNewDockSheet, the client is parented to that
  // page and the inherited handling is skipped.
  void DoAddDockClient(TControl* Client, const TRect& ARect) override;
  void DoRemoveDockClient(TControl* Client) override;
  // The page has to exist before the control docks, because docking leads to DoAddDockClient,
  // which needs a parent for it. If docking throws, the page is freed and the exception passes on.
  void CMDockClient(TMessage& M) override;
  // Finds the client's page while the control is still parented there and keeps it for
  // DoRemoveDockClient. A refusal by the inherited handler, a result other than 0, leaves
  // everything as it was.
  void CMUnDockClient(TMessage& M) override;
  // Carries a new text or visibility of the docked control over to its tab. Only the first line of
  // the text becomes the caption.
  void CMDockNotification(TMessage& M) override;

 private:
  bool FXPages = true;
  TDockOrientation FDockOrientation = doNoOrient;
  TKLXTabSheet* FDefaultPage = nullptr;
  // Set only while CMDockClient runs and cleared on both its normal and its failing way out.
  TKLXTabSheet* FNewDockSheet = nullptr;
  // Passed from CMUnDockClient to DoRemoveDockClient, which clears it before freeing the page.
  TKLXTabSheet* FUndockingPage = nullptr;
  bool FDockMouseDown = false;
  // Where the button went down on a docked page's tab. Moving 3 across and 4 down gives a distance
  // of 5 and starts the drag; 3 and 3 gives 4.24, rounded to 4, which does not exceed the limit.
  TPoint FDockMousePos{0, 0};
};
