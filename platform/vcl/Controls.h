// The control framework: TControl (bounds, alignment, visibility, fonts and
// colours, text, hints, mouse input, actions), TWinControl (a control with a
// window of its own: handle life cycle, painting of windowless children,
// children and tab order, focus and keyboard), TGraphicControl and
// TCustomControl (controls that paint on a canvas), TControlCanvas and
// TSizeConstraints.
//
// Messages reach a control through WindowProc (replaceable; WndProc by
// default), then Dispatch, a switch per class over the messages it handles,
// which calls the handler methods (virtual: descendants override them and
// chain to `inherited`) and passes the rest on to DefaultHandler.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/classes/SetOf.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/WinUser.h"

class TControl;
class TWinControl;
class TCustomForm;
class TPopupMenu;
class TBasicAction;
class TControlActionLink;
class TActionLink;
// The class of a control's action link: makes the link for a client.
using TControlActionLinkClass = TControlActionLink* (*)(TControl* AClient);
class TControlCanvas;
class TCanvas;
class TDragDockObject;
class TDragObject;
class TDragImageList;

namespace orv::detail {
// The window procedure of every framework window.
LRESULT StdWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
}  // namespace orv::detail

// ---- enumerations and sets ------------------------------------------------------

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = SetOf<TAnchorKind>;
inline constexpr TAnchors AnchorAlign[] = {
    {akLeft, akTop},                     // alNone
    {akLeft, akTop, akRight},            // alTop
    {akLeft, akRight, akBottom},         // alBottom
    {akLeft, akTop, akBottom},           // alLeft
    {akRight, akTop, akBottom},          // alRight
    {akLeft, akTop, akRight, akBottom},  // alClient
    {akLeft, akTop},                     // alCustom
};

enum TControlStyleFlag {
  csAcceptsControls,
  csCaptureMouse,
  csDesignInteractive,
  csClickEvents,
  csFramed,
  csSetCaption,
  csOpaque,
  csDoubleClicks,
  csFixedWidth,
  csFixedHeight,
  csNoDesignVisible,
  csReplicatable,
  csNoStdEvents,
  csDisplayDragImage,
  csReflector,
  csActionClient,
  csMenuEvents,
  csNeedsBorderPaint,
  csParentBackground,
  csPannable,
};
using TControlStyle = SetOf<TControlStyleFlag>;

enum TControlStateFlag {
  csLButtonDown,
  csClicked,
  csPalette,
  csReadingState,
  csAlignmentNeeded,
  csFocusing,
  csCreating,
  csPaintCopy,
  csCustomPaint,
  csDestroyingHandle,
  csDocking,
};
using TControlState = SetOf<TControlStateFlag>;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
// Controls other than forms use the first two.
using TBorderStyle = TFormBorderStyle;
template <> PTypeInfo TypeInfoOf<TAlign>();
template <> PTypeInfo TypeInfoOf<TAnchorKind>();
template <> PTypeInfo TypeInfoOf<TAnchors>();
template <> PTypeInfo TypeInfoOf<TFormBorderStyle>();

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = SetOf<TShiftStateFlag>;

enum TDragMode { dmManual, dmAutomatic };
// Docking (Docking.cpp): a control of kind dkDock is dragged onto dock sites.
enum TDragKind { dkDrag, dkDock };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
enum TImeMode { imDisable, imClose, imOpen, imDontCare };
// What a press on an inactive window does to its activation (OnMouseActivate).
enum TMouseActivate { maDefault, maActivate, maActivateAndEat, maNoActivate, maNoActivateAndEat };
// The gestures a control takes up itself (TTouchManager).
enum TInteractiveGesture { igZoom, igPan, igRotate, igTwoFingerTap, igPressAndTap };
using TInteractiveGestures = SetOf<TInteractiveGesture>;
// The edges a windowed control's bevel frame runs along, and its kind.
enum TBevelEdge { beLeft, beTop, beRight, beBottom };
using TBevelEdges = SetOf<TBevelEdge>;
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };
template <> PTypeInfo TypeInfoOf<TBevelEdge>();
template <> PTypeInfo TypeInfoOf<TBevelEdges>();
template <> PTypeInfo TypeInfoOf<TBevelKind>();
// The cut of a bevel's inner and outer line (panels, and a windowed control's bevel frame).
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
template <> PTypeInfo TypeInfoOf<TBevelCut>();

using TCursor = short;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crVSplit = -15;
inline constexpr TCursor crMultiDrag = -16;
inline constexpr TCursor crSQLWait = -17;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
inline constexpr TCursor crSize = crSizeAll;
// The cursor type of published properties: form data names system cursors
// by their constants ("crHandPoint").
PTypeInfo TypeInfoCursor();

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;
inline constexpr TModalResult mrClose = 11;

// What CM_HINTSHOW carries (LParam points to it); a non-zero result suppresses the hint.
struct THintInfo {
  TControl* HintControl = nullptr;
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  TRect CursorRect;
  TPoint CursorPos;
  int ReshowTimeout = 0;
  int HideTimeout = 0;
  String HintStr;
  TPoint HintPos;
  void* HintData = nullptr;
};

// Events.
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, Char& Key)>;
using TMouseWheelEvent =
    std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)>;
using TCanResizeEvent = std::function<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;
using TDockOverEvent =
    std::function<void(TObject* Sender, TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDockDropEvent = std::function<void(TObject* Sender, TDragDockObject* Source, int X, int Y)>;
using TGetSiteInfoEvent = std::function<void(TObject* Sender, TControl* DockClient, TRect& InfluenceRect,
                                             TPoint MousePos, bool& CanDock)>;
// Dragging (DragDrop.cpp). Source is the dragged control, or the drag object
// OnStartDrag made; Target is the control that took the drop, nullptr when none did.
using TStartDragEvent = std::function<void(TObject* Sender, TDragObject*& DragObject)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TEndDragEvent = std::function<void(TObject* Sender, TObject* Target, int X, int Y)>;
// A dock drag of the control begins (DragObject is the drag's own object) and
// ends (Target is the site that took it, nullptr when none did; X, Y in its client).
using TStartDockEvent = std::function<void(TObject* Sender, TDragDockObject* DragObject)>;
// A touch gesture over the control. GestureID is one of the igi IDs below;
// Location is the centre between the fingers in the control's client
// coordinates (for a press-and-tap, where the held finger is); Distance
// (zoom, pan, two-finger tap, press-and-tap) is between the fingers
// in pixels, Angle (rotate) the turn since the gesture began, in radians,
// counter-clockwise.
constexpr int igiBegin = 1;
constexpr int igiEnd = 2;
constexpr int igiZoom = 3;
constexpr int igiPan = 4;
constexpr int igiRotate = 5;
constexpr int igiTwoFingerTap = 6;
constexpr int igiPressAndTap = 7;
enum TInteractiveGestureFlag { gfBegin, gfInertia, gfEnd };
using TInteractiveGestureFlags = SetOf<TInteractiveGestureFlag>;
struct TGestureEventInfo {
  int GestureID = 0;
  TPoint Location{0, 0};
  TInteractiveGestureFlags Flags;
  int Distance = 0;
  double Angle = 0;
};
using TGestureEvent = std::function<void(TObject* Sender, const TGestureEventInfo& EventInfo, bool& Handled)>;
// A press on the window of an inactive form: MouseActivate may say whether the
// form is activated and whether the press goes on (maDefault: as the window says).
using TMouseActivateEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y,
                                               int HitTest, TMouseActivate& MouseActivate)>;
using TWndMethod = std::function<void(TMessage& Message)>;

// The shift state of key flags (MK_ of a mouse message) and of the keyboard.
TShiftState KeysToShiftState(WORD Keys);
TShiftState KeyDataToShiftState(LPARAM KeyData);
// A multi-line text control's answer to WM_GETDLGCODE (`Code`) asked for the
// key `Key`: Tab alone stays in it only where it wants tabs (Code has
// DLGC_WANTTAB); Shift+Tab and Ctrl+Tab, with or without Shift, always go on
// to another control.
LRESULT TabDlgCode(WPARAM Key, LRESULT Code);
TShiftState GetShiftState();
// Whether a key pressed in Shift is a Ctrl shortcut (Ctrl+A, Ctrl+V ...):
// Ctrl held without Alt. AltGr holds Ctrl and Alt together, and its keys
// write the layout's characters (Polish ą, French æ), which no shortcut takes.
bool IsCtrlShortcut(TShiftState Shift);
// The control of a window made by the framework, nullptr for others.
TWinControl* FindControl(HWND Handle);
// The windowed or windowless control under a screen point.
TControl* FindDragTarget(const TPoint& Pos, bool AllowDisabled);
// The form a control sits on (its top parent when that is a form).
TCustomForm* GetParentForm(TControl* Control);
// Whether Key is the character after "&" in Text (case-insensitive).
bool IsAccel(WORD VK, const String& Str);
String StripHotkey(const String& Text);
// The system cursor of a TCursor value (crDefault gives the arrow).
HCURSOR CursorHandle(TCursor Cursor);

// ---- size constraints -------------------------------------------------------------

class TSizeConstraints : public TPersistent {
  ORV_CLASS(TSizeConstraints, TPersistent)

 public:
  explicit TSizeConstraints(TControl* Control) : FControl(Control) {}
  void Assign(const TPersistent* Source) override;
  int GetMaxHeight() const { return FMaxHeight; }
  int GetMaxWidth() const { return FMaxWidth; }
  int GetMinHeight() const { return FMinHeight; }
  int GetMinWidth() const { return FMinWidth; }
  // A maximum below the minimum raises the minimum's partner to it (and back).
  void SetMaxHeight(int Value);
  void SetMaxWidth(int Value);
  void SetMinHeight(int Value);
  void SetMinWidth(int Value);
  TNotifyEvent OnChange;
  TControl* GetControl() const { return FControl; }

 private:
  void Change();
  TControl* FControl;
  int FMaxHeight = 0;
  int FMaxWidth = 0;
  int FMinHeight = 0;
  int FMinWidth = 0;
};

// The touch settings of a control: the gestures it takes up itself.
class TTouchManager : public TPersistent {
  ORV_CLASS(TTouchManager, TPersistent)

 public:
  void Assign(const TPersistent* Source) override;
  TInteractiveGestures GetInteractiveGestures() const { return FInteractiveGestures; }
  void SetInteractiveGestures(TInteractiveGestures Value) { FInteractiveGestures = Value; }

 private:
  TInteractiveGestures FInteractiveGestures{igPan, igPressAndTap};
};

// ---- TControl -----------------------------------------------------------------------

class TControl : public TComponent {
  ORV_CLASS(TControl, TComponent)

 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  // Messages.
  LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
  const TWndMethod& GetWindowProc() const { return FWindowProc; }
  void SetWindowProc(const TWndMethod& Value) { FWindowProc = Value; }
  // The handler of every message this control gets; the default WindowProc.
  virtual void WndProc(TMessage& Message);
  virtual void Dispatch(TMessage& Message);
  virtual void DefaultHandler(TMessage& Message);

  // Parent and geometry.
  TWinControl* GetParent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);
  int GetLeft() const { return FLeft; }
  int GetTop() const { return FTop; }
  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect GetBoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.left, R.top, R.Width(), R.Height()); }
  virtual TRect GetClientRect();
  int GetClientWidth() { return GetClientRect().right; }
  int GetClientHeight() { return GetClientRect().bottom; }
  void SetClientWidth(int Value) { SetClientSize(TPoint{Value, GetClientHeight()}); }
  void SetClientHeight(int Value) { SetClientSize(TPoint{GetClientWidth(), Value}); }
  // The screen position of the client area's top left.
  virtual TPoint GetClientOrigin();
  TPoint ClientToScreen(const TPoint& Point);
  TPoint ScreenToClient(const TPoint& Point);
  // The client point of the parent.
  TPoint ClientToParent(const TPoint& Point, TWinControl* AParent = nullptr);

  // Layout.
  TAlign GetAlign() const { return FAlign; }
  void SetAlign(TAlign Value);
  TAnchors GetAnchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);
  TSizeConstraints* GetConstraints() const { return FConstraints.get(); }
  void SetConstraints(TSizeConstraints* Value) { FConstraints->Assign(Value); }
  bool GetAutoSize() const { return FAutoSize; }
  virtual void SetAutoSize(bool Value);
  virtual void AdjustSize();
  // The size the control asks for when AutoSize is on; false: keep the size.
  virtual bool CanAutoSize(int& NewWidth, int& NewHeight);
  virtual bool CanResize(int& NewWidth, int& NewHeight);
  virtual void Resize();

  // Visibility and state.
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible and on a visible parent chain up to a top-level control that shows.
  virtual bool Showing() const;
  bool GetEnabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  TControlStyle GetControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
  TControlState GetControlState() const { return FControlState; }
  void SetControlState(TControlState Value) { FControlState = Value; }

  // Font and colour.
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);

  // Text.
  String GetText();
  void SetText(const String& Value);
  String GetCaption() { return GetText(); }
  void SetCaption(const String& Value) { SetText(Value); }
  int GetTextLen();
  int GetTextBuf(Char* Buffer, int BufSize);
  void SetTextBuf(const Char* Buffer);

  // Hints and cursor.
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool GetParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor Value);

  // Popup menu, actions, drag mode, bidi.
  // The menu a right click on this control opens; descendants may build one here.
  virtual TPopupMenu* GetPopupMenu() { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);
  TBasicAction* GetAction() const;
  void SetAction(TBasicAction* Value);
  TControlActionLink* GetActionLink() const { return FActionLink.get(); }
  virtual void InitiateAction();
  TDragMode GetDragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  TDragKind GetDragKind() const { return FDragKind; }
  void SetDragKind(TDragKind Value) { FDragKind = Value; }

  // Docking (Docking.cpp). The dock site that hosts this control, nullptr when it floats.
  TWinControl* GetHostDockSite() const { return FHostDockSite; }
  // Starts dragging this control (to a dock site for dkDock, onto other
  // controls for dkDrag): at once, or once the mouse has moved more than
  // Threshold pixels (-1: the platform's 5).
  void BeginDrag(bool Immediate, int Threshold = -1);
  bool Dragging() const;
  // Ends this control's drag: with Drop a control that accepts gets it.
  void EndDrag(bool Drop);
  // The cursor over a control that accepts the drag (crNoDrop elsewhere).
  TCursor GetDragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  // The picture that follows the pointer while this control is dragged, nullptr for none.
  virtual TDragImageList* GetDragImages() { return nullptr; }
  // The drag steps (DragDrop.cpp); each fires its event.
  virtual void DoStartDrag(TDragObject*& DragObject);
  // Over this control; Accept starts false and an OnDragOver handler starts it true.
  virtual void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept);
  virtual void DragDrop(TObject* Source, int X, int Y);
  virtual void DoEndDrag(TObject* Target, int X, int Y);
  // Moves the control into NewDockSite, or lets it float for nullptr; ARect
  // is where it lands, in screen coordinates.
  virtual void Dock(TWinControl* NewDockSite, const TRect& ARect);
  // Docks through NewDockSite's own docking (CM_DOCKCLIENT), as a drop would.
  void ManualDock(TWinControl* NewDockSite);
  // Takes the control from its dock site (which may refuse) and lets it float at ScreenPos.
  bool ManualFloat(const TRect& ScreenPos);
  // The size the control had when it was last docked, for floating again.
  int GetUndockWidth() const { return FUndockWidth; }
  int GetUndockHeight() const { return FUndockHeight; }
  TBiDiMode GetBiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value);
  // Whether BiDiMode follows the parent's; setting it takes the parent's at once.
  bool GetParentBiDiMode() const { return FParentBiDiMode; }
  void SetParentBiDiMode(bool Value);
  // The touch settings, made on first use.
  TTouchManager* GetTouch() const;
  void SetTouch(TTouchManager* Value);
  // A touch gesture over the control: OnGesture, when the control takes up
  // the gesture's kind (Touch's InteractiveGestures).
  virtual void DoGesture(const TGestureEventInfo& EventInfo, bool& Handled);
  // A press on this control activates its inactive form unless OnMouseActivate says otherwise.
  virtual TMouseActivate MouseActivate(TMouseButton Button, TShiftState Shift, int X, int Y, int HitTest);
  bool UseRightToLeftAlignment() const { return false; }
  bool UseRightToLeftReading() const { return false; }
  // DrawText flags for the reading order; this system reads left to right only.
  UINT DrawTextBiDiModeFlags(UINT Flags) const { return Flags; }
  UINT DrawTextBiDiModeFlagsReadingOnly() const { return 0; }

  // Painting.
  virtual void Invalidate();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  virtual void Update();
  void BringToFront() { SetZOrder(true); }
  void SendToBack() { SetZOrder(false); }
  virtual void SetZOrder(bool TopMost);

  // Mouse state.
  bool GetMouseCapture() const;
  void SetMouseCapture(bool Value);
  virtual void Click();
  virtual void DblClick();

  // Being in an application.
  bool IsRightToLeft() const { return false; }
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;
  void Loaded() override;
  void ReadState(TReader* Reader) override;

  // Events.
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TStartDragEvent OnStartDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;
  TStartDockEvent OnStartDock;
  TEndDragEvent OnEndDock;
  TGestureEvent OnGesture;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseWheelEvent OnMouseWheel;
  TNotifyEvent OnResize;
  TCanResizeEvent OnCanResize;
  TNotifyEvent OnConstrainedResize;
  TContextPopupEvent OnContextPopup;
  TMouseActivateEvent OnMouseActivate;

 protected:
  friend class TWinControl;
  friend class TControlActionLink;
  friend class TControlCanvas;

  virtual void ChangeScale(int M, int D) {}
  // Takes the action's properties when it is linked (CheckDefaults while
  // loading or after: only what the control has not set itself). Later
  // changes come one property at a time through the action link.
  virtual void ActionChange(TObject* Sender, bool CheckDefaults);
  // The class of the link SetAction makes; descendants that follow an action
  // differently answer their own.
  virtual TControlActionLinkClass GetActionLinkClass() const;
  virtual bool IsCheckedLinked() const { return false; }
  virtual void SetChecked(bool Value) {}
  virtual bool GetChecked() const { return false; }
  void Notification(TComponent* AComponent, TOperation Operation) override;

  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  virtual void DoContextPopup(TPoint MousePos, bool& Handled);
  virtual void TextChanged() {}
  virtual void VisibleChanging() {}
  virtual void RequestAlign();
  virtual void DoConstraintsChange(TObject* Sender);
  void DoConstrainedResize(int& NewWidth, int& NewHeight);
  bool DoCanAutoSize(int& NewWidth, int& NewHeight);
  virtual TColor GetParentColorValue() const;
  // Bounds changed: tell the parent to realign, the window to move.
  virtual void UpdateBoundsRect(const TRect& R);
  // Shifts the bounds kept for the anchors when the parent's client area changes.
  void UpdateAnchorRules();
  void SendCancelMode(TControl* Sender);
  // The window to show a windowless control's pixels: its parent's.
  virtual HWND GetDeviceContextWindow() const;
  void InvalidateControl(bool IsVisible, bool IsOpaque);
  virtual void SetClientSize(const TPoint& Value);
  void FontChanged(TObject* Sender);

  // Message handlers.
  virtual void WMLButtonDown(TMessage& M);
  virtual void WMLButtonDblClk(TMessage& M);
  virtual void WMLButtonUp(TMessage& M);
  virtual void WMRButtonDown(TMessage& M);
  virtual void WMRButtonDblClk(TMessage& M);
  virtual void WMRButtonUp(TMessage& M);
  virtual void WMMButtonDown(TMessage& M);
  virtual void WMMButtonDblClk(TMessage& M);
  virtual void WMMButtonUp(TMessage& M);
  virtual void WMMouseMove(TMessage& M);
  virtual void WMMouseWheel(TMessage& M);
  virtual void WMContextMenu(TMessage& M);
  virtual void WMCancelMode(TMessage& M);
  virtual void CMVisibleChanged(TMessage& M);
  virtual void CMEnabledChanged(TMessage& M);
  virtual void CMFontChanged(TMessage& M);
  virtual void CMColorChanged(TMessage& M);
  virtual void CMParentFontChanged(TMessage& M);
  virtual void CMParentColorChanged(TMessage& M);
  virtual void CMParentShowHintChanged(TMessage& M);
  virtual void CMParentBiDiModeChanged(TMessage& M);
  virtual void CMTextChanged(TMessage& M);
  virtual void CMHintShow(TMessage& M);
  virtual void CMMouseEnter(TMessage& M);
  virtual void CMMouseLeave(TMessage& M);
  virtual void CMHitTest(TMessage& M);
  virtual void CMMouseWheel(TMessage& M);
  virtual void CMSysColorChange(TMessage& M) {}
  virtual void CMCursorChanged(TMessage& M) {}

  void DoMouseDown(TMessage& M, TMouseButton Button, TShiftState Shift);
  void DoMouseUp(TMessage& M, TMouseButton Button);

  TWinControl* FParent = nullptr;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  // The distances kept for akRight/akBottom (and the centre when neither side holds).
  TPoint FAnchorRules;
  TRect FAnchorOrigin;
  TPoint FOriginalParentSize;
  std::unique_ptr<TSizeConstraints> FConstraints;
  mutable std::unique_ptr<TTouchManager> FTouch;
  bool FAutoSize = false;
  bool FVisible = true;
  bool FEnabled = true;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  TColor FColor = clWindow;
  bool FParentColor = true;
  String FText;
  String FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TControlState FControlState;
  TPopupMenu* FPopupMenu = nullptr;
  std::unique_ptr<TControlActionLink> FActionLink;
  TDragMode FDragMode = dmManual;
  TDragKind FDragKind = dkDrag;
  TCursor FDragCursor = crDrag;
  TWinControl* FHostDockSite = nullptr;
  int FUndockWidth = 0;
  int FUndockHeight = 0;
  TBiDiMode FBiDiMode = bdLeftToRight;
  bool FParentBiDiMode = true;
  TWndMethod FWindowProc;
  int FAnchorMove = 0;  // nesting of the parent's anchor moves
};

// ---- TWinControl --------------------------------------------------------------------

struct TCreateParams {
  String Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  HWND WndParent = nullptr;
  void* Param = nullptr;
  WNDCLASS WindowClass;
  String WinClassName;
};

using TTabOrder = short;

class TWinControl : public TControl {
  ORV_CLASS(TWinControl, TControl)

 public:
  explicit TWinControl(TComponent* AOwner);
  // Creates the control as the child of a foreign window.
  static TWinControl* CreateParented(HWND ParentWindow);
  ~TWinControl() override;

  void DefaultHandler(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;
  void WndProc(TMessage& Message) override;

  // Handle.
  HWND GetHandle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded();
  void DestroyHandle();
  void RecreateWnd();
  HWND GetParentWindow() const { return FParentWindow; }
  void SetParentWindow(HWND Value);
  // The window procedure messages go to when the control passes them on.
  WNDPROC GetDefWndProc() const { return FDefWndProc; }

  // Children.
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const { return FControls.at(static_cast<std::size_t>(Index)); }
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  bool ContainsControl(TControl* Control) const;
  // The child at a client point, topmost first; windowed children only with AllowWinControls.
  TControl* ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls = false,
                         bool AllLevels = false);
  TControl* FindChildControl(const String& ControlName) const;
  void Broadcast(TMessage& Message);
  void NotifyControls(UINT Msg);
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
  void SetChildOrder(TComponent* Child, int Order) override;
  TComponent* GetChildOwner() override { return nullptr; }
  void ReadState(TReader* Reader) override;
  void Loaded() override;

  // Layout.
  virtual void AlignControls(TControl* AControl, TRect& Rect);
  virtual void AdjustClientRect(TRect& Rect);
  void DisableAlign();
  void EnableAlign();
  bool AlignDisabled() const { return FAlignLevel > 0; }
  void Realign();
  TRect GetClientRect() override;
  TPoint GetClientOrigin() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  int GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value);
  void ScaleBy(int M, int D);

  // Docking (Docking.cpp).
  bool GetDockSite() const { return FDockSite; }
  void SetDockSite(bool Value) { FDockSite = Value; }
  // The lines of the bevel frame BevelKind and BevelEdges choose.
  TBevelCut GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  int DockClientCount() const { return static_cast<int>(FDockClients.size()); }
  TControl* DockClients(int Index) const { return FDockClients.at(static_cast<std::size_t>(Index)); }
  // Where a client may dock, asked while it is dragged over this site.
  virtual void GetSiteInfo(TControl* Client, TRect& InfluenceRect, const TPoint& MousePos, bool& CanDock);
  // Whether a drag over this site (client coordinates) may drop; places Source's DockRect.
  virtual void DockOver(TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept);
  TDockOverEvent OnDockOver;
  TDockDropEvent OnDockDrop;
  TGetSiteInfoEvent OnGetSiteInfo;

  // Tab order and focus.
  TTabOrder GetTabOrder() const;
  void SetTabOrder(TTabOrder Value);
  bool GetTabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  void GetTabOrderList(std::vector<TWinControl*>& List);
  TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent);
  void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);
  void SelectFirst();
  virtual bool CanFocus();
  virtual bool Focused();
  virtual void SetFocus();
  bool Showing() const override;
  void SetEnabled(bool Value) override;

  // Appearance.
  bool GetDoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
  bool GetParentBackground() const { return FControlStyle.Contains(csParentBackground); }
  void SetParentBackground(bool Value);
  bool GetCtl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  bool GetParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool Value);
  TBrush* GetBrush() const { return FBrush.get(); }
  TImeMode GetImeMode() const { return FImeMode; }
  void SetImeMode(TImeMode Value) { FImeMode = Value; }
  // The input method asked for by name; kept for form data, X picks its own.
  const String& GetImeName() const { return FImeName; }
  void SetImeName(const String& Value) { FImeName = Value; }
  // The bevel frame in the window's non-client area, around the client
  // area on the BevelEdges sides: BevelWidth for each of BevelInner and
  // BevelOuter that is not bvNone. bkNone draws none.
  TBevelEdges GetBevelEdges() const { return FBevelEdges; }
  void SetBevelEdges(TBevelEdges Value);
  TBevelKind GetBevelKind() const { return FBevelKind; }
  void SetBevelKind(TBevelKind Value);
  int GetBevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int Value);

  void Invalidate() override;
  void Repaint() override;
  void Update() override;
  void SetZOrder(bool TopMost) override;
  // Paints the windowless children from First on (all when nullptr) into DC.
  void PaintControls(HDC DC, TControl* First);
  void PaintTo(HDC DC, int X, int Y);

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

 protected:
  friend class TControl;
  friend class TCustomForm;
  friend LRESULT orv::detail::StdWndProc(HWND, UINT, WPARAM, LPARAM);

  TControlActionLinkClass GetActionLinkClass() const override;
  // Whether the control may have a window without a parent (forms, popups).
  virtual bool CanBeTopLevel() const;
  virtual void CreateParams(TCreateParams& Params);
  virtual void CreateWnd();
  virtual void CreateWindowHandle(const TCreateParams& Params);
  virtual void CreateHandle();
  virtual void DestroyWnd();
  virtual void DestroyWindowHandle();
  // Makes the window a window of the registered class ControlClassName.
  virtual void CreateSubClass(TCreateParams& Params, const Char* ControlClassName);
  // Shows or hides the window as Showing says, at the z-order of the control list.
  virtual void UpdateShowing();
  void UpdateControlState();
  void UpdateBoundsRect(const TRect& R) override;
  HWND GetDeviceContextWindow() const override;
  void SetClientSize(const TPoint& Value) override;
  void ChangeScale(int M, int D) override;

  virtual void PaintWindow(HDC DC);
  void PaintHandler(TMessage& M);
  // Fills the client area with the control's colour (WM_ERASEBKGND).
  virtual void EraseBackground(HDC DC);
  virtual void DoEnter();
  virtual void DoExit();
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  virtual void KeyUp(WORD& Key, TShiftState Shift);
  virtual void KeyPress(Char& Key);
  // True when the key was swallowed (by the form's preview or the handlers).
  bool DoKeyDown(TMessage& M);
  bool DoKeyUp(TMessage& M);
  bool DoKeyPress(TMessage& M);
  virtual void AlignControl(TControl* AControl);
  bool IsControlMouseMsg(TMessage& M);
  virtual void SelectFirstChild() {}
  void SelectChild(bool GoForward);
  virtual void SetChildOrderInternal(TControl* Child, int Order);
  // Docking: a client joins (made a child at ARect) or leaves this site.
  virtual void DoAddDockClient(TControl* Client, const TRect& ARect);
  virtual void DoRemoveDockClient(TControl* Client) {}
  // OnDockOver; accepts when unassigned.
  void DoDockOver(TDragDockObject* Source, int X, int Y, TDragState State, bool& Accept);
  // CM_DOCKCLIENT (LParam the drag object): the client docks here.
  virtual void CMDockClient(TMessage& M);
  // CM_UNDOCKCLIENT (WParam the new site or nullptr, LParam the client); Result 1 refuses.
  virtual void CMUnDockClient(TMessage& M) {}
  // CM_DOCKNOTIFICATION (WParam the client, LParam its TMessage*): a client's text or visibility changed.
  virtual void CMDockNotification(TMessage& M) {}

  // Message handlers.
  virtual void WMPaint(TMessage& M);
  virtual void WMEraseBkgnd(TMessage& M);
  virtual void WMSetFocus(TMessage& M);
  virtual void WMKillFocus(TMessage& M);
  // Runs the menu item whose shortcut the key of M is (see RunMenuShortCut).
  bool IsMenuKey(TMessage& M);
  virtual void WMKeyDown(TMessage& M);
  virtual void WMKeyUp(TMessage& M);
  virtual void WMChar(TMessage& M);
  virtual void WMSysKeyDown(TMessage& M);
  virtual void WMSysChar(TMessage& M);
  virtual void WMSize(TMessage& M);
  virtual void WMMove(TMessage& M);
  virtual void WMSetCursor(TMessage& M);
  virtual void WMMouseLeave(TMessage& M);
  virtual void WMCommand(TMessage& M);
  virtual void WMNotify(TMessage& M);
  virtual void WMNCDestroy(TMessage& M);
  virtual void WMGetDlgCode(TMessage& M) { DefaultHandler(M); }
  virtual void WMNextDlgCtl(TMessage& M);
  virtual void CMEnter(TMessage& M);
  virtual void CMExit(TMessage& M);
  virtual void CMDialogKey(TMessage& M);
  virtual void CMDialogChar(TMessage& M);
  virtual void CMChildKey(TMessage& M) {}
  virtual void CMWantSpecialKey(TMessage& M) {}
  virtual void CMShowingChanged(TMessage& M);
  virtual void CMFocusChanged(TMessage& M);
  virtual void CMCtl3DChanged(TMessage& M);
  virtual void CMParentCtl3DChanged(TMessage& M);
  virtual void CMRecreateWnd(TMessage& M);
  void CMVisibleChanged(TMessage& M) override;
  void CMEnabledChanged(TMessage& M) override;
  void CMFontChanged(TMessage& M) override;
  void CMColorChanged(TMessage& M) override;
  void CMSysColorChange(TMessage& M) override;
  void CMTextChanged(TMessage& M) override;
  void CMCursorChanged(TMessage& M) override;

  HWND FHandle = nullptr;
  HWND FParentWindow = nullptr;
  WNDPROC FDefWndProc = nullptr;
  std::vector<TControl*> FControls;     // windowless and windowed children, in z-order (bottom first)
  std::vector<TWinControl*> FTabList;  // windowed children in tab order
  std::vector<TControl*> FDockClients;
  bool FDockSite = false;
  TBevelCut FBevelInner = bvRaised;
  TBevelCut FBevelOuter = bvLowered;
  int FAlignLevel = 0;
  int FBorderWidth = 0;
  bool FTabStop = false;
  bool FDoubleBuffered = false;
  bool FCtl3D = true;
  bool FParentCtl3D = true;
  bool FShowing = false;
  TImeMode FImeMode = imDontCare;
  String FImeName;
  TBevelEdges FBevelEdges{beLeft, beTop, beRight, beBottom};
  TBevelKind FBevelKind = bkNone;
  int FBevelWidth = 1;
  std::unique_ptr<TBrush> FBrush;

  // The bevel frame: its width, the client rectangle left inside it, its painting.
  int BevelSize() const;
  void ShrinkByBevel(RECT& Rect) const;
  void PaintBevel();
  void BevelChanged();
  void WMGesture(TMessage& M);
};

// ---- painting controls ------------------------------------------------------------

// The canvas of a control: a context of the control's window, or for a
// windowless control of its parent's window, moved to the control and clipped to it.
class TControlCanvas : public TCanvas {
  ORV_CLASS(TControlCanvas, TCanvas)

 public:
  TControlCanvas() = default;
  ~TControlCanvas() override;
  TControl* GetControl() const { return FControl; }
  void SetControl(TControl* AControl);
  // Gives the context back to the window.
  void FreeHandle();
  // The window whose context the canvas holds, nullptr when it holds none of its own.
  HWND WindowHandle() const { return FWindowHandle; }

 protected:
  void CreateHandle() override;

 private:
  TControl* FControl = nullptr;
  HDC FDeviceContext = nullptr;
  HWND FWindowHandle = nullptr;
};

class TGraphicControl : public TControl {
  ORV_CLASS(TGraphicControl, TControl)

 public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas* GetCanvas() const { return FCanvas.get(); }

 protected:
  void Dispatch(TMessage& Message) override;
  virtual void Paint() {}
  virtual void WMPaint(TMessage& M);

 private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

class TCustomControl : public TWinControl {
  ORV_CLASS(TCustomControl, TWinControl)

 public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas* GetCanvas() const { return FCanvas.get(); }

 protected:
  void PaintWindow(HDC DC) override;
  virtual void Paint() {}

 private:
  std::unique_ptr<TControlCanvas> FCanvas;
};

// The default and cancel buttons of a form: Enter and Escape that no focused
// control wants reach the form as CM_DIALOGKEY, which it broadcasts to its
// children; a button answers (Result 1) when it is the default one for Enter
// or the cancel one for Escape. CM_FOCUSCHANGED (LParam the newly focused
// control) tells the buttons which of them is active.

namespace orv::detail {
// The control that has the mouse (for CM_MOUSEENTER/CM_MOUSELEAVE).
TControl*& MouseControl();
TControl*& CaptureControl();
// Called by the application for every message it hands a control, and by the
// modal loops of menus; the hint machinery watches the mouse here.
using TMouseMoveHook = std::function<void(TControl* Control, const TPoint& ScreenPos)>;
void SetMouseMoveHook(TMouseMoveHook Hook);
void CallMouseMoveHook(TControl* Control, const TPoint& ScreenPos);
void ControlDestroying(TControl* Control);
}  // namespace orv::detail
