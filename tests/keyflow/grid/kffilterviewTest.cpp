// The search summary: the row each kind of criterion gets, and the window
// opened from the search form's button on the headless display: its grid's
// texts and colours, cells that cannot be changed, and OK.
#include "keyflow/grid/kffilterview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "keyflow/common/KFIntl.h"
#include "keyflow/common/KFIntlTexts.h"
#include "keyflow/grid/kffilterdialog.h"
#include "keyflow/edits/KFDBEdit.h"
#include "keyflow/grid/kffilterdlg.h"
#include "platform/data/DBFields.h"
#include "platform/data/MemoryDataSet.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/HeadlessDisplay.h"
#include "platform/win/WinUser.h"

namespace {

// Aims at the middle of the control. The point is converted to screen coordinates first because
// MouseClick is given a screen position, not one relative to the control.
void ClickOnFilterview(TControl* c) {
  const TPoint p = c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2});
  MouseClick(p.x, p.y);
}

// The label is fixed to "Name", which is why the rows in the table below begin with it.
TkfFieldInfo Criterion(TkfFilterMatchType type, const String& value, bool nonMatching = false) {
  TkfFieldInfo c;
  c.DisplayLabel = u"Name";
  c.MatchType = type;
  c.FilterValue = value;
  c.NonMatching = nonMatching;
  return c;
}

// FilterValue stays empty because a range carries its text in the two bounds. An empty bound
// leaves that side open: Range("5", "") is expected to give ">=5" alone.
TkfFieldInfo Range(const String& min, const String& max, bool minExclusive = false, bool maxExclusive = false) {
  TkfFieldInfo c = Criterion(fdMatchRange, String());
  c.MinValue = min;
  c.MaxValue = max;
  c.MinExclusive = minExclusive;
  c.MaxExclusive = maxExclusive;
  return c;
}

TEST(FilterSummary, EachKindOfCriterionHasItsRow) {
  struct Case {
    TkfFieldInfo Info;
    std::vector<String> Row;
  };
  // A negated value gets brackets only when it is a list joined by an operator word, so that NOT
  // visibly covers the whole list: "a or b" becomes "NOT (a or b)", while "Sm" becomes "NOT Sm".
  // The last case, fdMatchEnd, has no row text of its own and expects three empty cells, the label
  // included.
  const Case cases[] = {
      {Criterion(fdMatchExact, u"Smith"), {u"Name", u"Exact Match", u"Smith"}},
      {Criterion(fdMatchStart, u"Sm"), {u"Name", u"Partial Match at Beginning", u"Sm"}},
      {Criterion(fdMatchAny, u"a or b", true), {u"Name", u"Partial Match Anywhere", u"NOT (a or b)"}},
      {Criterion(fdMatchAny, u"a and b", true), {u"Name", u"Partial Match Anywhere", u"NOT (a and b)"}},
      {Criterion(fdMatchStart, u"Sm", true), {u"Name", u"Partial Match at Beginning", u"NOT Sm"}},
      {Range(u"5", u"12"), {u"Name", u"By Range", u">=5, <=12"}},
      {Range(u"", u"12"), {u"Name", u"By Range", u"<=12"}},
      {Range(u"5", u""), {u"Name", u"By Range", u">=5"}},
      // Strict bounds of the title menu ("Greater Than", "Less Than").
      {Range(u"5", u"12", true, true), {u"Name", u"By Range", u">5, <12"}},
      {Criterion(fdMatchEnd, u"er"), {u"", u"", u""}},
  };
  TkfFilterDialog dialog(nullptr);
  for (const Case& c : cases) EXPECT_EQ(kfFilterSummaryRow(c.Info, &dialog), c.Row) << StringToUtf8(c.Info.FilterValue);
  // Another operator word makes another list.
  dialog.FieldOperators.SetOrChar(u"oder");
  EXPECT_EQ(kfFilterSummaryRow(Criterion(fdMatchAny, u"a oder b", true), &dialog)[2], u"NOT (a oder b)");
  // With "oder" as the operator word, "a or b" is one plain value, so the brackets disappear.
  EXPECT_EQ(kfFilterSummaryRow(Criterion(fdMatchAny, u"a or b", true), &dialog)[2], u"NOT a or b");
}

class FilterSummaryWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    kfRegisterFilterDlg();
    // Modifier keys left down by an earlier test would change what the clicks and typed keys mean
    // here.
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU}) InjectKey(key, false);
    SetModalAnswerer([](const TModalRequest&) { return IDOK; });
    Data = std::make_unique<TMemoryDataSet>(nullptr);
    Data->FieldDefs().Add(u"NAME", ftString, 20);
    Data->FieldDefs().Add(u"QTY", ftInteger);
    Data->Open();
    Source = std::make_unique<TDataSource>(nullptr);
    Source->SetDataSet(Data.get());
    Dialog = std::make_unique<TkfFilterDialog>(nullptr);
    Dialog->SetDataSource(Source.get());
  }
  void TearDown() override {
    // The dialog refers to Source, and Source to Data, so the dialog goes first. Messages still
    // queued are then drained so that they don't reach the next test.
    Dialog.reset();
    SetModalAnswerer(nullptr);
    ProcessMessages();
  }
  std::unique_ptr<TMemoryDataSet> Data;
  std::unique_ptr<TDataSource> Source;
  std::unique_ptr<TkfFilterDialog> Dialog;
};

// Finds the summary window among the components owned by Application. Hidden views are skipped, so
// null means that no summary is on screen.
TkfFilterDialogView* ShownView() {
  for (int i = 0; i < Application->ComponentCount(); ++i)
    if (auto* view = dynamic_cast<TkfFilterDialogView*>(Application->Components(i)); view && view->GetVisible())
      return view;
  return nullptr;
}

// Execute blocks until the form closes, so the test drives itself by messages. The form's hook
// gets kLook + 1 and clicks the view button; the summary handler posts kLook; the hook then
// inspects the summary and presses its OK; control returns to the kLook + 1 branch, which cancels
// the form. Results are kept in locals and mostly checked after Execute.
TEST_F(FilterSummaryWindow, OpensFromTheFormAndShowsTheCriteriaReadOnly) {
  TkfFieldInfo& c = Dialog->AddFieldInfo();
  c.DisplayLabel = u"NAME";
  c.MatchType = fdMatchStart;
  c.FilterValue = u"Sm or Jo";
  c.NonMatching = true;
  // This text belongs to the global texts rather than to the dialog, so it outlives the fixture
  // and is cleared again after Execute.
  kfGlobalIntl()->GetFilterDialog()->SummaryCaption = u"Suchkriterien";
  constexpr UINT kLook = WM_USER + 31;
  std::vector<std::vector<String>> cells;
  String caption;
  TColor titleColor = clNone;
  std::uint32_t dataPixel = 0, titlePixel = 0;
  bool centred = false;
  int summaries = 0;
  Dialog->OnDialogSummary = [&](TObject*, std::vector<TkfFieldInfo>& info, bool& doDefault) {
    ++summaries;
    EXPECT_EQ(info.size(), 1u);
    // Setting the flag makes the built-in window open although a handler is assigned.
    doDefault = true;
    // The summary window is up by the time the form's window gets this.
    PostMessage(Dialog->Form->GetHandle(), kLook, 0, 0);
  };
  Dialog->OnInitDialog = [&](TkfFilterDlg* form) {
    auto previous = form->GetWindowProc();
    // form and previous are captured by value because they are locals of the init handler, which
    // has returned by the time messages arrive. The test's own locals can be captured by reference
    // since they outlive Execute.
    form->SetWindowProc([&, form, previous](TMessage& m) {
      if (m.Msg == kLook) {
        TkfFilterDialogView* view = ShownView();
        ASSERT_NE(view, nullptr);
        caption = view->GetCaption();
        TStringGrid* grid = view->StringGrid1;
        for (int row = 0; row < grid->GetRowCount(); ++row)
          cells.push_back({grid->GetCells(0, row), grid->GetCells(1, row), grid->GetCells(2, row)});
        const TPoint okCentre = view->OKBtn->ClientToScreen(TPoint{view->OKBtn->GetWidth() / 2, 0});
        const TPoint viewCentre = view->ClientToScreen(TPoint{view->GetClientWidth() / 2, 0});
        // Halving odd widths rounds down, so the two centres may differ by one pixel.
        centred = std::abs(okCentre.x - viewCentre.x) <= 1;
        // Data cells are drawn black on white; the title row by the grid.
        const TRect data = grid->CellRect(2, 1);
        const TRect title = grid->CellRect(2, 0);
        // Samples 3 pixels in from the cell's lower right corner, to hit background rather than
        // text or grid line. The point goes from grid to screen to view coordinates, because
        // WindowPixel is asked about the view's window.
        auto pixel = [&](const TRect& r) {
          const TPoint p = grid->ClientToScreen(TPoint{r.right - 3, r.bottom - 3});
          const TPoint v = view->ClientToScreen(TPoint{0, 0});
          return WindowPixel(view->GetHandle(), p.x - v.x, p.y - v.y);
        };
        // Lets pending paint messages run before the pixels are read.
        ProcessMessages();
        dataPixel = pixel(data);
        titlePixel = pixel(title);
        titleColor = grid->GetFixedColor();
        // A cell can be entered but not changed.
        const TPoint cell = grid->ClientToScreen(TPoint{(data.left + data.right) / 2, (data.top + data.bottom) / 2});
        // The click selects the cell, then F2 and a typed letter try the usual ways into a cell
        // editor. The text must come through unchanged.
        MouseClick(cell.x, cell.y);
        PressKey(VK_F2);
        TypeText(u"x");
        ProcessMessages();
        EXPECT_EQ(grid->GetCells(2, 1), u"NOT (Sm or Jo)");
        ClickOnFilterview(view->OKBtn);
        return;
      }
      if (m.Msg == kLook + 1) {
        // The summary opens and closes within these two calls, the kLook branch running nested
        // inside them, so the focus check below sees the form after the summary has gone.
        ClickOnFilterview(form->ViewButton);
        ProcessMessages();
        // Back on the form, the value has the focus again.
        EXPECT_EQ(form->GetActiveControl(), static_cast<TWinControl*>(form->FilterValueEdit));
        // Cancelling ends the form's loop and is why Execute is expected to return false.
        ClickOnFilterview(form->CancelBtn);
      }
      previous(m);
    });
    // Posted rather than sent, so that the click waits until the form's message loop is running.
    PostMessage(form->GetHandle(), kLook + 1, 0, 0);
  };
  EXPECT_FALSE(Dialog->Execute());
  kfGlobalIntl()->GetFilterDialog()->SummaryCaption = u"";
  EXPECT_EQ(summaries, 1);
  EXPECT_EQ(caption, u"Suchkriterien");
  EXPECT_EQ(cells, (std::vector<std::vector<String>>{{u"Field", u"Search Type", u"Value"},
                                                     {u"NAME", u"Partial Match at Beginning", u"NOT (Sm or Jo)"}}));
  EXPECT_TRUE(centred);
  EXPECT_EQ(dataPixel, 0xFFFFFFFFu);
  const auto rgb = static_cast<std::uint32_t>(ColorToRGB(titleColor));
  // ColorToRGB keeps red in the lowest byte, while the pixel has alpha on top, then red, green and
  // blue. Red and blue therefore swap places: 0x123456 becomes 0xFF563412.
  EXPECT_EQ(titlePixel, 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF));
  EXPECT_EQ(ShownView(), nullptr);
}

// The application's own summary runs instead, unless it asks for the window too.
TEST_F(FilterSummaryWindow, AnOwnSummaryReplacesTheWindow) {
  int own = 0;
  Dialog->OnDialogSummary = [&](TObject* sender, std::vector<TkfFieldInfo>& info, bool& doDefault) {
    ++own;
    EXPECT_EQ(sender, Dialog.get());
    EXPECT_EQ(info.size(), 2u);
    // The flag arrives false and this handler leaves it so, which keeps the built-in window
    // closed.
    EXPECT_FALSE(doDefault);
  };
  std::vector<TkfFieldInfo> info{Criterion(fdMatchExact, u"a"), Range(u"1", u"")};
  // Called directly, without Execute, so the criteria come from this vector and no search form is
  // involved.
  Dialog->DoDialogSummary(info);
  EXPECT_EQ(own, 1);
  EXPECT_EQ(ShownView(), nullptr);
}

}  // namespace
