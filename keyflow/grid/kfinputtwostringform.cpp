// The two-value "Custom Filter" form of the grid's title menu.
#include "keyflow/grid/kfinputtwostringform.h"

#include <algorithm>

#include "keyflow/common/KFDateScan.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfdatetimepicker.h"
#include "keyflow/grid/kfinputstringform.h"
#include "platform/data/DBFields.h"
#include "platform/vcl/StdCtrls.h"

// Asks the user for the two bounds of a filter. kfInputFilterRange fills the form with the smaller
// bound in the upper row and the larger in the lower one, puts pickers in place of both edits for
// a date field, and writes the texts back after OK. ValueControl1 and ValueControl2 pick the
// visible control of each row, and reading, checking and layout go through them. Button placement,
// type checks and picker setup come from the helpers shared with the one-value form.
ORV_COMPONENT_IMPL(TkfInputTwoStringForm, TForm)

using namespace kffilterinput;

namespace {

// The rows of the form: the prompt, then the two bounds.
constexpr int kPromptTop = 8;
constexpr int kFirstEditTop = 30;
constexpr int kSecondEditTop = 58;
constexpr int kEditLeft = 76;
constexpr int kEditWidth = 193;
constexpr int kEditHeight = 21;
// A label sits this far below its edit's top, so that their texts line up.
constexpr int kLabelDrop = 4;

// The settings may lack a caption; an empty one gives way to the English word.
String TextOr(const String& text, const char16_t* fallback) { return text.empty() ? String(fallback) : text; }

}  // namespace

TkfInputTwoStringForm::TkfInputTwoStringForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(u"Custom Filter");
  SetClientWidth(278);
  SetClientHeight(119);
  GetFont()->SetName(u"Tahoma");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);

  // l is a reference to the member pointer, so one call both creates the label and stores it in
  // the form.
  auto label = [this](TLabel*& l, const char16_t* name, int top) {
    l = CreateComponent<TLabel>(this);
    l->SetName(name);
    l->SetParent(this);
    l->SetBounds(8, top, 60, 13);
  };
  label(FieldLabel, u"FieldLabel", kPromptTop);
  label(FilterLabel, u"FilterLabel", kFirstEditTop + kLabelDrop);
  label(FilterLabel2, u"FilterLabel2", kSecondEditTop + kLabelDrop);
  auto edit = [this](TkfDBEdit*& e, const char16_t* name, int top, int tabOrder) {
    e = CreateComponent<TkfDBEdit>(this);
    e->SetName(name);
    e->SetParent(this);
    e->SetBounds(kEditLeft, top, kEditWidth, kEditHeight);
    e->SetTabOrder(tabOrder);
  };
  edit(filtervalue, u"filtervalue", kFirstEditTop, 0);
  edit(filterValue2, u"filterValue2", kSecondEditTop, 1);
  auto picker = [this](TkfDBDateTimePicker*& p, const char16_t* name, int top) {
    p = CreateComponent<TkfDBDateTimePicker>(this);
    p->SetName(name);
    p->SetParent(this);
    p->SetBounds(kEditLeft, top, kEditWidth, kEditHeight);
    p->SetEpoch(1950);
    p->SetVisible(false);
  };
  // The pickers lie over the edits and stay hidden until kfInputFilterRange finds a date field.
  picker(FilterDateEdit, u"FilterDateEdit", kFirstEditTop);
  picker(FilterDateEdit2, u"FilterDateEdit2", kSecondEditTop);

  OKBtn = CreateIntlDialogButton(this, kfbkOK);
  OKBtn->SetTabOrder(2);
  OKBtn->OnClick = [this](TObject*) { OKBtnpressed = true; };
  CancelBtn = CreateIntlDialogButton(this, kfbkCancel);
  CancelBtn->SetTabOrder(3);

  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  OnResize = [this](TObject* Sender) { FormResize(Sender); };
}

TWinControl* TkfInputTwoStringForm::ValueControl1() const {
  if (FilterDateEdit->GetVisible()) return FilterDateEdit;
  return filtervalue;
}

TWinControl* TkfInputTwoStringForm::ValueControl2() const {
  if (FilterDateEdit2->GetVisible()) return FilterDateEdit2;
  return filterValue2;
}

void TkfInputTwoStringForm::FormShow(TObject*) {
  ShowFilterForm(this, ValueControl1(), [this] { FormResize(this); });
}

void TkfInputTwoStringForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (GetModalResult() != mrOk) return;
  // The second bound is checked once the first has passed, so the user gets one error message at a
  // time.
  CanClose = TextSuitsField(Field, TextOf(ValueControl1())) && TextSuitsField(Field, TextOf(ValueControl2()));
}

void TkfInputTwoStringForm::FormResize(TObject*) {
  if (!OKBtn || !CancelBtn) return;
  // Both bounds line up right of the wider of their labels.
  const int left = std::max(FilterLabel->GetLeft() + FilterLabel->GetWidth(),
                            FilterLabel2->GetLeft() + FilterLabel2->GetWidth()) +
                   kLabelGap;
  ValueControl1()->SetLeft(left);
  ValueControl2()->SetLeft(left);
  // A long prompt can widen the form. With the bounds at 76 and a prompt 300 wide at 8, the larger
  // of 269 and 308 counts and the client width becomes 314.
  SetClientWidth(std::max(left + filtervalue->GetWidth(), FieldLabel->GetLeft() + FieldLabel->GetWidth()) +
                 kRightMargin);
  TWinControl* last = ValueControl2();
  PlaceFilterButtons(this, OKBtn, CancelBtn, last->GetTop() + last->GetHeight() + kButtonTop);
}

// Mind the order of the arguments: Largest comes before Smallest, while the first row of the form
// holds Smallest.
bool kfInputFilterRange(TComponent* AOwner, TField* Field, const String& Prompt, String& Largest, String& Smallest) {
  auto* form = CreateComponent<TkfInputTwoStringForm>(AOwner);
  struct FreeForm {
    TkfInputTwoStringForm* form;
    ~FreeForm() { form->Free(); }
  } freeForm{form};
  form->Field = Field;
  form->FieldLabel->SetCaption(Prompt);
  form->filtervalue->SetText(Smallest);
  form->filterValue2->SetText(Largest);
  const TkfIntl* intl = kfGlobalIntl();
  // t stays null without global settings, and the built-in captions are then used.
  const TkfGridTitleMenuIntl* t = intl ? intl->GetGridTitleMenu() : nullptr;
  form->FilterLabel->SetCaption(TextOr(t ? t->BetweenDialogSmallestCaption : String(), u"Smallest"));
  form->FilterLabel2->SetCaption(TextOr(t ? t->BetweenDialogLargestCaption : String(), u"Largest"));
  if (UsePicker(Field)) {
    form->FilterLabel->SetCaption(TextOr(t ? t->BetweenDialogOldestCaption : String(), u"Oldest"));
    form->FilterLabel2->SetCaption(TextOr(t ? t->BetweenDialogNewestCaption : String(), u"Newest"));
    const std::pair<TkfDBEdit*, TkfDBDateTimePicker*> pairs[] = {{form->filtervalue, form->FilterDateEdit},
                                                                 {form->filterValue2, form->FilterDateEdit2}};
    for (const auto& [edit, picker] : pairs) {
      picker->SetBoundsRect(edit->GetBoundsRect());
      edit->SetVisible(false);
      picker->SetVisible(true);
      // The empty text sets just the picker's data type and leaves its value alone.
      PutInPicker(picker, Field, String(), false);
    }
    if (!Smallest.empty()) {
      // Both bounds are read the way the smaller one reads: with or without a time.
      const bool withTime = IsValidDateTimeText(Smallest);
      // If Smallest carries a time, a Largest without one can still be shown, as PutInPicker falls
      // back to reading a date alone.
      PutInPicker(form->FilterDateEdit, Field, Smallest, withTime);
      PutInPicker(form->FilterDateEdit2, Field, Largest, withTime);
    }
  }
  // On Cancel both arguments keep the values they came with.
  if (form->ShowModal() != mrOk) return false;
  Smallest = TextOf(form->ValueControl1());
  Largest = TextOf(form->ValueControl2());
  return true;
}
