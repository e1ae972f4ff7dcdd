// The engine's call interface for components that work below the dataset:
// filters on a cursor (the engine's filter buffer, or a callback that gets
// the record), fields and blobs read from a record buffer, decimals, error
// texts, query statements and restructuring. Every call answers a result
// code: 0 for success, otherwise one of the EngineError... numbers, whose
// text EngineGetErrorString gives. Features the engine does not have answer
// EngineErrorNotSupported, never silently.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DBEngine.h"
#include "platform/data/DBFilterExpr.h"

class TDatabase;

using TEngineResult = int;

// A filter installed on a cursor; 0 is none.
using hEngineFilter = std::intptr_t;
// Answers 1 to keep the record, 0 to skip it. The callback reads the record's
// fields through EngineGetField and the blob calls, never its values directly:
// a scan decodes only the values it asks for.
using TEngineFilterCallback = std::function<int(std::intptr_t clientData, const TRecordBuffer* record)>;

// Adds a filter, inactive: the expression buffer (its size in its header) or the callback.
TEngineResult EngineAddFilter(TEngineCursor* cursor, std::intptr_t clientData, int priority, bool canAbort,
                              const BYTE* expression, TEngineFilterCallback callback, hEngineFilter& filter);
TEngineResult EngineActivateFilter(TEngineCursor* cursor, hEngineFilter filter);
TEngineResult EngineDeactivateFilter(TEngineCursor* cursor, hEngineFilter filter);
// Drops one filter; no filter drops every filter of the cursor.
TEngineResult EngineDropFilter(TEngineCursor* cursor, hEngineFilter filter);

// A field (numbered from 1 in definition order) of a record buffer.
TEngineResult EngineGetField(TEngineCursor* cursor, int fieldNo, const TRecordBuffer* record, TDataValue& value,
                             bool& blank);
// The same field's value where the record holds it, not copied: valid until
// the record or the cursor next changes; null for a field EngineGetField refuses.
const TDataValue* EngineFieldValue(TEngineCursor* cursor, int fieldNo, const TRecordBuffer* record);

// The row the cursor is on, into a record buffer the caller owns (its
// values and its bookmark); any writes begun on that buffer are forgotten.
TEngineResult EngineGetRecord(TEngineCursor* cursor, TRecordBuffer& record);

// Blobs of a record buffer: memo texts come as 8-bit text in the ANSI code
// page, wide memos as UTF-16. A read past the end answers
// EngineErrorEndOfBlob with the bytes it could read.
//
// A blob opened for writing (not `readOnly`) on a record of a row (a record
// read with EngineGetRecord; not the record a filter is testing) takes
// EnginePutBlob, which writes bytes at an offset, growing the blob (a gap
// reads as zeros), and EngineTruncateBlob; the record's value follows each
// write. Nothing reaches the table before EngineModifyRecord writes the
// record's changed blobs back to its row. A cursor that cannot write (a
// query's) answers EngineErrorReadOnly.
TEngineResult EngineOpenBlob(TEngineCursor* cursor, const TRecordBuffer* record, int fieldNo, bool readOnly);
TEngineResult EngineGetBlobSize(TEngineCursor* cursor, const TRecordBuffer* record, int fieldNo, std::uint32_t& size);
TEngineResult EngineGetBlob(TEngineCursor* cursor, const TRecordBuffer* record, int fieldNo, std::uint32_t offset,
                            std::uint32_t length, BYTE* destination, std::uint32_t& read);
TEngineResult EnginePutBlob(TEngineCursor* cursor, TRecordBuffer* record, int fieldNo, std::uint32_t offset,
                            std::uint32_t length, const BYTE* source);
TEngineResult EngineTruncateBlob(TEngineCursor* cursor, TRecordBuffer* record, int fieldNo, std::uint32_t length);
// Closes the blob; what was written stays in the record for EngineModifyRecord.
TEngineResult EngineFreeBlob(TEngineCursor* cursor, const TRecordBuffer* record, int fieldNo);
// Writes the blobs written on the record back to its row, in a transaction
// of its own, when the row still holds what the record showed in those
// fields; otherwise EngineErrorRecordChanged and nothing is written. The
// record's blobs are closed either way. Other fields of the record are not
// written. A record with no blob written answers success and writes nothing.
TEngineResult EngineModifyRecord(TEngineCursor* cursor, TRecordBuffer* record);

TEngineResult EngineBcdFromFloat(double value, int precision, int places, TBcd& bcd);
TEngineResult EngineBcdToFloat(const TBcd& bcd, double& value);
// A decimal as currency: rounded to four places.
TEngineResult EngineBcdToCurrency(const TBcd& bcd, double& value);

inline constexpr int kEngineErrorTextChars = 128;
// The text of a result code, at most kEngineErrorTextChars - 1 characters.
TEngineResult EngineGetErrorString(TEngineResult code, String& text);
// Raises EDBEngineError of a result code with the whole message of the call
// on this thread that last failed with it (the back end's text, the QBE
// translator's line and reason); the code's own text where none did.
[[noreturn]] void EngineRaiseResult(TEngineResult code);

// --- query statements
enum TEngineQueryLanguage { eqlQBE = 1, eqlSQL = 2 };
struct TEngineQueryStatement;
using hEngineStmt = TEngineQueryStatement*;

TEngineResult EngineQueryAlloc(TDatabase* database, int language, hEngineStmt& statement);
// A QBE query's statement properties: whether auxiliary tables are made, and a live answer.
inline constexpr std::uint32_t kEngineQbeAuxTables = 0x00060026;
inline constexpr std::uint32_t kEngineQbeLiveAnswer = 0x00060023;
// A QBE statement takes those two; any other property answers EngineErrorNotSupported.
TEngineResult EngineSetStatementProperty(hEngineStmt statement, std::uint32_t property, std::intptr_t value);
// The statement's text in the ANSI code page; a QBE query is translated to
// SQL over the database's tables here (its errors answer EngineErrorSql).
TEngineResult EngineQueryPrepare(hEngineStmt statement, const std::string& text);
// Runs the statement; a statement with result rows gives a cursor over them and their field definitions.
TEngineResult EngineQueryExecute(hEngineStmt statement, TFieldDefs& defs, std::unique_ptr<TEngineCursor>& cursor);
// The records the statement's last run changed, inserted or deleted; 0 for one that gave rows.
TEngineResult EngineQueryRowsChanged(hEngineStmt statement, Int64& changed);
TEngineResult EngineQueryFree(hEngineStmt& statement);

// --- restructuring
// The restructure descriptor: the table name (8-bit, zero-ended) at 0, the
// driver's name at 261, the protected flag (word) at 618, the pack flag (word) at 620.
inline constexpr std::size_t kRestructureDescriptorSize = 682;
inline constexpr std::size_t kRestructureTableName = 0;
inline constexpr std::size_t kRestructureDriverName = 261;
inline constexpr std::size_t kRestructureProtected = 618;
inline constexpr std::size_t kRestructurePack = 620;
// Packs the table the descriptor names; any other restructuring answers EngineErrorNotSupported.
TEngineResult EngineRestructure(TDatabase* database, const BYTE* descriptor);
// Packs a table and rebuilds its indexes.
TEngineResult EnginePackTable(TDatabase* database, const String& tableName, bool regenerateIndexes);

struct TEngineCursorProperties {
  String TableName;
  int FieldCount = 0;
  int RecordCount = 0;
  bool Protected = false;  // a Paradox table protected by a password
};
TEngineResult EngineGetCursorProperties(TEngineCursor* cursor, TEngineCursorProperties& properties);
// The validity checks a Paradox table of a local database keeps (its .VAL
// file): per field its picture, range, default and whether it is required.
// Any other table has none.
struct TEngineValidityCheck {
  int FieldNo = 0;
  String FieldName;
  String Picture, Minimum, Maximum, Default;
  bool Required = false;
};
TEngineResult EngineGetValidityChecks(TDatabase* database, const String& tableName,
                                     std::vector<TEngineValidityCheck>& checks);
