/*
 * Builds popup menus in code, plays keyboard and mouse input into them, and checks which items
 * were chosen and what was painted. Popup runs the menu's own message loop and returns once the
 * menu has closed, so the tests queue their input first, including whatever closes the menu. Where
 * the open menu has to be inspected, a helper window gets a posted WM_USER, which that loop
 * delivers; its handler measures the menu or reads its pixels into locals that are checked after
 * Popup returns. Click handlers mostly append captions to a log, which shows both the choice and
 * its order. Other tests cover item bookkeeping, shortcut texts and a timer that deletes itself.
 */
#include "platform/vcl/ExtCtrlsTimer.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/platform/vcl/VclTestSupport.h"

using Menus = VclTest;

TEST_F(Menus, ItemsKeepTheirOrderAndRadioGroups) {
  TPopupMenu menu(nullptr);
  TMenuItem* root = menu.GetItems();
  std::vector<TMenuItem*> items;
  for (int i = 0; i < 4; ++i) {
    auto* item = new TMenuItem(nullptr);
    // The "&" marks the hot key and is not part of the name: Find(u"3") below finds the item
    // captioned "&3".
    item->SetCaption(u"&" + Utf8ToString(std::to_string(i)));
    // Items 0 to 2 are radio items. Items 0 and 1 share group 1, so checking item 1 unchecks item
    // 0, while item 2 is in group 2 and keeps its check.
    item->SetRadioItem(i < 3);
    item->SetGroupIndex(i < 2 ? 1 : 2);
    root->Add(item);
    items.push_back(item);
  }
  items[0]->SetChecked(true);
  items[1]->SetChecked(true);
  items[2]->SetChecked(true);
  EXPECT_FALSE(items[0]->GetChecked()) << "one checked item per group";
  EXPECT_TRUE(items[1]->GetChecked());
  EXPECT_TRUE(items[2]->GetChecked()) << "another group";
  EXPECT_EQ(root->IndexOf(items[2]), 2);
  EXPECT_EQ(root->Find(u"3"), items[3]);
  // The remaining items move up by one, which puts items[1] at index 0 and makes 2 the last valid
  // index.
  root->Delete(0);
  EXPECT_EQ(root->Count(), 3);
  EXPECT_EQ(root->IndexOf(items[1]), 0);
  EXPECT_THROW(root->Items(3), EListError);
  auto* stray = new TMenuItem(nullptr);
  root->Insert(1, stray);
  // The item already sits in this very menu, and even that is enough for a second Insert to be
  // refused.
  EXPECT_THROW(root->Insert(0, stray), EInvalidOperation) << "an item sits in one menu only";
  // AutoCheck toggles before OnClick; a disabled item does nothing.
  int clicks = 0;
  items[3]->SetAutoCheck(true);
  items[3]->OnClick = [&](TObject*) { ++clicks; };
  items[3]->Click();
  EXPECT_TRUE(items[3]->GetChecked());
  // The click after this must not reach the handler, so the count stays at 1.
  items[3]->SetEnabled(false);
  items[3]->Click();
  EXPECT_EQ(clicks, 1);
}

TEST_F(Menus, ShortCutsReadAsThePlatformWritesThem) {
  struct Case {
    WORD key;
    TShiftState shift;
    const char* text;
  };
  // Key names are the German ones. Modifiers stand before the key, "Strg" ahead of "Alt", and a
  // key without modifiers stands alone.
  const Case cases[] = {
      {'S', {ssCtrl}, "Strg+S"},
      {VK_F5, {ssShift}, "Umsch+F5"},
      {VK_DELETE, {}, "Entf"},
      {'X', {ssCtrl, ssAlt}, "Strg+Alt+X"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringToUtf8(ShortCutToText(ShortCut(c.key, c.shift))), c.text);
  // Zero means no shortcut and gives an empty text.
  EXPECT_EQ(ShortCutToText(0), u"");
}

TEST_F(Menus, PopupPaintsItsItemsAndDisabledOnesCannotBeChosen) {
  TPopupMenu menu(nullptr);
  std::vector<std::string> log;
  for (const char16_t* caption : {u"Aktiv", u"Gesperrt"}) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    // The item pointer is captured by value, because the loop variable is gone by the time the
    // handler runs; the log is shared by reference.
    item->OnClick = [&log, item](TObject*) { log.push_back(StringToUtf8(item->GetCaption())); };
    menu.GetItems()->Add(item);
  }
  menu.GetItems()->Items(1)->SetEnabled(false);
  // Looks at the shown menu from inside its loop: which colours each half holds.
  bool menuFace = false, enabledText = false, grayText = false;
  // Runs inside Popup's loop. Other messages are ignored, and so is a WM_USER that arrives while
  // no menu window exists.
  HWND probe = AllocateHWnd([&](TMessage& m) {
    HWND shown = menu.GetWindowHandle();
    if (m.Msg != WM_USER || !shown) return;
    RECT r;
    GetClientRect(shown, &r);
    // TColor is 0x00BBGGRR, pixels are 0xAARRGGBB.
    const auto rgb = [](TColor c) {
      // clMenu and its like are system colour indexes; ColorToRGB turns them into real colours
      // before the bytes are swapped.
      const auto v = static_cast<std::uint32_t>(ColorToRGB(c));
      return 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    };
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x) {
        const std::uint32_t px = WindowPixel(shown, x, y);
        menuFace = menuFace || px == rgb(clMenu);
        // With two items, the upper half of the window belongs to "Aktiv" and the lower one to
        // "Gesperrt", so each text colour is looked for only where it belongs.
        if (y < r.bottom / 2) enabledText = enabledText || px == rgb(clMenuText);
        else grayText = grayText || px == rgb(clGrayText);
      }
  });
  // Posted before Popup, which does not return while the menu is open; the menu's loop picks the
  // message up.
  PostMessage(probe, WM_USER, 0, 0);
  // A click on the disabled item is ignored, a click outside dismisses the menu.
  MouseClick(210, 230);
  MouseClick(900, 900);
  menu.Popup(200, 200);
  DeallocateHWnd(probe);
  EXPECT_TRUE(log.empty());
  // The window handle is valid only while the menu is shown and is null again afterwards.
  EXPECT_EQ(menu.GetWindowHandle(), nullptr);
  EXPECT_TRUE(menuFace);
  EXPECT_TRUE(enabledText);
  EXPECT_TRUE(grayText);
}

TEST_F(Menus, ATimerMayFreeItselfInItsOwnTick) {
  auto* timer = new TTimer(nullptr);
  int ticks = 0;
  timer->SetInterval(50);
  timer->SetOnTimer([&](TObject* sender) {
    // Counted before the delete, because the handler and its captured reference may go away
    // together with the timer.
    ++ticks;
    delete static_cast<TTimer*>(sender);
  });
  FClock.Advance(50);
  Pump();
  // A timer that was still alive would tick a second time here.
  FClock.Advance(50);
  Pump();
  EXPECT_EQ(ticks, 1);
}

TEST_F(Menus, SubMenusOpenBesideTheirItem) {
  ShownForm();  // keys go to the focused window, whose thread runs the menu
  TPopupMenu menu(nullptr);
  std::vector<std::string> log;
  auto* more = new TMenuItem(nullptr);
  more->SetCaption(u"&Mehr");
  // The item of a sub-menu is clicked as the sub-menu opens.
  more->OnClick = [&log](TObject*) { log.push_back("Mehr"); };
  menu.GetItems()->Add(more);
  for (const char16_t* caption : {u"Oben", u"Unten"}) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    item->OnClick = [&log, item](TObject*) { log.push_back(StringToUtf8(item->GetCaption())); };
    // Added to "Mehr" and not to the menu's root, which is what makes "Mehr" a sub-menu.
    more->Add(item);
  }
  // Down to "Mehr", Right opens it, Down twice and Enter choose "Unten".
  for (int key : {VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}) PressKey(key);
  menu.Popup(300, 300);
  // "Mehr" is logged first because opening the sub-menu clicks its item, before "Unten" is chosen.
  EXPECT_EQ(log, (std::vector<std::string>{"Mehr", "Unten"}));
  // Escape in the sub-menu goes back to the main one, a second Escape closes it.
  for (int key : {VK_DOWN, VK_RIGHT, VK_ESCAPE, VK_ESCAPE}) PressKey(key);
  menu.Popup(300, 300);
  // The log was not cleared, so the second run adds one "Mehr" for the opening and nothing for the
  // two Escapes.
  EXPECT_EQ(log, (std::vector<std::string>{"Mehr", "Unten", "Mehr"}));
}

TEST_F(Menus, AHotKeysCharacterStaysWithTheMenu) {
  TForm* form = ShownForm();
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 10, 100, 21);
  // The edit has the focus, so a character that the menu failed to take would end up in its text.
  edit->SetFocus();
  Pump();
  TPopupMenu menu(nullptr);
  auto* item = new TMenuItem(&menu);
  item->SetCaption(u"&Neu");
  int clicks = 0;
  item->OnClick = [&](TObject*) { ++clicks; };
  menu.GetItems()->Add(item);
  // A keyboard with text input: the key, the character it types, the release.
  InjectKey('N', true);
  InjectChar(u'n');
  InjectKey('N', false);
  menu.Popup(300, 300);
  // Delivers whatever the menu left in the queue, so a stray "n" would reach the edit before its
  // text is checked.
  Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit->GetText(), u"");
}

namespace {

// A year list as a calendar shows it: an entry and a separator, then years in
// columns of `perColumn`, each column after the first starting with a bar break.
void FillYears(TPopupMenu& menu, int perColumn, int columns, std::vector<std::string>& log) {
  auto add = [&](const String& caption, TMenuBreak brk) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(caption);
    item->SetBreak(brk);
    item->OnClick = [&log, item](TObject*) { log.push_back(StringToUtf8(item->GetCaption())); };
    menu.GetItems()->Add(item);
  };
  add(u"Jahr ...", mbNone);
  add(u"-", mbNone);
  // With 10 per column and 2 columns, i = 0 and i = 10 start a new column. The years 2000 to 2019
  // therefore fill columns 1 and 2, and column 0 keeps "Jahr ..." and the separator.
  for (int i = 0; i < perColumn * columns; ++i)
    add(Utf8ToString(std::to_string(2000 + i)), i % perColumn == 0 ? mbBarBreak : mbNone);
}

}  // namespace

TEST_F(Menus, ColumnBreaksLayItemsOutSideBySideAndTheMouseReachesEveryColumn) {
  struct Case {
    TPopupAlignment alignment;
    // Both count from 0, and column 0 is the one with "Jahr ...". Row 4 in column 2 is the year
    // 2000 + 10 + 4 = 2014.
    int row, column;  // of the year clicked
    const char* chosen;
  };
  for (const Case& c : {Case{paLeft, 0, 1, "2000"}, Case{paLeft, 9, 1, "2009"}, Case{paRight, 4, 2, "2014"},
                        Case{paRight, 9, 2, "2019"}}) {
    SCOPED_TRACE(c.chosen);
    TPopupMenu menu(nullptr);
    menu.SetAlignment(c.alignment);
    std::vector<std::string> log;
    FillYears(menu, 10, 2, log);
    RECT shown{};
    int bars = 0;
    HWND probe = AllocateHWnd([&](TMessage& m) {
      HWND wnd = menu.GetWindowHandle();
      if (m.Msg != WM_USER || !wnd) return;
      GetWindowRect(wnd, &shown);
      const int w = shown.right - shown.left, h = shown.bottom - shown.top;
      // The columns' dividing lines: runs of columns whose middle rows are one
      // colour other than the menu's face.
      const auto v = static_cast<std::uint32_t>(ColorToRGB(clMenu));
      const std::uint32_t face = 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
      bool previous = false;
      // Leaves out 4 pixels at either side so that the menu's frame is not taken for a bar.
      for (int x = 4; x < w - 4; ++x) {
        const std::uint32_t top = WindowPixel(wnd, x, h / 4);
        bool line = top != face;
        // A pixel column counts as a line only if it keeps one colour from a quarter to three
        // quarters of the height. Text fails this, because the menu's face shows between the rows.
        for (int y = h / 4; y < 3 * h / 4 && line; ++y) line = WindowPixel(wnd, x, y) == top;
        // Counts the start of a run only, so a bar several pixels wide adds one.
        bars += line && !previous;
        previous = line;
      }
      // Three columns of equal width but the first; ten rows in the year columns.
      const int itemH = (h - 6) / 10;
      const int colW = (w - 6) / 3;
      // Measured back from the right edge, since the first column differs in width. Column 2 is
      // hit half a column width inside the frame, column 1 one and a half. The result is in screen
      // coordinates, as the click needs.
      const int x = shown.right - 3 - (2 - c.column) * colW - colW / 2;
      const int y = shown.top + 3 + c.row * itemH + itemH / 2;
      // The click is made from inside the loop because its position depends on the size of the
      // shown menu.
      MouseClick(x, y);
    });
    PostMessage(probe, WM_USER, 0, 0);
    menu.Popup(400, 300);
    DeallocateHWnd(probe);
    EXPECT_EQ(log, (std::vector<std::string>{c.chosen}));
    EXPECT_EQ(bars, 2) << "a bar before each year column";
    // The x passed to Popup is the menu's right edge when aligned right and its left edge
    // otherwise; y is the top in both cases.
    if (c.alignment == paRight) EXPECT_EQ(shown.right, 400);
    else EXPECT_EQ(shown.left, 400);
    EXPECT_EQ(shown.top, 300);
  }
}

TEST_F(Menus, HotKeysAreGivenOnlyToAutomaticMenus) {
  ShownForm();  // keys go to the focused window, whose thread runs the menu
  struct Case {
    TMenuAutoFlag flag;
    // A letter that matches no item leaves the menu open, so keys that choose nothing must end
    // with Escape for Popup to return.
    std::vector<int> keys;
    std::vector<std::string> chosen;
  };
  // Automatic: "Januar" takes J, "Juni" U, "Juli" L; an explicit "&Mai" keeps its M.
  for (const Case& c : {Case{maAutomatic, {'U'}, {"Juni"}}, Case{maAutomatic, {'L'}, {"Juli"}},
                        Case{maAutomatic, {'M'}, {"&Mai"}}, Case{maManual, {'J', 'U', VK_ESCAPE}, {}},
                        Case{maManual, {'M'}, {"&Mai"}}, Case{maManual, {VK_DOWN, VK_DOWN, VK_RETURN}, {"Juni"}}}) {
    TPopupMenu menu(nullptr);
    menu.SetAutoHotkeys(c.flag);
    std::vector<std::string> log;
    for (const char16_t* caption : {u"Januar", u"Juni", u"Juli", u"&Mai"}) {
      auto* item = new TMenuItem(&menu);
      item->SetCaption(caption);
      item->OnClick = [&log, item](TObject*) { log.push_back(StringToUtf8(item->GetCaption())); };
      menu.GetItems()->Add(item);
    }
    for (int key : c.keys) PressKey(key);
    menu.Popup(300, 300);
    EXPECT_EQ(log, c.chosen) << c.flag << " " << c.keys.front();
    // The letter given to an item is kept apart from its caption, which does not turn into
    // "&Januar".
    EXPECT_EQ(StringToUtf8(menu.GetItems()->Items(0)->GetCaption()), "Januar") << "captions stay as set";
  }
}

TEST_F(Menus, ArrowKeysCrossColumns) {
  ShownForm();
  TPopupMenu menu(nullptr);
  menu.SetAutoHotkeys(maManual);
  std::vector<std::string> log;
  // Three rows and two year columns: 2000 to 2002, then 2003 to 2005.
  FillYears(menu, 3, 2, log);
  // Down to "Jahr ...", Right into the first year column at its top, Down,
  // Right into the next column at the same height, Left back, Enter.
  for (int key : {VK_DOWN, VK_RIGHT, VK_DOWN, VK_RIGHT, VK_RETURN}) PressKey(key);
  menu.Popup(300, 300);
  // The path is "Jahr ...", 2000, 2001, then across to 2004, the second row of the next column.
  EXPECT_EQ(log, (std::vector<std::string>{"2004"}));
  log.clear();
  // This time the path is "Jahr ...", 2000, 2003 and back to 2000.
  for (int key : {VK_DOWN, VK_RIGHT, VK_RIGHT, VK_LEFT, VK_RETURN}) PressKey(key);
  menu.Popup(300, 300);
  EXPECT_EQ(log, (std::vector<std::string>{"2000"}));
}

TEST_F(Menus, OwnerDrawnItemsAreMeasuredAndDrawnThroughTheirEvents) {
  TPopupMenu menu(nullptr);
  menu.SetOwnerDraw(true);
  std::vector<TMenuItem*> items;
  for (const char16_t* caption : {u"Hoch", u"Grün", u"Normal", u"-"}) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    menu.GetItems()->Add(item);
    items.push_back(item);
  }
  int standardWidth = 0, standardHeight = 0;
  // Width and height arrive holding the standard size and are passed by reference. The handler
  // notes them for the checks below and then overwrites them.
  items[0]->OnMeasureItem = [&](TObject*, TCanvas* canvas, int& width, int& height) {
    EXPECT_NE(canvas, nullptr);
    standardWidth = width;
    standardHeight = height;
    width = 160;
    height = 30;
  };
  std::vector<std::string> drawn;
  TRect greenRect;
  items[1]->OnAdvancedDrawItem = [&](TObject*, TCanvas* canvas, const TRect& r, TOwnerDrawState state) {
    drawn.push_back(state.Contains(odSelected) ? "selected" : "plain");
    // The rectangle is in the menu's client coordinates. The probe and the second half of the test
    // both rely on it.
    greenRect = r;
    canvas->GetBrush()->SetColor(clLime);
    canvas->FillRect(r);
  };
  std::string chosen;
  items[1]->OnClick = [&](TObject*) { chosen = "Grün"; };
  int width = 0, height = 0;
  std::uint32_t green = 0, normal = 0;
  HWND probe = AllocateHWnd([&](TMessage& m) {
    HWND shown = menu.GetWindowHandle();
    if (m.Msg != WM_USER || !shown) return;
    RECT r;
    GetClientRect(shown, &r);
    width = r.right;
    height = r.bottom;
    green = WindowPixel(shown, greenRect.left + 5, greenRect.top + 2);
    // Two pixels below the green item lies "Normal", which has no handlers of its own.
    normal = WindowPixel(shown, 10, greenRect.bottom + 2);
  });
  PostMessage(probe, WM_USER, 0, 0);
  MouseClick(900, 900);
  menu.Popup(200, 200);
  DeallocateHWnd(probe);
  EXPECT_GT(standardWidth, 0) << "the standard size comes in";
  EXPECT_GT(standardHeight, 0);
  // 160 for the first item plus 3 pixels of frame at each side.
  EXPECT_EQ(width, 166) << "as wide as the widest measured item and the frame";
  // 3 pixels of frame plus the 30 of "Hoch".
  EXPECT_EQ(greenRect.top, 33) << "under the 30 pixels of the first item";
  EXPECT_EQ(greenRect.Height(), standardHeight);
  // Frame, "Hoch", the two standard rows "Grün" and "Normal", 8 pixels for the separator, and the
  // frame again.
  EXPECT_EQ(height, 3 + 30 + 2 * standardHeight + 8 + 3);
  EXPECT_EQ(green, 0xFF00FF00u);
  EXPECT_NE(normal, 0xFF00FF00u) << "an item without handlers keeps the standard look";
  EXPECT_EQ(drawn.front(), "plain");

  // Pointing at the green item draws it selected; once it is, a click chooses it.
  drawn.clear();
  // Popup's y plus the item's middle gives the screen position. The rectangle is known from the
  // first showing, and the menu opens at the same place again.
  const int y = 200 + greenRect.top + greenRect.Height() / 2;
  bool clicked = false;
  items[1]->OnAdvancedDrawItem = [&](TObject*, TCanvas*, const TRect&, TOwnerDrawState state) {
    drawn.push_back(state.Contains(odSelected) ? "selected" : "plain");
    // The flag keeps it to one click, since the item may be drawn selected more than once.
    if (drawn.back() == "selected" && !clicked) {
      clicked = true;
      MouseClick(220, y);
    }
  };
  // Queued before Popup, so the pointer is on the green item once the menu runs; the click from
  // the draw handler then closes it.
  InjectMouseMove(220, y);
  menu.Popup(200, 200);
  EXPECT_EQ(drawn.back(), "selected");
  EXPECT_EQ(chosen, "Grün");
}

TEST_F(Menus, RightToLeftMenusMirrorTheirItems) {
  TPopupMenu menu(nullptr);
  menu.SetBiDiMode(bdRightToLeft);
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(u"Abc");
  item->SetChecked(true);
  menu.GetItems()->Add(item);
  // The columns of the first row of items that hold ink (anything but the menu colour).
  std::vector<bool> ink;
  HWND probe = AllocateHWnd([&](TMessage& m) {
    HWND shown = menu.GetWindowHandle();
    if (m.Msg != WM_USER || !shown) return;
    RECT r;
    GetClientRect(shown, &r);
    const auto v = static_cast<std::uint32_t>(ColorToRGB(clMenu));
    const std::uint32_t face = 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    // One flag for each pixel column of the window. The loops below skip the 3-pixel frame, which
    // would count as ink everywhere.
    ink.assign(static_cast<std::size_t>(r.right), false);
    for (int x = 3; x < r.right - 3; ++x)
      for (int y = 3; y < r.bottom - 3; ++y)
        if (WindowPixel(shown, x, y) != face) ink[static_cast<std::size_t>(x)] = true;
  });
  PostMessage(probe, WM_USER, 0, 0);
  MouseClick(900, 900);
  menu.Popup(200, 200);
  DeallocateHWnd(probe);
  // The vector stays empty if the probe never found a shown menu, and the test then stops before
  // searching it.
  ASSERT_GT(ink.size(), 40u);
  const int w = static_cast<int>(ink.size());
  // The end is exclusive. In a window 100 pixels wide, the check mark is looked for in columns 83
  // to 94, the caption in 49 to 78, and columns 3 to 14 must be empty.
  auto any = [&](int from, int to) { return std::find(ink.begin() + from, ink.begin() + to, true) != ink.begin() + to; };
  EXPECT_TRUE(any(w - 3 - 14, w - 3 - 2)) << "the check mark at the right";
  EXPECT_FALSE(any(3, 3 + 12)) << "nothing where it stands left to right";
  EXPECT_TRUE(any(w - 3 - 18 - 30, w - 3 - 18)) << "the caption ends before the check mark";
}
