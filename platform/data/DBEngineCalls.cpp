// The engine's call interface over the cursor and the connections. A failure
// inside becomes the result code of its EDBEngineError; other database
// errors (a field name the filter buffer names but the table lacks) answer
// EngineErrorInvalidParameter.
#include "platform/data/DBEngineCalls.h"
#include "platform/data/DBLocalFiles.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/data/DBTables.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/rtl/SysUtilsStrings.h"

// These calls check their handles and arguments, then act directly on the cursor, connection or
// statement they are given. Work that may throw runs inside Guard, which keeps the message per
// thread so that EngineRaiseResult can raise it again later. Blob writes collect in the cursor's
// BlobWrites under the record buffer's address: EngineGetRecord fills the buffer, EngineOpenBlob
// starts the writes, EnginePutBlob and EngineTruncateBlob change them, and EngineModifyRecord
// sends them to the row. A query statement goes through EngineQueryAlloc, EngineQueryPrepare and
// EngineQueryExecute, and lives until EngineQueryFree deletes it.
struct TEngineQueryStatement {
  TDatabase* Database;
  String Text;
  // True only after a prepare that went through; EngineQueryExecute answers EngineErrorSql without
  // it.
  bool Prepared = false;
  bool Qbe = false;
  // The records its last run wrote, where it ran as a write.
  Int64 Changed = 0;
};

namespace {

// The error of the last call that failed on this thread.
struct TLastError {
  TEngineResult Code = EngineErrorNone;
  String Message;
};
// One per thread, so a failure on another thread cannot replace the message before
// EngineRaiseResult reads it.
thread_local TLastError tLastError;

// Runs the body and turns its database exceptions into result codes. The handlers are tried in
// order, so the one that carries an engine code has to stand before the general one. An exception
// of another kind passes through to the caller.
template <class F>
TEngineResult Guard(F&& body) {
  // Cleared up front, so a guarded call that succeeds leaves no message of an earlier failure
  // behind.
  tLastError = {};
  try {
    body();
    return EngineErrorNone;
  } catch (const EDBEngineError& e) {
    tLastError = {e.ErrorCode(), e.Message()};
    return e.ErrorCode();
  } catch (const EDatabaseError& e) {
    tLastError = {EngineErrorInvalidParameter, e.Message()};
    return EngineErrorInvalidParameter;
  }
}

// The filters of the engine calls, apart from the dataset's own on the same cursor.
constexpr int kCallFilters = 1;

// A handle is pointer-sized but the cursor's filter ids are int. Without the upper bound,
// 4294967297 would narrow to 1 and could hit a real filter. Asking with kCallFilters also refuses
// the id of a filter that belongs to another owner.
bool ValidFilter(TEngineCursor* cursor, hEngineFilter filter) {
  return cursor && filter > 0 && filter <= INT32_MAX && cursor->HasFilter(static_cast<int>(filter), kCallFilters);
}

// Turns a field number counted from 1 into a slot counted from 0: field 3 is slot 2, and field 0
// gives -1 and is refused. The slot must lie within both the definitions and the record's own
// values, since a buffer may hold fewer values than the cursor has fields.
bool FieldOf(TEngineCursor* cursor, const TRecordBuffer* record, int fieldNo, int& slot) {
  slot = fieldNo - 1;
  if (!(cursor && record && slot >= 0 && slot < cursor->FieldDefs().Count() &&
        slot < static_cast<int>(record->Values.size())))
    return false;
  // On the record a scan is testing, this decodes the value on demand, so it has to come before
  // any read of Values[slot]. For any other record LoadValue returns at once.
  cursor->LoadValue(record, slot);
  return true;
}

// Only EngineOpenBlob asks this. The reading calls take any field, and BlobBytes decides what
// bytes it has.
bool IsBlobType(TFieldType type) {
  return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftFmtMemo || type == ftWideMemo ||
         type == ftOraBlob || type == ftOraClob || type == ftTypedBinary;
}

// The blob's bytes: memo text in the ANSI code page, wide memos as UTF-16.
TBytes BlobBytes(TFieldType type, const TDataValue& value) {
  if (value.IsNull()) return {};
  if (value.IsBytes()) return value.Bytes();
  // A number or another value without text or bytes counts as an empty blob.
  if (!value.IsString()) return {};
  if (type == ftWideMemo) {
    const String& s = value.Str();
    // Two bytes per UTF-16 unit: "abc" gives 6 bytes.
    TBytes b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
  }
  const AnsiString ansi = StringToAnsi(value.Str());
  return TBytes(ansi.begin(), ansi.end());
}

// The field value of a blob's bytes, as BlobBytes gives them back.
TDataValue BlobValue(TFieldType type, const TBytes& bytes) {
  // No bytes become Null, the counterpart of BlobBytes giving no bytes for Null. A blob cut to
  // length 0 therefore leaves its field Null.
  if (bytes.empty()) return TDataValue();
  if (type == ftWideMemo) {
    // An odd last byte is left out of the text: 5 bytes give 2 characters. The byte itself stays
    // in the open blob's buffer, so a later write can complete the character.
    String s(bytes.size() / 2, u'\0');
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return TDataValue(s);
  }
  if (type == ftMemo || type == ftFmtMemo || type == ftOraClob)
    return TDataValue(AnsiToString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  return TDataValue(bytes);
}

// The bytes of a blob opened for writing; nullptr when it is not.
TBytes* WrittenBlob(TEngineCursor* cursor, const TRecordBuffer* record, int slot) {
  // The writes are found by the address of the buffer, not by its contents. A copy of the record
  // has no open blobs, and the buffer must stay in place from EngineOpenBlob to
  // EngineModifyRecord.
  auto r = cursor->BlobWrites.find(record);
  if (r == cursor->BlobWrites.end()) return nullptr;
  auto b = r->second.Open.find(slot);
  return b == r->second.Open.end() ? nullptr : &b->second;
}

// The buffer of an open blob goes before the field value, because it holds the exact bytes
// written, including half a wide character that the value cannot show.
TBytes CurrentBlobBytes(TEngineCursor* cursor, const TRecordBuffer* record, int slot) {
  if (const TBytes* written = WrittenBlob(cursor, record, slot)) return *written;
  return BlobBytes(cursor->FieldDefs()[slot].DataType, record->Values[slot]);
}

}  // namespace

// --- filters

TEngineResult EngineAddFilter(TEngineCursor* cursor, std::intptr_t clientData, int priority, bool canAbort,
                              const BYTE* expression, TEngineFilterCallback callback, hEngineFilter& filter) {
  // Set first, so a call that fails leaves the caller with "no filter".
  filter = 0;
  (void)priority;
  (void)canAbort;
  if (!cursor) return EngineErrorInvalidHandle;
  // One of the two is enough; where both are given, the expression is used and the callback
  // ignored.
  if (!expression && !callback) return EngineErrorInvalidParameter;
  TEngineRecordFilter predicate;
  if (expression) {
    // The buffer's size is a word at offset 2, low byte first: the bytes 0x34 0x01 give 0x0134,
    // which is 308.
    const std::size_t size = expression[2] | (expression[3] << 8);
    std::shared_ptr<TFilterExpression> parsed;
    const TEngineResult rc = Guard([&] {
      parsed = std::make_shared<TFilterExpression>(TFilterExpression::FromBuffer(expression, size, cursor->FieldDefs()));
    });
    if (rc != EngineErrorNone) return rc;
    // The shared pointer keeps the parsed expression alive as long as the filter. The fields it
    // names are loaded before the test, since a scan's record holds no decoded values until they
    // are asked for.
    predicate = [parsed, slots = parsed->Slots(), cursor](const TRecordBuffer& record) {
      for (int slot : slots) cursor->LoadValue(&record, slot);
      return parsed->Accepts(record);
    };
  } else if (const auto* function = callback.target<int (*)(std::intptr_t, const TRecordBuffer*)>()) {
    // A plain function is called straight from the scan, not through a wrapper.
    filter = cursor->AddFilter(*function, clientData, false, kCallFilters, true);
    return EngineErrorNone;
  } else {
    predicate = [callback, clientData](const TRecordBuffer& record) { return callback(clientData, &record) != 0; };
  }
  // A callback reads the record through the field and blob calls below, an
  // expression the fields it names: a scan decodes those values only.
  filter = cursor->AddFilter(std::move(predicate), false, kCallFilters, true);
  return EngineErrorNone;
}

TEngineResult EngineActivateFilter(TEngineCursor* cursor, hEngineFilter filter) {
  if (!ValidFilter(cursor, filter)) return EngineErrorInvalidHandle;
  // This sets the flag only; the rows the cursor already holds are not read again here.
  cursor->SetFilterActive(static_cast<int>(filter), true);
  return EngineErrorNone;
}

TEngineResult EngineDeactivateFilter(TEngineCursor* cursor, hEngineFilter filter) {
  if (!ValidFilter(cursor, filter)) return EngineErrorInvalidHandle;
  cursor->SetFilterActive(static_cast<int>(filter), false);
  return EngineErrorNone;
}

TEngineResult EngineDropFilter(TEngineCursor* cursor, hEngineFilter filter) {
  if (!cursor) return EngineErrorInvalidHandle;
  // Handle 0 drops the filters added through these calls. The dataset's own filters on the same
  // cursor have another owner and stay.
  if (filter == 0) {
    cursor->DropFilters(kCallFilters);
    return EngineErrorNone;
  }
  if (!ValidFilter(cursor, filter)) return EngineErrorInvalidHandle;
  cursor->DropFilter(static_cast<int>(filter));
  return EngineErrorNone;
}

// --- fields and blobs

TEngineResult EngineGetField(TEngineCursor* cursor, int fieldNo, const TRecordBuffer* record, TDataValue& value,
                             bool& blank) {
  // A refused field leaves value and blank as the caller had them.
  const TDataValue* field = EngineFieldValue(cursor, fieldNo, record);
  if (!field) return EngineErrorInvalidParameter;
  value = *field;
  blank = value.IsNull();
  return EngineErrorNone;
}

const TDataValue* EngineFieldValue(TEngineCursor* cursor, int fieldNo, const TRecordBuffer* record) {
  int slot;
  if (!FieldOf(cursor, record, fieldNo, slot)) return nullptr;
  return &record->Values[slot];
}

TEngineResult EngineGetRecord(TEngineCursor* cursor, TRecordBuffer& record) {
  if (!cursor) return EngineErrorInvalidHandle;
  // Done before the check for a current row, so the writes begun on this buffer are gone even when
  // the call then fails.
  cursor->BlobWrites.erase(&record);
  if (!cursor->OnRecord()) return EngineErrorNoCurrentRecord;
  const Int64 key = cursor->CurrentKey();
  TEngineResult rc = EngineErrorNone;
  // Two results are needed: Guard reports what was thrown, while rc carries a row that ReadCurrent
  // could not give without throwing, which Guard would count as success.
  const TEngineResult guarded = Guard([&] {
    if (!cursor->ReadCurrent(record.Values)) rc = EngineErrorRecordChanged;
  });
  if (guarded != EngineErrorNone) return guarded;
  if (rc != EngineErrorNone) return rc;
  // The bookmark is the row key's raw 8 bytes. EngineOpenBlob and EngineModifyRecord check this
  // size before they take the record as one of a row.
  record.Bookmark.resize(sizeof key);
  std::memcpy(record.Bookmark.data(), &key, sizeof key);
  record.BookmarkFlag = bfCurrent;
  return EngineErrorNone;
}

TEngineResult EngineOpenBlob(TEngineCursor* cursor, const TRecordBuffer* record, int fieldNo, bool readOnly) {
  int slot;
  if (!FieldOf(cursor, record, fieldNo, slot)) return EngineErrorInvalidParameter;
  if (!IsBlobType(cursor->FieldDefs()[slot].DataType)) return EngineErrorInvalidParameter;
  // Opening for reading records nothing, because EngineGetBlob and EngineGetBlobSize work without
  // an open blob.
  if (readOnly) return EngineErrorNone;
  if (cursor->IsReadOnly()) return EngineErrorReadOnly;
  // The record a filter tests is read on demand and belongs to no caller;
  // a record written back needs the key of its row.
  if (cursor->ReadsOnDemand(record) || record->Bookmark.size() != sizeof(Int64)) return EngineErrorNotSupported;
  TEngineCursor::TBlobWrites& writes = cursor->BlobWrites[record];
  // Opening a blob that is already open keeps the bytes written so far instead of starting again
  // from the field.
  if (!writes.Open.count(slot)) writes.Open[slot] = BlobBytes(cursor->FieldDefs()[slot].DataType, record->Values[slot]);
  // The value from the first opening is kept, even across EngineFreeBlob and a second opening. By
  // then the record shows the written value, while the row still holds this one, and
  // EngineModifyRecord compares against the row.
  if (!writes.Read.count(slot)) writes.Read[slot] = record->Values[slot];
  return EngineErrorNone;
}

TEngineResult EngineGetBlobSize(TEngineCursor* cursor, const TRecordBuffer* record, int fieldNo, std::uint32_t& size) {
  int slot;
  size = 0;
  if (!FieldOf(cursor, record, fieldNo, slot)) return EngineErrorInvalidParameter;
  // The size is that of the converted bytes, so it matches what EngineGetBlob delivers rather than
  // the number of characters.
  size = static_cast<std::uint32_t>(CurrentBlobBytes(cursor, record, slot).size());
  return EngineErrorNone;
}

TEngineResult EngineGetBlob(TEngineCursor* cursor, const TRecordBuffer* record, int fieldNo, std::uint32_t offset,
                            std::uint32_t length, BYTE* destination, std::uint32_t& read) {
  int slot;
  read = 0;
  if (!FieldOf(cursor, record, fieldNo, slot) || (!destination && length > 0)) return EngineErrorInvalidParameter;
  const TBytes bytes = CurrentBlobBytes(cursor, record, slot);
  // Returning here also keeps the subtraction below from wrapping around. A read of length 0 at or
  // past the end is no error.
  if (offset >= bytes.size()) return length == 0 ? EngineErrorNone : EngineErrorEndOfBlob;
  // With 10 bytes, offset 8 and length 5, min(5, 2) copies 2 bytes, and the call answers
  // EngineErrorEndOfBlob with read = 2.
  read = static_cast<std::uint32_t>(std::min<std::size_t>(length, bytes.size() - offset));
  std::memcpy(destination, bytes.data() + offset, read);
  return read < length ? EngineErrorEndOfBlob : EngineErrorNone;
}

TEngineResult EnginePutBlob(TEngineCursor* cursor, TRecordBuffer* record, int fieldNo, std::uint32_t offset,
                            std::uint32_t length, const BYTE* source) {
  int slot;
  if (!FieldOf(cursor, record, fieldNo, slot) || (!source && length > 0)) return EngineErrorInvalidParameter;
  TBytes* bytes = WrittenBlob(cursor, record, slot);
  if (!bytes) return EngineErrorBlobNotOpen;
  // A blob's size is counted in 32 bits.
  if (static_cast<std::uint64_t>(offset) + length > UINT32_MAX) return EngineErrorInvalidParameter;
  // The blob only grows here, and resize fills with zeros: 3 bytes written at offset 6 of a 4-byte
  // blob make it 9 bytes, with bytes 4 and 5 zero. A write inside the blob keeps what follows it.
  if (bytes->size() < static_cast<std::size_t>(offset) + length) bytes->resize(static_cast<std::size_t>(offset) + length);
  if (length > 0) std::memcpy(bytes->data() + offset, source, length);
  // The field value is built anew from the whole buffer after each write, so EngineGetField sees
  // it at once; many small writes to a large blob convert it each time.
  record->Values[slot] = BlobValue(cursor->FieldDefs()[slot].DataType, *bytes);
  return EngineErrorNone;
}

TEngineResult EngineTruncateBlob(TEngineCursor* cursor, TRecordBuffer* record, int fieldNo, std::uint32_t length) {
  int slot;
  if (!FieldOf(cursor, record, fieldNo, slot)) return EngineErrorInvalidParameter;
  TBytes* bytes = WrittenBlob(cursor, record, slot);
  if (!bytes) return EngineErrorBlobNotOpen;
  // A length beyond the end changes nothing; only EnginePutBlob makes a blob longer.
  if (length < bytes->size()) bytes->resize(length);
  record->Values[slot] = BlobValue(cursor->FieldDefs()[slot].DataType, *bytes);
  return EngineErrorNone;
}

TEngineResult EngineFreeBlob(TEngineCursor* cursor, const TRecordBuffer* record, int fieldNo) {
  int slot;
  if (!FieldOf(cursor, record, fieldNo, slot)) return EngineErrorInvalidParameter;
  auto r = cursor->BlobWrites.find(record);
  // Only the byte buffer goes. The entry in Read stays, and by it EngineModifyRecord still knows
  // that this field is to be written. Closing a blob that is not open succeeds too.
  if (r != cursor->BlobWrites.end()) r->second.Open.erase(slot);
  return EngineErrorNone;
}

TEngineResult EngineModifyRecord(TEngineCursor* cursor, TRecordBuffer* record) {
  if (!cursor) return EngineErrorInvalidHandle;
  if (!record) return EngineErrorInvalidParameter;
  auto r = cursor->BlobWrites.find(record);
  if (r == cursor->BlobWrites.end() || r->second.Read.empty()) {
    if (r != cursor->BlobWrites.end()) cursor->BlobWrites.erase(r);
    return EngineErrorNone;
  }
  // Moved out first, since erasing the entry destroys it. From here on the record's blobs are
  // closed whatever the outcome, so another attempt has to open them again.
  const std::map<int, TDataValue> read = std::move(r->second.Read);
  cursor->BlobWrites.erase(r);
  if (cursor->IsReadOnly()) return EngineErrorReadOnly;
  Int64 key;
  if (record->Bookmark.size() != sizeof key) return EngineErrorInvalidParameter;
  std::memcpy(&key, record->Bookmark.data(), sizeof key);
  const TFieldDefs& defs = cursor->FieldDefs();
  const std::size_t count = std::min<std::size_t>(defs.Count(), record->Values.size());
  // The record as read: its values, the blobs' as they were before the writes.
  std::vector<TDataValue> values(count), shown(record->Values.begin(), record->Values.begin() + count);
  std::vector<bool> write(count);
  for (const auto& [slot, was] : read) {
    if (slot >= static_cast<int>(count)) return EngineErrorInvalidParameter;
    // The new value is taken from the record, which followed each write, and put into the form the
    // back end stores.
    values[slot] = FieldValueToEngine(record->Values[slot], defs[slot].DataType);
    // The record already shows the new value in this field. Comparing with that would make an
    // untouched row look changed, so the value from before the writes takes its place.
    shown[slot] = was;
    write[slot] = true;
  }
  std::vector<TDataValue> stored;
  return Guard([&] { cursor->Update(key, values, write, shown, stored); });
}

// --- decimals and texts

TEngineResult EngineBcdFromFloat(double value, int precision, int places, TBcd& bcd) {
  return DoubleToBcd(value, precision, places, bcd) ? EngineErrorNone : EngineErrorInvalidParameter;
}

TEngineResult EngineBcdToFloat(const TBcd& bcd, double& value) {
  value = 0;
  return BcdToDouble(bcd, value) ? EngineErrorNone : EngineErrorInvalidParameter;
}

TEngineResult EngineBcdToCurrency(const TBcd& bcd, double& value) {
  value = 0;
  double d;
  if (!BcdToDouble(bcd, d)) return EngineErrorInvalidParameter;
  // Currency holds four places and about 19 digits.
  if (std::fabs(d) >= 922337203685477.0) return EngineErrorInvalidParameter;
  // Scaled, rounded and scaled back: 1.23456 becomes 12345.6, then 12346, then 1.2346. Halves
  // round away from zero.
  value = std::round(d * 10000.0) / 10000.0;
  return EngineErrorNone;
}

TEngineResult EngineGetErrorString(TEngineResult code, String& text) {
  text = EngineErrorText(code);
  if (text.empty()) {
    // An unknown code still gets a text with its number, but the result tells the caller that the
    // code has none of its own.
    text = u"Unbekannter Fehler " + IntToStr(code);
    // Taking the smaller size makes resize cut a long text to 127 characters and never pad a short
    // one.
    text.resize(std::min<std::size_t>(text.size(), kEngineErrorTextChars - 1));
    return EngineErrorInvalidParameter;
  }
  text.resize(std::min<std::size_t>(text.size(), kEngineErrorTextChars - 1));
  return EngineErrorNone;
}

// --- query statements

void EngineRaiseResult(TEngineResult code) {
  // The kept message is used only when it belongs to this very code; otherwise it would describe a
  // different failure.
  if (code == tLastError.Code && !tLastError.Message.empty()) throw EDBEngineError(code, tLastError.Message);
  RaiseEngineError(code);
}

TEngineResult EngineQueryAlloc(TDatabase* database, int language, hEngineStmt& statement) {
  statement = nullptr;
  if (!database) return EngineErrorInvalidHandle;
  if (language != eqlSQL && language != eqlQBE) return EngineErrorInvalidParameter;
  // The caller owns the statement until EngineQueryFree. The database is only pointed to and must
  // outlive it.
  statement = new TEngineQueryStatement{database, String()};
  statement->Qbe = language == eqlQBE;
  return EngineErrorNone;
}

TEngineResult EngineSetStatementProperty(hEngineStmt statement, std::uint32_t property, std::intptr_t value) {
  if (!statement) return EngineErrorInvalidHandle;
  // A QBE query takes its auxiliary-tables and live-answer settings; its
  // answer is always a cursor of its own and no auxiliary table is made.
  if (statement->Qbe && (property == kEngineQbeAuxTables || property == kEngineQbeLiveAnswer)) {
    (void)value;
    return EngineErrorNone;
  }
  return EngineErrorNotSupported;
}

TEngineResult EngineQueryPrepare(hEngineStmt statement, const std::string& text) {
  if (!statement) return EngineErrorInvalidHandle;
  statement->Text = AnsiToString(text);
  // Reset before the attempt, so a failed prepare cannot leave an earlier success standing and let
  // the new text run.
  statement->Prepared = false;
  return Guard([&] {
    // The database is opened before its connection is used, both for the QBE translation and for
    // the check of the text.
    statement->Database->Open();
    if (statement->Qbe) {
      TEngineConnection* connection = statement->Database->Connection();
      statement->Text = QbeToSql(statement->Text, *connection);
      statement->Qbe = false;
    }
    // Preparing checks the text; the statement runs on Execute.
    statement->Database->Connection()->Prepare(statement->Text);
    statement->Prepared = true;
  });
}

TEngineResult EngineQueryExecute(hEngineStmt statement, TFieldDefs& defs, std::unique_ptr<TEngineCursor>& cursor) {
  // The caller's earlier cursor is released first and stays empty on an error or when the
  // statement gives no rows.
  cursor.reset();
  if (!statement) return EngineErrorInvalidHandle;
  if (!statement->Prepared) return EngineErrorSql;
  return Guard([&] {
    statement->Changed = 0;
    auto prepared = statement->Database->Connection()->Prepare(statement->Text);
    // This steps the statement to its end, which is also what carries out a write. The rows are
    // copied into the cursor, which therefore does not need the prepared statement after this
    // call.
    auto result = ReadQueryResult(*prepared, defs, statement->Database->Connection());
    // No result columns means the statement ran as a write; the count of changes is asked for only
    // now that it has finished.
    if (defs.Count() > 0) {
      cursor = std::move(result);
      cursor->Rebuild();
    } else {
      statement->Changed = prepared->Changes();
    }
  });
}

TEngineResult EngineQueryRowsChanged(hEngineStmt statement, Int64& changed) {
  if (!statement) return EngineErrorInvalidHandle;
  changed = statement->Changed;
  return EngineErrorNone;
}

TEngineResult EngineQueryFree(hEngineStmt& statement) {
  if (!statement) return EngineErrorInvalidHandle;
  delete statement;
  // Cleared in the caller's variable, so freeing it a second time answers
  // EngineErrorInvalidHandle.
  statement = nullptr;
  return EngineErrorNone;
}

// --- restructuring

TEngineResult EngineRestructure(TDatabase* database, const BYTE* descriptor) {
  if (!database) return EngineErrorInvalidHandle;
  if (!descriptor) return EngineErrorInvalidParameter;
  const char* name = reinterpret_cast<const char*>(descriptor + kRestructureTableName);
  // The search for the ending zero stops at the 261 bytes of the name's field, so a name that
  // fills it does not run on into the driver's name.
  const std::size_t length = strnlen(name, kRestructureDriverName - kRestructureTableName);
  const String table = AnsiToString(std::string_view(name, length));
  // Either byte of the word being set asks for packing, so byte order and alignment do not matter.
  const bool pack = (descriptor[kRestructurePack] | descriptor[kRestructurePack + 1]) != 0;
  if (!pack) return EngineErrorNotSupported;
  return EnginePackTable(database, table, true);
}

TEngineResult EnginePackTable(TDatabase* database, const String& tableName, bool regenerateIndexes) {
  if (!database) return EngineErrorInvalidHandle;
  (void)regenerateIndexes;  // packing rebuilds the indexes in any case
  return Guard([&] {
    database->Open();
    database->Connection()->Pack(tableName);
  });
}

TEngineResult EngineGetCursorProperties(TEngineCursor* cursor, TEngineCursorProperties& properties) {
  if (!cursor) return EngineErrorInvalidHandle;
  properties.TableName = cursor->TableName();
  properties.FieldCount = cursor->FieldDefs().Count();
  properties.RecordCount = cursor->Count();
  // A cursor over query rows has no connection and counts as not protected; the test stops before
  // the table is looked up.
  properties.Protected = cursor->Connection() && LocalTableProtected(cursor->Connection(), cursor->TableName());
  return EngineErrorNone;
}

TEngineResult EngineGetValidityChecks(TDatabase* database, const String& tableName,
                                     std::vector<TEngineValidityCheck>& checks) {
  checks.clear();
  if (!database) return EngineErrorInvalidHandle;
  return Guard([&] {
    database->Open();
    std::vector<String> names;
    // The call also fills names, in field order, before the loop's first pass reads it.
    for (const TParadoxCheck& c : LocalValidityChecks(database->Connection(), tableName, names)) {
      TEngineValidityCheck check;
      check.FieldNo = c.FieldNo;
      // Field numbers count from 1, so field 3 takes names[2]. A check whose number fits no field
      // is still listed, with an empty name.
      check.FieldName = c.FieldNo >= 1 && c.FieldNo <= static_cast<int>(names.size()) ? names[c.FieldNo - 1] : String();
      check.Picture = c.Picture;
      check.Minimum = c.Minimum;
      check.Maximum = c.Maximum;
      check.Default = c.Default;
      check.Required = c.Required;
      checks.push_back(std::move(check));
    }
  });
}
