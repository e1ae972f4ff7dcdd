// The search summary: TkfFilterDialogView, a small form that lists the
// criteria of a filter dialog in a three-column grid (field, search type,
// value), read-only, closed with OK.
#pragma once
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"

class TButton;
class TStringGrid;
class TkfFilterDialog;
struct TkfFieldInfo;

class TkfFilterDialogView : public TForm {
  ORV_CLASS(TkfFilterDialogView, TForm)

 public:
  explicit TkfFilterDialogView(TComponent* owner);

  TStringGrid* StringGrid1 = nullptr;
  TButton* CancelBtn = nullptr;
  TButton* OKBtn = nullptr;

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  // Data rows are drawn here: black on white, clipped to the cell.
  void StringGrid1DrawCell(TObject* sender, int col, int row, const TRect& rect, TGridDrawState state);
  // Cells can be selected and copied but not changed.
  void StringGrid1Enter(TObject* sender);

 private:
  bool FMakingEditorReadOnly = false;
};

// The summary's row of a criterion: label, search type and value; all empty
// for a criterion of neither a value nor a range.
std::vector<String> kfFilterSummaryRow(const TkfFieldInfo& info, const TkfFilterDialog* dialog);
// Shows the summary of the criteria modally.
void kfShowFilterSummary(TkfFilterDialog* dialog, const std::vector<TkfFieldInfo>& fieldInfo);
