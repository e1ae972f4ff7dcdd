// Paths shortened to a pixel width: leading folders give way first, the
// file name always stays.
#include "platform/vcl/FileCtrl.h"

#include <gtest/gtest.h>

#include "platform/vcl/Graphics.h"

namespace {

TEST(FileCtrl, MinimizeNameDropsLeadingFoldersFirst) {
  TBitmap bitmap;
  bitmap.SetSize(10, 10);
  TCanvas* canvas = bitmap.GetCanvas();
  auto width = [&](const char16_t* s) { return canvas->TextWidth(s); };
  const String path = u"/srv/daten/mandant/vorlagen.ini";
  struct Case {
    int maxLen;
    const char16_t* result;
  } cases[] = {
      {width(u"/srv/daten/mandant/vorlagen.ini"), u"/srv/daten/mandant/vorlagen.ini"},
      {width(u"/srv/daten/mandant/vorlagen.ini") - 1, u"/.../daten/mandant/vorlagen.ini"},
      {width(u"/.../mandant/vorlagen.ini"), u"/.../mandant/vorlagen.ini"},
      {width(u"/.../vorlagen.ini"), u"/.../vorlagen.ini"},
      {width(u".../vorlagen.ini"), u".../vorlagen.ini"},
      {width(u"vorlagen.ini"), u"vorlagen.ini"},
      {1, u"vorlagen.ini"},  // the name stays even when it does not fit
  };
  for (const Case& c : cases) EXPECT_EQ(MinimizeName(path, canvas, c.maxLen), c.result) << c.maxLen;
  EXPECT_EQ(MinimizeName(u"name.ini", canvas, 1), u"name.ini");
  EXPECT_EQ(MinimizeName(path, nullptr, 1), path);
}

}  // namespace
