/*
 * Runs a modal search over a data set and remembers what the user chose. The component finds its
 * data set through a data link. Execute builds the form, loads it with the stored settings, shows
 * it and copies the choices back however it closed. FindFirst and FindNext search straight away
 * with the remembered field and value, and open the form only while the value is empty. The form
 * reaches the component through DlgComponent, which Execute sets before showing it, and its two
 * search buttons use the same kfLocateRecord call as the component.
 */
#include "keyflow/edits/KflocateDialog.h"

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "platform/data/DB.h"
#include "platform/classes/ClassRegistry.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/WinUser.h"

// Found by class name, as the navigator's locate button does.
ORV_UNIT(KflocateDialog, UnitLevel::KeyflowEdits, 20, [] { RegisterClass(TkfLocateDialog::StaticClass()); },
         [] { UnRegisterClass(TkfLocateDialog::StaticClass()); });

ORV_ENUM_TYPEINFO(TkfLocateMatchType, u"mtExactMatch", u"mtPartialMatchStart", u"mtPartialMatchAny")
ORV_ENUM_TYPEINFO(TkfFieldSortType, u"fsSortByFieldNo", u"fsSortByFieldName")
ORV_ENUM_TYPEINFO(TkfDefaultButtonType, u"dbFindFirst", u"dbFindNext")
ORV_ENUM_TYPEINFO(TkfFieldSelection, u"fsAllFields", u"fsVisibleFields")
ORV_ENUM_TYPEINFO(TkfLocateDlgOption, u"ldoCaseSensitiveBelow", u"ldoCloseOnMatch", u"ldoPreserveSearchText")
ORV_SET_TYPEINFO(TkfLocateDlgOptions, TkfLocateDlgOption)

ORV_COMPONENT_IMPL_PUBLISHED(TkfLocateDialog, TkfCustomDialog) {
  // The defaults named here repeat the member initialisers in the class declaration. Change both
  // together, since a property equal to its default is normally left out of the stream and comes
  // back as whatever the constructor gives.
  p.Str("Caption", &TkfLocateDialog::GetCaption, &TkfLocateDialog::SetCaption)
      .StoredUnless(u"Locate Field Value")
      .Str("SearchField", &TkfLocateDialog::GetSearchField, &TkfLocateDialog::SetSearchField)
      .Object("DataSource", &TkfLocateDialog::GetDataSource, &TkfLocateDialog::SetDataSource)
      .Bool("CaseSensitive", &TkfLocateDialog::GetCaseSensitive, &TkfLocateDialog::SetCaseSensitive, false)
      .Bool("ShowMessages", &TkfLocateDialog::GetShowMessages, &TkfLocateDialog::SetShowMessages, true)
      .Bool("UseLocateMethod", &TkfLocateDialog::GetUseLocateMethod, &TkfLocateDialog::SetUseLocateMethod, false)
      .Enum("MatchType", &TkfLocateDialog::GetMatchType, &TkfLocateDialog::SetMatchType, mtPartialMatchStart)
      .Enum("SortFields", &TkfLocateDialog::GetSortFields, &TkfLocateDialog::SetSortFields, fsSortByFieldName)
      .Enum("DefaultButton", &TkfLocateDialog::GetDefaultButton, &TkfLocateDialog::SetDefaultButton, dbFindNext)
      .Enum("FieldSelection", &TkfLocateDialog::GetFieldSelection, &TkfLocateDialog::SetFieldSelection, fsAllFields)
      .Set("Options", &TkfLocateDialog::GetOptions, &TkfLocateDialog::SetOptions, TkfLocateDlgOptions{ldoCloseOnMatch})
      .Event("OnInitDialog", &TkfLocateDialog::OnInitDialog)
      .Event("OnSelectField", &TkfLocateDialog::OnSelectField);
}
ORV_CLASS_IMPL(TkfLocateDlg, TForm)

namespace {

constexpr int kDesignPPI = 96;
constexpr int kCancelWidth = 72;
constexpr int kCancelHeight = 27;
constexpr int kCancelTabOrder = 5;

// Multiplies before dividing so that the integer division loses less: at 120 pixels per inch a
// width of 72 gives 8640 / 96 = 90. Without a Screen the value comes back unchanged.
int Scaled(int value) {
  const int ppi = Screen ? Screen->GetPixelsPerInch() : kDesignPPI;
  return ppi * value / kDesignPPI;
}

// A field's entry in the form's list: its display label, "~" shown as a blank.
String FieldEntry(const TField* field) { return kfReplaceChar(field->GetDisplayLabel(), u'~', u' '); }

// Binary fields are refused under either selection, as they hold no text to compare; the
// visibility test applies to the remaining types only.
bool Listed(const TField* field, TkfFieldSelection selection) {
  switch (field->GetDataType()) {
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes:
      return false;
    default:
      return selection == fsAllFields || field->GetVisible();
  }
}

// The field whose entry is `text`: fields neither calculated nor looked up first, then those.
TField* FieldOfEntry(TDataSet* dataSet, const String& text) {
  // An empty text means nothing is picked in the combo, so it must not match a field whose label
  // happens to be empty.
  if (!dataSet || text.empty()) return nullptr;
  // Two fields may share a label, and the combo text cannot tell them apart. With a lookup field
  // "Customer" at index 0 and a data field "Customer" at index 3, the first pass skips index 0 and
  // returns the data field.
  for (const bool derived : {false, true})
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
      TField* field = dataSet->Fields()[i];
      // Compares through FieldEntry, the same conversion that filled the list; comparing raw
      // labels would miss "Last~Name", which is listed as "Last Name".
      if ((field->GetCalculated() || field->GetLookup()) == derived && FieldEntry(field) == text) return field;
    }
  return nullptr;
}

// Gives nullptr when no texts are installed, in which case DoShow leaves the captions and hints
// set by the constructor in place.
const TkfLocateDialogIntl* Texts() {
  const TkfIntl* intl = kfGlobalIntl();
  return intl ? intl->GetLocateDialog() : nullptr;
}

// The member pointer selects which message to read, so one null check on the way there serves all
// messages; the fallback is used when either object is absent.
String UserMessage(String TkfUserMessagesIntl::*text, const char16_t* fallback) {
  const TkfIntl* intl = kfGlobalIntl();
  return intl && intl->GetUserMessages() ? intl->GetUserMessages()->*text : String(fallback);
}

// Gives nullptr alike for a missing source, a missing data set and a closed one, so callers need a
// single test.
TDataSet* ActiveDataSetOf(TDataLink* link) {
  TDataSource* source = link->GetDataSource();
  TDataSet* dataSet = source ? source->GetDataSet() : nullptr;
  return dataSet && dataSet->GetActive() ? dataSet : nullptr;
}

}  // namespace

// ---- TkfLocateDialog

TkfLocateDialog::TkfLocateDialog(TComponent* owner)
    : TkfCustomDialog(owner), FDataLink(std::make_unique<TDataLink>()) {}

// Defined here, where TDataLink is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
TkfLocateDialog::~TkfLocateDialog() = default;

TDataSource* TkfLocateDialog::GetDataSource() const { return FDataLink->GetDataSource(); }
void TkfLocateDialog::SetDataSource(TDataSource* value) { FDataLink->SetDataSource(value); }

// Unlike ActiveDataSetOf, this also returns a data set that is closed.
TDataSet* TkfLocateDialog::GetPrimaryDataSet() {
  TDataSource* source = GetDataSource();
  return source ? source->GetDataSet() : nullptr;
}

// Called at the end of the form's DoShow, after Form has been set, so the handler receives the
// form that is being shown.
void TkfLocateDialog::DoInitDialog() {
  if (OnInitDialog) OnInitDialog(Form);
}

// Returns true only for mrOk. FindClick sets that result only under ldoCloseOnMatch, so without
// this option a successful search does not by itself make Execute return true.
bool TkfLocateDialog::Execute() {
  auto* form = new TkfLocateDlg(Application);
  // The unique_ptr frees the form on every way out, including the early return and an exception,
  // although Application is its owner as a component.
  std::unique_ptr<TkfLocateDlg> owned(form);
  TDataSet* dataSet = ActiveDataSetOf(FDataLink.get());
  if (!dataSet) {
    MessageDlg(u"DataSource does not reference an active DataSet", mtError, TMsgDlgButtons{mbOK});
    return false;
  }
  // Must come before ShowModal: DoShow, FindClick, FieldChange and DefaultButton read the options
  // through this pointer and fall back to fixed behaviour while it is null.
  form->DlgComponent = this;
  TComboBox* combo = form->FieldNameComboBox;
  combo->GetItems()->Clear();
  // The form's constructor made the list sorted. Sorting is switched off before the entries are
  // added, so they stay in the data set's field order.
  if (FSortFields == fsSortByFieldNo) combo->SetSorted(false);
  form->NextButton->SetDefault(FDefaultButton == dbFindNext);
  form->FirstButton->SetDefault(FDefaultButton != dbFindNext);
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    TField* field = dataSet->Fields()[i];
    if (Listed(field, FFieldSelection)) combo->GetItems()->Add(FieldEntry(field));
  }
  TField* searchField = FDataField.empty() ? nullptr : dataSet->FindField(FDataField);
  // The remembered value is offered again only if its field still exists in this data set; an
  // empty or unknown field name starts with a blank value.
  if (searchField) {
    form->SearchValue->SetText(FFieldValue);
    // IndexOf gives -1 for a field that Listed left out, such as a hidden one under
    // fsVisibleFields, and the combo then starts with nothing selected.
    combo->SetItemIndex(combo->GetItems()->IndexOf(FieldEntry(searchField)));
  } else {
    form->SearchValue->SetText(String());
  }
  form->DataSet = dataSet;
  form->CaseSensitiveCheckBox->SetChecked(FCaseSensitive);
  form->SetSelectedMatchType(FMatchType);
  form->SetCaption(FCaption);

  bool result = false;
  try {
    result = form->ShowModal() == mrOk;
  } catch (...) {
    // DoShow stored the form in this pointer, and the form is destroyed as the exception leaves.
    // Clearing it first keeps application code from finding a dead form.
    Form = nullptr;
    throw;
  }
  Form = nullptr;
  // What the user chose is kept, whichever way the form closed.
  FMatchType = form->SelectedMatchType();
  // A greyed check box counts as checked here, just as it does in FindClick.
  FCaseSensitive = form->CaseSensitiveCheckBox->GetState() != cbUnchecked;
  FFieldValue = form->SearchValue->GetText();
  // With no field picked, the previous field name is kept rather than emptied.
  if (TField* field = form->SelectedField()) FDataField = field->GetFieldName();
  return result;
}

// With a value at hand this searches without showing the form; otherwise it hands over to Execute
// and returns its result.
bool TkfLocateDialog::Find(bool fromBeginning) {
  TDataSet* dataSet = ActiveDataSetOf(FDataLink.get());
  if (!dataSet) {
    MessageDlg(u"DataSource does not refer to an active table!", mtWarning, TMsgDlgButtons{mbOK});
    return false;
  }
  if (FFieldValue.empty()) {
    // The setting is stored in the component, so it outlasts this call: a later plain Execute
    // opens with the same default button.
    FDefaultButton = fromBeginning ? dbFindFirst : dbFindNext;
    return Execute();
  }
  const bool found =
      kfLocateRecord(fromBeginning, dataSet, FDataField, FFieldValue, FMatchType, FCaseSensitive, FUseLocateMethod);
  // ShowMessages governs only searches run from the component. The form's own buttons report a
  // miss whatever it says.
  if (!found && FShowMessages)
    MessageDlg(UserMessage(&TkfUserMessagesIntl::LocateNoMoreMatches, u"No more matches found"), mtInformation,
               TMsgDlgButtons{mbOK});
  return found;
}

bool TkfLocateDialog::FindFirst() { return Find(true); }
bool TkfLocateDialog::FindNext() { return Find(false); }

// ---- TkfLocateDlg

TkfLocateDlg::TkfLocateDlg(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetCaption(u"Locate Value");
  GetFont()->SetName(u"MS Sans Serif");
  GetFont()->SetSize(8);
  GetFont()->SetStyle(TFontStyles{fsBold});
  // The groups and buttons are stacked to fit this area: the value group ends at 4 + 45 = 49, the
  // search group runs from 52 to 153, the fields group from 156 to 205, and the buttons from 209
  // to 236 of 238.
  SetClientWidth(212);
  SetClientHeight(238);

  auto group = [this](const char16_t* caption, int left, int top, int width, int height, int tabOrder) {
    // The form is the owner and frees the control; the parent set next only decides where it is
    // shown.
    auto* g = CreateComponent<TGroupBox>(this);
    g->SetParent(this);
    g->SetBounds(left, top, width, height);
    g->SetCaption(caption);
    g->SetTabOrder(static_cast<TTabOrder>(tabOrder));
    return g;
  };
  auto hinted = [](TControl* control, const char16_t* hint) {
    control->SetHint(hint);
    control->SetShowHint(true);
  };
  FieldValueGroup = group(u"Field &Value", 4, 4, 201, 45, 0);
  SearchValue = CreateComponent<TEdit>(this);
  SearchValue->SetParent(FieldValueGroup);
  SearchValue->SetBounds(12, 17, 181, 20);
  SearchValue->SetText(u"SearchValue");
  hinted(SearchValue, u"Enter field's search value");

  SearchTypeGroup = group(u"&Search Type", 4, 52, 201, 101, 1);
  CaseSensitiveCheckBox = CreateComponent<TCheckBox>(this);
  CaseSensitiveCheckBox->SetParent(SearchTypeGroup);
  CaseSensitiveCheckBox->SetBounds(12, 16, 181, 21);
  CaseSensitiveCheckBox->SetCaption(u"&Case-sensitive");
  hinted(CaseSensitiveCheckBox, u"Searching is case-sensitive");
  // Two pixels high with a lowered bevel, the panel serves as a dividing line between the check
  // box and the radio buttons.
  Panel1 = CreateComponent<TPanel>(this);
  Panel1->SetParent(SearchTypeGroup);
  Panel1->SetBounds(1, 38, 200, 2);
  Panel1->SetBevelOuter(bvLowered);
  Panel1->SetCaption(String());
  auto radio = [this, &hinted](const char16_t* caption, int top, int width, const char16_t* hint) {
    auto* r = CreateComponent<TRadioButton>(this);
    // The three buttons share one parent, which makes them a single group: checking one unchecks
    // the others.
    r->SetParent(SearchTypeGroup);
    r->SetBounds(12, top, width, 17);
    r->SetCaption(caption);
    hinted(r, hint);
    return r;
  };
  ExactMatchBtn = radio(u"&Exact Match", 44, 181, u"Match occurs only if there is an exact match");
  PartialMatchStartBtn =
      radio(u"&Partial Match at Beginning", 62, 185, u"Match occurs if the start of the field's value matches");
  PartialMatchAnyBtn = radio(u"Partial Match &Anywhere", 80, 185, u"Match occurs if any part of the field matches");
  PartialMatchStartBtn->SetChecked(true);

  FieldsGroup = group(u"&Fields", 4, 156, 201, 49, 2);
  FieldNameComboBox = CreateComponent<TComboBox>(this);
  FieldNameComboBox->SetParent(FieldsGroup);
  // A list-only combo cannot hold typed text, so its text is either an entry or empty, which is
  // what SelectedField relies on.
  FieldNameComboBox->SetStyle(csDropDownList);
  FieldNameComboBox->SetSorted(true);
  FieldNameComboBox->SetBounds(12, 20, 181, 21);
  hinted(FieldNameComboBox, u"Select the field to search on");

  auto button = [this, &hinted](const char16_t* caption, int left, int tabOrder, const char16_t* hint) {
    auto* b = CreateComponent<TButton>(this);
    b->SetParent(this);
    b->SetBounds(left, 209, 57, 27);
    b->SetCaption(caption);
    b->SetTabOrder(static_cast<TTabOrder>(tabOrder));
    hinted(b, hint);
    return b;
  };
  FirstButton = button(u"Fi&rst", 4, 3, u"Find first match");
  NextButton = button(u"&Next", 60, 4, u"Find next match from current record");
  NextButton->SetDefault(true);

  CancelBtn = CreateIntlDialogButton(this, kfbkCancel);
  CancelBtn->SetTabOrder(kCancelTabOrder);
  CancelBtn->SetWidth(Scaled(kCancelWidth));
  CancelBtn->SetHeight(Scaled(kCancelHeight));
  CancelBtn->SetTop(NextButton->GetTop());
  // Aligned to the right edge of the fields group, so the width has to be set first. At 96 pixels
  // per inch this gives 4 + 201 - 1 - 72 = 132, clear of the next button, which ends at 60 + 57 =
  // 117.
  CancelBtn->SetLeft(FieldsGroup->GetLeft() + FieldsGroup->GetWidth() - 1 - CancelBtn->GetWidth());
  CancelBtn->SetVisible(true);

  FirstButton->OnClick = [this](TObject*) { FindClick(true); };
  NextButton->OnClick = [this](TObject*) { FindClick(false); };
  FieldNameComboBox->OnChange = [this](TObject*) { FieldChange(); };
  // Enter in the combo picks its entry rather than pressing a button.
  FieldNameComboBox->OnEnter = [this](TObject*) {
    FirstButton->SetDefault(false);
    NextButton->SetDefault(false);
  };
  // Entering the combo cleared both defaults, so the one to restore is asked of the component
  // again.
  FieldNameComboBox->OnExit = [this](TObject*) { DefaultButton()->SetDefault(true); };
  // Enter in the open list takes its entry, closes it and goes on to the value.
  FieldNameComboBox->OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    // Worked out afresh for every key, so only an Enter pressed last, while the list is open, is
    // still remembered when the list closes.
    FEnterInList = key == VK_RETURN && FieldNameComboBox->GetDroppedDown();
  };
  FieldNameComboBox->OnCloseUp = [this](TObject*) {
    // A list closed by the mouse or by Escape leaves the focus where it is. The flag is reset
    // before the focus moves, so it cannot act on a later closing.
    if (!FEnterInList) return;
    FEnterInList = false;
    if (SearchValue->CanFocus()) SearchValue->SetFocus();
  };
  SetActiveControl(FieldNameComboBox);
}

TButton* TkfLocateDlg::DefaultButton() const {
  return DlgComponent && DlgComponent->GetDefaultButton() == dbFindFirst ? FirstButton : NextButton;
}

TkfLocateMatchType TkfLocateDlg::SelectedMatchType() const {
  if (ExactMatchBtn->GetChecked()) return mtExactMatch;
  if (PartialMatchAnyBtn->GetChecked()) return mtPartialMatchAny;
  return mtPartialMatchStart;
}

// Any value other than the exact and anywhere kinds selects the match at the beginning, mirroring
// the fallback in SelectedMatchType.
void TkfLocateDlg::SetSelectedMatchType(TkfLocateMatchType value) {
  (value == mtExactMatch ? ExactMatchBtn : value == mtPartialMatchAny ? PartialMatchAnyBtn : PartialMatchStartBtn)
      ->SetChecked(true);
}

// Goes by the text and not by the item index, because sorting and the fields left out by Listed
// make list positions differ from field positions.
TField* TkfLocateDlg::SelectedField() const { return FieldOfEntry(DataSet, FieldNameComboBox->GetText()); }

// Texts, glyph and layout are settled before the inherited call, and the init event comes last, so
// its handler sees the finished form and has the final word on it.
void TkfLocateDlg::DoShow() {
  if (const TkfIntl* intl = kfGlobalIntl()) GetFont()->SetStyle(intl->DialogFontStyle);
  if (const TkfLocateDialogIntl* t = Texts()) {
    FieldValueGroup->SetCaption(t->FieldValueLabel);
    SearchTypeGroup->SetCaption(t->SearchTypeLabel);
    CaseSensitiveCheckBox->SetCaption(t->CaseSensitiveLabel);
    ExactMatchBtn->SetCaption(t->MatchExactLabel);
    PartialMatchStartBtn->SetCaption(t->MatchStartLabel);
    PartialMatchAnyBtn->SetCaption(t->MatchAnyLabel);
    FieldsGroup->SetCaption(t->FieldsLabel);
    FirstButton->SetCaption(t->BtnFirst);
    NextButton->SetCaption(t->BtnNext);
    const bool closeOnMatch = DlgComponent && DlgComponent->GetOptions().Contains(ldoCloseOnMatch);
    // Under ldoCloseOnMatch leaving by this button means giving up the search; otherwise the form
    // stays open after a match and the button merely closes it.
    kfSetStrPropByName(CancelBtn, u"Caption", closeOnMatch ? t->BtnCancel : t->BtnClose);
    SearchValue->SetHint(t->FieldValueHint);
    CaseSensitiveCheckBox->SetHint(t->CaseSensitiveHint);
    ExactMatchBtn->SetHint(t->MatchExactHint);
    PartialMatchStartBtn->SetHint(t->MatchStartHint);
    PartialMatchAnyBtn->SetHint(t->MatchAnyHint);
    FirstButton->SetHint(t->BtnFirstHint);
    NextButton->SetHint(t->BtnNextHint);
    FieldNameComboBox->SetHint(t->FieldNameHint);
  }
  if (DlgComponent) {
    // A close button shows no cancel glyph.
    if (!DlgComponent->GetOptions().Contains(ldoCloseOnMatch))
      if (auto* glyphButton = dynamic_cast<TBitBtn*>(CancelBtn)) {
        glyphButton->SetGlyph(nullptr);
        glyphButton->SetMargin(-1);
      }
    DlgComponent->Form = this;
    if (DlgComponent->GetOptions().Contains(ldoCaseSensitiveBelow)) {
      // Swaps the two halves of the group. The radio buttons each move up by 28, the last ending
      // at 52 + 17 = 69; the line follows at 72, and the check box ends at 75 + 21 = 96 within the
      // group's height of 101.
      ExactMatchBtn->SetTop(16);
      PartialMatchStartBtn->SetTop(34);
      PartialMatchAnyBtn->SetTop(52);
      Panel1->SetTop(72);
      CaseSensitiveCheckBox->SetTop(75);
    }
  }
  TForm::DoShow();
  if (DlgComponent) DlgComponent->DoInitDialog();
}

void TkfLocateDlg::FindClick(bool fromBeginning) {
  TField* field = SelectedField();
  // With no field picked, a click does nothing and shows no message.
  if (!field || !DataSet) return;
  // Works from the controls as they stand now; the component's stored settings change only when
  // Execute copies them back after the form has closed.
  const bool found = kfLocateRecord(fromBeginning, DataSet, field->GetFieldName(), SearchValue->GetText(),
                                    SelectedMatchType(), CaseSensitiveCheckBox->GetState() != cbUnchecked,
                                    DlgComponent && DlgComponent->GetUseLocateMethod());
  if (!found) {
    MessageDlg(fromBeginning ? UserMessage(&TkfUserMessagesIntl::LocateNoMatches, u"No matches found")
                             : UserMessage(&TkfUserMessagesIntl::LocateNoMoreMatches, u"No more matches found"),
               mtInformation, TMsgDlgButtons{mbOK});
    return;
  }
  // Setting the modal result ends ShowModal. Without the option the form stays open, so the next
  // button can be pressed again to step from match to match.
  if (DlgComponent && DlgComponent->GetOptions().Contains(ldoCloseOnMatch)) SetModalResult(mrOk);
}

void TkfLocateDlg::FieldChange() {
  // The old value belonged to the previous field, so it is dropped unless the option asks to keep
  // it.
  if (!(DlgComponent && DlgComponent->GetOptions().Contains(ldoPreserveSearchText))) SearchValue->SetText(String());
  // While the list is open, moving through its entries must not take the focus away; OnCloseUp
  // moves it once Enter closes the list.
  if (!FieldNameComboBox->GetDroppedDown() && SearchValue->CanFocus()) SearchValue->SetFocus();
  // The handler gets the entry as shown in the list, which is the display label and not
  // necessarily the field name.
  if (DlgComponent && DlgComponent->OnSelectField) DlgComponent->OnSelectField(this, FieldNameComboBox->GetText());
}
