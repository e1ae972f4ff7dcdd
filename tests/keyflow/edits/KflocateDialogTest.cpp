// The locate dialog on the headless display, worked by injected keys and
// clicks: the form the component fills (fields listed, its settings, the
// Cancel button's place and texts), the First and Next buttons with their
// messages, the field list's change and default button, what the component
// reads back, and FindFirst/FindNext without a form.
#include "keyflow/edits/KflocateDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "platform/data/DB.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"

namespace {

TPoint Center(TControl* c) { return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }
void ClickOn(TControl* c) {
  const TPoint p = Center(c);
  MouseClick(p.x, p.y);
}

class LocateDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) InjectKey(key, false);
    SetModalAnswerer([this](const TModalRequest& r) {
      Messages.push_back(r.Text);
      return IDOK;
    });
    Table = std::make_unique<TMemoryDataSet>(nullptr);
    Table->FieldDefs().Add(u"ID", ftInteger);
    Table->FieldDefs().Add(u"NAME", ftString, 30);
    Table->FieldDefs().Add(u"NOTE", ftMemo);
    Table->FieldDefs().Add(u"PIC", ftGraphic);
    Table->FieldDefs().Add(u"RAW", ftBytes, 4);
    Table->FieldDefs().Add(u"CODE", ftString, 5);
    Table->Open();
    Table->FieldByName(u"ID")->SetDisplayLabel(u"Kunden~Nr");
    Table->FieldByName(u"CODE")->SetVisible(false);
    const char16_t* names[] = {u"Meier", u"Weber", u"Adler", u"Weberin", u"Schulz"};
    int id = 0;
    for (const char16_t* name : names) {
      Table->Append();
      Table->FieldByName(u"ID")->SetAsInteger(++id);
      Table->FieldByName(u"NAME")->SetAsString(name);
      Table->FieldByName(u"NOTE")->SetAsString(u"Notiz " + String(name));
      Table->Post();
    }
    Table->First();
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Table.get());
    Dialog = std::make_unique<TkfLocateDialog>(nullptr);
    Dialog->SetDataSource(Source.get());
  }
  void TearDown() override {
    Dialog.reset();
    SetModalAnswerer(nullptr);
    ProcessMessages();
  }

  int Id() const { return Table->FieldByName(u"ID")->GetAsInteger(); }

  // Runs the dialog; `act` runs once the form is shown, in its modal loop,
  // which then takes the input `act` injects.
  bool Run(const std::function<void(TkfLocateDlg*)>& act) {
    Arm(act);
    const bool result = Dialog->Execute();
    Dialog->OnInitDialog = nullptr;
    return result;
  }
  void Arm(const std::function<void(TkfLocateDlg*)>& act) {
    Dialog->OnInitDialog = [&act](TkfLocateDlg* form) {
      auto previous = form->GetWindowProc();
      form->SetWindowProc([form, previous, &act](TMessage& m) {
        if (m.Msg == kAct) act(form);
        previous(m);
      });
      PostMessage(form->GetHandle(), kAct, 0, 0);
    };
  }
  static constexpr UINT kAct = WM_USER + 17;

  std::vector<String> Messages;
  std::unique_ptr<TMemoryDataSet> Table;
  std::unique_ptr<TDataSource> Source;
  std::unique_ptr<TkfLocateDialog> Dialog;
};

std::vector<String> Entries(TComboBox* combo) {
  std::vector<String> entries;
  for (int i = 0; i < combo->GetItems()->GetCount(); ++i) entries.push_back(combo->GetItems()->Get(i));
  return entries;
}

TEST_F(LocateDialog, TheFormShowsTheFieldsAndTheComponentsSettings) {
  Dialog->SetSearchField(u"NAME");
  Dialog->SetFieldValue(u"web");
  Dialog->SetCaseSensitive(true);
  Dialog->SetMatchType(mtPartialMatchAny);
  Dialog->SetCaption(u"Suchen");
  bool shown = false;
  EXPECT_FALSE(Run([&](TkfLocateDlg* form) {
    shown = true;
    EXPECT_EQ(Dialog->Form, form);
    EXPECT_EQ(form->DlgComponent, Dialog.get());
    EXPECT_EQ(form->DataSet, Table.get());
    EXPECT_EQ(form->GetCaption(), u"Suchen");
    // Memos are listed; graphics and bytes are not; labels show "~" as a blank; sorted by label.
    EXPECT_EQ(Entries(form->FieldNameComboBox),
              (std::vector<String>{u"CODE", u"Kunden Nr", u"NAME", u"NOTE"}));
    EXPECT_EQ(form->FieldNameComboBox->GetText(), u"NAME");
    EXPECT_EQ(form->SearchValue->GetText(), u"web");
    EXPECT_TRUE(form->CaseSensitiveCheckBox->GetChecked());
    EXPECT_TRUE(form->PartialMatchAnyBtn->GetChecked());
    EXPECT_FALSE(form->PartialMatchStartBtn->GetChecked());
    // While the field list has the focus no button is the default; after it, the Next button.
    EXPECT_EQ(form->GetActiveControl(), form->FieldNameComboBox);
    EXPECT_FALSE(form->NextButton->GetDefault());
    EXPECT_FALSE(form->FirstButton->GetDefault());
    form->SearchValue->SetFocus();
    EXPECT_TRUE(form->NextButton->GetDefault());
    EXPECT_FALSE(form->FirstButton->GetDefault());
    // The Cancel button: beside the buttons, its right edge one pixel inside the fields group's.
    ASSERT_NE(form->CancelBtn, nullptr);
    EXPECT_TRUE(form->CancelBtn->GetVisible());
    EXPECT_EQ(form->CancelBtn->GetTop(), form->NextButton->GetTop());
    EXPECT_EQ(form->CancelBtn->GetLeft() + form->CancelBtn->GetWidth(),
              form->FieldsGroup->GetLeft() + form->FieldsGroup->GetWidth() - 1);
    EXPECT_EQ(form->CancelBtn->GetWidth(), 72 * Screen->GetPixelsPerInch() / 96);
    EXPECT_EQ(form->CancelBtn->GetTabOrder(), 5);
    EXPECT_EQ(form->CancelBtn->GetText(), u"Cancel");
    EXPECT_EQ(form->FieldsGroup->GetText(), u"&Fields");
    EXPECT_EQ(form->ExactMatchBtn->GetHint(), u"Match occurs only if there is an exact match");
    EXPECT_EQ(form->CaseSensitiveCheckBox->GetTop(), 16);
    // The Cancel button closes the form.
    ClickOn(form->CancelBtn);
  }));
  EXPECT_TRUE(shown);
  EXPECT_EQ(Dialog->Form, nullptr);
  EXPECT_TRUE(Messages.empty());

  // By field number, visible fields only, First as the default; the case box below the match kinds.
  Dialog->SetSortFields(fsSortByFieldNo);
  Dialog->SetFieldSelection(fsVisibleFields);
  Dialog->SetDefaultButton(dbFindFirst);
  Dialog->SetOptions(TkfLocateDlgOptions{ldoCaseSensitiveBelow});
  Dialog->SetSearchField(u"NOPE");
  kfGlobalIntl()->GetLocateDialog()->BtnClose = u"Schließen";
  EXPECT_FALSE(Run([&](TkfLocateDlg* form) {
    EXPECT_EQ(Entries(form->FieldNameComboBox), (std::vector<String>{u"Kunden Nr", u"NAME", u"NOTE"}));
    EXPECT_EQ(form->SearchValue->GetText(), u"");
    form->SearchValue->SetFocus();
    EXPECT_TRUE(form->FirstButton->GetDefault());
    EXPECT_FALSE(form->NextButton->GetDefault());
    EXPECT_EQ(form->CancelBtn->GetText(), u"Schließen");
    if (auto* glyphButton = dynamic_cast<TBitBtn*>(form->CancelBtn)) {
      EXPECT_EQ(glyphButton->GetMargin(), -1);
    }
    EXPECT_EQ(form->ExactMatchBtn->GetTop(), 16);
    EXPECT_EQ(form->PartialMatchAnyBtn->GetTop(), 52);
    EXPECT_EQ(form->Panel1->GetTop(), 72);
    EXPECT_EQ(form->CaseSensitiveCheckBox->GetTop(), 75);
    PressKey(VK_ESCAPE);
  }));
  kfGlobalIntl()->GetLocateDialog()->BtnClose = u"Close";
}

TEST_F(LocateDialog, ATypedValueFoundByFirstClosesTheFormAndIsKept) {
  Dialog->SetSearchField(u"NAME");
  Dialog->SetMatchType(mtPartialMatchStart);
  EXPECT_TRUE(Run([&](TkfLocateDlg* form) {
    ClickOn(form->SearchValue);
    TypeText(u"Weber");
    ClickOn(form->ExactMatchBtn);
    ClickOn(form->FirstButton);
  }));
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(Dialog->GetFieldValue(), u"Weber");
  EXPECT_EQ(Dialog->GetMatchType(), mtExactMatch);
  EXPECT_EQ(Dialog->GetSearchField(), u"NAME");
  EXPECT_TRUE(Messages.empty());
}

TEST_F(LocateDialog, FirstAndNextTellWhenNothingMatches) {
  Dialog->SetOptions(TkfLocateDlgOptions{});
  Dialog->SetSearchField(u"NAME");
  Dialog->SetFieldValue(u"web");
  // Without closing on a match: First finds Weber, Next Weberin, Next nothing more; then First with a value none holds.
  EXPECT_FALSE(Run([&](TkfLocateDlg* form) {
    EXPECT_EQ(form->CancelBtn->GetText(), u"Close");
    ClickOn(form->FirstButton);
    ClickOn(form->NextButton);
    ClickOn(form->FieldValueGroup);  // two clicks on one spot would be a double click
    ClickOn(form->NextButton);
    ClickOn(form->SearchValue);
    TypeText(u"x");
    ClickOn(form->FirstButton);
    ClickOn(form->CancelBtn);
  }));
  EXPECT_EQ(Messages, (std::vector<String>{u"No more matches found", u"No matches found"}));
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(Dialog->GetFieldValue(), u"webx");
}

TEST_F(LocateDialog, ChoosingAFieldClearsTheValueAndTellsTheHandler) {
  Dialog->SetSearchField(u"ID");
  Dialog->SetFieldValue(u"3");
  std::vector<String> selected;
  Dialog->OnSelectField = [&](TkfLocateDlg*, const String& field) { selected.push_back(field); };
  bool nextDefaultInCombo = true, nextDefaultAfter = false;
  EXPECT_FALSE(Run([&](TkfLocateDlg* form) {
    // The list has the focus: Down picks the next entry.
    PressKey(VK_DOWN);
    form->FieldNameComboBox->OnSelect = [&, form](TObject*) { nextDefaultInCombo = form->NextButton->GetDefault(); };
    form->SearchValue->OnEnter = [&, form](TObject*) { nextDefaultAfter = form->NextButton->GetDefault(); };
    PressKey(VK_ESCAPE);
  }));
  EXPECT_EQ(selected, (std::vector<String>{u"NAME"}));
  EXPECT_EQ(Dialog->GetFieldValue(), u"");
  EXPECT_EQ(Dialog->GetSearchField(), u"NAME");
  EXPECT_FALSE(nextDefaultInCombo);
  EXPECT_TRUE(nextDefaultAfter);

  // With the search text kept, a change leaves the value as it is.
  Dialog->SetOptions(TkfLocateDlgOptions{ldoPreserveSearchText, ldoCloseOnMatch});
  Dialog->SetFieldValue(u"Notiz A");
  EXPECT_TRUE(Run([&](TkfLocateDlg* form) {
    PressKey(VK_DOWN);
    ClickOn(form->FirstButton);
  }));
  EXPECT_EQ(Dialog->GetSearchField(), u"NOTE");
  EXPECT_EQ(Id(), 3);
}

TEST_F(LocateDialog, EnterInTheOpenFieldListClosesItAndGoesToTheValue) {
  Dialog->SetSearchField(u"NAME");
  bool enteredWithListOpen = true, entered = false;
  bool closedWithOk = Run([&](TkfLocateDlg* form) {
    form->SearchValue->OnEnter = [&, form](TObject*) {
      entered = true;
      enteredWithListOpen = form->FieldNameComboBox->GetDroppedDown();
    };
    PressKey(VK_F4);
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    PressKey(VK_ESCAPE);
  });
  EXPECT_FALSE(closedWithOk);
  EXPECT_TRUE(entered);
  EXPECT_FALSE(enteredWithListOpen);
  EXPECT_EQ(Dialog->GetSearchField(), u"NOTE");
}

TEST_F(LocateDialog, FindFirstAndFindNextWithoutTheForm) {
  Dialog->SetSearchField(u"NAME");
  Dialog->SetFieldValue(u"WEB");
  EXPECT_TRUE(Dialog->FindFirst());
  EXPECT_EQ(Id(), 2);
  EXPECT_TRUE(Dialog->FindNext());
  EXPECT_EQ(Id(), 4);
  EXPECT_FALSE(Dialog->FindNext());
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(Messages, (std::vector<String>{u"No more matches found"}));
  EXPECT_FALSE(Dialog->FindPrior());
  Dialog->SetShowMessages(false);
  EXPECT_FALSE(Dialog->FindNext());
  EXPECT_EQ(Messages.size(), 1u);

  // With no value to look for, the form opens with the button of the search asked for.
  Dialog->SetFieldValue(String());
  bool firstDefault = false;
  const std::function<void(TkfLocateDlg*)> look = [&](TkfLocateDlg* form) {
    form->SearchValue->SetFocus();
    firstDefault = form->FirstButton->GetDefault();
    PressKey(VK_ESCAPE);
  };
  Arm(look);
  EXPECT_FALSE(Dialog->FindFirst());
  EXPECT_TRUE(firstDefault);
  EXPECT_EQ(Dialog->GetDefaultButton(), dbFindFirst);

  // No active dataset: the search warns, the form is not shown.
  Messages.clear();
  Table->Close();
  EXPECT_FALSE(Dialog->FindFirst());
  EXPECT_FALSE(Dialog->Execute());
  Dialog->SetDataSource(nullptr);
  EXPECT_FALSE(Dialog->FindNext());
  EXPECT_EQ(Messages, (std::vector<String>{u"DataSource does not refer to an active table!",
                                           u"DataSource does not reference an active DataSet",
                                           u"DataSource does not refer to an active table!"}));
  EXPECT_EQ(Dialog->GetPrimaryDataSet(), nullptr);
}

}  // namespace
