// TDataSet, TDataSource, TDataLink and TFieldDataLink.
//
// A dataset keeps a window of record buffers around its cursor: as many as
// the largest BufferCount of its links ask for. Navigation moves the active
// record inside the window and fetches records at its edges, shifting the
// window; the links hear of it as DataSetScrolled(distance), where distance
// is how many records their own window moved (positive towards the end).
// Everything else that changes what the window shows is DataSetChanged.
//
// The record access is a back end's: a descendant implements the Internal...
// steps, GetRecord (fetch the record at, after or before its cursor into a
// buffer), bookmarks, RecordCount and RecNo. TMemoryDataSet is one.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/classes/Components.h"
#include "platform/classes/SetOf.h"
#include "platform/data/DBFields.h"

class TDataSource;
class TDataLink;

enum TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue,
  dsCurValue, dsBlockRead, dsInternalCalc, dsOpening,
};

enum TDataEvent {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
  deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl,
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TResyncModeFlag { rmExact, rmCenter };
using TResyncMode = SetOf<TResyncModeFlag>;
enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = SetOf<TLocateOption>;

using TBookmark = TBytes;

// One record as the window holds it: the values of the data fields (in field
// definition order) followed by those of the calculated and lookup fields.
struct TRecordBuffer {
  std::vector<TDataValue> Values;
  TBookmark Bookmark;
  TBookmarkFlag BookmarkFlag = bfCurrent;
};

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

// A condition an OnFilterRecord handler is sure every record it accepts
// meets, so that a back end may leave out the rows that fail it before the
// handler reads them (the handler still tests the rest).
//   Starts, Contains: the field's text, each character folded by
//     FoldChar (UnicodeCase.h) when CaseInsensitive, begins with (holds) Text; a Null
//     fails.
//   Range: the field's number lies within Low..High (an end open without
//     HasLow, HasHigh); a Null fails. With Integers the handler compares
//     whole numbers only: any other stored value must be kept.
struct TFilterRecordTerm {
  enum TKind { Starts, Contains, Range };
  TKind Kind = Starts;
  String FieldName;
  String Text;
  bool CaseInsensitive = false;
  double Low = 0, High = 0;
  bool HasLow = false, HasHigh = false;
  bool Integers = false;
};
// Asked each time the rows are read again, so that the terms follow the
// criteria the handler reads.
using TFilterRecordTermsEvent = std::function<std::vector<TFilterRecordTerm>()>;

class TDataSet : public TComponent {
  ORV_CLASS(TDataSet, TComponent)

 public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;

  // --- state
  bool GetActive() const { return FState != dsInactive; }
  // While form data is read, Active is only remembered: Loaded opens the
  // dataset once every reference of the form is resolved.
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState GetState() const { return FState; }
  bool GetModified() const { return FModified; }
  bool GetCanModify() const { return GetActive() && CanModifyData(); }
  bool IsEmpty() const { return GetActive() && FRecordCount == 0 && FState != dsInsert; }

  // --- fields
  TFields& Fields() { return FFields; }
  const TFields& Fields() const { return FFields; }
  int FieldCount() const { return FFields.Count(); }
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  TField* FindField(const String& name) const { return FFields.FindField(name); }
  // Raises EDatabaseError "field not found" with the name.
  TField* FieldByName(const String& name) const { return FFields.FieldByName(name); }
  void GetFieldNames(TStrings* list) const;
  // True while the fields were made from the field definitions on open.
  bool GetDefaultFields() const { return FDefaultFields; }

  // --- navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves by up to `distance` records; answers how many it moved (negative backwards).
  int MoveBy(int distance);
  bool GetBOF() const { return FBOF; }
  bool GetEOF() const { return FEOF; }
  // All records of the dataset; -1 when the back end cannot tell.
  int GetRecordCount() const;
  // The 1-based number of the active record; -1 when unknown.
  int GetRecNo() const;
  void SetRecNo(int value);
  virtual bool IsSequenced() const { return false; }

  // --- editing
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void Refresh();
  // Posts a changed record (or cancels an unchanged one) before the dataset moves.
  void CheckBrowseMode();
  void UpdateRecord();

  // --- controls
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }
  // Puts the back end's cursor on the active record.
  void UpdateCursorPos();
  // Refetches the window around the cursor's record: rmExact raises when that record is
  // gone, rmCenter puts it in the middle of the window instead of at its old place.
  void Resync(TResyncMode mode);

  // --- bookmarks (empty when there is no current record)
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  virtual bool BookmarkValid(const TBookmark& bookmark) const { return false; }
  // -1, 0 or 1 by the records' positions in the current order; an empty bookmark first.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

  // --- searching
  // Finds the first record whose KeyFields (";"-joined) hold the values and makes it
  // active; answers false and stays when there is none.
  bool Locate(const String& keyFields, const std::vector<TDataValue>& keyValues, TLocateOptions options = {});
  bool Locate(const String& keyFields, const TDataValue& keyValue, TLocateOptions options = {});
  // Makes the first record (from the first) that `matches` accepts active,
  // `matches` reading the fields of the record looked at; answers false and
  // stays when there is none. Every record it accepts holds `text` somewhere
  // in the text field `field` (both folded by FoldCase when `caseInsensitive`):
  // where the back end can, only the records that do are looked at.
  bool LocateContaining(TField* field, const String& text, bool caseInsensitive, const std::function<bool()>& matches);
  // The ResultField of the first record whose KeyFields hold the values, without moving; Null when none.
  TDataValue Lookup(const String& keyFields, const std::vector<TDataValue>& keyValues, const String& resultField);

  // --- filtering
  const String& GetFilter() const { return FFilterText; }
  void SetFilter(const String& value);
  bool GetFiltered() const { return FFiltered; }
  void SetFiltered(bool value);
  void SetOnFilterRecord(TFilterRecordEvent value);
  const TFilterRecordEvent& GetOnFilterRecord() const { return FOnFilterRecord; }
  // Sets the handler with the terms it is sure of (see TFilterRecordTerm);
  // SetOnFilterRecord drops them.
  void SetFilterRecordHandler(TFilterRecordEvent value, TFilterRecordTermsEvent terms);
  const TFilterRecordTermsEvent& FilterRecordTerms() const { return FFilterRecordTerms; }
  bool GetAutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }

  // --- blobs: the caller owns the stream; writing goes to the field as it happens.
  TStream* CreateBlobStream(TField* field, TBlobStreamMode mode);

  // --- the record window the links see
  int GetBufferCount() const { return FBufferCount; }
  int GetWindowRecordCount() const { return FRecordCount; }
  int GetActiveRecord() const { return FActiveRecord; }
  // Makes another buffer of the window the one fields read (links use it to draw rows).
  void SetActiveRecord(int value);
  // The buffer fields read and write; nullptr when there is none.
  TRecordBuffer* GetActiveBuffer() const;

  // Sends an event to the dataset's own handling and to the links.
  virtual void DataEvent(TDataEvent event, std::intptr_t info);
  void Loaded() override;

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost;
  TDataSetNotifyEvent BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;


 protected:
  // --- what a back end implements
  virtual void InternalInitFieldDefs() {}
  // Opens the cursor before the first record: field definitions, CreateFields, BindFields.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Reads the record at (gmCurrent), after or before the cursor into the data values
  // of `buffer`, with its bookmark; moves the cursor onto it.
  virtual TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode) = 0;
  // The data values of a record the window drops: a back end may keep them
  // to read later rows into (their memory reused); by default they go.
  virtual void RecycleValues(std::vector<TDataValue>& /*values*/) {}
  // Puts the cursor before the first or after the last record.
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  // GotoBookmark's move: a back end whose rows another program may delete
  // reads the row again here, where a walk takes it as read.
  virtual void InternalJumpToBookmark(const TBookmark& bookmark) { InternalGotoBookmark(bookmark); }
  // True for a bookmark BookmarkValid refuses because its record is gone
  // (another program deleted it), not because it names none.
  virtual bool BookmarkOfGoneRecord(const TBookmark& /*bookmark*/) const { return false; }
  // The cursor onto the buffer's record (bfInserted: the record it was inserted before).
  virtual void InternalSetToRecord(const TRecordBuffer& buffer);
  // Empties the data values of a new record; defaults may go in here.
  virtual void InternalInitRecord(TRecordBuffer& buffer);
  virtual void InternalEdit() {}
  // Stores the active buffer (State tells edit or insert) and puts the cursor on it.
  virtual void InternalPost() = 0;
  // Removes the cursor's record and puts the cursor on the one after it.
  virtual void InternalDelete() = 0;
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  virtual int InternalRecordCount() const { return -1; }
  // Locate and Lookup: the bookmarks of the shown records that may hold the
  // values, in the dataset's order, where the back end can narrow the search
  // down (each is then compared as a walk would); false to walk every record.
  // A `limit` above 0 asks for the first that many at most. `anywhere`: texts
  // that hold the value somewhere (folded by FoldCase when ignoring case).
  virtual bool LocateCandidates(const std::vector<TField*>& fields, const std::vector<TDataValue>& values,
                                TLocateOptions options, std::vector<TBookmark>& candidates, std::size_t limit,
                                bool anywhere) {
    return false;
  }
  virtual int InternalRecNo(const TRecordBuffer& buffer) const { return -1; }
  virtual void InternalSetRecNo(int value) {}
  virtual bool CanModifyData() const { return true; }
  // The message of an edit the dataset refuses as it cannot be modified.
  virtual String ReadOnlyText() const;
  // Called when Filtered, the filter text or OnFilterRecord changed on an open dataset.
  virtual void FilterChanged();
  // Raises when the dataset cannot evaluate the filter text; a dataset without a
  // filter evaluator refuses every text.
  virtual void CheckFilterText(const String& text) const;

  // --- steps descendants may extend (calling the inherited one)
  // Opens the back end and fills the window; a failure leaves everything closed.
  virtual void OpenCursor();
  virtual void CloseCursor();
  // Reads the field definitions from the back end.
  virtual void InitFieldDefs() { InternalInitFieldDefs(); }
  // Fills the window up after its last record; answers how many records came.
  virtual int GetNextRecords();
  virtual void DoBeforePost() { Fire(BeforePost, this); }

  // --- what back ends and descendants use
  // Runs OnFilterRecord for a fetched record (with its calculated fields); true when accepted.
  bool FilterAccepts(TRecordBuffer& buffer);
  // The same for a buffer whose data values are filled on demand: `load`
  // fills the value of a slot before a field reads or writes it (all of them
  // before calculated and lookup fields are computed).
  using TValueLoader = void (*)(void* context, int slot);
  bool FilterAccepts(TRecordBuffer& buffer, TValueLoader load, void* context);
  // Fills the calculated and lookup values of a buffer.
  void CalculateFields(TRecordBuffer& buffer);
  virtual void DoOnCalcFields();
  // Makes fields from the field definitions unless the dataset has fields of its own.
  void CreateFields();
  // Gives the fields their places in the record buffers; InternalOpen calls it
  // once the field definitions are known, before it reads records.
  void BindFields();
  void CheckActive() const;
  void CheckInactive() const;
  void SetState(TDataSetState value);
  int DataFieldCount() const { return FDataValueCount; }
  // Fields read and write `buffer` in state dsSetKey until EndKeyEdit: the key
  // buffers of an indexed table.
  void BeginKeyEdit(TRecordBuffer& buffer);
  void EndKeyEdit();
  // While editing or inserting: whether the data value of a slot was
  // assigned since Edit or Insert began, and the record as it was read
  // before Edit (empty while inserting).
  bool ValueAssigned(int slot) const {
    return slot >= 0 && static_cast<std::size_t>(slot) < FAssigned.size() && FAssigned[slot];
  }
  const TRecordBuffer& RecordAsRead() const { return FSavedBuffer; }
  TFilterRecordEvent FOnFilterRecord;
  TFilterRecordTermsEvent FFilterRecordTerms;

 private:
  friend class TField;
  friend class TFieldDefs;
  friend class TDataSource;
  friend class TDataLink;
  friend class TBlobDataStream;

  void UnbindFields();
  void DestroyDefaultFields();
  void UpdateBufferCount();
  void SetBufferCount(int value);
  void ClearBuffers();
  void SetCurrentRecord(int index);
  void CursorPosChanged() { FCurrentRecord = -1; }
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetPriorRecords();
  bool FetchRecord(TRecordBuffer& buffer, TGetMode mode);
  class TTempBufferScope;
  void RestoreEditedRecord();
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckCanModify() const;
  void CheckRequiredFields();
  // The field's value may be written now (edit or insert, or calculating for a calculated field).
  void CheckSetField(const TField* field) const;
  bool MatchRecord(const std::vector<TField*>& fields, const std::vector<TDataValue>& values,
                   TLocateOptions options);
  bool FindRecord(const String& keyFields, const std::vector<TDataValue>& keyValues, TLocateOptions options,
                  const std::function<void()>& onFound);
  bool FindMatching(const std::vector<TField*>& fields, const std::vector<TDataValue>& values, TLocateOptions options,
                    bool anywhere, const std::function<bool()>& matches, const std::function<void()>& onFound);
  void MoveToFound();
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  static void Fire(const TDataSetNotifyEvent& event, TDataSet* self) {
    if (event) event(self);
  }

  TFields FFields;
  TFieldDefs FFieldDefs;
  std::vector<TDataSource*> FDataSources;
  TDataSetState FState = dsInactive;
  bool FModified = false;
  bool FBOF = true;
  bool FEOF = true;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  bool FFiltered = false;
  bool FStreamedActive = false;
  String FFilterText;
  int FDisableCount = 0;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;

  // The window: FRecordCount of FBufferCount buffers hold records; fields read
  // FActiveRecord; the back end's cursor sits on FCurrentRecord (-1: unknown).
  std::vector<TRecordBuffer> FBuffers;
  // The bookmark of the record a full window dropped last: its room takes
  // the next record's, so a walk makes none per record.
  TBookmark FBookmarkRoom;
  int FBufferCount = 0;
  int FRecordCount = 0;
  int FActiveRecord = 0;
  int FCurrentRecord = -1;
  int FDataValueCount = 0;  // values of data fields in a buffer; calculated ones follow
  int FCalcValueCount = 0;
  TRecordBuffer FSavedBuffer;  // the record as it was before Edit, for Cancel
  std::vector<bool> FAssigned;  // data values assigned while editing or inserting
  // While calculating or filtering, fields read this buffer instead of the window's.
  TRecordBuffer* FTempBuffer = nullptr;
  // Fills a value of FLoadedBuffer before a field reads it, while a filter tests a record read on demand.
  TValueLoader FTempLoader = nullptr;
  void* FTempLoaderContext = nullptr;
  const TRecordBuffer* FLoadedBuffer = nullptr;
};

// Every field read asks for it: inline.
inline TRecordBuffer* TDataSet::GetActiveBuffer() const {
  if (FTempBuffer) return FTempBuffer;
  if (FState == dsInactive || FBuffers.empty()) return nullptr;
  if (FRecordCount == 0 && FState != dsInsert) return nullptr;
  return const_cast<TRecordBuffer*>(&FBuffers[FActiveRecord]);
}

using TDataChangeEvent = std::function<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
  ORV_CLASS(TDataSource, TComponent)

 public:
  explicit TDataSource(TComponent* AOwner);
  ~TDataSource() override;

  TDataSet* GetDataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* value);
  TDataSetState GetState() const { return FState; }
  // Edit puts the dataset in edit mode only while AutoEdit is set.
  bool GetAutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool value) { FAutoEdit = value; }
  // A disabled source tells its links the dataset is inactive.
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  void Edit();
  bool IsLinkedTo(const TDataSet* dataSet) const;

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, std::intptr_t info);
  void NotifyLinks(TDataEvent event, std::intptr_t info);
  void UpdateState();
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  int MaxBufferCount() const;

  TDataSet* FDataSet = nullptr;
  TDataSetState FState = dsInactive;
  bool FAutoEdit = true;
  bool FEnabled = true;
  std::vector<TDataLink*> FLinks;
};

// A control's view of a data source: a window of BufferCount records of the
// dataset's window, and the callbacks that tell the control what changed.
class TDataLink : public TPersistent {
  ORV_CLASS(TDataLink, TPersistent)

 public:
  TDataLink();
  ~TDataLink() override;

  TDataSource* GetDataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* value);
  TDataSet* GetDataSet() const;
  bool GetActive() const { return FActive; }
  bool GetEditing() const { return FEditing; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  int GetBufferCount() const { return FBufferCount; }
  void SetBufferCount(int value);
  // The row of the link's window that fields read; settable for drawing other rows.
  int GetActiveRecord() const;
  void SetActiveRecord(int value);
  // Records in the link's window.
  int GetRecordCount() const;
  bool GetVisualControl() const { return FVisualControl; }
  void SetVisualControl(bool value) { FVisualControl = value; }
  // Puts the dataset in edit mode through the source; true when it is editing afterwards.
  bool Edit();
  void UpdateRecord();
  bool GetBOF() const;
  bool GetEOF() const;
  int MoveBy(int distance);

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField** field) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSet;
  friend class TDataSource;
  void DataEvent(TDataEvent event, std::intptr_t info);
  void UpdateState();
  void UpdateRange();
  void SetActive(bool value);
  void UpdateEditing();

  TDataSource* FDataSource = nullptr;
  int FFirstRecord = 0;  // the link's first row in the dataset's window
  int FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
  bool FVisualControl = false;
};

// The link of a control that shows one field.
class TFieldDataLink : public TDataLink {
  ORV_CLASS(TFieldDataLink, TDataLink)

 public:
  TField* GetField() const { return FField; }
  const String& GetFieldName() const { return FFieldName; }
  void SetFieldName(const String& value);
  TComponent* GetControl() const { return FControl; }
  void SetControl(TComponent* value) { FControl = value; }
  bool GetCanModify() const;
  bool GetModified() const { return FModified; }
  // The control's text changed: the record must take it on UpdateRecord.
  void Modified() { FModified = true; }
  // Throws away the control's change and shows the field again.
  void Reset();

  TNotifyEvent OnDataChange;
  TNotifyEvent OnEditingChange;
  TNotifyEvent OnUpdateData;
  TNotifyEvent OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  void Fire(const TNotifyEvent& event) {
    if (event) event(this);
  }

  TField* FField = nullptr;
  String FFieldName;
  TComponent* FControl = nullptr;
  bool FModified = false;
};
