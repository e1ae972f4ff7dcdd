// "Custom Filter" with two values: the bounds of a "Between" filter of the
// grid's title menu, typed into edits or, for a date field, date pickers.
#pragma once
#include "platform/vcl/Forms.h"

class TButton;
class TField;
class TLabel;
class TWinControl;
class TkfDBEdit;
class TkfDBDateTimePicker;

class TkfInputTwoStringForm : public TForm {
  ORV_CLASS(TkfInputTwoStringForm, TForm)

 public:
  explicit TkfInputTwoStringForm(TComponent* AOwner);
  void FormShow(TObject* Sender);
  // OK keeps the form open while a bound does not suit the field.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormResize(TObject* Sender);
  // The controls the bounds are typed into: the pickers when they show, else the edits.
  TWinControl* ValueControl1() const;
  TWinControl* ValueControl2() const;

  TLabel* FieldLabel = nullptr;
  TLabel* FilterLabel = nullptr;
  TLabel* FilterLabel2 = nullptr;
  TkfDBEdit* filtervalue = nullptr;
  TkfDBEdit* filterValue2 = nullptr;
  TkfDBDateTimePicker* FilterDateEdit = nullptr;
  TkfDBDateTimePicker* FilterDateEdit2 = nullptr;
  TButton* OKBtn = nullptr;
  TButton* CancelBtn = nullptr;
  bool OKBtnpressed = false;
  TField* Field = nullptr;
};

// Asks the smallest and the largest value for Field under Prompt, starting
// from the values given; true (and both texts as typed) when the user confirmed.
bool kfInputFilterRange(TComponent* AOwner, TField* Field, const String& Prompt, String& Largest, String& Smallest);
