// The grid's title drop-down menu: sorting by the pressed column, number,
// date (with periods relative to today) and text filters on it, clearing its
// filter, grouping by it, and removing or adding columns. The menu lives on
// a form that is never shown; the grid owns one such form, made on the first
// press of a title's drop-down mark. Filters are criteria of a private
// filter dialog, applied without its search form.
#pragma once
#include "platform/rtl/Clock.h"
#include "platform/vcl/Forms.h"

class TCustomGrid;
class TImageList;
class TPopupMenu;
class TMenuItem;
class TkfMenuItem;
class TkfFilterDialog;
struct TkfFieldInfo;
class TkfCustomDBGrid;
class TField;
class TDataSet;

class TkfFormGridFilterTypes : public TForm {
  ORV_CLASS(TkfFormGridFilterTypes, TForm)

 public:
  explicit TkfFormGridFilterTypes(TComponent* AOwner);
  ~TkfFormGridFilterTypes() override;

  // The menu's state for the column about to show it: items offered,
  // enabled and checked, captions from the global settings.
  void PopupFilterMenuPopup(TObject* Sender);
  // A filter item: asks the value(s) where the item needs them, then
  // replaces the column's criterion and applies the filter.
  void FilterMenuItemClick(TObject* Sender);
  void ClearFilter1Click(TObject* Sender);
  void SortSmallesttoLargest1Click(TObject* Sender);
  void SortLargesttoSmallest1Click(TObject* Sender);
  void GroupBy1Click(TObject* Sender);
  void ClearGroupBy1Click(TObject* Sender);
  void RemoveColumn1Click(TObject* Sender);
  void AddColumnsAfter1Click(TObject* Sender);
  void AddColumnsBefore1Click(TObject* Sender);
  // The column submenu opens: the add items are offered while a hidden field may be added.
  void AddRemoveColumns1Click(TObject* Sender);
  void ApplyIntlCaptions();

  // The criterion of the field, ignoring case; nullptr when it has none.
  TkfFieldInfo* FindItem(const String& fieldName) const;
  // The data set keeps its records on the client (sorts any field itself).
  bool IsClientCursor() const;
  // An empty name sorts by the column's field.
  void SortAscending(const String& fieldName);
  void SortDescending(const String& fieldName);

  TImageList* ImageList1 = nullptr;
  TPopupMenu* PopupFilterMenu = nullptr;
  TkfMenuItem *SortSmallesttoLargest1 = nullptr, *SortLargesttoSmallest1 = nullptr, *N1 = nullptr;
  TkfMenuItem *ClearFilter1 = nullptr, *NumberFilters1 = nullptr;
  TkfMenuItem *Equals1 = nullptr, *Doesnotequal1 = nullptr, *LessThan1 = nullptr, *GreaterThan1 = nullptr,
              *Between1 = nullptr;
  TMenuItem* DateFilters1 = nullptr;
  TMenuItem *Equals3 = nullptr, *Before1 = nullptr, *After1 = nullptr, *Between2 = nullptr;
  TMenuItem *N3 = nullptr, *N4 = nullptr, *N5 = nullptr, *N6 = nullptr, *N7 = nullptr, *N8 = nullptr;
  TkfMenuItem *Tomorrow1 = nullptr, *Today1 = nullptr, *Yesterday1 = nullptr;
  TkfMenuItem *NextWeek1 = nullptr, *ThisWeek1 = nullptr, *LastWeek1 = nullptr;
  TkfMenuItem *NextMonth1 = nullptr, *ThisMonth1 = nullptr, *LastMonth1 = nullptr;
  TkfMenuItem *NextQuarter1 = nullptr, *ThisQuarter1 = nullptr, *LastQuarter1 = nullptr;
  TkfMenuItem *NextYear1 = nullptr, *ThisYear1 = nullptr, *LastYear1 = nullptr;
  TkfMenuItem* TextFilters1 = nullptr;
  TkfMenuItem *Equals2 = nullptr, *Doesnotequal2 = nullptr, *Startswith1 = nullptr, *Doesnotstartwith1 = nullptr,
              *Contains1 = nullptr, *Doesnotcontain1 = nullptr, *Endswith1 = nullptr, *Doesnotendwith1 = nullptr;
  TkfMenuItem* N2 = nullptr;
  TMenuItem* ClearGroupBy1 = nullptr;
  TkfMenuItem* GroupBy1 = nullptr;
  TMenuItem *N9 = nullptr, *AddRemoveColumns1 = nullptr;
  TMenuItem *RemoveColumn1 = nullptr, *AddColumnsAfter1 = nullptr, *AddColumnsBefore1 = nullptr;

  TCustomGrid* Grid = nullptr;
  TObject* Column = nullptr;  // the TkfColumn whose title was pressed
  TkfFilterDialog* FilterDialog = nullptr;

 private:
  TkfCustomDBGrid* DBGrid() const;
  String ColumnFieldName() const;
  TDataSet* GridDataSet() const;
  TField* ColumnField() const;
  bool HasIndex(bool descending) const;
  void DeleteColumnCriteria();
  void CheckFilterItems(const TkfFieldInfo* C);
  // The criterion of a period item (tags 111 to 125) for today's date.
  void SetPeriodCriterion(TkfFieldInfo& C, int Tag) const;
};

// The first and last day of a period item (tags 111 to 125) on the day Today.
void kfFilterPeriod(int Tag, TDateTime Today, TDateTime& First, TDateTime& Last);

// Makes the grids open this menu on a press of a title's drop-down mark
// (the grid unit's start-up does it).
void kfRegisterGridTitleFilterMenu();
// The grid's menu form, made on first use.
TkfFormGridFilterTypes* kfGridFilterTypesNeeded(TkfCustomDBGrid* Grid);
