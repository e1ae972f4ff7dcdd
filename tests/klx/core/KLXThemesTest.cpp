// The theme service: the effective mode, the answers without a theme, the
// renderer hand-over and the detail ordinals.
#include "klx/core/KLXThemes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Graphics.h"

namespace {

// A renderer that records what it was asked to draw.
class TRecordingRenderer : public TKLXThemeRenderer {
 public:
  explicit TRecordingRenderer(String name) : FName(std::move(name)) {}
  bool GetEnabled() override { return Enabled; }
  void SetEnabled(bool Value) override { Enabled = Value; }
  String GetThemeRendererName() const override { return FName; }
  // Only the call is counted; the theme name and the flag are ignored.
  bool ActivateDefaultTheme(const String&, bool) override { ++Activations; return true; }
  // A fixed color that differs from the unthemed answer, so a test can tell who replied.
  DWORD GetThemeColor(TThemedElement, int, int, int) override { return 0x123456; }
  // The button detail is turned into its element, part and state, so that drawn elements and drawn
  // texts land in one list and compare alike.
  void DrawElement(HDC, TThemedButton Detail, const TRect&, const TRect*) override {
    Drawn.push_back(GetElementDetails(Detail));
  }
  bool DrawThemeText(HDC, TThemedElement Detail, int Part, int State, const String&, int, DWORD, DWORD,
                     const TRect&) override {
    Drawn.push_back({Detail, Part, State});
    return true;
  }

  // Open to the tests, which switch the renderer off behind the service's back.
  bool Enabled = true;
  int Activations = 0;
  // Kept in call order, so a test can match each entry to the call that made it.
  std::vector<TThemedElementDetails> Drawn;

 private:
  String FName;
};

// A fresh service for each test, so that renderers do not leak between them.
class KLXThemes : public ::testing::Test {
 protected:
  TKLXThemeServices Service;
};

TEST_F(KLXThemes, EffectiveModeWithoutPlatformThemes) {
  // This platform offers no visual styles: the platform mode serves unthemed.
  EXPECT_EQ(Service.UseTheme(ttmNone), ttmNone);
  // UseTheme turns the mode asked for into the one that can be served. The native mode needs a
  // renderer, and with none registered it falls back to ttmNone as well.
  EXPECT_EQ(Service.UseTheme(ttmPlatform), ttmNone);
  EXPECT_EQ(Service.UseTheme(ttmNative), ttmNone);
  // Drawing without a theme needs no support, so ttmNone counts as enabled; the other two are not,
  // because they would be served by a different mode.
  EXPECT_TRUE(Service.ThemesEnabled(ttmNone));
  EXPECT_FALSE(Service.ThemesEnabled(ttmPlatform));
  EXPECT_FALSE(Service.ThemesEnabled(ttmNative));
}

TEST_F(KLXThemes, UnthemedAnswers) {
  HDC dc = nullptr;
  LOGFONTW font{};
  SIZE size{};
  // Filled in beforehand because the extent calls take it as their result; with no theme their
  // answer is the false they return.
  TRect extent{1, 2, 3, 4};
  const TRect bound{5, 6, 7, 8};
  // The native mode belongs in this list because no renderer is registered here; with one it would
  // be passed on.
  for (TKLXThemeMode mode : {ttmNone, ttmPlatform, ttmNative}) {
    EXPECT_EQ(Service.GetThemeColor(mode, teButton, 1, 1, 0), 0x1FFFFFFF);
    EXPECT_EQ(Service.GetThemeSysColor(mode, teButton, 1), clNone);
    EXPECT_FALSE(Service.GetThemeFont(mode, dc, teButton, 1, 1, 0, font));
    EXPECT_FALSE(Service.GetThemeTextExtent(mode, dc, teButton, 1, 1, u"x", 1, 0, nullptr, extent));
    EXPECT_FALSE(Service.GetThemeBackgroundExtent(mode, dc, teButton, 1, 1, bound, extent));
    EXPECT_FALSE(Service.GetThemePartSize(mode, dc, teButton, 1, 1, size));
    EXPECT_EQ(Service.GetThemeSysSize(mode, teButton, 1), 0);
    // With no theme there is no border to subtract, so the content rectangle is the bounding
    // rectangle itself.
    EXPECT_EQ(Service.ContentRect(mode, dc, {teButton, 1, 1}, bound), bound);
    EXPECT_FALSE(Service.DrawThemeEdge(mode, dc, teButton, 1, 1, bound, 0, 0, nullptr));
  }
}

TEST_F(KLXThemes, NativeModeGoesToTheSelectedRenderer) {
  TRecordingRenderer first(u"First"), second(u"Second");
  Service.RegisterThemeRenderer(&first);
  Service.RegisterThemeRenderer(&second);
  // The first renderer stays current; registering selected and activated it.
  EXPECT_EQ(Service.CurrentRenderer(), &first);
  // Registering the second renderer adds it to the list but neither selects nor activates it, so
  // the order of registration decides which one starts out in charge.
  EXPECT_EQ(first.Activations, 1);
  EXPECT_EQ(second.Activations, 0);
  EXPECT_EQ(Service.UseTheme(ttmNative), ttmNative);
  // A registered renderer serves the native mode alone; the platform mode still depends on the
  // platform.
  EXPECT_EQ(Service.UseTheme(ttmPlatform), ttmNone);
  EXPECT_EQ(Service.GetThemeColor(ttmNative, teButton, 1, 1, 0), 0x123456);
  Service.DrawElement(ttmNative, nullptr, tbPushButtonHot, TRect{0, 0, 10, 10});
  // The same draw in the platform mode must not reach the renderer, which is why one entry and not
  // two is expected below.
  Service.DrawElement(ttmPlatform, nullptr, tbPushButtonHot, TRect{0, 0, 10, 10});
  ASSERT_EQ(first.Drawn.size(), 1u);
  EXPECT_EQ(first.Drawn[0], (TThemedElementDetails{teButton, 1, 2}));

  // A disabled renderer leaves the native mode.
  first.Enabled = false;
  // The flag was changed on the renderer without telling the service, so the effective mode has to
  // be worked out from the renderer at each call and not remembered.
  EXPECT_EQ(Service.UseTheme(ttmNative), ttmNone);
  EXPECT_FALSE(Service.ThemesEnabled(ttmNative));

  // Selected by name, and an unknown name or index changes nothing.
  Service.SelectThemeRenderer(u"Second");
  EXPECT_EQ(Service.CurrentRenderer(), &second);
  Service.SelectThemeRenderer(u"Nobody");
  // Two renderers are registered, so the valid indexes are 0 and 1.
  Service.SelectThemeRenderer(7);
  EXPECT_EQ(Service.CurrentRenderer(), &second);
  // The index follows the order of registration, counted from 0.
  Service.SelectThemeRenderer(0);
  EXPECT_EQ(Service.CurrentRenderer(), &first);
}

TEST_F(KLXThemes, DisabledToolBarTextTakesTheButtonElement) {
  TRecordingRenderer renderer(u"R");
  Service.RegisterThemeRenderer(&renderer);
  const TThemedElementDetails disabledTool{teToolBar, 1, 4};
  // Substitution is on in a new service, so the renderer receives teButton in place of the tool
  // bar element.
  Service.DrawThemeText(ttmNative, nullptr, disabledTool, u"Text", 4, 0, 0, TRect{});
  // With the substitution off the same details are handed on unchanged, which shows that the
  // switch and not the renderer makes the difference.
  Service.SetSubstToolBarToButton(false);
  Service.DrawThemeText(ttmNative, nullptr, disabledTool, u"Text", 4, 0, 0, TRect{});
  Service.DrawThemeText(ttmNative, nullptr, {teToolBar, 1, 3}, u"Text", 4, 0, 0, TRect{});
  ASSERT_EQ(renderer.Drawn.size(), 3u);
  EXPECT_EQ(renderer.Drawn[0].Element, teButton);
  EXPECT_EQ(renderer.Drawn[1].Element, teToolBar);
  EXPECT_EQ(renderer.Drawn[2].Element, teToolBar);
}

TEST_F(KLXThemes, RendererWithoutImplementationRaises) {
  TKLXThemeRenderer bare;
  // The base class can be created, but a call that needs a real renderer raises, while the name
  // and the form options have harmless empty answers.
  EXPECT_THROW(bare.GetEnabled(), EAbstractError);
  EXPECT_EQ(bare.GetThemeRendererName(), u"");
  EXPECT_TRUE(bare.GetFormThemeProviderOptions().Empty());
  // Written out as try and catch because the message is checked too; FAIL ends the test if Init
  // returns.
  try {
    bare.Init();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"TKLXThemesRenderer.Init method is not implemented!");
  }
  // A controller starts out enabled even without an owner, but the base class has no renderer to
  // hand out and raises when asked for one.
  TKLXThemesControllerBase controller(nullptr);
  EXPECT_TRUE(controller.GetEnabled());
  EXPECT_THROW(controller.GetThemeRenderer(), Exception);
}

TEST(KLXThemeDetails, OrdinalsOfDetails) {
  struct Case {
    TThemedElementDetails details;
    int ord;
  };
  const Case cases[] = {
      {{teWindow, 19, 1}, 56}, {{teWindow, 18, 1}, 0},  {{teButton, 0, 0}, 0},   {{teButton, 1, 1}, 2},
      {{teButton, 3, 2}, 16},  {{teComboBox, 0, 4}, 5}, {{teHeader, 0, 0}, 2},   {{teHeader, 4, 1}, 11},
      {{teTab, 10, 1}, 43},    {{teToolBar, 4, 6}, 25}, {{teTreeview, 0, 1}, 1}, {{teClock, 1, 1}, 0},
      {{teTrackBar, 10, 2}, 36}, {{teScrollBar, 2, 3}, 20},
  };
  // An answer of 0 is ambiguous: {teButton, 0, 0} gives it, and so does {teWindow, 18, 1}. Nor do
  // zeros for part and state imply it, since {teHeader, 0, 0} gives 2.
  for (const Case& c : cases) {
    EXPECT_EQ(TKLXThemeServices::GetDetailOrd(c.details), c.ord)
        << c.details.Element << "/" << c.details.Part << "/" << c.details.State;
  }
  // GetDetails is the inverse for the ordinals of the parts.
  for (TThemedElement e : {teButton, teEdit, teSpin, teTab, teToolBar, teTrackBar})
    for (int ord = 2; ord < 30; ++ord) EXPECT_EQ(TKLXThemeServices::GetDetailOrd(TKLXThemeServices::GetDetails(e, ord)), ord);
  // The type of the detail value selects the overload and with it the element; part and state are
  // then found from the value's place in its type.
  EXPECT_EQ(GetElementDetails(ttbSplitButtonDropDownNormal), (TThemedElementDetails{teToolBar, 4, 1}));
  EXPECT_EQ(GetElementDetails(tcDropDownButtonDisabled), (TThemedElementDetails{teComboBox, 1, 4}));
}

TEST(KLXThemeService, SingletonAnswersTheUnitsStart) {
  TKLXThemeServices* service = GetThemeServices();
  ASSERT_NE(service, nullptr);
  // Repeated calls give the same object, so renderers and settings put into it remain for the
  // tests that run later.
  EXPECT_EQ(GetThemeServices(), service);
  EXPECT_NE(service->Handle(), nullptr);
  EXPECT_TRUE(service->GetSubstToolBarToButton());
}

}  // namespace

namespace {

// A controller that records its registration calls and names its renderer.
class TRecordingController : public TKLXThemesControllerBase {
 public:
  explicit TRecordingController(TComponent* AOwner) : TKLXThemesControllerBase(AOwner) {}
  void RegisterController() override { ++Registered; }
  void UnregisterController() override { ++Unregistered; }
  // Null until a test sets Renderer, so that must be done before the controller is switched on or
  // off.
  TKLXThemeRenderer* GetThemeRenderer() override { return Renderer; }
  int Registered = 0, Unregistered = 0;
  TKLXThemeRenderer* Renderer = nullptr;
};

TEST(KLXThemeController, RegistersOnEveryInsertAndEnablesItsRenderer) {
  TComponent owner(nullptr);
  auto* controller = new TRecordingController(&owner);
  // Taken after construction, because the controller's own insertion into its owner may already
  // have been counted.
  const int before = controller->Registered;
  auto* sibling = new TComponent(&owner);
  // Inserting a sibling makes the controller register once more, so registration has to tolerate
  // being repeated.
  EXPECT_EQ(controller->Registered, before + 1);
  delete sibling;

  static TRecordingRenderer renderer(u"Controlled");  // outlives the service's use of it
  // Starts disabled, so that the change made through the controller can be seen.
  renderer.Enabled = false;
  controller->Renderer = &renderer;
  GetThemeServices()->RegisterThemeRenderer(&renderer);
  controller->SetEnabled(true);
  EXPECT_TRUE(renderer.Enabled);
  EXPECT_EQ(GetThemeServices()->CurrentRenderer(), &renderer);
  // Switching off reaches the renderer as well as the controller's own flag, and both are checked.
  controller->SetEnabled(false);
  EXPECT_FALSE(renderer.Enabled);
  EXPECT_FALSE(controller->GetEnabled());
}

TEST(KLXGraphicsUnits, StartInTheirPlace) {
  const std::vector<std::string> expected = {"KLXTypes", "KLXGraph", "KLXGraphUtils", "KLXThemes", "KLXButtonBase"};
  std::vector<std::string> started;
  for (const std::string& name : StartedUnitNames())
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) started.push_back(name);
  // The filtered list keeps the order of starting, so a missing unit, a unit started twice and two
  // units swapped all fail this one comparison.
  EXPECT_EQ(started, expected);
}

}  // namespace
