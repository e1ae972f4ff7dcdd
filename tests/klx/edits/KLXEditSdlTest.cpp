// The edit on the SDL back end and a virtual X server: typed keys, the X
// clipboard in both directions (another program, xclip, on the other end)
// and an input method's composition committed through SDL's text-editing
// events.
#include <gtest/gtest.h>

#include "platform/win/SdlApi.h"
#include <X11/keysym.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "klx/edits/KLXBrowseDlg.h"
#include "klx/core/KLXCont.h"
#include "klx/edits/KLXCustomEdit.h"
#include "klx/edits/KLXCustomListComboBox.h"
#include "klx/edits/KLXCustomMaskEdit.h"
#include "platform/rtl/FormatSettings.h"
#include "klx/edits/KLXHeaderListComboBox.h"
#include "klx/edits/KLXEdit.h"
#include "klx/edits/KLXEditAutoComplete.h"
#include "klx/edits/KLXSBtn.h"
#include "klx/controls/KLXHTMLLabel.h"
#include "klx/controls/KLXScrollBox.h"
#include "klx/controls/KLXSpeedButton.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/vcl/DialogsShell.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TreeView.h"
#include "platform/win/WinUser.h"
#include "tests/klx/edits/KLXEditTestSupport.h"
#include "tests/platform/vcl/VclTestSupport.h"
#include "tests/support/KeyChords.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/support/Services.h"

namespace {

using KLXEditSdl = SdlDisplayTest;

void PushTextEvent(Uint32 type, const char* utf8) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_TEXTEDITING) {
    e.edit.windowID = SDL_GetWindowID(SDL_GetKeyboardFocus());
    SDL_strlcpy(e.edit.text, utf8, sizeof e.edit.text);
  } else {
    e.text.windowID = SDL_GetWindowID(SDL_GetKeyboardFocus());
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  }
  SDL_PushEvent(&e);
}

// A borderless form at (100, 100), 300 wide and `height` high.
std::unique_ptr<TForm> BareForm(int height) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 300, height);
  return form;
}

// A control at (10, 10) on the form, 200 x 21.
template <typename T>
T* PlaceOn(TForm& form) {
  auto* c = new T(&form);
  c->SetParent(&form);
  c->SetBounds(10, 10, 200, 21);
  return c;
}

// Shows the form and clicks into the text of the control as a user does;
// false unless the control then has the focus.
bool ShowAndClickInto(TXUser& user, TForm& form, TWinControl* c) {
  form.Show();
  if (!PumpUntil([&] { return form.GetVisible(); })) return false;
  const TPoint at = c->ClientToScreen(TPoint{20, 10});
  user.FocusWindowAt(at.x, at.y);
  user.Click(at.x, at.y);
  return PumpUntil([&] { return c->Focused(); });
}

TEST_F(KLXEditSdl, KeysClipboardAndComposition) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BareForm(100);
    auto* e = PlaceOn<TKLXCustomEdit>(*form);
    ASSERT_TRUE(ShowAndClickInto(user, *form, e));
    user.Type("abc");
    ASSERT_TRUE(PumpUntil([&] { return e->GetText() == u"abc"; })) << "typed keys arrive";

    // Our copy, read by another program.
    e->SelectAll();
    e->CopyToClipboard();
    auto copied =
        std::async(std::launch::async, [&] { return RunOnDisplayShell(user.DisplayName(), "xclip -o -selection clipboard"); });
    ASSERT_TRUE(PumpUntil([&] { return copied.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(copied.get(), "abc");

    // Another program's text, pasted here.
    RunOnDisplayShell(user.DisplayName(), "printf 'xyz' | xclip -i -selection clipboard >/dev/null 2>&1 &");
    ASSERT_TRUE(PumpUntil([&] { return GetClipboardText() == u"xyz"; }));
    e->PasteFromClipboard();
    EXPECT_EQ(e->GetText(), u"xyz");

    // A composition, committed: one insertion, one undo step.
    const int steps = e->UndoCount();
    PushTextEvent(SDL_TEXTEDITING, "ni");
    PushTextEvent(SDL_TEXTEDITING, "nih");
    PushTextEvent(SDL_TEXTINPUT, "\xe4\xbd\xa0\xe5\xa5\xbd");
    ASSERT_TRUE(PumpUntil([&] { return e->GetText() == u"xyz\u4f60\u597d"; }));
    EXPECT_EQ(e->UndoCount(), steps + 1);
    e->Undo();
    EXPECT_EQ(e->GetText(), u"xyz");
  });
}

// Ctrl and AltGr chords on real layouts as in every text control; Shift+F10
// and the menu key open the edit's own menu as a right click does.
TEST_F(KLXEditSdl, ChordsOnRealLayoutsAndTheOwnMenuFromTheKeyboard) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BareForm(100);
    auto* e = PlaceOn<TKLXCustomEdit>(*form);
    ASSERT_TRUE(ShowAndClickInto(user, *form, e));
    PressChordsInto(user, TChordControl{e,
                                        [e](const String& t, int start, int length) {
                                          e->SetText(t);
                                          e->Perform(EM_SETSEL, static_cast<WPARAM>(start),
                                                     static_cast<LPARAM>(start + length));
                                        },
                                        [e] { return e->GetText(); }, [e] { return e->GetSelLength(); }});
    const int shown = user.ShownWindows();
    for (const std::vector<unsigned long>& keys : {std::vector<unsigned long>{XK_Shift_L, XK_F10},
                                                    std::vector<unsigned long>{XK_Menu}}) {
      SCOPED_TRACE(keys.size() == 2 ? "Shift+F10" : "menu key");
      std::atomic<bool> done{false};
      std::thread person([&, display = user.DisplayName()] {
        TXUser hand(display);
        for (unsigned long k : keys) hand.Key(k, true);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) hand.Key(*k, false);
        EXPECT_TRUE(hand.WaitForShownWindows(shown + 1)) << "no menu opened";
        hand.PressKey(XK_Escape);
        done = true;
      });
      EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
      person.join();
      EXPECT_TRUE(PumpUntil([&] { return user.ShownWindows() == shown; })) << "the menu stayed";
    }
  });
}

// The screen's 0xRRGGBB of a colour.
std::uint32_t Rgb(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// A date edit reached by Tab takes real keys field by field, and an integer
// edit refuses the digit that would carry it past its range.
TEST_F(KLXEditSdl, MaskEditsTakeRealKeys) {
  RunOnSdlDisplay([](TXUser& user) {
    TFormatSettingsGuard german(TFormatSettings::German());
    auto form = BareForm(100);
    auto* number = PlaceOn<TKLXCustomMaskEdit>(*form);
    number->SetMaskType(meInteger);
    number->SetText(u"214748364");
    auto* date = PlaceOn<TKLXCustomMaskEdit>(*form);
    date->SetTop(50);
    date->SetMaskType(meDate);
    date->SetText(u"05.03.2014");
    int validations = 0;
    date->OnValidationError = [&](TObject*) { ++validations; };
    ASSERT_TRUE(ShowAndClickInto(user, *form, number));
    user.PressKey(XK_End);
    user.Type("70");
    ASSERT_TRUE(PumpUntil([&] { return number->GetText() == u"2147483647"; }));
    user.PressKey(XK_Tab);
    ASSERT_TRUE(PumpUntil([&] { return date->Focused(); }));
    EXPECT_EQ(number->GetText(), u"2147483647") << "the refused digit left the number alone";
    user.Type("24");
    ASSERT_TRUE(PumpUntil([&] { return date->GetText() == u"24.03.2014"; })) << StringToUtf8(date->GetText());
    user.PressKey(XK_Right);
    user.Type("12");
    EXPECT_TRUE(PumpUntil([&] { return date->GetText() == u"24.12.2014"; })) << StringToUtf8(date->GetText());
    EXPECT_EQ(validations, 0);
  });
}

TEST_F(KLXEditSdl, TheFolderDialogOpensAFolderAndTakesTheClickedOne) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orv-browse-sdl-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Daten" / "Archiv");
  const String daten = Utf8ToString((dir / "Daten").string());
  RunOnSdlDisplay([&](TXUser& user) {
    TKLXBrowseDlg dlg(nullptr);
    dlg.SetOptions(TKLXBrowseDlgOptions{doReturnFileSysDirs, doEnableOK});
    dlg.SetRelatePos(brScreen);
    dlg.SetSelectedFolder(daten);
    std::thread person;
    SetModalAnswerer([&](const TModalRequest& r) {
      TWinControl* form = FindControl(r.Window);
      auto* tree = dynamic_cast<TCustomTreeView*>(form->FindComponent(u"FolderTree"));
      auto* ok = dynamic_cast<TButton*>(form->FindComponent(u"OKButton"));
      TTreeNode* node = tree->GetSelected();
      // Screen points of the folder's expand button and of a spot inside its
      // highlight, and of the OK button.
      const TRect row = tree->NodeRect(node);
      const int indent = tree->GetIndent(), level = node->GetLevel(), mid = (row.top + row.bottom) / 2;
      const TPoint button = tree->ClientToScreen(TPoint{level * indent + indent / 2, mid});
      const TPoint mark = tree->ClientToScreen(TPoint{(level + 1) * indent + 1, row.top + 1});
      const TPoint press = ok->ClientToScreen(TPoint{ok->GetWidth() / 2, ok->GetHeight() / 2});
      const HWND wnd = r.Window;
      // The modal loop holds this thread: the user works from another one.
      person = std::thread([=, display = user.DisplayName()] {
        TXUser hand(display);
        if (!hand.WaitForPixel(mark.x, mark.y, Rgb(clHighlight))) {
          ADD_FAILURE() << "the dialog did not show the start folder";
          PostMessage(wnd, WM_CLOSE, 0, 0);
          return;
        }
        // Opens the folder with the mouse, goes down to its sub-folder with
        // the keyboard and confirms.
        hand.FocusWindowAt(mark.x, mark.y);
        hand.Click(button.x, button.y);
        hand.PressKey(XK_Down);
        hand.Click(press.x, press.y);
      });
      return mrNone;
    });
    const bool chosen = dlg.Execute();
    if (person.joinable()) person.join();
    SetModalAnswerer(nullptr);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(dlg.GetSelectedFolder(), daten + u"/Archiv");
    EXPECT_EQ(dlg.GetSelectedName(), u"Archiv");
  });
  std::filesystem::remove_all(dir);
}

// The printers the folder dialog lists in the next test.
class TSdlPrinterList : public IShellPrinterSource {
 public:
  std::vector<String> Printers() override { return {u"Laser Büro", u"Принтер 2. OG", u"PDF"}; }
};

TEST_F(KLXEditSdl, TheFolderDialogTakesAClickedPrinter) {
  TSdlPrinterList printers;
  IShellPrinterSource* before = SetShellPrinterSource(&printers);
  RunOnSdlDisplay([&](TXUser& user) {
    TKLXBrowseDlg dlg(nullptr);
    dlg.SetOptions(TKLXBrowseDlgOptions{doBrowseForPrinter});
    dlg.SetStartFolder(bfoPrinters);
    dlg.SetRelatePos(brScreen);
    std::thread person;
    SetModalAnswerer([&](const TModalRequest& r) {
      TWinControl* form = FindControl(r.Window);
      auto* tree = dynamic_cast<TCustomTreeView*>(form->FindComponent(u"FolderTree"));
      auto* ok = dynamic_cast<TButton*>(form->FindComponent(u"OKButton"));
      TTreeNode* place = tree->GetSelected();
      TTreeNode* printer = place && place->Count() == 3 ? place->Item(1) : nullptr;
      if (!printer) {
        ADD_FAILURE() << "the printers are not listed";
        return mrCancel;
      }
      // Screen points inside the selected place's highlight, on the second
      // printer's label, and on OK.
      const TRect top = tree->NodeRect(place);
      const TRect row = tree->NodeRect(printer);
      const int indent = tree->GetIndent();
      const TPoint mark = tree->ClientToScreen(TPoint{indent + 1, top.top + 1});
      const TPoint label = tree->ClientToScreen(TPoint{2 * indent + 12, (row.top + row.bottom) / 2});
      const TPoint press = ok->ClientToScreen(TPoint{ok->GetWidth() / 2, ok->GetHeight() / 2});
      const HWND wnd = r.Window;
      person = std::thread([=, display = user.DisplayName()] {
        TXUser hand(display);
        if (!hand.WaitForPixel(mark.x, mark.y, Rgb(clHighlight))) {
          ADD_FAILURE() << "the dialog did not show the printers";
          PostMessage(wnd, WM_CLOSE, 0, 0);
          return;
        }
        hand.FocusWindowAt(mark.x, mark.y);
        hand.Click(label.x, label.y);
        hand.Click(press.x, press.y);
      });
      return mrNone;
    });
    const bool chosen = dlg.Execute();
    if (person.joinable()) person.join();
    SetModalAnswerer(nullptr);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(dlg.GetSelectedName(), u"Принтер 2. OG");
    EXPECT_EQ(dlg.GetSelectedFolder(), u"");
  });
  SetShellPrinterSource(before);
}

TEST_F(KLXEditSdl, TheCompletionListTakesAClickAndTheEditKeepsTheKeyboard) {
  RunOnSdlDisplay([](TXUser& user) {
    TKLXStringList cities(nullptr);
    auto* item = static_cast<TKLXStringListItem*>(cities.GetListItem(cities.Add(nullptr)));
    for (const char16_t* city : {u"Berlin", u"Bern", u"Bonn"}) item->GetItems()->Add(city);
    TKLXEditAutoComplete complete(nullptr);
    complete.SetStringList(&cities);
    complete.SetCaseSensitive(false);
    complete.SetMode(TKLXAutoCompleteModes{amPopup});
    auto form = BareForm(100);
    auto* e = PlaceOn<TKLXCustomEdit>(*form);
    e->SetAutoComplete(&complete);
    ASSERT_TRUE(ShowAndClickInto(user, *form, e));

    user.Type("b");
    ASSERT_TRUE(PumpUntil([&] { return complete.Popup() != nullptr; })) << "typing opens the list";
    TCustomListBox* list = complete.Popup();
    const int row = list->GetItemHeight();
    const TPoint second = list->ClientToScreen(TPoint{20, row + row / 2});
    // The list shows on the screen: the first row is drawn in the list's colour.
    ASSERT_TRUE(user.WaitWhilePixel(second.x, second.y, Rgb(form->GetColor())));
    user.Click(second.x, second.y);
    ASSERT_TRUE(PumpUntil([&] { return e->GetText() == u"Bern"; })) << "the clicked entry is taken";
    EXPECT_EQ(complete.Popup(), nullptr);
    // The keyboard stayed with the edit: typing replaces the selected entry.
    user.Type("x");
    EXPECT_TRUE(PumpUntil([&] { return e->GetText() == u"x"; }));
    EXPECT_TRUE(e->Focused());
  });
}

TEST_F(KLXEditSdl, EmbeddedButtonTakesARealClick) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BareForm(100);
    auto* e = PlaceOn<TKLXEdit>(*form);
    e->GetCustomButtons()->Add();
    e->GetCustomButtons()->Add();
    std::vector<int> clicks;
    e->SetOnBtnClick([&](TObject*, TObject*, int index) { clicks.push_back(index); });
    ASSERT_TRUE(ShowAndClickInto(user, *form, e));
    user.Type("abc");
    ASSERT_TRUE(PumpUntil([&] { return e->GetText() == u"abc"; })) << "typed keys reach the text";

    // The strip was laid out once the edit had its window: the second button
    // sits at the right end, and a click there reaches the edit.
    TKLXSpeedButton* second = e->GetCustomButtons()->Items(1)->GetBtn();
    ASSERT_TRUE(PumpUntil([&] { return second->GetLeft() > e->PaintRect().left; }));
    const TPoint at = second->ClientToScreen(TPoint{second->GetWidth() / 2, second->GetHeight() / 2});
    user.Click(at.x, at.y);
    ASSERT_TRUE(PumpUntil([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_EQ(e->GetText(), u"abc") << "a click on a button leaves the text alone";
  });
}

TEST_F(KLXEditSdl, TheComboListShowsOnTopTakesAClickAndLeavesTheKeyboardWithTheCombo) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BareForm(40);
    auto* c = PlaceOn<TKLXCustomListComboBox>(*form);
    for (const char16_t* city : {u"Berlin", u"Bern", u"Bonn"}) c->GetItems()->Add(city);
    ASSERT_TRUE(ShowAndClickInto(user, *form, c));

    // The button opens the list; it reaches below the form, so it is a
    // window of its own on top.
    TKLXSpeedButton* b = c->GetCustomButtons()->Items(0)->GetBtn();
    ASSERT_TRUE(PumpUntil([&] { return b->GetLeft() > c->PaintRect().left; }));
    const TPoint press = b->ClientToScreen(TPoint{b->GetWidth() / 2, b->GetHeight() / 2});
    user.Click(press.x, press.y);
    ASSERT_TRUE(PumpUntil([&] { return c->GetDroppedDown(); })) << "the button opens the list";
    TListBox* list = c->ListBox();
    const int row = list->GetItemHeight();
    // The list's window lives on the desktop: its own window places the point.
    POINT third{20, 2 * row + row / 2};
    ::ClientToScreen(list->GetHandle(), &third);
    ASSERT_GT(third.y, 140) << "the row lies below the form";
    ASSERT_TRUE(user.WaitWhilePixel(third.x, third.y, 0x000000));
    user.Click(third.x, third.y);
    ASSERT_TRUE(PumpUntil([&] { return c->GetText() == u"Bonn"; })) << "the clicked item is taken";
    EXPECT_FALSE(c->GetDroppedDown());
    EXPECT_TRUE(c->Focused());

    // Keys reach the list through the combo: F4 opens, Up moves, Escape
    // puts the text back, Enter takes the item.
    user.PressKey(XK_F4);
    ASSERT_TRUE(PumpUntil([&] { return c->GetDroppedDown(); }));
    user.PressKey(XK_Up);
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemIndex() == 1; }));
    user.PressKey(XK_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !c->GetDroppedDown(); }));
    EXPECT_EQ(c->GetText(), u"Bonn");
    user.PressKey(XK_F4);
    ASSERT_TRUE(PumpUntil([&] { return c->GetDroppedDown(); }));
    user.PressKey(XK_Up);
    user.PressKey(XK_Return);
    ASSERT_TRUE(PumpUntil([&] { return !c->GetDroppedDown(); }));
    EXPECT_EQ(c->GetText(), u"Bern");
    EXPECT_TRUE(c->Focused());
  });
}

TEST_F(KLXEditSdl, TheHeaderListDropDownTakesAClickOnALine) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BareForm(40);
    auto* c = PlaceOn<TKLXHeaderListComboBox>(*form);
    c->SetDisplayColumn(1);
    for (const char16_t* line : {u"1;Berlin", u"2;Bern", u"3;Bonn"}) c->GetItems()->Add(line);
    c->SetItemIndex(-1);
    ASSERT_TRUE(ShowAndClickInto(user, *form, c));
    user.PressKey(XK_F4);
    ASSERT_TRUE(PumpUntil([&] { return c->GetDroppedDown(); }));
    TKLXExtListBox* lines = c->ListBox()->GetLB();
    const int row = lines->GetItemHeight();
    POINT third{20, 2 * row + row / 2};
    ::ClientToScreen(lines->GetHandle(), &third);
    ASSERT_GT(third.y, 140) << "the line lies below the form";
    user.Click(third.x, third.y);
    ASSERT_TRUE(PumpUntil([&] { return c->GetText() == u"Bonn"; })) << "the clicked line's column is taken";
    EXPECT_FALSE(c->GetDroppedDown());
    EXPECT_TRUE(c->Focused());
  });
}

TEST_F(KLXEditSdl, TheWheelScrollsTheScrollBoxUnderThePointerWhileAnEditHasTheKeyboard) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BareForm(200);
    auto* edit = PlaceOn<TKLXCustomEdit>(*form);
    auto* box = new TKLXScrollBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(10, 50, 200, 120);
    auto* label = new TKLXHTMLLabel(box);
    label->SetParent(box);
    String caption;
    for (int i = 0; i < 60; ++i) caption += u"Zeile " + IntToStr(i) + u"<br>";
    label->SetCaption(caption);
    label->SetBounds(0, 0, 180, 1200);
    ASSERT_TRUE(ShowAndClickInto(user, *form, edit));
    TControlScrollBar* bar = box->GetVertScrollBar();
    ASSERT_TRUE(PumpUntil([&] { return bar->IsScrollBarVisible(); })) << "the label is taller than the box";
    const TPoint over = box->ClientToScreen(TPoint{60, 40});
    user.MoveTo(over.x, over.y);
    user.Click(over.x, over.y, 5);  // the wheel turned towards the user
    ASSERT_TRUE(PumpUntil([&] { return bar->GetPosition() > 0; })) << "the box under the pointer scrolled down";
    const int down = bar->GetPosition();
    user.Click(over.x, over.y, 4);
    EXPECT_TRUE(PumpUntil([&] { return bar->GetPosition() < down; })) << "and up again";
    EXPECT_TRUE(edit->Focused()) << "the keyboard stayed with the edit";
  });
}

// The edit handles its editing keys itself: a menu item on the same key
// does not run too, and Ctrl+Z is the edit's own undo.
TEST_F(KLXEditSdl, TheEditsEditingKeysAreItsOwnNotAMenuItemsToo) {
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BareForm(100);
    auto* e = PlaceOn<TKLXCustomEdit>(*form);
    auto* menu = new TPopupMenu(form.get());
    int runs = 0;
    for (const TShortCut key : {ShortCut(VK_DELETE, TShiftState{}), ShortCut(VK_DELETE, TShiftState{ssShift}),
                                ShortCut(VK_INSERT, TShiftState{ssShift}), ShortCut(u'Z', TShiftState{ssCtrl})}) {
      auto* item = new TMenuItem(form.get());
      item->SetCaption(u"&Löschen");
      item->SetShortCut(key);
      item->OnClick = [&runs](TObject*) { ++runs; };
      menu->GetItems()->Add(item);
    }
    form->SetPopupMenu(menu);
    ASSERT_TRUE(ShowAndClickInto(user, *form, e));
    const struct {
      const char* name;
      unsigned long modifier;  // 0: none
      unsigned long keysym;
      const char* text;  // from "abc" with "b" selected and "Z" on the clipboard
    } keys[] = {{"Delete", 0, XK_Delete, "ac"},
                {"Shift+Del", XK_Shift_L, XK_Delete, "ac"},
                {"Shift+Ins", XK_Shift_L, XK_Insert, "aZc"},
                {"Ctrl+Z", XK_Control_L, XK_z, "aZc"}};  // the x typed after the paste taken back
    for (const auto& k : keys) {
      SCOPED_TRACE(k.name);
      if (k.keysym != XK_z) {
        KLXClipboardSetText(u"Z");
        e->SetText(u"abc");
        e->SetSelStart(2);  // counted from 1
        e->SetSelLength(1);
      }
      runs = 0;
      if (k.modifier) user.Key(k.modifier, true);
      user.PressKey(k.keysym);
      if (k.modifier) user.Key(k.modifier, false);
      EXPECT_TRUE(PumpUntil([&] { return StringToUtf8(e->GetText()) == k.text; }));
      // A key typed after shows that the chord was taken whole.
      user.PressKey(XK_x);
      ASSERT_TRUE(PumpUntil([&] { return e->GetText().find(u'x') != String::npos; }));
      EXPECT_EQ(runs, 0);
    }
  });
}

// Text selected in the edit is the desktop's primary selection, and the
// middle button pastes another program's there.
TEST_F(KLXEditSdl, SelectedTextIsThePrimarySelectionAndTheMiddleButtonPastesIt) {
  if (FindProgram("xclip").empty()) ORV_SKIP_WITHOUT_TOOL() << "xclip is not installed";
  RunOnSdlDisplay([](TXUser& user) {
    auto form = BareForm(100);
    auto* e = PlaceOn<TKLXCustomEdit>(*form);
    e->SetText(u"Zażółć gęślą");
    ASSERT_TRUE(ShowAndClickInto(user, *form, e));
    user.PressKey(XK_Home);
    user.Key(XK_Shift_L, true);
    user.PressKey(XK_End);
    user.Key(XK_Shift_L, false);
    ASSERT_TRUE(PumpUntil([&] { return e->GetSelLength() > 0; }));
    auto read =
        std::async(std::launch::async, [&] { return RunOnDisplayShell(user.DisplayName(), "xclip -o -selection primary"); });
    ASSERT_TRUE(PumpUntil([&] { return read.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(read.get(), "Zażółć gęślą");
    RunOnDisplayShell(user.DisplayName(), "printf 'Съешь' | xclip -i -selection primary >/dev/null 2>&1 &");
    ASSERT_TRUE(PumpUntil([&] { return GetPrimarySelectionText() == Utf8ToString("Съешь"); }));
    e->SetText(u"");
    const TPoint at = e->ClientToScreen(TPoint{20, 10});
    user.Click(at.x, at.y, 2);
    EXPECT_TRUE(PumpUntil([&] { return e->GetText() == Utf8ToString("Съешь"); }));
  });
}

}  // namespace
