// TApplication (the message loop, exceptions, message boxes, hints, the
// hidden application window), TScreen, the utility windows behind timers,
// and the unit that makes `Application` and `Screen`.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/classes/ClassRegistry.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/ControlsInternal.h"
#include "platform/vcl/Forms.h"
#include "platform/win/DisplayBackend.h"

using namespace orv::detail;

// Sets up the application and screen objects for the unit's lifetime and drives the program's
// messages. Run pumps messages through HandleMessage and ProcessMessage, waits in Idle when the
// queue is empty, and sends exceptions from dispatched messages to HandleException. A hidden
// window with a handler stored behind it receives the application's own messages, among them the
// hint timer's. Mouse moves reach HintMouseMessage through a hook; one timer then carries a hint
// from waiting to shown to hidden, with FHintControl, FHintActive and FHintTimerKind as shared
// state. The screen object keeps the form list, the active form and control, and the cursor table.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {

constexpr const Char* kUtilWindowClass = u"TPUtilWindow";
// Both hint phases share this id, so setting one timer replaces the other; FHintTimerKind tells
// whether the tick shows (1) or hides (2) the hint.
constexpr UINT_PTR kHintTimerId = 1;
// The widest a hint may be before its text wraps.
constexpr int kHintMaxWidth = 300;
// Where the hint window goes below the cursor.
constexpr int kHintCursorGap = 20;

// Forwards a window message to the TWndMethod whose address lies in the window's user data. Until
// AllocateHWnd has stored it, and after DeallocateHWnd has cleared it, messages get the default
// handling.
LRESULT UtilWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtr(wnd, GWLP_USERDATA));
  if (!method || !*method) return DefWindowProc(wnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  // A copy: the handler may free the window (a timer freed in its own tick).
  const TWndMethod handler = *method;
  try {
    handler(m);
  } catch (...) {
    // HandleException rethrows the current exception to examine it, so it has to be called inside
    // this catch block. Before Application exists the exception travels on to the caller.
    if (Application) Application->HandleException(nullptr);
    else throw;
  }
  return m.Result;
}

void RegisterWindowClass(const Char* name, WNDPROC proc) {
  WNDCLASS existing;
  if (GetClassInfo(nullptr, name, &existing)) return;
  WNDCLASS wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

// Gives a font the data of a logical font; one without a face name leaves the font as it was. The
// handle is temporary: SetHandle reads its data and does not take it over, so it is deleted here.
void FontFromLogFont(TFont* font, const LOGFONTW& lf) {
  if (!lf.lfFaceName[0]) return;
  HFONT h = CreateFontIndirectW(&lf);
  font->SetHandle(h);
  DeleteObject(h);
}

}  // namespace

// Moves Method to the heap, where the window's user data owns it. Release the window with
// DeallocateHWnd: DestroyWindow alone would not free that heap object.
HWND AllocateHWnd(TWndMethod Method) {
  RegisterWindowClass(kUtilWindowClass, &UtilWndProc);
  HWND wnd = CreateWindowEx(WS_EX_TOOLWINDOW, kUtilWindowClass, u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                            nullptr);
  if (!wnd) throw EOutOfResources(u"Fenster kann nicht erzeugt werden");
  SetWindowLongPtr(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new TWndMethod(std::move(Method))));
  return wnd;
}

void DeallocateHWnd(HWND Wnd) {
  if (!Wnd || !IsWindow(Wnd)) return;
  auto* method = reinterpret_cast<TWndMethod*>(GetWindowLongPtr(Wnd, GWLP_USERDATA));
  // Cleared before the delete, so that the messages DestroyWindow sends find no handler instead of
  // a freed one.
  SetWindowLongPtr(Wnd, GWLP_USERDATA, 0);
  delete method;
  DestroyWindow(Wnd);
}

// ---- TScreen --------------------------------------------------------------------------------

ORV_CLASS_IMPL(TScreen, TComponent)

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {
  FHintFont = std::make_unique<TFont>();
  FMenuFont = std::make_unique<TFont>();
  FIconFont = std::make_unique<TFont>();
  NONCLIENTMETRICS ncm;
  if (SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0)) {
    FontFromLogFont(FHintFont.get(), ncm.lfStatusFont);
    FontFromLogFont(FMenuFont.get(), ncm.lfMenuFont);
  }
  LOGFONTW icon{};
  if (SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof icon, &icon, 0)) FontFromLogFont(FIconFont.get(), icon);
}

TScreen::~TScreen() {
  for (const auto& [index, handle] : FCursorTable) DestroyCursor(handle);
}

// A cursor set by the program takes precedence over the built-in one of the same index.
HCURSOR TScreen::Cursors(TCursor Index) const {
  const auto found = FCursorTable.find(Index);
  return found != FCursorTable.end() ? found->second : CursorHandle(Index);
}

// The table takes ownership of Handle and destroys it on replacement or in the destructor. A null
// Handle removes the entry, so that Cursors falls back to CursorHandle.
void TScreen::SetCursors(TCursor Index, HCURSOR Handle) {
  const auto found = FCursorTable.find(Index);
  if (found != FCursorTable.end()) {
    // Setting the same handle again must stop here, or the cursor would be destroyed and then
    // stored.
    if (found->second == Handle) return;
    DestroyCursor(found->second);
    FCursorTable.erase(found);
  }
  if (Handle) FCursorTable.emplace(Index, Handle);
}

// An index out of range, negative ones included, throws std::out_of_range. A custom form that is
// not a TForm yields nullptr.
TForm* TScreen::Forms(int Index) const { return dynamic_cast<TForm*>(FForms.at(static_cast<std::size_t>(Index))); }

void TScreen::AddForm(TCustomForm* Form) { FForms.insert(FForms.begin(), Form); }

// Has to run while the active control still exists, because GetParentForm looks at it to find out
// whether it belongs to Form.
void TScreen::RemoveForm(TCustomForm* Form) {
  FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
  if (FActiveForm == Form) SetActiveForm(nullptr);
  if (FActiveControl && GetParentForm(FActiveControl) == Form) SetActiveControl(nullptr);
}

// A form that is not in the list is ignored, not added.
void TScreen::BringFormToFront(TCustomForm* Form) {
  auto it = std::find(FForms.begin(), FForms.end(), Form);
  if (it == FForms.end()) return;
  FForms.erase(it);
  FForms.insert(FForms.begin(), Form);
}

void TScreen::SetActiveForm(TCustomForm* Form) {
  if (FActiveForm == Form) return;
  // Stored before the event, so that its handler already reads the new form.
  FActiveForm = Form;
  if (OnActiveFormChange) OnActiveFormChange(this);
}

void TScreen::SetActiveControl(TWinControl* Control) {
  if (FActiveControl == Control) return;
  FActiveControl = Control;
  if (OnActiveControlChange) OnActiveControlChange(this);
}

// A value other than crDefault is put on the mouse at once; crDefault hands the choice back to the
// window under it.
void TScreen::SetCursor(TCursor Value) {
  if (FCursor == Value) return;
  FCursor = Value;
  if (Value != crDefault) {
    ::SetCursor(Cursors(Value));
    return;
  }
  // Back to the controls' own cursors: ask the window under the mouse.
  POINT p;
  GetCursorPos(&p);
  if (HWND wnd = WindowFromPoint(p)) SendMessage(wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd), HTCLIENT);
}

int TScreen::GetWidth() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::GetHeight() const { return GetSystemMetrics(SM_CYSCREEN); }

TRect TScreen::GetWorkAreaRect() const {
  RECT r{};
  // Without a work area from the system, the whole screen counts as one.
  if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0)) r = RECT{0, 0, GetWidth(), GetHeight()};
  return r;
}

int TScreen::GetPixelsPerInch() const { return DisplayBackend().PixelsPerInch(); }

// Enumerates the font families on the first call and answers later calls from the cached, sorted
// list.
const std::vector<String>& TScreen::GetFonts() {
  if (FFontsRead) return FFonts;
  FFontsRead = true;
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTW lf{};
  // With this character set and an empty face name the enumeration covers all families. A family
  // can be reported once per character set, hence the check for duplicates in the callback.
  lf.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(
      dc, &lf,
      [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) -> int {
        auto* list = reinterpret_cast<std::vector<String>*>(param);
        String name(font->lfFaceName);
        if (std::find(list->begin(), list->end(), name) == list->end()) list->push_back(name);
        return 1;
      },
      reinterpret_cast<LPARAM>(&FFonts), 0);
  DeleteDC(dc);
  std::sort(FFonts.begin(), FFonts.end());
  return FFonts;
}

// ---- TApplication ----------------------------------------------------------------------------

ORV_CLASS_IMPL(TApplication, TComponent)

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  // The program's file name without its extension.
  const String exe = GetExeName();
  const auto slash = exe.find_last_of(u'/');
  FTitle = slash == String::npos ? exe : exe.substr(slash + 1);
  // The last dot counts, and a leading one is kept: "planer.exe" gives "planer", "a.b.c" gives
  // "a.b", ".tool" stays ".tool".
  const auto dot = FTitle.find_last_of(u'.');
  if (dot != String::npos && dot > 0) FTitle.resize(dot);
}

TApplication::~TApplication() {
  // The hooks serve the program's application object; another one (a test's)
  // leaves them to it.
  if (ControlsStarted() && Application == this) {
    ControlsState().exceptionHook = nullptr;
    SetMouseMoveHook(nullptr);
  }
  // The hint window goes first, then the forms, and last the application window with its timer.
  FHintWindow.reset();
  DestroyComponents();  // the forms, while the application window still exists
  if (FHandle) {
    KillTimer(FHandle, kHintTimerId);
    DeallocateHWnd(FHandle);
  }
}

void TApplication::Initialize() { GetHandle(); }

String TApplication::GetExeName() const {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length. On
  // failure the name is empty.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return String();
  return Utf8ToString(std::string_view(path, static_cast<std::size_t>(n)));
}

// Creates the hidden window on first use. AppWndProc gets its first message after AllocateHWnd has
// stored the handler.
HWND TApplication::GetHandle() {
  if (!FHandle) {
    FHandle = AllocateHWnd([this](TMessage& m) { AppWndProc(m); });
    SetWindowText(FHandle, FTitle.c_str());
  }
  return FHandle;
}

void TApplication::AppWndProc(TMessage& M) {
  switch (M.Msg) {
    case WM_TIMER:
      if (M.WParam == kHintTimerId) {
        HintTimerExpired();
        return;
      }
      break;
    case WM_ACTIVATEAPP:
      if (M.WParam && OnActivate) OnActivate(this);
      if (!M.WParam && OnDeactivate) OnDeactivate(this);
      break;
    case WM_QUERYENDSESSION:
      // A nonzero answer agrees to the end of the session.
      M.Result = 1;
      return;
    default: break;
  }
  M.Result = DefWindowProc(FHandle, M.Msg, M.WParam, M.LParam);
}

void TApplication::SetTitle(const String& Value) {
  FTitle = Value;
  if (FHandle) SetWindowText(FHandle, FTitle.c_str());
}

// The first form reported here becomes the main form; later ones change nothing.
void TApplication::FormCreated(TCustomForm* Form) {
  if (!FMainForm) {
    FMainForm = Form;
    if (Form->FHandle) {
      // The main form was made before it knew it was the main one.
      Form->RecreateWnd();
    }
  }
}

void TApplication::CreateForm(TClass InstanceClass, TCustomForm*& Reference) {
  // Stays null until the constructor has returned, so code running during construction sees no
  // form yet, and a failed construction leaves null behind.
  Reference = nullptr;
  // The descent check is what makes the static_cast below valid.
  if (!InstanceClass || !InstanceClass->construct || !InstanceClass->InheritsFrom(TCustomForm::StaticClass()))
    throw EInvalidOperation(u"Die Klasse kann kein Formular erzeugen");
  auto* form = static_cast<TCustomForm*>(InstanceClass->construct(this));
  Reference = form;
  FormCreated(form);
}

void TApplication::Run() {
  FRunning = true;
  // Resets FRunning on every way out of Run, an exception included.
  struct TRunning {
    bool& flag;
    ~TRunning() { flag = false; }
  } running{FRunning};
  if (FMainForm && FShowMainForm) {
    if (FMainForm->GetWindowState() == wsMinimized) Minimize();
    FMainForm->SetVisible(true);
  }
  while (!FTerminated) HandleMessage();
}

// Only posts WM_QUIT. FTerminated is set when ProcessMessage takes that message from the queue, so
// the current handler finishes first.
void TApplication::Terminate() {
  if (FTerminated) return;
  PostQuitMessage(0);
}

// Takes one message from the queue and returns false when there is none. WM_QUIT counts as a
// message but is not dispatched.
bool TApplication::ProcessMessage(MSG& Msg) {
  if (!PeekMessage(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Msg.message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  // A press of a mouse button ends the hint shown, wherever it lands.
  if (FHintActive && (Msg.message == WM_LBUTTONDOWN || Msg.message == WM_RBUTTONDOWN ||
                      Msg.message == WM_MBUTTONDOWN || Msg.message == WM_NCLBUTTONDOWN ||
                      Msg.message == WM_NCRBUTTONDOWN))
    CancelHint();
  bool handled = false;
  // Runs outside the try below: an exception from OnMessage leaves ProcessMessage. HandleMessage
  // catches it, while ProcessMessages passes it to its caller.
  if (OnMessage) OnMessage(Msg, handled);
  if (!handled) {
    TranslateMessage(&Msg);
    try {
      DispatchMessage(&Msg);
    } catch (...) {
      HandleException(this);
    }
  }
  return true;
}

void TApplication::HandleMessage() {
  MSG msg;
  try {
    if (!ProcessMessage(msg)) Idle();
  } catch (...) {
    HandleException(this);
  }
}

// A handler that sets done to false is called again as soon as the queue is empty, without
// waiting. The FTerminated test keeps the loop from blocking when OnIdle itself has processed
// WM_QUIT.
void TApplication::Idle() {
  bool done = true;
  if (OnIdle) OnIdle(this, done);
  // Actions of the visible forms' controls update themselves when nothing else is to do.
  if (done && !FTerminated) WaitMessage();
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (ProcessMessage(msg)) {
  }
}

bool TApplication::GetActive() const {
  HWND active = GetActiveWindow();
  return active && (active == FHandle || FindControl(active) != nullptr);
}

void TApplication::BringToFront() {
  if (FMainForm && FMainForm->HandleAllocated()) {
    BringWindowToTop(FMainForm->GetHandle());
    SetActiveWindow(FMainForm->GetHandle());
  }
}

// Call this only from within a catch block: the bare throw raises the current exception again to
// sort it by type, and without one it ends the program. EAbort is dropped silently; other
// exceptions reach OnException or, without a handler, ShowException, foreign ones wrapped in an
// Exception.
void TApplication::HandleException(TObject* Sender) {
  try {
    throw;
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    if (OnException) OnException(Sender, e);
    else ShowException(e);
  } catch (const std::exception& e) {
    const Exception wrapped(Utf8ToString(e.what()));
    if (OnException) OnException(Sender, wrapped);
    else ShowException(wrapped);
  } catch (...) {
    const Exception unknown(u"Unbekannte Exception");
    if (OnException) OnException(Sender, unknown);
    else ShowException(unknown);
  }
}

void TApplication::ShowException(const Exception& E) {
  String message = E.Message();
  // Compares character codes: letters and digits lie above the full stop, so "Disk full" becomes
  // "Disk full.", while "Stop!" stays as it is because "!" lies below it.
  if (!message.empty() && message.back() > u'.') message += u'.';
  // Where no message box can be shown, the message goes to the error output.
  if (MessageBox(message, FTitle, MB_OK | MB_ICONSTOP) == 0)
    std::fprintf(stderr, "%s\n", StringToUtf8(message).c_str());
}

int TApplication::MessageBox(const String& Text, const String& Caption, UINT Flags) {
  // An installed procedure replaces the whole dialog, and its result is returned as is.
  if (FMessageBoxProc) return FMessageBoxProc(Text, Caption, Flags);
  TModalRequest request;
  request.Caption = Caption;
  request.Text = Text;
  request.Buttons = Flags;
  request.Window = FHandle;
  int result = 0;
  if (AskModalAnswerer(request, result)) return result;
  // Nothing here can show a message box: report failure as the platform does.
  return 0;
}

// ---- hints

void TApplication::SetHint(const String& Value) {
  if (FHint == Value) return;
  FHint = Value;
  if (OnHint) OnHint(this);
}

void TApplication::SetShowHint(bool Value) {
  FShowHint = Value;
  if (!Value) HideHint();
}

// Climbs while a control takes the setting from its parent; the first one that does not, or the
// topmost, decides. A label that inherits from a panel with its own ShowHint of true shows hints.
static bool ControlShowsHint(TControl* control) {
  for (TControl* c = control; c; c = c->GetParent()) {
    if (!c->GetParentShowHint() || !c->GetParent()) return c->GetShowHint();
  }
  return false;
}

void TApplication::HintMouseMessage(TControl* Control, const TPoint& ScreenPos) {
  if (!Control) return;
  // A windowed control hands its windowless children's moves on; take the innermost.
  if (auto* w = dynamic_cast<TWinControl*>(Control); w && w->HandleAllocated())
    if (TControl* inner = w->ControlAtPos(w->ScreenToClient(ScreenPos), false)) Control = inner;
  // Happens before the tests below, so the long hint reaches OnHint even where no hint window may
  // appear.
  SetHint(GetLongHint(Control->GetHint()));
  // Moves within the same control only update the position. A hint hidden by its timeout therefore
  // does not return until the mouse has been over another control.
  if (Control == FHintControl) {
    FHintCursor = ScreenPos;
    return;
  }
  // Read before HideHint clears it: moving straight from a shown hint to another control uses the
  // short pause.
  const bool wasActive = FHintActive;
  HideHint();
  FHintControl = Control;
  FHintCursor = ScreenPos;
  if (!FShowHint || !ControlShowsHint(Control) || Control->GetHint().empty()) {
    FHintControl = nullptr;
    return;
  }
  FHintTimerKind = 1;
  SetTimer(GetHandle(), kHintTimerId, static_cast<UINT>(wasActive ? FHintShortPause : FHintPause), nullptr);
}

void TApplication::HintTimerExpired() {
  // The timer would repeat, so it is stopped. The kind is cleared before acting on it, since
  // ActivateHint may set it to 2 for the hiding phase.
  KillTimer(FHandle, kHintTimerId);
  const int kind = FHintTimerKind;
  FHintTimerKind = 0;
  if (kind == 1 && FHintControl) ActivateHint(FHintCursor);
  else if (kind == 2) HideHint();
}

void TApplication::ActivateHint(const TPoint& CursorPos) {
  TControl* control = FHintControl ? FHintControl : FindDragTarget(CursorPos, false);
  if (!control || !FShowHint) return;
  THintInfo info;
  info.HintControl = control;
  info.HintColor = FHintColor;
  info.HintMaxWidth = kHintMaxWidth;
  info.CursorPos = control->ScreenToClient(CursorPos);
  info.CursorRect = control->GetClientRect();
  info.HintPos = TPoint{CursorPos.x, CursorPos.y + kHintCursorGap};
  info.HintStr = GetShortHint(control->GetHint());
  info.HideTimeout = FHintHidePause;
  // The control may change info or refuse the hint with a nonzero result; OnShowHint then has the
  // last word on text and permission.
  bool canShow = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  if (canShow && OnShowHint) OnShowHint(info.HintStr, canShow, info);
  if (!canShow || info.HintStr.empty()) return;
  if (!FHintWindow) FHintWindow = std::make_unique<THintWindow>(nullptr);
  FHintWindow->SetColor(info.HintColor);
  TRect r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
  r = Bounds(info.HintPos.x, info.HintPos.y, r.Width(), r.Height());
  if (Screen) {
    // Keep the hint on the screen.
    if (r.right > Screen->GetWidth()) r = Bounds(Screen->GetWidth() - r.Width(), r.top, r.Width(), r.Height());
    // A hint too low moves above the cursor. On a screen 1080 high with the cursor at y 1070, a
    // hint 30 high would start at 1090; it goes to 1070 - 30 - 2 = 1038.
    if (r.bottom > Screen->GetHeight())
      r = Bounds(r.left, CursorPos.y - r.Height() - 2, r.Width(), r.Height());
  }
  FHintWindow->ActivateHint(r, info.HintStr);
  FHintActive = true;
  // With a timeout of zero or less no hiding timer is set, and the hint stays until something else
  // hides it.
  if (info.HideTimeout > 0) {
    FHintTimerKind = 2;
    SetTimer(FHandle, kHintTimerId, static_cast<UINT>(info.HideTimeout), nullptr);
  }
}

// Ends a waiting or shown hint but keeps FHintControl. The window object is kept for the next
// hint; only its handle is released.
void TApplication::HideHint() {
  if (FHandle && FHintTimerKind) KillTimer(FHandle, kHintTimerId);
  FHintTimerKind = 0;
  FHintActive = false;
  if (FHintWindow && FHintWindow->HandleAllocated()) FHintWindow->ReleaseHandle();
}

// Also forgets the control, so that no pointer to a destroyed control remains and the next move
// over the same control can start a new hint.
void TApplication::CancelHint() {
  HideHint();
  FHintControl = nullptr;
}

// ---- the unit --------------------------------------------------------------------------------

namespace {

// Form data names components of other forms as "Form.Component": the forms
// of the screen are the global components found by name.
int gFormFinder = 0;

TComponent* FindScreenForm(const String& Name) {
  if (!Screen) return nullptr;
  for (int i = 0; i < Screen->CustomFormCount(); ++i) {
    TCustomForm* form = Screen->CustomForms(i);
    // Skips forms being destroyed, so that form data is not linked to a component about to vanish.
    if (!form->ComponentState().Contains(csDestroying) && SameText(form->GetName(), Name)) return form;
  }
  return nullptr;
}

}  // namespace

ORV_UNIT(VclForms, UnitLevel::Vcl, 10,
         [] {
           // Made before Application and deleted after it, so the screen is still there while the
           // application's destructor destroys the forms.
           Screen = new TScreen(nullptr);
           Application = new TApplication(nullptr);
           ControlsState().exceptionHook = [](TObject* sender) { Application->HandleException(sender); };
           SetMouseMoveHook([](TControl* control, const TPoint& pos) {
             if (Application) Application->HintMouseMessage(control, pos);
           });
           // Without this, the hint timer could reach a control that has been freed in the
           // meantime.
           ControlsState().controlDestroyingHook = [](TControl* control) {
             if (Application && Application->GetHintControl() == control) Application->CancelHint();
           };
           gFormFinder = RegisterFindGlobalComponentProc(FindScreenForm);
           // The desktop asking the program to end (SIGTERM, SIGINT) closes the
           // main form as its close box does; without one the loop ends.
           SetQuitRequestHandler([] {
             // The close command is posted, not sent, so it takes its turn in the message loop.
             TCustomForm* main = Application ? Application->GetMainCustomForm() : nullptr;
             if (main && main->HandleAllocated())
               PostMessage(main->GetHandle(), WM_SYSCOMMAND, SC_CLOSE, 0);
             else if (Application)
               Application->Terminate();
           });
         },
         [] {
           SetQuitRequestHandler(nullptr);
           UnregisterFindGlobalComponentProc(gFormFinder);
           // The pointer is cleared only afterwards: the destructor compares Application with
           // itself to decide whether to remove the hooks.
           delete Application;
           Application = nullptr;
           delete Screen;
           Screen = nullptr;
         });
