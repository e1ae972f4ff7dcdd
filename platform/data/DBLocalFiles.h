// Local table files: dBASE tables (.dbf with their .dbt or .fpt memo files) and
// Paradox tables (.db, read and written through pxlib, with the pictures
// of their .VAL files). Each is read whole into rows of stored values, the
// form the engine's SQLite mirror of a local database holds: texts, whole
// numbers, floats, Booleans as 0 and 1, dates as ISO text ("2024-05-01").
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/data/DBEngine.h"

enum class TLocalFormat { Dbf, Paradox };
struct TDbfUndo;

// Memory for the large arrays the reading of a local table fills at once (a
// file's bytes, an entry for each record): in large pages where the system
// gives them, as a fault for each small page would cost more than the work.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* at, std::size_t bytes);
template <class T>
struct TLargeAllocator {
  using value_type = T;
  TLargeAllocator() = default;
  template <class U>
  TLargeAllocator(const TLargeAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
  void deallocate(T* at, std::size_t n) { FreeLarge(at, n * sizeof(T)); }
  template <class U>
  bool operator==(const TLargeAllocator<U>&) const { return true; }
};
template <class T>
using TLargeVector = std::vector<T, TLargeAllocator<T>>;
// As TLargeAllocator, but an element a resize adds is left as the memory
// holds it: a buffer that a read fills whole is not written twice.
template <class T>
struct TLargeBufferAllocator : TLargeAllocator<T> {
  template <class U>
  struct rebind {
    using other = TLargeBufferAllocator<U>;
  };
  TLargeBufferAllocator() = default;
  template <class U>
  TLargeBufferAllocator(const TLargeBufferAllocator<U>&) {}
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... A>
  void construct(U* at, A&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<A>(args)...);
  }
};

struct TLocalField {
  String Name;
  // dBASE: C N F L D M (and I Y T B in the other dialect); Paradox: A D S I $ N L M F B G T @ + # Y O.
  char Type = 'C';
  int Length = 0;
  int Decimals = 0;
  // The column declaration in the mirror ("VARCHAR(20)", "DATE", ...).
  String Declared;
  // dBASE: where the field starts in its record (the deletion flag is byte
  // 0), and its bit in the hidden null-flags field (-1 for none).
  int Offset = 0;
  int NullBit = -1;
  // A field of a type the engine does not write (a picture, an OLE object,
  // the newer dBASE tables' binary numbers and stamps): it reads as its bytes,
  // those of its memo block where it names one, and keeps them when a record
  // is written.
  bool Kept = false;
};

struct TLocalTable {
  TLocalFormat Format = TLocalFormat::Dbf;
  std::vector<TLocalField> Fields;
  // Live records: the record number in the file (from 1) and the values.
  std::vector<std::pair<std::uint32_t, std::vector<TDataValue>>> Rows;
  // The code page the texts are kept in (1252, 1250, 866 ...).
  int CodePage = 1252;
  // dBASE: the version byte and the language driver byte; the records in the file, deleted ones too.
  std::uint8_t Version = 0x03;
  std::uint8_t LanguageDriver = 0;
  std::uint32_t FileRecords = 0;
  // dBASE: the lengths of the header and of a record, and where the other
  // dialect's hidden null-flags field stands in a record (length 0: none).
  std::uint32_t HeaderLength = 0, RecordLength = 0;
  int NullFlagsOffset = 0, NullFlagsLength = 0;
  // Paradox: the fields of the primary key (leading fields).
  int KeyFields = 0;
  // Paradox: the key the data blocks of a table protected by a password are
  // encrypted with (0 for none); a table written keeps it.
  std::uint32_t ParadoxKey = 0;
  // Paradox: each memo, blob and graphic field of each record as the record
  // holds it (its first bytes and where its blocks stand in the memo file),
  // by record number and field index, with the value read from it. While a
  // value is unchanged its field is written back as it was: its blocks stay
  // where they are (a formatted memo's formatting with them).
  struct TParadoxBlobField {
    std::string Bytes;
    TDataValue Value;
    // Whether pxlib read the field's bytes; where asked for, the bytes
    // (those the memo file holds for it, a graphic's header too).
    bool Read = false;
    std::string Blob;
  };
  std::map<std::pair<std::uint32_t, std::size_t>, TParadoxBlobField> ParadoxBlobs;
};

// The mirror's value of an exact decimal: a whole number of 64 bits or a
// float where either holds it exactly, else the decimal itself (its text).
TDataValue LocalDecimalValue(const String& canonical);
// The exact decimal a value written to such a field stands for; raises
// EDBEngineError naming the field for a text that is no number.
String LocalDecimalText(const TDataValue& v, const String& fieldName);

// --- code pages

// The code page a dBASE language driver byte names; 0 for none or one unknown.
int DbfCodePageOfDriver(std::uint8_t driver);
// The language driver byte that names a code page in a new table; 0 when none does.
std::uint8_t DbfDriverOfCodePage(int codePage);
String DecodeCodePage(std::string_view bytes, int codePage);
// Raises EDBEngineError naming the field for a character the code page lacks.
std::string EncodeCodePage(const String& text, int codePage, const String& fieldName);

// --- dBASE

// Reads a table from its bytes (and its memo file's, empty when it has
// none). A file that is no dBASE table or is cut short raises
// EDBEngineError EngineErrorNotADatabase naming `name`.
void ParseDbf(std::string_view data, std::string_view memo, const String& name, TLocalTable& table);
void ReadDbfFile(const String& path, TLocalTable& table);
// Reads a table's fields and header as ReadDbfFile does, not its records.
void ReadDbfHeader(const String& path, TLocalTable& table);
// A table's file and memo file read whole, as ReadDbfFile reads them, the
// fields and header into `table` (which it refers to while it lives), the
// records left as bytes and read one by one as they are asked for.
class TDbfFileRecords {
 public:
  // Sees a live record's bytes (its deletion flag first) as the file is
  // read, and answers whether they are kept.
  using TScan = std::function<bool(std::uint32_t recno, std::string_view bytes)>;
  // `start`, where given, is asked once the header is read (into `table`)
  // for a scan of the records; where it answers one, the file is read a
  // piece at a time instead of whole: the scan sees each live record in
  // the order of the file, and only those it keeps are held (Live and Read
  // then answer for those only).
  // `copy`, where given, gets every byte of the file as read.
  TDbfFileRecords(const String& path, TLocalTable& table, const std::function<TScan(const TLocalTable&)>& start = {},
                  std::string* copy = nullptr);
  // A record's bytes (its deletion flag first); empty for a deleted one.
  // `recno` from 1 to the table's FileRecords.
  std::string_view Live(std::uint32_t recno) const;
  // A live record's values, as ReadDbfFile reads them.
  void Read(std::uint32_t recno, std::vector<TDataValue>& values) const;
  // A live record's values for a mirror that stores texts as UTF-8: a text
  // field of a table in code page 1252 and a date come as their UTF-8 text
  // (Texts) and the UTF-16 units of the value Read gives (Units), with
  // AsText set; any other field as Read reads it (Values). Each field's
  // buffers are kept from the record before, so that a table is read
  // without an allocation for each of its texts. A row is for one file.
  struct TMirrorRow {
    std::vector<TDataValue> Values;
    std::vector<std::string> Texts;
    std::u16string Units;
    std::vector<std::pair<std::size_t, std::size_t>> UnitsAt;
    std::vector<char> AsText;
    // The memo texts of the file the row was read from.
    std::function<std::string(std::uint32_t)> Memo;
  };
  void ReadForMirror(std::uint32_t recno, TMirrorRow& row) const;

 private:
  // Reads the records a piece at a time, as `start` asks; false where the
  // file is not read so (`asked`: whether `start` was asked, and answered none).
  bool Scan(int fd, std::uint64_t size, TLocalTable& table, const std::function<TScan(const TLocalTable&)>& start,
            bool& asked, std::string* copy);
  String FPath;
  const TLocalTable& FTable;
  std::vector<char, TLargeBufferAllocator<char>> FData;
  std::string FMemo;
  // The records a scan kept, in blocks, and where each stands (by record
  // number, ascending).
  bool FScanned = false;
  std::vector<std::unique_ptr<char[]>> FKept;
  std::vector<std::pair<std::uint32_t, std::string_view>> FKeptAt;
};
// A record's bytes (deletion flag first) for the table's fields; `memo`
// appends the texts of memo fields to the memo file and answers their block.
std::string EncodeDbfRecord(const TLocalTable& table, const std::vector<TDataValue>& values,
                            const std::function<std::uint32_t(const std::string&)>& memo);
// Raises what a write of `values` would raise (a text too long for its
// field, a character its code page lacks, a number too wide, a value for a
// field the engine does not write) and writes nothing. `changed` marks the
// fields a change of a record writes; empty: a new record, every field.
// Answers a record with those fields' bytes as a write puts them (but for
// memo fields, whose blocks only the write knows), for TDbfWriter::Update.
std::string CheckDbfValues(const TLocalTable& table, const std::vector<TDataValue>& values,
                           const std::vector<bool>& changed);

// The value a logical field of a table file stores: a Boolean, 0 or 1, or
// a text that begins "true" or "false" (any case) or is a letter the files
// hold (T, F, Y, N). Any other value is refused, naming it and the field.
bool LocalLogicalValue(const TDataValue& v, const String& field);
// The time of day a time field stores: that of a number, or of a text
// that reads as a time or a date with its time. Any other value is refused.
TDateTime LocalTimeValue(const TDataValue& v, const String& field);

// Writes changes into a dBASE file in place: records changed where they
// stand, new ones appended, deleted ones marked. The header's record count
// and date follow; nothing else of the file moves. The record count is the
// one the file's header holds when the writer opens it.
// The changes are held until Finish, which writes them all or none: where
// they touch more than one record, what they write over is first kept in a
// journal beside the table (DBLocalJournal.h), and a write the disk refuses
// puts the files back as they were.
class TDbfWriter {
 public:
  // Raises EngineErrorRecordChanged when the file's header or records are
  // no longer laid out as the table was read. `fd`, where given, is the
  // table's file open for writing (the caller's, which it closes);
  // `header`, where given, the header's first 32 bytes as the caller knows
  // the file holds them (see Header), which are then not read again. The
  // caller holds the table's exclusive lock: a statement another process
  // left half written is undone first.
  TDbfWriter(const String& path, TLocalTable& table, int fd = -1, const std::string& header = std::string());
  ~TDbfWriter();
  TDbfWriter(const TDbfWriter&) = delete;
  TDbfWriter& operator=(const TDbfWriter&) = delete;
  // A record's values as the file holds them now; false for a deleted
  // record or one beyond the file.
  bool Read(std::uint32_t recno, std::vector<TDataValue>& values);
  // A record's bytes as the file holds them now (its deletion mark first);
  // false for one beyond the file.
  bool Bytes(std::uint32_t recno, std::string& rec);
  // Writes the fields `changed` marks (every field when it is empty) into
  // the record; the others keep their bytes, a memo its block. `checked`,
  // where not empty, is what CheckDbfValues answered for these values: the
  // fields but memos are taken from there rather than made again.
  void Update(std::uint32_t recno, const std::vector<TDataValue>& values, const std::vector<bool>& changed = {},
              const std::string& checked = {});
  // Answers the new record's number. The record is written marked deleted
  // and shows once Finish has counted it in the header, so that a reader
  // that reads to the file's end and one that reads the records the header
  // counts find the same records whenever the writer stops.
  std::uint32_t Append(const std::vector<TDataValue>& values);
  void Delete(std::uint32_t recno);
  // Writes the changes and the header and flushes; raises when the disk
  // refused a write, with the files as they were.
  void Finish();
  // The header's first 32 bytes as the file holds them now.
  const std::string& Header() const { return FHeader; }
  // A copy of the file's bytes that each write of the file is made to as well.
  void Follow(std::string* copy) { FCopy = copy; }

 private:
  void Open(const std::string& path);
  void CloseFiles();
  // A record's bytes: those written here, or the file's (the writer works
  // under the table's exclusive lock).
  bool ReadRecord(std::uint32_t recno, std::string& rec);
  // Holds a record's bytes (or its first ones) for Finish.
  void WriteRecord(std::uint32_t recno, std::string_view bytes);
  [[noreturn]] void WriteFailed();
  void WriteAt(long long offset, std::string_view bytes);
  std::uint32_t WriteMemo(const std::string& text);
  std::string ReadMemoBlock(std::uint32_t block);
  // The memo file's bytes with the blocks and head written here.
  std::string ReadMemoAt(std::uint64_t offset, std::size_t length);
  void WriteMemoAt(long offset, std::string_view bytes, const String& name);
  // What Finish writes over, and the files' lengths.
  void PlanUndo(const std::string& head, TDbfUndo& undo);
  void WritePending(const std::string& head, bool journaled);
  String FPath;
  TLocalTable& FTable;
  int FFd = -1;
  bool FOwnsFd = false;
  std::string* FCopy = nullptr;
  std::FILE* FMemo = nullptr;
  std::uint32_t FHeldRecNo = 0;
  std::string FHeld;
  // The header's first bytes (version, date, record count) as the file holds them.
  std::string FHeadBytes;
  std::string FHeader;
  std::uint32_t FHeaderLength = 0, FRecordLength = 0, FMemoBlockSize = 512;
  // The records appended: written marked deleted until the header counts them.
  std::vector<std::uint32_t> FAppended;
  // The changes pending until Finish: each record written (its bytes in
  // FPendingRecords at its place in FPendingOrder), the memo blocks appended
  // (from the memo file's end on) and the memo file's new head.
  std::unordered_map<std::uint32_t, std::size_t> FPendingAt;
  std::vector<std::uint32_t> FPendingOrder;
  std::string FPendingRecords;
  std::string FMemoAppended, FMemoHead;
  std::string FMemoPath;
  // The files' lengths and the header's record count when the writer opened them.
  std::uint64_t FTableSize = 0, FMemoSize = 0;
  std::uint32_t FOpenedRecords = 0;
};

// Rewrites a dBASE file without its deleted records, through a new file
// that replaces the old one only once it is whole. The live records keep
// their bytes, their memos their blocks: the memo file stays as it is.
void PackDbfFile(const String& path);

// The file beside a table with the extension `lower` (".dbt", ".fpt",
// ".mb") in the case of the table's extension or, where only a file of the
// other case is there, that one: a table's memo file.
std::string FileBesideTable(const std::string& table, const char* lower);

// --- replacing a table's file

// The name a new file is written under beside the file it is to replace.
std::string NewFileOf(const std::string& file);
// Writes a file whole: each write checked, then flushed to the disk. Where
// the disk refuses (full, read-only) the file goes and EngineErrorReadOnly
// "<name>: Schreibfehler (...)" is raised.
void WriteWholeFile(const std::string& file, std::string_view bytes, const String& name);
// Puts a table's new file (written whole under NewFileOf(table)) in its
// place by one rename, after its new primary index files (`indexes`, each
// under NewFileOf(index)). Raises EngineErrorReadOnly where the file system
// refuses; the new files are gone then.
void ReplaceTableFile(const std::string& table, const std::vector<std::string>& indexes);
// Whether a write of the table's file was left before its rename, or a
// statement written in place left its journal (by a process that died, or
// one still writing: ask under the table's exclusive lock).
bool TableFilesPending(const std::string& table);
// Under the table's exclusive lock: undoes a write of the table's file that
// was left before its rename (its new files go, and an index it may have put
// in place), or a statement left half written in place (see
// RecoverDbfJournal). Answers whether there was one.
bool UndoTableFiles(const std::string& table);
// The tests': called just before the table's new file is put in place.
void SetTableReplaceHook(std::function<void()> hook);

// --- Paradox

// Reads a Paradox table (and its .MB memo file beside it) through pxlib,
// one protected by a password too (pxlib decrypts it with the key its header
// holds). A damaged file raises EDBEngineError EngineErrorNotADatabase.
// `blobBytes`: the bytes of each memo, blob and graphic are kept as well
// (TLocalTable::TParadoxBlobField::Blob). The file is only read: a table
// the user may only read opens.
void ReadParadoxFile(const String& path, TLocalTable& table, bool blobBytes = false);
// Writes the rows as the table's new content: a new file of the same fields,
// code page and key, which replaces the old one once it is whole (the rows
// are stored without the room deleted ones took). Answers the rows' order
// in the file (indexes into table.Rows): a keyed table's in key order.
// The write of a table the user may only read is refused (EngineErrorReadOnly
// naming the file). A keyed table's primary index is made again with it
// (made where there is none).
std::vector<std::size_t> WriteParadoxFile(const String& path, const TLocalTable& table);
// Writes the table anew as it stands, as WriteParadoxFile does; the memo
// file is written anew too where its memos take less room so: the blocks
// no record names any longer go. Under the table's exclusive lock.
void PackParadoxFile(const String& path);
// Under the table's exclusive lock: writes a keyed table's primary index
// anew from the table file as it stands (pxlib's), put in place once whole.
// False where it cannot be made; the index is then as it was.
bool RemakeParadoxIndex(const std::string& table, const std::string& index);
// Checks the header of a Paradox table, and the chain of its data blocks
// (decrypted for an encrypted table), before pxlib reads it; raises for a
// file pxlib must not be given. CheckParadoxHeader answers the table's key
// (0 for a table without password).
std::uint32_t CheckParadoxHeader(std::string_view header, const String& name);
void CheckParadoxFile(std::string_view file, const String& name);

// --- Paradox validity checks (.VAL)

struct TParadoxCheck {
  int FieldNo = 0;  // from 1
  String Picture;
  String Minimum, Maximum, Default;
  bool Required = false;
};
// Reads a .VAL file's checks; a damaged file raises EDBEngineError EngineErrorNotADatabase.
std::vector<TParadoxCheck> ParseParadoxVal(std::string_view data, int fieldCount, int codePage, const String& name);
// The bytes of a .VAL file holding the checks (the tests' fixtures, and a table made here).
std::string BuildParadoxVal(const std::vector<TParadoxCheck>& checks, int fieldCount, int codePage);

// --- QBE

// Translates a QBE query (its text: "Query", the answer line, one or more
// table blocks of a header row of field names and example rows, "EndQuery")
// into one SQL statement: a SELECT, or the INSERT, DELETE or UPDATE of an
// insert, delete or change query. `columns` answers the fields of a table (to
// expand a table-wide check), `quoteName` quotes a table or field name for
// the back end. Raises EDBEngineError EngineErrorSql with the line for text
// it cannot read.
String QbeToSql(const String& text, const std::function<std::vector<String>(const String&)>& columns,
                const std::function<String(const String&)>& quoteName);
// The back end's own SQL for what a query's text cannot say the same way everywhere.
struct TQbeSql {
  std::function<std::vector<String>(const String&)> Columns;
  // A table's fields with their declared types, where the back end tells
  // them (then in place of Columns): a value that is no value of its
  // field's type (a text in a number field, a number in a date field) is
  // refused.
  std::function<std::vector<TEngineColumn>(const String&)> Fields;
  // The tables of the database; empty: tables are named as the query names them.
  std::function<std::vector<String>()> TableNames;
  std::function<String(const String&)> QuoteName;
  // A text as a literal; empty: in single quotes, each doubled.
  std::function<String(const String&)> QuoteText;
  // The condition that an expression's text matches a LIKE pattern given in
  // capitals ("!" escaping), or does not, case ignored in every script and
  // accents kept; empty: UPPER() of the expression, LIKE.
  std::function<String(const String& expression, const String& pattern, bool negate)> Like;
  String Today = u"CURRENT_DATE";
};
String QbeToSql(const String& text, const TQbeSql& sql);
// A query for a connection: its quoting, its date and its patterns.
String QbeToSql(const String& text, TEngineConnection& connection);

// --- the local database

// Puts an SQLite database file's content in place of the main database of a
// connection OpenSqliteConnection opened in memory (the mirror image of a
// local database), where `whole`, given the file's bytes as read, takes them
// as those written. The bytes are read into the connection's own memory:
// the file may change, shrink or go while the connection lives. The main
// database can then grow by kImageRoom bytes; beyond, a write fails as on a
// full disk. False for a file that is not a regular file, cannot be read,
// is no database or is not taken: a connection whose main database is then
// not empty is not used further.
bool LoadSqliteImage(TEngineConnection& connection, const std::string& file,
                     const std::function<bool(std::string_view)>& whole);
constexpr long long kImageRoom = 1LL << 30;
// Where the entries of table `name` start in the records file of a mirror
// image (its bytes from `from` on: for each table the length of its name in
// 4 bytes, the name, the number of its entries in 8 bytes and the entries,
// `entrySize` bytes each), and how many there are; false where the bytes
// hold no such table whole.
bool FindImageRecords(std::string_view file, std::size_t from, std::string_view name, std::size_t entrySize,
                      std::size_t& first, std::uint64_t& count);
// Writes the main database of such a connection, its pages as they stand,
// to a file (written whole and on the disk when it answers true): the bytes
// at hand in one piece, else (a database in SQLite's own memory) page by
// page. False where many of them are free, or they could not be written:
// then the caller writes it through VACUUM INTO, compacted.
bool SaveSqliteImage(TEngineConnection& connection, const std::string& file);
// Writes an attached database of such a connection (one in memory) to a
// new file, whole and on the disk when it answers true. Unlike VACUUM INTO
// or a DETACH, this leaves the connection's prepared statements as they are.
bool SaveSqliteSchema(TEngineConnection& connection, const char* schema, const std::string& file);
// The rows the statements of such a connection inserted, changed or deleted
// since it opened, those of triggers with them (a count that never goes
// back, a rollback's rows included); -1 for another connection.
long long SqliteTotalChanges(TEngineConnection& connection);

// A connection to a directory of local tables: `kind` is the driver,
// "PARADOX" or "DBASE" for tables of that kind only, "STANDARD" for both
// (a name without extension is looked for as a Paradox table first).
std::unique_ptr<TEngineConnection> OpenLocalConnection(const String& directory, const String& kind);
// Whether a table of a local connection is a Paradox table protected by a password.
bool LocalTableProtected(TEngineConnection* connection, const String& table);
// The Paradox checks of a table of a local connection (empty for another connection or table).
std::vector<TParadoxCheck> LocalValidityChecks(TEngineConnection* connection, const String& table,
                                               std::vector<String>& fieldNames);
