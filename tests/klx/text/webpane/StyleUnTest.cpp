/*
 * Checks the font cache and the word tables of the style sheets. A cached font has a height in
 * pixels, written as a negative number, while a request has a size in points; Find joins the two
 * through the resolution it is given. The tests fill a cache with NewFont, ask it with Info and
 * compare the pointer that comes back. The table tests pin the places of words, as a word is known
 * by its index.
 */
#include "klx/text/webpane/StyleUn.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The pointer is meant for the cache: the tests do not delete a font once it is added.
TMyFont* NewFont(const String& name, int height, TFontStyles style = {}, TColor color = clBlack) {
  auto* f = new TMyFont;
  f->SetName(name);
  f->SetHeight(height);
  f->SetStyle(style);
  f->SetColor(color);
  return f;
}

// The size is in points and may be a fraction, such as 10.5.
std::unique_ptr<ThtFontInfo> Info(const String& name, double size, TFontStyles style = {}) {
  auto i = std::make_unique<ThtFontInfo>();
  i->iName = name;
  i->iSize = size;
  i->iStyle = style;
  return i;
}

TEST(FontCacheTest, NamesShareOneEntrySpelledAsTheFirstFont) {
  TMyFontCache cache;
  cache.Add(NewFont(u"Arial", -16));
  cache.Add(NewFont(u"ARIAL", -20));
  EXPECT_EQ(cache.NameCount(), 1);
  EXPECT_EQ(cache.NameAt(0), u"Arial");
  // 15 points at 96 dots per inch are 15 * 96 / 72 = 20 pixels, so the second font is the one to
  // find, by a third spelling of the name.
  const auto big = Info(u"arial", 15);
  ASSERT_NE(cache.Find(big.get(), 96), nullptr);
  EXPECT_EQ(cache.Find(big.get(), 96)->GetHeight(), -20);
}

TEST(FontCacheTest, HeightFollowsTheResolution) {
  TMyFontCache cache;
  TMyFont* at96 = NewFont(u"Arial", -16);
  TMyFont* at120 = NewFont(u"Arial", -20);
  TMyFont* half = NewFont(u"Arial", -14);
  cache.Add(at96);
  cache.Add(at120);
  cache.Add(half);
  // 12 points are 12 * 96 / 72 = 16 pixels at 96 and 12 * 120 / 72 = 20 at 120, so one request
  // finds two different fonts.
  const auto twelve = Info(u"Arial", 12);
  EXPECT_EQ(cache.Find(twelve.get(), 96), at96);
  EXPECT_EQ(cache.Find(twelve.get(), 120), at120);
  // 10.5 * 96 / 72 = 14. Cutting the size to 10 points first would give about 13 and miss the
  // font.
  const auto tenAndHalf = Info(u"Arial", 10.5);
  EXPECT_EQ(cache.Find(tenAndHalf.get(), 96), half);
}

TEST(FontCacheTest, FirstAddedWinsAndStyleAndCharsetMustMatch) {
  TMyFontCache cache;
  // The first two differ in colour alone, which does not take part in the search, so the one added
  // first answers for both.
  TMyFont* red = NewFont(u"Times", -16, {}, clRed);
  TMyFont* blue = NewFont(u"Times", -16, {}, clBlue);
  TMyFont* bold = NewFont(u"Times", -16, {fsBold});
  cache.Add(red);
  cache.Add(blue);
  cache.Add(bold);
  const auto plain = Info(u"Times", 12);
  EXPECT_EQ(cache.Find(plain.get(), 96), red);
  const auto boldInfo = Info(u"Times", 12, {fsBold});
  EXPECT_EQ(cache.Find(boldInfo.get(), 96), bold);
  auto symbol = Info(u"Times", 12);
  symbol->iCharSet = SYMBOL_CHARSET;
  // Name, size and style all fit here; only the character set keeps the font from being found.
  EXPECT_EQ(cache.Find(symbol.get(), 96), nullptr);
  const auto other = Info(u"Courier", 12);
  EXPECT_EQ(cache.Find(other.get(), 96), nullptr);
  EXPECT_EQ(cache.Find(nullptr, 96), nullptr);
}

TEST(FontObjectsTest, AssignCopiesMetricsAndDescriptions) {
  TMyFont a;
  a.SetName(u"Arial");
  // These fields come on top of the plain font properties, so Assign has to carry them over
  // itself.
  a.tmHeight = 12;
  a.CharExtra = 2;
  a.ExSize = 5;
  TMyFont b;
  b.Assign(&a);
  EXPECT_EQ(b.GetName(), u"Arial");
  EXPECT_EQ(b.tmHeight, 12);
  EXPECT_EQ(b.CharExtra, 2);
  EXPECT_EQ(b.ExSize, 5);
  EXPECT_EQ(TMyFont().GetCharset(), DEFAULT_CHARSET);

  auto i = Info(u"Arial", 9.5, {fsItalic});
  // The field can hold more than one type; std::get below fails unless the copy holds a String as
  // well.
  i->iCharExtra = String(u"normal");
  ThtFontInfo j;
  j.Assign(i.get());
  EXPECT_EQ(j.iName, u"Arial");
  EXPECT_EQ(j.iSize, 9.5);
  EXPECT_EQ(j.iStyle, TFontStyles{fsItalic});
  EXPECT_EQ(std::get<String>(j.iCharExtra), u"normal");
}

TEST(FontCacheTest, ProgramHasOneCache) { EXPECT_NE(FontCache(), nullptr); }

TEST(StyleTablesTest, IndexesAndSpellings) {
  // A word put into the middle of a table moves all later ones; places near the start, at the
  // joins and further on show such a shift.
  EXPECT_EQ(WordIndex(PropWords, u"box-sizing"), 17);
  EXPECT_EQ(WordIndex(PropWords, u"display"), 62);
  EXPECT_EQ(WordIndex(ColorWords, u"transparent"), 0);
  EXPECT_EQ(WordIndex(ColorWords, u"white"), 16);
  EXPECT_EQ(WordIndex(ColorWords, u"aliceblue"), 17);
  EXPECT_EQ(WordIndex(ColorWords, u"yellowgreen"), 140);
  EXPECT_EQ(WordIndex(ColorWords, u"grey"), 141);
  EXPECT_EQ(WordIndex(ColorWords, u"background"), 148);
  // The system colour names are found as style sheets spell them.
  EXPECT_EQ(WordIndex(ColorWords, u"appworkspace"), 159);
  EXPECT_EQ(WordIndex(ColorWords, u"highlighttext"), 161);
  EXPECT_EQ(WordIndex(ColorWords, u"threedshadow"), 175);
  EXPECT_EQ(WordIndex(DisplayWords, u""), 0);
  // The index found in one table picks the entry of the other, so both must keep the same order.
  EXPECT_EQ(GenericFontSubstitutes[WordIndex(GenericFontFamilies, u"monospace")], std::u16string(u"Courier New"));
  EXPECT_EQ(std::u16string(StyleMarker), u"?&%@");
}

}  // namespace
