// TControl: geometry, alignment requests, anchors and constraints, visibility,
// fonts and colours, text, hints, mouse input and actions; the helpers of
// the control framework; TSizeConstraints, TControlCanvas, TGraphicControl
// and TCustomControl. TWinControl lives in ControlsWin.cpp.
#include "platform/vcl/Controls.h"

#include <algorithm>

#include "platform/classes/Filer.h"
#include "platform/classes/Idents.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ControlsInternal.h"
#include "platform/vcl/Docking.h"
#include "platform/vcl/DragDrop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

namespace orv::detail {

namespace {
// Null before the unit has started and after it has finished. Code that may run outside that span,
// such as a control's destructor, tests it instead of calling ControlsState().
TControlsState* GControls = nullptr;
}

// Throws rather than returning an empty state, so the accessors built on it need a started unit;
// ControlsStarted() is the test to make beforehand.
TControlsState& ControlsState() {
  if (!GControls) throw EInvalidOperation(u"Die Steuerelemente sind nicht initialisiert");
  return *GControls;
}
bool ControlsStarted() { return GControls != nullptr; }

// Returns a reference to the stored pointer, so callers assign through it as well as read it.
TControl*& MouseControl() { return ControlsState().mouseControl; }
TControl*& CaptureControl() { return ControlsState().captureControl; }
void SetMouseMoveHook(TMouseMoveHook Hook) { ControlsState().mouseMoveHook = std::move(Hook); }
void CallMouseMoveHook(TControl* Control, const TPoint& ScreenPos) {
  if (GControls && GControls->mouseMoveHook) GControls->mouseMoveHook(Control, ScreenPos);
}

// Called first thing from ~TControl. It clears the shared pointers that name this control, so no
// later mouse message or capture test reaches a dead object, and then tells the hook.
void ControlDestroying(TControl* Control) {
  if (!GControls) return;
  if (GControls->mouseControl == Control) GControls->mouseControl = nullptr;
  if (GControls->captureControl == Control) GControls->captureControl = nullptr;
  if (GControls->creating == Control) GControls->creating = nullptr;
  if (GControls->controlDestroyingHook) GControls->controlDestroyingHook(Control);
}

// A null Window frees the contexts of all listed canvases, otherwise those taken from that window.
void FreeDeviceContexts(HWND Window) {
  if (!GControls) return;
  const auto canvases = GControls->canvases;  // FreeHandle changes the list
  for (TControlCanvas* canvas : canvases)
    if (!Window || canvas->WindowHandle() == Window) canvas->FreeHandle();
}

void SetMouseControl(TControl* Control) {
  TControl*& current = ControlsState().mouseControl;
  if (current == Control) return;
  TControl* old = current;
  // Stored before any message goes out, so a leave handler already sees the new state. That
  // handler may move the mouse control again, hence the second test before CM_MOUSEENTER is sent.
  current = Control;
  if (old) old->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(old));
  if (Control && current == Control) Control->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(Control));
}

}  // namespace orv::detail

using namespace orv::detail;

namespace {

// The system cursors by name, as form data writes and reads them ("crHandPoint").
struct CursorName {
  TCursor value;
  const char16_t* name;
};
constexpr CursorName kCursorNames[] = {
    {crDefault, u"crDefault"},     {crNone, u"crNone"},         {crArrow, u"crArrow"},
    {crCross, u"crCross"},         {crIBeam, u"crIBeam"},       {crSizeNESW, u"crSizeNESW"},
    {crSizeNS, u"crSizeNS"},       {crSizeNWSE, u"crSizeNWSE"}, {crSizeWE, u"crSizeWE"},
    {crUpArrow, u"crUpArrow"},     {crHourGlass, u"crHourGlass"}, {crDrag, u"crDrag"},
    {crNoDrop, u"crNoDrop"},       {crHSplit, u"crHSplit"},     {crVSplit, u"crVSplit"},
    {crMultiDrag, u"crMultiDrag"}, {crSQLWait, u"crSQLWait"},   {crNo, u"crNo"},
    {crAppStart, u"crAppStart"},   {crHelp, u"crHelp"},         {crHandPoint, u"crHandPoint"},
    {crSizeAll, u"crSizeAll"},
};

// Registers both directions for TypeInfoCursor(): name to value for reading, value to name for
// writing. A result of false leaves the out parameter untouched, so a cursor outside the table is
// not given a wrong name.
void RegisterCursorIdents() {
  RegisterIntegerConsts(
      TypeInfoCursor(),
      [](std::u16string_view ident, Int64& value) {
        for (const CursorName& c : kCursorNames)
          if (SameIdent(ident, c.name)) {
            value = c.value;
            return true;
          }
        return false;
      },
      [](Int64 value, String& ident) {
        for (const CursorName& c : kCursorNames)
          if (c.value == value) {
            ident = c.name;
            return true;
          }
        return false;
      });
}

}  // namespace

// The record is static, so the registration and the published cursor properties refer to one and
// the same address. The range is that of a signed 16-bit number.
PTypeInfo TypeInfoCursor() {
  static const TTypeInfo info = MakeOrdinalType(tkInteger, "TCursor", -0x8000, 0x7FFF);
  return &info;
}

ORV_UNIT(VclControls, UnitLevel::Vcl, 0,
         [] {
           // The state has to exist before controls use the mouse, capture or canvas functions.
           GControls = new TControlsState;
           RegisterCursorIdents();
         },
         [] {
           delete GControls;
           // Cleared after the delete so that controls destroyed later find null in
           // ControlDestroying and FreeDeviceContexts and return at once.
           GControls = nullptr;
         });

// ---- helpers ----------------------------------------------------------------------

TShiftState KeysToShiftState(WORD Keys) {
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  // The key flags of a mouse message carry Shift and Ctrl but not Alt, so the keyboard is asked.
  // GetKeyState gives a negative value while a key is down.
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

TShiftState KeyDataToShiftState(LPARAM KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  // For a key message, Alt is the one modifier contained in the message data itself; Shift and
  // Ctrl come from the keyboard state.
  if (KeyData & KF_ALTDOWN_BIT) s.Include(ssAlt);
  return s;
}

// Adjusts a control's dialog code for the Tab key. DLGC_WANTALLKEYS is taken away, as it would
// swallow Tab too, and DLGC_WANTTAB survives for a plain Tab alone. A control that asks for both
// keeps Tab for itself but lets Shift+Tab and Ctrl+Tab move the focus.
LRESULT TabDlgCode(WPARAM Key, LRESULT Code) {
  if (Key != VK_TAB) return Code;
  Code &= ~DLGC_WANTALLKEYS;
  if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0) Code &= ~DLGC_WANTTAB;
  return Code;
}

// For callers that have no key flags at hand, such as CMMouseWheel: keys and mouse buttons are
// read from the keyboard state.
TShiftState GetShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  if (GetKeyState(VK_LBUTTON) < 0) s.Include(ssLeft);
  if (GetKeyState(VK_RBUTTON) < 0) s.Include(ssRight);
  if (GetKeyState(VK_MBUTTON) < 0) s.Include(ssMiddle);
  return s;
}

// Windows reports AltGr as Ctrl and Alt together, so Ctrl with Alt must not count as a shortcut,
// or characters typed with AltGr would be lost.
bool IsCtrlShortcut(TShiftState Shift) {
  // Alt as the keyboard holds it too: not every caller's Shift tells Alt.
  return Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt) && GetKeyState(VK_MENU) >= 0;
}

TWinControl* FindControl(HWND Handle) {
  if (!Handle) return nullptr;
  // The control is stored as a window property, so a window that does not carry it yields null.
  return static_cast<TWinControl*>(GetProp(Handle, kControlProp));
}

// Pos is in screen coordinates. Windows finds the window, then ControlAtPos looks for a child at
// that place, which also finds controls that have no window of their own. Without such a child the
// window's control is the target.
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled) {
  TWinControl* window = FindControl(WindowFromPoint(Pos));
  if (!window) return nullptr;
  TControl* inner = window->ControlAtPos(window->ScreenToClient(Pos), AllowDisabled);
  return inner ? inner : window;
}

TCustomForm* GetParentForm(TControl* Control) {
  while (Control && Control->GetParent()) Control = Control->GetParent();
  // The loop climbs to the topmost parent, so a form placed inside another form yields the outer
  // one. If the topmost control is not a form the result is null.
  return dynamic_cast<TCustomForm*>(Control);
}

// The first single ampersand decides and later ones are ignored; a doubled one is literal text and
// is skipped. In "A&&B&C" the key is C. The loop stops one short of the end, so a trailing
// ampersand marks nothing.
bool IsAccel(WORD VK, const String& Str) {
  for (std::size_t i = 0; i + 1 < Str.size(); ++i) {
    if (Str[i] != u'&') continue;
    if (Str[i + 1] == u'&') {
      ++i;
      continue;
    }
    // A hot key of any script: "&Жёлтый" answers ж as "&Ärger" answers ä.
    return FoldChar(Str[i + 1]) == FoldChar(static_cast<Char>(VK));
  }
  return false;
}

// Drops a marking ampersand and turns a doubled one into a single: "&Save && Exit" becomes "Save &
// Exit". A lone ampersand at the end disappears.
String StripHotkey(const String& Text) {
  String out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == u'&' && i + 1 < Text.size()) ++i;
    else if (Text[i] == u'&') continue;
    out += Text[i];
  }
  return out;
}

// Cursors without a case of their own, crDrag and crMultiDrag among them, get the arrow. crNone
// gives null, which Windows takes as no cursor. The handles are shared system cursors, so callers
// must not destroy them.
HCURSOR CursorHandle(TCursor Cursor) {
  const Char* id = IDC_ARROW;
  switch (Cursor) {
    case crNone: return nullptr;
    case crCross: id = IDC_CROSS; break;
    case crIBeam: id = IDC_IBEAM; break;
    case crSizeNESW: id = IDC_SIZENESW; break;
    case crSizeNS:
    case crVSplit: id = IDC_SIZENS; break;
    case crSizeNWSE: id = IDC_SIZENWSE; break;
    case crSizeWE:
    case crHSplit: id = IDC_SIZEWE; break;
    case crUpArrow: id = IDC_UPARROW; break;
    case crHourGlass:
    case crSQLWait: id = IDC_WAIT; break;
    case crNo:
    case crNoDrop: id = IDC_NO; break;
    case crAppStart: id = IDC_APPSTARTING; break;
    case crHelp: id = IDC_HELP; break;
    case crHandPoint: id = IDC_HAND; break;
    case crSizeAll: id = IDC_SIZEALL; break;
    default: break;
  }
  return LoadCursor(nullptr, id);
}

ORV_ENUM_TYPEINFO(TAlign, u"alNone", u"alTop", u"alBottom", u"alLeft", u"alRight", u"alClient", u"alCustom")
ORV_ENUM_TYPEINFO(TAnchorKind, u"akLeft", u"akTop", u"akRight", u"akBottom")
ORV_SET_TYPEINFO(TAnchors, TAnchorKind)
ORV_ENUM_TYPEINFO(TBevelEdge, u"beLeft", u"beTop", u"beRight", u"beBottom")
ORV_SET_TYPEINFO(TBevelEdges, TBevelEdge)
ORV_ENUM_TYPEINFO(TBevelKind, u"bkNone", u"bkTile", u"bkSoft", u"bkFlat")
// Published below only; no other unit names these types in form data.
ORV_ENUM_TYPEINFO(TDragMode, u"dmManual", u"dmAutomatic")
ORV_ENUM_TYPEINFO(TDragKind, u"dkDrag", u"dkDock")
ORV_ENUM_TYPEINFO(TBiDiMode, u"bdLeftToRight", u"bdRightToLeft", u"bdRightToLeftNoAlign", u"bdRightToLeftReadingOnly")
ORV_ENUM_TYPEINFO(TFormBorderStyle, u"bsNone", u"bsSingle", u"bsSizeable", u"bsDialog", u"bsToolWindow",
                  u"bsSizeToolWin")

// ---- TSizeConstraints --------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TSizeConstraints, TPersistent) {
  p.Int("MaxHeight", &TSizeConstraints::GetMaxHeight, &TSizeConstraints::SetMaxHeight, 0);
  p.Int("MaxWidth", &TSizeConstraints::GetMaxWidth, &TSizeConstraints::SetMaxWidth, 0);
  p.Int("MinHeight", &TSizeConstraints::GetMinHeight, &TSizeConstraints::SetMinHeight, 0);
  p.Int("MinWidth", &TSizeConstraints::GetMinWidth, &TSizeConstraints::SetMinWidth, 0);
}

// Copies the four limits at once and reports one change. Going through the setters could push one
// limit aside while the other still held its old value.
void TSizeConstraints::Assign(const TPersistent* Source) {
  if (auto* c = dynamic_cast<const TSizeConstraints*>(Source)) {
    FMinHeight = c->FMinHeight;
    FMaxHeight = c->FMaxHeight;
    FMinWidth = c->FMinWidth;
    FMaxWidth = c->FMaxWidth;
    Change();
    return;
  }
  TPersistent::Assign(Source);
}

// 0 means no limit, and a negative value counts as 0. The value set last wins: a maximum of 30
// over a minimum of 50 pulls the minimum down to 30, which keeps the pair in order for
// DoConstrainedResize.
void TSizeConstraints::SetMaxHeight(int Value) {
  if (Value == FMaxHeight) return;
  FMaxHeight = std::max(0, Value);
  if (FMaxHeight > 0 && FMaxHeight < FMinHeight) FMinHeight = FMaxHeight;
  Change();
}
void TSizeConstraints::SetMaxWidth(int Value) {
  if (Value == FMaxWidth) return;
  FMaxWidth = std::max(0, Value);
  if (FMaxWidth > 0 && FMaxWidth < FMinWidth) FMinWidth = FMaxWidth;
  Change();
}
// The mirror case of the maximum: a minimum of 50 over a maximum of 30 raises the maximum to 50,
// but a maximum of 0 stays 0, as it sets no limit.
void TSizeConstraints::SetMinHeight(int Value) {
  if (Value == FMinHeight) return;
  FMinHeight = std::max(0, Value);
  if (FMaxHeight > 0 && FMinHeight > FMaxHeight) FMaxHeight = FMinHeight;
  Change();
}
void TSizeConstraints::SetMinWidth(int Value) {
  if (Value == FMinWidth) return;
  FMinWidth = std::max(0, Value);
  if (FMaxWidth > 0 && FMinWidth > FMaxWidth) FMaxWidth = FMinWidth;
  Change();
}
// The owning control hangs DoConstraintsChange on this event, so a tighter limit resizes it at
// once.
void TSizeConstraints::Change() {
  if (OnChange) OnChange(this);
}

// ---- touch settings -----------------------------------------------------------------

ORV_ENUM_TYPEINFO(TInteractiveGesture, u"igZoom", u"igPan", u"igRotate", u"igTwoFingerTap", u"igPressAndTap")
ORV_SET_TYPEINFO(TInteractiveGestures, TInteractiveGesture)

ORV_CLASS_IMPL_PUBLISHED(TTouchManager, TPersistent) {
  p.Set("InteractiveGestures", &TTouchManager::GetInteractiveGestures, &TTouchManager::SetInteractiveGestures,
        TInteractiveGestures{igPan, igPressAndTap});
}

void TTouchManager::Assign(const TPersistent* Source) {
  if (const auto* touch = dynamic_cast<const TTouchManager*>(Source)) {
    FInteractiveGestures = touch->FInteractiveGestures;
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TControl -----------------------------------------------------------------------

ORV_CLASS_IMPL_PUBLISHED(TControl, TComponent) {
  p.Int("Left", &TControl::GetLeft, &TControl::SetLeft, NoDefault);
  p.Int("Top", &TControl::GetTop, &TControl::SetTop, NoDefault);
  p.Int("Width", &TControl::GetWidth, &TControl::SetWidth, NoDefault);
  p.Int("Height", &TControl::GetHeight, &TControl::SetHeight, NoDefault);
  p.Enum("Align", &TControl::GetAlign, &TControl::SetAlign, alNone);
  p.Set("Anchors", &TControl::GetAnchors, &TControl::SetAnchors, TAnchors{akLeft, akTop});
  p.Str("Caption", &TControl::GetText, &TControl::SetText);
  p.Str("Hint", &TControl::GetHint, &TControl::SetHint);
  p.Bool("ShowHint", &TControl::GetShowHint, &TControl::SetShowHint, false);
  p.Bool("ParentShowHint", &TControl::GetParentShowHint, &TControl::SetParentShowHint, true);
  p.Bool("Visible", &TControl::GetVisible, &TControl::SetVisible, true);
  p.Bool("Enabled", &TControl::GetEnabled, &TControl::SetEnabled, true);
  p.Bool("ParentFont", &TControl::GetParentFont, &TControl::SetParentFont, true);
  p.Bool("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor, true);
  // A colour taken from the parent is not stored: read back, it would cut the tie.
  p.Int("Color", &TControl::GetColor, &TControl::SetColor, NoDefault, TypeInfoColor())
      .Stored([](const TControl* c) { return !c->GetParentColor(); });
  p.Object("Font", &TControl::GetFont, &TControl::SetFont);
  p.Object("Constraints", &TControl::GetConstraints, &TControl::SetConstraints);
  p.Bool("AutoSize", &TControl::GetAutoSize, &TControl::SetAutoSize, false);
  p.Int("Cursor", &TControl::GetCursor, &TControl::SetCursor, 0, TypeInfoCursor());
  p.Object("PopupMenu", &TControl::GetPopupMenu, &TControl::SetPopupMenu);
  p.Object("Action", &TControl::GetAction, &TControl::SetAction);
  p.Event("OnClick", &TControl::OnClick);
  p.Event("OnDblClick", &TControl::OnDblClick);
  p.Event("OnMouseDown", &TControl::OnMouseDown);
  p.Event("OnMouseMove", &TControl::OnMouseMove);
  p.Event("OnMouseUp", &TControl::OnMouseUp);
  p.Event("OnMouseEnter", &TControl::OnMouseEnter);
  p.Event("OnMouseLeave", &TControl::OnMouseLeave);
  p.Event("OnResize", &TControl::OnResize);
  p.Event("OnStartDock", &TControl::OnStartDock);
  p.Event("OnEndDock", &TControl::OnEndDock);
  p.Event("OnGesture", &TControl::OnGesture);
  p.Enum("DragMode", &TControl::GetDragMode, &TControl::SetDragMode, dmManual);
  p.Enum("DragKind", &TControl::GetDragKind, &TControl::SetDragKind, dkDrag);
  p.Int("DragCursor", &TControl::GetDragCursor, &TControl::SetDragCursor, crDrag, TypeInfoCursor());
  // Not stored while the mode follows the parent, because SetBiDiMode clears FParentBiDiMode when
  // the value is read back.
  p.Enum("BiDiMode", &TControl::GetBiDiMode, &TControl::SetBiDiMode, bdLeftToRight)
      .Stored([](const TControl* c) { return !c->GetParentBiDiMode(); });
  p.Bool("ParentBiDiMode", &TControl::GetParentBiDiMode, &TControl::SetParentBiDiMode, true);
  p.Object("Touch", &TControl::GetTouch, &TControl::SetTouch);
  p.Event("OnStartDrag", &TControl::OnStartDrag);
  p.Event("OnDragOver", &TControl::OnDragOver);
  p.Event("OnDragDrop", &TControl::OnDragDrop);
  p.Event("OnEndDrag", &TControl::OnEndDrag);
  p.Event("OnContextPopup", &TControl::OnContextPopup);
  p.Event("OnMouseActivate", &TControl::OnMouseActivate);
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // Perform goes through this function object rather than calling WndProc itself, so replacing it
  // lets other code see the control's messages first.
  FWindowProc = [this](TMessage& m) { WndProc(m); };
  FFont = std::make_unique<TFont>();
  // Changes to the font object itself, such as a new size, arrive here too and not just a whole
  // new font.
  FFont->OnChange = [this](TObject* sender) { FontChanged(sender); };
  FConstraints = std::make_unique<TSizeConstraints>(this);
  FConstraints->OnChange = [this](TObject* sender) { DoConstraintsChange(sender); };
}

// The derived parts are already gone, so virtual calls from here reach TControl's own versions.
// The shared pointers are cleared first, then the dock site, a running drag and the parent lose
// their references to this control.
TControl::~TControl() {
  ControlDestroying(this);
  if (FHostDockSite != nullptr) {
    auto& clients = FHostDockSite->FDockClients;
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
    FHostDockSite = nullptr;
  }
  if (Dragging()) CancelDrag(this);
  if (FParent) FParent->RemoveControl(this);
  FActionLink.reset();
}

// Handles the message at once, without the Windows message queue. Result starts at 0, which
// WMContextMenu relies on to tell a message that has not been answered yet.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  if (FWindowProc) FWindowProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& M) {
  switch (M.Msg) {
    // Each of the three double-click messages lies 2 above its button's down message, 0x0203 and
    // 0x0201 for the left button, so one subtraction serves them all.
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      // Without double clicks a quick second press is just a press.
      if (!FControlStyle.Contains(csDoubleClicks)) M.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
      break;
    case WM_MOUSEMOVE:
      CallMouseMoveHook(this, ClientToScreen(TPoint{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)}));
      break;
    default: break;
  }
  // The dock site follows its clients' captions and visibility. Read before
  // the message is handled: a control may be gone afterwards (CM_RELEASE).
  TWinControl* host = M.Msg == WM_SETTEXT || M.Msg == CM_VISIBLECHANGED ? FHostDockSite : nullptr;
  Dispatch(M);
  if (host != nullptr)
    host->Perform(CM_DOCKNOTIFICATION, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&M));
}

// The last stop for messages that derived classes do not handle themselves. What has no case here
// goes to DefaultHandler, which keeps the text of controls without a window.
void TControl::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A control dragged automatically starts its drag on the press, which
      // goes no further; it docks, moves or drops once the pointer moves far
      // enough. A control that handles the press itself and starts its own
      // drag marks it csLButtonDown before passing it here.
      if (FDragMode == dmAutomatic && !ComponentState().Contains(csDesigning) &&
          (FDragKind == dkDock || !FControlState.Contains(csLButtonDown))) {
        BeginDrag(false);
        return;
      }
      if (M.Msg == WM_LBUTTONDOWN)
        WMLButtonDown(M);
      else
        WMLButtonDblClk(M);
      return;
    case WM_LBUTTONUP: WMLButtonUp(M); return;
    case WM_RBUTTONDOWN: WMRButtonDown(M); return;
    case WM_RBUTTONDBLCLK: WMRButtonDblClk(M); return;
    case WM_RBUTTONUP: WMRButtonUp(M); return;
    case WM_MBUTTONDOWN: WMMButtonDown(M); return;
    case WM_MBUTTONDBLCLK: WMMButtonDblClk(M); return;
    case WM_MBUTTONUP: WMMButtonUp(M); return;
    case WM_MOUSEMOVE: WMMouseMove(M); return;
    case WM_MOUSEWHEEL: WMMouseWheel(M); return;
    case WM_CONTEXTMENU: WMContextMenu(M); return;
    case WM_CANCELMODE: WMCancelMode(M); return;
    case CM_VISIBLECHANGED: CMVisibleChanged(M); return;
    case CM_ENABLEDCHANGED: CMEnabledChanged(M); return;
    case CM_FONTCHANGED: CMFontChanged(M); return;
    case CM_COLORCHANGED: CMColorChanged(M); return;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(M); return;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(M); return;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(M); return;
    case CM_PARENTBIDIMODECHANGED: CMParentBiDiModeChanged(M); return;
    case CM_TEXTCHANGED: CMTextChanged(M); return;
    case CM_HINTSHOW: CMHintShow(M); return;
    case CM_MOUSEENTER: CMMouseEnter(M); return;
    case CM_MOUSELEAVE: CMMouseLeave(M); return;
    case CM_HITTEST: CMHitTest(M); return;
    case CM_MOUSEWHEEL: CMMouseWheel(M); return;
    case CM_SYSCOLORCHANGE: CMSysColorChange(M); return;
    case CM_CURSORCHANGED: CMCursorChanged(M); return;
    default: DefaultHandler(M); return;
  }
}

void TControl::DefaultHandler(TMessage& M) {
  switch (M.Msg) {
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<Char*>(M.LParam);
      const int size = static_cast<int>(M.WParam);
      if (!buffer || size <= 0) {
        M.Result = 0;
        return;
      }
      // The buffer size includes the closing null: with a size of 5, "Hello" is cut to "Hell" and
      // the result is 4. GetText therefore asks for one character more than the length.
      const int n = std::min<int>(static_cast<int>(FText.size()), size - 1);
      std::copy_n(FText.data(), n, buffer);
      buffer[n] = 0;
      M.Result = n;
      return;
    }
    case WM_GETTEXTLENGTH: M.Result = static_cast<LRESULT>(FText.size()); return;
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const Char*>(M.LParam);
      // A null pointer clears the text.
      FText = text ? String(text) : String();
      M.Result = 1;
      return;
    }
    default: return;
  }
}

// ---- parent and geometry

void TControl::SetParent(TWinControl* AParent) {
  // The checks run before the old parent is left, so a throw leaves the control where it was.
  // FParent is not written here; that is up to RemoveControl and InsertControl.
  if (FParent == AParent) return;
  if (AParent == this) throw EInvalidOperation(u"Ein Steuerelement kann nicht sein eigenes übergeordnetes Element sein");
  // A parent inside this control would close a ring of parents.
  for (TWinControl* p = AParent; p; p = p->GetParent())
    if (p == this) throw EInvalidOperation(u"Ein Steuerelement kann nicht in sich selbst liegen");
  if (FParent) FParent->RemoveControl(this);
  if (AParent) {
    AParent->InsertControl(this);
    // Comes after the insertion because the rules record the size of the new parent's client area.
    UpdateAnchorRules();
  }
}

// CanResize gets width and height by reference and may change them, so it has to run before the
// comparison with the current bounds. A refusal drops the move along with the new size.
void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  orv::detail::ClampBounds(ALeft, ATop, AWidth, AHeight);
  if (CanResize(AWidth, AHeight) && (ALeft != FLeft || ATop != FTop || AWidth != FWidth || AHeight != FHeight)) {
    // Marks the old place while the fields still describe it; the Invalidate() further down marks
    // the new one. False for opaque makes the parent erase what the control uncovers.
    InvalidateControl(FVisible, false);
    const bool sized = AWidth != FWidth || AHeight != FHeight;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    // While FAnchorMove is not 0 the rules stay as they are; remaking them would turn the moved
    // bounds into the new starting point.
    if (FAnchorMove == 0) UpdateAnchorRules();
    Invalidate();
    RequestAlign();
    if (sized) Resize();
  }
}

// Takes over bounds without repainting, aligning or calling Resize(), unlike SetBounds.
void TControl::UpdateBoundsRect(const TRect& R) {
  FLeft = R.left;
  FTop = R.top;
  FWidth = R.Width();
  FHeight = R.Height();
  if (FAnchorMove == 0) UpdateAnchorRules();
}

TRect TControl::GetClientRect() { return TRect{0, 0, FWidth, FHeight}; }

// Keeps the difference between outer and client size: a control 200 wide with a client width of
// 196, asked for 300, becomes 304 wide. SetBounds may still change the result through the
// constraints.
void TControl::SetClientSize(const TPoint& Value) {
  const TRect client = GetClientRect();
  SetBounds(FLeft, FTop, FWidth - client.right + Value.x, FHeight - client.bottom + Value.y);
}

// Adds up the positions along the chain of parents. A control without a parent has no place on the
// screen, so this throws, and ClientToScreen and ScreenToClient throw with it.
TPoint TControl::GetClientOrigin() {
  if (!FParent) throw EInvalidOperation(u"Das Steuerelement '" + GetName() + u"' hat kein übergeordnetes Fenster");
  TPoint p = FParent->GetClientOrigin();
  return TPoint{p.x + FLeft, p.y + FTop};
}

TPoint TControl::ClientToScreen(const TPoint& Point) {
  const TPoint o = GetClientOrigin();
  return TPoint{Point.x + o.x, Point.y + o.y};
}

TPoint TControl::ScreenToClient(const TPoint& Point) {
  const TPoint o = GetClientOrigin();
  return TPoint{Point.x - o.x, Point.y - o.y};
}

// A null AParent stands for the direct parent. The walk adds the offset of each level below
// AParent and throws when it reaches the top without having met it.
TPoint TControl::ClientToParent(const TPoint& Point, TWinControl* AParent) {
  if (!AParent) AParent = FParent;
  TPoint p = Point;
  for (TControl* c = this; c && c != AParent; c = c->FParent) {
    if (!c->FParent) throw EInvalidOperation(u"Das Steuerelement liegt nicht auf dem angegebenen Element");
    p.x += c->FLeft;
    p.y += c->FTop;
  }
  return p;
}

// ---- layout

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  const TAlign old = FAlign;
  FAlign = Value;
  // The alignment brings its own anchors and replaces those set before, so anchors meant to differ
  // have to be set after the alignment.
  FAnchors = AnchorAlign[Value];
  if (old == alTop || old == alBottom) {
    // Width and height change places when a horizontal strip becomes a vertical one: 200 by 17
    // turns into 17 by 200.
    if (Value == alRight || Value == alLeft) SetBounds(FLeft, FTop, FHeight, FWidth);
  }
  RequestAlign();
}

void TControl::SetAnchors(TAnchors Value) {
  if (FAnchors == Value) return;
  FAnchors = Value;
  UpdateAnchorRules();
}

// Records the control's bounds and the parent's client size as they are now, the starting point
// for later anchoring. It must therefore run after a move, a new parent or changed anchors.
void TControl::UpdateAnchorRules() {
  if (!FParent) return;
  const TRect client = FParent->GetClientRect();
  FOriginalParentSize = TPoint{client.right, client.bottom};
  FAnchorRules = TPoint{FLeft, FTop};
  // The extent at the time the rules were made, kept in the control's size.
  FAnchorOrigin = Bounds(FLeft, FTop, FWidth, FHeight);
}

void TControl::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (Value) AdjustSize();
}

void TControl::AdjustSize() {
  // During loading the size is left alone; Loaded() calls this again once the properties have been
  // read.
  if (!FAutoSize || ComponentState().Contains(csLoading)) return;
  int w = FWidth;
  int h = FHeight;
  if (DoCanAutoSize(w, h)) SetBounds(FLeft, FTop, w, h);
}

// Works on copies, so the caller's values stay unchanged when CanAutoSize refuses.
bool TControl::DoCanAutoSize(int& NewWidth, int& NewHeight) {
  int w = NewWidth;
  int h = NewHeight;
  if (!CanAutoSize(w, h)) return false;
  DoConstrainedResize(w, h);
  NewWidth = w;
  NewHeight = h;
  return true;
}

// The base accepts the current size; a derived control overrides this to put in the size its
// content needs.
bool TControl::CanAutoSize(int& NewWidth, int& NewHeight) { return true; }

// A limit of 0 is skipped. The setters of TSizeConstraints keep a set maximum from falling below
// the minimum, so the later test cannot undo the earlier one.
void TControl::DoConstrainedResize(int& NewWidth, int& NewHeight) {
  const TSizeConstraints& c = *FConstraints;
  if (c.GetMinWidth() > 0 && NewWidth < c.GetMinWidth()) NewWidth = c.GetMinWidth();
  if (c.GetMaxWidth() > 0 && NewWidth > c.GetMaxWidth()) NewWidth = c.GetMaxWidth();
  if (c.GetMinHeight() > 0 && NewHeight < c.GetMinHeight()) NewHeight = c.GetMinHeight();
  if (c.GetMaxHeight() > 0 && NewHeight > c.GetMaxHeight()) NewHeight = c.GetMaxHeight();
}

bool TControl::CanResize(int& NewWidth, int& NewHeight) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, NewWidth, NewHeight, resize);
  // Applied after the event, so a handler cannot push the size past the constraints.
  if (resize) DoConstrainedResize(NewWidth, NewHeight);
  return resize;
}

void TControl::DoConstraintsChange(TObject* Sender) {
  int w = FWidth;
  int h = FHeight;
  DoConstrainedResize(w, h);
  if (w != FWidth || h != FHeight) SetBounds(FLeft, FTop, w, h);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::RequestAlign() {
  if (FParent) FParent->AlignControl(this);
}

// ---- visibility and state

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  // Called while FVisible still has the old value; the message after the assignment reports the
  // new one. The parent is asked to align last, because hiding or showing a control can free or
  // take room.
  VisibleChanging();
  FVisible = Value;
  Perform(CM_VISIBLECHANGED, Value ? 1 : 0, 0);
  RequestAlign();
}

// True when this control and its chain of parents are visible, as the question is passed on
// upwards. Without a parent it is false.
bool TControl::Showing() const { return FVisible && FParent && FParent->Showing(); }

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Perform(CM_ENABLEDCHANGED);
}

// The first argument is true even for a control just hidden, or its old area would not be
// repainted. Opaque counts while it is visible; once hidden, the parent's background has to be
// erased there.
void TControl::CMVisibleChanged(TMessage& M) { InvalidateControl(true, FVisible && FControlStyle.Contains(csOpaque)); }

void TControl::CMEnabledChanged(TMessage& M) { Invalidate(); }

// ---- font and colour

void TControl::FontChanged(TObject* Sender) {
  // A change to the font makes it the control's own. CMParentFontChanged detaches this handler
  // while copying, so that following the parent does not end here.
  FParentFont = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  // While the form is being read the message is held back, and Loaded() sends it once the parent
  // and its font are in place.
  if (FParent && Value && !ComponentState().Contains(csReading)) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  FParentColor = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  if (FParent && Value && !ComponentState().Contains(csReading)) Perform(CM_PARENTCOLORCHANGED);
}

TColor TControl::GetParentColorValue() const { return FParent ? FParent->GetColor() : FColor; }

void TControl::CMFontChanged(TMessage& M) { Invalidate(); }
void TControl::CMColorChanged(TMessage& M) { Invalidate(); }

void TControl::CMParentFontChanged(TMessage& M) {
  if (!FParentFont) return;
  // With WParam set the sender supplies the font in LParam; otherwise the parent is asked.
  TFont* source = M.WParam ? reinterpret_cast<TFont*>(M.LParam) : (FParent ? FParent->GetFont() : nullptr);
  if (!source) return;
  // Taking the parent's font does not make it our own.
  auto onChange = FFont->OnChange;
  // Detached so that Assign does not run FontChanged, which would clear FParentFont in the middle
  // of following the parent.
  FFont->OnChange = nullptr;
  FFont->Assign(source);
  FFont->OnChange = onChange;
  Perform(CM_FONTCHANGED);
  // A control that makes any font change its own (a KLX panel) still has
  // the parent's font after this one.
  FParentFont = true;
}

void TControl::CMParentColorChanged(TMessage& M) {
  if (!FParentColor) return;
  const TColor c = M.WParam ? static_cast<TColor>(M.LParam) : GetParentColorValue();
  if (c == FColor) return;
  // Written directly, because SetColor would cut the tie to the parent. CM_COLORCHANGED still goes
  // out, as it does for a colour set by hand.
  FColor = c;
  Perform(CM_COLORCHANGED);
}

void TControl::CMParentShowHintChanged(TMessage& M) {
  // Copies into the field because SetShowHint would clear FParentShowHint.
  if (FParentShowHint && FParent) FShowHint = FParent->GetShowHint();
}

void TControl::CMParentBiDiModeChanged(TMessage& M) {
  if (FParentBiDiMode && FParent && FBiDiMode != FParent->GetBiDiMode()) {
    // The field is written here and in SetParentBiDiMode instead of calling SetBiDiMode, which
    // would end the following.
    FBiDiMode = FParent->GetBiDiMode();
    Perform(CM_BIDIMODECHANGED);
  }
}

void TControl::SetParentBiDiMode(bool Value) {
  if (FParentBiDiMode == Value) return;
  FParentBiDiMode = Value;
  if (Value && FParent && FParent->GetBiDiMode() != FBiDiMode) {
    FBiDiMode = FParent->GetBiDiMode();
    Perform(CM_BIDIMODECHANGED);
  }
}

// The object is made on first use, so a control that is never asked for its touch settings carries
// none.
TTouchManager* TControl::GetTouch() const {
  if (!FTouch) FTouch = std::make_unique<TTouchManager>();
  return FTouch.get();
}

void TControl::SetTouch(TTouchManager* Value) { GetTouch()->Assign(Value); }

// Translates the gesture number into the set's element type and passes it on if the control has
// that gesture switched on. Unknown or disabled gestures return with Handled as it came.
void TControl::DoGesture(const TGestureEventInfo& EventInfo, bool& Handled) {
  TInteractiveGesture kind;
  switch (EventInfo.GestureID) {
    case igiZoom: kind = igZoom; break;
    case igiPan: kind = igPan; break;
    case igiRotate: kind = igRotate; break;
    case igiTwoFingerTap: kind = igTwoFingerTap; break;
    case igiPressAndTap: kind = igPressAndTap; break;
    default: return;
  }
  if (!GetTouch()->GetInteractiveGestures().Contains(kind)) return;
  if (OnGesture) OnGesture(this, EventInfo, Handled);
}

TMouseActivate TControl::MouseActivate(TMouseButton Button, TShiftState Shift, int X, int Y, int HitTest) {
  TMouseActivate result = maDefault;
  if (OnMouseActivate) OnMouseActivate(this, Button, Shift, X, Y, HitTest, result);
  return result;
}

void TControl::SetBiDiMode(TBiDiMode Value) {
  if (FBiDiMode == Value) return;
  FBiDiMode = Value;
  FParentBiDiMode = false;
  Perform(CM_BIDIMODECHANGED);
}

// ---- text

int TControl::GetTextLen() { return static_cast<int>(Perform(WM_GETTEXTLENGTH)); }

int TControl::GetTextBuf(Char* Buffer, int BufSize) {
  return static_cast<int>(Perform(WM_GETTEXT, static_cast<WPARAM>(BufSize), reinterpret_cast<LPARAM>(Buffer)));
}

void TControl::SetTextBuf(const Char* Buffer) {
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Buffer));
  // Sent after WM_SETTEXT so that handlers read the new text.
  Perform(CM_TEXTCHANGED);
}

// Text is fetched through messages, so a class that keeps it elsewhere answers those instead of
// overriding this. The string gets one extra character for the closing null and is then cut to the
// count really copied.
String TControl::GetText() {
  const int len = GetTextLen();
  String s(static_cast<std::size_t>(len) + 1, u'\0');
  const int n = GetTextBuf(s.data(), len + 1);
  s.resize(static_cast<std::size_t>(std::max(0, n)));
  return s;
}

void TControl::SetText(const String& Value) {
  if (GetText() == Value) return;
  SetTextBuf(Value.c_str());
}

void TControl::CMTextChanged(TMessage& M) {
  TextChanged();
  Invalidate();
}

// ---- hints and cursor

void TControl::SetShowHint(bool Value) {
  // Setting the same value still has an effect while the hint follows the parent: it makes the
  // setting the control's own.
  if (FShowHint == Value && !FParentShowHint) return;
  FShowHint = Value;
  FParentShowHint = false;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool Value) {
  if (FParentShowHint == Value) return;
  FParentShowHint = Value;
  if (Value && FParent) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  Perform(CM_CURSORCHANGED);
}

void TControl::CMHintShow(TMessage& M) {
  // An action's hint wins over the control's own.
  if (FActionLink) {
    auto* info = reinterpret_cast<THintInfo*>(M.LParam);
    if (info) FActionLink->DoShowHint(info->HintStr);
  }
}

// ---- popup menu, actions

void TControl::SetPopupMenu(TPopupMenu* Value) {
  // The free notification lets the menu tell this control when it is destroyed, and Notification
  // then clears the pointer.
  if (FPopupMenu == Value) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}

TBasicAction* TControl::GetAction() const { return FActionLink ? FActionLink->GetAction() : nullptr; }

// Null removes the link and with it the action. Otherwise one link is made on first use and kept
// for later actions. While loading, ActionChange runs with CheckDefaults true so that values read
// from the form are not overwritten.
void TControl::SetAction(TBasicAction* Value) {
  if (!Value) {
    FActionLink.reset();
    FControlStyle.Exclude(csActionClient);
    return;
  }
  FControlStyle.Include(csActionClient);
  if (!FActionLink) FActionLink.reset(GetActionLinkClass()(this));
  FActionLink->SetAction(Value);
  ActionChange(Value, ComponentState().Contains(csLoading));
  Value->FreeNotification(this);
}

// Returns a function that makes the link, so a derived control can supply a link class that knows
// its extra properties.
TControlActionLinkClass TControl::GetActionLinkClass() const {
  return [](TControl* client) -> TControlActionLink* { return new TControlActionLink(client); };
}

// With CheckDefaults the action fills in what still looks untouched: a caption that is empty or
// equal to the name, an empty hint, enabled and visible while they are true. A control stored as
// disabled stays disabled even if the action is enabled. Without CheckDefaults the action's values
// are taken over as they are.
void TControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* action = dynamic_cast<TCustomAction*>(Sender);
  if (!action) return;
  if (!CheckDefaults || GetText().empty() || GetText() == GetName()) SetText(action->GetCaption());
  if (!CheckDefaults || FEnabled) SetEnabled(action->GetEnabled());
  if (!CheckDefaults || FHint.empty()) SetHint(action->GetHint());
  if (!CheckDefaults || FVisible) SetVisible(action->GetVisible());
  if (IsCheckedLinked() && (!CheckDefaults || !GetChecked())) SetChecked(action->GetChecked());
}

void TControl::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FPopupMenu) FPopupMenu = nullptr;
  // The link goes together with its action, or Click() and Loaded() would reach a destroyed
  // object.
  if (FActionLink && AComponent == FActionLink->GetAction()) {
    FActionLink.reset();
    FControlStyle.Exclude(csActionClient);
  }
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* Value) {
  if (auto* w = dynamic_cast<TWinControl*>(Value)) SetParent(w);
}

// The parent is set before the properties are read. The flag is removed on the error path too, so
// a failed read does not leave the control marked as reading.
void TControl::ReadState(TReader* Reader) {
  FControlState.Include(csReadingState);
  try {
    if (auto* parent = dynamic_cast<TWinControl*>(Reader->GetParent())) SetParent(parent);
    TComponent::ReadState(Reader);
  } catch (...) {
    FControlState.Exclude(csReadingState);
    throw;
  }
  FControlState.Exclude(csReadingState);
}

void TControl::Loaded() {
  TComponent::Loaded();
  // Makes up for what was held back during reading. The action comes first, then colour, font and
  // hint setting from the parent; the anchor rules, automatic size and alignment follow because
  // they depend on the final bounds.
  if (FActionLink) ActionChange(FActionLink->GetAction(), true);
  if (FParent) {
    if (FParentColor) Perform(CM_PARENTCOLORCHANGED);
    if (FParentFont) Perform(CM_PARENTFONTCHANGED);
    if (FParentShowHint) Perform(CM_PARENTSHOWHINTCHANGED);
  }
  UpdateAnchorRules();
  AdjustSize();
  RequestAlign();
}

// ---- painting

HWND TControl::GetDeviceContextWindow() const {
  // Answers null while the parent has no window yet, rather than creating one just to paint.
  return FParent && FParent->HandleAllocated() ? FParent->FHandle : nullptr;
}

// A control without a window is painted by its parent, so its bounds are invalidated in the
// parent's window. An opaque control skips erasing the background, which avoids flicker.
void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  if (!IsVisible || !FParent || !FParent->HandleAllocated()) return;
  const TRect r = GetBoundsRect();
  InvalidateRect(FParent->FHandle, &r, IsOpaque ? FALSE : TRUE);
}

void TControl::Invalidate() { InvalidateControl(FVisible, FControlStyle.Contains(csOpaque)); }

void TControl::Repaint() {
  if (!FVisible || !FParent || !FParent->HandleAllocated()) return;
  Invalidate();
  FParent->Update();
}

void TControl::Update() {
  if (FParent) FParent->Update();
}

// The end of the parent's list is the top: TopMost appends the control, otherwise it goes to the
// front.
void TControl::SetZOrder(bool TopMost) {
  if (!FParent) return;
  auto& list = FParent->FControls;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  if (TopMost) list.push_back(this);
  else list.insert(list.begin(), this);
  Invalidate();
}

// ---- mouse

bool TControl::GetMouseCapture() const { return ControlsStarted() && CaptureControl() == this; }

void TControl::SetMouseCapture(bool Value) {
  if (GetMouseCapture() == Value) return;
  if (!Value) {
    // ReleaseCapture notifies the window before it returns, so the pointer is cleared first and a
    // handler finds no capturing control.
    CaptureControl() = nullptr;
    ReleaseCapture();
    return;
  }
  HWND wnd = nullptr;
  // Windows gives the capture to windows only. A control without one captures through its parent's
  // window, and CaptureControl() records which control is meant.
  if (auto* self = dynamic_cast<TWinControl*>(this)) wnd = self->GetHandle();
  else wnd = GetDeviceContextWindow();
  if (!wnd) return;
  SetCapture(wnd);
  CaptureControl() = this;
}

// Walks up from this control and leaves the work to the first form it meets. Without a form
// nothing happens.
void TControl::SendCancelMode(TControl* Sender) {
  for (TControl* c = this; c; c = c->FParent) {
    if (auto* form = dynamic_cast<TCustomForm*>(c)) {
      form->SendCancelMode(Sender);
      return;
    }
  }
}

void TControl::Click() {
  // A click handler of the control's own comes before the action, which then is not executed.
  if (OnClick) OnClick(this);
  else if (FActionLink) FActionLink->Execute(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

// The double-click mark passed in Shift is joined with the keys from the message, and MouseDown
// gets both in one set.
void TControl::DoMouseDown(TMessage& M, TMouseButton Button, TShiftState Shift) {
  if (FControlStyle.Contains(csNoStdEvents)) return;
  Shift = Shift + KeysToShiftState(static_cast<WORD>(M.WParam));
  MouseDown(Button, Shift, GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam));
}

void TControl::DoMouseUp(TMessage& M, TMouseButton Button) {
  if (FControlStyle.Contains(csNoStdEvents)) return;
  MouseUp(Button, KeysToShiftState(static_cast<WORD>(M.WParam)), GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam));
}

// Capture and csClicked are set before the event runs, so a handler may already release or cancel
// them. csClicked is what lets WMLButtonUp report a click.
void TControl::WMLButtonDown(TMessage& M) {
  SendCancelMode(this);
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
  DefaultHandler(M);
  DoMouseDown(M, mbLeft, {});
}

// csClicked is not set here, so the release after a double click brings no second Click().
// DblClick() runs before the mouse-down event.
void TControl::WMLButtonDblClk(TMessage& M) {
  SendCancelMode(this);
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
  if (FControlStyle.Contains(csClickEvents)) DblClick();
  DefaultHandler(M);
  DoMouseDown(M, mbLeft, {ssDouble});
}

// The capture is released and csClicked cleared before Click(), so a handler that opens a dialog
// does not leave the mouse bound to this control. A release outside the client area drops the
// click, and the mouse-up event still follows.
void TControl::WMLButtonUp(TMessage& M) {
  DefaultHandler(M);
  if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
  if (FControlState.Contains(csClicked)) {
    FControlState.Exclude(csClicked);
    const TRect r = GetClientRect();
    const int x = GET_X_LPARAM(M.LParam);
    const int y = GET_Y_LPARAM(M.LParam);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) Click();
  }
  DoMouseUp(M, mbLeft);
}

void TControl::WMRButtonDown(TMessage& M) {
  DefaultHandler(M);
  DoMouseDown(M, mbRight, {});
}
void TControl::WMRButtonDblClk(TMessage& M) {
  DefaultHandler(M);
  DoMouseDown(M, mbRight, {ssDouble});
}
void TControl::WMRButtonUp(TMessage& M) {
  DefaultHandler(M);
  DoMouseUp(M, mbRight);
  // A right click opens the context menu, as the keyboard's menu key would.
  const TPoint screen = ClientToScreen(TPoint{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)});
  HWND wnd = nullptr;
  // FHandle is read instead of GetHandle(), which leaves a missing window missing. A control
  // without a window sends 0.
  if (auto* self = dynamic_cast<TWinControl*>(this)) wnd = self->FHandle;
  Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(screen.x, screen.y));
}
void TControl::WMMButtonDown(TMessage& M) {
  DefaultHandler(M);
  DoMouseDown(M, mbMiddle, {});
}
void TControl::WMMButtonDblClk(TMessage& M) {
  DefaultHandler(M);
  DoMouseDown(M, mbMiddle, {ssDouble});
}
void TControl::WMMButtonUp(TMessage& M) {
  DefaultHandler(M);
  DoMouseUp(M, mbMiddle);
}

void TControl::WMMouseMove(TMessage& M) {
  DefaultHandler(M);
  if (FControlStyle.Contains(csNoStdEvents)) return;
  MouseMove(KeysToShiftState(static_cast<WORD>(M.WParam)), GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam));
}

// An unhandled wheel message climbs from parent to parent until one handles it. The position is in
// screen coordinates, so LParam can be passed on unchanged.
void TControl::WMMouseWheel(TMessage& M) {
  const TPoint pos{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
  if (DoMouseWheel(KeysToShiftState(GET_KEYSTATE_WPARAM(M.WParam)), GET_WHEEL_DELTA_WPARAM(M.WParam), pos)) {
    M.Result = 1;
    return;
  }
  if (FParent) {
    M.Result = FParent->Perform(WM_MOUSEWHEEL, M.WParam, M.LParam);
    return;
  }
  DefaultHandler(M);
}

// Asks this control alone and reports the answer in Result; it does not pass the message on to the
// parent.
void TControl::CMMouseWheel(TMessage& M) {
  const TPoint pos{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
  M.Result = DoMouseWheel(GetShiftState(), GET_WHEEL_DELTA_WPARAM(M.WParam), pos) ? 1 : 0;
}

bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
  if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

void TControl::WMContextMenu(TMessage& M) {
  // A result other than 0 means the message has been answered already, so no second menu opens.
  if (M.Result != 0) return;
  TPoint screen{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
  // Position -1, -1 is how Windows marks the menu key. The event receives it unchanged, while the
  // menu opens at the control's top left corner.
  const bool fromKeyboard = screen.x == -1 && screen.y == -1;
  TPoint local = fromKeyboard ? TPoint{-1, -1} : ScreenToClient(screen);
  bool handled = false;
  DoContextPopup(local, handled);
  if (handled) {
    M.Result = 1;
    return;
  }
  TPopupMenu* menu = GetPopupMenu();
  if (menu && menu->GetAutoPopup()) {
    if (fromKeyboard) screen = ClientToScreen(TPoint{0, 0});
    menu->SetPopupComponent(this);
    menu->Popup(screen.x, screen.y);
    M.Result = 1;
    return;
  }
  // Reached when the event has not handled it and there is no menu that opens by itself, so the
  // nearest parent with a suitable menu gets its turn.
  if (FParent) M.Result = FParent->Perform(WM_CONTEXTMENU, M.WParam, M.LParam);
}

void TControl::WMCancelMode(TMessage& M) {
  if (GetMouseCapture()) {
    SetMouseCapture(false);
    // Without this, the button release that follows a cancelled press could still count as a
    // click.
    FControlState.Exclude(csClicked);
  }
  DefaultHandler(M);
}

void TControl::CMMouseEnter(TMessage& M) {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage& M) {
  if (OnMouseLeave) OnMouseLeave(this);
}

// The whole control answers to the mouse; a class with see-through parts can give another result.
void TControl::CMHitTest(TMessage& M) { M.Result = HTCLIENT; }

// ---- TControlCanvas ---------------------------------------------------------------

ORV_CLASS_IMPL(TControlCanvas, TCanvas)

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::SetControl(TControl* AControl) {
  if (FControl == AControl) return;
  // The context belongs to the old control's window, so it is given back before the control
  // changes.
  FreeHandle();
  FControl = AControl;
}

// Without a control, a window or a context this returns with no handle set. A windowed control
// uses its own window, creating it if need be, and any other control borrows its parent's.
void TControlCanvas::CreateHandle() {
  if (!FControl) return;
  HWND wnd = nullptr;
  bool windowless = false;
  if (auto* win = dynamic_cast<TWinControl*>(FControl)) {
    wnd = win->GetHandle();
  } else {
    wnd = FControl->GetDeviceContextWindow();
    windowless = true;
  }
  if (!wnd) return;
  HDC dc = GetDCEx(wnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (!dc) return;
  if (windowless) {
    // The context's origin is the parent window's client corner, wherever
    // that window lies in its top-level window: the control's place is added.
    OffsetViewportOrgEx(dc, FControl->GetLeft(), FControl->GetTop(), nullptr);
    // Follows the shift of the origin, so the rectangle starts at 0, 0. For a control at 30, 40 it
    // keeps drawing from spilling over the parent from that point on.
    IntersectClipRect(dc, 0, 0, FControl->GetWidth(), FControl->GetHeight());
  }
  FDeviceContext = dc;
  FWindowHandle = wnd;
  // Listed so that FreeDeviceContexts can find the canvases that hold a context of a given window.
  if (ControlsStarted()) ControlsState().canvases.push_back(this);
  SetHandle(dc);
}

// The fields are cleared first, so a nested call returns at once. The canvas handle is dropped
// only if it is still this context, since painting may have put another one in its place.
void TControlCanvas::FreeHandle() {
  if (!FDeviceContext) return;
  HDC dc = FDeviceContext;
  HWND wnd = FWindowHandle;
  FDeviceContext = nullptr;
  FWindowHandle = nullptr;
  if (RawHandle() == dc) SetHandle(nullptr);
  if (ControlsStarted()) {
    auto& list = ControlsState().canvases;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  ReleaseDC(wnd, dc);
}

// ---- TGraphicControl ----------------------------------------------------------------

ORV_CLASS_IMPL(TGraphicControl, TControl)

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
}

// Gives back the context and unhooks the canvas before the TControl part with its parent and
// position is destroyed.
TGraphicControl::~TGraphicControl() { FCanvas->SetControl(nullptr); }

void TGraphicControl::Dispatch(TMessage& M) {
  if (M.Msg == WM_PAINT) {
    WMPaint(M);
    return;
  }
  TControl::Dispatch(M);
}

void TGraphicControl::WMPaint(TMessage& M) {
  // The parent passes its device context in WParam; without one there is nothing to draw on.
  if (!M.WParam) return;
  TCanvasPaintScope scope(FCanvas.get(), reinterpret_cast<HDC>(M.WParam));
  Paint();
}

// ---- TCustomControl ----------------------------------------------------------------

ORV_CLASS_IMPL(TCustomControl, TWinControl)

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {
  FCanvas = std::make_unique<TControlCanvas>();
  FCanvas->SetControl(this);
}

// Releases the canvas while the TWinControl part still exists, because the context was taken from
// its window.
TCustomControl::~TCustomControl() { FCanvas->SetControl(nullptr); }

// Paints into the given context through the control's own canvas. csCustomPaint is set for the
// length of Paint() and removed when Paint() throws as well, so an error does not leave the
// control marked as painting.
void TCustomControl::PaintWindow(HDC DC) {
  TCanvasPaintScope scope(FCanvas.get(), DC);
  FControlState.Include(csCustomPaint);
  try {
    Paint();
  } catch (...) {
    FControlState.Exclude(csCustomPaint);
    throw;
  }
  FControlState.Exclude(csCustomPaint);
}
