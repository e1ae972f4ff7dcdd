// The lookup form TkfLookupDlg ("Lookup"): a modal record picker that shows
// a dataset in a Keyflow grid under an incremental search edit, with an
// optional index combo for the order, a status line, two user buttons and
// OK/Cancel; OK leaves the dataset on the chosen record. kfExecuteLookupDlg
// builds, shows and frees it for the search dialog component
// TkfSearchDialog, which can also search a second ("shadow") dataset on the
// same table and bring the first to the record chosen there.
#pragma once
#include <functional>
#include <memory>

#include "keyflow/edits/kfDialog.h"
#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/lookup/Kfkeycb.h"
#include "platform/classes/SetOf.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TButton;
class TDataSource;
class THeaderControl;
class TLabel;
class TPanel;
class TStrings;
class TStringList;
class TkfDBGrid;
class TkfLookupDlg;

enum TkfDBLookupDlgOption {
  opShowOKCancel, opShowSearchBy, opGroupControls, opFixFirstColumn, opShowStatusBar, opDisableReorderColumns,
};
using TkfDBLookupDlgOptions = SetOf<TkfDBLookupDlgOption>;
template <> PTypeInfo TypeInfoOf<TkfDBLookupDlgOption>();
template <> PTypeInfo TypeInfoOf<TkfDBLookupDlgOptions>();

using TkfUserButtonEvent = std::function<void(TObject* Sender, TDataSet* LookupTable)>;
using TkfOnInitDialogEvent = std::function<void(TkfLookupDlg* Dialog)>;
using TkfSyncDataSetsEvent = std::function<void(TObject* Sender, TDataSet* MoveDataSet, TDataSet* BaseDataSet)>;

inline const TkfDBLookupDlgOptions kfDefaultLookupDlgOptions{opShowOKCancel, opShowSearchBy};
inline const TkfDBGridOptions kfDefaultLookupGridOptions{
    dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
    dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgPerfectRowFit};

// Shows the lookup form over `DataSet` modally; true when it closed with OK.
bool kfExecuteLookupDlg(TForm* CallingForm, TComponent* CallingComponent, TStrings* Selected,
                        bool PictureMaskFromField, bool UseTFields, const String& SearchText,
                        TNotifyEvent OnSortChange, TkfOnInitDialogEvent OnCloseDialog,
                        TkfOnInitDialogEvent OnInitDialog, TkfUserButtonEvent OnUserButton2Click,
                        TkfUserButtonEvent OnUserButton1Click, const String& UserButton2Caption,
                        const String& UserButton1Caption, TEditCharCase CharCase, int MaxHeight, int MaxWidth,
                        const String& Caption, TAlignment TitleAlignment, TColor GridColor,
                        TkfDBGridOptions GridOptions, TkfDBLookupDlgOptions Options, TDataSet* DataSet);

class TkfCustomLookupDialog : public TkfCustomDialog {
  ORV_CLASS(TkfCustomLookupDialog, TkfCustomDialog)

 public:
  explicit TkfCustomLookupDialog(TComponent* AOwner);
  ~TkfCustomLookupDialog() override;

  bool Execute() override;
  TDataSet* GetPrimaryDataSet() override;

  TStrings* GetControlType() const { return FControlType.get(); }
  void SetControlType(TStrings* value);
  TStrings* GetPictureMasks() const { return FPictureMasks.get(); }
  void SetPictureMasks(TStrings* value);
  TStrings* GetSelected() const { return FSelected.get(); }
  void SetSelected(TStrings* value);
  TDataSet* GetShadowSearchTable() const { return FLookupTable; }
  void SetShadowSearchTable(TDataSet* value);
  TDataSet* GetSearchTable() const { return FSyncTable; }
  void SetSearchTable(TDataSet* value);

  TkfUserButtonEvent OnUserButton1Click, OnUserButton2Click;
  TkfOnInitDialogEvent OnInitDialog;
  TkfSyncDataSetsEvent OnSyncDataSets;
  TkfOnInitDialogEvent OnCloseDialog;
  TNotifyEvent OnSortChange;
  String UserButton1Caption, UserButton2Caption;
  bool UseTFields = true;
  bool PictureMaskFromField = false;
  bool ControlInfoInDataset = true;
  bool PictureMaskFromDataset = true;
  TkfPerformSearchEvent OnPerformCustomSearch;
  int MaxWidth = 0;
  int MaxHeight = 209;
  TAlignment GridTitleAlignment = taLeftJustify;
  TkfDBLookupDlgOptions Options = kfDefaultLookupDlgOptions;
  TkfDBGridOptions GridOptions = kfDefaultLookupGridOptions;
  TColor GridColor = static_cast<TColor>(0xFFFFFF);
  String Caption = u"Search";
  TEditCharCase CharCase = ecNormal;

 protected:
  virtual void DoSyncDataSets(TDataSet* MoveDataSet, TDataSet* BaseDataSet);
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // Brings `moveDataSet` to the record `baseDataSet` stands on.
  void BringTo(TDataSet* moveDataSet, TDataSet* baseDataSet);

  std::unique_ptr<TStringList> FControlType;
  std::unique_ptr<TStringList> FPictureMasks;
  std::unique_ptr<TStringList> FSelected;
  TDataSet* FLookupTable = nullptr;
  TDataSet* FSyncTable = nullptr;
};

class TkfSearchDialog : public TkfCustomLookupDialog {
  ORV_CLASS(TkfSearchDialog, TkfCustomLookupDialog)

 public:
  using TkfCustomLookupDialog::TkfCustomLookupDialog;
  // The search table.
  TDataSet* GetPrimaryDataSet() override;
};

// The index combo of the lookup form.
class TkfTempKeyCombo : public TkfKeyCombo {
  ORV_CLASS(TkfTempKeyCombo, TkfKeyCombo)

 public:
  explicit TkfTempKeyCombo(TComponent* AOwner);
  TkfLookupDlg* LookupDlg = nullptr;

 protected:
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void Change() override;
};

class TkfLookupDlg : public TForm {
  ORV_CLASS(TkfLookupDlg, TForm)

 public:
  explicit TkfLookupDlg(TComponent* AOwner);
  ~TkfLookupDlg() override;

  TLabel* SearchCharacterLabel = nullptr;
  TLabel* SortByLabel = nullptr;
  TkfDBGrid* kfDBGrid1 = nullptr;
  TkfIncrementalSearch* kfIncrementalSearch1 = nullptr;
  THeaderControl* StatusHeader = nullptr;
  TPanel* UserButtonPanel = nullptr;
  TButton* UserButton1 = nullptr;
  TButton* UserButton2 = nullptr;
  TDataSource* DataSource1 = nullptr;

  bool InShow = false;
  TkfUserButtonEvent FUserButton1Click, FUserButton2Click;
  TkfOnInitDialogEvent FOnInitDialog, FOnCloseDialog;
  TNotifyEvent FOnSortChange;
  String FSearchText;
  bool FShowingChanged = false;
  int OrigLeft = -1;
  TComponent* CallingComponent = nullptr;
  bool initialized = false;
  bool PictureMaskFromField = false;
  TButton* OKBtn = nullptr;
  TButton* CancelBtn = nullptr;
  int MaxWidth = 0;
  int MaxHeight = 360;
  TkfDBLookupDlgOptions Options;
  bool ClickedMemoField = false;
  TDataSet* ThisDataSet = nullptr;
  TkfTempKeyCombo* kfKeyCombo1 = nullptr;

  // The form's combo change after the key combo switched the order.
  void ComboChange();
  // Puts the order's first shown field into the search edit, and the sort
  // fields first in the grid.
  void ApplySortOrder();
  void UpdateStatusLine();
  void LayoutForm(bool columnsOnly);
  bool CloseQuery() override;

 protected:
  void DoShow() override;
  void Activate() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void KeyUp(WORD& Key, TShiftState Shift) override;
  // The first showing makes the window anew; it shows from there.
  void Dispatch(TMessage& M) override;

 private:
  // The dataset can give an order to choose: a table, a client dataset, index definitions.
  bool HasOrderInformation() const;
  void ChooseDefaultSearchField();
  void GridMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void GridDblClick(TObject* Sender);

  // A key the form hands to the grid comes back through the form's key preview.
  bool FForwardingKey = false;
};
