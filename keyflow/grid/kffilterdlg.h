// The "Super Search" form of TkfFilterDialog: the searchable fields on the
// left (all of them, or only those searched), the criterion of the selected
// field on the right, by value (a text, how it must match, case, the records
// that do not match) or by range (lower and upper bound, date pickers for
// dates). It edits a copy of the dialog's criteria: whenever the selection
// leaves a field, that field's controls are checked and written into the
// copy, and OK hands the copy back.
#pragma once
#include <vector>

#include "keyflow/grid/kffilterdialog.h"
#include "platform/vcl/Forms.h"

class TBitBtn;
class TButton;
class TCheckBox;
class TEdit;
class TLabel;
class TListBox;
class TPageControl;
class TPanel;
class TRadioGroup;
class TTabControl;
class TTabSheet;
class TkfDBComboBox;
class TkfDBCustomEdit;
class TkfDBDateTimePicker;
class TkfDBEdit;

class TkfFilterDlg : public TForm {
  ORV_CLASS(TkfFilterDlg, TForm)

 public:
  // Builds the form over the dialog's data set with a copy of its criteria
  // and lets the dialog find its fields.
  TkfFilterDlg(TComponent* owner, TkfFilterDialog* dlgComponent);
  ~TkfFilterDlg() override;

  // Replaces the criteria of `to` by copies of those of `from`; each copy's
  // field name is found again from its label on the data set.
  static void CopyList(const std::vector<TkfFieldInfo>& from, std::vector<TkfFieldInfo>& to, const TDataSet* dataSet);

  // Fills the field list: every searchable field, or only those with a criterion.
  void RefreshFieldList(bool showAll);
  // Checks and saves the controls into the criterion of the field left, then
  // shows the selected field; false (the selection put back on the field
  // left, its faulty control focused) when a value or bound is not valid.
  bool SelectField(bool fieldChanged);
  // The value or range page for the selected field.
  void SelectPage();
  // Focuses the value control, or the lower bound on the range page.
  void SelectFocus();
  // Adds, changes or (for an empty value or range) removes the criterion of a label.
  void SetFilterfield(const String& displayLabel, TkfFilterMatchType matchType, const String& filterValue,
                      const String& minValue, const String& maxValue, bool caseSensitive, bool nonMatching);
  // The criterion of a label (ignoring case, "~" read as a blank).
  bool GetFilterField(const String& displayLabel, TkfFieldInfo*& fldInfo);
  // Refills the list for the field tab chosen and selects the same label again.
  void AdjustFieldTabSet();
  // The name of the field listed under a label: the data set's field of that
  // display label, else the searchable field listed under it (a label given
  // in SelectedFields); empty when there is none.
  String FieldNameOfLabel(const String& label);

  // ---- Components
  TPanel* FieldListPanel = nullptr;
  TLabel* FieldsLbl = nullptr;
  TTabControl* FieldTabSet = nullptr;
  TListBox* FieldsListBox = nullptr;
  TPanel* FieldOrderPanel = nullptr;
  TRadioGroup* FieldOrder = nullptr;
  TPanel* FieldCriteriaPanel = nullptr;
  TLabel* FieldCriteria = nullptr;
  TPageControl* SelectNotebook = nullptr;
  TTabSheet* TabSheet1 = nullptr;
  TTabSheet* TabSheet2 = nullptr;
  TLabel* FieldValueLbl = nullptr;
  TkfDBEdit* FilterValueEdit = nullptr;
  TkfDBComboBox* FilterValueCombo = nullptr;
  TBitBtn* FilterValueClearButton = nullptr;
  TRadioGroup* MatchTypeGroup = nullptr;
  TPanel* Panel1 = nullptr;
  TCheckBox* CaseSensitive = nullptr;
  TCheckBox* Nonmatching = nullptr;
  TLabel* StartingRangeLbl = nullptr;
  TLabel* EndingRangeLbl = nullptr;
  TEdit* MinValueEdit = nullptr;
  TEdit* MaxValueEdit = nullptr;
  TkfDBDateTimePicker* MinDateEdit = nullptr;
  TkfDBDateTimePicker* MaxDateEdit = nullptr;
  TBitBtn* MinValueClearButton = nullptr;
  TBitBtn* MaxValueClearButton = nullptr;
  TPanel* ButtonPanel = nullptr;
  TButton* ViewButton = nullptr;
  TButton* ClearSearchButton = nullptr;
  TPanel* OKCancelPanel = nullptr;
  TButton* OKBtn = nullptr;
  TButton* CancelBtn = nullptr;

  // ---- State
  // The working copy of the criteria.
  std::vector<TkfFieldInfo> FieldInfo;
  TDataSet* DlgDataSet = nullptr;
  TkfFilterDialog* DlgComponent = nullptr;
  // The list item whose field the controls show; -1 before one is shown and after a rebuild.
  int LastItemIndex = -1;
  bool FormActivated = false;
  // A criterion was added, changed or removed.
  bool FilterChanged = false;
  // The value control in use: FilterValueEdit or FilterValueCombo.
  TkfDBCustomEdit* FilterValueControl = nullptr;

  // ---- Handlers
  void FormShow(TObject* sender);
  void FormActivate(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void FieldsListBoxClick(TObject* sender);
  void FieldTabSetChanging(TObject* sender, bool& allowChange);
  void FieldTabSetChange(TObject* sender);
  void FieldOrderClick(TObject* sender);
  void FieldCriteriaPanelResize(TObject* sender);
  void MatchTypeGroupClick(TObject* sender);
  void ViewButtonClick(TObject* sender);
  void ClearSearchButtonClick(TObject* sender);
  void FilterValueComboChange(TObject* sender);
  void FilterValueClearButtonClick(TObject* sender);
  void MinValueClearButtonClick(TObject* sender);
  void MaxValueClearButtonClick(TObject* sender);

 private:
  // The type of the field listed under a label; ftUnknown when none is found.
  TFieldType GetFilterFieldType(const String& label);
  bool IsRangeFieldType(TFieldType type) const;
  bool UsesDatePickers(TFieldType type) const;
  // The value check and the bound check of the field listed under `label`.
  bool IsValidValue(const String& label, const String& text);
  bool IsValidBound(const String& label, const String& text);
  // The bounds as the controls in use hold them, written as the field type wants.
  String LowerBound(TFieldType type);
  String UpperBound(TFieldType type);
  // The bound controls in use.
  TWinControl* LowerControl();
  TWinControl* UpperControl();
  void UpdateValueEditor();
  void UpdateButtons();
  void ApplyIntlSettings();
  // Shows a refused control: its page, its text selected, and the list back on the field left.
  void Refuse(TTabSheet* page, TWinControl* control);
  bool ValuePageShown() const;
  bool HasSQLProperty() const;
  String SelectedLabel() const;

  // The match type of a criterion the search types cannot show (ends with),
  // and the search type shown for it: kept as long as the search type is.
  TkfFilterMatchType FLoadedMatchType = fdMatchNone;
  int FLoadedGroupIndex = -1;
};

// Makes TkfFilterDialog show this form (done when the unit starts).
void kfRegisterFilterDlg();
