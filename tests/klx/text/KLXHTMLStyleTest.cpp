/*
 * Checks how a style built from nested areas is stamped onto words. Opening an area puts a value
 * on the stack for that attribute, closing takes the top one off, and SetStyle writes what the
 * stacks currently yield into a word, falling back to a base value or a default where an attribute
 * has none. The order of calls matters, since a word reflects the areas open at the moment of its
 * SetStyle and is untouched by later changes. Words with equal looks share one format object, so
 * several tests check both the values and whether the object is shared.
 */
#include "klx/text/KLXHTMLStyle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(HTMLStyleTest, EmptyStacksGiveTheDefaults) {
  TKLXHTMLStyle style;
  TKLXText word(u"w", nullptr);
  // The word starts out bold so that a font style left alone can be told apart from one reset to
  // empty.
  word.Format.Edit().FontStyle = {fsBold};
  style.SetStyle(&word);
  EXPECT_EQ(word.Format->FontSize, u"10");
  EXPECT_EQ(word.Format->FontFace, u"");
  EXPECT_EQ(word.Format->FontColor, clDefault);
  EXPECT_EQ(word.Format->FontStyle, TFontStyles{fsBold});  // an empty style leaves the word's own
  EXPECT_FALSE(word.Link);
  EXPECT_EQ(word.Format->TextStyle, tsNormal);
  EXPECT_EQ(word.Format->LightDepth, 1);
  EXPECT_EQ(word.Format->ShadowDepth, 1);
  EXPECT_EQ(word.Format->LightColor, clBtnHighlight);
  EXPECT_EQ(word.Format->ShadowColor, clBtnShadow);
  EXPECT_EQ(word.Format->SubscriptStyle, tssNone);
}

TEST(HTMLStyleTest, FontColourWinsOverTheBaseUnlessItIsTheDefault) {
  TKLXHTMLStyle style;
  TKLXText word(u"w", nullptr);
  style.OpenBaseFontColorArea(clBlue);
  style.OpenFontColorArea(clRed);
  style.SetStyle(&word);
  EXPECT_EQ(word.Format->FontColor, clRed);
  // The default colour goes on top of the red, which is still open beneath it. The result is the
  // base blue and not red, so the lookup does not search further down the stack for a usable
  // colour.
  style.OpenFontColorArea(clDefault);
  style.SetStyle(&word);
  EXPECT_EQ(word.Format->FontColor, clBlue);
}

// Words take the size, face and link of their area: a word keeps them
// after the area closes and the next one opens with other values.
TEST(HTMLStyleTest, WordsKeepTheirAreasTextsAfterTheAreaCloses) {
  TKLXHTMLStyle style;
  TKLXText first(u"a", nullptr), second(u"b", nullptr), third(u"c", nullptr);
  style.OpenBaseFontSizeArea(u"12");
  style.OpenFontSizeArea(u"14");
  style.OpenFontFaceArea(u"Arial");
  style.OpenHREFArea(u"one.html");
  // Both sizes are open here, the base 12 and the font size 14, and the specific one wins, so the
  // first word gets 14.
  style.SetStyle(&first);
  style.CloseFontSizeArea();
  style.CloseFontFaceArea();
  style.CloseHREFArea();
  style.OpenFontSizeArea(u"18");
  // The Arial area is already closed, so the face stack is empty and the second word takes this
  // base face. Its size is the 18 just opened, still ahead of the base 12.
  style.OpenBaseFontFaceArea(u"Courier");
  style.OpenHREFArea(u"two.html");
  style.SetStyle(&second);
  // This leaves the font size stack empty, as the 14 was closed earlier, so the third word drops
  // to the base 12.
  style.CloseFontSizeArea();
  style.SetStyle(&third);
  EXPECT_EQ(first.Format->FontSize, u"14");
  EXPECT_EQ(first.Format->FontFace, u"Arial");
  EXPECT_EQ(first.GetHREF(), u"one.html");
  EXPECT_EQ(second.Format->FontSize, u"18");
  EXPECT_EQ(second.Format->FontFace, u"Courier");
  EXPECT_EQ(second.GetHREF(), u"two.html");
  EXPECT_EQ(third.Format->FontSize, u"12");  // the base size
}

// The words of a run of one look share it, as do later runs of the same
// look; a change of one word's look, of a copy's or a variable resolved in
// its size leaves the others as they were.
TEST(HTMLStyleTest, WordsOfOneLookShareItAndChangeApart) {
  TKLXHTMLStyle style;
  TKLXText a(u"a", nullptr), b(u"b", nullptr), c(u"c", nullptr), d(u"d", nullptr);
  style.OpenFontColorArea(clRed);
  // The size is a variable still to be resolved, and it is carried in the look as plain text until
  // ApplyVariables replaces it.
  style.OpenFontSizeArea(u"~~size");
  style.SetStyle(&a);
  style.SetStyle(&b);
  style.OpenFontColorArea(clBlue);
  style.SetStyle(&c);
  // Closing blue uncovers the red opened first, so the last word has the same values as the first
  // two and must share their look even though a blue word came between.
  style.CloseFontColorArea();
  style.SetStyle(&d);
  EXPECT_TRUE(a.Format.SameAs(b.Format));
  EXPECT_FALSE(a.Format.SameAs(c.Format));
  EXPECT_TRUE(a.Format.SameAs(d.Format));
  EXPECT_EQ(c.Format->FontColor, clBlue);
  EXPECT_EQ(d.Format->FontColor, clRed);

  // Edit has to give this word a look of its own before the write. Without that, the italic would
  // show up in the other words sharing the look; the red colour is carried over into the separated
  // one.
  b.Format.Edit().FontStyle = {fsItalic};
  EXPECT_TRUE(a.Format->FontStyle.Empty());
  EXPECT_EQ(b.Format->FontColor, clRed);
  std::unique_ptr<TKLXBaseText> copy(a.Clone());
  auto* word = static_cast<TKLXText*>(copy.get());
  EXPECT_TRUE(word->Format.SameAs(a.Format));
  // The callback answers 16 whatever variable is asked for. Only the clone may change, though it
  // shared its look with the original until this call.
  word->ApplyVariables([](TObject*, const String&) { return String(u"16"); });
  EXPECT_EQ(word->Format->FontSize, u"16");
  EXPECT_EQ(a.Format->FontSize, u"~~size");
  EXPECT_EQ(d.Format->FontSize, u"~~size");
}

TEST(HTMLStyleTest, PushedEmptyMarkerReadsAsTheDefault) {
  TKLXHTMLStyle style;
  style.OpenShadowDepthArea(5);
  // The marker the integer stack uses for having no value is itself pushed here as a colour.
  // Reading it back must give the default colour, not the raw marker number.
  style.OpenLightColorArea(static_cast<TColor>(TKLXIntegerStack::kEmpty));
  EXPECT_EQ(style.GetLightColor(), clBtnHighlight);
  EXPECT_EQ(style.GetShadowDepth(), 5);
  style.CloseShadowDepthArea();
  style.CloseShadowDepthArea();  // closing an empty stack does nothing
  EXPECT_EQ(style.GetShadowDepth(), 1);
}

TEST(HTMLStyleTest, WritingTheFontStyleReplacesOnlyTheTop) {
  TKLXHTMLStyle style;
  style.OpenFontStyleArea({fsItalic});
  style.SetFontStyle({fsBold});
  // Two writes follow one opening, so the stack still holds a single entry: italic becomes bold,
  // then underline. If a write pushed instead, the one close below would leave an older style
  // showing.
  style.SetFontStyle({fsUnderline});
  EXPECT_EQ(style.GetFontStyle(), TFontStyles{fsUnderline});
  style.CloseFontStyleArea();
  EXPECT_TRUE(style.GetFontStyle().Empty());
}

TEST(HTMLStyleTest, ClearEmptiesEveryStack) {
  TKLXHTMLStyle style;
  style.OpenFontFaceArea(u"Arial");
  // The value differs from the default 10, so the check after Clear can't pass by accident.
  style.OpenBaseFontSizeArea(u"14");
  style.OpenLinkArea();
  style.OpenHREFArea(u"x");
  style.OpenTextStyleArea(tsSunken);
  style.Clear();
  EXPECT_EQ(style.GetFontFace(), u"");
  EXPECT_EQ(style.GetBaseFontSize(), u"10");
  EXPECT_FALSE(style.GetLink());
  EXPECT_EQ(style.GetHREF(), u"");
  EXPECT_EQ(style.GetTextStyle(), tsNormal);
}

// A look worked out for the words of one style is not given to a word after
// any change of the style: opening an area, closing one, writing the font
// style or clearing the stacks.
TEST(HTMLStyleTest, EveryChangeOfTheStyleReachesTheNextWord) {
  using Change = std::function<void(TKLXHTMLStyle&)>;
  // Each case names one change that must alter the look. Cases without a prepare step start from
  // empty stacks; the closing ones first open an area with a non-default value, so that closing it
  // makes a difference. For the closed size, the first word gets 18 and the second gets 10.
  const struct {
    const char* name;
    Change prepare;  // before the first word
    Change change;   // between the two words
  } cases[] = {
      {"font face", {}, [](TKLXHTMLStyle& s) { s.OpenFontFaceArea(u"Arial"); }},
      {"font size", {}, [](TKLXHTMLStyle& s) { s.OpenFontSizeArea(u"18"); }},
      {"base size", {}, [](TKLXHTMLStyle& s) { s.OpenBaseFontSizeArea(u"12"); }},
      {"base face", {}, [](TKLXHTMLStyle& s) { s.OpenBaseFontFaceArea(u"Courier"); }},
      {"base colour", {}, [](TKLXHTMLStyle& s) { s.OpenBaseFontColorArea(clBlue); }},
      {"colour", {}, [](TKLXHTMLStyle& s) { s.OpenFontColorArea(clRed); }},
      {"font style", {}, [](TKLXHTMLStyle& s) { s.OpenFontStyleArea({fsBold}); }},
      {"written font style", {}, [](TKLXHTMLStyle& s) { s.SetFontStyle({fsItalic}); }},
      {"shadow colour", {}, [](TKLXHTMLStyle& s) { s.OpenShadowColorArea(clRed); }},
      {"shadow depth", {}, [](TKLXHTMLStyle& s) { s.OpenShadowDepthArea(3); }},
      {"light colour", {}, [](TKLXHTMLStyle& s) { s.OpenLightColorArea(clRed); }},
      {"light depth", {}, [](TKLXHTMLStyle& s) { s.OpenLightDepthArea(3); }},
      {"text style", {}, [](TKLXHTMLStyle& s) { s.OpenTextStyleArea(tsRaised); }},
      {"subscript", {}, [](TKLXHTMLStyle& s) { s.OpenSubscriptStyleArea(tssSuperscript); }},
      {"closed face", [](TKLXHTMLStyle& s) { s.OpenFontFaceArea(u"Arial"); },
       [](TKLXHTMLStyle& s) { s.CloseFontFaceArea(); }},
      {"closed size", [](TKLXHTMLStyle& s) { s.OpenFontSizeArea(u"18"); },
       [](TKLXHTMLStyle& s) { s.CloseFontSizeArea(); }},
      {"closed base size", [](TKLXHTMLStyle& s) { s.OpenBaseFontSizeArea(u"12"); },
       [](TKLXHTMLStyle& s) { s.CloseBaseFontSizeArea(); }},
      {"closed base face", [](TKLXHTMLStyle& s) { s.OpenBaseFontFaceArea(u"Courier"); },
       [](TKLXHTMLStyle& s) { s.CloseBaseFontFaceArea(); }},
      {"closed base colour", [](TKLXHTMLStyle& s) { s.OpenBaseFontColorArea(clBlue); },
       [](TKLXHTMLStyle& s) { s.CloseBaseFontColorArea(); }},
      {"closed colour", [](TKLXHTMLStyle& s) { s.OpenFontColorArea(clRed); },
       [](TKLXHTMLStyle& s) { s.CloseFontColorArea(); }},
      {"closed font style", [](TKLXHTMLStyle& s) { s.OpenFontStyleArea({fsBold}); },
       [](TKLXHTMLStyle& s) { s.CloseFontStyleArea(); }},
      {"closed shadow colour", [](TKLXHTMLStyle& s) { s.OpenShadowColorArea(clRed); },
       [](TKLXHTMLStyle& s) { s.CloseShadowColorArea(); }},
      {"closed shadow depth", [](TKLXHTMLStyle& s) { s.OpenShadowDepthArea(3); },
       [](TKLXHTMLStyle& s) { s.CloseShadowDepthArea(); }},
      {"closed light colour", [](TKLXHTMLStyle& s) { s.OpenLightColorArea(clRed); },
       [](TKLXHTMLStyle& s) { s.CloseLightColorArea(); }},
      {"closed light depth", [](TKLXHTMLStyle& s) { s.OpenLightDepthArea(3); },
       [](TKLXHTMLStyle& s) { s.CloseLightDepthArea(); }},
      {"closed text style", [](TKLXHTMLStyle& s) { s.OpenTextStyleArea(tsRaised); },
       [](TKLXHTMLStyle& s) { s.CloseTextStyleArea(); }},
      {"closed subscript", [](TKLXHTMLStyle& s) { s.OpenSubscriptStyleArea(tssSuperscript); },
       [](TKLXHTMLStyle& s) { s.CloseSubscriptStyleArea(); }},
      {"cleared", [](TKLXHTMLStyle& s) { s.OpenFontColorArea(clRed); }, [](TKLXHTMLStyle& s) { s.Clear(); }},
  };
  for (const auto& c : cases) {
    TKLXHTMLStyle style;
    // An empty std::function throws when called, so cases without preparation must skip it.
    if (c.prepare) c.prepare(style);
    TKLXText before(u"a", nullptr), after(u"b", nullptr);
    // This call must come before the change: it makes the style work out a look, which would
    // wrongly reach the second word if the change failed to discard it.
    style.SetStyle(&before);
    c.change(style);
    style.SetStyle(&after);
    // The looks are compared by value. Testing only for separate objects would also pass for two
    // equal copies, hiding a change that never arrived.
    EXPECT_FALSE(*before.Format == *after.Format) << c.name;
  }
}

// Links and their targets are no part of the look: they change word by word.
TEST(HTMLStyleTest, LinkAreasReachTheNextWord) {
  TKLXHTMLStyle style;
  TKLXText plain(u"a", nullptr), linked(u"b", nullptr), after(u"c", nullptr);
  style.SetStyle(&plain);
  style.OpenLinkArea();
  style.OpenHREFArea(u"x.html");
  style.SetStyle(&linked);
  // The link flag and the target are opened and closed separately, so both need closing before the
  // next word is plain again.
  style.CloseLinkArea();
  style.CloseHREFArea();
  style.SetStyle(&after);
  EXPECT_FALSE(plain.Link);
  EXPECT_TRUE(linked.Link);
  EXPECT_EQ(linked.GetHREF(), u"x.html");
  EXPECT_FALSE(after.Link);
  EXPECT_EQ(after.GetHREF(), u"");
  // The look is still shared across the linked word, since opening and closing link areas changes
  // nothing in it.
  EXPECT_TRUE(plain.Format.SameAs(after.Format));
}

}  // namespace
