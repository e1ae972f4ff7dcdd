// A grid's stored column list (Selected) and control types (ControlType) as
// a layout file or a form holds them: the input's text up to the first NUL
// is the column list, the rest the control-type list. The grid lays itself
// out over an in-memory table and draws every cell a control type claims.
// Whatever the lists say, the layout and the drawing raise nothing, the
// control cache has one item per grid column, and a cell served by a
// control names one.
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "keyflow/common/KFIntl.h"
#include "keyflow/grid/kfdbgrid.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// Every layout and every cell scans both lists, so an input's cost grows
// with columns times entries, and with it the coverage bookkeeping: a few
// columns and control types reach every path, longer lists only repeat them
// more slowly. Inputs up to 128 bytes, the first eight lines of each list.
constexpr std::size_t kLargestInput = 128;
constexpr int kLinesUsed = 8;

void KeepFirstLines(TStrings* list) {
  while (list->GetCount() > kLinesUsed) list->Delete(list->GetCount() - 1);
}

struct TScene {
  TForm* Form = nullptr;
  TkfCustomDBGrid* Grid = nullptr;
  TMemoryDataSet* Data = nullptr;
  TDataSource* Source = nullptr;
};

TScene& Scene() {
  static TScene scene = [] {
    TScene s;
    s.Form = new TForm(nullptr);
    s.Form->SetBounds(0, 0, 500, 300);
    // Controls the control types may name.
    auto* edit = new TEdit(s.Form);
    edit->SetName(u"NameEdit");
    edit->SetParent(s.Form);
    auto* panel = new TPanel(s.Form);
    panel->SetName(u"Panel1");
    panel->SetParent(s.Form);
    s.Data = new TMemoryDataSet(nullptr);
    s.Data->FieldDefs().Add(u"ID", ftInteger);
    s.Data->FieldDefs().Add(u"NAME", ftString, 20);
    s.Data->FieldDefs().Add(u"PIC", ftBlob);
    s.Data->FieldDefs().Add(u"FLAG", ftString, 5);
    s.Data->FieldDefs().Add(u"ACTIVE", ftBoolean);
    s.Data->FieldDefs().Add(u"BORN", ftDate);
    s.Data->Open();
    const char16_t* flags[] = {u"Y", u"n", u""};
    for (int i = 0; i < 3; ++i) {
      s.Data->Append();
      s.Data->FieldByName(u"ID")->SetAsInteger(i - 1);
      s.Data->FieldByName(u"NAME")->SetAsString(u"Name");
      s.Data->FieldByName(u"FLAG")->SetAsString(flags[i]);
      s.Data->FieldByName(u"ACTIVE")->SetAsBoolean(i == 1);
      // One picture blob that holds no picture.
      if (i == 2) s.Data->FieldByName(u"PIC")->SetAsBytes(TBytes{1, 0, 0, 1, 2, 0, 0, 0, 'B', 'M'});
      s.Data->Post();
    }
    s.Data->First();
    s.Source = new TDataSource(nullptr);
    s.Source->SetDataSet(s.Data);
    s.Grid = new TkfCustomDBGrid(s.Form);
    s.Grid->SetParent(s.Form);
    // Room for the title and the three records: more rows only repeat them.
    s.Grid->SetBounds(0, 0, 480, 80);
    s.Grid->SetUseTFields(false);
    s.Grid->SetDataSource(s.Source);
    s.Form->Show();
    // Cells are drawn onto the grid's bitmap, as off-screen painting does.
    kfGlobalIntl()->SetGridPaintStyle(gpsBitmapCanvas);
    return s;
  }();
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kLargestInput) return 0;
  TScene& s = Scene();
  const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t selectedSize = nul ? static_cast<std::size_t>(nul - data) : size;
  const String selected = orv::fuzz::InputText(data, selectedSize);
  const String controls =
      nul ? orv::fuzz::InputText(nul + 1, size - selectedSize - 1) : String();
  TkfCustomDBGrid* grid = s.Grid;
  grid->GetSelected()->SetText(selected);
  grid->GetControlType()->SetText(controls);
  KeepFirstLines(grid->GetSelected());
  KeepFirstLines(grid->GetControlType());
  grid->ResetProportionalWidths();
  grid->LayoutChanged();
  const int cols = grid->GetColCount();
  for (int c = 0; c < cols; ++c) {
    const TkfCacheColInfoItem* item = grid->CacheColInfo(c);
    if (!item) std::abort();
    // The title row is never a control cell; the records' rows are.
    for (int r = 1; r < grid->GetRowCount(); ++r) {
      const TRect cell = grid->CellRect(c, r);
      grid->DrawControlCell(c, r, cell, r == grid->GetRow() ? TGridDrawState{gdSelected} : TGridDrawState{});
    }
  }
  if (grid->CacheColInfo(cols)) std::abort();
  // The current cell's control, when one serves it.
  TWinControl* control = nullptr;
  if (grid->IsCustomEditCell(grid->GetCol(), grid->GetRow(), control) && !control) std::abort();
  grid->UpdateCustomEdit();
  // Back to no columns, so that a run frees what it allocated: a run that
  // keeps more than it frees makes the fuzzer look for leaks in the whole heap.
  grid->GetSelected()->Clear();
  grid->GetControlType()->Clear();
  grid->LayoutChanged();
  return 0;
}
