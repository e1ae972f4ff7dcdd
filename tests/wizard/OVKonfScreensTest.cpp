// The main form on a real display, in every colour style and on every page as
// the user reaches it through the menu column: no text cut off, no control
// outside its parent, no visible control behind another, every text and
// technical line standing out from its background, nothing left on the
// screen that a full repaint would not draw; and pictures of the pages in
// three styles compared with approved ones.
//
// The approved pictures live in tests/wizard/screens/. After a deliberate
// change of the form, run this test with ORV_APPROVE_SCREENS=1: it then
// writes the pictures it takes there instead of comparing, for review and
// commit. On a mismatch the picture taken and a picture of the differences
// are written into the build tree and named in the failure.
//
// The form's font "Segoe UI" is drawn in DejaVu Sans (the platform's
// substitution table; package fonts-dejavu-core), so the pictures do not
// depend on the fonts a machine happens to have.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "klx/edits/KLXFileEdit.h"
#include "platform/win/DisplayBackend.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/wizard/FormScreenChecks.h"
#include "tests/wizard/WizardTestSupport.h"
#include "wizard/OVKonfMain.h"
#include "wizard/xFIcons2010.h"

using namespace wizard_test;
namespace fs = std::filesystem;

namespace {

constexpr int kStyleCount = 11;
// The styles whose pictures are kept: the classic one, a dark one and the default.
const std::set<int> kPictureStyles = {0, 5, 10};

// Each page with the menu button that leads to it.
struct TPageEntry {
  const char16_t* page;
  const char16_t* button;
};
constexpr TPageEntry kPages[] = {
    {u"tsMenu", u"btnMenuMenu"},         {u"tsIniDatei", u"btnMenIni"},   {u"tsPfade", u"btnMenVerzeichnisse"},
    {u"tsDatenbank", u"btnMenDatenbank"}, {u"tsCrystal", u"btnMenCrystal"}, {u"tsScanner", u"btnMenScanner"},
    {u"tsFertig", u"btnMenFertig"},
};

// Siblings that cover each other by design.
const std::vector<TAllowedOverlap> kAllowedOverlaps = {};

// How long the screen must stay unchanged to count as drawn, and the most to
// wait for that (only a picture that keeps changing takes so long).
constexpr int kSettleStepMs = 20;
constexpr int kSettleLimitMs = kXWaitLimitMs;

fs::path ApprovedDir() { return fs::path(ORV_SOURCE_DIR) / "tests" / "wizard" / "screens"; }
fs::path OutputDir() { return fs::path(ORV_BINARY_DIR) / "test-output" / "wizard-screens"; }

bool Approving() { return Env("ORV_APPROVE_SCREENS") == "1"; }

// Serves the messages for `ms` and returns once the display shows what was painted.
void PumpFor(int ms) {
  for (const TXWait wait(ms); wait.Running();) {
    ProcessMessages();
    DisplayBackend().WaitEvents(kXWaitStepMs);
  }
  ProcessMessages();
  DisplayBackend().Sync();
}

// The form's client area once the screen has stopped changing.
TScreenImage SettledPicture(TXUser& user, TForm* form) {
  const TPoint origin = form->ClientToScreen(TPoint{0, 0});
  TScreenImage image{form->GetClientWidth(), form->GetClientHeight(), {}};
  std::vector<std::uint32_t> last;
  for (const TXWait wait(kSettleLimitMs); wait.Running();) {
    PumpFor(kSettleStepMs);
    std::vector<std::uint32_t> now = user.Grab(origin.x, origin.y, image.width, image.height);
    if (!now.empty() && now == last) break;
    last = std::move(now);
  }
  image.rgb = std::move(last);
  return image;
}

void ComparePicture(const TScreenImage& actual, const std::string& name) {
  const fs::path approvedPath = ApprovedDir() / (name + ".png");
  if (Approving()) {
    SavePng(actual, approvedPath);
    return;
  }
  const TScreenImage approved = LoadPng(approvedPath);
  if (approved.rgb.empty()) {
    const fs::path actualPath = OutputDir() / (name + "-actual.png");
    SavePng(actual, actualPath);
    ADD_FAILURE() << "no approved picture " << approvedPath << "; the picture taken is " << actualPath
                  << " (ORV_APPROVE_SCREENS=1 approves what the test sees)";
    return;
  }
  const TImageComparison c = CompareImages(actual, approved);
  if (c.same) return;
  const fs::path actualPath = OutputDir() / (name + "-actual.png");
  const fs::path diffPath = OutputDir() / (name + "-diff.png");
  SavePng(actual, actualPath);
  SavePng(c.diff, diffPath);
  ADD_FAILURE() << name << ": " << c.differing << " pixels differ from " << approvedPath << " (size "
                << actual.width << "x" << actual.height << " against " << approved.width << "x" << approved.height
                << "); taken: " << actualPath << ", differences in red: " << diffPath;
}

// What the partial repaints of a page's changes left on the screen must be
// what a full repaint of the form draws: a control that draws outside its
// place, or a change that is not repainted, shows as a difference.
void ExpectSameAsFullRepaint(TXUser& user, TForm* form, const TScreenImage& seen, const std::string& name) {
  RedrawWindow(form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  const TScreenImage fresh = SettledPicture(user, form);
  const TImageComparison c = CompareImages(seen, fresh);
  if (c.same) return;
  const fs::path seenPath = OutputDir() / (name + "-seen.png");
  const fs::path freshPath = OutputDir() / (name + "-repainted.png");
  const fs::path diffPath = OutputDir() / (name + "-repaint-diff.png");
  SavePng(seen, seenPath);
  SavePng(fresh, freshPath);
  SavePng(c.diff, diffPath);
  ADD_FAILURE() << name << ": " << c.differing << " pixels on the screen differ from a full repaint of the form; "
                << "seen: " << seenPath << ", repainted: " << freshPath << ", differences in red: " << diffPath;
}

// The form in one style, on a machine of its own, with fixed paths so that
// every run shows the same texts.
TOvKonfFrmMain* CreateForm(int style) {
  auto* form = CreateComponent<TOvKonfFrmMain>(Application);
  // A hint under the pointer would cover the page.
  form->SetShowHint(false);
  form->SetExeDir(u"/opt/orvane/");
  form->editIniFile->SetText(u"/srv/orvane/ORVANE.INI");
  form->GetIniFile();
  form->iAppStyle = style;
  return form;
}

template <typename T>
T* Named(TForm* form, const char16_t* name) {
  return dynamic_cast<T*>(form->FindComponent(name));
}

using OvKonfScreens = SdlDisplayTest;

TEST_F(OvKonfScreens, EveryPageInEveryStyleShowsItsTextsWholeAndItsControlsApart) {
  OdbcDir();
  TempDir temp;
  EnvGuard machine("ORV_MACHINE_DIR", temp.Path() / "machine");
  EnvGuard registry("ORV_REGISTRY_DIR", temp.Path() / "registry");
  // Nothing answers there: the update check fails at once.
  EnvGuard web("ORV_WEB_SERVER", "http://127.0.0.1:9");
  RunOnSdlDisplay([](TXUser& user) {
    auto* icons = CreateComponent<TxFrmIcons2010>(Application);
    TLayoutCheck check(kAllowedOverlaps);
    TContrastCheck contrast;
    for (int style = 0; style < kStyleCount; ++style) {
      TOvKonfFrmMain* form = CreateForm(style);
      form->Show();
      ASSERT_TRUE(PumpUntil([&] { return form->Showing(); })) << "style " << style;
      // The faults of the regions around the pages are the same on every
      // page: each is told once per style.
      std::set<std::string> told;
      for (const TPageEntry& entry : kPages) {
        const std::string page = StringToUtf8(entry.page);
        auto* sheet = Named<TWinControl>(form, entry.page);
        auto* button = Named<TControl>(form, entry.button);
        ASSERT_TRUE(sheet && button) << page;
        const TPoint p = button->ClientToScreen(TPoint{button->GetWidth() / 2, button->GetHeight() / 2});
        user.Click(p.x, p.y);
        ASSERT_TRUE(PumpUntil([&] { return sheet->Showing(); })) << "style " << style << ": " << page << " not shown";
        // The pointer leaves the form, so no button is drawn lit.
        user.MoveTo(0, 0);
        const TScreenImage picture = SettledPicture(user, form);
        const std::string name = page + "-style" + std::to_string(style);
        // The repaint is costly; the styles of the pictures stand for all.
        if (kPictureStyles.count(style)) ExpectSameAsFullRepaint(user, form, picture, name);
        std::vector<std::string> faults = check.Faults(form);
        for (std::string& fault : contrast.Faults(form, form, picture)) faults.push_back(std::move(fault));
        for (const std::string& fault : faults) {
          if (!told.insert(fault).second) continue;
          ADD_FAILURE() << "style " << style << ", page " << page << ": " << fault;
        }
        if (kPictureStyles.count(style)) ComparePicture(picture, name);
      }
      delete form;
      ProcessMessages();
    }
    delete icons;
  });
}

}  // namespace
