// What the grid core tests share: a grid that shows its protected editing
// steps and counts its layouts, on a form, over an in-memory data set.
#pragma once
#include <memory>
#include <vector>

#include "keyflow/grid/kfdbgrid.h"
#include "platform/data/MemoryDataSet.h"
#include "tests/platform/vcl/StdCtrlsTestSupport.h"

class TProbeDBGrid : public TkfCustomDBGrid {
 public:
  explicit TProbeDBGrid(TComponent* AOwner) : TkfCustomDBGrid(AOwner) {}
  using TCustomGrid::MoveColumn;
  using TkfCustomDBGrid::CanEditModify;
  using TkfCustomDBGrid::ColWidthsChanged;
  using TkfCustomDBGrid::GetEditText;
  using TkfCustomDBGrid::SetEditText;
  TGridOptions BaseOptions() const { return TCustomGrid::GetOptions(); }
  int layouts = 0;
  std::vector<int> scrolls;  // the distances the data set reported scrolling by
  void Scroll(int Distance) override {
    scrolls.push_back(Distance);
    TkfCustomDBGrid::Scroll(Distance);
  }
  void LayoutChanged() override {
    ++layouts;
    TkfCustomDBGrid::LayoutChanged();
  }
  // The editor's text as the user typed it into the current cell.
  void Type(const String& text) {
    if (!CanEditModify()) return;
    SetEditText(GetCol(), GetRow(), text);
  }
};

class KfGridTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    FData = std::make_unique<TMemoryDataSet>(nullptr);
    FSource = std::make_unique<TDataSource>(nullptr);
    FSource->SetDataSet(FData.get());
  }
  void TearDown() override {
    ControlTest::TearDown();
    FSource.reset();
    FData.reset();
  }
  // A grid 400 x 200 on the form.
  TProbeDBGrid* NewGrid(bool useTFields = true) {
    auto* grid = Make<TProbeDBGrid>();
    grid->SetBorderStyle(bsNone);
    grid->SetBounds(0, 0, 400, 200);
    grid->SetUseTFields(useTFields);
    Pump();
    return grid;
  }
  void Row(std::initializer_list<std::pair<const char16_t*, String>> values) {
    FData->Append();
    for (const auto& [name, value] : values) FData->FieldByName(name)->SetAsString(value);
    FData->Post();
  }
  // The grid's data columns as the names of their fields.
  static std::vector<String> Columns(TkfCustomDBGrid* grid) {
    std::vector<String> names;
    for (int i = 0; i < grid->GetFieldCount(); ++i) names.push_back(grid->GetFields(i)->GetFieldName());
    return names;
  }
  // The width of a text in a font.
  static int TextWidth(TFont* font, const String& text) {
    TBitmap bitmap;
    bitmap.GetCanvas()->SetFont(font);
    return bitmap.GetCanvas()->TextWidth(text);
  }
  static std::vector<String> Lines(const TStrings* list) {
    std::vector<String> lines;
    for (int i = 0; i < list->GetCount(); ++i) lines.push_back(list->Get(i));
    return lines;
  }

  std::unique_ptr<TMemoryDataSet> FData;
  std::unique_ptr<TDataSource> FSource;
};
