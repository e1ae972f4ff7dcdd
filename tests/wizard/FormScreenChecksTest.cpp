// The layout checks of the screen tests on small forms: each fault is found
// and named, and what is fine or hidden passes.
#include "tests/wizard/FormScreenChecks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "klx/controls/KLXCheckBox.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "klx/controls/KLXSpeedButton.h"
#include "klx/controls/KLXTechnicalLine.h"
#include "sky/visual/SkyMetroDlgs.h"
#include "sky/visual/SkyMetroForm.h"
#include "tests/platform/vcl/VclTestSupport.h"

using namespace wizard_test;

namespace {

using LayoutCheck = VclTest;

// Places a control through PutOn and names it. The checks report faults by this name, so the cases
// below can expect texts such as "text cut off: Narrow".
template <typename T>
T* Named(TWinControl* parent, const char16_t* name, int x, int y, int w, int h, const String& caption = String()) {
  T* c = PutOn<T>(parent, x, y, w, h);
  c->SetName(name);
  // Labels keep the size they are given, as on a designed form.
  if (auto* label = dynamic_cast<TLabel*>(c)) label->SetAutoSize(false);
  // An empty caption is not set at all, so the control keeps the text it already has. A case that
  // needs a blank control has to clear the caption itself, as the Box case does.
  if (!caption.empty()) c->SetCaption(caption);
  return c;
}

TEST_F(LayoutCheck, FindsCutTextsControlsOutsideAndCoveredSiblings) {
  const String longText = u"Ein Text, der viel breiter ist als sein Platz";
  struct Case {
    const char* what;
    // Runs only when the loop calls it on that case's form, so the lambdas may refer to longText,
    // which lives as long as the table.
    std::function<void(TForm*)> build;
    // The start of the one fault expected; nullptr: none.
    const char* fault;
  };
  const Case cases[] = {
      {"a label wide enough", [&](TForm* f) { Named<TLabel>(f, u"Wide", 10, 10, 280, 20, u"Kurz"); }, nullptr},
      {"a label too narrow", [&](TForm* f) { Named<TLabel>(f, u"Narrow", 10, 10, 60, 20, longText); },
       "text cut off: Narrow"},
      {"a wrapped label too low",
       [&](TForm* f) {
         // The label is 18 px high, room for about one line, so wrapping this text at 120 px needs
         // more height than there is. Here the height is at fault, not the width as in the case
         // before.
         auto* l = Named<TLabel>(f, u"Low", 10, 10, 120, 18, longText);
         l->SetWordWrap(true);
       },
       "text cut off: Low"},
      {"a check box whose caption runs under the edge",
       [&](TForm* f) { Named<TCheckBox>(f, u"Check", 10, 10, 100, 20, longText); }, "text cut off: Check"},
      {"an HTML label too low for its wrapped text",
       [&](TForm* f) { Named<TKLXHTMLLabel>(f, u"Html", 10, 10, 120, 18, u"<b>Ein Text</b>, der viel breiter ist"); },
       "text cut off: Html"},
      {"a KLX speed button too narrow", [&](TForm* f) { Named<TKLXSpeedButton>(f, u"Btn", 10, 10, 60, 30, longText); },
       "text cut off: Btn"},
      {"a KLX check box too narrow", [&](TForm* f) { Named<TKLXCheckBox>(f, u"KCheck", 10, 10, 80, 20, longText); },
       "text cut off: KCheck"},
      {"a control past its parent's edge",
       [&](TForm* f) {
         // Inner reaches from x = 50 to 130 in a panel 100 wide, 30 px too far, yet ends at 140 on
         // the form, well inside its 300. The fault is therefore measured against the direct
         // parent, not the form.
         auto* panel = Named<TPanel>(f, u"Box", 10, 10, 100, 100);
         // Both panels are blanked so that no caption can add a second fault; the loop accepts
         // exactly one.
         panel->SetCaption(String());
         Named<TPanel>(panel, u"Inner", 50, 50, 80, 20)->SetCaption(String());
       },
       "outside its parent: Inner"},
      {"two siblings on one place",
       [&](TForm* f) {
         // First covers x 10 to 110 and y 10 to 30, Second x 60 to 160 and y 20 to 40. What they
         // share is (60,20)-(110,30), the rectangle the fault has to name.
         Named<TLabel>(f, u"First", 10, 10, 100, 20, u"A");
         Named<TLabel>(f, u"Second", 60, 20, 100, 20, u"B");
       },
       "overlap (60,20)-(110,30)"},
      {"a hidden sibling on the same place",
       [&](TForm* f) {
         Named<TLabel>(f, u"First", 10, 10, 100, 20, u"A");
         Named<TPanel>(f, u"Hidden", 10, 10, 100, 20)->SetVisible(false);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own form, destroyed at the end of the round, so no control of one case
    // can cause a fault in the next.
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 300, 200);
    c.build(form.get());
    form->Show();
    Pump();
    const std::vector<std::string> faults = TLayoutCheck().Faults(form.get());
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    if (!c.fault) {
      EXPECT_TRUE(faults.empty()) << faults.front();
      continue;
    }
    // This has to be an ASSERT, since the next line reads faults[0]. It also ends the whole test,
    // so the cases after a failing one do not run.
    ASSERT_EQ(faults.size(), 1u) << (faults.empty() ? "none" : faults.front());
    // rfind with position 0 can match only at the very start, so this is a prefix test and any
    // details after the expected words are left open.
    EXPECT_EQ(faults[0].rfind(c.fault, 0), 0u) << faults[0];
  }
}

// The Metro dialogs keep the layout rules with any text: long words, long
// sentences, thousands of words.
TEST_F(LayoutCheck, MetroDialogsPassWithLongTexts) {
  String words;
  // Gives 4000 times five characters, a text of 20000 characters.
  for (int i = 0; i < 4000; ++i) words += u"Wort ";
  const String texts[] = {
      u"Kurz",
      u"Die Verbindung zur Datenbank konnte nicht hergestellt werden, weil der Server auf die Anfrage nicht "
      u"geantwortet hat und die Zeit abgelaufen ist, bitte erneut versuchen.",
      u"\\\\server\\Freigabe\\Arbeitsstation_Buchhaltung_Erdgeschoss_links_neben_dem_Drucker_und_dem_Fenster",
      words,
  };
  for (const String& text : texts) {
    // Cut to 40 characters so that a failure does not print the 20000 character text.
    SCOPED_TRACE(StringToUtf8(text.substr(0, 40)));
    // The buttons are a bit mask with one bit for each mb value. The form is shown without a modal
    // loop, so no answer is needed, and the unique_ptr deletes it after each text.
    std::unique_ptr<TSkyMetroForm> form(
        CreateMetroMessageDialog(text, mtWarning, (1u << mbYes) | (1u << mbNo) | (1u << mbCancel), 0));
    form->Show();
    Pump();
    const std::vector<std::string> faults = TLayoutCheck().Faults(form.get());
    EXPECT_TRUE(faults.empty()) << faults.front();
  }
}

// Line and Text lie exactly as First and Second do in the first test, where that overlap is a
// fault. Here it passes only because the pair is handed to TLayoutCheck.
TEST_F(LayoutCheck, AllowedOverlapsAndScrolledContentPass) {
  std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 300, 200);
  Named<TLabel>(form.get(), u"Line", 10, 10, 100, 20, u"A");
  Named<TLabel>(form.get(), u"Text", 60, 20, 100, 20, u"B");
  auto* box = Named<TScrollBox>(form.get(), u"Scroll", 10, 100, 200, 80);
  // The label is 400 high in a box of 80. In a plain panel that would count as outside its parent;
  // in a scroll box it can be scrolled to.
  Named<TLabel>(box, u"Long", 0, 0, 150, 400, u"C");
  form->Show();
  Pump();
  // An allowed overlap is given as the two control names and the reason for it.
  const std::vector<std::string> faults =
      TLayoutCheck({{u"Text", u"Line", "the line runs into its text"}}).Faults(form.get());
  EXPECT_TRUE(faults.empty()) << faults.front();
}

}  // namespace

namespace {

// A grey picture of a form's size with changes made by `change`.
TScreenImage Picture(const std::function<void(TScreenImage&)>& change = nullptr) {
  // The vector must hold width times height pixels, row by row, because the changes below index it
  // with y * width + x.
  TScreenImage image{1008, 683, std::vector<std::uint32_t>(1008 * 683, 0x808080u)};
  if (change) change(image);
  return image;
}

// Anti-aliased edges that moved a little pass; a changed word does not.
TEST(ScreenPictures, SmallShadesPassAndChangedTextFails) {
  struct Case {
    const char* what;
    TScreenImage actual;
    bool same;
  };
  const Case cases[] = {
      {"the same picture", Picture(), true},
      {"every pixel a few shades off", Picture([](TScreenImage& i) {
         // Raises each channel by 16, from 0x80 to 0x90. No channel overflows, so nothing carries
         // into its neighbour.
         for (auto& p : i.rgb) p += 0x101010u;
       }),
       true},
      {"a caret's column of other pixels", Picture([](TScreenImage& i) {
         // One column of 18 rows, so 18 pixels turn from grey to black and must still be
         // tolerated.
         for (int y = 100; y < 118; ++y) i.rgb[static_cast<std::size_t>(y * i.width + 300)] = 0u;
       }),
       true},
      {"a word of other pixels", Picture([](TScreenImage& i) {
         // Twelve rows with every second of 40 columns make 240 black pixels. The comparison's
         // tolerance has to lie between the caret's 18 and this.
         for (int y = 100; y < 112; ++y)
           for (int x = 300; x < 340; x += 2) i.rgb[static_cast<std::size_t>(y * i.width + x)] = 0u;
       }),
       false},
      {"another size", TScreenImage{1008, 682, std::vector<std::uint32_t>(1008 * 682, 0x808080u)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last case is one row shorter than the reference, so different sizes must come out as not
    // the same.
    EXPECT_EQ(CompareImages(c.actual, Picture()).same, c.same);
  }
}

}  // namespace

namespace {

using ContrastCheck = VclTest;

// Texts and lines against the background the picture shows behind them:
// below 3:1 is a fault, a few pixels of text on the edge do not count, and
// disabled texts are left alone.
TEST_F(ContrastCheck, TextsAndLinesMustStandOutFromTheirBackground) {
  struct Case {
    const char* what;
    std::uint32_t background;
    std::function<TControl*(TForm*)> build;
    bool fault;
  };
  // Returns a builder that holds the colour by value, because it is called long after this call
  // has returned.
  const auto label = [](TColor colour) {
    return [colour](TForm* f) {
      auto* l = Named<TLabel>(f, u"Note", 10, 10, 120, 20, u"Hinweis");
      l->GetFont()->SetColor(colour);
      return static_cast<TControl*>(l);
    };
  };
  // By the WCAG formula white has about 2.6:1 on 0xA0A0A4 and about 5.6:1 on 0x686868, so the two
  // greys lie on either side of the 3:1 limit.
  const Case cases[] = {
      {"white on pale yellow", 0xFFFFE1, label(clWhite), true},
      {"black on pale yellow", 0xFFFFE1, label(clBlack), false},
      {"white on mid grey", 0xA0A0A4, label(clWhite), true},
      {"white on dark grey", 0x686868, label(clWhite), false},
      {"a black line on near black", 0x151515,
       [](TForm* f) {
         auto* line = Named<TKLXTechnicalLine>(f, u"Line", 10, 10, 120, 12);
         line->GetLineSettings()->SetColor(clBlack);
         return static_cast<TControl*>(line);
       },
       true},
      {"a disabled text", 0xFFFFE1,
       [&](TForm* f) {
         // The same white label that fails in the first case; being disabled is the only
         // difference.
         TControl* c = label(clWhite)(f);
         c->SetEnabled(false);
         return c;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TForm* form = ShownForm();
    c.build(form);
    Pump();
    // The picture is made up rather than grabbed from the screen: it has the client area's size
    // and one flat colour, so the case alone decides the background.
    TScreenImage picture{form->GetClientWidth(), form->GetClientHeight(), {}};
    picture.rgb.assign(static_cast<std::size_t>(picture.width * picture.height), c.background);
    // A glyph touching the control's top edge.
    for (int x = 12; x < 20; ++x) picture.rgb[static_cast<std::size_t>(10 * picture.width + x)] = 0x000000;
    const std::vector<std::string> faults = TContrastCheck().Faults(form, form, picture);
    ASSERT_EQ(faults.size(), c.fault ? 1u : 0u) << (faults.empty() ? "" : faults[0]);
    if (c.fault) {
      EXPECT_NE(faults[0].find("too little contrast"), std::string::npos) << faults[0];
    }
  }
}

}  // namespace
