/*
 * Builds and shows a modal window that lists filter criteria in a three-column grid.
 * kfShowFilterSummary creates the form, gives the grid one row per criterion and fills it from
 * kfFilterSummaryRow. The constructor lays out the controls and then calls FormCreate for the
 * headings. Labels come through Text, from the global language settings or from built-in defaults.
 * The grid allows editing so that its cell editor can be used, and StringGrid1Enter makes that
 * editor read-only.
 */
#include "keyflow/grid/kffilterview.h"

#include <memory>

#include "keyflow/common/KFDrawUtils.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/common/KFStrings.h"
#include "keyflow/grid/kffilterdialog.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"

ORV_CLASS_IMPL(TkfFilterDialogView, TForm)

namespace {

constexpr int kDesignPPI = 96;
constexpr int kFormWidth = 489;
constexpr int kGridLeft = 8;
constexpr int kGridTop = 8;
constexpr int kGridWidth = 464;
constexpr int kGridHeight = 150;
// Together 457, which leaves 7 of kGridWidth. The grid has only a vertical scroll bar, so widening
// a column means narrowing another or enlarging the grid.
constexpr int kColumnWidths[3] = {120, 140, 197};
constexpr int kRowHeight = 18;
// Between the grid and the OK button, and below the button.
constexpr int kButtonGap = 9;
// A data cell's text starts this far inside the cell and is cut at this length.
constexpr int kCellTextOffset = 2;
constexpr std::size_t kCellTextMax = 255;

// Without a Screen object the design resolution is used.
int ScreenPPI() { return Screen ? Screen->GetPixelsPerInch() : kDesignPPI; }
int Scaled(int value) { return kfScaleByPPI(value, ScreenPPI()); }

const TkfFilterDialogIntl* Texts() {
  const TkfIntl* intl = kfGlobalIntl();
  return intl ? intl->GetFilterDialog() : nullptr;
}

// The argument picks a member of the settings, so one function serves all labels. The defaults
// replace a missing settings object as a whole; a single empty text in existing settings comes
// back empty, which is why callers test the caption.
String Text(String TkfFilterDialogIntl::*text) {
  static const TkfFilterDialogIntl defaults;
  const TkfFilterDialogIntl* texts = Texts();
  return (texts ? texts : &defaults)->*text;
}

}  // namespace

// ---- The rows

std::vector<String> kfFilterSummaryRow(const TkfFieldInfo& info, const TkfFilterDialog* dialog) {
  String type;
  String value;
  switch (info.MatchType) {
    case fdMatchExact:
    case fdMatchStart:
    case fdMatchAny: {
      // In a control's label & marks the shortcut key; a grid cell would show it as a character.
      type = kfRemoveChar(Text(info.MatchType == fdMatchExact   ? &TkfFilterDialogIntl::MatchExactLabel
                               : info.MatchType == fdMatchStart ? &TkfFilterDialogIntl::MatchStartLabel
                                                                : &TkfFilterDialogIntl::MatchAnyLabel),
                          u'&');
      value = info.FilterValue;
      if (info.NonMatching) {
        const String notText = Text(&TkfFilterDialogIntl::ViewSummaryNotText);
        const TkfFieldOperators ops = dialog ? dialog->FieldOperators : TkfFieldOperators();
        const TkfCriterionOperator op = FindCriterionOperator(info.FilterValue, ops);
        // Brackets show that the negation covers all parts. If the word is NOT, one value reads
        // "NOT Smith" and a compound one "NOT (a OR b)".
        value = op.IsOr || op.IsAnd ? notText + u" (" + info.FilterValue + u")" : notText + u" " + info.FilterValue;
      }
      break;
    }
    case fdMatchRange:
      type = kfRemoveChar(Text(&TkfFilterDialogIntl::ByRangeLabel), u'&');
      // A minimum of 10, exclusive, and a maximum of 20, inclusive, give ">10, <=20". The comma
      // appears only when both bounds are present.
      if (!info.MinValue.empty()) value = (info.MinExclusive ? u">" : u">=") + info.MinValue;
      if (!info.MinValue.empty() && !info.MaxValue.empty()) value += u", ";
      if (!info.MaxValue.empty()) value += (info.MaxExclusive ? u"<" : u"<=") + info.MaxValue;
      break;
    // The label is left empty as well. kfShowFilterSummary still writes the row, so such a
    // criterion shows as a blank line.
    default: return {String(), String(), String()};
  }
  return {info.DisplayLabel, type, value};
}

void kfShowFilterSummary(TkfFilterDialog* dialog, const std::vector<TkfFieldInfo>& fieldInfo) {
  // Application is the owner, but the unique_ptr deletes the form as soon as this function ends,
  // also when an exception leaves it.
  std::unique_ptr<TkfFilterDialogView> view(new TkfFilterDialogView(Application));
  TStringGrid* grid = view->StringGrid1;
  // One row more than there are criteria, since row 0 holds the headings; criterion i goes to row
  // i + 1.
  grid->SetRowCount(static_cast<int>(fieldInfo.size()) + 1);
  for (std::size_t i = 0; i < fieldInfo.size(); ++i) {
    const std::vector<String> row = kfFilterSummaryRow(fieldInfo[i], dialog);
    for (int col = 0; col < 3; ++col) grid->SetCells(col, static_cast<int>(i) + 1, row[static_cast<std::size_t>(col)]);
  }
  const String caption = Text(&TkfFilterDialogIntl::SummaryCaption);
  if (!caption.empty()) view->SetCaption(caption);
  view->ShowModal();
}

// ---- The form

TkfFilterDialogView::TkfFilterDialogView(TComponent* owner) : TForm(owner) {
  SetCaption(u"Show Search Summary");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  GetFont()->SetName(u"MS Sans Serif");
  GetFont()->SetSize(8);
  GetFont()->SetStyle(TFontStyles{fsBold});
  SetWidth(Scaled(kFormWidth));

  StringGrid1 = CreateComponent<TStringGrid>(this);
  StringGrid1->SetName(u"StringGrid1");
  StringGrid1->SetParent(this);
  StringGrid1->SetBounds(kGridLeft, kGridTop, Scaled(kGridWidth), Scaled(kGridHeight));
  StringGrid1->SetColCount(3);
  StringGrid1->SetFixedCols(0);
  StringGrid1->SetRowCount(2);
  StringGrid1->SetFixedRows(1);
  StringGrid1->SetDefaultRowHeight(kRowHeight);
  // goEditing is needed although nothing may be changed: text is selected and copied in the cell
  // editor, which StringGrid1Enter locks.
  StringGrid1->SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                                       goEditing});
  StringGrid1->SetScrollBars(ssVertical);
  for (int col = 0; col < 3; ++col) StringGrid1->SetColWidths(col, Scaled(kColumnWidths[col]));
  StringGrid1->SetTabOrder(1);
  StringGrid1->OnDrawCell = [this](TObject* sender, int col, int row, const TRect& rect, TGridDrawState state) {
    StringGrid1DrawCell(sender, col, row, rect, state);
  };
  StringGrid1->OnEnter = [this](TObject* sender) { StringGrid1Enter(sender); };

  // Escape closes the form through this button, which lies below what is shown.
  auto* cancel = CreateComponent<TBitBtn>(this);
  cancel->SetParent(this);
  cancel->SetKind(bkCancel);
  cancel->SetTabOrder(2);
  CancelBtn = cancel;

  OKBtn = CreateIntlDialogButton(this, kfbkOK);
  OKBtn->SetTabOrder(0);
  // The order counts from here on: the grid's real height gives the button's top, and that gives
  // the client height. At 96 pixels per inch the top is 8 + 150 + 9 = 167.
  const int buttonTop = StringGrid1->GetTop() + StringGrid1->GetHeight() + Scaled(kButtonGap);
  SetClientHeight(buttonTop + OKBtn->GetHeight() + Scaled(kButtonGap));
  OKBtn->SetTop(buttonTop);
  OKBtn->SetLeft((GetClientWidth() - OKBtn->GetWidth()) / 2);
  OKBtn->SetVisible(true);
  // Must follow SetClientHeight, because the button is placed just below the final client area.
  cancel->SetTop(GetClientHeight() + Scaled(kButtonGap));

  OnShow = [this](TObject* sender) { FormShow(sender); };
  // Called directly, and last, because it writes into StringGrid1, which must exist by then.
  FormCreate(this);
}

void TkfFilterDialogView::FormCreate(TObject*) {
  StringGrid1->SetCells(0, 0, Text(&TkfFilterDialogIntl::SummaryFieldLabel));
  StringGrid1->SetCells(1, 0, Text(&TkfFilterDialogIntl::SummarySearchLabel));
  StringGrid1->SetCells(2, 0, Text(&TkfFilterDialogIntl::SummaryValueLabel));
  const String caption = Text(&TkfFilterDialogIntl::SummaryCaption);
  // With an empty text the caption set in the constructor stays.
  if (!caption.empty()) SetCaption(caption);
}

void TkfFilterDialogView::FormShow(TObject*) {
  // Replaces the constructor's bold style when language settings exist; without them bold remains.
  if (const TkfIntl* intl = kfGlobalIntl()) GetFont()->SetStyle(intl->DialogFontStyle);
}

void TkfFilterDialogView::StringGrid1DrawCell(TObject*, int col, int row, const TRect& rect, TGridDrawState) {
  // The heading row keeps the look the grid gives it.
  if (row < StringGrid1->GetFixedRows()) return;
  TCanvas* canvas = StringGrid1->GetCanvas();
  canvas->GetBrush()->SetColor(clWhite);
  canvas->GetFont()->SetColor(clBlack);
  String text = StringGrid1->GetCells(col, row);
  // Only the drawn copy is shortened; the cell keeps its full text.
  if (text.size() > kCellTextMax) text.resize(kCellTextMax);
  const RECT clip = rect;
  // ETO_OPAQUE fills the whole rectangle before the text is written, which covers anything drawn
  // there before, such as the mark of a selected cell.
  ExtTextOut(canvas->GetHandle(), rect.left + kCellTextOffset, rect.top + kCellTextOffset, ETO_CLIPPED | ETO_OPAQUE,
             &clip, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

void TkfFilterDialogView::StringGrid1Enter(TObject*) {
  // Showing and hiding the editor moves the focus away and back, which enters the grid again.
  if (FMakingEditorReadOnly) return;
  // Once the editor is read-only there is nothing left to do, so the steps below run until they
  // have succeeded once.
  if (TInplaceEdit* editor = StringGrid1->GetInplaceEditor(); editor && editor->GetReadOnly()) return;
  FMakingEditorReadOnly = true;
  // The editor may not exist before editing has been switched on, so it is shown briefly, locked
  // and hidden again. The flag is set around all three steps because each switch can bring the
  // focus back here.
  StringGrid1->SetEditorMode(true);
  if (TInplaceEdit* editor = StringGrid1->GetInplaceEditor()) editor->SetReadOnly(true);
  StringGrid1->SetEditorMode(false);
  FMakingEditorReadOnly = false;
}
