// The data navigator on the SDL back end and a virtual X server, worked by a
// real pointer: a click on a button moves the table, and resting on a
// button brings up its hint in a window of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "keyflow/common/kfDBNavigator.h"
#include "platform/data/DBTables.h"
#include "platform/vcl/Forms.h"
#include "tests/support/VirtualDisplay.h"

namespace {

using NavigatorSdl = SdlDisplayTest;

// TColor keeps red in its lowest byte, while the pixels compared here are 0xRRGGBB, so red and
// blue change places and green stays: $0000FF (red) becomes 0xFF0000. ColorToRGB comes first
// because a system colour such as clInfoBk is a reference to a colour, not the colour itself.
std::uint32_t Rgb(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Gives the first button of that style in index order, or null when there is none.
TkfNavButton* ButtonOf(TkfDBNavigator* nav, TkfNavButtonStyle style) {
  for (int i = 0; i < nav->GetButtons()->GetCount(); ++i)
    if (nav->GetButtons()->GetButton(i)->GetStyle() == style) return nav->GetButtons()->GetButton(i);
  return nullptr;
}

// The point is taken to screen coordinates because the X pointer and the pixel probes below work
// on the screen.
TPoint Centre(TControl* c) { return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }

TEST_F(NavigatorSdl, APointerClickMovesTheTableAndRestingShowsTheButtonsHint) {
  const auto dir = std::filesystem::path(ORV_BINARY_DIR) / "tests/keyflow/common/navigator";
  std::filesystem::create_directories(dir);
  // The process id keeps parallel runs apart. A file left by an earlier process with the same id
  // must go first, or CREATE TABLE would fail.
  const std::string file = (dir / ("sdl-" + std::to_string(getpid()) + ".sqlite")).string();
  std::filesystem::remove(file);
  {
    // The unnamed stream is closed at the end of this statement, so the script is complete before
    // the shell reads it.
    std::ofstream(file + ".sql") << "CREATE TABLE T (ID INTEGER PRIMARY KEY); INSERT INTO T VALUES (1), (2), (3);\n";
    ASSERT_EQ(std::system(("sqlite3 -batch '" + file + "' < '" + file + ".sql'").c_str()), 0);
    std::filesystem::remove(file + ".sql");
  }
  RunOnSdlDisplay([&](TXUser& user) {
    TTable table(nullptr);
    table.SetDatabaseName(Utf8ToString(file));
    table.SetTableName(u"T");
    table.Open();
    TDataSource source(nullptr);
    source.SetDataSet(&table);
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetColor(clWhite);
    form->SetBounds(100, 100, 420, 120);
    auto* nav = new TkfDBNavigator(form.get());
    nav->SetParent(form.get());
    nav->SetBounds(10, 10, 1, 25);
    nav->SetDataSource(&source);
    nav->SetNavShowHint(true);
    form->Show();
    // The navigator starts one pixel wide; 14 buttons of 25 give 350, so the width shows that
    // layout has run.
    ASSERT_TRUE(PumpUntil([&] { return nav->GetButtons()->GetCount() == 14 && nav->GetWidth() == 350; }))
        << "the first paint lays out the buttons";
    nav->SetNavShowHint(true);  // the buttons made at the first paint show hints too
    TkfNavButton* next = ButtonOf(nav, nbsNext);
    ASSERT_TRUE(PumpUntil([&] { return next->GetEnabled(); }));
    const TPoint at = Centre(next);
    // The form is white, so a centre pixel of another colour means the window's drawing has
    // reached the screen.
    ASSERT_TRUE(user.WaitWhilePixel(at.x, at.y, Rgb(clWhite))) << "the glyph is on the screen";

    user.Click(at.x, at.y);
    EXPECT_TRUE(PumpUntil([&] { return table.FieldByName(u"ID")->GetAsInteger() == 2; })) << "the table moved";

    // Resting on the Last button: its hint, below the pointer, in the hint colour.
    TkfNavButton* last = ButtonOf(nav, nbsLast);
    const TPoint over = Centre(last);
    user.MoveTo(over.x, over.y);
    ASSERT_TRUE(PumpUntil([&] {
      return Application->GetHintWindow() && Application->GetHintWindow()->IsHintShown() &&
             Application->GetHintControl() == last;
    })) << "the hint appears";
    EXPECT_EQ(Application->GetHintWindow()->GetCaption(), u"Move to last record");
    const TRect shown = Application->GetHintWindow()->GetBoundsRect();
    // The right and bottom of a TRect lie outside it, so this samples the second row from the
    // bottom.
    EXPECT_TRUE(user.WaitForPixel(shown.left + 2, shown.bottom - 2, Rgb(clInfoBk)))
        << std::hex << user.Pixel(shown.left + 2, shown.bottom - 2);
    EXPECT_EQ(table.FieldByName(u"ID")->GetAsInteger(), 2) << "resting does not click";
    // Detached while the source and table still exist; the locals then go in reverse order, the
    // form first.
    nav->SetDataSource(nullptr);
  });
  std::filesystem::remove(file);
}

}  // namespace
