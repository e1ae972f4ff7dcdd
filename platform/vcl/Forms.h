// Forms and the application: TCustomForm/TForm (frame, placement, focus
// tracking, showing, closing, modal showing, form data with events bound by
// method name), THintWindow, TScreen (the forms, the active form and
// control, the cursor, the desktop) and TApplication (the message loop,
// exceptions, hints, the hidden application window). The globals
// `Application` and `Screen` exist while the units run.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Controls.h"

class TCustomForm;
class TForm;
class TStream;
class TTimer;

// Message box flags and answers.
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = SetOf<TBorderIcon>;
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter,
};
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStateFlag { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = SetOf<TFormStateFlag>;

template <> PTypeInfo TypeInfoOf<TPosition>();
template <> PTypeInfo TypeInfoOf<TFormStyle>();
template <> PTypeInfo TypeInfoOf<TWindowState>();

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TMessageEvent = std::function<void(MSG& Msg, bool& Handled)>;
using TShowHintEvent = std::function<void(String& HintStr, bool& CanShow, THintInfo& HintInfo)>;

// The part of a hint before "|" (shown in the hint window) and after it (the
// application's Hint, for status lines); a hint without "|" is both.
String GetShortHint(const String& Hint);
String GetLongHint(const String& Hint);

// ---- forms ------------------------------------------------------------------------

class TCustomForm : public TWinControl {
  ORV_CLASS(TCustomForm, TWinControl)

 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;
  // OnCreate runs here: for forms made with CreateComponent or Application->CreateForm.
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // Reads the form's properties, children and event bindings from form data
  // (binary or text); events are bound by name to the form class's published methods.
  void ReadFormData(TStream* Stream);
  void ReadFormText(const String& Text);
  // Form data holds the form's controls and, as the root, the components it
  // owns that no parent lists (menus, timers, data sets).
  void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

  void Show();
  void Hide() { SetVisible(false); }
  void Close();
  // Frees the form once the messages now waiting have been handled.
  void Release();
  virtual TModalResult ShowModal();
  virtual bool CloseQuery();
  TModalResult GetModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  TFormState GetFormState() const { return FFormState; }

  TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TBorderIcons GetBorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TPosition GetPosition() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TFormStyle GetFormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  TWindowState GetWindowState() const;
  void SetWindowState(TWindowState Value);
  bool GetKeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  bool GetActive() const { return FActive; }
  TCanvas* GetCanvas() const { return FCanvas.get(); }

  // Focus.
  TWinControl* GetActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  void FocusControl(TWinControl* Control);
  void DefocusControl(TWinControl* Control, bool Removing);
  // Called when a control of the form receives the focus; sends the exits
  // and enters. False when a handler moved the focus elsewhere meanwhile.
  bool SetFocusedControl(TWinControl* Control);
  TWinControl* GetFocusedControl() const { return FFocusedControl; }
  // Focuses the active control, or the form itself.
  void SetFormFocus();
  void SendCancelMode(TControl* Sender);
  bool CanFocus() override;
  TRect GetClientRect() override;
  // The client size as form data holds it: kept while reading, applied once loaded.
  int GetFormClientWidth() { return GetClientWidth(); }
  void SetFormClientWidth(int Value);
  int GetFormClientHeight() { return GetClientHeight(); }
  void SetFormClientHeight(int Value);
  void Loaded() override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;

 protected:
  friend class TWinControl;
  friend class TApplication;

  bool CanBeTopLevel() const override { return true; }
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& M) override;
  void PaintWindow(HDC DC) override;
  virtual void Paint();
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& Action);
  virtual void Activate();
  virtual void Deactivate();
  void CloseModal();
  void SetActive(bool Value);
  void PlaceOnFirstShow();
  void Notification(TComponent* AComponent, TOperation Operation) override;

  void CMShowingChanged(TMessage& M) override;
  void CMVisibleChanged(TMessage& M) override;
  void CMDialogKey(TMessage& M) override;
  virtual void WMActivate(TMessage& M);
  virtual void WMClose(TMessage& M);
  virtual void CMRelease(TMessage& M);
  virtual void CMControlListChange(TMessage& M);
  void WMSetFocus(TMessage& M) override;

  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition FPosition = poDefaultPosOnly;
  TFormStyle FFormStyle = fsNormal;
  TWindowState FWindowState = wsNormal;
  TFormState FFormState;
  bool FKeyPreview = false;
  bool FActive = false;
  bool FPlaced = false;
  bool FDestroyCalled = false;
  TModalResult FModalResult = mrNone;
  int FPendingClientWidth = -1;
  int FPendingClientHeight = -1;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  std::unique_ptr<TControlCanvas> FCanvas;
};

class TForm : public TCustomForm {
  ORV_CLASS(TForm, TCustomForm)

 public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// A small top-level window for hints: never activated, above the others.
class THintWindow : public TCustomControl {
  ORV_CLASS(THintWindow, TCustomControl)

 public:
  explicit THintWindow(TComponent* AOwner);
  // The window's bounds for Hint, at most MaxWidth wide, with its top left at 0,0.
  virtual TRect CalcHintRect(int MaxWidth, const String& AHint, void* AData = nullptr);
  // Shows Hint in Rect (screen coordinates) without taking the focus.
  virtual void ActivateHint(TRect Rect, const String& AHint);
  void ReleaseHandle();
  bool IsHintShown() const;

 protected:
  bool CanBeTopLevel() const override { return true; }
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
};

// ---- screen -----------------------------------------------------------------------

class TScreen : public TComponent {
  ORV_CLASS(TScreen, TComponent)

 public:
  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;

  // Forms in z-order, the frontmost first.
  int FormCount() const { return static_cast<int>(FForms.size()); }
  TForm* Forms(int Index) const;
  int CustomFormCount() const { return static_cast<int>(FForms.size()); }
  TCustomForm* CustomForms(int Index) const { return FForms.at(static_cast<std::size_t>(Index)); }
  TForm* GetActiveForm() const { return dynamic_cast<TForm*>(FActiveForm); }
  TCustomForm* GetActiveCustomForm() const { return FActiveForm; }
  TWinControl* GetActiveControl() const { return FActiveControl; }

  // A cursor other than crDefault overrides every control's own.
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  // The cursor table: the cursor put under an index, else the system cursor
  // of a TCursor value (the arrow for an unknown index).
  HCURSOR Cursors(TCursor Index) const;
  // Puts a cursor under an index; the screen owns it from then on and frees it
  // when it is replaced, when nullptr is put there, and when the screen goes.
  void SetCursors(TCursor Index, HCURSOR Handle);

  int GetWidth() const;
  int GetHeight() const;
  TRect GetDesktopRect() const { return TRect{0, 0, GetWidth(), GetHeight()}; }
  TRect GetWorkAreaRect() const;
  int GetWorkAreaLeft() const { return GetWorkAreaRect().left; }
  int GetWorkAreaTop() const { return GetWorkAreaRect().top; }
  int GetWorkAreaWidth() const { return GetWorkAreaRect().Width(); }
  int GetWorkAreaHeight() const { return GetWorkAreaRect().Height(); }
  int GetPixelsPerInch() const;
  int GetMonitorCount() const { return 1; }
  // Installed font families, sorted.
  const std::vector<String>& GetFonts();
  TFont* GetHintFont() const { return FHintFont.get(); }
  TFont* GetMenuFont() const { return FMenuFont.get(); }
  TFont* GetIconFont() const { return FIconFont.get(); }

  TNotifyEvent OnActiveFormChange;
  TNotifyEvent OnActiveControlChange;

 private:
  friend class TCustomForm;
  void AddForm(TCustomForm* Form);
  void RemoveForm(TCustomForm* Form);
  void BringFormToFront(TCustomForm* Form);
  void SetActiveForm(TCustomForm* Form);
  void SetActiveControl(TWinControl* Control);

  std::vector<TCustomForm*> FForms;
  TCustomForm* FActiveForm = nullptr;
  TWinControl* FActiveControl = nullptr;
  TCursor FCursor = crDefault;
  std::map<TCursor, HCURSOR> FCursorTable;
  std::vector<String> FFonts;
  bool FFontsRead = false;
  std::unique_ptr<TFont> FHintFont;
  std::unique_ptr<TFont> FMenuFont;
  std::unique_ptr<TFont> FIconFont;
};

// ---- application --------------------------------------------------------------------

// Shows a message box and returns the button chosen (IDOK ...); the standard
// dialogs install theirs.
using TMessageBoxProc = std::function<int(const String& Text, const String& Caption, UINT Flags)>;

class TApplication : public TComponent {
  ORV_CLASS(TApplication, TComponent)

 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  void Initialize();
  const String& GetTitle() const { return FTitle; }
  void SetTitle(const String& Value);
  // The hidden application window; its title is the Title.
  HWND GetHandle();
  // Whether the application window exists yet (GetHandle creates it).
  bool HandleAllocated() const { return FHandle != nullptr; }
  String GetExeName() const;

  // Creates a form owned by the application; the first one becomes the main form.
  template <typename T>
  void CreateForm(T*& Reference) {
    Reference = nullptr;
    T* form = CreateComponent<T>(this);
    Reference = form;
    FormCreated(form);
  }
  void CreateForm(TClass InstanceClass, TCustomForm*& Reference);
  TForm* GetMainForm() const { return dynamic_cast<TForm*>(FMainForm); }
  TCustomForm* GetMainCustomForm() const { return FMainForm; }
  bool GetShowMainForm() const { return FShowMainForm; }
  void SetShowMainForm(bool Value) { FShowMainForm = Value; }
  bool GetMainFormOnTaskbar() const { return FMainFormOnTaskbar; }
  void SetMainFormOnTaskbar(bool Value) { FMainFormOnTaskbar = Value; }

  // The message loop: shows the main form and handles messages until Terminate.
  void Run();
  void Terminate();
  bool GetTerminated() const { return FTerminated; }
  void ProcessMessages();
  void HandleMessage();
  // Whether one of the application's windows is the active window.
  bool GetActive() const;
  void BringToFront();
  void Minimize() { FMinimized = true; }
  void Restore() { FMinimized = false; }
  bool IsMinimized() const { return FMinimized; }

  // Reports the exception being handled (call from a catch block): OnException,
  // or a message box. EAbort stays silent.
  void HandleException(TObject* Sender);
  void ShowException(const Exception& E);
  int MessageBox(const String& Text, const String& Caption, UINT Flags = MB_OK);
  void SetMessageBoxProc(TMessageBoxProc Proc) { FMessageBoxProc = std::move(Proc); }

  // Hints.
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value);
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  int GetHintPause() const { return FHintPause; }
  void SetHintPause(int Value) { FHintPause = Value; }
  int GetHintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int Value) { FHintHidePause = Value; }
  int GetHintShortPause() const { return FHintShortPause; }
  void SetHintShortPause(int Value) { FHintShortPause = Value; }
  TColor GetHintColor() const { return FHintColor; }
  void SetHintColor(TColor Value) { FHintColor = Value; }
  void ActivateHint(const TPoint& CursorPos);
  void HideHint();
  void CancelHint();
  THintWindow* GetHintWindow() const { return FHintWindow.get(); }
  TControl* GetHintControl() const { return FHintControl; }
  // The mouse moved over Control: the hint machinery follows it.
  void HintMouseMessage(TControl* Control, const TPoint& ScreenPos);

  TExceptionEvent OnException;
  TIdleEvent OnIdle;
  TNotifyEvent OnHint;
  TMessageEvent OnMessage;
  TShowHintEvent OnShowHint;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

 private:
  friend class TCustomForm;
  void FormCreated(TCustomForm* Form);
  bool ProcessMessage(MSG& Msg);
  void Idle();
  void HintTimerExpired();
  void AppWndProc(TMessage& M);

  String FTitle;
  HWND FHandle = nullptr;
  TCustomForm* FMainForm = nullptr;
  bool FShowMainForm = true;
  bool FMainFormOnTaskbar = false;
  bool FTerminated = false;
  bool FMinimized = false;
  bool FRunning = false;
  TMessageBoxProc FMessageBoxProc;
  String FHint;
  bool FShowHint = true;
  int FHintPause = 500;
  int FHintHidePause = 2500;
  int FHintShortPause = 50;
  TColor FHintColor = clInfoBk;
  TControl* FHintControl = nullptr;
  TPoint FHintCursor;
  bool FHintActive = false;
  int FHintTimerKind = 0;  // 0 none, 1 waiting to show, 2 waiting to hide
  std::unique_ptr<THintWindow> FHintWindow;
};

// Exist from the start of the units to their stop.
extern TApplication* Application;
extern TScreen* Screen;

// A hidden window that hands its messages to Method; for timers and the like.
HWND AllocateHWnd(TWndMethod Method);
void DeallocateHWnd(HWND Wnd);
