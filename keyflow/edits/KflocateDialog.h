// The locate dialog: TkfLocateDialog, a component the navigator's locate
// button and application code run, and its form TkfLocateDlg ("Locate
// Value"), where the user picks a field, types a value, chooses how it must
// match and searches from the first record or on from the current one. The
// search itself is kfLocateRecord's.
#pragma once
#include <functional>
#include <memory>

#include "keyflow/common/Kflocate.h"
#include "keyflow/edits/kfDialog.h"
#include "platform/classes/SetOf.h"
#include "platform/vcl/Forms.h"

class TButton;
class TCheckBox;
class TComboBox;
class TDataLink;
class TDataSource;
class TEdit;
class TField;
class TGroupBox;
class TPanel;
class TRadioButton;

enum TkfFieldSortType { fsSortByFieldNo, fsSortByFieldName };
enum TkfDefaultButtonType { dbFindFirst, dbFindNext };
enum TkfFieldSelection { fsAllFields, fsVisibleFields };
enum TkfLocateDlgOption { ldoCaseSensitiveBelow, ldoCloseOnMatch, ldoPreserveSearchText };
using TkfLocateDlgOptions = SetOf<TkfLocateDlgOption>;

class TkfLocateDlg;
using TkfOnInitLocateDlgEvent = std::function<void(TkfLocateDlg* dialog)>;
using TkfLocateSelectFieldEvent = std::function<void(TkfLocateDlg* dialog, const String& searchField)>;

class TkfLocateDialog : public TkfCustomDialog {
  ORV_CLASS(TkfLocateDialog, TkfCustomDialog)

 public:
  explicit TkfLocateDialog(TComponent* owner);
  ~TkfLocateDialog() override;

  bool Execute() override;
  TDataSet* GetPrimaryDataSet() override;
  // The search from the first record, or on from the current one; with no
  // value to search for, the form opens with that button as its default.
  bool FindFirst();
  bool FindNext();
  bool FindPrior() { return false; }

  TDataSource* GetDataSource() const;
  void SetDataSource(TDataSource* value);
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& value) { FCaption = value; }
  const String& GetSearchField() const { return FDataField; }
  void SetSearchField(const String& value) { FDataField = value; }
  const String& GetFieldValue() const { return FFieldValue; }
  void SetFieldValue(const String& value) { FFieldValue = value; }
  TkfLocateMatchType GetMatchType() const { return FMatchType; }
  void SetMatchType(TkfLocateMatchType value) { FMatchType = value; }
  bool GetCaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value) { FCaseSensitive = value; }
  TkfFieldSortType GetSortFields() const { return FSortFields; }
  void SetSortFields(TkfFieldSortType value) { FSortFields = value; }
  TkfDefaultButtonType GetDefaultButton() const { return FDefaultButton; }
  void SetDefaultButton(TkfDefaultButtonType value) { FDefaultButton = value; }
  TkfFieldSelection GetFieldSelection() const { return FFieldSelection; }
  void SetFieldSelection(TkfFieldSelection value) { FFieldSelection = value; }
  bool GetShowMessages() const { return FShowMessages; }
  void SetShowMessages(bool value) { FShowMessages = value; }
  TkfLocateDlgOptions GetOptions() const { return FOptions; }
  void SetOptions(TkfLocateDlgOptions value) { FOptions = value; }
  bool GetUseLocateMethod() const { return FUseLocateMethod; }
  void SetUseLocateMethod(bool value) { FUseLocateMethod = value; }

  TkfOnInitLocateDlgEvent OnInitDialog;
  TkfLocateSelectFieldEvent OnSelectField;
  // The form while it is shown.
  TkfLocateDlg* Form = nullptr;

 protected:
  virtual void DoInitDialog();

 private:
  friend class TkfLocateDlg;
  bool Find(bool fromBeginning);

  String FCaption = u"Locate Field Value";
  String FDataField;
  std::unique_ptr<TDataLink> FDataLink;
  String FFieldValue;
  TkfLocateMatchType FMatchType = mtPartialMatchStart;
  bool FCaseSensitive = false;
  TkfFieldSortType FSortFields = fsSortByFieldName;
  TkfDefaultButtonType FDefaultButton = dbFindNext;
  TkfFieldSelection FFieldSelection = fsAllFields;
  bool FShowMessages = true;
  TkfLocateDlgOptions FOptions{ldoCloseOnMatch};
  bool FUseLocateMethod = false;
};

class TkfLocateDlg : public TForm {
  ORV_CLASS(TkfLocateDlg, TForm)

 public:
  explicit TkfLocateDlg(TComponent* owner);

  TGroupBox* FieldValueGroup;
  TEdit* SearchValue;
  TGroupBox* SearchTypeGroup;
  TCheckBox* CaseSensitiveCheckBox;
  TPanel* Panel1;
  TRadioButton* ExactMatchBtn;
  TRadioButton* PartialMatchStartBtn;
  TRadioButton* PartialMatchAnyBtn;
  TGroupBox* FieldsGroup;
  TComboBox* FieldNameComboBox;
  TButton* FirstButton;
  TButton* NextButton;

  TDataSet* DataSet = nullptr;
  TButton* CancelBtn = nullptr;
  TkfLocateDialog* DlgComponent = nullptr;

  // The match kind of the radio buttons, and the field the combo names
  // (fields neither calculated nor looked up first); nullptr for none.
  TkfLocateMatchType SelectedMatchType() const;
  void SetSelectedMatchType(TkfLocateMatchType value);
  TField* SelectedField() const;

 protected:
  void DoShow() override;

 private:
  void FindClick(bool fromBeginning);
  void FieldChange();
  // The default button the component asks for.
  TButton* DefaultButton() const;

  bool FEnterInList = false;
};
