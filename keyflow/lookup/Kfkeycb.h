// The index combo and the incremental search edit that the search and
// lookup dialogs put above their grid.
//
// TkfKeyCombo lists the sort orders of a dataset (its sortable fields by
// display label, or its index names) and switches the dataset's order when
// the user picks one. It follows the dataset through a link of its own and
// shows no field value.
//
// TkfIncrementalSearch is a plain edit that moves a dataset to the first
// record matching what was typed, a short delay after the last key. The
// search road depends on the dataset: an application handler, a table's
// index search (narrowed ranges and SQL-aware seeks included), a dBASE
// expression index, a locate over several fields, or the dataset's Locate.
#pragma once
#include <array>
#include <functional>
#include <memory>

#include "keyflow/edits/kfdbcombobox.h"
#include "platform/data/DB.h"
#include "platform/vcl/StdCtrls.h"

class TkfController;
class TkfEditFrame;
class TkfKeyCombo;
class TkfIncrementalSearch;
class TControlCanvas;
class TTimer;

// ---- Index combo ------------------------------------------------------------------------------

using TkfKeyComboCloseUpEvent = std::function<void(TkfKeyCombo* Sender, bool Select)>;

class TkfKeyDataLink : public TDataLink {
  ORV_CLASS(TkfKeyDataLink, TDataLink)

 public:
  explicit TkfKeyDataLink(TkfKeyCombo* combo) : FkfKeyCombo(combo) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;

 private:
  TkfKeyCombo* FkfKeyCombo;
};

class TkfKeyCombo : public TkfDBCustomComboBox {
  ORV_CLASS(TkfKeyCombo, TkfDBCustomComboBox)

 public:
  explicit TkfKeyCombo(TComponent* AOwner);
  ~TkfKeyCombo() override;

  TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
  // Refuses, with a warning, a dataset that cannot tell its indexes.
  void SetDataSource(TDataSource* value);
  bool GetShowAllIndexes() const { return FShowAllIndexes; }
  void SetShowAllIndexes(bool value);
  bool GetShowAllFields() const { return FShowAllFields; }
  void SetShowAllFields(bool value);
  const String& GetPrimaryKeyName() const { return FPrimaryKeyName; }
  void SetPrimaryKeyName(const String& value) { FPrimaryKeyName = value; }

  void InitCombo() { InitComboWithGrid(nullptr); }
  // Fills the list with the orders of the dataset; with a grid only those
  // whose first field is one of the grid's columns.
  void InitComboWithGrid(TComponent* grid);
  // Selects the dataset's current order again without rebuilding the items.
  void RefreshDisplay();
  void LinkActive(bool active);

  virtual void DataChanged();
  // Whether the dataset sorts by any field (IndexFieldNames) instead of by index definitions.
  virtual bool UseAllFields(TDataSet* value);

  void CloseUp(bool Accept) override;
  void DropDown() override;

  TkfKeyComboCloseUpEvent OnCloseUp;
  // Element 0 is set while Change switches the order.
  std::array<bool, 1> Patch{};

 protected:
  void Change() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The text changes because the combo shows the current order, not by a pick.
  bool Selecting() const { return FSelecting; }

 private:
  // The item of the current order, or -1; set without switching the order again.
  void SelectItem(int index);
  void ChangeOrder();

  std::unique_ptr<TkfKeyDataLink> FDataLink;
  bool FShowAllIndexes = false;
  String FPrimaryKeyName = u"PrimaryKey";
  bool skipReload = false;
  bool FShowAllFields = false;
  // The combo puts its own selection: the text changes, the order does not.
  bool FSelecting = false;
  // LinkActive ran while the data source was being set.
  bool FLinkActivated = false;
};

// ---- Incremental search -----------------------------------------------------------------------

enum TkfSearchCaseSensitivity { kfcsAutoDetect, kfcsCaseSensitive, kfcsCaseInsensitive };
template <> PTypeInfo TypeInfoOf<TkfSearchCaseSensitivity>();

using TkfAfterSearchEvent = std::function<void(TkfIncrementalSearch* Sender, bool MatchFound)>;
using TkfPerformSearchEvent = std::function<void(TObject* Sender, TDataSet* LookupTable, const String& SearchField,
                                                 const String& SearchValue, bool PerformLookup, bool& Found)>;

class TkfIncrementalSearch : public TCustomEdit {
  ORV_CLASS(TkfIncrementalSearch, TCustomEdit)

 public:
  // The base search delay.
  static constexpr Cardinal kSearchDelay = 200;

  explicit TkfIncrementalSearch(TComponent* AOwner);
  ~TkfIncrementalSearch() override;

  TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
  void SetDataSource(TDataSource* value);
  TTimer* GetDelayTimer() const { return FTimer; }
  bool GetShowMatchText() const { return FShowMatchText; }
  void SetShowMatchText(bool value) { FShowMatchText = value; }
  const String& GetSearchField() const { return FSearchField; }
  void SetSearchField(const String& ASearchField);
  const String& GetPictureMask() const { return FPictureMask; }
  void SetPictureMask(const String& value) { FPictureMask = value; }
  bool GetPictureMaskAutoFill() const { return FPictureMaskAutoFill; }
  void SetPictureMaskAutoFill(bool value) { FPictureMaskAutoFill = value; }
  bool GetPictureMaskFromField() const { return FPictureMaskFromField; }
  void SetPictureMaskFromField(bool value) { FPictureMaskFromField = value; }
  TkfEditFrame* GetFrame() const { return FFrame.get(); }
  void SetFrame(TkfEditFrame* value);
  int GetSearchDelay() const { return FSearchDelay; }
  void SetSearchDelay(int value) { FSearchDelay = value; }
  TkfSearchCaseSensitivity GetCaseSensitivity() const { return FCaseSensitivity; }
  void SetCaseSensitivity(TkfSearchCaseSensitivity value) { FCaseSensitivity = value; }
  TkfController* GetController() const { return FController; }
  void SetController(TkfController* value);
  bool GetDisableThemes() const { return FDisableThemes; }
  void SetDisableThemes(bool value) { FDisableThemes = value; }

  // Runs one search for the text now.
  void FindValue();
  // The delay timer's handler: searches when the text changed since the last search.
  void OnEditTimerEvent(TObject* Sender);
  // Empties the text and forgets the last search, so that the next key searches.
  void Clear();

  virtual void SetEditRect();
  virtual void DoPerformCustomSearch(const String& SearchField, const String& SearchValue, bool PerformLookup,
                                     bool& Found);

  TkfAfterSearchEvent OnAfterSearch;
  TkfPerformSearchEvent OnPerformCustomSearch;

 protected:
  void KeyUp(WORD& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void Dispatch(TMessage& M) override;
  void Paint() override;
  bool DrawsBorder() const override;
  void CMFontChanged(TMessage& M) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool FrameEnabled() const;
  bool FrameTransparent() const;
  // The field the picture mask of PictureMaskFromField comes from.
  String EffectiveSearchField();
  void PaintUnfocused();
  // Starts the delay timer after a search key.
  void ScheduleSearch();
  // A typed character shaped by the picture mask, when there is one.
  void ShapeTypedChar(Char& Key);

  std::unique_ptr<TDataLink> FDataLink;
  Cardinal FTimerInterval = kSearchDelay;
  TTimer* FTimer = nullptr;
  bool FShowMatchText = false;
  String LastValue;
  int FieldNo = 0;
  String FSearchField;
  String FPictureMask;
  bool FPictureMaskAutoFill = true;
  bool FPictureMaskFromField = false;
  std::unique_ptr<TkfEditFrame> FFrame;
  bool FFocused = false;
  int FSearchDelay = 0;
  TkfSearchCaseSensitivity FCaseSensitivity = kfcsAutoDetect;
  TkfController* FController = nullptr;
  bool FDisableThemes = false;
};
