// TCustomForm: the frame, placement on first showing, focus tracking with
// enter and exit notifications, dialog keys, closing and modal showing, and
// form data.
#include "platform/vcl/Forms.h"

#include <algorithm>
#include <optional>

#include "platform/classes/Filer.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/ControlsInternal.h"
#include "platform/vcl/Menus.h"

using namespace orv::detail;

namespace {
constexpr const Char* kCannotFocus =
    u"Ein deaktiviertes oder unsichtbares Fenster kann nicht den Fokus erhalten";
constexpr const Char* kCannotShowModal = u"Ein sichtbares Fenster kann nicht modal gemacht werden";
}  // namespace

String GetShortHint(const String& Hint) {
  // Only the first bar divides: "Open|Opens a file|F3" has the short hint "Open" and the long hint
  // "Opens a file|F3".
  const auto bar = Hint.find(u'|');
  return bar == String::npos ? Hint : Hint.substr(0, bar);
}

String GetLongHint(const String& Hint) {
  const auto bar = Hint.find(u'|');
  return bar == String::npos ? Hint : Hint.substr(bar + 1);
}

ORV_ENUM_TYPEINFO(TPosition, u"poDesigned", u"poDefault", u"poDefaultPosOnly", u"poDefaultSizeOnly",
                  u"poScreenCenter", u"poDesktopCenter", u"poMainFormCenter", u"poOwnerFormCenter")
ORV_ENUM_TYPEINFO(TFormStyle, u"fsNormal", u"fsMDIChild", u"fsMDIForm", u"fsStayOnTop")
ORV_ENUM_TYPEINFO(TWindowState, u"wsNormal", u"wsMinimized", u"wsMaximized")

// ---- TCustomForm -------------------------------------------------------------------------

ORV_COMPONENT_IMPL_PUBLISHED(TCustomForm, TWinControl) {
  // The last argument of each property repeats the initial value of its field in the header; the
  // two have to be changed together, since a value equal to the default can be left out of form
  // data.
  p.Enum("BorderStyle", &TCustomForm::GetBorderStyle, &TCustomForm::SetBorderStyle, bsSizeable);
  p.Enum("Position", &TCustomForm::GetPosition, &TCustomForm::SetPosition, poDefaultPosOnly);
  p.Enum("FormStyle", &TCustomForm::GetFormStyle, &TCustomForm::SetFormStyle, fsNormal);
  p.Enum("WindowState", &TCustomForm::GetWindowState, &TCustomForm::SetWindowState, wsNormal);
  p.Bool("KeyPreview", &TCustomForm::GetKeyPreview, &TCustomForm::SetKeyPreview, false);
  p.Object("ActiveControl", &TCustomForm::GetActiveControl, &TCustomForm::SetActiveControl);
  p.Int("ClientWidth", &TCustomForm::GetFormClientWidth, &TCustomForm::SetFormClientWidth, NoDefault).Stored(false);
  p.Int("ClientHeight", &TCustomForm::GetFormClientHeight, &TCustomForm::SetFormClientHeight, NoDefault)
      .Stored(false);
  p.Event("OnCreate", &TCustomForm::OnCreate);
  p.Event("OnDestroy", &TCustomForm::OnDestroy);
  p.Event("OnShow", &TCustomForm::OnShow);
  p.Event("OnHide", &TCustomForm::OnHide);
  p.Event("OnClose", &TCustomForm::OnClose);
  p.Event("OnCloseQuery", &TCustomForm::OnCloseQuery);
  p.Event("OnActivate", &TCustomForm::OnActivate);
  p.Event("OnDeactivate", &TCustomForm::OnDeactivate);
  p.Event("OnPaint", &TCustomForm::OnPaint);
}

ORV_COMPONENT_IMPL(TForm, TCustomForm)

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  // A form starts hidden, unlike an ordinary control, so building it or reading its data shows
  // nothing until Show or the Visible property asks for it.
  FVisible = false;
  FParentColor = false;
  FParentFont = false;
  FColor = clBtnFace;
  FBrush->SetColor(FColor);
  FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  FWidth = 320;
  FHeight = 240;
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
  FFormState.Include(fsCreating);
  if (Screen) Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  // Normally BeforeDestruction has already run OnDestroy, while the derived object was still
  // whole. This is the fallback for a form destroyed without that step; an exception is swallowed
  // because it must not leave a destructor.
  if (!FDestroyCalled) {
    FDestroyCalled = true;
    try {
      DoDestroy();
    } catch (...) {
    }
  }
  if (Screen) Screen->RemoveForm(this);
  if (Application && Application->FMainForm == this) Application->FMainForm = nullptr;
  FCanvas->SetControl(nullptr);
}

void TCustomForm::AfterConstruction() {
  TWinControl::AfterConstruction();
  // fsCreating covers the constructors, derived ones included, and ends just before OnCreate, so
  // the handler sees a finished form.
  FFormState.Exclude(fsCreating);
  DoCreate();
}

void TCustomForm::BeforeDestruction() {
  TWinControl::BeforeDestruction();
  if (!FDestroyCalled) {
    // The flag is set before the call: if the handler throws, the destructor does not run it a
    // second time.
    FDestroyCalled = true;
    DoDestroy();
  }
}

void TCustomForm::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  TWinControl::GetChildren(Proc, Root);
  // Owned components are added only when this form is the root being written, not when it is a
  // child within another root. Those with a parent are left out because their parent lists them,
  // and they would otherwise appear twice.
  if (Root != this) return;
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* owned = Components(i);
    if (!owned->HasParent()) Proc(owned);
  }
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}
void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}
void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::SetFormClientWidth(int Value) {
  // A client size can be turned into an outer size only once the frame is known, and properties
  // read later may still change the frame. The value waits in the pending field until Loaded; -1
  // means none was read, so 0 counts as a real size.
  if (ComponentState().Contains(csReading)) FPendingClientWidth = Value;
  else SetClientWidth(Value);
}

void TCustomForm::SetFormClientHeight(int Value) {
  if (ComponentState().Contains(csReading)) FPendingClientHeight = Value;
  else SetClientHeight(Value);
}

void TCustomForm::Loaded() {
  TWinControl::Loaded();
  if (FPendingClientWidth >= 0) SetClientWidth(FPendingClientWidth);
  if (FPendingClientHeight >= 0) SetClientHeight(FPendingClientHeight);
  // Cleared after use, so that a later Loaded does not bring back an old size over one set since.
  FPendingClientWidth = FPendingClientHeight = -1;
}

void TCustomForm::ReadFormData(TStream* Stream) {
  // Children are not realigned while only some of them have been read. EnableAlign is called on
  // both the normal and the failing path, to keep the calls paired.
  DisableAlign();
  try {
    ReadComponentFromStream(Stream, this);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

void TCustomForm::ReadFormText(const String& Text) {
  DisableAlign();
  try {
    ReadComponentFromText(Text, this);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove) {
    // Both pointers are plain references without ownership, so they have to be dropped when the
    // component they name is freed.
    if (AComponent == FActiveControl) FActiveControl = nullptr;
    if (AComponent == FFocusedControl) FFocusedControl = nullptr;
  }
}

// ---- frame

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // CreateParams turns the border into window styles, so a new border takes effect by making the
  // window again.
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value) {
  if (FBorderIcons == Value) return;
  FBorderIcons = Value;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle Value) {
  if (FFormStyle == Value) return;
  FFormStyle = Value;
  // The topmost state can be changed on a living window, so it is not recreated. A form without a
  // window gets the state from CreateParams and CreateWnd later.
  if (FHandle)
    SetWindowPos(FHandle, Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TWindowState TCustomForm::GetWindowState() const {
  // The user may have minimized or maximized the window since FWindowState was set, so a living
  // window is asked directly. The field answers only before there is one.
  if (FHandle) {
    if (IsIconic(FHandle)) return wsMinimized;
    if (IsZoomed(FHandle)) return wsMaximized;
    return wsNormal;
  }
  return FWindowState;
}

void TCustomForm::SetWindowState(TWindowState Value) {
  FWindowState = Value;
  // On a form not yet showing, the value is only remembered and CMShowingChanged applies it. The
  // table is indexed by TWindowState and must keep the order of its enumerators.
  if (FHandle && FShowing) {
    static constexpr int kShow[] = {SW_SHOWNORMAL, SW_MINIMIZE, SW_SHOWMAXIMIZED};
    ShowWindow(FHandle, kShow[Value]);
  }
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // The base styles are replaced, not extended, as the border alone decides the frame. With the
  // default icons, bsSizeable gets a caption, sizing frame, system menu and both boxes, while
  // bsDialog gets a popup caption with only the system menu.
  Params.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  Params.ExStyle = 0;
  switch (FBorderStyle) {
    case bsNone: Params.Style |= WS_POPUP; break;
    case bsSingle:
    case bsToolWindow: Params.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable:
    case bsSizeToolWin: Params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
      Params.Style |= WS_POPUP | WS_CAPTION;
      Params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
  }
  if (FBorderStyle != bsNone) {
    if (FBorderIcons.Contains(biSystemMenu)) Params.Style |= WS_SYSMENU;
    if (FBorderStyle != bsDialog && FBorderStyle != bsToolWindow && FBorderStyle != bsSizeToolWin) {
      if (FBorderIcons.Contains(biMinimize)) Params.Style |= WS_MINIMIZEBOX;
      if (FBorderIcons.Contains(biMaximize)) Params.Style |= WS_MAXIMIZEBOX;
    }
  }
  if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) Params.ExStyle |= WS_EX_TOOLWINDOW;
  if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
  if (!FEnabled) Params.Style |= WS_DISABLED;
  // The main form has no owner window; other forms belong to the application window, or to the
  // main form's window when that one is on the taskbar. An owned window stays above its owner.
  // HandleAllocated is asked first so that this does not create the main form's window too early.
  Params.WndParent = Application && this != Application->FMainForm ? Application->GetHandle() : nullptr;
  if (Application && Application->GetMainFormOnTaskbar() && this != Application->FMainForm &&
      Application->FMainForm && Application->FMainForm->HandleAllocated())
    Params.WndParent = Application->FMainForm->FHandle;
  // A form placed in another control (docked) is a plain child window there.
  if (FParent) {
    // Everything chosen above is overwritten, so border, icons and topmost state have no effect
    // while the form has a parent.
    Params.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (FEnabled ? 0 : WS_DISABLED);
    Params.ExStyle = 0;
    Params.WndParent = FParent->GetHandle();
  }
}

void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  if (FFormStyle == fsStayOnTop)
    SetWindowPos(FHandle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TRect TCustomForm::GetClientRect() {
  // The client area depends on the real frame, so the window is made in order to measure it. A
  // form being destroyed is excepted, or the question would bring its window back.
  if (!FHandle && !ComponentState().Contains(csDestroying)) HandleNeeded();
  return TWinControl::GetClientRect();
}

void TCustomForm::PaintWindow(HDC DC) {
  // The canvas draws on DC only for the life of this scope, which must enclose the whole of Paint.
  TCanvasPaintScope scope(FCanvas.get(), DC);
  Paint();
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

// ---- messages

void TCustomForm::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_ACTIVATE: WMActivate(M); return;
    case WM_CLOSE: WMClose(M); return;
    case CM_RELEASE: CMRelease(M); return;
    case CM_CONTROLLISTCHANGE: CMControlListChange(M); return;
    // The system uses the low four bits of the command itself, so they are masked off before
    // comparing. When no menu answers the key, the command goes on to the base like any other.
    case WM_SYSCOMMAND:
      // F10 or an Alt+letter no control answered: the menu bar's menu.
      if ((M.WParam & 0xFFF0) == SC_KEYMENU && OpenMenuBarByKey(this, static_cast<Char>(M.LParam))) return;
      TWinControl::Dispatch(M);
      return;
    default: TWinControl::Dispatch(M); return;
  }
}

// The message is not passed on, since default handling would destroy the window. Close decides
// whether the form hides, minimizes, is released or stays.
void TCustomForm::WMClose(TMessage& M) { Close(); }

// The form no longer exists after Free, so nothing may touch its members on the way out; Dispatch
// returns at once.
void TCustomForm::CMRelease(TMessage& M) { Free(); }

namespace {
// Whether `Holder` is `Control` or lies inside it. Only parent links and plain
// pointers are used: `Control` may be part way through its destruction.
bool HeldBy(const TControl* Holder, const TControl* Control) {
  // The walk starts at Holder itself, so a control counts as holding itself, and a null Holder
  // gives false.
  for (const TControl* c = Holder; c; c = c->GetParent())
    if (c == Control) return true;
  return false;
}
}  // namespace

void TCustomForm::CMControlListChange(TMessage& M) {
  if (M.LParam != 0) return;  // only removals matter here
  auto* control = reinterpret_cast<TControl*>(M.WParam);
  const bool hadFocus = HeldBy(FFocusedControl, control);
  // FActiveControl is cleared before the focus moves to the form below. WMSetFocus would otherwise
  // hand the focus straight back to the control being removed.
  if (HeldBy(FActiveControl, control)) FActiveControl = nullptr;
  if (hadFocus) {
    FFocusedControl = nullptr;
    if (FHandle && FActive && !ComponentState().Contains(csDestroying)) ::SetFocus(FHandle);
  }
  // The screen keeps its own pointer to the active control, which would outlive the control if
  // only the form's pointers were cleared.
  if (Screen && HeldBy(Screen->FActiveControl, control)) Screen->SetActiveControl(nullptr);
}

void TCustomForm::WMActivate(TMessage& M) { SetActive(LOWORD(M.WParam) != WA_INACTIVE); }

void TCustomForm::SetActive(bool Value) {
  // Activation can be reported both by WM_ACTIVATE and by CMShowingChanged; this test lets
  // OnActivate and OnDeactivate run once per change.
  if (FActive == Value) return;
  FActive = Value;
  if (Value) {
    if (Screen) {
      Screen->BringFormToFront(this);
      Screen->SetActiveForm(this);
    }
    // An active control read from form data may be one that cannot take the
    // focus: the first tab stop takes it then, not the form, where keys are lost.
    if (!FActiveControl || !FActiveControl->CanFocus()) FActiveControl = FindNextControl(nullptr, true, true, false);
    // The focus is placed before OnActivate runs, so a handler finds the active control settled
    // and may still choose another.
    SetFormFocus();
    Activate();
  } else {
    Deactivate();
  }
}

void TCustomForm::WMSetFocus(TMessage& M) {
  DefaultHandler(M);
  // The form itself got the focus: pass it on to the active control.
  if (FActiveControl && FActiveControl != this && FActiveControl->CanFocus()) {
    ::SetFocus(FActiveControl->GetHandle());
    return;
  }
  // Reached only when no active control can take the focus, so the form itself becomes the focused
  // control.
  SetFocusedControl(this);
}

// ---- focus

bool TCustomForm::CanFocus() { return FVisible && FEnabled; }

void TCustomForm::SetFormFocus() {
  // A hidden form has nowhere to put the keyboard. FActiveControl stays remembered and is used
  // when the form becomes active.
  if (!FHandle || !FShowing) return;
  TWinControl* target = FActiveControl && FActiveControl->CanFocus() ? FActiveControl : this;
  ::SetFocus(target->GetHandle());
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (FActiveControl == Control) return;
  // Null is allowed and clears the choice. Any other control must lie on this form and be able to
  // take the focus. The latter is not asked during loading, when controls may not be visible yet;
  // SetActive checks it again later.
  if (Control && (Control == this || GetParentForm(Control) != this ||
                  (!ComponentState().Contains(csLoading) && !Control->CanFocus())))
    throw EInvalidOperation(kCannotFocus);
  FActiveControl = Control;
  if (!ComponentState().Contains(csLoading) && FActive) SetFormFocus();
}

void TCustomForm::FocusControl(TWinControl* Control) {
  // Read beforehand because activation changes it. On an inactive form SetActiveControl only
  // records the choice, so the window still has to be activated and the focus set by hand.
  const bool wasActive = FActive;
  SetActiveControl(Control);
  if (!wasActive && FShowing && FHandle) {
    SetActiveWindow(FHandle);
    if (Control && Control->FHandle) ::SetFocus(Control->FHandle);
  }
}

void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
  // For a control being removed, the focus record moves up to its parent, so later exits start
  // there and do not reach the departing control. When it is not being removed the record stays,
  // and it still gets its CM_EXIT.
  if (Removing && Control->ContainsControl(FFocusedControl)) FFocusedControl = Control->GetParent();
  if (Control->ContainsControl(FActiveControl)) {
    FActiveControl = nullptr;
    if (FActive) SetFormFocus();
  }
}

bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  if (ComponentState().Contains(csDestroying)) return false;
  // The form never becomes its own active control, so the last control chosen is remembered while
  // the form itself has the focus.
  if (Control != this) FActiveControl = Control;
  if (Screen) {
    Screen->SetActiveForm(this);
    Screen->SetActiveControl(Control);
  }
  // A window can report the focus again without any change. The screen is still brought up to
  // date, but no exits or enters are repeated.
  if (FFocusedControl == Control) return true;
  TWinControl* old = FFocusedControl;
  FFocusedControl = Control;
  // Exits from the old control outwards, up to the one that holds both.
  for (TWinControl* e = old; e && e != this && !e->ContainsControl(Control); e = e->GetParent()) {
    e->Perform(CM_EXIT);
    // A handler that moves the focus runs this method again inside the call, and that inner run
    // sends its own messages. Going on here would report a control that no longer has the focus.
    if (FFocusedControl != Control) return false;
  }
  // Enters from the outermost new container inwards.
  std::vector<TWinControl*> chain;
  // The chain is gathered from the control outwards and then walked backwards. With no old control
  // it reaches up to the form.
  for (TWinControl* p = Control; p && p != this && !(old && p->ContainsControl(old)); p = p->GetParent())
    chain.push_back(p);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    (*it)->Perform(CM_ENTER);
    if (FFocusedControl != Control) return false;
  }
  // Sent only after every exit and enter left the focus where it was, so receivers see the final
  // control.
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Control));
  return true;
}

void TCustomForm::SendCancelMode(TControl* Sender) {
  if (FActive && FActiveControl) FActiveControl->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Sender));
}

// ---- dialog keys

void TCustomForm::CMDialogKey(TMessage& M) {
  const WORD key = static_cast<WORD>(M.WParam);
  // GetKeyState is negative while a key is down, so this branch is for keys without Alt; with Alt
  // they go to the base unchanged.
  if (GetKeyState(VK_MENU) >= 0) {
    // Ctrl+Tab turns a page control's pages where the form has one; else it
    // goes round the controls as Tab does (the way out of a text that
    // takes Tab itself).
    if (key == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
      TWinControl::CMDialogKey(M);
      if (M.Result) return;
    }
    if (key == VK_TAB) {
      // The part of a control that stands for it (a combo box's edit) goes
      // round as that control: Shift+Tab would find its own holder first.
      TWinControl* from = FActiveControl;
      // Three things mark such an inner part: it is no tab stop itself, its parent is one, and
      // that parent is not the form.
      if (from && !from->GetTabStop() && from->GetParent() && from->GetParent() != this &&
          from->GetParent()->GetTabStop())
        from = from->GetParent();
      SelectNext(from, GetKeyState(VK_SHIFT) >= 0, true);
      M.Result = 1;
      return;
    }
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
      if (FActiveControl && FActiveControl->GetParent()) {
        // Arrow keys stay among the controls of the same parent and ignore tab stops, so they also
        // reach the buttons of a group that Tab would skip.
        FActiveControl->GetParent()->SelectNext(FActiveControl, key == VK_RIGHT || key == VK_DOWN, false);
        M.Result = 1;
      }
      return;
    }
  }
  TWinControl::CMDialogKey(M);
}

// ---- showing and closing

void TCustomForm::Show() {
  SetVisible(true);
  // SetVisible changes nothing on a form already visible, so this is what brings such a form to
  // the front.
  if (FHandle) BringWindowToTop(FHandle);
}

void TCustomForm::CMVisibleChanged(TMessage& M) {
  if (FVisible) FFormState.Include(fsVisible);
  else FFormState.Exclude(fsVisible);
  UpdateShowing();
}

void TCustomForm::PlaceOnFirstShow() {
  if (FPlaced) return;
  // Set even for positions that need no centring, so placement is tried once and a form the user
  // has moved stays put when shown again.
  FPlaced = true;
  TCustomForm* centre = nullptr;
  switch (FPosition) {
    case poMainFormCenter:
      centre = Application ? Application->FMainForm : nullptr;
      break;
    case poOwnerFormCenter:
      centre = dynamic_cast<TCustomForm*>(Owner());
      break;
    case poScreenCenter:
    case poDesktopCenter:
      break;
    default:
      return;
  }
  // A form cannot be centred on itself; the main form with poMainFormCenter goes to the middle of
  // the work area.
  if (centre == this) centre = nullptr;
  TRect area = Screen ? Screen->GetDesktopRect() : TRect{};
  // The other form must have a window for its bounds to be used. Failing that, the work area
  // serves, while poDesktopCenter keeps the full desktop.
  if (centre && centre->HandleAllocated()) area = centre->GetBoundsRect();
  else if (FPosition == poMainFormCenter || FPosition == poOwnerFormCenter || FPosition == poScreenCenter) {
    if (Screen) area = Screen->GetWorkAreaRect();
  }
  // A 320 by 240 form in a 1920 by 1040 area at 0,0 lands at 800,400. One 2000 wide would get left
  // = -40, which the limit below turns into 0, so the top left corner stays within reach.
  const int left = area.left + (area.Width() - FWidth) / 2;
  const int top = area.top + (area.Height() - FHeight) / 2;
  SetBounds(std::max(area.left, left), std::max(area.top, top), FWidth, FHeight);
}

void TCustomForm::CMShowingChanged(TMessage& M) {
  if (!FHandle) return;
  if (FShowing) {
    // fsShowing is set only while OnShow runs, and is taken away even if the handler throws. In
    // that case the window is not shown.
    FFormState.Include(fsShowing);
    try {
      DoShow();
    } catch (...) {
      FFormState.Exclude(fsShowing);
      throw;
    }
    FFormState.Exclude(fsShowing);
    // Placement follows OnShow, so a size set by the handler is the one that gets centred, and the
    // form is moved before it can be seen.
    PlaceOnFirstShow();
    static constexpr int kShow[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
    ShowWindow(FHandle, kShow[FWindowState]);
    // The window may already be the active one without a new WM_ACTIVATE, so the form's own state
    // is brought in line here.
    if (!FActive && GetActiveWindow() == FHandle) SetActive(true);
  } else {
    DoHide();
    // Activation goes to the main form before this window disappears; otherwise the system would
    // choose the next window, perhaps one of another program.
    if (GetActiveWindow() == FHandle && Application && Application->FMainForm &&
        Application->FMainForm != this && Application->FMainForm->FShowing)
      SetActiveWindow(Application->FMainForm->FHandle);
    ShowWindow(FHandle, SW_HIDE);
    SetActive(false);
  }
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::Close() {
  // A modal form only notes the result here. The modal loop sees it and calls CloseModal, which
  // asks CloseQuery and OnClose, so they are not asked twice.
  if (FFormState.Contains(fsModal)) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = FFormStyle == fsMDIChild ? caMinimize : caHide;
  DoClose(action);
  if (action == caNone) return;
  // Closing the main form ends the application whichever action was chosen, except caNone, which
  // has already returned.
  if (Application && Application->FMainForm == this) Application->Terminate();
  else if (action == caHide) Hide();
  else if (action == caMinimize) SetWindowState(wsMinimized);
  else Release();
}

void TCustomForm::Release() {
  // The freeing is posted, not done at once, so that a handler of this form can call Release and
  // still return through living code.
  if (HWND h = GetHandle()) PostMessage(h, CM_RELEASE, 0, 0);
}

void TCustomForm::CloseModal() {
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  // A refusal sets the result back to mrNone, which keeps the modal loop running. On caHide
  // nothing is done here because ShowModal hides the form itself.
  if (action == caNone) FModalResult = mrNone;
  else if (action == caFree) Release();
}

TModalResult TCustomForm::ShowModal() {
  if (FVisible || !FEnabled || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
    throw EInvalidOperation(kCannotShowModal);
  // A drag or menu in progress is called off first. The window holding the capture would otherwise
  // keep the mouse while the modal form is open.
  if (GetCapture()) SendMessage(GetCapture(), WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  FFormState.Include(fsModal);
  // The window must exist before the disabler is built, since its handle is the one passed as the
  // exception.
  HandleNeeded();
  // Handles, not controls: either may be gone when the loop ends.
  const HWND previousActive = GetActiveWindow();
  const HWND previousFocus = GetFocus();
  std::optional<TWindowDisabler> disabler(std::in_place, FHandle);
  // The other windows are enabled again before this one hides, so that the
  // window that was active before takes the activation and the keyboard back.
  auto endModal = [&] {
    FFormState.Exclude(fsModal);
    disabler.reset();
    if (FHandle) Hide();
    if (previousActive && previousActive != FHandle && IsWindowVisible(previousActive))
      SetActiveWindow(previousActive);
  };
  FModalResult = mrNone;
  try {
    Show();
    RunModalLoop(
        [this] {
          // Termination overrides the form: the loop ends with mrCancel without asking CloseQuery.
          if (Application && Application->GetTerminated()) FModalResult = mrCancel;
          else if (FModalResult != mrNone) CloseModal();
          // Read again because CloseModal may just have refused the result and set it back to
          // mrNone.
          return FModalResult != mrNone;
        },
        nullptr);
    if (FModalResult == mrNone) FModalResult = mrCancel;  // the loop ended by WM_QUIT
  } catch (...) {
    // An exception from OnShow or from the loop also has to enable the other windows again, or the
    // application would stay locked.
    endModal();
    throw;
  }
  endModal();
  // The old window may have been destroyed during the loop, or belong to no control; either way
  // the focus is left where activation put it.
  TWinControl* focus = IsWindow(previousFocus) ? FindControl(previousFocus) : nullptr;
  if (focus && focus->CanFocus()) ::SetFocus(previousFocus);
  return FModalResult;
}

// ---- THintWindow ----------------------------------------------------------------------------

namespace {
constexpr int kHintTextInset = 2;  // between the frame and the text
}

ORV_CLASS_IMPL(THintWindow, TCustomControl)

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = clInfoBk;
  // The brush is set along with the field because FColor is written directly, not through a
  // setter.
  FBrush->SetColor(FColor);
  FParentColor = false;
  FParentFont = false;
  FVisible = false;
  if (Screen) FFont->Assign(Screen->GetHintFont());
}

void THintWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style = WS_POPUP | WS_BORDER;
  // The mouse goes through the hint to what lies beneath it: a hint that
  // opened over the next field must not take the click meant for that field.
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT;
  // Without an owner, the hint does not depend on any form's window being shown or still existing.
  Params.WndParent = nullptr;
}

TRect THintWindow::CalcHintRect(int MaxWidth, const String& AHint, void* AData) {
  TCanvas* canvas = GetCanvas();
  // The text is measured on a memory device context, so the size can be worked out before the hint
  // has a window. The canvas lets go of it before it is deleted.
  HDC dc = CreateCompatibleDC(nullptr);
  canvas->SetHandle(dc);
  canvas->SetFont(FFont.get());
  TRect r{0, 0, MaxWidth, 0};
  String text = AHint;
  // With tfCalcRect the text is not drawn; r is changed to the size it needs when wrapped at
  // MaxWidth.
  canvas->TextRect(r, text, TTextFormat{tfCalcRect, tfLeft, tfWordBreak, tfNoPrefix});
  canvas->SetHandle(nullptr);
  DeleteDC(dc);
  // Frame (one pixel each side) and inset.
  r.right += 2 * (kHintTextInset + 1) + 2;
  r.bottom += 2 * (kHintTextInset + 1);
  return r;
}

void THintWindow::ActivateHint(TRect Rect, const String& AHint) {
  SetText(AHint);
  HandleNeeded();
  SetBounds(Rect.left, Rect.top, Rect.Width(), Rect.Height());
  SetWindowPos(FHandle, HWND_TOPMOST, Rect.left, Rect.top, Rect.Width(), Rect.Height(),
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  // A hint window is used again for other texts; with unchanged bounds nothing else would make it
  // repaint.
  Invalidate();
}

void THintWindow::ReleaseHandle() { DestroyHandle(); }

// The window is asked rather than FVisible, because ActivateHint shows it through SetWindowPos and
// leaves that field alone.
bool THintWindow::IsHintShown() const { return FHandle && IsWindowVisible(FHandle); }

void THintWindow::Paint() {
  TCanvas* canvas = GetCanvas();
  TRect r = GetClientRect();
  canvas->GetBrush()->SetColor(FColor);
  canvas->FillRect(r);
  canvas->GetFont()->Assign(FFont.get());
  // The brush is cleared only after the background is filled, so the text is drawn without boxes
  // of its own behind it.
  canvas->GetBrush()->SetStyle(bsClear);
  r.left += kHintTextInset;
  r.top += kHintTextInset;
  String text = FText;
  // The flags match those of CalcHintRect apart from tfCalcRect; a difference would wrap the text
  // otherwise than measured.
  canvas->TextRect(r, text, TTextFormat{tfLeft, tfWordBreak, tfNoPrefix});
}
