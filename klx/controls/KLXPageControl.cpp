// Tab sheets, the page control, and the tab control's keyboard, wheel,
// accelerator, focus and mouse handling.
#include "klx/controls/KLXPageControl.h"

#include "klx/controls/KLXBevel.h"
#include "klx/controls/KLXControl.h"
#include "klx/controls/KLXRectHelpers.h"
#include "klx/core/KLXFXCaption.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Menus.h"

// Turns what the user does to a tab control into page changes. Arrow keys, the wheel, accelerators
// and clicks on tabs lead to NextTab, PrevTab or SetTabIndex, and in CanChange the page control
// asks its events whether a change may go on. The mouse methods share FDownButton for the pressed
// part and FHotButton with FHotTabIndex for the hovered one, and a held scroll button repeats
// through FTimer until MouseUp. Sheets tell their page control to redraw when their caption,
// colour or enabled state changes.
ORV_ENUM_TYPEINFO(TDockOrientation, u"doNoOrient", u"doHorizontal", u"doVertical")
ORV_ENUM_TYPEINFO(TKLXTabStyle, u"tsTabs", u"tsButtons", u"tsFlatButtons", u"tsSquareTabs", u"tsNetTabs")
ORV_ENUM_TYPEINFO(TKLXTabOption, u"toCloseButton", u"toNoTabIfEmpty", u"toShowBorder", u"toShowFocusRect",
                  u"toMouseWheelSupport", u"toShowAccelChar")
ORV_SET_TYPEINFO(TKLXTabOptions, TKLXTabOption)

ORV_COMPONENT_IMPL_PUBLISHED(TKLXTabSheet, TKLXCustomSheet) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TKLXTabSheet::GetParentColor, &TKLXTabSheet::SetParentColor, false);
  p.Bool("TabVisible", &TKLXTabSheet::GetTabVisible, &TKLXTabSheet::SetTabVisible, true)
      .Bool("TabEnabled", &TKLXTabSheet::GetTabEnabled, &TKLXTabSheet::SetTabEnabled, true);
}
ORV_COMPONENT_IMPL_PUBLISHED(TKLXCustomTabControl, TKLXCustomSheetControl) {
  using C = TKLXCustomTabControl;
  // The value after each getter and setter is the property's default. It has to match what a new
  // control starts with, or form data would lose a setting that equals the declared default.
  p.Bool("AutoFocus", &C::GetAutoFocus, &C::SetAutoFocus, false)
      .Int("TabBkColor", &C::GetTabBkColor, &C::SetTabBkColor, clBtnFace, TypeInfoColor())
      .Bool("HotTrack", &C::GetHotTrack, &C::SetHotTrack, false)
      .Bool("RaggedRight", &C::GetRaggedRight, &C::SetRaggedRight, true)
      .Bool("MultiLine", &C::GetMultiLine, &C::SetMultiLine, false)
      .Bool("OwnerDraw", &C::GetOwnerDraw, &C::SetOwnerDraw, false)
      .Bool("ScrollOpposite", &C::GetScrollOpposite, &C::SetScrollOpposite, false)
      .Bool("ShowTabs", &C::GetShowTabs, &C::SetShowTabs, true)
      .Enum("TabPosition", &C::GetTabPosition, &C::SetTabPosition, tpTop)
      .Int("OffsetX", &C::GetOffsetX, &C::SetOffsetX, 0)
      .Int("OffsetY", &C::GetOffsetY, &C::SetOffsetY, 0)
      .Int("TabWidth", &C::GetTabWidthProp, &C::SetTabWidthProp, 0)
      .Int("TabHeight", &C::GetTabHeightProp, &C::SetTabHeightProp, 0)
      .Int("MinTabWidth", &C::GetMinTabWidth, &C::SetMinTabWidth, 40)
      .Enum("TabStyle", &C::GetTabStyle, &C::SetTabStyle, TKLXTabStyle::tsTabs)
      .Set("Options", &C::GetOptions, &C::SetOptions,
           TKLXTabOptions{toCloseButton, toNoTabIfEmpty, toShowBorder, toShowFocusRect, toShowAccelChar})
      .Int("HotColor", &C::GetHotColor, &C::SetHotColor, clHighlight, TypeInfoColor())
      .Object("TabMenu", &C::GetTabMenu, &C::SetTabMenu)
      .Enum("TabAlignment", &C::GetTabAlignment, &C::SetTabAlignment, agCenterLeft)
      .Event("OnDrawTab", &C::OnDrawTab)
      .Event("OnGetImageIndex", &C::OnGetImageIndex)
      .Event("OnChanging", &C::OnChanging);
}
ORV_COMPONENT_IMPL_PUBLISHED(TKLXPageControl, TKLXCustomTabControl) {
  // Declared as the constructor starts it, so that form data keeps the other value.
  p.Bool("ParentColor", &TKLXPageControl::GetParentColor, &TKLXPageControl::SetParentColor, false)
      .Bool("TabStop", &TKLXPageControl::GetTabStop, &TKLXPageControl::SetTabStop, true);
  using C = TKLXPageControl;
  p.Object("ActivePage", &C::GetActivePage, &C::SetActivePage)
      .Bool("FreeClosedPages", &C::GetFreeClosedPages, &C::SetFreeClosedPages, true)
      .Object("DefaultPage", &C::GetDefaultPage, &C::SetDefaultPage)
      .Enum("DockOrientation", &C::GetDockOrientation, &C::SetDockOrientation, doNoOrient)
      .Event("OnChangingEx", &C::OnChangingEx)
      .Event("OnPageClose", &C::OnPageClose);
}
// Form data creates it by its class name.
ORV_UNIT(TKLXPageControlClass, UnitLevel::KlxControls, 5, [] { RegisterClass(TKLXPageControl::StaticClass()); },
         [] { UnRegisterClass(TKLXPageControl::StaticClass()); });

namespace {
// Tab sheets are registered once, by the first page control made.
bool gTabSheetRegistered = false;

// CanChange uses this to keep change events quiet while form data is loaded or the control is torn
// down.
bool LoadingOrGoing(const TComponent* c) {
  const TComponentState s = c->ComponentState();
  return s.Contains(csLoading) || s.Contains(csReading) || s.Contains(csDestroying);
}
bool Designing(const TComponent* c) { return c->ComponentState().Contains(csDesigning); }
}  // namespace

ORV_UNIT(
    KLXPageControl, UnitLevel::KlxControls, 160, [] { gTabSheetRegistered = false; },
    [] {
      // Unregisters the class if a page control was ever made; otherwise it was not registered
      // from here.
      if (gTabSheetRegistered) UnRegisterClass(TKLXTabSheet::StaticClass());
      gTabSheetRegistered = false;
    });

// ---- TKLXTabSheet ----

TKLXTabSheet::TKLXTabSheet(TComponent* AOwner) : TKLXCustomSheet(AOwner) {}

// Gives nil when the sheet has no control or sits in one that is not a page control, so callers
// test the result.
TKLXPageControl* TKLXTabSheet::GetPageControl() const { return dynamic_cast<TKLXPageControl*>(GetSheetControl()); }

void TKLXTabSheet::SetPageControl(TKLXPageControl* Value) { SetSheetControl(Value); }

void TKLXTabSheet::SetTabEnabled(bool Value) {
  if (Value == FTabEnabled) return;
  FTabEnabled = Value;
  // The controls on the sheet follow its state, so a disabled tab does not leave usable controls
  // behind.
  KLXEnableChildControls(this, Value);
  if (TKLXPageControl* pc = GetPageControl()) pc->RefreshSheets();
}

void TKLXTabSheet::Paint() {
  const TComponentState s = ComponentState();
  // Nothing is drawn while form data is being read or the sheet is not showing. After that the
  // background goes first, because the bevel is painted over it.
  if (s.Contains(csLoading) || s.Contains(csReading) || !Showing()) return;
  PaintBackground();
  GetFaceBevel()->PaintBevel(GetCanvas(), GetClientRect(), GetTransparent());
}

void TKLXTabSheet::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
      // The inherited handling runs before the tab is redrawn. A sheet that is not included among
      // the tabs needs no redraw.
      TKLXCustomSheet::Dispatch(Message);
      if (GetIncluded())
        if (TKLXPageControl* pc = GetPageControl()) pc->InvalidateTab(-2);
      return;
    case CM_COLORCHANGED:
      TKLXCustomSheet::Dispatch(Message);
      if (TKLXPageControl* pc = GetPageControl()) {
        // Child controls are told of the new colour unless the sheet is themed and not opaque.
        if (!(IsThemed() && !GetControlStyle().Contains(csOpaque)))
          for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(CM_KLXTHEMECHANGED, 0, 0);
        if (GetIncluded()) pc->RefreshSheets();
      }
      return;
    default:
      TKLXCustomSheet::Dispatch(Message);
  }
}

// ---- TKLXCustomTabControl: keyboard, focus, accelerators and mouse ----

void TKLXCustomTabControl::KeyDown(WORD& Key, TShiftState Shift) {
  TKLXCustomSheetControl::KeyDown(Key, Shift);
  switch (Key) {
    // Left and up go back, right and down go forward, whatever side the tabs are on.
    case VK_LEFT:
    case VK_UP:
      PrevTab();
      break;
    case VK_RIGHT:
    case VK_DOWN:
      NextTab();
      break;
    default:
      break;
  }
}

bool TKLXCustomTabControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (TKLXCustomSheetControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // The wheel changes tabs when the option is on and the control itself has the focus as a tab
  // stop; otherwise the message counts as unhandled.
  if (!FOptions.Contains(toMouseWheelSupport) || !Focused() || !GetTabStop()) return false;
  return WheelDelta < 0 ? PrevTab() : NextTab();
}

void TKLXCustomTabControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      TKLXCustomSheetControl::Dispatch(Message);
      // Without this flag a dialog would use the arrow keys to move between controls, and KeyDown
      // would not see them. It is added to the inherited answer, not put in its place.
      Message.Result |= DLGC_WANTARROWS;
      return;
    case CM_DIALOGCHAR: {
      TKLXCustomSheetControl::Dispatch(Message);
      // An accelerator already taken by the inherited handling is left alone, and tabs react to
      // theirs only while toShowAccelChar is set.
      if (Message.Result != 0 || !FOptions.Contains(toShowAccelChar)) return;
      const int current = GetTabIndex();
      for (int i = 0; i < GetPageCount(); ++i) {
        // The current tab is skipped, so when two captions share a letter, pressing it moves on to
        // the other. The first match that is included and enabled wins.
        if (i == current || !IsAccel(static_cast<WORD>(Message.WParam), GetTabCaption(i))) continue;
        if (!CanFocus() || !SheetIncluded(i) || !GetTabEnabled(i)) continue;
        SetTabIndex(i);
        Message.Result = 1;
        return;
      }
      return;
    }
    case WM_SETFOCUS:
      if (GetTabStop()) {
        InvalidateTab(-2);
        // With AutoFocus the focus passes straight to the first control of the active sheet, and
        // the inherited handling is left out for this message.
        if (FAutoFocus && GetActiveSheet() != nullptr && GetActiveSheet()->CanFocus()) {
          GetActiveSheet()->SelectFirst();
          return;
        }
      }
      TKLXCustomSheetControl::Dispatch(Message);
      return;
    case WM_KILLFOCUS:
      TKLXCustomSheetControl::Dispatch(Message);
      if (GetTabStop()) InvalidateTab(-2);
      return;
    case CM_DESIGNHITTEST: {
      const int x = GET_X_LPARAM(Message.LParam), y = GET_Y_LPARAM(Message.LParam);
      // A result of 1 lets the form designer pass the mouse to the control, so that tabs can be
      // switched at design time.
      Message.Result = (IndexOfTabAt(x, y) >= 0 || ButtonAt(x, y) != tbkNone) ? 1 : 0;
      return;
    }
    default:
      TKLXCustomSheetControl::Dispatch(Message);
  }
}

void TKLXCustomTabControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TKLXCustomSheetControl::MouseDown(Button, Shift, X, Y);
  const bool designing = Designing(this);
  const TKLXTabButtonKind button = ButtonAt(X, Y);
  if (Button == mbLeft) {
    if (button != tbkNone && !designing) {
      FDownButton = button;
      if (button == tbkClose) {
        // A press just redraws the close button; the tab is closed in MouseUp, which leaves the
        // user time to move away.
        InvalidateButton(tbkClose, -1);
      } else {
        // The first step comes at once, and the timer adds further ones while the button is held.
        ScrollTabs(button == tbkScrollLeft ? -1 : 1);
        if (!FTimer) {
          FTimer = std::make_unique<TTimer>(nullptr);
          FTimer->SetEnabled(false);
          FTimer->SetOnTimer([this](TObject* sender) { ScrollTimerTick(sender); });
        }
        // The first wait is longer by kFirstRepeatExtra, so a short click scrolls one step;
        // ScrollTimerTick then drops to the plain interval.
        FTimer->SetInterval(static_cast<Cardinal>(FTimerInterval + kFirstRepeatExtra));
        FTimer->SetEnabled(true);
      }
    } else if (button == tbkNone) {
      // This branch also runs at design time, unlike the button branch above.
      const int tab = IndexOfTabAt(X, Y);
      if (tab >= 0 && tab != GetTabIndex()) {
        SetTabIndex(tab);
        FDownButton = tbkTab;
      }
    }
  } else if (Button == mbRight && FTabMenu != nullptr && button == tbkNone) {
    const int tab = IndexOfTabAt(X, Y);
    // The clicked tab is selected before the menu opens, so that GetActiveTab below names it as
    // the popup component.
    if (tab >= 0 && tab != GetTabIndex()) SetTabIndex(tab);
    FTabMenu->SetPopupComponent(GetActiveTab());
    const TPoint p = ClientToScreen(TPoint{X, Y});
    FTabMenu->Popup(p.x, p.y);
  }
  // Focus is taken last, after the tab change, and not at design time.
  if (!designing && GetTabStop() && CanFocus() && !Focused()) SetFocus();
}

void TKLXCustomTabControl::MouseMove(TShiftState Shift, int X, int Y) {
  TKLXCustomSheetControl::MouseMove(Shift, X, Y);
  if (Designing(this)) return;
  const TKLXTabButtonKind button = ButtonAt(X, Y);
  if (button != tbkNone && FHotTrack) {
    SetHot(button, -1);
    return;
  }
  // Moving off a pressed button lets it go for good: coming back does not press it again. A
  // running scroll timer then finds no direction in FDownButton and scrolls nothing.
  if (FDownButton != tbkNone && FDownButton != tbkTab && button != FDownButton) {
    const TKLXTabButtonKind held = FDownButton;
    FDownButton = tbkNone;
    InvalidateButton(held, -1);
  }
  if (!FHotTrack) return;
  const int tab = IndexOfTabAt(X, Y);
  if (tab >= 0)
    SetHot(tbkTab, tab);
  else
    SetHot(tbkNone, -1);
}

void TKLXCustomTabControl::SetHot(TKLXTabButtonKind Kind, int Tab) {
  // Without this test each mouse move within one tab would cause two redraws.
  if (Kind == FHotButton && Tab == FHotTabIndex) return;
  // The old place is redrawn before the fields change and the new one after, so the highlight
  // leaves one and appears on the other.
  InvalidateButton(FHotButton, FHotTabIndex);
  FHotButton = Kind;
  FHotTabIndex = Kind == tbkTab ? Tab : -1;
  InvalidateButton(FHotButton, FHotTabIndex);
}

void TKLXCustomTabControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TKLXCustomSheetControl::MouseUp(Button, Shift, X, Y);
  if (FDownButton != tbkNone && FDownButton != tbkTab) {
    const TKLXTabButtonKind held = FDownButton;
    // Closing needs the release to fall inside the close button as well as the press, and a
    // current tab to close.
    if (!Designing(this) && held == tbkClose && klx::rects::Holds(GetButtonRect(tbkClose), TPoint{X, Y}) &&
        GetTabIndex() >= 0)
      CloseTab(GetTabIndex());
    // A button that is now disabled, for example after scrolling to the end, must not stay
    // highlighted.
    if (FHotButton != tbkNone && FHotButton != tbkTab && !FEnabledButton[static_cast<std::size_t>(FHotButton)])
      FHotButton = tbkNone;
    FDownButton = tbkNone;
    InvalidateButton(held, -1);
  }
  FDownButton = tbkNone;
  StopScrollTimer();
}

void TKLXCustomTabControl::DoMouseExit() {
  TKLXCustomSheetControl::DoMouseExit();
  if (FHotTrack) SetHot(tbkNone, -1);
}

void TKLXCustomTabControl::ScrollTimerTick(TObject*) {
  // Shortens the longer first wait set in MouseDown; on later ticks it sets the same value again.
  FTimer->SetInterval(static_cast<Cardinal>(FTimerInterval));
  try {
    if (FDownButton == tbkScrollLeft) ScrollTabs(-1);
    if (FDownButton == tbkScrollRight) ScrollTabs(1);
  } catch (...) {
    // This runs inside the timer's own tick: it is freed later, not here.
    FTimer->SetEnabled(false);
    // FTimer is empty after the move, so the next press of a scroll button creates a new timer.
    // The old one waits here until StopScrollTimer.
    FRetiredTimer = std::move(FTimer);
    throw;
  }
}

void TKLXCustomTabControl::StopScrollTimer() {
  // MouseUp calls this outside any tick, so a timer set aside by ScrollTimerTick can be freed now.
  FRetiredTimer.reset();
  if (FTimer) {
    FTimer->SetEnabled(false);
    FTimer.reset();
  }
}

int TKLXCustomTabControl::IndexOfTabByCaption(const String& aTabCaption) {
  // With equal captions the lowest index wins; -1 means no match.
  for (int i = 0; i < GetPageCount(); ++i)
    if (GetTabCaption(i) == aTabCaption) return i;
  return -1;
}

int TKLXCustomTabControl::IndexOfTabByName(const String& aTabName) {
  for (int i = 0; i < Count(); ++i)
    if (GetSheet(i)->GetName() == aTabName) return i;
  return -1;
}

// ---- TKLXPageControl ----

TKLXPageControl::TKLXPageControl(TComponent* AOwner) : TKLXCustomTabControl(AOwner) {
  TControlStyle style = GetControlStyle();
  style.Include(csDoubleClicks);
  style.Include(csPannable);
  SetControlStyle(style);
  // The flag is shared by all page controls, so later ones do not register the class again.
  if (!gTabSheetRegistered) {
    RegisterClass(TKLXTabSheet::StaticClass());
    gTabSheetRegistered = true;
  }
}

TKLXPageControl::~TKLXPageControl() {
  // Marks the control as being destroyed if its owner has not done so, and LoadingOrGoing then
  // holds back the change events.
  if (!ComponentState().Contains(csDestroying)) Destroying();
}

void TKLXPageControl::SetDefaultPage(TKLXTabSheet* Value) {
  if (Value == FDefaultPage) return;
  // The notification moves from the old page to the new one, so that Notification can clear the
  // pointer when the default page is freed. Without it FDefaultPage would be left dangling.
  if (FDefaultPage != nullptr) FDefaultPage->RemoveFreeNotification(this);
  FDefaultPage = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TKLXPageControl::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXCustomTabControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDefaultPage) FDefaultPage = nullptr;
}

TKLXTabSheet* TKLXPageControl::GetActivePage() const { return static_cast<TKLXTabSheet*>(GetActiveSheet()); }

TKLXTabSheet* TKLXPageControl::Pages(int Index) const { return static_cast<TKLXTabSheet*>(GetSheet(Index)); }

void TKLXPageControl::CanChange(TKLXCustomSheet* NewSheet, bool& Cancel) {
  if (!LoadingOrGoing(this)) {
    // OnChangingEx takes precedence: when it is set, OnChanging is not called.
    if (OnChangingEx) {
      OnChangingEx(this, static_cast<TKLXTabSheet*>(NewSheet), Cancel);
    } else if (OnChanging) {
      // OnChanging speaks of allowing where Cancel speaks of refusing, so the value is turned
      // round on the way in and out.
      bool allow = !Cancel;
      OnChanging(this, allow);
      Cancel = !allow;
    }
  }
  // With a single row the new tab may be scrolled out of sight, so it is brought into view once
  // the change is accepted.
  if (!Cancel && !GetMultiLine()) MakeTabVisible(IndexOfSheet(NewSheet));
}

void TKLXPageControl::CloseTab(int Index) {
  TKLXTabSheet* page = Pages(Index);
  bool cancel = false;
  if (OnPageClose) OnPageClose(this, page, cancel);
  if (cancel) return;
  // With FXPages set the page goes to FreePage; otherwise its tab is hidden and the page can be
  // shown again through TabVisible.
  if (FXPages)
    FreePage(page);
  else
    page->SetTabVisible(false);
}

bool TKLXPageControl::GetTabEnabled(int Index) { return Pages(Index)->GetTabEnabled(); }

String TKLXPageControl::GetTabCaption(int Index) { return Pages(Index)->GetCaption(); }

TColor TKLXPageControl::GetTabColor(int Index) {
  TKLXTabSheet* page = Pages(Index);
  // A themed sheet that shows its parent's background gives its tab the page control's colour, to
  // match.
  if (IsThemed() && page->GetParentBackground()) return GetColor();
  return page->GetColor();
}

bool TKLXPageControl::NextTab() {
  // When no further sheet is found the current tab stays and the answer is false, which
  // DoMouseWheel passes on as not handled.
  TKLXCustomSheet* next = FindNextSheet(GetActiveSheet(), true, true);
  if (next == nullptr) return false;
  SetTabIndex(IndexOfSheet(next));
  return true;
}

bool TKLXPageControl::PrevTab() {
  TKLXCustomSheet* prev = FindNextSheet(GetActiveSheet(), false, true);
  if (prev == nullptr) return false;
  SetTabIndex(IndexOfSheet(prev));
  return true;
}

void TKLXPageControl::MovePage(int OldIndex, int NewIndex) {
  TKLXCustomTabControl::MovePage(OldIndex, NewIndex);
  ObjectChange(nullptr);
}

TKLXTabSheet* TKLXPageControl::AddPage() {
  // A page control made without an owner owns its new pages itself, so they are freed with it.
  TComponent* owner = Owner() != nullptr ? Owner() : this;
  auto* page = dynamic_cast<TKLXTabSheet*>(GetSheetClass()->construct(owner));
  page->SetPageControl(this);
  SetActivePage(page);
  return page;
}

void TKLXPageControl::RemovePage(int AIndex) {
  TKLXTabSheet* page = Pages(AIndex);
  // The page leaves the control before it is freed, so the control no longer lists it when its
  // destructor runs.
  page->SetPageControl(nullptr);
  page->Free();
}

TKLXTabSheet* TKLXPageControl::PageAt(int X, int Y) const {
  const int index = IndexOfTabAt(X, Y);
  // Guards Pages against a point that hits no tab and against an index past the last sheet.
  if (index < 0 || index >= Count()) return nullptr;
  return Pages(index);
}
