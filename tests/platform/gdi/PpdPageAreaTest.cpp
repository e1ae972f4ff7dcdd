// Page margins read from PPD files: those Debian's ghostscript ships, and
// damaged lines a server could send.
#include "platform/gdi/PpdPageArea.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/Services.h"

namespace {

// Looks one level below the ghostscript directory, whatever each entry there is called, and takes
// the first that holds lib/name. The file is read in binary so its line ends reach the parser
// unchanged. An empty string means that no entry held it.
std::string ShippedPpd(const char* name) {
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/ghostscript")) {
    const auto path = entry.path() / "lib" / name;
    if (std::filesystem::exists(path)) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return std::string();
}

}  // namespace

TEST(PpdPageArea, MarginsOfShippedFiles) {
  const std::string inkjet = ShippedPpd("cbjc800.ppd"), pdf = ShippedPpd("ghostpdf.ppd");
  // The table below reads both files, so one of them missing is enough to end up here.
  if (inkjet.empty() || pdf.empty()) ORV_SKIP_WITHOUT_TOOL() << "ghostscript's PPD files are not installed";
  struct Case {
    const std::string* ppd;
    const char* page;
    bool landscape;
    bool found;
    // The order is left, top, right, bottom. For cbjc800 A4 upright, left is 18.425196 as given,
    // top is 842 - 833.496094 = 8.503906, right is 595 - 576.625183 = 18.374817 and bottom is
    // 27.096094 as given.
    TPageMargins expected;
  };
  // cbjc800 A4: paper 595 x 842, area 18.425196 27.096094 576.625183 833.496094;
  // Letter (named "Letter/US Letter"): 612 x 792, area 18.425196 27.096045 593.625183 783.496033.
  const Case cases[] = {
      {&inkjet, "A4", false, true, {18.425196, 8.503906, 18.374817, 27.096094}},
      {&inkjet, "a4", false, true, {18.425196, 8.503906, 18.374817, 27.096094}},
      // No LandscapeOrientation: a quarter turn counter-clockwise, the bottom strip on the left.
      {&inkjet, "A4", true, true, {27.096094, 18.425196, 8.503906, 18.374817}},
      {&inkjet, "Letter", false, true, {18.425196, 8.503967, 18.374817, 27.096045}},
      {&pdf, "A4", false, true, {0, 0, 0, 0}},
      {&pdf, "A4Small", false, true, {25, 25, 25, 25}},
      {&inkjet, "Tabloid", false, false, {}},
      {&inkjet, "", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + (c.landscape ? " landscape" : ""));
    TPageMargins m;
    ASSERT_EQ(ReadPpdMargins(*c.ppd, c.page, c.landscape, m), c.found);
    // The margins come from subtractions in floating point, so they are compared within a
    // tolerance. Rows that are not found go through the same checks against default margins.
    EXPECT_NEAR(m.left, c.expected.left, 1e-4);
    EXPECT_NEAR(m.top, c.expected.top, 1e-4);
    EXPECT_NEAR(m.right, c.expected.right, 1e-4);
    EXPECT_NEAR(m.bottom, c.expected.bottom, 1e-4);
  }
}

// The files here are built in memory and all are asked for A4, so a row differs only in its text
// and its orientation.
TEST(PpdPageArea, LinesThatDescribeNoAreaGiveNoMargins) {
  // Valid on its own, so a row that starts with it can fail only through what follows. Rows about
  // the paper size itself bring their own line or leave it out.
  const std::string paper = "*PaperDimension A4/A4: \"595 842\"\n";
  struct Case {
    const char* what;
    std::string ppd;
    bool landscape;
    bool found;
    TPageMargins expected;
  };
  // In the Minus90 row the upright margins are 10, 842 - 800 = 42, 595 - 580 = 15 and 20; turned,
  // the top strip comes to the left, giving 42, 15, 20, 10. An area slightly over the edge is cut
  // to the paper, so 595 - 595.5 becomes 0, while a width of 900 on 595 is refused.
  const Case cases[] = {
      {"CR LF lines, blanks around the option", "*PaperDimension  A4 /A4: \"595 842\"\r\n*ImageableArea A4: \"10 20 585 822\"\r\n",
       false, true, {10, 20, 10, 20}},
      {"turned the other way", paper + "*LandscapeOrientation: Minus90\n*ImageableArea A4: \"10 20 580 800\"\n", true,
       true, {42, 15, 20, 10}},
      {"rounded past the paper's edge", paper + "*ImageableArea A4: \"-0.4 0 595.5 842\"\n", false, true, {0, 0, 0, 0}},
      {"a longer keyword is another one", paper + "*ImageableAreaX A4: \"10 20 585 822\"\n", false, false, {}},
      {"no paper size", "*ImageableArea A4: \"10 20 585 822\"\n", false, false, {}},
      {"three numbers", paper + "*ImageableArea A4: \"10 20 585\"\n", false, false, {}},
      {"five numbers", paper + "*ImageableArea A4: \"10 20 585 822 1\"\n", false, false, {}},
      {"a decimal comma", paper + "*ImageableArea A4: \"10,5 20 585 822\"\n", false, false, {}},
      {"no closing quote", paper + "*ImageableArea A4: \"10 20 585 822\n\"\n", false, false, {}},
      {"upside down", paper + "*ImageableArea A4: \"10 822 585 20\"\n", false, false, {}},
      {"wider than the paper", paper + "*ImageableArea A4: \"0 0 900 842\"\n", false, false, {}},
      {"an empty area", paper + "*ImageableArea A4: \"100 100 100 500\"\n", false, false, {}},
      {"no number", paper + "*ImageableArea A4: \"nan 0 595 842\"\n", false, false, {}},
      {"a paper of no size", "*PaperDimension A4: \"0 842\"\n*ImageableArea A4: \"0 0 0 842\"\n", false, false, {}},
      {"a paper of kilometres", "*PaperDimension A4: \"1e9 842\"\n*ImageableArea A4: \"0 0 1e9 842\"\n", false, false,
       {}},
      {"the other page size only", paper + "*ImageableArea A4Small: \"25 25 570 817\"\n", false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from ones so that a refusal has to put back the default margins; values left over
    // from the caller would fail the checks below.
    TPageMargins m{1, 1, 1, 1};
    ASSERT_EQ(ReadPpdMargins(c.ppd, "A4", c.landscape, m), c.found);
    EXPECT_NEAR(m.left, c.expected.left, 1e-9);
    EXPECT_NEAR(m.top, c.expected.top, 1e-9);
    EXPECT_NEAR(m.right, c.expected.right, 1e-9);
    EXPECT_NEAR(m.bottom, c.expected.bottom, 1e-9);
  }
}
