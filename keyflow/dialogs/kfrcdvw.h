// The record view: TkfRecordViewDialog shows the current record of a data
// source as a form, one label and one data-aware control per field, a data
// navigator on top and OK and Cancel at the bottom. The form is built each
// time the dialog runs (kfrcdvwlayout.cpp places the fields), runs modally
// or stays open beside the application, borrows controls of the owner form
// when asked and gives them back, and asks before changes are thrown away.
//
// The small classes of that form live here too: a memo edit that opens the
// memo dialog on F2 (TkfDBEditMemo, TkfMemoDialogPopup), a label that
// outlines itself while its check box has the focus (TkfLabel,
// TkfDBCheckBox), the picture of a graphic field (TkfDBImage), and the
// margin and spacing settings.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "keyflow/common/Kftypes.h"
#include "keyflow/common/kfDBNavigator.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/edits/kfDialog.h"
#include "keyflow/grid/kfmemodialog.h"
#include "platform/classes/SetOf.h"
#include "platform/gdi/Surface.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

class TBitmap;
class TButton;
class TDataLink;
class TDataSet;
class TDataSource;
class TField;
class TFieldDataLink;
class TFont;
class TList;
class TPanel;
class TMainMenu;
class TMenuBar;
class TScrollBox;
class TStrings;
class TkfButtonEffects;
class TkfController;
class TkfEditFrame;
class TkfRecordViewForm;

// The buttons of a plain data navigator, as form data names them.
enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
using TNavButtonSet = SetOf<TNavigateBtn>;
template <> PTypeInfo TypeInfoOf<TNavigateBtn>();
template <> PTypeInfo TypeInfoOf<TNavButtonSet>();

enum TkfRecordViewStyle { rvsVertical, rvsHorizontal };
enum TkfRecordViewOption {
  rvoHideReadOnly,
  rvoHideCalculated,
  rvoHideNavigator,
  rvoUseCustomControls,
  rvoShortenEditBox,
  rvoModalForm,
  rvoStayOnTopForm,
  rvoConsistentEditWidth,
  rvoEnterToTab,
  rvoConfirmCancel,
  rvoCloseIsCancel,
  rvoMaximizeMemoWidth,
  rvoSetControlMinWidth,
  rvoUseDateTimePicker,
  rvoLabelsBeneathControl,
};
using TkfRecordViewOptions = SetOf<TkfRecordViewOption>;
enum TkfRecordViewControlOption { rvcTransparentLabels, rvcTransparentButtons, rvcFlatButtons };
using TkfRecordViewControlOptions = SetOf<TkfRecordViewControlOption>;
enum TkfRecordViewOKCancelOption { rvokShowOKCancel, rvokAutoPostRec, rvokAutoCancelRec };
using TkfRecordViewOKCancelOptions = SetOf<TkfRecordViewOKCancelOption>;
enum TkfCloseAction { rvcOK, rvcCancel, rvcControlMenuClose };

using TkfOnBeforeCreateControlEvent = std::function<void(TkfRecordViewForm* Form, TField* curField, bool& Accept)>;
using TkfOnAfterCreateControlEvent = std::function<void(TkfRecordViewForm* Form, TField* curField, TControl* Control)>;
using TkfOnSetControlEffectsEvent = std::function<void(TkfRecordViewForm* Form, TField* curField, TControl* Control,
                                                       TkfEditFrame* Frame, TkfButtonEffects* ButtonEffects)>;
using TkfOnInitFormEvent = std::function<void(TkfRecordViewForm* Form)>;
using TkfCancelEvent = std::function<void(TForm* Form, bool& CanClose)>;

// Margins around the fields.
class TkfMargin : public TPersistent {
  ORV_CLASS(TkfMargin, TPersistent)

 public:
  int GetBottomOffset() const { return FBottomOffset; }
  void SetBottomOffset(int Value) { Store(FBottomOffset, Value); }
  int GetTopOffset() const { return FTopOffset; }
  void SetTopOffset(int Value) { Store(FTopOffset, Value); }
  int GetLeftOffset() const { return FLeftOffset; }
  void SetLeftOffset(int Value) { Store(FLeftOffset, Value); }
  int GetRightOffset() const { return FRightOffset; }
  void SetRightOffset(int Value) { Store(FRightOffset, Value); }
  TWinControl* Owner = nullptr;

 private:
  void Store(int& field, int value);
  int FBottomOffset = 5;
  int FTopOffset = 5;
  int FLeftOffset = 5;
  int FRightOffset = 5;
};

// Gaps of the vertical style: label to control, row to row.
class TkfVertEditSpacing : public TPersistent {
  ORV_CLASS(TkfVertEditSpacing, TPersistent)

 public:
  int GetBetweenLabelEdit() const { return FBetweenLabelEdit; }
  void SetBetweenLabelEdit(int Value) { Store(FBetweenLabelEdit, Value); }
  int GetBetweenRow() const { return FBetweenRow; }
  void SetBetweenRow(int Value) { Store(FBetweenRow, Value); }
  TWinControl* Owner = nullptr;

 private:
  void Store(int& field, int value);
  int FBetweenLabelEdit = 5;
  int FBetweenRow = 2;
};

// Gaps of the horizontal style: label above control, controls in a row,
// rows, and the label's indent.
class TkfHorzEditSpacing : public TPersistent {
  ORV_CLASS(TkfHorzEditSpacing, TPersistent)

 public:
  int GetBetweenLabelEdit() const { return FBetweenLabelEdit; }
  void SetBetweenLabelEdit(int Value) { Store(FBetweenLabelEdit, Value); }
  int GetBetweenEditsInRow() const { return FBetweenEditsInRow; }
  void SetBetweenEditsInRow(int Value) { Store(FBetweenEditsInRow, Value); }
  int GetBetweenRow() const { return FBetweenRow; }
  void SetBetweenRow(int Value) { Store(FBetweenRow, Value); }
  int GetLabelIndent() const { return FLabelIndent; }
  void SetLabelIndent(int Value) { Store(FLabelIndent, Value); }
  TWinControl* Owner = nullptr;

 private:
  void Store(int& field, int value);
  int FBetweenLabelEdit = 1;
  int FBetweenEditsInRow = 5;
  int FBetweenRow = 2;
  int FLabelIndent = 1;
};

class TkfEditSpacing : public TPersistent {
  ORV_CLASS(TkfEditSpacing, TPersistent)

 public:
  TkfEditSpacing();
  ~TkfEditSpacing() override;
  TkfHorzEditSpacing* GetHorizontalView() const { return FHorizontalView.get(); }
  TkfVertEditSpacing* GetVerticalView() const { return FVerticalView.get(); }

 private:
  std::unique_ptr<TkfHorzEditSpacing> FHorizontalView;
  std::unique_ptr<TkfVertEditSpacing> FVerticalView;
};

// The state of a borrowed control before it moved onto the record view.
class TkfCustomControlItem {
 public:
  TControl* control = nullptr;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  TWinControl* OldParent = nullptr;
  bool OldVisible = false;
  bool ButtonFlat = false;
  bool ButtonTransparent = false;
};

class TkfRecordViewDialog : public TkfCustomDialog {
  ORV_CLASS(TkfRecordViewDialog, TkfCustomDialog)

 public:
  explicit TkfRecordViewDialog(TComponent* AOwner);
  ~TkfRecordViewDialog() override;

  // Modal: true when the form closed with OK. Modeless: true when the form
  // opened; false when it was open already (it comes to the front).
  bool Execute() override;
  TDataSet* GetPrimaryDataSet() override;

  TkfController* GetController() const { return FController; }
  void SetController(TkfController* Value);
  TStrings* GetSelected() const { return FSelected.get(); }
  void SetSelected(TStrings* Value);
  TkfEditSpacing* GetEditSpacing() const { return FEditSpacing.get(); }
  TkfMargin* GetMargin() const { return FMargin.get(); }
  TkfFormPosition* GetFormPosition() const { return FFormPosition.get(); }
  TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value) { FBorderStyle = Value; }
  TDataSource* GetDataSource() const;
  void SetDataSource(TDataSource* Value);
  TkfRecordViewOptions GetOptions() const { return FOptions; }
  void SetOptions(TkfRecordViewOptions Value) { FOptions = Value; }
  TkfRecordViewControlOptions GetControlOptions() const { return FControlOptions; }
  void SetControlOptions(TkfRecordViewControlOptions Value) { FControlOptions = Value; }
  TkfRecordViewOKCancelOptions GetOKCancelOptions() const { return FOKCancelOptions; }
  void SetOKCancelOptions(TkfRecordViewOKCancelOptions Value) { FOKCancelOptions = Value; }
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value);
  TFont* GetLabelFont() const { return FLabelFont.get(); }
  void SetLabelFont(TFont* Value);
  const String& GetCaption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  TColor GetReadOnlyColor() const { return FReadOnlyColor; }
  void SetReadOnlyColor(TColor Value) { FReadOnlyColor = Value; }
  TkfRecordViewStyle GetStyle() const { return FStyle; }
  void SetStyle(TkfRecordViewStyle Value) { FStyle = Value; }
  bool GetNavigatorFlat() const { return FNavigatorFlat; }
  void SetNavigatorFlat(bool Value) { FNavigatorFlat = Value; }
  // The buttons a navigator made for the record view shows.
  TkfNavButtonNavStylesEx GetNavigatorButtons() const { return FNavigatorButtons; }
  void SetNavigatorButtons(TkfNavButtonNavStylesEx Value) { FNavigatorButtons = Value; }
  // Kept for form data; the navigator shows NavigatorButtons.
  TNavButtonSet GetNavigatorVisibleButtons() const { return FNavigatorVisibleButtons; }
  void SetNavigatorVisibleButtons(TNavButtonSet Value) { FNavigatorVisibleButtons = Value; }
  // A navigator of the owner form to show on the record view instead of a new one.
  TWinControl* GetNavigator() const { return FNavigator; }
  void SetNavigator(TWinControl* Value);
  int GetLinesPerMemoControl() const { return FLinesPerMemoControl; }
  void SetLinesPerMemoControl(int Value) { FLinesPerMemoControl = Value; }
  TStrings* GetControlType() const { return FControlType.get(); }
  void SetControlType(TStrings* Value);
  bool GetControlInfoInDataSet() const { return FControlInfoInDataset; }
  void SetControlInfoInDataSet(bool Value) { FControlInfoInDataset = Value; }
  TStrings* GetPictureMasks() const { return FPictureMasks.get(); }
  void SetPictureMasks(TStrings* Value);
  bool GetPictureMaskFromDataSet() const { return FPictureMaskFromDataSet; }
  void SetPictureMaskFromDataSet(bool Value) { FPictureMaskFromDataSet = Value; }
  TkfEditFrame* GetEditFrame() const { return FDefaultEditFrame.get(); }
  void SetEditFrame(TkfEditFrame* Value);
  // The menu shown at the top of the form when it has items (not owned).
  TMainMenu* GetMenu() const { return FMenu; }
  void SetMenu(TMainMenu* Value);

  TkfOnBeforeCreateControlEvent OnBeforeCreateControl;
  TkfOnAfterCreateControlEvent OnAfterCreateControl;
  TkfOnSetControlEffectsEvent OnSetControlEffects;
  TkfOnInitFormEvent OnInitDialog;
  TkfOnInitFormEvent OnCloseDialog;
  TkfOnInitFormEvent OnResizeDialog;
  TkfCancelEvent OnCancelWarning;

  // Layout results.
  int EditStartOffset = 0;
  int FormWidth = 0;
  int FormHeight = 0;
  // How the form was closed last.
  TkfCloseAction CloseAction = rvcControlMenuClose;
  // The frame allowance of the form's width.
  int FixedEditWidthConst = 20;
  // The form being built and shown.
  TLabel* CurLabel = nullptr;
  TButton* OKBtn = nullptr;
  TButton* CancelBtn = nullptr;
  TkfRecordViewForm* RecordViewForm = nullptr;
  // The controls made for the fields, and their labels in the same order,
  // while the form exists.
  const std::vector<TControl*>& ControlList() const { return FControlList; }
  const std::vector<TLabel*>& LabelList() const { return FLabelList; }

  virtual bool IsSingleLineEdit(TControl* Control);
  virtual void DoBeforeCreateControl(TkfRecordViewForm* Form, TField* Field, bool& Accept);
  virtual void DoAfterCreateControl(TkfRecordViewForm* Form, TField* Field, TControl* Control);
  virtual void DoSetControlEffects(TkfRecordViewForm* Form, TField* Field, TControl* Control, TkfEditFrame* Frame,
                                   TkfButtonEffects* ButtonEffects);
  virtual void DoInitDialog(TkfRecordViewForm* Form);
  virtual void DoCloseDialog(TkfRecordViewForm* Form);
  virtual void DoCancelWarning(bool& CanClose);
  virtual void OKBtnClick(TObject* Sender);
  virtual void CancelBtnClick(TObject* Sender);
  virtual TkfDBEdit* CreateEditControl(TComponent* AOwner);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TkfRecordViewForm;
  struct TFieldItem;
  struct TLayoutState;

  // kfrcdvwlayout.cpp
  std::vector<TFieldItem> FieldItems(TDataSet* dataSet);
  bool Shown(const TFieldItem& item) const;
  TStrings* ControlTypeList(TDataSet* dataSet);
  bool IsCheckBoxField(TDataSet* dataSet, const String& fieldName, String& checked, String& unchecked);
  TWinControl* CustomControlOf(TDataSet* dataSet, const String& fieldName);
  int NormalWidth(const TFieldItem& item) const;
  int LabelTextWidth(const String& text) const;
  int ZeroWidth() const;
  TControl* CreateField(TLayoutState& state, const TFieldItem& item, int left, int top, bool& placed);
  TWinControl* NewFieldControl(TField* field);
  bool SetUpEdit(TLayoutState& state, TWinControl* control, const TFieldItem& item, int left, int top);
  void LimitWidth(int& width, int availW) const;
  void LayoutVertical();
  void LayoutHorizontal();
  void PlaceButtons(int panelWidth);

  // Form handlers.
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormResize(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  bool AnyControlModified() const;
  // The form is freed (or about to be): nothing may point into it.
  void FormGone();
  void ReturnBorrowedNavigator();
  void ReturnCustomControls();

  TkfController* FController = nullptr;
  TWinControl* FOldNavParent = nullptr;
  std::unique_ptr<TStrings> FSelected;
  bool FUseTFields = false;
  std::vector<TControl*> FControlList;
  std::vector<TLabel*> FLabelList;
  std::unique_ptr<TkfEditSpacing> FEditSpacing;
  std::unique_ptr<TkfMargin> FMargin;
  std::unique_ptr<TkfFormPosition> FFormPosition;
  TFormBorderStyle FBorderStyle = bsSizeable;
  std::unique_ptr<TDataLink> FDataLink;
  TkfRecordViewOptions FOptions{rvoUseCustomControls, rvoShortenEditBox,    rvoModalForm,         rvoConfirmCancel,
                                rvoCloseIsCancel,     rvoMaximizeMemoWidth, rvoUseDateTimePicker};
  TkfRecordViewControlOptions FControlOptions;
  TkfRecordViewOKCancelOptions FOKCancelOptions{rvokShowOKCancel, rvokAutoPostRec, rvokAutoCancelRec};
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TFont> FLabelFont;
  String FCaption = u"Record View";
  TColor FReadOnlyColor = clInactiveCaptionText;
  TkfRecordViewStyle FStyle = rvsVertical;
  bool FNavigatorFlat = true;
  TkfNavButtonNavStylesEx FNavigatorButtons{nbsFirst,     nbsPrior,      nbsNext,         nbsLast,     nbsInsert,
                                            nbsDelete,    nbsEdit,       nbsPost,         nbsCancel,   nbsRefresh,
                                            nbsPriorPage, nbsNextPage,   nbsSaveBookmark, nbsRestoreBookmark};
  TNavButtonSet FNavigatorVisibleButtons{nbFirst, nbPrior, nbNext,   nbLast,   nbInsert,
                                         nbDelete, nbEdit,  nbPost, nbCancel, nbRefresh};
  TWinControl* FNavigator = nullptr;
  TMainMenu* FMenu = nullptr;
  int FLinesPerMemoControl = 2;
  std::vector<std::unique_ptr<TkfCustomControlItem>> CustomControlList;
  std::unique_ptr<TStrings> FControlType;
  bool FControlInfoInDataset = true;
  std::unique_ptr<TStrings> FPictureMasks;
  bool FPictureMaskFromDataSet = true;
  std::unique_ptr<TkfEditFrame> FDefaultEditFrame;
};

class TkfRecordViewForm : public TForm {
  ORV_CLASS(TkfRecordViewForm, TForm)

 public:
  explicit TkfRecordViewForm(TComponent* AOwner);

  bool Deactivated = false;
  TkfRecordViewDialog* DlgComponent = nullptr;
  TPanel* RecordPanel = nullptr;
  TPanel* NavigatorPanel = nullptr;
  TPanel* ButtonPanel = nullptr;
  TWinControl* Navigator = nullptr;
  TScrollBox* ScrollBox = nullptr;
  // The bar of the dialog's menu, when it has items.
  TMenuBar* MenuBar = nullptr;

 protected:
  void Activate() override;
  void Deactivate() override;
};

// A data-aware check box whose label outlines itself while the box has the focus.
class TkfDBCheckBox : public TCheckBox {
  ORV_CLASS(TkfDBCheckBox, TCheckBox)

 public:
  explicit TkfDBCheckBox(TComponent* AOwner);
  ~TkfDBCheckBox() override;
  TDataSource* GetDataSource() const;
  void SetDataSource(TDataSource* Value);
  String GetDataField() const;
  void SetDataField(const String& Value);
  TField* GetField() const;
  const String& GetValueChecked() const { return FValueChecked; }
  void SetValueChecked(const String& Value);
  const String& GetValueUnchecked() const { return FValueUnchecked; }
  void SetValueUnchecked(const String& Value);

  TLabel* LabelControl = nullptr;

 protected:
  void Toggle() override;
  void DoEnter() override;
  void DoExit() override;

 private:
  void DataChange(TObject* Sender);
  void UpdateData(TObject* Sender);
  void RepaintLabel();

  std::unique_ptr<TFieldDataLink> FDataLink;
  String FValueChecked = u"True";
  String FValueUnchecked = u"False";
  bool FShowingField = false;
};

// The picture a graphic field holds (BMP, PNG or JPEG, known by its first
// bytes), shown read-only: centred, and shrunk to the window keeping its
// proportions when it is larger. A blob that is no picture shows nothing.
class TkfDBImage : public TCustomControl {
  ORV_CLASS(TkfDBImage, TCustomControl)

 public:
  explicit TkfDBImage(TComponent* AOwner);
  ~TkfDBImage() override;
  TDataSource* GetDataSource() const;
  void SetDataSource(TDataSource* Value);
  String GetDataField() const;
  void SetDataField(const String& Value);
  TField* GetField() const;
  // The picture shown, over the control's colour where it is transparent;
  // empty when the field is null or holds no picture.
  TBitmap* GetPicture();
  // Where the picture is drawn in the client area.
  TRect PictureRect();
  // Whether the user may change the field's picture.
  bool CanModifyPicture() const;
  // The clipboard's pictures (image/png, image/bmp): the field's own data for
  // its format, the other made from its pixels. Paste takes the clipboard's
  // PNG, else its BMP, as it is; clear empties the field. Those that change
  // the field do nothing and beep where it may not change; false then, or
  // when there was nothing to copy or paste.
  bool CopyToClipboard();
  bool CutToClipboard();
  bool PasteFromClipboard();
  bool ClearPicture();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void DoEnter() override;
  void DoExit() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  void DataChange(TObject* Sender);
  // Puts the bytes (nullptr: null) into the field, the record in edit mode.
  bool StoreBytes(const std::vector<std::uint8_t>* Bytes);

  std::unique_ptr<TFieldDataLink> FDataLink;
  std::vector<std::uint8_t> FBytes;  // the field's data as read
  TSurface FPixels;  // as decoded, with their transparency
  std::unique_ptr<TBitmap> FPicture;
  TColor FPictureColor = clNone;  // the colour FPicture was laid over
};

class TkfLabel : public TLabel {
  ORV_CLASS(TkfLabel, TLabel)

 public:
  explicit TkfLabel(TComponent* AOwner) : TLabel(AOwner) {}

 protected:
  void Paint() override;
};

// A multi-line data-aware edit; F2 opens the memo dialog on its field.
class TkfDBEditMemo : public TkfDBCustomEdit {
  ORV_CLASS(TkfDBEditMemo, TkfDBCustomEdit)

 public:
  explicit TkfDBEditMemo(TComponent* AOwner);

 protected:
  void KeyDown(WORD& Key, TShiftState Shift) override;
};

class TkfMemoDialogPopup : public TkfMemoDialog {
  ORV_CLASS(TkfMemoDialogPopup, TkfMemoDialog)

 public:
  using TkfMemoDialog::TkfMemoDialog;
  TField* Field = nullptr;
  TkfDBEditMemo* MemoControl = nullptr;

 protected:
  void DoInitDialog() override;
};

// The navigator the record view places at its top when none is borrowed.
TWinControl* kfCreateRecordViewNavigator(TComponent* AOwner, TkfRecordViewDialog* Dialog);
// The data-aware rich edit of a rich-text field (kfrcdvwrichedit.cpp: the
// rich edit's header and the grid's cannot share one source file).
TWinControl* kfCreateRecordViewRichEdit(TComponent* AOwner);
// A lookup combo's display refresh after it is bound to a field.
void kfRefreshLookupComboDisplay(TControl* Control);
