// Theme services of the KLX controls. A control never draws a themed element
// itself: it hands its theme mode to the one theme service, which decides per
// call whether the element is drawn by the platform's visual styles, by an
// exchangeable theme renderer, or not at all.
//
// This platform has no visual styles (the application object reports them
// unsupported), so the platform mode never takes effect: a control that asks
// for it draws unthemed, and a renderer registered here is the only way to
// draw themed elements.
#pragma once
#include <cstdint>

#include "klx/core/KLXClass.h"
#include "klx/core/KLXCustomComponent.h"
#include "platform/classes/SetOf.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/WinDef.h"

struct TMessage;
using TColor = std::int32_t;

// ---- theme elements and their details ----

enum TThemedElement {
  teButton, teClock, teComboBox, teEdit, teExplorerBar, teHeader, teListView, teMenu, tePage, teProgress,
  teRebar, teScrollBar, teSpin, teStartPanel, teStatus, teTab, teTaskBand, teTaskBar, teToolBar, teToolTip,
  teTrackBar, teTrayNotify, teTreeview, teWindow
};
inline constexpr int KLXThemedElementCount = 24;

struct TThemedElementDetails {
  TThemedElement Element = teButton;
  int Part = 0;
  int State = 0;
  bool operator==(const TThemedElementDetails&) const = default;
};

// The detail enumerations of the elements. Their ordinals run through the
// parts of an element and the states of each part; the members the KLX
// drawing names are listed, any other ordinal is valid as well.
enum TThemedButton : int {
  tbButtonDontCare, tbButtonRoot,
  tbPushButtonNormal, tbPushButtonHot, tbPushButtonPressed, tbPushButtonDisabled, tbPushButtonDefaulted,
};
enum TThemedComboBox : int {
  tcComboBoxDontCare, tcComboBoxRoot,
  tcDropDownButtonNormal, tcDropDownButtonHot, tcDropDownButtonPressed, tcDropDownButtonDisabled,
};
enum TThemedEdit : int {};
enum TThemedExplorerBar : int {};
enum TThemedProgress : int {};
enum TThemedScrollBar : int {};
enum TThemedSpin : int {};
enum TThemedStatus : int {};
enum TThemedTab : int {};
enum TThemedToolBar : int {
  ttbToolBarDontCare, ttbToolBarRoot,
  ttbButtonNormal, ttbButtonHot, ttbButtonPressed, ttbButtonDisabled, ttbButtonChecked, ttbButtonCheckedHot,
  ttbDropDownButtonNormal, ttbDropDownButtonHot, ttbDropDownButtonPressed, ttbDropDownButtonDisabled,
  ttbDropDownButtonChecked, ttbDropDownButtonCheckedHot,
  ttbSplitButtonNormal, ttbSplitButtonHot, ttbSplitButtonPressed, ttbSplitButtonDisabled,
  ttbSplitButtonChecked, ttbSplitButtonCheckedHot,
  ttbSplitButtonDropDownNormal, ttbSplitButtonDropDownHot, ttbSplitButtonDropDownPressed,
  ttbSplitButtonDropDownDisabled, ttbSplitButtonDropDownChecked, ttbSplitButtonDropDownCheckedHot,
};
enum TThemedToolTip : int {};
enum TThemedTrackBar : int {};
enum TThemedWindow : int {};
enum TThemedListview : int {};
enum TThemedHeader : int {};
enum TThemedTreeview : int {};

// The sixteen detail types with their element, in the renderer's slot order.
#define KLX_THEMED_DETAIL_TYPES(X)                                                                      \
  X(TThemedButton, teButton) X(TThemedComboBox, teComboBox) X(TThemedEdit, teEdit)                     \
  X(TThemedExplorerBar, teExplorerBar) X(TThemedProgress, teProgress) X(TThemedScrollBar, teScrollBar) \
  X(TThemedSpin, teSpin) X(TThemedStatus, teStatus) X(TThemedTab, teTab) X(TThemedToolBar, teToolBar)  \
  X(TThemedToolTip, teToolTip) X(TThemedTrackBar, teTrackBar) X(TThemedWindow, teWindow)               \
  X(TThemedListview, teListView) X(TThemedHeader, teHeader) X(TThemedTreeview, teTreeview)

// The details of a detail value: its element, part and state.
#define KLX_DECLARE_ELEMENT_DETAILS(Type, Element) TThemedElementDetails GetElementDetails(Type Detail);
KLX_THEMED_DETAIL_TYPES(KLX_DECLARE_ELEMENT_DETAILS)
#undef KLX_DECLARE_ELEMENT_DETAILS

enum TKLXFormThemeProviderOption { ftpShowSysButton, ftpThemedNCArea };
using TKLXFormThemeProviderOptions = SetOf<TKLXFormThemeProviderOption>;

class TKLXThemesControllerBase;

// ---- renderer ----

// The interface a skinning library implements to draw themed elements in
// ttmNative mode. Operations without a body here raise EAbstractError until
// a renderer implements them.
class TKLXThemeRenderer : public TObject {
  ORV_CLASS(TKLXThemeRenderer, TObject)

 public:
  TKLXThemeRenderer() = default;

  virtual bool GetEnabled();
  virtual void SetEnabled(bool Value);
  virtual String GetActiveThemeName();
  virtual String GetActiveColorSchemeName();
  virtual TKLXFormThemeProviderOptions GetFormThemeProviderOptions() { return {}; }
  virtual bool GetFormThemeProvidersEnabled() { return false; }
  virtual void SetFormThemeProviderOptions(TKLXFormThemeProviderOptions) {}
  virtual void SetFormThemeProvidersEnabled(bool) {}
  // Operations of the renderer's class: the design-time controller, the
  // one-time set-up, and the name the service registers the renderer by.
  virtual TKLXThemesControllerBase* Controller();
  virtual void Init();
  virtual String GetThemeRendererName() const { return String(); }

  virtual bool ActivateColorScheme(const String& AColorScheme, bool ADoApply);
  virtual bool ActivateTheme(const String& AFileName, const String& AColorScheme);
  virtual bool ActivateDefaultTheme(const String& AColorScheme, bool ADoApply);
  virtual void DeactivateTheme();

  virtual TRect ContentRect(HDC DC, const TThemedElementDetails& Details, const TRect& BoundingRect);
  virtual bool GetThemeBackgroundExtent(HDC DC, TThemedElement Detail, int iPartID, int iStateID,
                                        const TRect& ContentRect, TRect& ExtentRect);
  virtual DWORD GetThemeColor(TThemedElement Detail, int iPartId, int iStateId, int iPropId);
  virtual bool GetThemeFont(HDC DC, TThemedElement Detail, int iPartId, int iStateId, int iPropId, LOGFONTW& Font);
  virtual bool GetThemePartSize(HDC DC, TThemedElement Detail, int iPartId, int iStateId, SIZE& Size);
  virtual DWORD GetThemeSysColor(TThemedElement Detail, int ColorID);
  virtual int GetThemeSysSize(TThemedElement Detail, int iSizeId);
  virtual bool GetThemeTextExtent(HDC DC, TThemedElement Detail, int iPartId, int iStateId, const String& Text,
                                  int CharCount, DWORD dwTextFlags, const TRect* BoundingRect, TRect& ExtentRect);
  virtual DWORD GetCurrentThemeHandle() { return GetEnabled() ? 1 : 0; }
  virtual void RegisterFormThemeProvider(TObject*) {}
  virtual void UnregisterFormThemeProvider(TObject*) {}

#define KLX_DECLARE_RENDERER_DRAW(Type, Element)                                 \
  virtual void DrawElement(HDC DC, Type Detail, const TRect& R);                 \
  virtual void DrawElement(HDC DC, Type Detail, const TRect& R, const TRect* ClipRect);
  KLX_THEMED_DETAIL_TYPES(KLX_DECLARE_RENDERER_DRAW)
#undef KLX_DECLARE_RENDERER_DRAW
  virtual void DrawElement(HDC DC, const TThemedElementDetails& Details, const TRect& R, const TRect* ClipRect);
  virtual void DrawThemeParentBackground(HWND Wnd, HDC DC, const TRect* ARect);
  virtual bool DrawThemeEdge(HDC DC, TThemedElement Detail, int iPartId, int iStateId, const TRect& pDestRect,
                             UINT uEdge, UINT uFlags, TRect* pContentRect);
  virtual bool DrawThemeText(HDC DC, TThemedElement Detail, int iPartId, int iStateId, const String& Text,
                             int CharCount, DWORD dwTextFlags, DWORD dwTextFlags2, const TRect& pRect);
};

// ---- controller ----

// The design-time component of a renderer. Descendants implement the
// registration and name their renderer.
class TKLXThemesControllerBase : public TKLXCustomComponent {
  ORV_CLASS(TKLXThemesControllerBase, TKLXCustomComponent)

 public:
  explicit TKLXThemesControllerBase(TComponent* AOwner);

  bool GetEnabled() const { return FEnabled; }
  // Enables the renderer and, at run time, selects it.
  void SetEnabled(bool Value);
  TKLXThemeRenderer* ThemeRenderer() { return GetThemeRenderer(); }

  virtual void RegisterController();
  virtual void UnregisterController();
  virtual TKLXThemeRenderer* GetThemeRenderer();
  virtual TKLXFormThemeProviderOptions GetFormThemeProviderOptions() { return FFormThemeProviderOptions; }
  virtual bool GetFormThemeProvidersEnabled() { return FFormThemeProvidersEnabled; }
  virtual void SetFormThemeProviderOptions(TKLXFormThemeProviderOptions Value) { FFormThemeProviderOptions = Value; }
  virtual void SetFormThemeProvidersEnabled(bool Value) { FFormThemeProvidersEnabled = Value; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool FEnabled = true;
  bool FFormThemeProvidersEnabled = false;
  TKLXFormThemeProviderOptions FFormThemeProviderOptions;
};

// ---- service ----

class TKLXThemeServices : public TObject {
  ORV_CLASS(TKLXThemeServices, TObject)

 public:
  TKLXThemeServices();
  ~TKLXThemeServices() override;

  // The mode a call made with Value is served in.
  TKLXThemeMode UseTheme(TKLXThemeMode Value);
  bool ThemesEnabled(TKLXThemeMode Value);

  bool SystemThemeIsChanging() const { return FSystemThemeIsChanging; }
  TKLXThemeRenderer* CurrentRenderer() const { return FCurrentRenderer; }
  // Name -> renderer; the list does not own the renderers.
  TStringList* AvailableRenderers() const { return FAvailableRenderers.get(); }
  bool GetSubstToolBarToButton() const { return FSubstToolBarToButton; }
  void SetSubstToolBarToButton(bool Value);
  TNotifyEvent OnThemeChange;
  HWND Handle() const { return FWindow; }

  // Measuring and colours; each answers the unthemed default when no theme serves the call.
  TColor GetThemeColor(TKLXThemeMode Theme, TThemedElement Detail, int iPartId, int iStateId, int iPropId);
  TColor GetThemeSysColor(TKLXThemeMode Theme, TThemedElement Detail, int ColorID);
  bool GetThemeFont(TKLXThemeMode Theme, HDC DC, TThemedElement Detail, int iPartId, int iStateId, int iPropId,
                    LOGFONTW& Font);
  bool GetThemeTextExtent(TKLXThemeMode Theme, HDC DC, TThemedElement Detail, int iPartId, int iStateId,
                          const String& Text, int CharCount, DWORD dwTextFlags, const TRect* BoundingRect,
                          TRect& ExtentRect);
  bool GetThemeTextExtent(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details, const String& Text,
                          int CharCount, DWORD dwTextFlags, const TRect* BoundingRect, TRect& ExtentRect);
  bool GetThemeBackgroundExtent(TKLXThemeMode Theme, HDC DC, TThemedElement Detail, int iPartID, int iStateID,
                                const TRect& ContentRect, TRect& ExtentRect);
  bool GetThemeBackgroundExtent(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details,
                                const TRect& ContentRect, TRect& ExtentRect);
  bool GetThemePartSize(TKLXThemeMode Theme, HDC DC, TThemedElement Detail, int iPartId, int iStateId, SIZE& Size);
  bool GetThemePartSize(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details, SIZE& Size);
  int GetThemeSysSize(TKLXThemeMode Theme, TThemedElement Detail, int iSizeId);
  TRect ContentRect(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details, const TRect& BoundingRect);
  bool DrawThemeEdge(TKLXThemeMode Theme, HDC DC, TThemedElement Detail, int iPartId, int iStateId,
                     const TRect& pDestRect, UINT uEdge, UINT uFlags, TRect* pContentRect);
  void DrawThemeParentBackground(TKLXThemeMode Theme, HWND Wnd, HDC DC, const TRect* ARect);

  // Drawing.
#define KLX_DECLARE_SERVICE_DRAW(Type, Element) \
  void DrawElement(TKLXThemeMode Theme, HDC DC, Type Detail, const TRect& R, const TRect* ClipRect = nullptr);
  KLX_THEMED_DETAIL_TYPES(KLX_DECLARE_SERVICE_DRAW)
#undef KLX_DECLARE_SERVICE_DRAW
  void DrawElement(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details, const TRect& R,
                   const TRect* ClipRect = nullptr);
  void DrawThemeText(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details, const String& Text,
                     int CharCount, DWORD Flags, DWORD Flags2, const TRect& R);

  // Details of an element from a detail ordinal, and back.
  static TThemedElementDetails GetDetails(TThemedElement aElement, int aDetail);
  static int GetDetailOrd(const TThemedElementDetails& Details);

  // Renderers.
  void RegisterThemeRenderer(TKLXThemeRenderer* aThemeRenderer);
  void SelectThemeRenderer(const String& aRendererName);
  void SelectThemeRenderer(int aRendererIndex);
  bool ActivateColorScheme(const String& AColorScheme);
  bool ActivateTheme(const String& AFileName, const String& AColorScheme);
  void DeactivateTheme();
  // Tells every form through the application object that the theme changed.
  void ApplyThemeChange();

 private:
  void WndProc(TMessage& Message);
  void SelectEntry(int Index);

  HWND FWindow = nullptr;
  bool FSystemThemeIsChanging = false;
  bool FUseThemes = false;
  TKLXThemeRenderer* FCurrentRenderer = nullptr;
  std::unique_ptr<TStringList> FAvailableRenderers;
  bool FSubstToolBarToButton = true;
};

// The service, created on the first call.
TKLXThemeServices* GetThemeServices();
