// "Custom Filter": the small form in which the grid's title menu asks one
// filter value, typed into an edit or, for a date field, a date picker.
#pragma once
#include <functional>

#include "platform/vcl/Forms.h"

class TButton;
class TField;
class TLabel;
class TWinControl;
class TkfDBEdit;
class TkfDBDateTimePicker;

class TkfInputStringForm : public TForm {
  ORV_CLASS(TkfInputStringForm, TForm)

 public:
  explicit TkfInputStringForm(TComponent* AOwner);
  void FormShow(TObject* Sender);
  // OK keeps the form open while the value does not suit the field.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormResize(TObject* Sender);
  // The control the value is typed into: the picker when it shows, else the edit.
  TWinControl* ValueControl() const;

  TLabel* FilterLabel = nullptr;
  TkfDBEdit* filtervalue = nullptr;
  TkfDBDateTimePicker* FilterDateEdit = nullptr;
  TButton* OKBtn = nullptr;
  TButton* CancelBtn = nullptr;
  bool OKBtnpressed = false;
  TField* Field = nullptr;
};

// Asks one value for Field under Prompt, starting from Value; true (and
// Value the text typed) when the user confirmed.
bool kfInputFilterValue(TComponent* AOwner, TField* Field, const String& Prompt, String& Value);

// What the custom filter forms share.
namespace kffilterinput {
// Gap between a label and its edit, and between the buttons and the right edge.
inline constexpr int kLabelGap = 8;
inline constexpr int kButtonGap = 8;
// Below the last edit.
inline constexpr int kButtonTop = 12;
// Right of the edit.
inline constexpr int kRightMargin = 6;
// The picker takes the edit's place for a date field; false for other fields.
bool UsePicker(TField* field);
// Sets the picker's data type for the field and shows `value` in it when it reads as a date (and time).
void PutInPicker(TkfDBDateTimePicker* picker, TField* field, const String& value, bool asDateTime);
// The text of a control: an edit's or a picker's.
String TextOf(TWinControl* control);
// Raises the conversion error when the text does not suit the field; shown
// to the user, it keeps the form open.
bool TextSuitsField(TField* field, const String& text);
// The form as it appears: the caption from the global settings, laid out by
// aResize, the value control aFirst active once the form is on the screen.
void ShowFilterForm(TForm* form, TWinControl* aFirst, const std::function<void()>& aResize);
// OK and Cancel side by side at the right edge, aTop from the top, shown.
void PlaceFilterButtons(TForm* form, TButton* ok, TButton* cancel, int aTop);
}  // namespace kffilterinput
