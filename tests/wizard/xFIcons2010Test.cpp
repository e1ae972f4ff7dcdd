// The icon form: its name, by which other forms find it, and image lists of
// the sizes and indexes the buttons use.
#include "wizard/xFIcons2010.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "klx/controls/KLXPNGImageList.h"
#include "klx/core/KLXShapeFill.h"
#include "klx/controls/KLXSpeedButton.h"
#include "platform/vcl/ImgList.h"
#include "wizard/OVKonfMain.h"

namespace {

TEST(xFrmIcons2010, ListsOfTheRightSizesWithThePicturesTheButtonsUse) {
  auto* icons = CreateComponent<TxFrmIcons2010>(Application);
  EXPECT_EQ(icons->GetName(), u"xFrmIcons2010");
  EXPECT_EQ(xFrmIcons2010(), icons);
  struct Case {
    TCustomImageList* list;
    int width, height, highestIndex;
  } cases[] = {
      {icons->pngImageListClassic, 32, 32, IconIndex::kStopSearch},
      {icons->pngImageListWhite32, 32, 32, IconIndex::kStopSearch},
      {icons->pngImageListBlack32, 32, 32, IconIndex::kStopSearch},
      {icons->ImageListMenu32, 32, 32, IconIndex::kMenuAssistant},
      {icons->IListButtons, 16, 16, IconIndex::kHelp},
      {icons->pngImageListWhite, 48, 48, -1},
      {icons->pngImageListSoftwareLogos, 256, 64, -1},
      {icons->iListMenu24, 24, 24, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.list->GetName()));
    EXPECT_EQ(c.list->GetWidth(), c.width);
    EXPECT_EQ(c.list->GetHeight(), c.height);
    EXPECT_EQ(c.list->GetCount(), c.highestIndex + 1);
  }
  EXPECT_FALSE(icons->GetVisible());
  delete icons;
  EXPECT_EQ(xFrmIcons2010(), nullptr);
}

// The theme's icons arrive, in the colour of their list: every picture a
// button uses has a shape, the gaps between are empty.
TEST(xFrmIcons2010, ThePicturesAreTheThemesIconsInTheirListsColour) {
  auto* icons = CreateComponent<TxFrmIcons2010>(Application);
  struct Case {
    TKLXPNGImageList* list;
    std::optional<std::uint32_t> rgb;  // the one colour of every picture, when the list has one
  } cases[] = {
      {icons->pngImageListWhite32, 0xFFFFFFu},
      {icons->pngImageListBlack32, 0x202020u},
      {icons->pngImageListClassic, std::nullopt},
  };
  const std::set<int> used = {IconIndex::kConfirm,         IconIndex::kCancel,   IconIndex::kRefresh,
                              IconIndex::kSearch,          IconIndex::kForward,  IconIndex::kBack,
                              IconIndex::kConnectionTest, IconIndex::kPrinters, IconIndex::kStopSearch};
  for (const Case& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.list->GetName()));
    for (int i = 0; i < c.list->GetPngCount(); ++i) {
      const TSurface& pixels = c.list->GetPngObject(i)->GetPixels();
      int shown = 0;
      for (std::uint32_t p : pixels.pixels) {
        if ((p >> 24) == 0) continue;
        ++shown;
        if (c.rgb) {
          EXPECT_EQ(p & 0xFFFFFFu, *c.rgb) << "index " << i;
        }
      }
      if (used.count(i))
        EXPECT_GT(shown, 32) << "index " << i << " has no picture";
      else
        EXPECT_EQ(shown, 0) << "index " << i;
    }
  }
  delete icons;
}

TEST(xFrmIcons2010, TheMainFormsButtonsFindTheirListsOnceTheIconFormExists) {
  // As the program does it: the main form first, the icon form after it.
  auto* main = CreateComponent<TOvKonfFrmMain>(Application);
  EXPECT_EQ(main->btnOk->GetImageList(), nullptr) << "the icon form does not exist yet";
  auto* icons = CreateComponent<TxFrmIcons2010>(Application);
  EXPECT_EQ(main->btnOk->GetImageList(), icons->pngImageListClassic);
  EXPECT_EQ(main->btnMenIni->GetImageList(), icons->ImageListMenu32);
  EXPECT_EQ(main->btnWiki->GetImageList(), icons->IListButtons);
  EXPECT_FALSE(main->btnMenIni->GetGlyph()->GetEmpty()) << "the menu picture reached the button";
  delete main;
  delete icons;
}

}  // namespace
