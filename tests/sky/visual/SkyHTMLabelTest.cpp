// The HTML label on a shown form: text composition, auto-sizing, anchors
// under the mouse, clicks and the addresses they open, hints, and search
// highlighting.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Lists.h"
#include "sky/visual/SkyHTMLabel.h"
#include "sky/visual/SkyPictureContainer.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/Eventually.h"

namespace {

namespace fs = std::filesystem;

// Turns the label's wide strings into UTF-8, so that they can go into std::string comparisons and
// failure messages.
std::string U8(const String& s) { return StringToUtf8(s); }

class SkyHTMLabelTest : public VclTest {
 protected:
  // Puts a label at (10, 10) on a shown form. Font name and size are fixed because the tests work
  // out link positions from text widths. The text goes in last, once font and bounds are set, and
  // the pump lets pending messages run before a test looks at the label.
  TSkyHTMLabel* NewLabel(const String& html, int width = 280) {
    TForm* form = ShownForm();
    // ALinkIsHitOnTheRowsItIsPaintedIn takes every pixel that is not white for painted text, so
    // the form behind the label has to be white.
    form->SetColor(clWhite);
    auto* label = new TSkyHTMLabel(form);
    label->SetParent(form);
    label->GetFont()->SetName(u"Liberation Sans");
    label->GetFont()->SetSize(10);
    label->SetBounds(10, 10, width, 60);
    label->GetHTMLText()->SetText(html);
    Pump();
    return label;
  }
  // Measures with the label's own font on a throwaway 1x1 bitmap, which is enough because nothing
  // is drawn. Tests add a few pixels to the result to land inside a word: the width of "see " plus
  // 3 is a point within the link that follows.
  int TextWidth(TSkyHTMLabel* label, const String& s) {
    TBitmap b;
    b.SetSize(1, 1);
    b.GetCanvas()->GetFont()->Assign(label->GetFont());
    return b.GetCanvas()->TextWidth(s);
  }
  // Takes x and y relative to the control. At turns them into the coordinates that the injected
  // move needs, and the pump delivers the move, so events and cursor can be checked right after
  // the call.
  void MoveTo(TControl* c, int x, int y) {
    const TPoint p = At(c, x, y);
    InjectMouseMove(p.x, p.y);
    Pump();
  }
};

TEST(SkyHTMLabelText, PlainText) {
  struct Case {
    const char16_t* html;
    const char16_t* plain;
  } cases[] = {
      {u"a<BR>b<Z>hidden</Z>", u"a\r\nb"},
      {u"a<br>b<hr>c", u"a\r\nb\r\nc"},
      {u"<b>bold</b> &amp; more", u"bold &amp; more"},  // entities stay
      {u"a<z>never closed", u"a"},                       // the hidden section runs to the end
      {u"a<Z>x</Z>b<z>y</z>c", u"abc"},
      {u"x < y", u"x < y"},
      {u"broken <b", u"broken <b"},
      {u"<<BR>BR>", u"<\r\nBR>"},  // a replaced break makes no new one
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToPlainText(c.html), c.plain) << U8(c.html);
}

TEST_F(SkyHTMLabelTest, LinesAreJoinedWithASpaceAndStoredWithout) {
  // The line break makes two lines here. Reading them as text puts a space between them, while
  // SetHTMLText below joins its two lines directly and stores the single line "ab".
  TSkyHTMLabel* label = NewLabel(u"a\nb");
  EXPECT_EQ(label->GetPlainText(), u"a b");
  // The measured size is two pixels wider than the bare text.
  EXPECT_EQ(label->GetHTMLSize().cx, TextWidth(label, u"a b") + 2);
  TStringList lines;
  lines.Add(u"a");
  lines.Add(u"b");
  label->SetHTMLText(&lines);
  EXPECT_EQ(label->GetHTMLText()->GetCount(), 1);
  EXPECT_EQ(label->GetHTMLText()->GetStrings(0), u"ab");
  EXPECT_EQ(label->GetVersion(), u"1.8.4.0");
  EXPECT_EQ(label->GetWidth(), 280);
  EXPECT_EQ(label->GetCaption(), u"");
}

TEST_F(SkyHTMLabelTest, AutoSizingTakesTheTextHeight) {
  TSkyHTMLabel* label = NewLabel(u"one<BR>two<BR>three");
  std::vector<std::pair<int, int>> sizes;
  label->OnNewSize = [&](TObject*, int w, int h) { sizes.emplace_back(w, h); };
  label->SetAutoSizing(true);
  // Pumping twice gives a repeated resize the chance to show up; the size event must still have
  // fired just once.
  Pump();
  Pump();
  // The height follows the laid-out text plus 6 pixels, while the width stays at the 280 it was
  // given.
  const int expected = label->GetHTMLSize().cy + 6;
  EXPECT_EQ(label->GetHeight(), expected);
  EXPECT_EQ(label->GetWidth(), 280);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], std::make_pair(280, expected));
}

TEST_F(SkyHTMLabelTest, AnchorsUnderTheMouse) {
  TSkyHTMLabel* label = NewLabel(u"see <A HREF=\"page2\">here</A> or not");
  std::vector<std::string> events;
  label->OnAnchorEnter = [&](TObject*, const String& a) { events.push_back("enter " + U8(a)); };
  label->OnAnchorExit = [&](TObject*, const String& a) { events.push_back("exit '" + U8(a) + "'"); };
  const int inside = TextWidth(label, u"see ") + 3;
  // Starts left of the link, over "see ", so that the next move really enters the anchor.
  MoveTo(label, 1, 5);
  MoveTo(label, inside, 6);
  // A second move within the same anchor must not fire another enter event.
  MoveTo(label, inside + 2, 7);
  EXPECT_EQ(label->GetCursor(), crHandPoint);
  // This point is over "not", past the link, so the anchor is left and the cursor goes back to the
  // default.
  MoveTo(label, TextWidth(label, u"see here or ") + 2, 7);
  EXPECT_EQ(label->GetCursor(), crDefault);
  // The exit event carries an empty string, not the address that was left.
  EXPECT_EQ(events, (std::vector<std::string>{"enter page2", "exit ''"}));
  EXPECT_EQ(label->AnchorAt(inside, 6), u"page2");
  EXPECT_EQ(label->AnchorAt(inside, 40), u"");  // below the text
}

// Clicks fire the event for every anchor and open only web and mail
// addresses, handed to the desktop's opener as one argument.
TEST_F(SkyHTMLabelTest, ClicksOpenOnlyWebAndMailAddresses) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("skyhtml" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path script = dir / "opener.sh";
  const fs::path record = dir / "record.txt";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << record.string() << ".tmp\"\nmv \"" << record.string()
      << ".tmp\" \"" << record.string() << "\"\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  const char* oldOpener = std::getenv("ORV_OPENER");
  // Copied at once, because the setenv below may invalidate the text getenv points to. Afterwards
  // the old pointer only tells whether the variable was set.
  const std::string saved = oldOpener ? oldOpener : "";
  ::setenv("ORV_OPENER", script.c_str(), 1);

  struct Case {
    const char16_t* address;
    bool opened;
  } cases[] = {
      {u"mailto:info@example.org", true},
      {u"https://example.org/a b?c=d;e", true},
      {u"HTTP://example.org", true},
      {u"page2", false},
      {u"C:\\x\\tool.exe?://", false},
      {u"file:///etc/passwd", false},
      {u"javascript:alert(1)", false},
  };
  for (const Case& c : cases) {
    // A record left by the previous case would make this one look opened.
    fs::remove(record);
    TSkyHTMLabel* label = NewLabel(String(u"<A HREF=\"") + c.address + u"\">link</A>");
    std::vector<String> clicked;
    label->OnAnchorClick = [&](TObject*, const String& a) { clicked.push_back(a); };
    Click(label, 5, 8);
    Pump();
    ASSERT_EQ(clicked.size(), 1u) << U8(c.address);
    EXPECT_EQ(clicked[0], c.address);
    if (c.opened) {
      // The opener runs as a process of its own, so its record may appear some time after the
      // click.
      Eventually([&] { return fs::exists(record); });
      std::ifstream in(record);
      std::string count, arg;
      std::getline(in, count);
      std::getline(in, arg);
      // The address with a space and a semicolon would give another count or a cut-off argument if
      // it were split or read by a shell.
      EXPECT_EQ(count, "1") << U8(c.address);
      EXPECT_EQ(arg, U8(c.address));
    } else {
      // There is nothing to wait for when no record is expected, so an opener gets 50 ms to show
      // itself.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(fs::exists(record)) << U8(c.address);
    }
  }
  // An unset variable and an empty one are different, so the variable is removed again if it
  // wasn't there before.
  if (oldOpener) ::setenv("ORV_OPENER", saved.c_str(), 1);
  else ::unsetenv("ORV_OPENER");
  fs::remove_all(dir);
}

TEST_F(SkyHTMLabelTest, Hints) {
  TSkyHTMLabel* label = NewLabel(u"text <A HREF=\"https://example.org\">link</A>");
  label->SetAnchorHint(true);
  THintInfo info;
  info.CursorPos = TPoint{TextWidth(label, u"text ") + 3, 6};
  // The message carries a pointer to info, and the label writes hint text and position back into
  // it.
  label->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, u"https://example.org");
  const TPoint screen = label->ClientToScreen(info.CursorPos);
  EXPECT_EQ(info.HintPos.x, screen.x + 10);
  EXPECT_EQ(info.HintPos.y, screen.y - 10);

  label->SetHintShowFull(true);
  THintInfo full;
  // This point lies below the single line of text and on no link, so the hint is the whole plain
  // text instead of an address.
  full.CursorPos = TPoint{1, 40};
  label->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&full));
  EXPECT_EQ(full.HintStr, u"text link");
}

TEST_F(SkyHTMLabelTest, HighlightAndMark) {
  TSkyHTMLabel* label = NewLabel(u"a<b>B</b>c");
  label->HilightText(u"b", false);
  // The opening tag goes right behind the preceding character, before <b>, and the closing tag
  // right behind the last matched one, before </b>. The pairs may therefore overlap other tags.
  EXPECT_EQ(label->GetHTMLText()->GetStrings(0), u"a<hi><b>B</hi></b>c");
  label->UnHilightText();
  EXPECT_EQ(label->GetHTMLText()->GetStrings(0), u"a<b>B</b>c");
  label->HilightText(u"b", true);  // case-sensitive: no match
  EXPECT_EQ(label->GetHTMLText()->GetStrings(0), u"a<b>B</b>c");
  label->GetHTMLText()->SetText(u"xx yy xx");
  label->MarkText(u"xx", true);
  EXPECT_EQ(label->GetHTMLText()->GetStrings(0), u"<e>xx</e> yy <e>xx</e>");
  label->UnMarkText();
  EXPECT_EQ(label->GetHTMLText()->GetStrings(0), u"xx yy xx");
}

// Every match gets a tag pair of its own, also matches that touch; tags
// that removing others brings together go as well.
TEST_F(SkyHTMLabelTest, HighlightEachMatchOnItsOwn) {
  // Matching runs over the visible text: "<b>ab</b>ab" reads "abab", so "ba" is found across </b>,
  // and the search goes on behind it, where only "b" is left. A "<" that starts no tag counts as
  // text.
  struct Case {
    const char16_t* html;
    const char16_t* find;
    const char16_t* marked;
  } cases[] = {
      {u"aa", u"a", u"<hi>a</hi><hi>a</hi>"},
      {u"<b>ab</b>ab", u"ba", u"<b>a<hi>b</b>a</hi>b"},
      {u"x<i></i>y", u"xy", u"<hi>x<i></i>y</hi>"},
      {u"a < b", u"<", u"a <hi><</hi> b"},
  };
  TSkyHTMLabel* label = NewLabel(u"");
  for (const Case& c : cases) {
    label->GetHTMLText()->SetText(c.html);
    label->HilightText(c.find, false);
    EXPECT_EQ(label->GetHTMLText()->GetStrings(0), c.marked) << U8(c.html);
    label->UnHilightText();
    EXPECT_EQ(label->GetHTMLText()->GetStrings(0), c.html) << U8(c.html);
  }
  // Taking out the inner <HI> leaves "<hi>" and taking out the inner </hi> leaves "</hi>"; these
  // have to go too, until only "x" remains.
  label->GetHTMLText()->SetText(u"<h<HI>i>x</h</hi>i>");
  label->UnHilightText();
  EXPECT_EQ(label->GetHTMLText()->GetStrings(0), u"x");

  // A long text: one tag pair per character.
  label->GetHTMLText()->SetText(String(5000, u'a'));
  label->HilightText(u"A", false);
  const String marked = label->GetHTMLText()->GetStrings(0);
  // Each "a" grows to ten characters: four for <hi>, one for the letter and five for </hi>.
  EXPECT_EQ(marked.size(), 5000u * 10);
  EXPECT_EQ(marked.substr(0, 20), u"<hi>a</hi><hi>a</hi>");
  label->UnHilightText();
  EXPECT_EQ(label->GetHTMLText()->GetStrings(0), String(5000, u'a'));
}

TEST_F(SkyHTMLabelTest, PicturesLiveWithTheText) {
  TSkyHTMLabel* label = NewLabel(u"<IMG SRC=\"https://example.org/a.png\">");
  // Asking for the size makes the label lay out its text, and by then the picture has its cache
  // entry. Replacing the text empties the cache again.
  label->GetHTMLSize();
  EXPECT_EQ(label->GetImageCache()->GetCount(), 1);
  label->GetHTMLText()->SetText(u"other");
  EXPECT_EQ(label->GetImageCache()->GetCount(), 0);

  auto* container = new TPictureContainer(label->GetOwner());
  label->SetPictureContainer(container);
  delete container;  // the label lets go of a container that goes away
  EXPECT_EQ(label->GetPictureContainer(), nullptr);
}

TEST_F(SkyHTMLabelTest, HoverPaintsTheHoveredAnchorOnly) {
  TSkyHTMLabel* label = NewLabel(u"<A HREF=\"a\">xxxx</A> <A HREF=\"b\">xxxx</A>");
  label->SetHover(true);
  label->SetHoverColor(clRed);
  label->SetTransparent(false);
  label->SetColor(clWhite);
  // Both links read "xxxx", so the width of "xxxx " is where the second one starts.
  const int second = TextWidth(label, u"xxxx ");
  // Has the label paint into a bitmap by passing the bitmap's device context with WM_PAINT, then
  // looks at one pixel in row 3. The mask drops the top byte, leaving just the colour to compare.
  const auto redAt = [&](int x) {
    TBitmap shot;
    shot.SetSize(label->GetWidth(), label->GetHeight());
    label->Perform(WM_PAINT, reinterpret_cast<WPARAM>(shot.GetCanvas()->GetHandle()), 0);
    return (shot.GetCanvas()->GetPixel(x, 3) & 0xFFFFFF) == clRed;
  };
  MoveTo(label, 2, 6);
  EXPECT_TRUE(redAt(1));
  EXPECT_FALSE(redAt(second + 1));
  MoveTo(label, second + 2, 6);
  EXPECT_FALSE(redAt(1));
  EXPECT_TRUE(redAt(second + 1));
}

}  // namespace
namespace {

// A link answers the mouse on the rows its letters are painted in, however
// the label places its text: at the top, centred or at the bottom, inside a
// border, and auto-sized to the text.
TEST_F(SkyHTMLabelTest, ALinkIsHitOnTheRowsItIsPaintedIn) {
  for (const bool autoSizing : {false, true})
    for (const TVAlignment alignment : {tvaTop, tvaCenter, tvaBottom})
      for (const int border : {0, 2}) {
        SCOPED_TRACE(std::string(autoSizing ? "auto-sized" : "fixed") + ", alignment " +
                     std::to_string(static_cast<int>(alignment)) + ", border " + std::to_string(border));
        TSkyHTMLabel* label = NewLabel(u"<a href=\"https://example.org\">Hilfe Hilfe</a>");
        // Far more than one line needs, so the three alignments put the text on different rows as
        // long as the label is not auto-sized.
        label->SetHeight(120);
        label->SetBorderWidth(border);
        label->SetVAlignment(alignment);
        label->SetAutoSizing(autoSizing);
        Pump();
        Pump();
        TForm* form = dynamic_cast<TForm*>(label->GetParent());
        const TPoint origin = form->ClientToScreen(TPoint{0, 0});
        // -1 stands for no row found yet. The scan runs downwards, so the first find sets the top
        // and each later one moves the bottom.
        int paintedTop = -1, paintedBottom = -1, hitTop = -1, hitBottom = -1;
        for (int y = 0; y < label->GetHeight(); ++y)
          for (int x = 2; x < 40; ++x) {
            const TPoint p = label->ClientToScreen(TPoint{x, y});
            // Subtracting the form's client origin turns the screen point into a position within
            // the form, which is where the painted pixel is read.
            if ((WindowPixel(form->GetHandle(), p.x - origin.x, p.y - origin.y) & 0xFFFFFF) != 0xFFFFFF) {
              if (paintedTop < 0) paintedTop = y;
              paintedBottom = y;
            }
            if (label->AnchorAt(x, y) == u"https://example.org") {
              if (hitTop < 0) hitTop = y;
              hitBottom = y;
            }
          }
        // Without these two checks a -1 could slip through the comparisons below; a hitTop of -1,
        // for one, is below any painted row.
        ASSERT_GE(paintedTop, 0) << "the link is not painted";
        ASSERT_GE(hitTop, 0) << "the link is hit nowhere";
        // Every painted row is hit, and the hit reaches no further than the
        // letters' cell.
        EXPECT_LE(hitTop, paintedTop);
        EXPECT_GE(hitBottom, paintedBottom);
        // Up to three extra rows are allowed on either side: letters painted on rows 5 to 16 may
        // be hit from 2 to 19.
        EXPECT_LE(paintedTop - hitTop, 3);
        EXPECT_LE(hitBottom - paintedBottom, 3);
        delete label;
        Pump();
      }
}

}  // namespace
