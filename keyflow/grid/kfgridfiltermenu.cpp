// The grid's title drop-down menu: the menu form, what the menu offers for a
// column, the filter items with their periods relative to today, sorting,
// grouping and the column items.
#include "keyflow/grid/kfgridfiltermenu.h"

#include <initializer_list>
#include <type_traits>
#include <utility>

#include "keyflow/common/KFFieldSearch.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFListFormats.h"
#include "keyflow/common/KFPropAccess.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/edits/kfmenuitem.h"
#include "keyflow/grid/kfdbgrid.h"
#include "keyflow/grid/kffilterdialog.h"
#include "keyflow/grid/kfinputstringform.h"
#include "keyflow/grid/kfinputtwostringform.h"
#include "platform/data/DBFields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"

// Builds and runs the drop-down menu behind a grid column's title, and picks the image drawn in
// that title. The grid hook finds or creates one form per grid, stores the clicked column in it
// and pops up the menu. The popup handler then reads the grid's options, the field type, the
// indexes and the current criterion to decide what is shown, enabled and checked. Click handlers
// work on that same stored column, so it must be set before the menu opens. Filter clicks replace
// the column's entry in the filter dialog's FieldInfo list and apply the filter; the popup checks
// and the title image read that list back.
ORV_COMPONENT_IMPL(TkfFormGridFilterTypes, TForm)

namespace {

// Item tags: the value filters (numbers 1 to 5, text 11 to 18) and the periods.
enum : int {
  // The date items reuse the number tags 1, 3, 4 and 5, so one handler serves both submenus. The
  // tag is also stored in the criterion, which is how a period is recognised when the menu opens
  // again.
  kTagEquals = 1,
  kTagNotEqual = 2,
  kTagLessThan = 3,
  kTagGreaterThan = 4,
  kTagBetween = 5,
  kTagTextEquals = 11,
  kTagTextNotEqual = 12,
  kTagStartsWith = 13,
  kTagNotStartsWith = 14,
  kTagContains = 15,
  kTagNotContains = 16,
  kTagEndsWith = 17,
  kTagNotEndsWith = 18,
  kTagTomorrow = 111,
  kTagToday = 112,
  kTagYesterday = 113,
  kTagNextWeek = 114,
  kTagThisWeek = 115,
  kTagLastWeek = 116,
  kTagNextMonth = 117,
  kTagThisMonth = 118,
  kTagLastMonth = 119,
  kTagNextQuarter = 120,
  kTagThisQuarter = 121,
  kTagLastQuarter = 122,
  kTagNextYear = 123,
  kTagThisYear = 124,
  kTagLastYear = 125,
};

// Relies on the period tags being contiguous, from 111 to 125. A new period has to fall inside
// this range, or move its ends, or else the click handler would ask for a value instead of
// computing dates.
bool IsPeriodTag(int tag) { return tag >= kTagTomorrow && tag <= kTagLastYear; }

// A criterion's shape, as the items see it.
bool IsExact(const TkfFieldInfo& c, bool nonMatching) {
  // An empty FilterValue still counts as exact here, whereas IsMatch requires a value.
  return c.MatchType == fdMatchExact && c.NonMatching == nonMatching;
}
bool IsMatch(const TkfFieldInfo& c, TkfFilterMatchType type, bool nonMatching) {
  return c.MatchType == type && c.NonMatching == nonMatching && !c.FilterValue.empty();
}
bool IsUpperOnly(const TkfFieldInfo& c) {
  // The three range tests exclude one another: a range with MaxValue "10" and no MinValue is upper
  // only, and one with both is neither upper nor lower only. A range with no bounds at all passes
  // none of them.
  return c.MatchType == fdMatchRange && !c.MaxValue.empty() && c.MinValue.empty();
}
bool IsLowerOnly(const TkfFieldInfo& c) {
  return c.MatchType == fdMatchRange && !c.MinValue.empty() && c.MaxValue.empty();
}
bool IsBothBounds(const TkfFieldInfo& c) {
  return c.MatchType == fdMatchRange && !c.MinValue.empty() && !c.MaxValue.empty();
}

bool OneOf(TFieldType type, std::initializer_list<TFieldType> types) {
  for (TFieldType t : types)
    if (t == type) return true;
  return false;
}

// The caption as a prompt word: without "&", lower case, no trailing dots.
String PromptWord(const String& caption) {
  // For example, "Does &not equal..." becomes "does not equal", ready to follow the column label
  // in the input prompt.
  String s = LowerCase(StripHotkey(caption));
  while (!s.empty() && s.back() == u'.') s.pop_back();
  return s;
}

// The first and last day of the calendar quarter `quarter` (0 to 3) of a year.
void QuarterRange(int year, int quarter, TDateTime& first, TDateTime& last) {
  // Quarter 2 gives month 7, so the range runs from 1 July to 30 September. The last day is looked
  // up for month + 2, the quarter's final month.
  const int month = quarter * 3 + 1;
  first = EncodeDate(year, month, 1);
  last = EncodeDate(year, month + 2, DaysInAMonth(year, month + 2));
}

void MonthRange(int year, int month, TDateTime& first, TDateTime& last) {
  // The month must already be 1 to 12; kfFilterPeriod handles the step across a year's end before
  // calling. February's last day follows the year, 29 in a leap year.
  first = EncodeDate(year, month, 1);
  last = EncodeDate(year, month, DaysInAMonth(year, month));
}

void SetIntlCaption(TMenuItem* item, const String& text) {
  // An empty translation keeps the caption the item already has, so a partly filled set of texts
  // still gives a readable menu.
  if (!text.empty()) item->SetCaption(text);
}

}  // namespace

// Turns a period tag into its first and last day, both included. The day and week cases are plain
// arithmetic on Today and keep any time part it has, so the caller passes a date without time. A
// tag that is not a period yields today.
void kfFilterPeriod(int Tag, TDateTime Today, TDateTime& First, TDateTime& Last) {
  WORD y = 0, m = 0, d = 0;
  DecodeDate(Today, y, m, d);
  // Weeks run from Sunday to Saturday. On a Wednesday w is 4, so this week is Today - 3 to Today +
  // 3, next week Today + 4 to Today + 10, and last week Today - 10 to Today - 4.
  const int w = DayOfWeek(Today);  // Sunday 1
  // Zero-based quarter: August gives (8 - 1) / 3 = 2, the third quarter.
  const int quarter = (m - 1) / 3;
  switch (Tag) {
    case kTagTomorrow: First = Last = Today + 1; break;
    case kTagToday: First = Last = Today; break;
    case kTagYesterday: First = Last = Today - 1; break;
    case kTagNextWeek: First = Today - w + 8, Last = Today - w + 14; break;
    case kTagThisWeek: First = Today - w + 1, Last = Today - w + 7; break;
    case kTagLastWeek: First = Today - w - 6, Last = Today - w; break;
    case kTagNextMonth:
      // December has no month 13 to encode, so it rolls over to January of the next year. The last
      // month and the neighbouring quarters wrap in the same way.
      if (m == 12) MonthRange(y + 1, 1, First, Last);
      else MonthRange(y, m + 1, First, Last);
      break;
    case kTagThisMonth: MonthRange(y, m, First, Last); break;
    case kTagLastMonth:
      if (m == 1) MonthRange(y - 1, 12, First, Last);
      else MonthRange(y, m - 1, First, Last);
      break;
    case kTagNextQuarter:
      // From November 2023, quarter is 3, so the next quarter becomes quarter 0 of 2024, January
      // to March.
      if (quarter == 3) QuarterRange(y + 1, 0, First, Last);
      else QuarterRange(y, quarter + 1, First, Last);
      break;
    case kTagThisQuarter: QuarterRange(y, quarter, First, Last); break;
    case kTagLastQuarter:
      if (quarter == 0) QuarterRange(y - 1, 3, First, Last);
      else QuarterRange(y, quarter - 1, First, Last);
      break;
    case kTagNextYear: First = EncodeDate(y + 1, 1, 1), Last = EncodeDate(y + 1, 12, 31); break;
    case kTagThisYear: First = EncodeDate(y, 1, 1), Last = EncodeDate(y, 12, 31); break;
    case kTagLastYear: First = EncodeDate(y - 1, 1, 1), Last = EncodeDate(y - 1, 12, 31); break;
    default: First = Last = Today; break;
  }
}

// ---- the form and its menu

TkfFormGridFilterTypes::TkfFormGridFilterTypes(TComponent* AOwner)
    : TForm(AOwner), Grid(dynamic_cast<TCustomGrid*>(AOwner)) {
  // Grid comes from the owner and stays null when the owner is not a TCustomGrid. DBGrid() narrows
  // it further, so most actions do nothing on another kind of grid.
  SetCaption(u"kfFormGridFilterTypes");
  GetFont()->SetName(u"Tahoma");
  // The dialog holds the FieldInfo list that is the filter state of the whole grid. It lives as
  // long as this form, so criteria survive between openings of the menu.
  FilterDialog = CreateComponent<TkfFilterDialog>(this);
  FilterDialog->FieldsFetchMethod = fmUseTFields;

  ImageList1 = CreateComponent<TImageList>(this);
  ImageList1->SetName(u"ImageList1");
  PopupFilterMenu = CreateComponent<TPopupMenu>(this);
  PopupFilterMenu->SetName(u"PopupFilterMenu");
  PopupFilterMenu->SetImages(ImageList1);
  // The menu's state is worked out here on every opening rather than kept up to date in between.
  // The handler captures this, which holds because the form owns the menu.
  PopupFilterMenu->OnPopup = [this](TObject* Sender) { PopupFilterMenuPopup(Sender); };

  // Creates one item, stores it in the given member and appends it to the parent. The item's class
  // is deduced from the member's type. Items appear in the order of these calls, and a parent must
  // be added before its children. Submenu heads and separators pass no handler.
  auto add = [this](auto*& item, TMenuItem* parent, const char16_t* name, const char16_t* caption, int tag,
                    void (TkfFormGridFilterTypes::*handler)(TObject*)) {
    using T = std::remove_reference_t<decltype(*item)>;
    item = CreateComponent<T>(this);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetTag(tag);
    if (handler) item->OnClick = [this, handler](TObject* Sender) { (this->*handler)(Sender); };
    parent->Add(item);
  };
  using F = TkfFormGridFilterTypes;
  TMenuItem* root = PopupFilterMenu->GetItems();
  add(SortSmallesttoLargest1, root, u"SortSmallesttoLargest1", u"&Sort Smallest to Largest", 0,
      &F::SortSmallesttoLargest1Click);
  add(SortLargesttoSmallest1, root, u"SortLargesttoSmallest1", u"S&ort Largest to Smallest", 0,
      &F::SortLargesttoSmallest1Click);
  add(N1, root, u"N1", u"-", 0, nullptr);
  add(ClearFilter1, root, u"ClearFilter1", u"C&lear Filter", 0, &F::ClearFilter1Click);

  add(NumberFilters1, root, u"NumberFilters1", u"Number &Filters", 0, nullptr);
  // These five share FilterMenuItemClick, which tells them apart by tag alone. An item with a
  // wrong tag would silently apply another filter.
  add(Equals1, NumberFilters1, u"Equals1", u"&Equals...", kTagEquals, &F::FilterMenuItemClick);
  add(Doesnotequal1, NumberFilters1, u"Doesnotequal1", u"Does &Not Equal...", kTagNotEqual, &F::FilterMenuItemClick);
  add(LessThan1, NumberFilters1, u"LessThan1", u"&Less Than...", kTagLessThan, &F::FilterMenuItemClick);
  add(GreaterThan1, NumberFilters1, u"GreaterThan1", u"&Greater Than...", kTagGreaterThan, &F::FilterMenuItemClick);
  add(Between1, NumberFilters1, u"Between1", u"Bet&ween...", kTagBetween, &F::FilterMenuItemClick);

  add(DateFilters1, root, u"DateFilters1", u"Date &Filters", 0, nullptr);
  DateFilters1->SetVisible(false);
  // Same tags as the number items: "Before" is an upper bound like "Less Than", and "After" a
  // lower bound like "Greater Than".
  add(Equals3, DateFilters1, u"Equals3", u"&Equals...", kTagEquals, &F::FilterMenuItemClick);
  add(Before1, DateFilters1, u"Before1", u"&Before", kTagLessThan, &F::FilterMenuItemClick);
  add(After1, DateFilters1, u"After1", u"&After", kTagGreaterThan, &F::FilterMenuItemClick);
  add(Between2, DateFilters1, u"Between2", u"Bet&ween", kTagBetween, &F::FilterMenuItemClick);
  add(N3, DateFilters1, u"N3", u"-", 0, nullptr);
  add(Tomorrow1, DateFilters1, u"Tomorrow1", u"Tomorrow", kTagTomorrow, &F::FilterMenuItemClick);
  add(Today1, DateFilters1, u"Today1", u"Today", kTagToday, &F::FilterMenuItemClick);
  add(Yesterday1, DateFilters1, u"Yesterday1", u"Yesterday", kTagYesterday, &F::FilterMenuItemClick);
  add(N4, DateFilters1, u"N4", u"-", 0, nullptr);
  add(NextWeek1, DateFilters1, u"NextWeek1", u"Next Week", kTagNextWeek, &F::FilterMenuItemClick);
  add(ThisWeek1, DateFilters1, u"ThisWeek1", u"This Week", kTagThisWeek, &F::FilterMenuItemClick);
  add(LastWeek1, DateFilters1, u"LastWeek1", u"Last Week", kTagLastWeek, &F::FilterMenuItemClick);
  add(N5, DateFilters1, u"N5", u"-", 0, nullptr);
  add(NextMonth1, DateFilters1, u"NextMonth1", u"Next Month", kTagNextMonth, &F::FilterMenuItemClick);
  add(ThisMonth1, DateFilters1, u"ThisMonth1", u"This Month", kTagThisMonth, &F::FilterMenuItemClick);
  add(LastMonth1, DateFilters1, u"LastMonth1", u"Last Month", kTagLastMonth, &F::FilterMenuItemClick);
  add(N6, DateFilters1, u"N6", u"-", 0, nullptr);
  add(NextQuarter1, DateFilters1, u"NextQuarter1", u"Next Quarter", kTagNextQuarter, &F::FilterMenuItemClick);
  add(ThisQuarter1, DateFilters1, u"ThisQuarter1", u"This Quarter", kTagThisQuarter, &F::FilterMenuItemClick);
  add(LastQuarter1, DateFilters1, u"LastQuarter1", u"Last Quarter", kTagLastQuarter, &F::FilterMenuItemClick);
  add(N7, DateFilters1, u"N7", u"-", 0, nullptr);
  add(NextYear1, DateFilters1, u"NextYear1", u"Next Year", kTagNextYear, &F::FilterMenuItemClick);
  add(ThisYear1, DateFilters1, u"ThisYear1", u"This Year", kTagThisYear, &F::FilterMenuItemClick);
  add(LastYear1, DateFilters1, u"LastYear1", u"Last Year", kTagLastYear, &F::FilterMenuItemClick);
  add(N8, DateFilters1, u"N8", u"-", 0, nullptr);
  N8->SetVisible(false);  // nothing follows the years

  add(TextFilters1, root, u"TextFilters1", u"Text &Filters", 0, nullptr);
  // Text items have their own equality tags, yet the click handler builds the same exact criterion
  // from them as from the number ones.
  add(Equals2, TextFilters1, u"Equals2", u"&Equals...", kTagTextEquals, &F::FilterMenuItemClick);
  add(Doesnotequal2, TextFilters1, u"Doesnotequal2", u"Does &not equal...", kTagTextNotEqual,
      &F::FilterMenuItemClick);
  add(Startswith1, TextFilters1, u"Startswith1", u"Starts w&ith...", kTagStartsWith, &F::FilterMenuItemClick);
  add(Doesnotstartwith1, TextFilters1, u"Doesnotstartwith1", u"D&oes not start with...", kTagNotStartsWith,
      &F::FilterMenuItemClick);
  add(Contains1, TextFilters1, u"Contains1", u"Cont&ains...", kTagContains, &F::FilterMenuItemClick);
  add(Doesnotcontain1, TextFilters1, u"Doesnotcontain1", u"&Does not contain...", kTagNotContains,
      &F::FilterMenuItemClick);
  add(Endswith1, TextFilters1, u"Endswith1", u"Ends wi&th...", kTagEndsWith, &F::FilterMenuItemClick);
  add(Doesnotendwith1, TextFilters1, u"Doesnotendwith1", u"Does not end wit&h...", kTagNotEndsWith,
      &F::FilterMenuItemClick);

  add(N2, root, u"N2", u"-", 0, nullptr);
  add(ClearGroupBy1, root, u"ClearGroupBy1", u"Clear Group By", 0, &F::ClearGroupBy1Click);
  // Shown by the popup handler when the column is the one the grid is grouped by.
  ClearGroupBy1->SetVisible(false);
  add(GroupBy1, root, u"GroupBy1", u"&Group By", 0, &F::GroupBy1Click);
  add(N9, root, u"N9", u"-", 0, nullptr);
  // This item is both a submenu head and has a click handler, which enables or disables the two
  // "Add Columns" items below it.
  add(AddRemoveColumns1, root, u"AddRemoveColumns1", u"&Columns", 0, &F::AddRemoveColumns1Click);
  add(RemoveColumn1, AddRemoveColumns1, u"RemoveColumn1", u"Remove Column", 0, &F::RemoveColumn1Click);
  add(AddColumnsAfter1, AddRemoveColumns1, u"AddColumnsAfter1", u"Add Columns After", 0, &F::AddColumnsAfter1Click);
  add(AddColumnsBefore1, AddRemoveColumns1, u"AddColumnsBefore1", u"Add Columns Before", 0,
      &F::AddColumnsBefore1Click);
}

// The filter dialog is the form's own, so that it goes with the form.
TkfFormGridFilterTypes::~TkfFormGridFilterTypes() = default;

TkfCustomDBGrid* TkfFormGridFilterTypes::DBGrid() const { return dynamic_cast<TkfCustomDBGrid*>(Grid); }

String TkfFormGridFilterTypes::ColumnFieldName() const {
  // Empty when no column is set or it is not a TkfColumn. Callers pass the result on as a field
  // name, so they have to cope with an empty one.
  auto* column = dynamic_cast<TkfColumn*>(Column);
  return column ? column->GetFieldName() : String();
}

TDataSet* TkfFormGridFilterTypes::GridDataSet() const {
  // A TkfCustomDBGrid without a data source gives null at once; the property lookup below is for
  // other grid classes.
  if (TkfCustomDBGrid* grid = DBGrid()) return grid->GetDataSource() ? grid->GetDataSource()->GetDataSet() : nullptr;
  // Another grid: its DataSource property, then that one's DataSet.
  TObject* source = Grid ? kfGetDataSource(Grid) : nullptr;
  return dynamic_cast<TDataSet*>(source ? kfGetDataSet(source) : nullptr);
}

TField* TkfFormGridFilterTypes::ColumnField() const {
  TDataSet* dataSet = GridDataSet();
  // Null both without a dataset and when the dataset has no field of that name. The popup handler
  // treats such a column as having an unknown type, so it offers no filter submenu for it.
  return dataSet ? dataSet->FindField(ColumnFieldName()) : nullptr;
}

TkfFieldInfo* TkfFormGridFilterTypes::FindItem(const String& fieldName) const {
  // Returns a pointer into the dialog's own list, or null when the column has no criterion. Don't
  // keep it across DeleteColumnCriteria or a push_back, which change that list.
  for (TkfFieldInfo& c : FilterDialog->FieldInfo)
    if (kfEqualIgnoreCase(c.FieldName, fieldName)) return &c;
  return nullptr;
}

bool TkfFormGridFilterTypes::IsClientCursor() const {
  // The grid option settles the question without looking at the dataset. Otherwise a
  // TClientDataSet always qualifies, while the two ADO classes also need the matching cursor
  // location.
  if (TkfCustomDBGrid* grid = DBGrid(); grid && grid->GetTitleMenuAttributes()->GetOptions().Contains(sfoClientCursor))
    return true;
  TDataSet* dataSet = GridDataSet();
  if (!dataSet) return false;
  if (kfObjectInheritsFrom(dataSet, u"TClientDataSet")) return true;
  return (kfObjectInheritsFrom(dataSet, u"TADOTable") || kfObjectInheritsFrom(dataSet, u"TADODataSet")) &&
         kfGetCursorLocation(dataSet) == 1;
}

// Tells whether the dataset has an index that leads with the menu's column and runs in the wanted
// direction. A dataset without index definitions counts as having none.
bool TkfFormGridFilterTypes::HasIndex(bool descending) const {
  TDataSet* dataSet = GridDataSet();
  TObject* defs = nullptr;
  if (!dataSet || !kfGetIndexDefs(dataSet, defs)) return false;
  auto* indexDefs = dynamic_cast<TIndexDefs*>(defs);
  if (!indexDefs) return false;
  // Refreshes the definitions first, so that the search sees the indexes as they are when the menu
  // opens.
  indexDefs->Update();
  const String field = ColumnFieldName();
  for (int i = 0; i < indexDefs->Count(); ++i) {
    const TIndexDef& def = (*indexDefs)[i];
    // Compares the leading field alone: "City;Name" gives "City", and a single-field index has no
    // semicolon, so the whole text is taken. An index on "Name;City" does not count for City,
    // since it does not order the rows by it.
    const String first = def.Fields.substr(0, def.Fields.find(u';'));
    if (kfEqualIgnoreCase(first, field) && def.Options.Contains(ixDescending) == descending) return true;
  }
  return false;
}

void TkfFormGridFilterTypes::DeleteColumnCriteria() {
  // Removes the first criterion of the column and stops, since the erase invalidates the iterator.
  // One is enough for what this menu adds, because a filter click calls this before it adds a new
  // entry.
  const String field = ColumnFieldName();
  auto& list = FilterDialog->FieldInfo;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (kfEqualIgnoreCase(it->FieldName, field)) {
      list.erase(it);
      return;
    }
}

void TkfFormGridFilterTypes::SortAscending(const String& fieldName) {
  // An empty name means the column the menu was opened for. The last argument of Sort is the
  // descending flag.
  if (TkfCustomDBGrid* grid = DBGrid()) grid->Sort(fieldName.empty() ? ColumnFieldName() : fieldName, false);
}

void TkfFormGridFilterTypes::SortDescending(const String& fieldName) {
  if (TkfCustomDBGrid* grid = DBGrid()) grid->Sort(fieldName.empty() ? ColumnFieldName() : fieldName, true);
}

void TkfFormGridFilterTypes::ApplyIntlCaptions() {
  const TkfIntl* intl = kfGlobalIntl();
  // Without an international object the captions set in the constructor remain.
  if (!intl) return;
  const TkfGridTitleMenuIntl& t = *intl->GetGridTitleMenu();
  const std::pair<TMenuItem*, const String*> captions[] = {
      {SortSmallesttoLargest1, &t.SortSmallesttoLargestCaption},
      {SortLargesttoSmallest1, &t.SortLargesttoSmallestCaption},
      {ClearFilter1, &t.ClearFilterCaption},
      {NumberFilters1, &t.NumberFiltersCaption},
      {Equals1, &t.NumberFiltersCaptionEquals},
      {Doesnotequal1, &t.NumberFiltersCaptionDoesNotEqual},
      {LessThan1, &t.NumberFiltersCaptionLessThan},
      {GreaterThan1, &t.NumberFiltersCaptionGreaterThan},
      {Between1, &t.NumberFiltersCaptionBetween},
      {DateFilters1, &t.DateFiltersCaption},
      {Equals3, &t.DateFiltersCaptionEquals},
      {Before1, &t.DateFiltersCaptionBefore},
      {After1, &t.DateFiltersCaptionAfter},
      {Between2, &t.DateFiltersCaptionBetween},
      {Tomorrow1, &t.DateFiltersCaptionTomorrow},
      {Today1, &t.DateFiltersCaptionToday},
      {Yesterday1, &t.DateFiltersCaptionYesterday},
      {NextWeek1, &t.DateFiltersCaptionNextWeek},
      {ThisWeek1, &t.DateFiltersCaptionThisWeek},
      {LastWeek1, &t.DateFiltersCaptionLastWeek},
      {NextMonth1, &t.DateFiltersCaptionNextMonth},
      {ThisMonth1, &t.DateFiltersCaptionThisMonth},
      {LastMonth1, &t.DateFiltersCaptionLastMonth},
      {NextQuarter1, &t.DateFiltersCaptionNextQuarter},
      {ThisQuarter1, &t.DateFiltersCaptionThisQuarter},
      {LastQuarter1, &t.DateFiltersCaptionLastQuarter},
      {NextYear1, &t.DateFiltersCaptionNextYear},
      {ThisYear1, &t.DateFiltersCaptionThisYear},
      {LastYear1, &t.DateFiltersCaptionLastYear},
      {TextFilters1, &t.TextFiltersCaption},
      {Equals2, &t.TextFiltersCaptionEquals},
      {Doesnotequal2, &t.TextFiltersCaptionDoesNotEqual},
      {Startswith1, &t.TextFiltersCaptionStartsWith},
      {Doesnotstartwith1, &t.TextFiltersCaptionDoesNotStartWith},
      {Contains1, &t.TextFiltersCaptionContains},
      {Doesnotcontain1, &t.TextFiltersCaptionDoesNotContain},
      {ClearGroupBy1, &t.ClearGroupByCaption},
      {GroupBy1, &t.GroupByCaption},
      {AddRemoveColumns1, &t.ColumnsCaption},
      {RemoveColumn1, &t.ColumnsCaptionRemove},
      {AddColumnsAfter1, &t.ColumnsCaptionAddAfter},
      {AddColumnsBefore1, &t.ColumnsCaptionAddBefore},
  };
  // Runs on each popup, so changed texts show at the next opening. The "Group By" text set here is
  // replaced later in the popup handler by one that includes the column label.
  for (const auto& [item, text] : captions) SetIntlCaption(item, *text);
}

void TkfFormGridFilterTypes::PopupFilterMenuPopup(TObject*) {
  ApplyIntlCaptions();
  TkfCustomDBGrid* grid = DBGrid();
  // On another kind of grid the menu opens with its captions updated and nothing else adjusted.
  if (!grid) return;
  // Must follow the grid's current data source, as a filter click applies the filter through this
  // dialog.
  FilterDialog->SetDataSource(grid->GetDataSource());
  const TkfSortFilterOptions options = grid->GetTitleMenuAttributes()->GetOptions();
  const String fieldName = ColumnFieldName();
  TField* field = ColumnField();
  TDataSet* dataSet = GridDataSet();

  bool canSortAsc = true, canSortDesc = true, canGroup = true;
  const bool showColumns = options.Contains(sfoSelectColumns);
  // Blob columns can be neither sorted nor grouped. A null field fails this cast and takes the
  // other branch, where the column is judged by its name.
  if (dynamic_cast<TBlobField*>(field)) {
    canSortAsc = canSortDesc = canGroup = false;
  } else {
    if (!options.Contains(sfoSortDescending)) {
      SortLargesttoSmallest1->SetEnabled(false);
      canSortDesc = false;
    } else {
      // Descending order needs a matching descending index, or a client cursor on a grid allowed
      // to create indexes. Ascending order below is less strict: a client cursor alone is enough.
      canSortDesc = HasIndex(true) || (IsClientCursor() && options.Contains(sfoCreateIndexes));
    }
    const String label = field ? field->GetDisplayName() : fieldName;
    const TkfIntl* intl = kfGlobalIntl();
    const String groupBy = intl ? intl->GetGridTitleMenu()->GroupByCaption : String();
    // A translated text is joined to the label as it is, so it needs its own trailing space, as
    // the built-in "Group By " has.
    GroupBy1->SetCaption(groupBy.empty() ? u"Group By " + label : groupBy + label);
    // The empty test matters: on an ungrouped grid the group name may be empty too, and two empty
    // names would compare as equal and check the item.
    GroupBy1->SetChecked(!fieldName.empty() && kfEqualIgnoreCase(grid->GetGroupFieldName(), fieldName));
    ClearGroupBy1->SetVisible(GroupBy1->GetChecked());
    canSortAsc = options.Contains(sfoSortAscending) && (IsClientCursor() || HasIndex(false));
    canGroup = options.Contains(sfoGrouping);
    // The event comes after the option has been read and gets the answer by reference, so a
    // handler can both forbid and allow grouping. The sort and filter events work the same way.
    if (grid->OnCanGroup) grid->OnCanGroup(grid, fieldName, canGroup);
    if (grid->OnCanSort) {
      // Each direction asks about its own answer.
      grid->OnCanSort(grid, fieldName, true, canSortDesc);
      grid->OnCanSort(grid, fieldName, false, canSortAsc);
    }
    // Both marks are cleared first, because the items keep their state from the last opening,
    // possibly for another column.
    SortSmallesttoLargest1->SetChecked(false);
    SortLargesttoSmallest1->SetChecked(false);
    TIndexDef* active = nullptr;
    // The active index definition is preferred because it knows the direction. Without one, just
    // the first index field name is left, and a match is shown as ascending.
    if (dataSet && kfGetActiveIndexDef(dataSet, active) && active) {
      const String first = active->Fields.substr(0, active->Fields.find(u';'));
      if (kfEqualIgnoreCase(first, fieldName)) {
        if (active->Options.Contains(ixDescending)) SortLargesttoSmallest1->SetChecked(true);
        else SortSmallesttoLargest1->SetChecked(true);
      }
    } else if (dataSet && kfEqualIgnoreCase(kfGetFirstIndexFieldName(dataSet), fieldName)) {
      SortSmallesttoLargest1->SetChecked(true);
    }
  }
  SortSmallesttoLargest1->SetEnabled(canSortAsc);
  SortSmallesttoLargest1->SetVisible(canSortAsc);
  SortLargesttoSmallest1->SetEnabled(canSortDesc);
  SortLargesttoSmallest1->SetVisible(canSortDesc);
  GroupBy1->SetEnabled(canGroup);
  GroupBy1->SetVisible(canGroup);
  // A column that is already the group cannot be chosen again; its item stays as a checked label
  // while "Clear Group By" is shown.
  if (GroupBy1->GetChecked()) GroupBy1->SetEnabled(false);
  AddRemoveColumns1->SetVisible(showColumns);

  TkfFieldInfo* c = FindItem(fieldName);
  ClearFilter1->SetEnabled(c != nullptr);
  // The submenu heads are checked whenever the column has any criterion, so an active filter can
  // be seen without opening the submenu.
  for (TMenuItem* sub : {static_cast<TMenuItem*>(NumberFilters1), DateFilters1, static_cast<TMenuItem*>(TextFilters1)})
    sub->SetChecked(c != nullptr);

  if (options.Contains(sfoFilter)) {
    // ftUnknown is in none of the three type lists, so a column without a field starts with
    // canFilter false.
    const TFieldType type = field ? field->GetDataType() : ftUnknown;
    TextFilters1->SetVisible(OneOf(type, {ftString, ftBlob, ftMemo, ftWideString, ftWideMemo}));
    NumberFilters1->SetVisible(
        OneOf(type, {ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftFMTBcd}));
    DateFilters1->SetVisible(OneOf(type, {ftDate, ftTime, ftDateTime, ftTimeStamp}));
    bool canFilter = TextFilters1->GetVisible() || NumberFilters1->GetVisible() || DateFilters1->GetVisible();
    if (grid->OnCanFilter) {
      // A handler that answers false hides everything. One that answers true for an unlisted type
      // brings back no submenu, just the "Clear Filter" item.
      grid->OnCanFilter(grid, fieldName, canFilter);
      if (!canFilter) {
        TextFilters1->SetVisible(false);
        NumberFilters1->SetVisible(false);
        DateFilters1->SetVisible(false);
      }
    }
    ClearFilter1->SetVisible(canFilter);
  } else {
    TextFilters1->SetVisible(false);
    NumberFilters1->SetVisible(false);
    DateFilters1->SetVisible(false);
    ClearFilter1->SetVisible(false);
  }
  // Has to come after the submenus' visibility is settled, since it decides by visibility which
  // items to check.
  CheckFilterItems(c);
  // Comes last, so a handler sees the finished menu and its own changes are not overwritten before
  // it is shown.
  if (grid->OnPopupTitleDropDown) grid->OnPopupTitleDropDown(grid, PopupFilterMenu);
}

void TkfFormGridFilterTypes::CheckFilterItems(const TkfFieldInfo* c) {
  // Without a criterion each tested item is unchecked, so a null c needs no separate clearing.
  auto check = [c](TMenuItem* item, bool (*test)(const TkfFieldInfo&)) { item->SetChecked(c && test(*c)); };
  if (NumberFilters1->GetVisible()) {
    check(Equals1, [](const TkfFieldInfo& i) { return IsExact(i, false); });
    check(Doesnotequal1, [](const TkfFieldInfo& i) { return IsExact(i, true); });
    check(LessThan1, IsUpperOnly);
    check(GreaterThan1, IsLowerOnly);
    check(Between1, IsBothBounds);
  } else if (!DateFilters1->GetVisible() && !TextFilters1->GetVisible()) {
    for (TMenuItem* item : {Equals1, Doesnotequal1, LessThan1, GreaterThan1, Between1}) item->SetChecked(false);
  }
  if (DateFilters1->GetVisible()) {
    // Clears the whole submenu, since a period checked earlier would otherwise stay checked beside
    // the new one. Separators are cleared along with the rest.
    for (int i = 0; i < DateFilters1->Count(); ++i) DateFilters1->Items(i)->SetChecked(false);
    // A period is stored as an ordinary range with two bounds, which would also pass as "Between".
    // The tag is therefore looked at first, and the shape tests are left for the other criteria.
    if (c && IsPeriodTag(c->Tag)) {
      for (int i = 0; i < DateFilters1->Count(); ++i)
        if (DateFilters1->Items(i)->GetTag() == c->Tag) DateFilters1->Items(i)->SetChecked(true);
    } else {
      check(Equals3, [](const TkfFieldInfo& i) { return IsExact(i, false); });
      check(Before1, IsUpperOnly);
      check(After1, IsLowerOnly);
      check(Between2, IsBothBounds);
    }
  }
  if (TextFilters1->GetVisible()) {
    check(Equals2, [](const TkfFieldInfo& i) { return IsExact(i, false); });
    check(Doesnotequal2, [](const TkfFieldInfo& i) { return IsExact(i, true); });
    check(Startswith1, [](const TkfFieldInfo& i) { return IsMatch(i, fdMatchStart, false); });
    check(Doesnotstartwith1, [](const TkfFieldInfo& i) { return IsMatch(i, fdMatchStart, true); });
    check(Contains1, [](const TkfFieldInfo& i) { return IsMatch(i, fdMatchAny, false); });
    check(Doesnotcontain1, [](const TkfFieldInfo& i) { return IsMatch(i, fdMatchAny, true); });
    check(Endswith1, [](const TkfFieldInfo& i) { return IsMatch(i, fdMatchEnd, false); });
    check(Doesnotendwith1, [](const TkfFieldInfo& i) { return IsMatch(i, fdMatchEnd, true); });
  }
}

// Fills in the match type and bounds; the caller sets the field name and the tag.
void TkfFormGridFilterTypes::SetPeriodCriterion(TkfFieldInfo& C, int Tag) const {
  TDateTime first = 0, last = 0;
  kfFilterPeriod(Tag, Date(), first, last);
  // A day is a range too: on a date-time field a bound without time takes
  // the whole day, where an equal date text would match only midnight.
  C.MatchType = fdMatchRange;
  // The bounds are stored as texts made from today's date at the moment of the click, in the
  // format DateToStr uses.
  C.MinValue = DateToStr(first);
  C.MaxValue = DateToStr(last);
}

void TkfFormGridFilterTypes::FilterMenuItemClick(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  const int tag = item->GetTag();
  const String fieldName = ColumnFieldName();
  // Taken from the item on screen, so the prompt follows the translated caption.
  const String caption = PromptWord(item->GetCaption());

  TkfFieldInfo criterion;
  criterion.FieldName = fieldName;
  criterion.DisplayLabel = fieldName;
  criterion.Tag = tag;
  // Periods need no input and go straight to the list; the other tags ask for a value first.
  if (IsPeriodTag(tag)) {
    SetPeriodCriterion(criterion, tag);
  } else {
    String value1, value2;
    // The input starts with the old value when the current criterion has the same shape as the
    // chosen item. With "Less Than 100" active, choosing "Less Than" again offers 100, while
    // "Equals" starts empty.
    if (const TkfFieldInfo* c = FindItem(fieldName)) {
      switch (tag) {
        case kTagEquals:
        case kTagTextEquals:
          if (IsExact(*c, false)) value1 = c->FilterValue;
          break;
        case kTagNotEqual:
        case kTagTextNotEqual:
          if (IsExact(*c, true)) value1 = c->FilterValue;
          break;
        case kTagLessThan:
          if (IsUpperOnly(*c)) value1 = c->MaxValue;
          break;
        case kTagGreaterThan:
          if (IsLowerOnly(*c)) value1 = c->MinValue;
          break;
        case kTagBetween:
          // More lenient than the other cases: one bound is enough. After "Less Than 100" the
          // range form opens with 100 as the upper value and an empty lower one. A period's two
          // dates are offered as well.
          if (c->MatchType == fdMatchRange && (!c->MinValue.empty() || !c->MaxValue.empty()))
            value1 = c->MinValue, value2 = c->MaxValue;
          break;
        case kTagStartsWith:
        case kTagNotStartsWith:
          if (c->MatchType == fdMatchStart && c->NonMatching == (tag == kTagNotStartsWith)) value1 = c->FilterValue;
          break;
        case kTagContains:
        case kTagNotContains:
          if (c->MatchType == fdMatchAny && c->NonMatching == (tag == kTagNotContains)) value1 = c->FilterValue;
          break;
        case kTagEndsWith:
        case kTagNotEndsWith:
          if (c->MatchType == fdMatchEnd && c->NonMatching == (tag == kTagNotEndsWith)) value1 = c->FilterValue;
          break;
        default: break;
      }
    }
    auto* column = dynamic_cast<TkfColumn*>(Column);
    // For a column labelled "Price" and the item "&Less Than..." the prompt reads "Price less
    // than".
    const String prompt = (column ? column->GetDisplayLabel() : fieldName) + u" " + caption;
    TField* field = ColumnField();
    if (tag == kTagBetween) {
      // The upper bound is passed before the lower one: value2 holds the maximum and value1 the
      // minimum. When the input returns false the method leaves before touching the list, so the
      // old filter stays in force.
      if (!kfInputFilterRange(this, field, prompt, value2, value1)) return;
    } else if (!kfInputFilterValue(this, field, prompt, value1)) {
      return;
    }
    switch (tag) {
      case kTagEquals:
      case kTagTextEquals:
      case kTagNotEqual:
      case kTagTextNotEqual:
        criterion.MatchType = fdMatchExact;
        criterion.FilterValue = value1;
        criterion.NonMatching = tag == kTagNotEqual || tag == kTagTextNotEqual;
        break;
      // "Less Than" and "Greater Than" leave the bound itself out.
      case kTagLessThan:
        // With the value 10 this stores MaxValue "10" and no MinValue, the very shape IsUpperOnly
        // looks for when the menu next opens.
        criterion.MatchType = fdMatchRange;
        criterion.MaxValue = value1;
        criterion.MaxExclusive = true;
        break;
      case kTagGreaterThan:
        criterion.MatchType = fdMatchRange;
        criterion.MinValue = value1;
        criterion.MinExclusive = true;
        break;
      case kTagBetween:
        criterion.MatchType = fdMatchRange;
        // Neither exclusive flag is set here, unlike in the two one-sided cases above.
        criterion.MinValue = value1;
        criterion.MaxValue = value2;
        break;
      case kTagStartsWith:
      case kTagNotStartsWith:
        criterion.MatchType = fdMatchStart;
        criterion.FilterValue = value1;
        criterion.NonMatching = tag == kTagNotStartsWith;
        break;
      case kTagContains:
      case kTagNotContains:
        criterion.MatchType = fdMatchAny;
        criterion.FilterValue = value1;
        criterion.NonMatching = tag == kTagNotContains;
        break;
      case kTagEndsWith:
      case kTagNotEndsWith:
        criterion.MatchType = fdMatchEnd;
        criterion.FilterValue = value1;
        criterion.NonMatching = tag == kTagNotEndsWith;
        break;
      // A tag without a case changes nothing: the current criterion is neither removed nor
      // replaced.
      default: return;
    }
  }
  // The old criterion goes only now that the new one is complete. Removing before adding keeps the
  // column from gathering a second entry, which FindItem would not reach.
  DeleteColumnCriteria();
  FilterDialog->FieldInfo.push_back(std::move(criterion));
  FilterDialog->ApplyFilter();
  if (Grid) Grid->Invalidate();
}

void TkfFormGridFilterTypes::ClearFilter1Click(TObject*) {
  // Drops this column's criterion alone; applying the filter again keeps the other columns'
  // criteria in effect.
  DeleteColumnCriteria();
  FilterDialog->ApplyFilter();
  if (Grid) Grid->Invalidate();
}

void TkfFormGridFilterTypes::SortSmallesttoLargest1Click(TObject*) { SortAscending(ColumnFieldName()); }

void TkfFormGridFilterTypes::SortLargesttoSmallest1Click(TObject*) { SortDescending(ColumnFieldName()); }

void TkfFormGridFilterTypes::GroupBy1Click(TObject*) {
  TkfCustomDBGrid* grid = DBGrid();
  if (!grid) return;
  const String fieldName = ColumnFieldName();
  bool doDefault = true;
  // The handler can cancel by clearing doDefault, before any part of the grid has changed. The
  // other "before" events in these handlers follow the same pattern.
  if (grid->OnBeforeMenuGroup) grid->OnBeforeMenuGroup(grid, fieldName, doDefault);
  if (!doDefault) return;
  // The group field is set first, then its column is moved to the front, and the sort comes last,
  // reading the group name back from the grid. Sorting by the group field brings rows with equal
  // values together.
  grid->SetGroupFieldName(fieldName);
  grid->ColumnByName(fieldName)->SetIndex(0);
  grid->ApplySelected();
  SortAscending(grid->GetGroupFieldName());
  grid->Invalidate();
}

void TkfFormGridFilterTypes::ClearGroupBy1Click(TObject*) {
  TkfCustomDBGrid* grid = DBGrid();
  if (!grid) return;
  bool doDefault = true;
  if (grid->OnBeforeMenuClearGroup) grid->OnBeforeMenuClearGroup(grid, ColumnFieldName(), doDefault);
  // An empty name ends the grouping. This handler does not itself move the column back or change
  // the sort.
  if (doDefault) grid->SetGroupFieldName(String());
}

void TkfFormGridFilterTypes::RemoveColumn1Click(TObject*) {
  TkfCustomDBGrid* grid = DBGrid();
  auto* column = dynamic_cast<TkfColumn*>(Column);
  if (!grid || !column) return;
  bool doDefault = true;
  if (grid->OnBeforeMenuColumnRemove) grid->OnBeforeMenuColumnRemove(grid, column->GetFieldName(), doDefault);
  // The column is hidden, not deleted, which is why AddRemoveColumns1Click looks for invisible
  // columns to decide whether any can be added.
  if (doDefault) column->SetVisible(false);
}

void TkfFormGridFilterTypes::AddColumnsAfter1Click(TObject*) {
  TkfCustomDBGrid* grid = DBGrid();
  if (!grid) return;
  const String fieldName = ColumnFieldName();
  bool doDefault = true;
  // The third argument is the "before" flag: false here and true in AddColumnsBefore1Click. The
  // event and the dialog get the same value, so a handler can tell which side was chosen.
  if (grid->OnBeforeMenuColumnAdd) grid->OnBeforeMenuColumnAdd(grid, fieldName, false, doDefault);
  if (doDefault) grid->ExecuteSelectGridColumnsDialog(fieldName, false);
}

void TkfFormGridFilterTypes::AddColumnsBefore1Click(TObject*) {
  TkfCustomDBGrid* grid = DBGrid();
  if (!grid) return;
  const String fieldName = ColumnFieldName();
  bool doDefault = true;
  if (grid->OnBeforeMenuColumnAdd) grid->OnBeforeMenuColumnAdd(grid, fieldName, true, doDefault);
  if (doDefault) grid->ExecuteSelectGridColumnsDialog(fieldName, true);
}

void TkfFormGridFilterTypes::AddRemoveColumns1Click(TObject*) {
  TkfCustomDBGrid* grid = DBGrid();
  TDataSet* dataSet = GridDataSet();
  if (!grid || !dataSet) return;
  bool anyHidden = false, canAdd = false;
  // Goes through the dataset's fields rather than the grid's columns and skips those already
  // visible. With nothing hidden, both "Add" items end up disabled.
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    TField* field = dataSet->Fields()[i];
    if (grid->ColumnByName(field->GetFieldName())->GetVisible()) continue;
    anyHidden = true;
    String groups;
    grid->DoOnAddSelectColumn(field, groups, canAdd);
    if (canAdd) {
      AddColumnsAfter1->SetEnabled(true);
      AddColumnsBefore1->SetEnabled(true);
    }
  }
  if (!anyHidden || !canAdd) {
    AddColumnsAfter1->SetEnabled(false);
    AddColumnsBefore1->SetEnabled(false);
  }
}

// ---- the grid's title image

void TkfCustomDBGrid::CalcTitleMenuImage(TField* Field, TkfTitleImageAttributes& Attributes) {
  // Leaving early keeps Attributes as the caller passed them, so a title without a field or
  // without the menu gets no image from here.
  if (!Field || !TitleMenuEnabled()) return;
  const String fieldName = Field->GetFieldName();
  bool canShow = true;
  // With filtering on, a blob column has to hold text or rich text to get the mark. The event
  // below can still overrule that either way.
  if (dynamic_cast<TBlobField*>(Field) && FTitleMenuAttributes->GetOptions().Contains(sfoFilter))
    canShow = OneOf(Field->GetDataType(), {ftString, ftMemo, ftWideString, ftWideMemo}) || kfIsRichEditField(Field, false);
  if (OnCanShowTitleDropDown) OnCanShowTitleDropDown(this, fieldName, canShow);
  if (!canShow) return;
  // The margin is set before the group header test, so a group header gets the margin but no image
  // index.
  Attributes.Margin = 1;
  if (Attributes.IsGroupHeader) return;
  TDataSet* dataSet = GetDataSource() ? GetDataSource()->GetDataSet() : nullptr;
  String sortField = dataSet ? kfGetFirstIndexFieldName(dataSet) : String();
  bool descending = dataSet && kfIsActiveIndexDescending(dataSet);
  // Lets a handler replace the sort field and direction found in the dataset, for instance when
  // the rows are sorted by other means.
  if (OnQuerySortField) OnQuerySortField(this, sortField, descending);
  bool filtered = false;
  // Looks for an existing menu form among the grid's components and does not create one, so
  // drawing titles has no side effect. No form means no criteria from this menu, and the column
  // counts as unfiltered.
  for (int i = 0; i < ComponentCount() && !filtered; ++i)
    if (auto* menu = dynamic_cast<TkfFormGridFilterTypes*>(Components(i))) filtered = menu->FindItem(fieldName);
  // The images: 0 the drop-down mark, 1 and 2 sorted up and down, 3 filtered,
  // 4 and 5 filtered and sorted up and down.
  if (!sortField.empty() && UpperCase(sortField) == UpperCase(fieldName))
    Attributes.ImageIndex = descending ? (filtered ? 5 : 2) : (filtered ? 4 : 1);
  else
    Attributes.ImageIndex = filtered ? 3 : 0;
}

// ---- the grids' hook

TkfFormGridFilterTypes* kfGridFilterTypesNeeded(TkfCustomDBGrid* Grid) {
  // The form is created at first use with the grid as its owner, so the grid frees it. Reusing it
  // matters beyond saving work: the filter criteria live in its dialog, and a second form would
  // start with an empty list.
  for (int i = 0; i < Grid->ComponentCount(); ++i)
    if (auto* form = dynamic_cast<TkfFormGridFilterTypes*>(Grid->Components(i))) return form;
  return CreateComponent<TkfFormGridFilterTypes>(Grid);
}

void kfRegisterGridTitleFilterMenu() {
  kfRegisterGridFilterMenu([](TkfCustomDBGrid* grid, TkfColumn* column, TPoint at) {
    TkfFormGridFilterTypes* form = kfGridFilterTypesNeeded(grid);
    // Must be set before Popup, because the popup handler and later the click handlers read Column
    // to know which field they act on.
    form->Column = column;
    form->PopupFilterMenu->Popup(at.x, at.y);
  });
}
