// The shell's file icons: a file's type by the MIME database's patterns, its
// icon from the icon theme, in the system lists of 16 and 32 pixels, drawn
// with their soft edges over what lies beneath.
#include "platform/win/ShellIcons.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/ImageCodecs.h"
#include "platform/gdi/Surface.h"
#include "platform/rtl/RtlString.h"
#include "tests/support/Services.h"

namespace fs = std::filesystem;

namespace {

// A 40 x 40 white 32-bit bitmap with an image list's icon drawn at its corner.
struct TIconCanvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = nullptr;
  TIconCanvas(HIMAGELIST list, int index) {
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = 40;
    bi.bmiHeader.biHeight = -40;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    SelectObject(dc, bmp);
    RECT all{0, 0, 40, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ImageList_Draw(list, index, dc, 0, 0, 0);
  }
  ~TIconCanvas() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

// A data folder with a MIME database and a theme of one-coloured icons, set
// as $XDG_DATA_DIRS for the test.
class ShellIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_DIRS");
    FOld = old ? old : "";
    FHadOld = old != nullptr;
    FRoot = fs::path(::testing::TempDir()) / ("shell-icons-" + std::to_string(::getpid()));
    fs::create_directories(FRoot / "mime");
    std::ofstream(FRoot / "mime/globs2") << "# weight:type:pattern\n"
                                         << "50:text/plain:*.txt\n"
                                         << "50:application/x-tolmera:*.tol\n"
                                         << "60:text/x-readme:README*:cs\n"
                                         << "50:image/x-picture:*.pic\n";
    std::ofstream(FRoot / "mime/generic-icons") << "application/x-tolmera:x-office-document\n";
    for (int size : {16, 32}) {
      Icon(size, "mimetypes", "text-plain", 0xFF0000FFu);          // blue
      Icon(size, "mimetypes", "text-x-generic", 0xFF00FF00u);      // green
      Icon(size, "mimetypes", "x-office-document", 0xFFFF0000u);   // red
      Icon(size, "places", "folder", 0xFFFFFF00u);                 // yellow
      Icon(size, "mimetypes", "application-x-executable", 0xFF00FFFFu);  // cyan
    }
    Icon(16, "mimetypes", "image-x-generic", 0x80000000u);  // half-transparent black, small only
    setenv("XDG_DATA_DIRS", FRoot.c_str(), 1);
  }
  void TearDown() override {
    if (FHadOld)
      setenv("XDG_DATA_DIRS", FOld.c_str(), 1);
    else
      unsetenv("XDG_DATA_DIRS");
    fs::remove_all(FRoot);
  }

  void Icon(int size, const char* context, const std::string& name, std::uint32_t argb) {
    const fs::path dir = FRoot / "icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / context;
    fs::create_directories(dir);
    TSurface s(size, size, argb);
    s.Row(0)[0] = 0;  // a transparent corner
    WriteImageFile((dir / (name + ".png")).string(), EncodePng(s));
  }

  // The colour of the middle and of the corner of an icon drawn over white.
  struct Drawn {
    COLORREF middle, corner;
    int size;
  };
  Drawn Draw(const std::string& path, UINT flags, DWORD attributes = 0) {
    SHFILEINFOW info;
    auto list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(Utf8ToString(path).c_str(), attributes, &info, sizeof info, SHGFI_SYSICONINDEX | flags));
    EXPECT_NE(list, nullptr);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    const TIconCanvas drawn(list, info.iIcon);
    const Drawn d{drawn.At(cx / 2, cy / 2), drawn.At(0, 0), cx};
    return d;
  }

  fs::path FRoot;
  std::string FOld;
  bool FHadOld = false;
};

TEST_F(ShellIcons, FilesGetTheirTypesIconsInBothSizes) {
  const fs::path folder = FRoot / "Zażółć Ordner";
  fs::create_directories(folder);
  const fs::path program = FRoot / "start";
  std::ofstream(program) << "#!/bin/sh\n";
  fs::permissions(program, fs::perms::owner_all);
  struct Case {
    std::string path;
    UINT flags;
    DWORD attributes;
    COLORREF middle;
  } cases[] = {
      {"Brief an Łódź.TXT", 0, 0, RGB(0, 0, 255)},                 // the type's own icon, any case
      {"angebot.tol", 0, 0, RGB(255, 0, 0)},                       // the type's generic icon
      {"README.md", 0, 0, RGB(0, 255, 0)},                         // no icon for text/x-readme: text-x-generic
      {"readme", 0, 0, RGB(0, 255, 0)},                            // a pattern that keeps case does not match
      {"unbekannt.xyz", 0, 0, RGB(0, 255, 0)},                     // no type: a plain document
      {folder.string(), 0, 0, RGB(255, 255, 0)},                   // an existing folder
      {"Neuer Ordner", SHGFI_USEFILEATTRIBUTES, FILE_ATTRIBUTE_DIRECTORY, RGB(255, 255, 0)},
      {program.string(), 0, 0, RGB(0, 255, 255)},                  // an existing program
  };
  for (const Case& c : cases)
    for (UINT size : {SHGFI_SMALLICON, SHGFI_LARGEICON}) {
      const Drawn d = Draw(c.path, c.flags | size, c.attributes);
      EXPECT_EQ(d.size, size == SHGFI_SMALLICON ? 16 : 32) << c.path;
      EXPECT_EQ(d.middle, c.middle) << c.path << " " << size;
      EXPECT_EQ(d.corner, RGB(255, 255, 255)) << c.path << ": the icon's transparent corner shows the white";
    }
  // The same icon is one entry of the list, the stock icons come first.
  SHFILEINFOW a, b;
  SHGetFileInfoW(u"a.txt", 0, &a, sizeof a, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  SHGetFileInfoW(u"b.TXT", 0, &b, sizeof b, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  EXPECT_EQ(a.iIcon, b.iIcon);
  EXPECT_GE(a.iIcon, kShellIconStockCount);
  SHGetFileInfoW(u"Ordner", FILE_ATTRIBUTE_DIRECTORY, &b, sizeof b,
                 SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES);
  EXPECT_EQ(b.iIcon, kShellIconFolder);
}

// An index taken from one list draws the same icon from the other, whichever
// list met the type first: the two lists share their indexes.
TEST_F(ShellIcons, AnIndexFromOneListDrawsTheSameIconFromTheOther) {
  struct Case {
    const char16_t* name;
    UINT first;  // the list asked first
    COLORREF middle;
  } cases[] = {
      {u"bericht.tol", SHGFI_LARGEICON, RGB(255, 0, 0)},
      {u"liste.txt", SHGFI_SMALLICON, RGB(0, 0, 255)},
      {u"foto.pic", SHGFI_LARGEICON, RGB(127, 127, 127)},
  };
  for (const Case& c : cases) {
    SHFILEINFOW info;
    SHGetFileInfoW(c.name, 0, &info, sizeof info, SHGFI_SYSICONINDEX | c.first);
    for (UINT drawn : {SHGFI_SMALLICON, SHGFI_LARGEICON}) {
      SHFILEINFOW listInfo;
      auto list = reinterpret_cast<HIMAGELIST>(SHGetFileInfoW(u"", 0, &listInfo, sizeof listInfo, SHGFI_SYSICONINDEX | drawn));
      int cx = 0, cy = 0;
      ImageList_GetIconSize(list, &cx, &cy);
      const COLORREF middle = TIconCanvas(list, info.iIcon).At(cx / 2, cy / 2);
      EXPECT_NEAR(GetRValue(middle), GetRValue(c.middle), 2) << StringToUtf8(c.name) << " " << drawn;
      EXPECT_NEAR(GetGValue(middle), GetGValue(c.middle), 2) << StringToUtf8(c.name) << " " << drawn;
      EXPECT_NEAR(GetBValue(middle), GetBValue(c.middle), 2) << StringToUtf8(c.name) << " " << drawn;
    }
  }
}

TEST_F(ShellIcons, SoftEdgesBlendAndMissingSizesScale) {
  // Half-transparent black over white is grey; the theme has the small icon
  // only, so the large one is the small one scaled.
  for (UINT size : {SHGFI_SMALLICON, SHGFI_LARGEICON}) {
    const Drawn d = Draw("bild.pic", size);
    EXPECT_NEAR(GetRValue(d.middle), 127, 2) << size;
    EXPECT_EQ(GetRValue(d.middle), GetBValue(d.middle));
  }
}

TEST_F(ShellIcons, WithoutTheFlagOrAnswerNothingIsAsked) {
  SHFILEINFOW info;
  EXPECT_EQ(SHGetFileInfoW(u"a.txt", 0, &info, sizeof info, 0), 0u);
  EXPECT_EQ(SHGetFileInfoW(u"a.txt", 0, nullptr, sizeof info, SHGFI_SYSICONINDEX), 0u);
  EXPECT_NE(SHGetFileInfoW(u"", 0, &info, sizeof info, SHGFI_SYSICONINDEX), 0u);
  EXPECT_EQ(info.iIcon, 0);
}

// The installed MIME database and theme: a PDF file shows the theme's own
// document icon, pixel for pixel.
TEST(ShellIconsInstalled, APdfShowsTheThemesDocumentIcon) {
  const char* icon = "/usr/share/icons/Adwaita/16x16/mimetypes/x-office-document.png";
  if (!fs::exists(icon) || !fs::exists("/usr/share/mime/globs2")) ORV_SKIP_WITHOUT_TOOL() << "no icon theme or MIME database";
  const char* old = std::getenv("XDG_DATA_DIRS");
  const std::string saved = old ? old : "";
  unsetenv("XDG_DATA_DIRS");
  SHFILEINFOW info;
  auto list = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoW(u"Rechnung.pdf", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  const TDecodedImage theirs = DecodeImageFile(icon);
  const TIconCanvas drawn(list, info.iIcon);
  int off = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const std::uint32_t p = theirs.surface.Row(y)[x];
      const int a = static_cast<int>(p >> 24);
      // The theme's pixel over white.
      const int r = (((p >> 16) & 0xFF) * a + 255 * (255 - a)) / 255;
      if (std::abs(GetRValue(drawn.At(x, y)) - r) > 2) ++off;
    }
  EXPECT_EQ(off, 0);
  if (old) setenv("XDG_DATA_DIRS", saved.c_str(), 1);
}

}  // namespace
