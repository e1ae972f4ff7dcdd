// The application-wide KLX object and the KLX timers: TKLXApplication (theme
// switches, edit mode, log file, stop-watch, previous-instance detection,
// pattern bitmaps, the 250 application timer slots), TKLXTimer, and the timer
// pool TKLXTimerPool that multiplexes any number of items on one window timer.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "klx/core/KLXCustomComponent.h"
#include "klx/core/KLXProcs.h"
#include "platform/classes/SetOf.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"

class TBitmap;
class TKLXIniCtrl;
class TKLXTimerPool;
class TTimer;
struct TMessage;
using TColor = std::int32_t;

// ---- Timer pool ----

using TKLXTimerInterval = WORD;
using TKLXTimerPoolEvent = std::function<void(TObject* sender, WORD ident, Integer counter)>;

class TKLXTimerItem : public TObject {
  ORV_CLASS(TKLXTimerItem, TObject)

 public:
  // Raises EInvalidOperation without owner or list. The pool adds the item.
  TKLXTimerItem(TKLXTimerPool* aOwner, std::vector<TKLXTimerItem*>* aList, WORD aIndex);
  ~TKLXTimerItem() override;

  Integer GetCallCount() const { return FCallCount; }
  // Disables itself after that many firings; -1 is unlimited, 0 disables at once.
  void SetCallCount(Integer value);
  Integer GetCounter() const { return FCounter; }
  bool GetEnabled() const { return FEnabled; }
  // Enabling an item whose CallCount is 0 is refused.
  void SetEnabled(bool value);
  WORD GetIdent() const { return FIdent; }
  WORD GetInterval() const { return FInterval; }
  // Ignores values that are not a multiple of the pool's MinInterval; 0 means MinInterval.
  void SetInterval(WORD value);
  Integer GetHitValue() const { return FInternal; }
  TNotifyEvent OnTimer;

  // One firing.
  void Timer();

 private:
  Integer FCallCount = -1;
  Integer FCounter = 0;
  bool FEnabled = true;
  WORD FIdent;
  WORD FInterval = 1000;
  Integer FInternal;
  std::vector<TKLXTimerItem*>* FList;
  TKLXTimerPool* FOwner;
};

class TKLXTimerPool : public TKLXCustomComponent {
  ORV_CLASS(TKLXTimerPool, TKLXCustomComponent)

 public:
  explicit TKLXTimerPool(TComponent* AOwner);
  // A pool with its tick length set at run time.
  TKLXTimerPool(TComponent* AOwner, TKLXTimerInterval minInterval);
  ~TKLXTimerPool() override;

  TKLXTimerInterval GetMinInterval() const { return FInterval; }
  // Only while loading or designing; ignored at run time.
  void SetMinInterval(TKLXTimerInterval value);
  bool IsActive() const { return FActive; }
  HWND GetHandle() const { return FHWND; }
  int Count() const { return static_cast<int>(FList.size()); }
  int ActiveTimers() const;
  TKLXTimerItem* Items(int index) const { return FList.at(index); }
  TKLXTimerPoolEvent OnTimer;
  bool HasTimerProc() const { return static_cast<bool>(OnTimer); }

  int IndexOf(WORD ident) const;
  TKLXTimerItem* ItemByIdent(WORD ident) const;
  // Adds an item and restarts the window timer; returns the item's index.
  // Raises Exception for a duplicate ident or an interval that is not a
  // positive multiple of MinInterval.
  int AddTimer(WORD ident, WORD interval, TNotifyEvent callProc);
  int AddTimerExt(WORD ident, WORD interval, Integer callCount, bool enabled, TNotifyEvent callProc);
  void RemoveTimer(WORD ident);
  void ClearTimers();

  // One tick of the window timer (normally called through the pool's window).
  void Tick();

 private:
  void InitPool();
  void UpdateTimer(bool enable);
  void WndProc(TMessage& message);

  bool FActive = false;
  bool FFlag = false;
  HWND FHWND = nullptr;
  Integer FPCounter = 0;
  TKLXTimerInterval FInterval = 1000;
  std::vector<TKLXTimerItem*> FList;
  BYTE FUpdate = 0;
};

// ---- KLX timer ----

// A timer of the KLX controls: a TTimer of its own, or (global mode) a slot of
// the application's timer pool. OnTimer gets the TKLXTimer as sender.
class TKLXTimer : public TObject {
  ORV_CLASS(TKLXTimer, TObject)

 public:
  TKLXTimer(WORD interval, TNotifyEvent onTimer, bool enabled, bool globalMode);
  ~TKLXTimer() override;

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  WORD GetInterval() const { return FInterval; }
  void SetInterval(WORD value);
  bool GetGlobalMode() const { return FGlobalTimer; }
  void SetGlobalMode(bool value);
  WORD GetTimerID() const { return FTimerID; }
  TNotifyEvent OnTimer;

 private:
  void SetupTimer();
  void ReleaseTimer();
  void DoTimer(TObject* sender);

  std::unique_ptr<TTimer> FTimer;
  WORD FTimerID = 0;
  bool FGlobalTimer;
  bool FEnabled;
  WORD FInterval;
};

// ---- Application ----

enum TKLXApplicationOption {
  aoAutoRealizePalette,
  aoMouseCtrlActive,
  aoLogAlwaysClear,
  aoLogException,
  aoLogHeader,
  aoLogNr,
  aoLogTime,
  aoLogDate
};
using TKLXApplicationOptions = SetOf<TKLXApplicationOption>;
enum TKLXEditMode { emInsert, emShift, emCtrl, emAlt, emCaps, emNum, emScroll };
using TKLXEditModes = SetOf<TKLXEditMode>;
enum TKLXLogAction { laNone, laClearLog, laBackupLog };
enum TKLXExitCode { ecQuit, ecReboot, ecRestart };
enum TKLXThemeMode { ttmNone, ttmPlatform, ttmNative };
template <> PTypeInfo TypeInfoOf<TKLXThemeMode>();

using TKLXExceptionEvent = std::function<void(TObject* sender, const Exception& e, bool& cancel)>;
using TKLXMaxLogSizeEvent = std::function<void(TObject* sender, const String& logName, bool& cancel)>;
using TKLXOnHeaderWrite = std::function<void(TObject* sender, TStringList* target)>;

// The theme mode of the controls' legacy CtlXP property.
TKLXThemeMode KLXCtlXPThemeMode(bool ctlXP);

inline constexpr int KLXTimerSlotCount = 250;
inline constexpr WORD KLXFirstTimerIdent = 0xFD01;
inline constexpr WORD KLXLastTimerIdent = 0xFD00 + KLXTimerSlotCount;
// The private message every KLX control takes as "the theme changed".
inline constexpr UINT CM_KLXTHEMECHANGED = 0xB0D6;

class TKLXApplication : public TComponent {
  ORV_CLASS(TKLXApplication, TComponent)

 public:
  // Always created without owner.
  explicit TKLXApplication(TComponent* AOwner = nullptr);
  ~TKLXApplication() override;

  bool GetForceANSI() const { return FForceAnsi; }
  void SetForceANSI(bool value) { FForceAnsi = value; }
  const String& GetCompany() const { return FCompany; }
  void SetCompany(const String& value) { FCompany = value; }
  const String& GetVersion() const { return FVersion; }
  void SetVersion(const String& value) { FVersion = value; }
  TKLXApplicationOptions GetOptions() const { return FOptions; }
  void SetOptions(TKLXApplicationOptions value) { FOptions = value; }
  TKLXIniCtrl* Ini() const { return FIniCtrl; }
  TKLXTimerPool* Timers() const { return FTimerPool; }
  BYTE GetDlgEffectDelay() const { return FEffectDelay; }
  void SetDlgEffectDelay(BYTE value) { FEffectDelay = value; }
  TObject* GetMsgBox() const { return FMsgBoxStyle; }
  void SetMsgBox(TObject* value) { FMsgBoxStyle = value; }

  // Themes. This platform has no visual styles: XPThemesSupported is false,
  // so the themed paths stay off and only switching off is stored.
  bool XPThemesSupported() const;
  bool GetUseXPThemes() const;
  void SetUseXPThemes(bool value);
  bool GetUseXPThemesKLXOnly() const { return FKLXOnly; }
  void SetUseXPThemesKLXOnly(bool value);
  TKLXThemeMode GetThemeGlobalMode() const { return FGlobalThemeMode; }
  void SetThemeGlobalMode(TKLXThemeMode value);
  bool GetThemeUseColorProperty() const { return FThemeUseColorProperty; }
  void SetThemeUseColorProperty(bool value) { FThemeUseColorProperty = value; }
  bool GetXPManifestAvailable() const { return FManifest; }
  void SetXPManifestAvailable(bool value) { FManifest = value; }
  // Tells every form of the screen (and its windowed controls) that the theme changed.
  void DoThemeChange();

  TKLXEditModes GetEditMode() const { return FEditMode; }
  void SetEditMode(TKLXEditModes value);
  TNotifyEvent OnEditModeChange;

  // The title of the platform application's window, read and written wide;
  // empty without a platform application.
  String GetUnicodeTitle() const;
  void SetUnicodeTitle(const String& value);

  // Log file.
  const String& GetLogMask() const { return FMask; }
  void SetLogMask(const String& value) { FMask = value; }
  const String& GetLogName() const { return FLogName; }
  void SetLogName(const String& value);
  TKLXPathPrefix GetLogPrefix() const { return FLogPrefix; }
  void SetLogPrefix(TKLXPathPrefix value);
  Integer GetLogMaxsize() const { return FLogMaxSize; }
  void SetLogMaxsize(Integer value) { FLogMaxSize = value; }
  TKLXLogAction GetLogMaxAction() const { return FlogAction; }
  void SetLogMaxAction(TKLXLogAction value) { FlogAction = value; }
  TKLXMaxLogSizeEvent OnMaxLogSize;
  TKLXOnHeaderWrite OnHeaderWrite;
  void LogWrite(const String& aValue);
  // Logs the exception being handled, if any.
  void LogException(TObject* sender);
  TKLXExceptionEvent OnException;
  // Asks OnException, logs with aoLogException, then lets the platform
  // application show the exception.
  void HandleException(TObject* sender, const Exception& e);

  // Stop-watch on the clock.
  long double GetTimerFrequency() const { return static_cast<long double>(FTimerFrequency); }
  void STWStart();
  long double STWStopExt() const;
  Integer STWStop() const;

  bool IsPrevRunning() const { return FIsPrevRunning; }
  Cardinal GetPreviouseAppWin() const { return FPreviouseAppWin; }

  // Logs off (ecRestart), shuts down (ecQuit) or restarts (ecReboot) through
  // the login manager (platform/os/SystemPower.h); false when refused.
  bool QuitWindows(TKLXExitCode aValue);

  // Bitmaps, owned by the application. The brush bitmap is an 8 x 8
  // checkerboard of white and the last colour asked for; the pattern bitmap a
  // black one, made on first use.
  TBitmap* GetPatternBitmap();
  TBitmap* GetBrushBitmap(TColor aColor);
  // Keeps a copy of `value`.
  void SetCheckBitmap(const TBitmap* value);
  TBitmap* GetCheckBitmap() const { return FCheckBitmap.get(); }
  Integer GetCheckDefWidth() const { return FCheckWidth; }
  Integer GetCheckDefHeight() const { return FCheckHeight; }
  Integer GetCheckCustomWidth() const;
  Integer GetCheckCustomHeight() const;

  // "Software\Company\Title\Version\" for the settings control.
  String GetDefaultRegPath() const;
  static String DefaultRegPathFor(const String& company, const String& version);

  // Application timer slots: idents 0xFD01..0xFDFA, 0 when none is free.
  WORD AddTimer(WORD interval, TNotifyEvent callProc);
  WORD AddTimerExt(WORD interval, Integer callCount, bool enabled, TNotifyEvent callProc);
  void RemoveTimer(WORD ident);
  TKLXTimerItem* GetTimerItem(WORD ident) const;

 private:
  void CheckPrevInstance();
  void CloseInstanceMapping();
  int FindFreeTimerSlot() const;
  void ApplyLogName(const String& name);
  void WriteLogHeader(std::string& out);

  bool FForceAnsi = false;
  String FMask;
  String FCompany;
  String FVersion;
  TKLXApplicationOptions FOptions;
  TKLXIniCtrl* FIniCtrl = nullptr;
  TKLXEditModes FEditMode;
  BYTE FEffectDelay = 3;
  std::unique_ptr<TBitmap> FMonoPattern;
  std::unique_ptr<TBitmap> FPatternBitmap;
  TColor FLastColor;
  TKLXTimerPool* FTimerPool = nullptr;
  TKLXPathPrefix FLogPrefix = ppProgram;
  String FLogName;
  Integer FLogMaxSize = -1;
  BYTE FUpdate = 0;
  Integer FCounter = 0;
  TKLXLogAction FlogAction = laNone;
  Int64 FTimerFrequency = 0;
  Int64 FStartTime = 0;
  std::unique_ptr<TBitmap> FCheckBitmap;
  TObject* FMsgBoxStyle = nullptr;
  void* FMHandle = nullptr;
  bool FIsPrevRunning = false;
  Cardinal FPreviouseAppWin = 0;
  Integer FCheckHeight = 0;
  Integer FCheckWidth = 0;
  bool FKLXOnly = false;
  bool FUseXPThemes = true;
  bool FManifest = false;
  bool FThemeUseColorProperty = true;
  TKLXThemeMode FGlobalThemeMode = ttmPlatform;
  bool FTimerSlots[KLXTimerSlotCount] = {};
};

// The application object; null before the unit's start-up and after its exit.
TKLXApplication* KLXApplication();
