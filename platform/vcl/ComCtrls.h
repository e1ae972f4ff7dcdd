// The common controls drawn by us: the page control with its tab sheets, the
// progress bar, the header control, the rich edit, the status bar and the
// tool bar.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes/Collections.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtfReader.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/RichEdit.h"
#include "platform/vcl/StdCtrls.h"

class TCustomImageList;
class THeaderControl;
class TPageControl;
class TStream;

// A date outside a control's bounds.
ORV_DECLARE_EXCEPTION(EDateTimeError, Exception);

constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETPOS = WM_USER + 8;

enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };
template <> PTypeInfo TypeInfoOf<TTabStyle>();
// Where the tabs of a page control or tab set sit: along the top or the bottom edge.
// The platform's tab strips lie at the top or the bottom; tpLeft and tpRight
// are for controls that draw side strips themselves (shown at the top here).
enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
template <> PTypeInfo TypeInfoOf<TTabPosition>();

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// One page of a page control: a container shown while it is the active page.
class TTabSheet : public TWinControl {
  ORV_CLASS(TTabSheet, TWinControl)

 public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;

  TPageControl* GetPageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* Value);
  // The page's place among its control's pages; -1 without a control.
  int GetPageIndex() const;
  void SetPageIndex(int Value);
  bool GetTabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);
  // The place of the page's tab among the visible tabs; -1 when the tab is hidden.
  int GetTabIndex() const;
  // A page's parent is always its page control.
  void SetParent(TWinControl* AParent) override;

 protected:
  void Dispatch(TMessage& M) override;

 private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
};

class TPageControl : public TCustomControl {
  ORV_CLASS(TPageControl, TCustomControl)

 public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;

  int GetPageCount() const { return static_cast<int>(FPages.size()); }
  TTabSheet* Pages(int Index) const { return FPages.at(static_cast<std::size_t>(Index)); }
  TTabSheet* GetActivePage() const { return FActivePage; }
  // Shows Page (a page of this control, or nullptr for none); no events fire.
  void SetActivePage(TTabSheet* Page);
  int GetActivePageIndex() const;
  void SetActivePageIndex(int Value);
  TTabStyle GetStyle() const { return FStyle; }
  void SetStyle(TTabStyle Value);
  // The page after (or before) CurPage whose tab is visible, wrapping around.
  TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible);
  // Moves to the next page as Ctrl+Tab does, with OnChanging and OnChange.
  void SelectNextPage(bool GoForward);
  // Whether any tab is shown: a control whose pages all hide their tab shows none.
  bool TabsShowing() const;
  // The rectangle of the visible tab TabIndex, in client coordinates.
  TRect TabRect(int TabIndex);
  // The visible tab at a client point, -1 for none.
  int IndexOfTabAt(int X, int Y);
  // The area the pages fill.
  TRect DisplayRect();
  void AdjustClientRect(TRect& Rect) override;
  TTabPosition GetTabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition Value);

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

 protected:
  friend class TTabSheet;
  void Paint() override;
  void Dispatch(TMessage& M) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void ShowControl(TControl* AControl);
  virtual bool CanChange();
  virtual void Change();
  // Changes the page as the user does: asks OnChanging, then tells OnChange.
  void ChangeByUser(TTabSheet* Page);

 private:
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  void PageTabChanged();
  std::vector<TTabSheet*> VisibleTabs() const;
  int TabHeight();

  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
  TTabStyle FStyle = tsTabs;
  TTabPosition FTabPosition = tpTop;
};

// A strip of tabs named by Tabs over an area for the controls it holds; the
// controls stay the same whichever tab is chosen (the owner reacts to OnChange).
class TTabControl : public TCustomControl {
  ORV_CLASS(TTabControl, TCustomControl)

 public:
  explicit TTabControl(TComponent* AOwner);
  ~TTabControl() override;

  TStrings* GetTabs() const;
  void SetTabs(TStrings* Value);
  // -1 for none; set by code, no events fire.
  int GetTabIndex() const { return FTabIndex; }
  void SetTabIndex(int Value);
  TTabPosition GetTabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition Value);
  // The rectangle of tab Index, in client coordinates.
  TRect TabRect(int Index);
  // The tab at a client point, -1 for none.
  int IndexOfTabAt(int X, int Y);
  // The area inside the strip and the frame, where the held controls go.
  TRect DisplayRect();
  void AdjustClientRect(TRect& Rect) override;

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

 protected:
  void Paint() override;
  void Dispatch(TMessage& M) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  virtual bool CanChange();
  virtual void Change();
  // Changes the tab as the user does: asks OnChanging, then tells OnChange.
  void ChangeByUser(int Index);

 private:
  friend class TTabControlTabs;
  void TabsChanged();
  int TabHeight();

  std::unique_ptr<TStrings> FTabs;
  int FTabIndex = -1;
  TTabPosition FTabPosition = tpTop;
};

// A bar that fills from Min to Max as Position grows; Smooth draws one
// continuous bar instead of blocks.
class TProgressBar : public TCustomControl {
  ORV_CLASS(TProgressBar, TCustomControl)

 public:
  explicit TProgressBar(TComponent* AOwner);

  int GetMin() const { return FMin; }
  void SetMin(int Value);
  int GetMax() const { return FMax; }
  void SetMax(int Value);
  int GetPosition() const { return FPosition; }
  // Kept within Min and Max.
  void SetPosition(int Value);
  int GetStep() const { return FStep; }
  void SetStep(int Value) { FStep = Value; }
  bool GetSmooth() const { return FSmooth; }
  void SetSmooth(bool Value);
  void SetRange(int AMin, int AMax);
  // Advances Position by Step; past Max it starts again from Min.
  void StepIt();
  void StepBy(int Delta);
  // The part of the bar that is filled, in client coordinates.
  TRect FilledRect();

 protected:
  void Paint() override;
  void Dispatch(TMessage& M) override;

 private:
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FStep = 10;
  bool FSmooth = false;
};


// ---- header control ---------------------------------------------------------------------

constexpr UINT HDM_HITTEST = 0x1206;
constexpr UINT HDM_GETITEMRECT = 0x1207;
constexpr UINT HDM_GETORDERARRAY = 0x1211;
constexpr UINT HHT_NOWHERE = 0x1;
constexpr UINT HHT_ONHEADER = 0x2;
constexpr UINT HHT_ONDIVIDER = 0x4;

// HDM_HITTEST: the point in, the flags and the item index out.
struct HDHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
};

enum THeaderStyle { hsButtons, hsFlat };
template <> PTypeInfo TypeInfoOf<THeaderStyle>();
enum TSectionTrackState { tsTrackBegin, tsTrackMove, tsTrackEnd };

// One column of a header control.
class THeaderSection : public TCollectionItem {
  ORV_CLASS(THeaderSection, TCollectionItem)

 public:
  explicit THeaderSection(TCollection* Collection);
  void Assign(const TPersistent* Source) override;

  const String& GetText() const { return FText; }
  void SetText(const String& Value);
  int GetWidth() const { return FWidth; }
  void SetWidth(int Value);
  int GetMinWidth() const { return FMinWidth; }
  void SetMinWidth(int Value);
  int GetMaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  // Left and right edge in the header's client coordinates.
  int Left() const;
  int Right() const { return Left() + FWidth; }
  String GetDisplayName() const override { return FText.empty() ? TCollectionItem::GetDisplayName() : FText; }

 private:
  String FText;
  int FWidth = 50;
  int FMinWidth = 0;
  int FMaxWidth = 10000;
  TAlignment FAlignment = taLeftJustify;
  int FImageIndex = -1;
};

class THeaderSections : public TOwnedCollection {
  ORV_CLASS(THeaderSections, TOwnedCollection)

 public:
  explicit THeaderSections(THeaderControl* HeaderControl);
  THeaderSection* Add() { return static_cast<THeaderSection*>(TCollection::Add()); }
  THeaderSection* Items(int Index) const { return static_cast<THeaderSection*>(TCollection::Items(Index)); }

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  THeaderControl* FHeaderControl;
};

using TSectionNotifyEvent = std::function<void(THeaderControl* HeaderControl, THeaderSection* Section)>;
using TSectionTrackEvent = std::function<void(THeaderControl* HeaderControl, THeaderSection* Section, int Width,
                                              TSectionTrackState State)>;
using TDrawSectionEvent =
    std::function<void(THeaderControl* HeaderControl, THeaderSection* Section, const TRect& Rect, bool Pressed)>;

// A row of resizable, clickable column sections. A drag on the divider right
// of a section sizes it; a click on a section in the button style presses it;
// with DragReorder a section dropped on another takes that one's place.
class THeaderControl : public TCustomControl {
  ORV_CLASS(THeaderControl, TCustomControl)

 public:
  explicit THeaderControl(TComponent* AOwner);
  ~THeaderControl() override;

  THeaderSections* GetSections() const { return FSections.get(); }
  void SetSections(THeaderSections* Value);
  THeaderStyle GetStyle() const { return FStyle; }
  void SetStyle(THeaderStyle Value);
  // On: the caption of the section under the mouse shows in the hot colour.
  bool GetHotTrack() const { return FHotTrack; }
  void SetHotTrack(bool Value);
  // The section under the mouse while HotTrack is on, else -1.
  int GetHotSection() const { return FHotSection; }
  bool GetDragReorder() const { return FDragReorder; }
  void SetDragReorder(bool Value) { FDragReorder = Value; }
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);

  TSectionNotifyEvent OnSectionClick;
  TSectionNotifyEvent OnSectionResize;
  TSectionTrackEvent OnSectionTrack;
  TDrawSectionEvent OnDrawSection;

 protected:
  friend class THeaderSections;
  void Dispatch(TMessage& M) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Fires OnDrawSection.
  virtual void DrawSection(THeaderSection* Section, const TRect& Rect, bool Pressed);
  // The section whose divider (its right edge, give or take the grip) is at X, or -1.
  int DividerAt(int X);
  int SectionAt(int X, int Y);

 private:
  std::unique_ptr<THeaderSections> FSections;
  THeaderStyle FStyle = hsButtons;
  bool FHotTrack = false;
  bool FDragReorder = false;
  TCustomImageList* FImages = nullptr;
  int FTrackSection = -1;  // section being sized
  int FTrackOffset = 0;    // mouse x minus the section's right edge when sizing began
  int FPressedSection = -1;
  int FDownSection = -1;  // the left button went down on this section
  int FHotSection = -1;
};

// ---- status bar ----------------------------------------------------------------------------

class TStatusBar;
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
template <> PTypeInfo TypeInfoOf<TStatusPanelBevel>();

// One field of a status bar.
class TStatusPanel : public TCollectionItem {
  ORV_CLASS(TStatusPanel, TCollectionItem)

 public:
  explicit TStatusPanel(TCollection* Collection);
  void Assign(const TPersistent* Source) override;

  const String& GetText() const { return FText; }
  void SetText(const String& Value);
  int GetWidth() const { return FWidth; }
  void SetWidth(int Value);
  TStatusPanelBevel GetBevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

 private:
  String FText;
  int FWidth = 50;
  TStatusPanelBevel FBevel = pbLowered;
  TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels : public TOwnedCollection {
  ORV_CLASS(TStatusPanels, TOwnedCollection)

 public:
  explicit TStatusPanels(TStatusBar* StatusBar);
  TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
  TStatusPanel* Items(int Index) const { return static_cast<TStatusPanel*>(TCollection::Items(Index)); }

 protected:
  void Update(TCollectionItem* Item) override;

 private:
  TStatusBar* FStatusBar;
};

// A bar at the bottom of a form: panels side by side (the last one takes
// the rest of the width), or one simple text with SimplePanel.
class TStatusBar : public TCustomControl {
  ORV_CLASS(TStatusBar, TCustomControl)

 public:
  explicit TStatusBar(TComponent* AOwner);
  ~TStatusBar() override;

  TStatusPanels* GetPanels() const { return FPanels.get(); }
  void SetPanels(TStatusPanels* Value);
  bool GetSimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool Value);
  const String& GetSimpleText() const { return FSimpleText; }
  void SetSimpleText(const String& Value);
  // The rectangle of a panel in client coordinates (the last one reaches the right edge).
  TRect PanelRect(int Index) const;

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TStatusPanels> FPanels;
  bool FSimplePanel = false;
  String FSimpleText;
};

// ---- tool bar --------------------------------------------------------------------------------

class TToolBar;
enum TToolButtonStyle { tbsButton, tbsCheck, tbsSeparator };
template <> PTypeInfo TypeInfoOf<TToolButtonStyle>();

// A button of a tool bar: its picture is image ImageIndex of the bar's
// Images; its caption shows when the bar shows captions. A check button
// stays down until it is clicked again; a separator is a gap.
class TToolButton : public TSpeedButton {
  ORV_CLASS(TToolButton, TSpeedButton)

 public:
  explicit TToolButton(TComponent* AOwner);

  int GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  TToolButtonStyle GetStyle() const { return FStyle; }
  void SetStyle(TToolButtonStyle Value);
  TToolBar* ToolBar() const;
  // Takes the bar's look (flat or not).
  void UpdateFromBar();
  // Joining a bar places the button in its row.
  void SetParent(TWinControl* AParent) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Click() override;

 private:
  int FImageIndex = -1;
  TToolButtonStyle FStyle = tbsButton;
};

// A row of tool buttons and other controls at the top of a form, placed
// left to right in the order of their Left, each centred in the bar's height.
// The row is laid out again when a tool button joins, a setting of the bar
// changes, or a control of the row moves or is resized.
class TToolBar : public TCustomControl {
  ORV_CLASS(TToolBar, TCustomControl)

 public:
  explicit TToolBar(TComponent* AOwner);
  ~TToolBar() override;

  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  bool GetShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool Value);
  // Captions right of the pictures (else below them).
  bool GetList() const { return FList; }
  void SetList(bool Value);
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool Value);
  int GetButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int Value);
  int GetButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(int Value);
  int GetIndent() const { return FIndent; }
  void SetIndent(int Value);
  // The width of a button: captions in list mode widen it to fit.
  int ButtonWidthOf(TToolButton* Button);

 protected:
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Paint() override;

 private:
  void Changed();
  TCustomImageList* FImages = nullptr;
  bool FShowCaptions = false;
  bool FList = false;
  bool FFlat = true;
  int FButtonWidth = 23;
  int FButtonHeight = 22;
  int FIndent = 0;
  bool FArranging = false;
};
