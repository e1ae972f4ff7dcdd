// TMemoryDataSet: a dataset whose records live in memory. The columns come
// from FieldDefs, or from the data fields made in code when there are no
// definitions; the records stay while the dataset is closed and go with
// EmptyDataSet. IndexFieldNames (or an index of IndexDefs by IndexName)
// orders them; OnFilterRecord hides records while Filtered is set. Controls
// are tested against it, and it is the model for the engine's back ends.
// A filter text (Filter with Filtered) is evaluated as the engine does.
#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/data/DB.h"

class TFilterExpression;

class TMemoryDataSet : public TDataSet {
  ORV_CLASS(TMemoryDataSet, TDataSet)

 public:
  explicit TMemoryDataSet(TComponent* AOwner);
  ~TMemoryDataSet() override;

  TIndexDefs& IndexDefs() { return FIndexDefs; }
  const String& GetIndexName() const { return FIndexName; }
  // Orders by an index of IndexDefs; raises when there is none of that name.
  void SetIndexName(const String& value);
  const String& GetIndexFieldNames() const { return FIndexFieldNames; }
  // Orders by the fields (";"-joined), ascending.
  void SetIndexFieldNames(const String& value);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  // Removes all records.
  void EmptyDataSet();

  bool IsSequenced() const override { return true; }
  bool BookmarkValid(const TBookmark& bookmark) const override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode) override;
  void InternalFirst() override { FCursor = -1; }
  void InternalLast() override { FCursor = static_cast<int>(FView.size()); }
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  int InternalRecordCount() const override { return static_cast<int>(FView.size()); }
  int InternalRecNo(const TRecordBuffer& buffer) const override;
  void InternalSetRecNo(int value) override;
  bool CanModifyData() const override { return !FReadOnly; }
  void FilterChanged() override;
  void CheckFilterText(const String& text) const override;

 private:
  struct TMemRecord {
    Int64 Id;
    std::vector<TDataValue> Values;
  };
  struct TOrderKey {
    int Slot;
    bool Descending;
    bool CaseInsensitive;
  };

  void BuildOrder();
  void BuildView();
  void OrderChanged();
  bool Accepts(const TMemRecord& record);
  // True when record a comes before b in the current order.
  bool Before(const TMemRecord* a, const TMemRecord* b) const;
  // The place a record takes in the ordered view.
  int OrderedPosition(const TMemRecord* record) const;
  int ViewPosition(Int64 id) const;
  // Every change of the view goes through here: the positions are counted again when asked.
  void ViewChanged() { FPositionsValid = false; }
  TMemRecord* FindRecord(Int64 id) const;

  std::shared_ptr<const TFilterExpression> FExpression;  // the filter text while Filtered
  TIndexDefs FIndexDefs;
  String FIndexName;
  String FIndexFieldNames;
  bool FReadOnly = false;
  std::vector<std::unique_ptr<TMemRecord>> FRecords;
  std::vector<TMemRecord*> FView;
  std::vector<TOrderKey> FOrder;
  mutable std::unordered_map<Int64, int> FPositions;  // record id -> place in the view
  mutable bool FPositionsValid = false;
  int FCursor = -1;
  Int64 FNextId = 1;
  Int64 FNextAutoInc = 1;
};
