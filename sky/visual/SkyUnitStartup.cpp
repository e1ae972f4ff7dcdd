// The SKY units' start-up and shut-down services.
#include "sky/visual/SkyUnitStartup.h"

#include <array>

#include "platform/rtl/UnitRegistry.h"
#include "platform/win/WinUser.h"

const char* const kThemeFunctionNames[45] = {
    "OpenThemeData", "CloseThemeData", "DrawThemeBackground", "DrawThemeText", "GetThemeBackgroundContentRect",
    "GetThemeBackgroundExtent", "GetThemeTextExtent", "GetThemeTextMetrics", "GetThemeBackgroundRegion",
    "HitTestThemeBackground", "DrawThemeEdge", "DrawThemeIcon", "IsThemePartDefined",
    "IsThemeBackgroundPartiallyTransparent", "GetThemeColor", "GetThemeMetric", "GetThemeString", "GetThemeBool",
    "GetThemeInt", "GetThemeEnumValue", "GetThemePosition", "GetThemeFont", "GetThemeRect", "GetThemeMargins",
    "GetThemeIntList", "SetWindowTheme", "GetThemeFilename", "GetThemeSysColor", "GetThemeSysColorBrush",
    "GetThemeSysBool", "GetThemeSysSize", "GetThemeSysFont", "GetThemeSysString", "GetThemeSysInt", "IsThemeActive",
    "IsAppThemed", "GetWindowTheme", "EnableThemeDialogTexture", "IsThemeDialogTextureEnabled",
    "GetThemeAppProperties", "SetThemeAppProperties", "GetCurrentThemeName", "GetThemeDocumentationProperty",
    "DrawThemeParentBackground", "EnableTheming"};

namespace {

TThemeFunctionLookup gLibrary;
int gReferences = 0;
bool gSavedMenuAnimation = false;

// One unit's hold on the visual-styles library and its function table.
struct ThemeProbe {
  bool loaded = false;
  std::array<void*, 45> functions{};

  void Load() {
    if (loaded || !gLibrary) return;
    ++gReferences;
    for (std::size_t i = 0; i < functions.size(); ++i) {
      functions[i] = gLibrary(kThemeFunctionNames[i]);
      if (!functions[i]) {
        // A library without every function serves as none.
        functions.fill(nullptr);
        --gReferences;
        return;
      }
    }
    loaded = true;
  }
  void Unload() {
    if (!loaded) return;
    loaded = false;
    functions.fill(nullptr);
    --gReferences;
  }
};

ThemeProbe gHTMLXPVS, gAOBXPVS, gBtnXPVS;

}  // namespace

void SetThemeLibrary(TThemeFunctionLookup Lookup) { gLibrary = std::move(Lookup); }
int ThemeLibraryReferences() { return gReferences; }
bool HTMLXPVSLoaded() { return gHTMLXPVS.loaded; }
bool AOBXPVSLoaded() { return gAOBXPVS.loaded; }
bool BtnXPVSLoaded() { return gBtnXPVS.loaded; }
bool SavedMenuAnimation() { return gSavedMenuAnimation; }

ORV_UNIT(HTMLXPVS, UnitLevel::SkyVisual, 1, [] { gHTMLXPVS.Load(); }, [] { gHTMLXPVS.Unload(); });
// OLE needs no start on this system: pictures are decoded without it.
ORV_UNIT(SkyOleStartup, UnitLevel::SkyVisual, 2, [] {}, [] {});
ORV_UNIT(AOBXPVS, UnitLevel::SkyVisual, 3, [] { gAOBXPVS.Load(); }, [] { gAOBXPVS.Unload(); });
ORV_UNIT(SkyMenuAnimation, UnitLevel::SkyVisual, 4, [] {
  BOOL on = FALSE;
  if (SystemParametersInfo(SPI_GETMENUANIMATION, 0, &on, 0)) gSavedMenuAnimation = on != FALSE;
}, [] {});
ORV_UNIT(BtnXPVS, UnitLevel::SkyVisual, 5, [] { gBtnXPVS.Load(); }, [] { gBtnXPVS.Unload(); });

// Referenced from the link line, so that the units above come with the library
// although no code calls them.
extern "C" void orv_sky_unit_startup() {}
