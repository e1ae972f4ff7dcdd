// The data-aware edit with a drop-down button, driven by mouse and keys
// through the headless display: where its button host and text area lie,
// what drops it down (the button, F4, Alt+arrows, a click on a list-style
// text), what the custom dialog writes into the field of an in-memory
// dataset and of an SQLite table made by the sqlite3 client.
#include "keyflow/edits/kfdotdot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/DBFields.h"
#include "platform/data/DBTables.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "tests/keyflow/edits/KfEditTestSupport.h"
#include "tests/platform/data/ClientTestSupport.h"
#include "tests/platform/data/EngineTestSupport.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

namespace {

class TTestCombo : public TkfDBCustomCombo {
 public:
  using TkfDBCustomCombo::TkfDBCustomCombo;
};

class KfComboTest : public KfEditTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    FData = std::make_unique<TMemoryDataSet>(nullptr);
    FData->FieldDefs().Add(u"CITY", ftString, 20);
    FData->Open();
    FData->Append();
    FData->FieldByName(u"CITY")->SetAsString(u"Köln");
    FData->Post();
    FSource = std::make_unique<TDataSource>(nullptr);
    FSource->SetDataSet(FData.get());
  }
  TTestCombo* NewCombo(int width = 150, int height = 22) {
    auto* combo = Make<TTestCombo>();
    combo->SetBounds(10, 10, width, height);
    static_cast<TComponent*>(combo)->Loaded();
    Pump();
    return combo;
  }
  TTestCombo* BoundCombo() {
    TTestCombo* combo = NewCombo();
    combo->SetDataSource(FSource.get());
    combo->SetDataField(u"CITY");
    return combo;
  }
  // Clicks the middle of the combo's button.
  void ClickButton(TTestCombo* combo) {
    TkfComboButton* b = combo->GetButton();
    Click(b, b->GetWidth() / 2, b->GetHeight() / 2);
  }
  static TRect EditRect(TTestCombo* combo) {
    RECT r{};
    combo->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    return TRect{r.left, r.top, r.right, r.bottom};
  }
};

TEST_F(KfComboTest, ButtonHostAndTextAreaLayout) {
  const int autoWidth = std::max(GetSystemMetrics(SM_CXVSCROLL), 15);
  struct Case {
    const char* name;
    TBorderStyle border;
    bool frame;
    int buttonWidth;  // 0: automatic
    bool showButton;
    TRect host;       // in the combo's client coordinates
    int buttonTop, buttonHeight;
    TRect text;       // the formatting rectangle
  } cases[] = {
      // The platform edit draws its 2-pixel border inside its client area:
      // the host sits within it, flush with its right edge.
      {"bordered", bsSingle, false, 0, true, {148 - autoWidth, 2, 148, 20}, 0, 18, {2, 2, 146 - autoWidth, 21}},
      {"bordered, wide button", bsSingle, false, 30, true, {118, 2, 148, 20}, 0, 18, {2, 2, 116, 21}},
      {"borderless", bsNone, false, 0, true, {150 - autoWidth, 0, 150, 22}, -1, 23, {2, 2, 148 - autoWidth, 23}},
      // An enabled frame replaces the border.
      {"bordered with a frame", bsSingle, true, 20, true, {128, 2, 148, 20}, -1, 19, {2, 2, 126, 21}},
      {"no button: the text runs to the edge", bsSingle, false, 0, false, {}, 0, 0, {2, 2, 146, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestCombo* combo = NewCombo();
    combo->SetBorderStyle(c.border);
    combo->GetFrame()->SetEnabled(c.frame);
    combo->SetButtonWidth(c.buttonWidth);
    combo->SetShowButton(c.showButton);
    combo->SetBounds(10, 10, 150, 22);
    combo->UpdateButtonBounds();
    Pump();
    TWinControl* host = combo->GetButtonControl();
    if (c.showButton) {
      EXPECT_EQ(host->GetBoundsRect(), c.host);
      EXPECT_EQ(combo->GetButton()->GetTop(), c.buttonTop);
      EXPECT_EQ(combo->GetButton()->GetHeight(), c.buttonHeight);
      EXPECT_EQ(combo->GetButton()->GetWidth(), c.buttonWidth ? c.buttonWidth : autoWidth);
      EXPECT_EQ(combo->ButtonWidth(), host->GetWidth());
      EXPECT_EQ(combo->TextRightEdge(), host->GetLeft() - 1);
    }
    EXPECT_EQ(combo->GetShowButton(), c.showButton);
    const TRect text = EditRect(combo);
    EXPECT_EQ(text.left, c.text.left);
    EXPECT_EQ(text.top, c.text.top);
    EXPECT_EQ(text.right, c.text.right);
    if (c.showButton) {
      EXPECT_LT(text.right, host->GetLeft()) << "no text runs under the button";
    }
    delete combo;
  }
}

// The button paints its face over the host, and typing a long text leaves it as it was.
TEST_F(KfComboTest, TheButtonFaceStaysOverALongText) {
  for (TkfComboButtonStyle style : {cbsEllipsis, cbsDownArrow}) {
    SCOPED_TRACE(style);
    TTestCombo* combo = NewCombo();
    combo->SetButtonStyle(style);
    combo->SetFocus();
    Pump();
    TkfComboButton* b = combo->GetButton();
    std::vector<std::uint32_t> before;
    for (int x = 0; x < b->GetWidth(); ++x)
      for (int y = 0; y < b->GetHeight(); ++y) before.push_back(Pixel(b, x, y));
    // The face is drawn: not a plain fill.
    EXPECT_NE(std::count(before.begin(), before.end(), before.front()), static_cast<std::ptrdiff_t>(before.size()));
    TypeText(u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    Pump();
    std::vector<std::uint32_t> after;
    for (int x = 0; x < b->GetWidth(); ++x)
      for (int y = 0; y < b->GetHeight(); ++y) after.push_back(Pixel(b, x, y));
    EXPECT_EQ(after, before);
    delete combo;
  }
}

// With flat button effects the arrow button shows its loaded arrow glyph
// alone until the combo has the focus; then its face and edge are drawn.
TEST_F(KfComboTest, FlatArrowButtonFramedOnlyWhileFocused) {
  TTestCombo* combo = NewCombo();
  combo->SetButtonStyle(cbsDownArrow);
  combo->GetButtonEffects()->SetFlat(true);
  EXPECT_FALSE(combo->GetButtonGlyph()->GetEmpty()) << "a flat arrow button carries the arrow glyph";
  TkfComboButton* b = combo->GetButton();
  Other()->SetFocus();
  Pump();
  const int right = b->GetWidth() - 1;
  const int bottom = b->GetHeight() - 1;
  const std::uint32_t corner = Pixel(b, right, bottom);
  EXPECT_EQ(corner, Pixel(b, 1, b->GetHeight() / 2)) << "no frame while unfocused";
  combo->SetFocus();
  Pump();
  EXPECT_NE(Pixel(b, right, bottom), corner) << "framed while focused";
  Other()->SetFocus();
  Pump();
  EXPECT_EQ(Pixel(b, right, bottom), corner);
}

TEST_F(KfComboTest, WhatDropsItDown) {
  struct Case {
    const char* name;
    TkfDBLookupComboStyle style;
    bool patch2;         // the button reacts on click (else on press)
    bool withDialog;
    const char* action;  // "button", "press", "F4", "AltDown", "AltUp", "text"
    int dialogs;
    bool focused;
  } cases[] = {
      {"a click on the button", csDropDown, true, true, "button", 1, true},
      {"without a dialog the button only focuses", csDropDown, true, false, "button", 0, true},
      {"on press, before the release, without taking the focus", csDropDown, false, true, "press", 1, false},
      {"on click, not on press", csDropDown, true, true, "press", 0, false},
      {"F4", csDropDown, true, true, "F4", 1, true},
      {"Alt+Down", csDropDown, true, true, "AltDown", 1, true},
      {"Alt+Up", csDropDown, true, true, "AltUp", 1, true},
      {"a click on an editable text does not", csDropDown, true, true, "text", 0, true},
      {"a click on a list-style text does", csDropDownList, true, true, "text", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestCombo* combo = NewCombo();
    combo->SetStyle(c.style);
    combo->Patch[2] = c.patch2;
    int dialogs = 0;
    bool droppedInDialog = false;
    bool focusedInDialog = false;
    if (c.withDialog)
      combo->OnCustomDlg = [&](TObject* sender) {
        ++dialogs;
        droppedInDialog = combo->GetDroppedDown();
        focusedInDialog = combo->Focused();
        EXPECT_EQ(sender, combo);
      };
    Other()->SetFocus();
    Pump();
    const std::string action = c.action;
    TkfComboButton* b = combo->GetButton();
    if (action == "button") {
      ClickButton(combo);
    } else if (action == "press") {
      const TPoint p = b->ClientToScreen(TPoint{b->GetWidth() / 2, b->GetHeight() / 2});
      InjectMouseMove(p.x, p.y);
      InjectMouseButton(TMouseButtonId::Left, true, p.x, p.y);
      Pump();
      EXPECT_EQ(dialogs, c.dialogs) << "at the press";
      InjectMouseButton(TMouseButtonId::Left, false, p.x + 200, p.y);
      Pump();
    } else if (action == "text") {
      Click(combo, 10, 10);
    } else {
      combo->SetFocus();
      Pump();
      const int modifier = action == "F4" ? 0 : VK_MENU;
      if (modifier) InjectKey(modifier, true);
      PressKey(action == "F4" ? VK_F4 : action == "AltDown" ? VK_DOWN : VK_UP);
      if (modifier) InjectKey(modifier, false);
      Pump();
    }
    EXPECT_EQ(dialogs, c.dialogs);
    if (dialogs) {
      EXPECT_TRUE(droppedInDialog);
      EXPECT_EQ(focusedInDialog, c.focused);
    }
    EXPECT_FALSE(combo->GetDroppedDown());
    EXPECT_EQ(combo->Focused(), c.focused);
    delete combo;
  }
}

TEST_F(KfComboTest, ListStyleRefusesTyping) {
  for (TkfDBLookupComboStyle style : {csDropDown, csDropDownList}) {
    SCOPED_TRACE(style == csDropDown ? "drop-down" : "list");
    TTestCombo* combo = BoundCombo();
    combo->SetStyle(style);
    combo->SetFocus();
    Pump();
    combo->SetSelStart(static_cast<int>(combo->GetText().size()));
    TypeText(u"er");
    PressKey(VK_BACK);
    Pump();
    EXPECT_EQ(combo->GetText(), style == csDropDown ? u"Kölne" : u"Köln");
    FData->Cancel();
    delete combo;
  }
}

TEST_F(KfComboTest, TheDialogWritesTheField) {
  TTestCombo* combo = BoundCombo();
  combo->OnCustomDlg = [&](TObject*) {
    EXPECT_EQ(FData->GetState(), dsEdit) << "dropping down puts the record into edit mode";
    combo->InitText(u"Düsseldorf");
  };
  ClickButton(combo);
  EXPECT_EQ(combo->GetText(), u"Düsseldorf");
  Other()->SetFocus();
  Pump();
  FData->Post();
  EXPECT_EQ(FData->FieldByName(u"CITY")->GetAsString(), u"Düsseldorf");

  // Without AutoEnableEdit the record stays as it is until the text changes.
  combo->SetAutoEnableEdit(false);
  combo->OnCustomDlg = [&](TObject*) { EXPECT_EQ(FData->GetState(), dsBrowse); };
  ClickButton(combo);
  EXPECT_EQ(FData->GetState(), dsBrowse);
}

TEST_F(KfComboTest, AFailingDialogStillClosesAndEnterEscapeClose) {
  TTestCombo* combo = NewCombo();
  combo->OnCustomDlg = [&](TObject*) { throw std::runtime_error("kaputt"); };
  EXPECT_THROW(combo->DropDown(), std::runtime_error);
  EXPECT_FALSE(combo->GetDroppedDown());

  // Enter and Escape while dropped down close it, accepting for Enter.
  struct Case {
    WORD key;
    bool modified;
  } cases[] = {{VK_RETURN, true}, {VK_ESCAPE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    combo->SetModified(false);
    combo->OnCustomDlg = [&](TObject*) {
      PressKey(c.key);
      Pump();
    };
    combo->SetFocus();
    Pump();
    combo->DropDown();
    EXPECT_EQ(combo->GetModified(), c.modified);
    EXPECT_TRUE(combo->Focused());
  }
}

// The combo on a table the sqlite3 client made: the dialog's choice comes
// out of the table as the client reads it.
TEST_F(KfComboTest, SQLiteTable) {
  orv::test::TTestDatabase db("sqlite");
  const String name = db.Table("PLACES");
  const auto table = ClientTable(db, name, "ID INTEGER PRIMARY KEY, CITY VARCHAR(30)", "1, 'Göttingen'");
  TTestCombo* combo = BoundCombo();
  EXPECT_EQ(combo->GetText(), u"Göttingen");
  combo->OnCustomDlg = [&](TObject*) { combo->InitText(u"Münster 🏰"); };
  combo->SetFocus();
  Pump();
  PressKey(VK_F4);
  Pump();
  Other()->SetFocus();
  Pump();
  table->Post();
  delete combo;
  FSource->SetDataSet(nullptr);
  table->Close();
  db.Database().Close();
  EXPECT_EQ(orv::test::RunClient(db, "SELECT CITY FROM " + StringToUtf8(name) + ";"), "Münster 🏰");
  db.Database().Open();
}

}  // namespace
