// The themed header driven by drags and clicks, and the multi-column list
// box: parts of a line, sorting, drawing by columns, the virtual width and
// the column widths kept in a settings store.
#include "klx/edits/KLXListBox.h"

#include <filesystem>
#include <functional>

#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "tests/klx/edits/KLXEditTestSupport.h"

namespace {

// Checks a list box with header sections by giving it known widths, feeding it mouse and key input
// or direct calls, and reading back widths, lines, events and single pixels. Columns builds the
// box, Drag moves the mouse with the button held, and Widths and Lines collect the results.
// ArgbListBoxColumns swaps the red and blue bytes of a TColor and sets full alpha, so 0x000000FF
// becomes 0xFFFF0000 and compares directly with WindowPixel. The themed tests share one recording
// renderer that stays registered, so each of them disables it and selects renderer 0 again at its
// end.
std::uint32_t ArgbListBoxColumns(TColor c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(c & 0xFF) << 16) | (static_cast<std::uint32_t>(c & 0xFF00)) |
         (static_cast<std::uint32_t>(c >> 16) & 0xFF);
}

class KLXColumnsTest : public KLXEditTest {
 protected:
  // A list box with sections of the given widths.
  TKLXListBox* Columns(std::initializer_list<int> widths, int width = 250) {
    TForm* form = ShownForm();
    auto* lb = PutOn<TKLXListBox>(form, 10, 10, width, 150);
    // Cleared first, so that section i is the i-th width given, whatever the box starts with.
    lb->GetHeaderSections()->Clear();
    for (int w : widths) {
      THeaderSection* s = lb->GetHeaderSections()->Add();
      s->SetWidth(w);
      s->SetText(u"S");
    }
    // A fixed white background gives the pixel checks a known colour to expect.
    lb->SetListColor(0x00FFFFFF);
    Pump();
    return lb;
  }
  static std::vector<String> Lines(TKLXListBox* lb) {
    std::vector<String> v;
    for (int i = 0; i < lb->GetItems()->GetCount(); ++i) v.push_back(lb->GetItems()->Get(i));
    return v;
  }
  static std::vector<int> Widths(TKLXListBox* lb) {
    std::vector<int> v;
    // Read from the header control rather than the section collection, so the checks see the
    // widths the header works with.
    for (int i = 0; i < lb->SectionCount(); ++i) v.push_back(lb->GetHeader()->GetSectionWidth(i));
    return v;
  }
  void Drag(TControl* c, TPoint from, TPoint to) {
    // Both points are turned into screen points before the press, so the target stays put even if
    // the control moves or changes size during the drag.
    const TPoint a = At(c, from.x, from.y), b = At(c, to.x, to.y);
    InjectMouseMove(a.x, a.y);
    InjectMouseButton(TMouseButtonId::Left, true, a.x, a.y);
    // A stop halfway gives the control a move with the button down before it reaches the target.
    InjectMouseMove((a.x + b.x) / 2, b.y);
    InjectMouseMove(b.x, b.y);
    InjectMouseButton(TMouseButtonId::Left, false, b.x, b.y);
    Pump();
  }
};

// ---- header ----

TEST_F(KLXColumnsTest, HeaderDividerDragsSizeSections) {
  // Dividers sit at the running sums of the widths, here 60 and 140. Moving the first from 60 to
  // 90 adds 30 to its section, and moving the second from 140 to 120 takes 20 away. Dragging from
  // 60 to -40 would leave -40 and stops at 0. The other section keeps its width in each case.
  struct Case {
    const char* what;
    int grabX, dropX;
    std::vector<int> widths;
    int resizes;
  } cases[] = {
      {"widen the first", 60, 90, {90, 80}, 1},
      {"narrow the second", 140, 120, {60, 60}, 1},
      {"never below zero", 60, -40, {0, 80}, 1},
      {"a press inside a section sizes nothing", 30, 80, {60, 80}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXListBox* lb = Columns({60, 80});
    int resized = 0;
    THeaderSection* last = nullptr;
    lb->OnHeaderSectionResize = [&](THeaderControl*, THeaderSection* s) {
      ++resized;
      last = s;
    };
    Drag(lb->GetHeader(), TPoint{c.grabX, 8}, TPoint{c.dropX, 8});
    EXPECT_EQ(Widths(lb), c.widths);
    // The field resizes is a yes or no, not a count: one drag makes several moves and may report
    // more than one resize.
    EXPECT_EQ(resized > 0 ? 1 : 0, c.resizes);
    if (c.resizes) {
      EXPECT_NE(last, nullptr);
    }
  }
}

TEST_F(KLXColumnsTest, HeaderClicksInBothStyles) {
  for (bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "flat" : "buttons");
    TKLXListBox* lb = Columns({60, 80});
    lb->SetHeaderFlat(flat);
    std::vector<int> clicked;
    lb->GetHeader()->OnSectionClick = [&](THeaderControl*, THeaderSection* s) { clicked.push_back(s->GetIndex()); };
    // x = 100 lies in the second section, which spans 60 to 140, so the index expected is 1.
    Click(lb->GetHeader(), 100, 8);
    Pump();
    // Only the button style presses and clicks a section.
    EXPECT_EQ(clicked, flat ? std::vector<int>{} : std::vector<int>{1});
  }
}

TEST_F(KLXColumnsTest, HeaderSectionsReorderByDrag) {
  for (bool reorder : {false, true}) {
    SCOPED_TRACE(reorder ? "DragReorder" : "fixed order");
    TKLXListBox* lb = Columns({60, 80, 50});
    for (int i = 0; i < 3; ++i) lb->GetHeaderSections()->Items(i)->SetText(String(1, u'A' + i));
    lb->GetHeader()->SetDragReorder(reorder);
    int clicks = 0;
    lb->GetHeader()->OnSectionClick = [&](THeaderControl*, THeaderSection*) { ++clicks; };
    // The press at 20 takes hold of A (0 to 60) and the release at 160 falls on C (140 to 190). A
    // takes the last place and the other two move left, which gives BCA.
    Drag(lb->GetHeader(), TPoint{20, 8}, TPoint{160, 8});
    String order;
    for (int i = 0; i < 3; ++i) order += lb->GetHeaderSections()->Items(i)->GetText();
    EXPECT_EQ(order, reorder ? u"BCA" : u"ABC");
    EXPECT_EQ(clicks, 0);  // a drag to another section is no click
  }
}

// Records what the header asks a theme to draw instead of drawing it. Only teHeader elements are
// kept, with their state and horizontal edges, so other elements cannot disturb a comparison.
class THeaderRenderer : public TKLXThemeRenderer {
 public:
  // The flag lets a test switch the renderer off while it stays registered.
  bool GetEnabled() override { return Enabled; }
  void SetEnabled(bool Value) override { Enabled = Value; }
  String GetThemeRendererName() const override { return u"Headers"; }
  bool ActivateDefaultTheme(const String&, bool) override { return true; }
  void DrawThemeParentBackground(HWND, HDC, const TRect*) override {}
  void DrawElement(HDC, const TThemedElementDetails& d, const TRect& r, const TRect*) override {
    if (d.Element == teHeader) Items.push_back({d.State, r.left, r.right});
  }
  bool DrawThemeText(HDC, TThemedElement, int, int, const String& t, int, DWORD, DWORD, const TRect&) override {
    Texts.push_back(t);
    return true;
  }
  struct Item {
    int state, left, right;
    bool operator==(const Item&) const = default;
  };
  bool Enabled = true;
  // Grows with each header element drawn until a test clears it, so it can hold several repaints
  // one after another.
  std::vector<Item> Items;
  std::vector<String> Texts;
};

// The one header renderer of these tests, registered once.
THeaderRenderer& HeaderRenderer() {
  static THeaderRenderer renderer;
  // The comma expression registers the renderer during the first call and yields true. Being
  // static too, the renderer declared above outlives that call, so the registered pointer stays
  // valid.
  static const bool registered = (GetThemeServices()->RegisterThemeRenderer(&renderer), true);
  (void)registered;
  return renderer;
}

TEST_F(KLXColumnsTest, ThemedHeaderPaintsHotPressedAndFiller) {
  THeaderRenderer& renderer = HeaderRenderer();
  // Set again because the tests that share this renderer leave it disabled.
  renderer.Enabled = true;
  GetThemeServices()->SelectThemeRenderer(u"Headers");
  TKLXListBox* lb = Columns({60, 80});
  TKLXHeaderControl* h = lb->GetHeader();
  h->SetThemeMode(ttmNative);
  const int w = h->GetWidth();
  using Items = std::vector<THeaderRenderer::Item>;
  // The steps build on one another: the press needs the mouse where the hover put it, and the
  // release needs the press. The states expected are 1 at rest, 2 hot and 3 pressed. The third
  // item is the filler from the end of the sections at 140 to two pixels past the header's width.
  struct Step {
    const char* what;
    std::function<void()> act;
    Items items;
  } steps[] = {
      {"idle", [&] { h->Repaint(); }, Items{{1, 0, 60}, {1, 60, 140}, {1, 140, w + 2}}},
      {"hovering the second", [&] { InjectMouseMove(At(h, 100, 8).x, At(h, 100, 8).y); },
       Items{{1, 0, 60}, {2, 60, 140}, {1, 140, w + 2}}},
      {"pressed", [&] { InjectMouseButton(TMouseButtonId::Left, true, At(h, 100, 8).x, At(h, 100, 8).y); },
       Items{{1, 0, 60}, {3, 60, 140}, {1, 140, w + 2}}},
      {"released: hot again", [&] { InjectMouseButton(TMouseButtonId::Left, false, At(h, 100, 8).x, At(h, 100, 8).y); },
       Items{{1, 0, 60}, {2, 60, 140}, {1, 140, w + 2}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Lets paints left over from the step before finish, so they are not recorded as part of this
    // one.
    Pump();
    renderer.Items.clear();
    s.act();
    Pump();
    ASSERT_GE(renderer.Items.size(), 3u);
    // A step may repaint more than once, so the last three records are compared. The size check
    // above keeps end() - 3 inside the vector.
    EXPECT_EQ(Items(renderer.Items.end() - 3, renderer.Items.end()), s.items);
  }
  // No filler when the sections fill the header.
  h->GetSections()->Items(1)->SetWidth(w + 10);
  renderer.Items.clear();
  h->Repaint();
  Pump();
  // The whole record counts here, not just its tail: 60 + (w + 10) is wider than the header, so
  // one paint draws two sections and nothing after them.
  EXPECT_EQ(renderer.Items.size(), 2u);
  // Takes the mouse off the header, so that no section stays hot.
  InjectMouseMove(1200, 1000);
  Pump();
  renderer.Enabled = false;
  GetThemeServices()->SelectThemeRenderer(0);
}

TEST_F(KLXColumnsTest, HeaderSettingsAndOwnerDrawingThroughTheListBox) {
  THeaderRenderer& renderer = HeaderRenderer();
  TKLXListBox* lb = Columns({60, 80});
  TKLXHeaderControl* h = lb->GetHeader();
  // Set by property name on the list box and read from the header, which shows that the box passes
  // the setting on.
  SetOrdProp(lb, u"HeaderHotTrack", 1);
  EXPECT_TRUE(h->GetHotTrack());
  // The same font object is expected, not an equal copy.
  EXPECT_EQ(GetObjectProp(lb, u"HeaderFont"), h->GetFont());
  std::vector<int> drawn;
  // The handler gets the section's own rectangle, so its width must equal the section's in both
  // the plain and the themed pass.
  h->OnDrawSection = [&](THeaderControl*, THeaderSection* s, const TRect& r, bool) {
    drawn.push_back(s->GetIndex());
    EXPECT_EQ(r.Width(), s->GetWidth());
  };
  struct Case {
    const char* what;
    bool themed;
  } cases[] = {{"plain", false}, {"themed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer.Enabled = c.themed;
    if (c.themed) GetThemeServices()->SelectThemeRenderer(u"Headers");
    else GetThemeServices()->SelectThemeRenderer(0);
    h->SetThemeMode(c.themed ? ttmNative : ttmNone);
    // Fatal, because otherwise the pass would check the wrong way of painting.
    ASSERT_EQ(h->IsThemed(), c.themed);
    // Emptied just before the repaint; the result {0, 1} then means one call for each section,
    // from left to right.
    drawn.clear();
    h->Repaint();
    Pump();
    EXPECT_EQ(drawn, (std::vector<int>{0, 1}));
  }
  renderer.Enabled = false;
  GetThemeServices()->SelectThemeRenderer(0);
}

TEST_F(KLXColumnsTest, PlainHeaderTracksTheHotSectionWhenAsked) {
  // clHotLight is a system colour index, so ColorToRGB must resolve it before its bytes can be
  // rearranged.
  const std::uint32_t hot = ArgbListBoxColumns(ColorToRGB(clHotLight));
  // Whether a pixel of section Index shows the hot colour (its caption).
  const auto showsHot = [&](TKLXListBox* lb, int index) {
    // Scans the section's full height from Left up to but not including Right, and stops at the
    // first pixel of exactly the hot colour.
    const THeaderSection* section = lb->GetHeader()->GetSections()->Items(index);
    const TRect r{section->Left(), 0, section->Right(), lb->GetHeader()->GetHeight()};
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (WindowPixel(lb->GetHeader()->GetHandle(), x, y) == hot) return true;
    return false;
  };
  struct Case {
    const char* what;
    bool hotTrack;
    int hotSection;
  } cases[] = {{"hot tracking on", true, 1}, {"off", false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXListBox* lb = Columns({60, 80});
    lb->GetHeader()->GetSections()->Items(1)->SetText(u"Name");
    lb->GetHeader()->SetThemeMode(ttmNone);
    lb->SetHeaderHotTrack(c.hotTrack);
    const TPoint p = At(lb->GetHeader(), 100, 8);
    InjectMouseMove(p.x, p.y);
    Pump();
    lb->GetHeader()->Repaint();
    Pump();
    EXPECT_EQ(lb->GetHeader()->GetHotSection(), c.hotSection);
    EXPECT_EQ(showsHot(lb, 1), c.hotTrack);
    // The neighbour must stay plain, which rules out a header that turns hot as a whole.
    EXPECT_FALSE(showsHot(lb, 0));
    InjectMouseMove(1200, 1000);
    Pump();
    EXPECT_EQ(lb->GetHeader()->GetHotSection(), -1) << "leaving the header";
  }
}

// ---- lines ----

TEST_F(KLXColumnsTest, PartsOfALine) {
  TKLXListBox* lb = Columns({50, 50, 50});
  EXPECT_EQ(lb->AddLine({u"a", u"", u"c"}), 0);
  lb->GetItems()->Add(u"x");
  // A column past the last section (0, 3) and a part the line does not have (1, 2) both read as
  // empty text.
  struct Case {
    int line, col;
    const char16_t* part;
  } cases[] = {{0, 0, u"a"}, {0, 1, u""}, {0, 2, u"c"}, {0, 3, u""}, {1, 0, u"x"}, {1, 2, u""}};
  for (const Case& c : cases) EXPECT_EQ(lb->ItemPart(c.line, c.col), c.part) << c.line << "," << c.col;
  // Writing part 2 of "x" also creates the empty part 1, hence the two delimiters in "x;;z".
  lb->SetItemPart(1, 2, u"z");
  EXPECT_EQ(lb->GetItems()->Get(1), u"x;;z");
  lb->SetItemPart(5, 0, u"ignored");
  EXPECT_EQ(lb->GetCount(), 2);
  // Changed last, because the lines above are split by semicolons.
  lb->SetDelimiter(u'|');
  EXPECT_EQ(lb->GetPartString(u"p|q", 1), u"q");
}

TEST_F(KLXColumnsTest, SortByColumns) {
  // With columns {1, 0} the second part decides and the first breaks ties: among the 3s, "B;3"
  // comes before "a;3" because B has the lower code unit. Descending gives the exact reverse.
  // Sorting by {0} alone leaves a;2, a;1, a;3 in the order they were added, so equal keys keep
  // their order.
  struct Case {
    const char* what;
    std::vector<int> cols;
    bool descending;
    std::vector<String> sorted;
  } cases[] = {
      {"second column, then first", {1, 0}, false, {u"a;1", u"b;1", u"a;2", u"c;2", u"B;3", u"a;3"}},
      {"descending", {1, 0}, true, {u"a;3", u"B;3", u"c;2", u"a;2", u"b;1", u"a;1"}},
      {"code units: upper case first", {0}, false, {u"B;3", u"a;2", u"a;1", u"a;3", u"b;1", u"c;2"}},
      {"no columns keeps the order", {}, false, {u"a;2", u"b;1", u"a;1", u"c;2", u"a;3", u"B;3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXListBox* lb = Columns({50, 50});
    for (const char16_t* s : {u"a;2", u"b;1", u"a;1", u"c;2", u"a;3", u"B;3"}) lb->GetItems()->Add(s);
    lb->SetSortDescending(c.descending);
    lb->SetItemIndex(1);  // "b;1"
    // The columns are passed as a braced list written in the call, so each number of columns needs
    // its own call. The default branch stands for two columns.
    switch (c.cols.size()) {
      case 0: lb->SpecialSort(); break;
      case 1: lb->SpecialSort({c.cols[0]}); break;
      default: lb->SpecialSort({c.cols[0], c.cols[1]}); break;
    }
    EXPECT_EQ(Lines(lb), c.sorted);
    EXPECT_EQ(lb->GetItems()->Get(lb->GetItemIndex()), u"b;1");  // the selection goes with its line
  }
}

TEST_F(KLXColumnsTest, SortByTheCompareEvent) {
  TKLXListBox* lb = Columns({50});
  for (const char16_t* s : {u"ccc", u"a", u"bb"}) lb->GetItems()->Add(s);
  // The order comes back through r as -1, 0 or 1. Comparing lengths puts the texts of 1, 2 and 3
  // characters in that order.
  lb->OnSSCompareItem = [](TObject*, const String& a, const String& b, signed char& r) {
    r = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  };
  lb->SpecialSort({0});
  EXPECT_EQ(Lines(lb), (std::vector<String>{u"a", u"bb", u"ccc"}));
}

TEST_F(KLXColumnsTest, LinesDrawnByColumns) {
  // Three pure colours, so that one pixel tells which part painted it. TColor keeps red in the low
  // byte: the vertical lines are red, the horizontal ones green and the alternate lines blue.
  constexpr TColor kVert = 0x000000FF, kHorz = 0x0000FF00, kAlt = 0x00FF0000;
  TKLXListBox* lb = Columns({60, 80});
  lb->SetGridLines(glBoth);
  lb->SetGridVertColor(kVert);
  lb->SetGridHorzColor(kHorz);
  lb->SetAlternateColors(true);
  lb->SetAltLineColor(kAlt);
  lb->GetItems()->Add(u"a;b");
  lb->GetItems()->Add(u"c;d");
  // Spaces alone count as a blank line. At index 2 it is an even line, so its background is the
  // list's white.
  lb->GetItems()->Add(u"   ");
  TKLXExtListBox* list = lb->GetLB();
  list->Repaint();
  Pump();
  HWND wnd = list->GetHandle();
  const TRect r0 = list->ItemRect(0), r1 = list->ItemRect(1), r2 = list->ItemRect(2);
  // x = 200 lies to the right of both columns, which end near 140, so neither text nor a vertical
  // line can cover the pixel there.
  struct Case {
    const char* what;
    int x, y;
    std::uint32_t colour;
  } cases[] = {
      // The columns start inside the list's margin of 1 pixel.
      {"vertical line at the first column's right edge", r0.left + 60, r0.top + 3, ArgbListBoxColumns(kVert)},
      {"and at the second's", r0.left + 140, r0.top + 3, ArgbListBoxColumns(kVert)},
      {"a blank line draws no vertical lines either", r0.left + 60, r2.top + 3, ArgbListBoxColumns(0x00FFFFFF)},
      {"horizontal line at the bottom of the text area", 200, r0.bottom - 2, ArgbListBoxColumns(kHorz)},
      {"odd lines in the alternate colour", 200, r1.top + 4, ArgbListBoxColumns(kAlt)},
      {"even lines in the list's colour", 200, r0.top + 4, ArgbListBoxColumns(0x00FFFFFF)},
      {"a blank line draws no horizontal line", 200, r2.bottom - 2, ArgbListBoxColumns(0x00FFFFFF)},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowPixel(wnd, c.x, c.y), c.colour) << c.what;
}

TEST_F(KLXColumnsTest, ClicksAndKeysReachTheLines) {
  TKLXListBox* lb = Columns({60, 80});
  for (const char16_t* s : {u"a;1", u"b;2", u"c;3"}) lb->GetItems()->Add(s);
  TKLXExtListBox* list = lb->GetLB();
  const TRect r = list->ItemRect(1);
  Click(list, r.left + 5, r.top + 5);
  Pump();
  EXPECT_EQ(lb->GetItemIndex(), 1);
  // The click lands on the inner list, yet the outer box must report the focus; the Down key that
  // follows then moves its selection from 1 to 2.
  EXPECT_TRUE(lb->Focused());
  PressKey(VK_DOWN);
  Pump();
  EXPECT_EQ(lb->GetItemIndex(), 2);
}

TEST_F(KLXColumnsTest, VirtualWidthFollowsTheColumns) {
  // Two columns of 120 make 240, more than the box's 200, so the automatic virtual width has
  // something to scroll.
  TKLXListBox* lb = Columns({120, 120}, 200);
  lb->SetVirtualAutoWidth(true);
  Pump();
  EXPECT_EQ(lb->GetVirtualWidth(), 240);
  EXPECT_EQ(lb->GetLB()->GetWidth(), 240);
  EXPECT_EQ(lb->GetHeader()->GetWidth(), 240);
  EXPECT_EQ(lb->GetHorzScrollBar()->GetRange(), 240);
  // Header and lines scroll together.
  lb->GetHorzScrollBar()->SetPosition(30);
  Pump();
  EXPECT_LT(lb->GetHeader()->GetLeft(), 0);
  // Equal offsets keep the captions above their columns.
  EXPECT_EQ(lb->GetHeader()->GetLeft(), lb->GetLB()->GetLeft());
  lb->GetHorzScrollBar()->SetPosition(0);
  Pump();
  // Narrowing a column by a drag brings the columns inside the control.
  Drag(lb->GetHeader(), TPoint{120, 8}, TPoint{40, 8});
  // The drag takes 80 off the first column. The columns then need 40 + 120 = 160, which fits in
  // 200, so the virtual width goes back to 0 and the list fills the box again.
  EXPECT_EQ(Widths(lb), (std::vector<int>{40, 120}));
  EXPECT_EQ(lb->GetVirtualWidth(), 0);
  EXPECT_EQ(lb->GetLB()->GetAlign(), alClient);
  // A negative width is taken as 0, which means no virtual width.
  lb->SetVirtualWidth(-5);
  EXPECT_EQ(lb->GetVirtualWidth(), 0);
}

// ---- stored widths ----

TEST_F(KLXColumnsTest, StoredWidthsApplyToExistingSectionsOnly) {
  // Parts match sections by position, and a part that cannot be used still takes its place:
  // "abc,70" leaves the first section at 60 and sets the second to 70. 99999999999 does not fit a
  // 32-bit int. In " 75 ," the blanks are dropped and the empty second part leaves 80.
  struct Case {
    const char* what;
    const char16_t* stored;
    std::vector<int> widths;
  } cases[] = {
      {"all parts", u"150,60", {150, 60}},
      {"more parts than sections add none", u"150,60,70", {150, 60}},
      {"fewer parts", u"90", {90, 80}},
      {"a part that is no width is skipped", u"abc,70", {60, 70}},
      {"negative and huge values are skipped", u"-5,99999999999", {60, 80}},
      {"empty", u"", {60, 80}},
      {"blanks around a width", u" 75 ,", {75, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKLXListBox* lb = Columns({60, 80});
    lb->SetIniString(c.stored);
    EXPECT_EQ(Widths(lb), c.widths);
  }
}

TEST_F(KLXColumnsTest, WidthsSurviveInTheLinkedStore) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "klx_listbox_widths.ini";
  // A file left by a run that was cut short must not supply the widths.
  std::filesystem::remove(file);
  TKLXIniCtrl ini(nullptr);
  ini.SetIniPrefix(ppFixed);
  ini.SetIniFile(Utf8ToString(file.string()));
  ini.SetTarget(itIniFile);
  {
    TKLXListBox* lb = Columns({120, 80, 200});
    lb->SetIniUse(ioUseLink);
    lb->SetIniLink(&ini);
    TKLXIniCtrl* written = nullptr;
    lb->OnIniWriteData = [&](TObject*, TKLXIniCtrl* store, const String& section) {
      written = store;
      EXPECT_EQ(section, u"Common");
    };
    EXPECT_EQ(lb->GetIniString(), u"120,80,200");
    lb->WriteData();
    EXPECT_EQ(written, &ini);
    EXPECT_EQ(ini.ReadString(u"Common", u"ListBoxData", u""), u"120,80,200");
    // The list box writes again when the form is torn down, after this block.
    lb->OnIniWriteData = nullptr;
    // The link is cut because ini is a local of this test, while the box lives on until its form
    // is torn down.
    lb->SetIniLink(nullptr);
  }
  // Starts from widths that differ from the stored ones, so a match can only come from the store.
  TKLXListBox* lb = Columns({10, 10, 10});
  lb->SetIniUse(ioUseLink);
  lb->SetIniLink(&ini);
  lb->ReadData();
  EXPECT_EQ(Widths(lb), (std::vector<int>{120, 80, 200}));
  // With no sections the key is removed.
  lb->GetHeaderSections()->Clear();
  lb->WriteData();
  // The default comes back only when the key is missing; a key stored with an empty value would
  // give empty text.
  EXPECT_EQ(ini.ReadString(u"Common", u"ListBoxData", u"gone"), u"gone");
  // Without a store only the events run.
  lb->SetIniUse(ioNone);
  int events = 0;
  lb->OnIniReadData = [&](TObject*, TKLXIniCtrl* store, const String&) {
    ++events;
    // The link to ini is still set here, so ioNone alone makes the store null.
    EXPECT_EQ(store, nullptr);
  };
  lb->ReadData();
  EXPECT_EQ(events, 1);
  // The handler refers to the local counter and must be gone before that is.
  lb->OnIniReadData = nullptr;
  lb->SetIniLink(nullptr);
  std::filesystem::remove(file);
}

}  // namespace
