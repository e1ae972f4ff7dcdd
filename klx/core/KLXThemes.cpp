// The theme service, the renderer interface and the controller base.
#include "klx/core/KLXThemes.h"

#include <array>
#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/win/Messages.h"
#include "platform/win/WinUser.h"

// Routes themed drawing and measuring from controls to the renderer currently selected.
// Controllers enable their renderer and have the service select it; the service keeps a list of
// renderers by name and one current renderer. Its drawing and measuring calls first ask UseTheme,
// and when that does not answer native they draw nothing or return a neutral value. Changes of
// renderer or theme go to the application through DoThemeChange. A table of ordinals translates
// between an element's detail number and its part and state.
ORV_CLASS_IMPL(TKLXThemeRenderer, TObject)
ORV_COMPONENT_IMPL_PUBLISHED(TKLXThemesControllerBase, TKLXCustomComponent) {
  using C = TKLXThemesControllerBase;
  p.Str("About", &C::GetAbout, &C::SetAbout).Bool("Enabled", &C::GetEnabled, &C::SetEnabled, true);
}
ORV_CLASS_IMPL(TKLXThemeServices, TObject)

namespace {

// The slot is returned by reference so that GetThemeServices can fill it and the unit's shutdown
// can clear it.
TKLXThemeServices*& ServiceSlot() {
  static TKLXThemeServices* service = nullptr;
  return service;
}

// The renderer's default methods end here, so a renderer that lacks one fails when it is called,
// not when it is built. Being noreturn, it lets methods with a result end without a return
// statement.
[[noreturn]] void Abstract() { throw EAbstractError(u"Abstract error"); }

// Where the ordinals of an element's parts begin: entry p is the ordinal of
// state 1 of part p (part 0 is the element's root). Elements the KLX controls
// do not use have no parts listed.
struct TPartBases {
  std::vector<int> bases;  // index = part; -1 for a part without ordinals
};

const std::array<TPartBases, KLXThemedElementCount>& PartBases() {
  // Built once, on the first call. Elements not assigned below keep an empty list, which both
  // lookups accept.
  static const std::array<TPartBases, KLXThemedElementCount> table = [] {
    std::array<TPartBases, KLXThemedElementCount> t{};
    t[teButton].bases = {-1, 2, 7, 15};
    t[teComboBox].bases = {-1, 2};
    t[teEdit].bases = {-1, 2, 9};
    t[teHeader].bases = {-1, 2, 5, 8, 11};
    t[teProgress].bases = {-1, 2, 3, 4, 5};
    t[teScrollBar].bases = {-1, 2, 18, 22, 26, 30, 34, 38, 42, 46, 50};
    t[teSpin].bases = {-1, 2, 6, 10, 14};
    t[teStatus].bases = {-1, 2, 3, 4};
    t[teTab].bases = {-1, 2, 7, 12, 17, 22, 27, 32, 37, 42, 43};
    t[teToolBar].bases = {-1, 2, 8, 14, 20, 26, 32};
    t[teTrackBar].bases = {-1, 2, 3, 4, 9, 14, 19, 24, 29, 34, 35};
    // The one listed element whose root has an ordinal of its own, 1; in the others the ordinals
    // begin with part 1 or later.
    t[teTreeview].bases = {1, 2, 7, 9};
    // Of the window's parts just number 19 has ordinals, starting at 56; the rest stay -1.
    std::vector<int> window(20, -1);
    window[19] = 56;
    t[teWindow].bases = window;
    return t;
  }();
  return table;
}

constexpr UINT kThemeChanged = WM_THEMECHANGED;
constexpr int kDisabledToolBarPart = 1;
constexpr int kDisabledToolBarState = 4;

}  // namespace

// ---- details ----

TThemedElementDetails TKLXThemeServices::GetDetails(TThemedElement aElement, int aDetail) {
  TThemedElementDetails d{aElement, 0, 0};
  // The element indexes the table, so one out of range must leave here; it comes back with part
  // and state 0.
  if (aElement < 0 || aElement >= KLXThemedElementCount) return d;
  // The part whose first ordinal is the highest one not above aDetail.
  const std::vector<int>& bases = PartBases()[aElement].bases;
  // For teButton and detail 8 the bases 2 and 7 qualify and 15 does not, so part 2 wins and the
  // state is 8 - 7 + 1 = 2.
  int best = -1;
  for (int part = 0; part < static_cast<int>(bases.size()); ++part)
    if (bases[part] >= 0 && bases[part] <= aDetail && (best < 0 || bases[part] >= bases[best])) best = part;
  // With no base at or below the detail, as for teButton and 1, or with an empty list, part and
  // state stay 0.
  if (best >= 0) {
    d.Part = best;
    d.State = aDetail - bases[best] + 1;
  }
  return d;
}

// Goes the other way from GetDetails: part 2, state 2 of teButton gives 7 + 2 - 1 = 8. An element
// that is out of range or has no parts listed gives 0.
int TKLXThemeServices::GetDetailOrd(const TThemedElementDetails& Details) {
  if (Details.Element < 0 || Details.Element >= KLXThemedElementCount) return 0;
  // These two combinations do not follow the table. By the formula below, the combo box would give
  // 3 and the header 0.
  if (Details.Element == teComboBox && Details.Part == 0 && Details.State == 4) return 5;
  if (Details.Element == teHeader && Details.Part == 0 && Details.State == 0) return 2;
  const std::vector<int>& bases = PartBases()[Details.Element].bases;
  if (bases.empty()) return 0;
  // A part without a base counts from 0, so its ordinal is State - 1. The window is the exception
  // and answers 0, since nearly all its parts have no base.
  int base = 0;
  if (Details.Part >= 0 && Details.Part < static_cast<int>(bases.size()) && bases[Details.Part] >= 0)
    base = bases[Details.Part];
  else if (Details.Element == teWindow)
    return 0;
  const int ord = base + Details.State - 1;
  // State 0 combined with base 0 would give -1, so the result is held at 0.
  return ord < 0 ? 0 : ord;
}

#define KLX_DEFINE_ELEMENT_DETAILS(Type, Element) \
  TThemedElementDetails GetElementDetails(Type Detail) { return TKLXThemeServices::GetDetails(Element, Detail); }
// Makes one overload for each detail type, with the element fixed by the type, so callers need not
// name it. The values of those types have to agree with the bases in the table.
KLX_THEMED_DETAIL_TYPES(KLX_DEFINE_ELEMENT_DETAILS)
#undef KLX_DEFINE_ELEMENT_DETAILS

// ---- renderer ----

bool TKLXThemeRenderer::GetEnabled() { Abstract(); }
void TKLXThemeRenderer::SetEnabled(bool) { Abstract(); }
String TKLXThemeRenderer::GetActiveThemeName() { Abstract(); }
String TKLXThemeRenderer::GetActiveColorSchemeName() { Abstract(); }
// Controller and Init raise a plain Exception that names the method, so a handler for
// EAbstractError alone does not catch them.
TKLXThemesControllerBase* TKLXThemeRenderer::Controller() {
  throw Exception(u"TKLXThemesRenderer.Controller method is not implemented!");
}
void TKLXThemeRenderer::Init() { throw Exception(u"TKLXThemesRenderer.Init method is not implemented!"); }
bool TKLXThemeRenderer::ActivateColorScheme(const String&, bool) { Abstract(); }
bool TKLXThemeRenderer::ActivateTheme(const String&, const String&) { Abstract(); }
bool TKLXThemeRenderer::ActivateDefaultTheme(const String&, bool) { Abstract(); }
void TKLXThemeRenderer::DeactivateTheme() { Abstract(); }
TRect TKLXThemeRenderer::ContentRect(HDC, const TThemedElementDetails&, const TRect&) { Abstract(); }
bool TKLXThemeRenderer::GetThemeBackgroundExtent(HDC, TThemedElement, int, int, const TRect&, TRect&) { Abstract(); }
DWORD TKLXThemeRenderer::GetThemeColor(TThemedElement, int, int, int) { Abstract(); }
bool TKLXThemeRenderer::GetThemeFont(HDC, TThemedElement, int, int, int, LOGFONTW&) { Abstract(); }
bool TKLXThemeRenderer::GetThemePartSize(HDC, TThemedElement, int, int, SIZE&) { Abstract(); }
DWORD TKLXThemeRenderer::GetThemeSysColor(TThemedElement, int) { Abstract(); }
int TKLXThemeRenderer::GetThemeSysSize(TThemedElement, int) { Abstract(); }
bool TKLXThemeRenderer::GetThemeTextExtent(HDC, TThemedElement, int, int, const String&, int, DWORD, const TRect*,
                                           TRect&) {
  Abstract();
}
#define KLX_DEFINE_RENDERER_DRAW(Type, Element)                                                 \
  void TKLXThemeRenderer::DrawElement(HDC, Type, const TRect&) { Abstract(); }                  \
  void TKLXThemeRenderer::DrawElement(HDC, Type, const TRect&, const TRect*) { Abstract(); }
// Each detail type gets two overloads, one without and one with a clip rectangle.
KLX_THEMED_DETAIL_TYPES(KLX_DEFINE_RENDERER_DRAW)
#undef KLX_DEFINE_RENDERER_DRAW
void TKLXThemeRenderer::DrawElement(HDC, const TThemedElementDetails&, const TRect&, const TRect*) { Abstract(); }
void TKLXThemeRenderer::DrawThemeParentBackground(HWND, HDC, const TRect*) { Abstract(); }
bool TKLXThemeRenderer::DrawThemeEdge(HDC, TThemedElement, int, int, const TRect&, UINT, UINT, TRect*) { Abstract(); }
bool TKLXThemeRenderer::DrawThemeText(HDC, TThemedElement, int, int, const String&, int, DWORD, DWORD,
                                      const TRect&) {
  Abstract();
}

// ---- controller ----

TKLXThemesControllerBase::TKLXThemesControllerBase(TComponent* AOwner) : TKLXCustomComponent(AOwner) {}

// Notification calls this and UnregisterController, so a concrete controller has to override both.
void TKLXThemesControllerBase::RegisterController() {
  throw Exception(ClassName() + u".RegisterController method undefined!");
}

void TKLXThemesControllerBase::UnregisterController() {
  throw Exception(ClassName() + u".UnregisterController method undefined!");
}

TKLXThemeRenderer* TKLXThemesControllerBase::GetThemeRenderer() {
  throw Exception(u"TKLXThemesControllerBase.GetThemeRenderer method is not implemented!");
}

void TKLXThemesControllerBase::Notification(TComponent* AComponent, TOperation Operation) {
  TKLXCustomComponent::Notification(AComponent, Operation);
  // Unregistering happens when the controller itself is removed. Insertion is not compared with
  // AComponent, so an override of RegisterController must cope with repeated calls.
  if (Operation == opRemove && AComponent == this) UnregisterController();
  if (Operation == opInsert) RegisterController();
}

void TKLXThemesControllerBase::SetEnabled(bool Value) {
  // The wish is stored before the renderer is asked for, so it is kept even when there is no
  // renderer to pass it to.
  FEnabled = Value;
  TKLXThemeRenderer* renderer = GetThemeRenderer();
  if (renderer == nullptr) return;
  renderer->SetEnabled(Value);
  // Enabling at run time also makes this renderer the current one. In the designer just the flag
  // changes, so the application keeps its renderer. Disabling selects nothing else; UseTheme
  // notices through GetEnabled. The renderer is enabled first, so the theme change set off by the
  // selection already finds it usable.
  if (Value && !ComponentState().Contains(csDesigning))
    GetThemeServices()->SelectThemeRenderer(renderer->GetThemeRendererName());
}

// ---- service ----

TKLXThemeServices* GetThemeServices() {
  TKLXThemeServices*& service = ServiceSlot();
  // The service is created on first use, so renderers can register without regard to when this
  // unit starts.
  if (service == nullptr) service = new TKLXThemeServices();
  return service;
}

ORV_UNIT(KLXThemes, UnitLevel::KlxCore, 90, [] {}, [] {
  delete ServiceSlot();
  // Clearing the slot keeps a late GetThemeServices from returning the deleted service.
  ServiceSlot() = nullptr;
});

TKLXThemeServices::TKLXThemeServices() : FAvailableRenderers(std::make_unique<TStringList>()) {
  // The platform has no visual-styles library, so its themes are never in use.
  FUseThemes = false;
  // The service needs a window of its own to be told of WM_THEMECHANGED. The handler captures
  // this, so the window must not outlive the service.
  FWindow = AllocateHWnd([this](TMessage& m) { WndProc(m); });
}

TKLXThemeServices::~TKLXThemeServices() {
  // The window goes first, so no message can reach a half-destroyed service.
  if (FWindow) DeallocateHWnd(FWindow);
  FAvailableRenderers->Clear();
}

void TKLXThemeServices::WndProc(TMessage& Message) {
  if (Message.Msg != kThemeChanged) {
    // Other messages get the default handling, and its result is passed back to the sender.
    Message.Result = DefWindowProc(FWindow, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  TKLXApplication* app = KLXApplication();
  // Without an application, or with its platform themes switched off, a system theme change has no
  // effect here.
  if (app == nullptr || !app->GetUseXPThemes()) return;
  // The flag is set just while DoThemeChange runs, so code called from there can tell a system
  // change from one made by the program. It must be cleared on the exception path too, or it would
  // stay set.
  FSystemThemeIsChanging = true;
  try {
    app->DoThemeChange();
  } catch (...) {
    FSystemThemeIsChanging = false;
    throw;
  }
  FSystemThemeIsChanging = false;
}

TKLXThemeMode TKLXThemeServices::UseTheme(TKLXThemeMode Value) {
  // A result of ttmNative guarantees that FCurrentRenderer is set, and the calls below use the
  // pointer without a check of their own. Keep that in mind when changing this condition.
  if (Value == ttmNative && FCurrentRenderer && FCurrentRenderer->GetEnabled()) return ttmNative;
  if (Value == ttmNone) return ttmNone;
  TKLXApplication* app = KLXApplication();
  // A native request without an enabled renderer also ends up here: it becomes ttmPlatform if the
  // application uses platform themes, otherwise ttmNone.
  return app && app->GetUseXPThemes() ? ttmPlatform : ttmNone;
}

bool TKLXThemeServices::ThemesEnabled(TKLXThemeMode Value) {
  switch (Value) {
    // Unthemed drawing needs no engine, so this mode counts as enabled.
    case ttmNone: return true;
    case ttmPlatform: return FUseThemes;
    case ttmNative: return FCurrentRenderer && FCurrentRenderer->GetEnabled();
  }
  // Reached just for a value outside the enumeration.
  return false;
}

// In the calls below only the native mode reaches a drawing engine: the
// platform mode has no visual styles to call here and answers like ttmNone.

TColor TKLXThemeServices::GetThemeColor(TKLXThemeMode Theme, TThemedElement Detail, int iPartId, int iStateId,
                                        int iPropId) {
  if (UseTheme(Theme) == ttmNative)
    return static_cast<TColor>(FCurrentRenderer->GetThemeColor(Detail, iPartId, iStateId, iPropId));
  // clNone tells the caller that there is no themed colour and that it has to choose its own.
  return clNone;
}

TColor TKLXThemeServices::GetThemeSysColor(TKLXThemeMode Theme, TThemedElement Detail, int ColorID) {
  if (UseTheme(Theme) == ttmNative) return static_cast<TColor>(FCurrentRenderer->GetThemeSysColor(Detail, ColorID));
  return clNone;
}

bool TKLXThemeServices::GetThemeFont(TKLXThemeMode Theme, HDC DC, TThemedElement Detail, int iPartId, int iStateId,
                                     int iPropId, LOGFONTW& Font) {
  if (UseTheme(Theme) == ttmNative)
    return FCurrentRenderer->GetThemeFont(DC, Detail, iPartId, iStateId, iPropId, Font);
  // Font is not written in this case, so a caller must check the result before using it.
  return false;
}

bool TKLXThemeServices::GetThemeTextExtent(TKLXThemeMode Theme, HDC DC, TThemedElement Detail, int iPartId,
                                           int iStateId, const String& Text, int CharCount, DWORD dwTextFlags,
                                           const TRect* BoundingRect, TRect& ExtentRect) {
  if (UseTheme(Theme) == ttmNative)
    return FCurrentRenderer->GetThemeTextExtent(DC, Detail, iPartId, iStateId, Text, CharCount, dwTextFlags,
                                                BoundingRect, ExtentRect);
  // ExtentRect keeps its old contents here; the same holds for the output parameters of the extent
  // and size queries below.
  return false;
}

bool TKLXThemeServices::GetThemeTextExtent(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details,
                                           const String& Text, int CharCount, DWORD dwTextFlags,
                                           const TRect* BoundingRect, TRect& ExtentRect) {
  // The overloads that take a details record unpack it and call the longer form, so the mode is
  // decided in one place.
  return GetThemeTextExtent(Theme, DC, Details.Element, Details.Part, Details.State, Text, CharCount, dwTextFlags,
                            BoundingRect, ExtentRect);
}

bool TKLXThemeServices::GetThemeBackgroundExtent(TKLXThemeMode Theme, HDC DC, TThemedElement Detail, int iPartID,
                                                 int iStateID, const TRect& ContentRect, TRect& ExtentRect) {
  if (UseTheme(Theme) == ttmNative)
    return FCurrentRenderer->GetThemeBackgroundExtent(DC, Detail, iPartID, iStateID, ContentRect, ExtentRect);
  return false;
}

bool TKLXThemeServices::GetThemeBackgroundExtent(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details,
                                                 const TRect& ContentRect, TRect& ExtentRect) {
  return GetThemeBackgroundExtent(Theme, DC, Details.Element, Details.Part, Details.State, ContentRect, ExtentRect);
}

bool TKLXThemeServices::GetThemePartSize(TKLXThemeMode Theme, HDC DC, TThemedElement Detail, int iPartId,
                                         int iStateId, SIZE& Size) {
  if (UseTheme(Theme) == ttmNative) return FCurrentRenderer->GetThemePartSize(DC, Detail, iPartId, iStateId, Size);
  return false;
}

bool TKLXThemeServices::GetThemePartSize(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details,
                                         SIZE& Size) {
  return GetThemePartSize(Theme, DC, Details.Element, Details.Part, Details.State, Size);
}

int TKLXThemeServices::GetThemeSysSize(TKLXThemeMode Theme, TThemedElement Detail, int iSizeId) {
  if (UseTheme(Theme) == ttmNative) return FCurrentRenderer->GetThemeSysSize(Detail, iSizeId);
  return 0;
}

TRect TKLXThemeServices::ContentRect(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details,
                                     const TRect& BoundingRect) {
  if (UseTheme(Theme) == ttmNative) return FCurrentRenderer->ContentRect(DC, Details, BoundingRect);
  // Without a renderer no border is taken off: the whole bounding rectangle counts as content.
  return BoundingRect;
}

bool TKLXThemeServices::DrawThemeEdge(TKLXThemeMode Theme, HDC DC, TThemedElement Detail, int iPartId, int iStateId,
                                      const TRect& pDestRect, UINT uEdge, UINT uFlags, TRect* pContentRect) {
  if (UseTheme(Theme) == ttmNative)
    return FCurrentRenderer->DrawThemeEdge(DC, Detail, iPartId, iStateId, pDestRect, uEdge, uFlags, pContentRect);
  return false;
}

void TKLXThemeServices::DrawThemeParentBackground(TKLXThemeMode Theme, HWND Wnd, HDC DC, const TRect* ARect) {
  // In other modes nothing is painted and nothing reported, so the caller has to fill the
  // background itself.
  if (UseTheme(Theme) == ttmNative) FCurrentRenderer->DrawThemeParentBackground(Wnd, DC, ARect);
}

#define KLX_DEFINE_SERVICE_DRAW(Type, Element)                                                            \
  void TKLXThemeServices::DrawElement(TKLXThemeMode Theme, HDC DC, Type Detail, const TRect& R,           \
                                      const TRect* ClipRect) {                                            \
    if (UseTheme(Theme) == ttmNative) FCurrentRenderer->DrawElement(DC, Detail, R, ClipRect);             \
  }
// Makes one method for each detail type, which hands the typed detail on unchanged so that the
// renderer's matching overload is chosen.
KLX_THEMED_DETAIL_TYPES(KLX_DEFINE_SERVICE_DRAW)
#undef KLX_DEFINE_SERVICE_DRAW

void TKLXThemeServices::DrawElement(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details,
                                    const TRect& R, const TRect* ClipRect) {
  if (UseTheme(Theme) == ttmNative) FCurrentRenderer->DrawElement(DC, Details, R, ClipRect);
}

void TKLXThemeServices::DrawThemeText(TKLXThemeMode Theme, HDC DC, const TThemedElementDetails& Details,
                                      const String& Text, int CharCount, DWORD Flags, DWORD Flags2, const TRect& R) {
  // Works on a copy because the element may be replaced. Part and state stay the same: toolbar
  // part 1, state 4 becomes button part 1, state 4, which is ordinal 5 in both tables.
  TThemedElementDetails d = Details;
  // A disabled toolbar button's text takes the disabled look of a push button.
  if (d.Element == teToolBar && d.Part == kDisabledToolBarPart && d.State == kDisabledToolBarState &&
      FSubstToolBarToButton)
    d.Element = teButton;
  if (UseTheme(Theme) == ttmNative)
    FCurrentRenderer->DrawThemeText(DC, d.Element, d.Part, d.State, Text, CharCount, Flags, Flags2, R);
}

// ---- renderers ----

void TKLXThemeServices::RegisterThemeRenderer(TKLXThemeRenderer* aThemeRenderer) {
  if (aThemeRenderer == nullptr) return;
  const String name = aThemeRenderer->GetThemeRendererName();
  // The list stores the bare pointer under the name the renderer has at this moment, so the
  // renderer must stay alive while the service may use it.
  FAvailableRenderers->AddObject(name, aThemeRenderer);
  // The first renderer registered becomes current at once, which also activates its default theme
  // and notifies the application. Later ones wait to be selected.
  if (FCurrentRenderer == nullptr) SelectThemeRenderer(name);
}

void TKLXThemeServices::SelectEntry(int Index) {
  // An unknown name arrives here as -1 from IndexOf, so a failed selection keeps the current
  // renderer.
  if (Index < 0 || Index >= FAvailableRenderers->GetCount()) return;
  auto* renderer = static_cast<TKLXThemeRenderer*>(FAvailableRenderers->GetObjects(Index));
  if (renderer == nullptr) return;
  // The new renderer must be current and its default theme active before the application is
  // notified, because controls redrawn by that change ask the service again.
  FCurrentRenderer = renderer;
  renderer->ActivateDefaultTheme(String(), true);
  ApplyThemeChange();
}

void TKLXThemeServices::SelectThemeRenderer(const String& aRendererName) {
  SelectEntry(FAvailableRenderers->IndexOf(aRendererName));
}

void TKLXThemeServices::SelectThemeRenderer(int aRendererIndex) { SelectEntry(aRendererIndex); }

bool TKLXThemeServices::ActivateColorScheme(const String& AColorScheme) {
  // False also means that no renderer is selected. The notification is left to the renderer here,
  // as ApplyThemeChange is not called.
  return FCurrentRenderer ? FCurrentRenderer->ActivateColorScheme(AColorScheme, true) : false;
}

bool TKLXThemeServices::ActivateTheme(const String& AFileName, const String& AColorScheme) {
  return FCurrentRenderer ? FCurrentRenderer->ActivateTheme(AFileName, AColorScheme) : false;
}

void TKLXThemeServices::DeactivateTheme() {
  if (FCurrentRenderer == nullptr) return;
  // Just the theme ends; the renderer stays current and can activate another one later.
  FCurrentRenderer->DeactivateTheme();
  ApplyThemeChange();
}

void TKLXThemeServices::ApplyThemeChange() {
  // Renderers may register before the application object exists; then there is nobody to notify.
  if (TKLXApplication* app = KLXApplication()) app->DoThemeChange();
}

void TKLXThemeServices::SetSubstToolBarToButton(bool Value) {
  // Setting the same value again must not set off another theme change. A new value is stored
  // before the notification, so text redrawn by it already follows the new setting.
  if (Value == FSubstToolBarToButton) return;
  FSubstToolBarToButton = Value;
  ApplyThemeChange();
}
