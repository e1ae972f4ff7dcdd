// TKLXApplication: theme switches, edit mode, log file, stop-watch,
// previous-instance detection, pattern bitmaps and the application timer slots.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "klx/core/KLXClass.h"
#include "klx/core/KLXFiles.h"
#include "klx/core/KLXIniCtrl.h"
#include "klx/core/KLXStrings.h"
#include "platform/gdi/Surface.h"
#include "platform/os/SharedMemory.h"
#include "platform/os/SystemPower.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsFiles.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

namespace {

constexpr char16_t kLogExtension[] = u".LOG";
constexpr char16_t kBackupExtension[] = u".l";
// Each mask character stands for one part of an entry: '#' number, 't' time, 'd' date, 'l' the
// text. The first three also need their option, so with the default options this mask yields
// "00001: text".
constexpr char16_t kDefaultLogMask[] = u"#tdl";
// A maximum of 100 or less, including the default -1, turns the size check in LogWrite off.
constexpr int kLogMinSizeLimit = 100;
constexpr int kLogNumberDigits = 5;
constexpr int kLogLineWidth = 80;
constexpr char kLineEnd[] = "\r\n";
// The stop-watch reads the clock's millisecond tick.
constexpr Int64 kStopWatchFrequency = 1000;
// One image of the classic check-box strip (4 columns by 3 rows).
constexpr Integer kCheckImageSize = 13;
// A custom check bitmap holds six images side by side in a single row, so only its width is
// divided.
constexpr int kCustomCheckColumns = 6;
constexpr int kPatternSize = 8;
constexpr std::uint32_t kWhitePixel = 0xFFFFFFFFu;

const TKLXApplicationOptions kDefaultOptions{aoMouseCtrlActive, aoLogAlwaysClear, aoLogHeader, aoLogNr};

String ApplicationTitle() { return Application ? Application->GetTitle() : String(); }

// A TColor keeps red in its lowest byte while the pixel wants it above green and blue, so the
// outer bytes swap and alpha is set to opaque: 0x000000FF becomes 0xFFFF0000. ColorToRGB comes
// first because system colours are not RGB values.
std::uint32_t PixelOf(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// The block other instances of the program read: instance handle,
// application window, main-form window, reserved; 32 bits each, little-endian.
constexpr std::size_t kInstanceBlockSize = 16;
constexpr std::size_t kInstanceAppWindowOffset = 4;
constexpr std::size_t kInstanceMainFormOffset = 8;

// Assembled byte by byte, so the result does not depend on the processor's byte order: 78 56 34 12
// reads as 0x12345678. WriteBlockValue is the exact inverse.
std::uint32_t ReadBlockValue(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void WriteBlockValue(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A window handle as the 32-bit value of the block.
std::uint32_t BlockValueOf(HWND wnd) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(wnd)); }

// An empty string stays empty, so it cannot add a lone backslash to a path.
String WithRegDelimiter(const String& s) { return s.empty() || s.back() == u'\\' ? s : s + u'\\'; }


}  // namespace

TKLXThemeMode KLXCtlXPThemeMode(bool ctlXP) { return ctlXP ? ttmPlatform : ttmNone; }

// The owner argument is ignored. FLogPrefix has to be set before ApplyLogName, which reads it to
// choose the folder.
TKLXApplication::TKLXApplication(TComponent* /*AOwner*/) : TComponent(nullptr) {
  FOptions = kDefaultOptions;
  FLogPrefix = ppProgram;
  FLogMaxSize = -1;
  STWStart();
  ApplyLogName(String());
  // Differs from any ordinary colour, so the first such request to GetBrushBitmap builds the
  // bitmap.
  FLastColor = clNone;
  FMask = kDefaultLogMask;
  FIsPrevRunning = false;
  if (!ComponentState().Contains(csDesigning)) CheckPrevInstance();
  // The pool ticks every 50, so the interval of an application timer must be a positive multiple
  // of 50; AddTimer with 120 raises.
  FTimerPool = new TKLXTimerPool(nullptr, 50);
  FEditMode = TKLXEditModes{emInsert};
  FIniCtrl = new TKLXIniCtrl(nullptr);
  FTimerFrequency = kStopWatchFrequency;
  FCheckWidth = kCheckImageSize;
  FCheckHeight = kCheckImageSize;
}

// The settings control and the pool were created without owner, so nothing else deletes them. The
// instance mapping stays open until here because its name has to exist for as long as the program
// runs.
TKLXApplication::~TKLXApplication() {
  delete FIniCtrl;
  delete FTimerPool;
  CloseInstanceMapping();
}

// ---- themes

// Visual styles are not available on this platform.
bool TKLXApplication::XPThemesSupported() const { return false; }

bool TKLXApplication::GetUseXPThemes() const { return FUseXPThemes && XPThemesSupported(); }

void TKLXApplication::SetUseXPThemes(bool value) {
  // A request to switch on is dropped while themes are unsupported, so once switched off the flag
  // stays off.
  if (value == FUseXPThemes || (value && !XPThemesSupported())) return;
  FUseXPThemes = value;
  if (ComponentState().Contains(csDesigning) || !XPThemesSupported()) return;
  if (Application) SendMessage(Application->GetHandle(), WM_THEMECHANGED, 0, 0);
  DoThemeChange();
}

void TKLXApplication::SetUseXPThemesKLXOnly(bool value) {
  if (value == FKLXOnly) return;
  FKLXOnly = value;
  // DoThemeChange reads FKLXOnly, so the new value must already be stored here.
  if (value && FGlobalThemeMode != ttmPlatform) DoThemeChange();
}

void TKLXApplication::SetThemeGlobalMode(TKLXThemeMode value) {
  if (value == FGlobalThemeMode) return;
  // Stored before the broadcast, so that controls asking for the mode while handling the message
  // get the new one.
  FGlobalThemeMode = value;
  DoThemeChange();
}

namespace {
// WM_THEMECHANGED to every windowed child that has a window, then into its
// children, whether they have one or not.
void BroadcastThemeChanged(TWinControl* parent) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* child = dynamic_cast<TWinControl*>(parent->Controls(i));
    // Controls that are not windowed are skipped; they have no window to receive the message.
    if (child == nullptr) continue;
    // HandleAllocated is asked first so that GetHandle does not create a window merely to notify
    // it.
    if (child->HandleAllocated()) SendMessage(child->GetHandle(), WM_THEMECHANGED, 0, 0);
    BroadcastThemeChanged(child);
  }
}
}  // namespace

void TKLXApplication::DoThemeChange() {
  if (!Screen) return;
  // A handler may close forms: the count is read again for every form.
  for (int i = 0; i < Screen->CustomFormCount(); ++i) {
    TCustomForm* form = Screen->CustomForms(i);
    // The form gets the private message before its controls do. WM_THEMECHANGED follows, children
    // first and the form last.
    form->Perform(CM_KLXTHEMECHANGED, 0, 0);
    if (form->GetVisible()) {
      TMessage message{CM_KLXTHEMECHANGED, 0, 0, 0};
      form->Broadcast(message);
    }
    BroadcastThemeChanged(form);
    // KLX-only mode spares just the form itself; its windowed children have already received
    // WM_THEMECHANGED.
    if (!FKLXOnly) form->Perform(WM_THEMECHANGED, 0, 0);
  }
}

void TKLXApplication::SetEditMode(TKLXEditModes value) {
  // An unchanged value ends here, so a handler of OnEditModeChange that sets the same mode again
  // does not recurse.
  if (value == FEditMode) return;
  FEditMode = value;
  if (OnEditModeChange) OnEditModeChange(this);
}

// Reading never creates the application window: without one there is no title.
String TKLXApplication::GetUnicodeTitle() const {
  if (!Application || !Application->HandleAllocated()) return String();
  return GetWindowText(Application->GetHandle());
}

void TKLXApplication::SetUnicodeTitle(const String& value) {
  if (Application) SetWindowText(Application->GetHandle(), value.c_str());
}

// ---- log file

void TKLXApplication::ApplyLogName(const String& name) {
  // A blank name becomes the program's path with the extension replaced: demo.exe logs to
  // demo.LOG.
  String result = KLXIsBlank(name) ? ChangeFileExt(KLXProgramPath(), kLogExtension) : name;
  if (ExtractFileExt(result).empty()) result += kLogExtension;
  // With ppFixed the name keeps whatever folder it carries. Every other prefix discards that
  // folder and uses its own.
  if (FLogPrefix == ppFixed) {
    FLogName = result;
    return;
  }
  String folder;
  KLXGetPrefixPath(FLogPrefix, true, folder);
  FLogName = folder + ExtractFileName(result);
}

void TKLXApplication::SetLogName(const String& value) { ApplyLogName(value); }

void TKLXApplication::SetLogPrefix(TKLXPathPrefix value) {
  if (value == FLogPrefix) return;
  FLogPrefix = value;
  // The resolved name is fed back in, so the file name survives a prefix change. Switching to
  // ppFixed keeps the folder of the previous prefix.
  ApplyLogName(FLogName);
}

// Only appends to `out`; LogWrite does the file access, so header and entry reach the file in one
// write.
void TKLXApplication::WriteLogHeader(std::string& out) {
  const TDateTime now = Now();
  const auto line = [&out](const String& text) { out += StringToAnsi(text) + kLineEnd; };
  line(String());
  line(u"LogFile started: " + DateToStr(now) + u" " + FormatDateTime(FormatSettings.ShortTimeFormat, now));
  line(u"Application    : " + ApplicationTitle());
  line(u"Path/ExeName   : " + KLXProgramPath());
  if (!KLXIsBlank(FVersion)) line(u"Version        : " + FVersion);
  if (OnHeaderWrite) {
    TStringList extra;
    OnHeaderWrite(this, &extra);
    // The handler's lines go above the row of asterisks. A list left empty still adds a line end.
    out += StringToAnsi(extra.GetText()) + kLineEnd;
  }
  line(KLXStringOfChar(kLogLineWidth, u'*'));
  line(String());
  line(u"Entries:");
}

void TKLXApplication::LogWrite(const String& aValue) {
  bool clear = false;
  // The size is tested before writing, so the file can pass the limit by the last entry. With
  // laNone, and no cancel from the handler, logging simply goes on.
  if (FLogMaxSize > kLogMinSizeLimit && FileExists(FLogName) && KLXFileSize(FLogName) > FLogMaxSize) {
    bool cancel = false;
    if (OnMaxLogSize) OnMaxLogSize(this, FLogName, cancel);
    // Cancelling drops this entry altogether.
    if (cancel) return;
    if (FlogAction == laClearLog) {
      clear = true;
    } else if (FlogAction == laBackupLog) {
      // Takes the first unused number: demo.LOG is renamed to demo.l0, or to demo.l1 if demo.l0
      // exists. Older backups are never overwritten.
      for (int n = 0;; ++n) {
        const String backup = ChangeFileExt(FLogName, kBackupExtension + IntToStr(n));
        if (FileExists(backup)) continue;
        RenameFile(FLogName, backup);
        break;
      }
      clear = true;
      // Message handlers may run here, before the entry is written.
      if (Application) Application->ProcessMessages();
    }
  }
  // FUpdate stays 0 until a write has succeeded, so after a failed attempt the next call still
  // counts as the first entry.
  const bool firstEntry = FUpdate == 0;
  // With aoLogAlwaysClear the first entry discards the file of an earlier run, and later entries
  // append.
  const bool truncate = clear || !FileExists(FLogName) || (FOptions.Contains(aoLogAlwaysClear) && firstEntry);
  std::ofstream file(StringToUtf8(FLogName), std::ios::binary | (truncate ? std::ios::trunc : std::ios::app));
  // A file that cannot be opened is passed over silently, whereas a failed write raises below.
  if (!file) return;
  std::string out;
  // Clearing for size writes a header even without aoLogHeader.
  if (clear || (firstEntry && FOptions.Contains(aoLogHeader))) WriteLogHeader(out);
  // The three commands must match exactly. They bypass the mask and do not use up an entry number.
  if (aValue == u"#CR") {
    out += kLineEnd;
  } else if (aValue == u"#Header") {
    WriteLogHeader(out);
  } else if (aValue == u"#Line") {
    out += StringToAnsi(KLXStringOfChar(kLogLineWidth, u'*')) + kLineEnd;
  } else {
    // Numbering runs for the life of the object; clearing or backing up the file does not restart
    // it.
    ++FCounter;
    const TDateTime now = Now();
    String line;
    for (Char c : FMask) {
      if (c == u'#' && FOptions.Contains(aoLogNr)) {
        String number = IntToStr(FCounter);
        // Pads to five digits: 7 becomes 00007, while 123456 stays as it is.
        if (number.size() < kLogNumberDigits) number.insert(0, kLogNumberDigits - number.size(), u'0');
        line += number + u": ";
      } else if (c == u't' && FOptions.Contains(aoLogTime)) {
        line += u" [" + FormatDateTime(FormatSettings.ShortTimeFormat, now) + u"]";
      } else if (c == u'd' && FOptions.Contains(aoLogDate)) {
        line += u" [" + DateToStr(now) + u"]";
      } else if (c == u'l') {
        line += aValue;
      }
    }
    out += StringToAnsi(line) + kLineEnd;
  }
  file << out;
  // Closing flushes the buffer, so a write error shows up in the stream state only after this;
  // hence the test follows it.
  file.close();
  if (!file) throw EInOutError(u"Log file " + FLogName + u" cannot be written");
  FUpdate = 1;
}

namespace {
// "<message>, Address: <address>", led by the sender's class and name.
String ExceptionEntry(TObject* sender, const String& message, const void* address) {
  // The address is that of the exception object, not of the code that raised it. It has at least
  // eight hex digits.
  String text = message + u", Address: " +
                IntToHex(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address)), 8);
  if (sender == nullptr) return text;
  const auto* component = dynamic_cast<const TComponent*>(sender);
  if (component && !component->GetName().empty())
    return sender->ClassName() + u" (Name: " + component->GetName() + u"): " + text;
  return sender->ClassName() + u": " + text;
}
}  // namespace

void TKLXApplication::LogException(TObject* sender) {
  // Null outside a catch block, so a call from there logs nothing.
  const std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    // Rethrowing is the way to get the type back from the pointer. An error raised by LogWrite
    // inside one of the handlers leaves this method, because the neighbouring clauses do not cover
    // it.
    std::rethrow_exception(current);
  } catch (const Exception& e) {
    LogWrite(ExceptionEntry(sender, e.Message(), &e));
  } catch (const std::exception& e) {
    LogWrite(ExceptionEntry(sender, Utf8ToString(e.what()), &e));
  } catch (...) {
  }
}

void TKLXApplication::HandleException(TObject* sender, const Exception& e) {
  bool cancel = false;
  if (OnException) OnException(sender, e, cancel);
  if (cancel) return;
  if (FOptions.Contains(aoLogException)) LogWrite(ExceptionEntry(sender, e.Message(), &e));
  // EAbort is the silent exception: it is logged like the others but not shown.
  if (dynamic_cast<const EAbort*>(&e) != nullptr) return;
  // Showing, not Application->HandleException: a program may have made this
  // method the platform application's OnException.
  if (Application) Application->ShowException(e);
  else std::cerr << e.ClassName() << ": " << e.what() << '\n';
}

// ---- previous instance

void TKLXApplication::CheckPrevInstance() {
  // Only a to z are raised to upper case, so that starting the program under a differently cased
  // path gives the same mapping name.
  String programPath = KLXProgramPath();
  for (Char& c : programPath)
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - u'a' + u'A');
  // Without the folder, copies of the program in different folders count as the same program.
  const String name = ExtractFileName(programPath);
  // INVALID_HANDLE_VALUE asks for plain shared memory with no file behind it.
  FMHandle = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kInstanceBlockSize, name.c_str());
  if (FMHandle == nullptr) return;
  // Must be read straight after CreateFileMapping, as later calls may overwrite the error code.
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  auto* block = static_cast<std::uint8_t*>(MapViewOfFile(FMHandle, FILE_MAP_ALL_ACCESS, 0, 0, kInstanceBlockSize));
  if (block == nullptr) return;
  // A later instance only reads, so the block goes on describing the instance that created it.
  if (existed) {
    FIsPrevRunning = true;
    FPreviouseAppWin = ReadBlockValue(block + kInstanceAppWindowOffset);
  } else {
    // There is no module instance handle here: that value stays 0.
    std::fill(block, block + kInstanceBlockSize, std::uint8_t{0});
    // The window values stay 0 if there is no application object, or no main form, at this moment.
    if (Application) {
      WriteBlockValue(block + kInstanceAppWindowOffset, BlockValueOf(Application->GetHandle()));
      if (TCustomForm* mainForm = Application->GetMainCustomForm())
        WriteBlockValue(block + kInstanceMainFormOffset, BlockValueOf(mainForm->GetHandle()));
    }
  }
  // Only the view goes. FMHandle remains open, which keeps the named block alive for later
  // instances to find.
  UnmapViewOfFile(block);
}

void TKLXApplication::CloseInstanceMapping() {
  if (FMHandle) CloseHandle(FMHandle);
  // Clearing the handle makes a second call do nothing.
  FMHandle = nullptr;
}

// ---- stop-watch

void TKLXApplication::STWStart() { FStartTime = static_cast<Int64>(GetClock().GetTickCount64()); }

long double TKLXApplication::STWStopExt() const {
  if (FTimerFrequency == 0) return 0;
  // Ticks divided by ticks per second give seconds: 2500 ticks are 2.5. The start time is left
  // alone, so intermediate readings are possible.
  return static_cast<long double>(static_cast<Int64>(GetClock().GetTickCount64()) - FStartTime) / FTimerFrequency;
}

// Milliseconds, with any fraction cut off: 2.5 seconds return 2500.
Integer TKLXApplication::STWStop() const { return static_cast<Integer>(STWStopExt() * 1000); }

// ---- shutdown

bool TKLXApplication::QuitWindows(TKLXExitCode aValue) {
  // The login manager decides whether the user may; there is no privilege
  // to take first. A refusal leaves the program running.
  switch (aValue) {
    case ecRestart: return ExitWindows(0, 0) != FALSE;
    // EWX_FORCE closes other programs without letting them object, so their unsaved work can be
    // lost.
    case ecQuit: return ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0) != FALSE;
    case ecReboot: return ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0) != FALSE;
  }
  return false;
}

// ---- bitmaps

TBitmap* TKLXApplication::GetBrushBitmap(TColor aColor) {
  // One bitmap is cached for the last colour. Another colour repaints that same object, so
  // pointers handed out earlier show the new colour too.
  if (aColor != FLastColor) {
    TSurface pixels;
    if (FPatternBitmap) {
      // The white cells are still in place from the first build; only the coloured ones need
      // repainting.
      pixels = FPatternBitmap->ToSurface();
    } else {
      FPatternBitmap = std::make_unique<TBitmap>();
      pixels.Resize(kPatternSize, kPatternSize, kWhitePixel);
    }
    // Cells with an odd coordinate sum take the colour: (0,0) stays white, (1,0) is painted.
    for (int y = 0; y < kPatternSize; ++y)
      for (int x = 0; x < kPatternSize; ++x)
        if ((x + y) % 2 != 0) pixels.Row(y)[x] = PixelOf(aColor);
    FPatternBitmap->FromSurface(pixels);
    FLastColor = aColor;
  }
  return FPatternBitmap.get();
}

TBitmap* TKLXApplication::GetPatternBitmap() {
  if (!FMonoPattern) {
    FMonoPattern = std::make_unique<TBitmap>();
    // A copy, so later brush colours do not change it. As a side effect the shared brush bitmap is
    // left black.
    FMonoPattern->Assign(GetBrushBitmap(clBlack));
  }
  return FMonoPattern.get();
}

void TKLXApplication::SetCheckBitmap(const TBitmap* value) {
  // The object is created once and then refilled, so a pointer from GetCheckBitmap stays valid
  // across calls.
  if (!FCheckBitmap) FCheckBitmap = std::make_unique<TBitmap>();
  FCheckBitmap->Assign(value);
}

Integer TKLXApplication::GetCheckCustomWidth() const {
  // Integer division: a width of 78 gives 13, and so does 80. Without a custom bitmap the result
  // is 0.
  return FCheckBitmap ? FCheckBitmap->GetWidth() / kCustomCheckColumns : 0;
}

Integer TKLXApplication::GetCheckCustomHeight() const { return FCheckBitmap ? FCheckBitmap->GetHeight() : 0; }

// ---- registry path

String TKLXApplication::DefaultRegPathFor(const String& company, const String& version) {
  String path = u"Software\\";
  if (!KLXIsBlank(company)) path += WithRegDelimiter(company);
  const String title = ApplicationTitle();
  // An empty title is replaced by the full program path. Blank company or version parts are left
  // out: "Firm", "Demo" and "2" give Software\Firm\Demo\2\, and without a version
  // Software\Firm\Demo\.
  path += WithRegDelimiter(KLXIsBlank(title) ? KLXProgramPath() : title);
  if (!KLXIsBlank(version)) path += WithRegDelimiter(version);
  return path;
}

String TKLXApplication::GetDefaultRegPath() const { return DefaultRegPathFor(FCompany, FVersion); }

// ---- application timer slots

int TKLXApplication::FindFreeTimerSlot() const {
  // Slots count from 1 so that 0 can mean "none free". The lowest free slot is taken, so the ident
  // of a removed timer is soon given to a new one; callers must not keep it.
  for (int n = 1; n <= KLXTimerSlotCount; ++n)
    if (!FTimerSlots[n - 1]) return n;
  return 0;
}

WORD TKLXApplication::AddTimer(WORD interval, TNotifyEvent callProc) {
  const int slot = FindFreeTimerSlot();
  if (slot == 0) return 0;
  // Slot 1 gives 0xFD01 and slot 250 gives 0xFDFA.
  const WORD ident = static_cast<WORD>(KLXFirstTimerIdent - 1 + slot);
  if (FTimerPool->AddTimer(ident, interval, std::move(callProc)) == -1) return 0;
  // Marked only once the pool has accepted the timer; if the pool raises, the slot remains free.
  FTimerSlots[slot - 1] = true;
  return ident;
}

WORD TKLXApplication::AddTimerExt(WORD interval, Integer callCount, bool enabled, TNotifyEvent callProc) {
  const int slot = FindFreeTimerSlot();
  if (slot == 0) return 0;
  const WORD ident = static_cast<WORD>(KLXFirstTimerIdent - 1 + slot);
  if (FTimerPool->AddTimerExt(ident, interval, callCount, enabled, std::move(callProc)) == -1) return 0;
  // As in AddTimer, the slot is taken only after the pool has succeeded.
  FTimerSlots[slot - 1] = true;
  return ident;
}

void TKLXApplication::RemoveTimer(WORD ident) {
  // Makes it harmless to pass the 0 of a failed AddTimer, and leaves alone timers put into the
  // pool directly under other idents.
  if (ident < KLXFirstTimerIdent || ident > KLXLastTimerIdent) return;
  FTimerPool->RemoveTimer(ident);
  // The ident maps back to its array index: 0xFD03 frees entry 2.
  FTimerSlots[ident - KLXFirstTimerIdent] = false;
}

// No range check here, so items added directly to the pool are looked up as well.
TKLXTimerItem* TKLXApplication::GetTimerItem(WORD ident) const { return FTimerPool->ItemByIdent(ident); }
