// The one-value "Custom Filter" form of the grid's title menu, and what it
// shares with the two-value form.
#include "keyflow/grid/kfinputstringform.h"

#include <algorithm>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/StdCtrls.h"

// Asks the user for one filter value. kfInputFilterValue fills a modal form, swaps the edit for a
// picker for a date field, and hands back the text after OK; closing with OK first tests the text
// against the field's type. Which of the two controls is visible decides, through ValueControl,
// where the text is read, checked and laid out. The helpers in kffilterinput take the form or its
// controls as arguments, as the two-value form uses them too.
ORV_COMPONENT_IMPL(TkfInputStringForm, TForm)

namespace kffilterinput {

// A time field, like a missing field, keeps the plain edit.
bool UsePicker(TField* field) {
  if (!field) return false;
  const TFieldType type = field->GetDataType();
  return type == ftDate || type == ftDateTime || type == ftTimeStamp;
}

void PutInPicker(TkfDBDateTimePicker* picker, TField* field, const String& value, bool asDateTime) {
  picker->SetUnboundDataType(field->GetDataType() == ftDate ? kfDTEdtDate : kfDTEdtDateTime);
  if (value.empty()) return;
  TDateTime d = 0;
  // A text that does not read as a date with time is tried as a date alone; one that reads as
  // neither leaves the picker as it was.
  if (asDateTime && TryStrToDateTime(value, d)) picker->SetDateTime(d);
  else if (TryStrToDate(value, d)) picker->SetDate(d);
}

String TextOf(TWinControl* control) {
  if (auto* edit = dynamic_cast<TCustomEdit*>(control)) return edit->GetText();
  return String();
}

bool TextSuitsField(TField* field, const String& text) {
  if (!field) return true;
  try {
    kfCheckTextForFieldType(field->GetDataType(), text);
    return true;
  } catch (const Exception& e) {
    // The conversion error ends here as a message and a false result, which FormCloseQuery uses to
    // keep the form open.
    if (Application) Application->ShowException(e);
    return false;
  }
}

void ShowFilterForm(TForm* form, TWinControl* aFirst, const std::function<void()>& aResize) {
  const TkfIntl* intl = kfGlobalIntl();
  if (intl && !intl->GetGridTitleMenu()->BetweenDialogCaption.empty())
    form->SetCaption(intl->GetGridTitleMenu()->BetweenDialogCaption);
  aResize();
  // The value is typed first; the form focuses it once it is on the screen.
  if (aFirst->CanFocus()) form->SetActiveControl(aFirst);
}

void PlaceFilterButtons(TForm* form, TButton* ok, TButton* cancel, int aTop) {
  ok->SetTop(aTop);
  cancel->SetTop(aTop);
  // Cancel is placed first because OK is measured from it. In a client width of 278 with buttons
  // 75 wide, Cancel starts at 195 and OK at 112.
  cancel->SetLeft(form->GetClientWidth() - cancel->GetWidth() - kButtonGap);
  ok->SetLeft(cancel->GetLeft() - ok->GetWidth() - kButtonGap);
  ok->SetVisible(true);
  cancel->SetVisible(true);
}
}  // namespace kffilterinput

using namespace kffilterinput;

TkfInputStringForm::TkfInputStringForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(u"Custom Filter");
  SetClientWidth(278);
  SetClientHeight(86);
  GetFont()->SetName(u"Tahoma");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);

  FilterLabel = CreateComponent<TLabel>(this);
  FilterLabel->SetName(u"FilterLabel");
  FilterLabel->SetParent(this);
  FilterLabel->SetBounds(8, 12, 60, 13);

  filtervalue = CreateComponent<TkfDBEdit>(this);
  filtervalue->SetName(u"filtervalue");
  filtervalue->SetParent(this);
  filtervalue->SetBounds(76, 8, 193, 21);
  filtervalue->SetTabOrder(0);

  FilterDateEdit = CreateComponent<TkfDBDateTimePicker>(this);
  FilterDateEdit->SetName(u"FilterDateEdit");
  FilterDateEdit->SetParent(this);
  FilterDateEdit->SetBounds(76, 8, 193, 21);
  FilterDateEdit->SetEpoch(1950);
  FilterDateEdit->SetVisible(false);

  OKBtn = CreateIntlDialogButton(this, kfbkOK);
  OKBtn->SetTabOrder(1);
  OKBtn->OnClick = [this](TObject*) { OKBtnpressed = true; };
  CancelBtn = CreateIntlDialogButton(this, kfbkCancel);
  CancelBtn->SetTabOrder(2);

  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnResize = [this](TObject* Sender) { FormResize(Sender); };
}

TWinControl* TkfInputStringForm::ValueControl() const {
  if (FilterDateEdit->GetVisible()) return FilterDateEdit;
  return filtervalue;
}

void TkfInputStringForm::FormShow(TObject*) { ShowFilterForm(this, ValueControl(), [this] { FormResize(this); }); }

void TkfInputStringForm::FormCloseQuery(TObject*, bool& CanClose) {
  // Cancel closes the form whatever the text is.
  if (GetModalResult() != mrOk) return;
  CanClose = TextSuitsField(Field, TextOf(ValueControl()));
}

void TkfInputStringForm::FormResize(TObject*) {
  if (!OKBtn || !CancelBtn) return;
  TWinControl* edit = ValueControl();
  edit->SetLeft(FilterLabel->GetLeft() + FilterLabel->GetWidth() + kLabelGap);
  // The width has to be set before the buttons are placed, as they are measured from the right
  // edge. With a label 60 wide at 8, the edit goes to 76 and the client width becomes 76 + 193 + 6
  // = 275.
  SetClientWidth(edit->GetLeft() + filtervalue->GetWidth() + kRightMargin);
  PlaceFilterButtons(this, OKBtn, CancelBtn, edit->GetTop() + edit->GetHeight() + kButtonTop);
}

bool kfInputFilterValue(TComponent* AOwner, TField* Field, const String& Prompt, String& Value) {
  auto* form = CreateComponent<TkfInputStringForm>(AOwner);
  // Frees the form on every way out, also when an exception passes.
  struct FreeForm {
    TkfInputStringForm* form;
    ~FreeForm() { form->Free(); }
  } freeForm{form};
  form->Field = Field;
  form->filtervalue->SetText(Value);
  form->FilterLabel->SetCaption(Prompt);
  if (UsePicker(Field)) {
    form->FilterDateEdit->SetBoundsRect(form->filtervalue->GetBoundsRect());
    // Hiding the edit and showing the picker makes ValueControl return the picker from here on.
    form->filtervalue->SetVisible(false);
    form->FilterDateEdit->SetVisible(true);
    PutInPicker(form->FilterDateEdit, Field, Value, IsValidDateTimeText(Value));
  }
  if (form->ShowModal() != mrOk) return false;
  Value = TextOf(form->ValueControl());
  return true;
}
