// The record window as a grid drives it: a link with 20 rows over a dataset
// of 100 records; the callbacks the link hears, their order, the rows it
// shows and which row is active.
#include "platform/data/DB.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/data/MemoryDataSet.h"
#include "tests/platform/data/DataTestSupport.h"

using orv::test::CurrentId;
using orv::test::MakeNumbered;

namespace {

// Records every callback of a data link as a line of text, so that the tests can compare which
// notices arrive and in what order. A test joins link, source and dataset, sets the number of
// rows, moves or edits the dataset, then compares the log, the rows shown and the active row. The
// row checks read the dataset's fields through the link, one row at a time. Later tests cover
// closed and short datasets, links of different sizes on one source, objects freed before the
// link, and a link bound to a single field.
class TRecordingLink : public TDataLink {
 public:
  std::vector<std::string> Log;

  // The IDs the rows show (0 for a new, empty record).
  std::vector<int> Rows() {
    std::vector<int> ids;
    // Reading a row means making it the link's active one, so the real active row is saved here
    // and put back after the loop. Without that, the GetActiveRecord checks that follow Rows would
    // see the last row.
    const int saved = GetActiveRecord();
    // GetRecordCount is the number of filled rows, which may be below the buffer count: 5 records
    // in a window of 20 give 5 IDs.
    for (int i = 0; i < GetRecordCount(); ++i) {
      SetActiveRecord(i);
      ids.push_back(GetDataSet()->FieldByName(u"ID")->GetAsInteger());
    }
    SetActiveRecord(saved);
    return ids;
  }

 protected:
  void ActiveChanged() override { Log.push_back(GetActive() ? "active" : "inactive"); }
  void DataSetChanged() override { Log.push_back("changed"); }
  // The distance is how far the window moved over the records, not how far the cursor moved: 0
  // when only the active row changes, 1 when rows 1 to 20 become 2 to 21, negative towards the
  // start.
  void DataSetScrolled(int distance) override { Log.push_back("scrolled " + std::to_string(distance)); }
  void EditingChanged() override { Log.push_back(GetEditing() ? "editing" : "browsing"); }
  void LayoutChanged() override { Log.push_back("layout"); }
  // A null field stands for the whole record, as when editing starts.
  void RecordChanged(TField* field) override {
    Log.push_back("record " + (field ? StringToUtf8(field->GetFieldName()) : std::string("all")));
  }
  void UpdateData() override { Log.push_back("update"); }
  void CheckBrowseMode() override { Log.push_back("check"); }
};

// Both ends are included; `from` above `to` gives an empty list.
std::vector<int> Range(int from, int to) {
  std::vector<int> r;
  for (int i = from; i <= to; ++i) r.push_back(i);
  return r;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// `setup` brings the dataset to its starting point and its callbacks are discarded; only those of
// `act` are compared with `log`. `activeRow` counts from 0 within the window.
struct WindowCase {
  const char* name;
  std::function<void(TDataSet&)> setup;
  std::function<void(TDataSet&)> act;
  std::vector<std::string> log;
  std::vector<int> rows;
  int activeRow;
};

TEST(DataLinkWindow, AsAGridDrivesIt) {
  auto none = [](TDataSet&) {};
  // The window moves only as far as needed to show the active record. From record 1, MoveBy(20)
  // reaches 21, so rows 1 to 20 become 2 to 21: distance 1, row 19. From record 20 the same move
  // reaches 40 and the window shifts by 20. For the prior case, MoveBy(25) gives rows 7 to 26 and
  // MoveBy(-19) puts record 7 in row 0, so one more step back shifts the window to 6 to 25.
  const WindowCase cases[] = {
      {"next inside the window", none, [](TDataSet& d) { d.Next(); }, {"check", "scrolled 0"}, Range(1, 20), 1},
      {"next from the last row", [](TDataSet& d) { d.MoveBy(19); }, [](TDataSet& d) { d.Next(); },
       {"check", "scrolled 1"}, Range(2, 21), 19},
      {"a page down from the top", none, [](TDataSet& d) { d.MoveBy(20); }, {"check", "scrolled 1"}, Range(2, 21), 19},
      {"a page down from the bottom", [](TDataSet& d) { d.MoveBy(19); }, [](TDataSet& d) { d.MoveBy(20); },
       {"check", "scrolled 20"}, Range(21, 40), 19},
      {"prior from the first row", [](TDataSet& d) { d.MoveBy(25); d.MoveBy(-19); },
       [](TDataSet& d) { d.Prior(); }, {"check", "scrolled -1"}, Range(6, 25), 0},
      {"to the end", none, [](TDataSet& d) { d.Last(); }, {"check", "changed"}, Range(81, 100), 19},
      {"to the start from the end", [](TDataSet& d) { d.Last(); }, [](TDataSet& d) { d.First(); },
       {"check", "changed"}, Range(1, 20), 0},
      {"next at the end moves nothing", [](TDataSet& d) { d.Last(); }, [](TDataSet& d) { d.Next(); }, {"check"},
       Range(81, 100), 19},
      {"insert inside the window", [](TDataSet& d) { d.MoveBy(5); }, [](TDataSet& d) { d.Insert(); },
       {"check", "editing", "changed"}, Concat(Concat(Range(1, 5), {0}), Range(6, 19)), 5},
      {"insert posted", [](TDataSet& d) { d.MoveBy(5); d.Insert(); },
       [](TDataSet& d) { d.FieldByName(u"ID")->SetAsInteger(500); d.Post(); },
       {"record ID", "update", "check", "browsing", "changed"}, Concat(Concat(Range(1, 5), {500}), Range(6, 19)), 5},
      {"insert cancelled", [](TDataSet& d) { d.MoveBy(5); d.Insert(); }, [](TDataSet& d) { d.Cancel(); },
       {"check", "browsing", "changed"}, Range(1, 20), 5},
      {"delete inside the window", [](TDataSet& d) { d.MoveBy(5); }, [](TDataSet& d) { d.Delete(); },
       {"check", "changed"}, Concat(Range(1, 5), Range(7, 21)), 5},
      {"delete the last record", [](TDataSet& d) { d.Last(); }, [](TDataSet& d) { d.Delete(); },
       {"check", "changed"}, Range(80, 99), 19},
      {"append", none, [](TDataSet& d) { d.Append(); }, {"check", "editing", "changed"},
       Concat(Range(82, 100), {0}), 19},
      {"edit a field", none, [](TDataSet& d) { d.Edit(); d.FieldByName(u"NAME")->SetAsString(u"x"); },
       {"editing", "record all", "record NAME"}, Range(1, 20), 0},
      {"controls disabled", none,
       [](TDataSet& d) {
         d.DisableControls();
         // The window keeps following while controls are disabled: record 31 pulls it to rows 12
         // to 31, and Prior then leaves record 30 in row 18. EnableControls reports both moves as
         // one "changed".
         d.MoveBy(30);
         d.Prior();
         d.EnableControls();
       },
       // Only the checks that let controls hand over their edits get through.
       {"check", "check", "changed"}, Range(12, 31), 18},
      {"locate centres the record", none, [](TDataSet& d) { d.Locate(u"ID", TDataValue(50)); },
       {"check", "changed"}, Range(41, 60), 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own dataset, since several of them insert, delete or edit records.
    auto ds = MakeNumbered(100);
    TDataSource source(nullptr);
    TRecordingLink link;
    link.SetDataSource(&source);
    source.SetDataSet(ds.get());
    link.SetBufferCount(20);
    EXPECT_EQ(ds->GetBufferCount(), 20);
    c.setup(*ds);
    // Drops what attaching, sizing and `setup` logged.
    link.Log.clear();
    c.act(*ds);
    EXPECT_EQ(link.Log, c.log);
    EXPECT_EQ(link.Rows(), c.rows);
    EXPECT_EQ(link.GetActiveRecord(), c.activeRow);
    // The insert, append and edit cases end with an open edit, which is discarded before the
    // objects go.
    ds->Cancel();
  }
}

TEST(DataLinkWindow, OpenCloseAndSmallDataSets) {
  auto ds = MakeNumbered(5);
  // MakeNumbered returns an open dataset; it is closed first so that the link is attached to an
  // inactive one. That attachment logs nothing, and opening logs a single "active".
  ds->Close();
  TDataSource source(nullptr);
  TRecordingLink link;
  link.SetBufferCount(20);
  link.SetDataSource(&source);
  source.SetDataSet(ds.get());
  EXPECT_FALSE(link.GetActive());
  EXPECT_EQ(link.GetRecordCount(), 0);
  ds->Open();
  EXPECT_EQ(link.Log, (std::vector<std::string>{"active"}));
  EXPECT_EQ(link.Rows(), Range(1, 5));
  // A smaller window keeps the active record in sight.
  ds->Last();
  // Record 5 is active in row 4, outside a window of two rows, so the window slides to records 4
  // and 5 with the active one in row 1.
  link.SetBufferCount(2);
  EXPECT_EQ(link.Rows(), Range(4, 5));
  EXPECT_EQ(link.GetActiveRecord(), 1);
  link.Log.clear();
  ds->Close();
  EXPECT_EQ(link.Log, (std::vector<std::string>{"inactive"}));
}

TEST(DataLinkWindow, TwoLinksOfDifferentSizes) {
  auto ds = MakeNumbered(100);
  TDataSource source(nullptr);
  TRecordingLink grid, edit;
  grid.SetDataSource(&source);
  edit.SetDataSource(&source);
  source.SetDataSet(ds.get());
  grid.SetBufferCount(10);
  ds->MoveBy(15);
  // `edit` never sets a buffer count and shows one row, the active record, always as its row 0.
  // After MoveBy(15) that is record 16, while the ten rows of `grid` end on it.
  EXPECT_EQ(edit.GetRecordCount(), 1);
  EXPECT_EQ(edit.GetActiveRecord(), 0);
  EXPECT_EQ(edit.Rows(), std::vector<int>{16});
  EXPECT_EQ(grid.Rows(), Range(7, 16));
  // A larger link makes the dataset's window larger; when it goes, the others keep their rows.
  TRecordingLink big;
  big.SetDataSource(&source);
  big.SetBufferCount(20);
  ds->MoveBy(10);
  EXPECT_EQ(grid.Rows(), Range(17, 26));
  EXPECT_EQ(big.Rows(), Range(7, 26));
  // Detaching the largest link shrinks the dataset's window to the largest remaining one, 10 rows.
  // The rows of `grid` must still be 17 to 26, with record 26 in row 9.
  big.SetDataSource(nullptr);
  EXPECT_EQ(ds->GetBufferCount(), 10);
  EXPECT_EQ(grid.Rows(), Range(17, 26));
  EXPECT_EQ(grid.GetActiveRecord(), 9);
  EXPECT_EQ(edit.Rows(), std::vector<int>{26});
}

TEST(DataLinkWindow, TheLinkOutlivesItsSourceAndDataSet) {
  auto ds = MakeNumbered(3);
  auto source = std::make_unique<TDataSource>(nullptr);
  TRecordingLink link;
  link.SetDataSource(source.get());
  source->SetDataSet(ds.get());
  // Dataset and source are freed while the link still points to them, the dataset first. Each must
  // clear the references held to it, or the calls after it would reach freed objects.
  ds.reset();
  EXPECT_FALSE(link.GetActive());
  EXPECT_EQ(source->GetDataSet(), nullptr);
  source.reset();
  EXPECT_EQ(link.GetDataSource(), nullptr);
}

TEST(FieldDataLink, FollowsItsField) {
  auto ds = MakeNumbered(3);
  TDataSource source(nullptr);
  source.SetDataSet(ds.get());
  TFieldDataLink link;
  std::vector<std::string> log;
  String shown;
  // The handler may run while no field is bound, hence the test for null.
  link.OnDataChange = [&](TObject*) {
    log.push_back("data");
    shown = link.GetField() ? link.GetField()->GetText() : String();
  };
  link.OnEditingChange = [&](TObject*) { log.push_back(link.GetEditing() ? "editing" : "browsing"); };
  // Plays the control handing over its text when the dataset asks for it before a post.
  link.OnUpdateData = [&](TObject*) {
    log.push_back("update");
    link.GetField()->SetAsString(u"neu");
  };
  // The name is given before there is a source, so the field can be found only once the source is
  // attached.
  link.SetFieldName(u"NAME");
  link.SetDataSource(&source);
  EXPECT_EQ(shown, u"N1");
  EXPECT_TRUE(link.GetCanModify());
  log.clear();
  // Typing into the control: Edit, Modified, then the post takes the text.
  EXPECT_TRUE(link.Edit());
  // Marks the control's text as newer than the field's, so that Post fetches it through
  // OnUpdateData.
  link.Modified();
  ds->Post();
  EXPECT_EQ(ds->FieldByName(u"NAME")->GetAsString(), u"neu");
  // Edit gives the first two entries, Post the other three. No "data" stands between "update" and
  // "browsing": the handler's own write to the field does not reload the control.
  EXPECT_EQ(log, (std::vector<std::string>{"editing", "data", "update", "browsing", "data"}));
  // A change of another field does not reload the control; Reset throws the typing away.
  ds->Edit();
  link.Modified();
  log.clear();
  ds->FieldByName(u"ID")->SetAsInteger(9);
  EXPECT_TRUE(log.empty());
  link.Reset();
  EXPECT_FALSE(link.GetModified());
  // Back to browsing, so that the Edit below would have to start an edit itself.
  ds->Cancel();
  // AutoEdit off: the link cannot start editing.
  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_THROW(link.SetFieldName(u"NOPE"), EDatabaseError);
}

}  // namespace
