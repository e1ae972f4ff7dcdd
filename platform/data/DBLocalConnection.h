// The local database's connection and its helpers, shared by its source
// files: the connection itself (DBLocalConnection.cpp), its statements
// (DBLocalStatement.cpp), the reading of a table into the mirror
// (DBLocalLoad.cpp) and the rows its records get there (DBLocalRows.cpp),
// the writing of changes to the files (DBLocalWrite.cpp), the mirror image
// in the user's cache (DBLocalImage.cpp) and its delta
// (DBLocalImageDelta.cpp), the files' stamps (DBLocalStamp.cpp), the hashes
// of records and sums of cache files (DBLocalHash.cpp), and the locks on
// table files (DBLocalFileLock.cpp). Internal to platform/data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "platform/data/DBEngine.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/data/DBLocalRowMap.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace dblocal {

namespace fs = std::filesystem;

// What tells that another program changed a table: its file's and its memo
// file's size, times and file. Besides the modification time, which a
// program may set back after its write (one that writes in place and keeps
// the file's size and time), the change time, which every write and every
// setting of the times moves on and no program can set back. The clock
// that stamps a write ticks in steps of a few milliseconds, so a write soon
// after the file was read may leave its stamp as it was: a stamp taken
// within such a step of the file's last write is not trusted, and the file
// is read again.
struct TFileStamp {
  std::uintmax_t Size = 0, MemoSize = 0;
  std::int64_t Modified = 0, MemoModified = 0;
  std::int64_t Changed = 0, MemoChanged = 0;
  std::uint64_t Inode = 0, MemoInode = 0;
  bool Racy = true;
  // The memo file's stamp alone is not trusted.
  bool MemoRacy = true;
  // Whether the memo file is as it was: the same file, size and times.
  bool SameMemo(const TFileStamp& o) const {
    return MemoSize == o.MemoSize && MemoModified == o.MemoModified && MemoChanged == o.MemoChanged &&
           MemoInode == o.MemoInode;
  }
  bool operator==(const TFileStamp& o) const {
    return !Racy && !o.Racy && Size == o.Size && Modified == o.Modified && Changed == o.Changed && Inode == o.Inode &&
           SameMemo(o);
  }
};

// DBLocalStamp.cpp
std::int64_t NowNanoseconds();
TFileStamp StampOf(const struct stat& st, const std::string& memo);
TFileStamp StampOf(const std::string& path, const std::string& memo);
void SettleTimes(int fd, const std::string& path, const std::string& memo);
bool HasMemoFields(const TLocalTable& table);
std::string MemoFileOf(const std::string& path);
bool FileHolds(const std::string& path, std::string_view bytes);
String FieldsSignature(const TLocalTable& table);

// DBLocalHash.cpp
// The hash of a record's values, a value at a time: a text may be given
// as its UTF-16 units, without a value made of it.
class TValuesHash {
 public:
  void Add(const TDataValue& v);
  void AddText(const Char* units, std::size_t count);
  std::uint64_t Value() const { return FHash; }

 private:
  void Mix(const void* data, std::size_t size);
  std::uint64_t FHash = 1469598103934665603ull;
};
std::uint64_t HashValues(const std::vector<TDataValue>& values);
std::uint64_t RawHash(std::string_view bytes);
std::uint64_t FoldSum(std::uint64_t sum, std::uint64_t hash);
std::uint64_t BytesSum(std::string_view bytes);
bool FileSum(int fd, off_t from, std::uint64_t& sum);

// DBLocalImage.cpp
std::string MirrorImageFile(const fs::path& dir);
int ImagePageSize(const std::string& file);
void RemoveImageLeftovers(const fs::path& folder);

// A table file a connection keeps open for its writes between them, so that
// a write does not open and close the file each time. It is opened anew
// where the name names another file now, or where the file's status changed
// since the connection's last write (another program wrote it or changed
// who may write it).
struct TKeptFile {
  int Fd = -1;
  dev_t Dev = 0;
  ino_t Ino = 0;
  struct timespec Changed {};
  TKeptFile() = default;
  TKeptFile(const TKeptFile&) = delete;
  TKeptFile& operator=(const TKeptFile&) = delete;
  ~TKeptFile() { Close(); }
  void Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
  }
  // Keeps the file just opened, whose status is `opened`.
  void Take(int fd, const struct stat& opened) {
    Fd = fd;
    Dev = opened.st_dev;
    Ino = opened.st_ino;
    Changed = opened.st_ctim;
  }
  // Notes the status of the file after the connection's own write.
  void Wrote(const struct stat& st) {
    if (Fd >= 0 && st.st_ino == Ino && st.st_dev == Dev) Changed = st.st_ctim;
  }
  bool Holds(const struct stat& named) const {
    return Fd >= 0 && named.st_ino == Ino && named.st_dev == Dev && named.st_ctim.tv_sec == Changed.tv_sec &&
           named.st_ctim.tv_nsec == Changed.tv_nsec;
  }
};

// An advisory lock on a whole table file. It belongs to its own open file,
// so that the reader's and writer's opening and closing the file does not
// give it up before the work is done.
class TFileLock {
 public:
  TFileLock(const std::string& path, bool write, TKeptFile* kept = nullptr);
  ~TFileLock() { Let(); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
  // The file locked, open for the work (read and write for a write lock);
  // -1 where no lock was taken.
  int Fd() const { return FLocked ? FFd : -1; }
  // The status of the file locked, taken once the lock was held; valid while Fd() is not -1.
  const struct stat& Status() const { return FHeld; }

 private:
  void Let();
  TKeptFile* FKept = nullptr;
  int FFd = -1;
  int FCommand = F_OFD_SETLK;
  bool FHolding = false;
  bool FLocked = false;
  struct stat FHeld {};
};

class TLocalConnection;

// The prefix of the names of the indexes the mirror searches by.
constexpr const char16_t* kMirrorIndex = u"orv_search_";

// A statement of the mirror; a write outside a transaction reaches the file as it ends.
class TLocalStatement : public TEngineStatement {
 public:
  TLocalStatement(std::unique_ptr<TEngineStatement> inner, String sql, TLocalConnection* owner, bool writes)
      : FInner(std::move(inner)), FSql(std::move(sql)), FOwner(owner), FWrites(writes) {}
  ~TLocalStatement() override;
  void Bind(int index, const TDataValue& value) override { FInner->Bind(index, value); }
  void BindText(int index, std::string_view utf8) override { FInner->BindText(index, utf8); }
  bool Step() override;
  void Reset() override {
    Finished();
    FInner->Reset();
  }
  int ColumnCount() const override { return FInner->ColumnCount(); }
  String ColumnName(int index) const override { return FInner->ColumnName(index); }
  String ColumnType(int index) const override { return FInner->ColumnType(index); }
  TDataValue Column(int index) const override { return FInner->Column(index); }
  void ColumnTo(int index, TDataValue& value) const override { FInner->ColumnTo(index, value); }
  void FieldsTo(int first, const std::vector<TFieldType>& types, std::span<TDataValue> row) const override {
    FInner->FieldsTo(first, types, row);
  }
  String ColumnOrigin(int index) const override { return FInner->ColumnOrigin(index); }
  long long Changes() const override { return FInner->Changes(); }

 private:
  // The statement's run ended; `failed`: what it changed is taken back.
  void Finished(bool failed = false);
  std::unique_ptr<TEngineStatement> FInner;
  String FSql;  // the mirror's statement
  TLocalConnection* FOwner;
  bool FWrites;
  // Between the first step and the last (or a reset).
  bool FRunning = false;
  // The write runs in a savepoint of the mirror's (see StatementStarts).
  bool FSavepoint = false;
};

class TLocalConnection : public TEngineConnection {
 public:
  // The rows of a file's records are numbered this far apart, so that a
  // record another program changes or puts between two gets a new number
  // between theirs.
  static constexpr Int64 kRowGap = 1 << 16;
  // One of the engine's own statements (see Statement) once found, while
  // the statements prepared are those it was found among.
  struct TStatementRef {
    TEngineStatement* At = nullptr;
    std::uint64_t Epoch = 0;
  };
  // A record of the file as a mirror row knows it: its number (a Paradox
  // record's place) and its values as last read or written; and, where the
  // row holds the values the record's bytes read as, the hash of those
  // bytes (0 where the row was written, or the table is no dBASE table).
  struct TRecordRef {
    std::uint32_t RecNo = 0;
    std::uint64_t Hash = 0;
    std::uint64_t Raw = 0;
  };
  struct TMirror {
    String Name;       // the table's name in the mirror: the file's name without extension
    std::string Path;  // the file
    std::string Memo;  // its memo file, where it has one
    TLocalTable Table;  // fields and header, without the rows
    TRowMap<TRecordRef> Records;  // mirror row -> record
    Int64 NextRow = 1;  // above every row number given out
    // Row numbers given out below NextRow whose records are gone.
    std::unordered_set<Int64> Retired;
    TFileStamp Stamp;
    // The fields (in capitals) a search index of the mirror serves, each
    // with its place among the fields and whether its index is made yet.
    std::unordered_map<String, std::pair<std::size_t, bool>> Searched;
    // The rows were taken from the mirror image, and Records are still
    // there, in its table of records (see NeedRecords).
    bool RecordsInImage = false;
    // A dBASE table's file, kept open for the writes.
    TKeptFile Kept;
    // The mirror table's columns as Columns gives them, once asked; dropped
    // where the table is made anew.
    std::optional<std::vector<TEngineColumn>> Columns;
    // A write's statements: a row's values now and before its first change, and the clearing of those.
    String ReadNow, ReadBefore, ClearBefore;
    TStatementRef ReadNowAt, ReadBeforeAt, ClearBeforeAt;
    // A dBASE table's header as the engine's last write left it, and the
    // file's stamp then: while the file keeps that stamp, the next write
    // need not read the header again.
    std::string Header;
    TFileStamp HeaderStamp;
    // The rows are the image's (with its delta's), but for those of the row
    // numbers in Touched, which changed since (see SaveDelta).
    bool FromImage = false;
    std::unordered_set<Int64> Touched;
    // The records the image's delta changed, put over the image's by
    // NeedRecords (a record number 0: the row is gone), by their rows: a
    // refresh after another program's rewrite may give thousands, and each
    // write looks its rows up here.
    TRowMap<TRecordRef> Overrides;
    // A dBASE file without memos read while its stamp was not trusted: its
    // bytes as the rows were read from them, with the engine's writes since
    // (see Load); empty for none.
    std::string Seen;
  };

  // A table of at least this many records is kept in the mirror image once read.
  static constexpr std::size_t kImageRecords = 20000;
  // The layout of the image's tables, and of the values it holds (2: with
  // the search indexes, which an image of 1 would have built anew at every
  // connection; 3: with the hash of each record's bytes; 4: with the files'
  // change times).
  static constexpr Int64 kImageVersion = 4;

  // The mirror's pages are of 2 KB, not SQLite's 4: the tables and
  // indexes are filled in order and their pages packed full, so that the
  // first change of a value splits a page of the table or of an index
  // (and one above it), and a split sorts anew every entry of the pages it
  // shares them out among. An image of pages of another size is not taken.
  static constexpr int kMirrorPageSize = 2048;
  void OpenMirror();

  TLocalConnection(const String& directory, const String& kind);
  ~TLocalConnection() override { CloseRecords(); }

  std::unique_ptr<TEngineStatement> Prepare(const String& sql) override;
  void Begin() override;
  void Commit() override;
  void Rollback() override;
  bool BeginReads() override;
  void EndReads() override;
  bool TableExists(const String& table) override { return Ensure(table) != nullptr; }
  std::vector<String> TableNames() override;
  std::vector<TEngineColumn> Columns(const String& table) override;
  std::vector<TEngineIndex> Indexes(const String& table) override;
  String RowKeyColumn(const String& table) override { return FInner->RowKeyColumn(Need(table)->Name); }
  Int64 LastInsertKey(TEngineStatement& insert) override { return FInner->LastInsertKey(insert); }
  bool OrdersLikeEngine() const override { return FInner->OrdersLikeEngine(); }
  String CollateClause(bool caseInsensitive) const override { return FInner->CollateClause(caseInsensitive); }
  String CodePointIndexCollation(const String& table, const String& column, bool caseInsensitive) override {
    TMirror* m = Ensure(table);
    return m ? FInner->CodePointIndexCollation(m->Name, column, caseInsensitive) : String();
  }
  String IndexCollateClause(bool caseInsensitive) const override { return FInner->IndexCollateClause(caseInsensitive); }
  bool IntegersHold64Bits() const override { return false; }
  // A table's name with its extension stands for its mirror.
  String QuoteName(const String& name) const override {
    if (const TMirror* m = const_cast<TLocalConnection*>(this)->EnsureFileName(name)) return FInner->QuoteName(m->Name);
    return FInner->QuoteName(name);
  }
  String QuoteText(const String& text) const override { return FInner->QuoteText(text); }
  String QuoteLikePattern(const String& pattern) const override { return FInner->QuoteLikePattern(pattern); }
  String TodaySql() const override { return FInner->TodaySql(); }
  String CaseInsensitiveLikeSql(const String& expression, const String& pattern, bool negate) const override {
    return FInner->CaseInsensitiveLikeSql(expression, pattern, negate);
  }
  // A decimal keeps every digit: a dBASE number of more digits than a float
  // holds is stored as the decimal's text where neither a whole number nor a
  // float holds it.
  TDataValue ToStored(const TDataValue& value, TFieldType type) const override {
    return value.IsDecimal() ? LocalDecimalValue(value.DecimalText()) : FInner->ToStored(value, type);
  }
  TDataValue ToStoredLike(const TDataValue& value, TFieldType type, const TDataValue& stored) const override {
    return value.IsDecimal() ? LocalDecimalValue(value.DecimalText()) : FInner->ToStoredLike(value, type, stored);
  }
  TDataValue ToWritten(const TDataValue& value, TFieldType type, const TDataValue& stored) const override {
    return value.IsDecimal() ? LocalDecimalValue(value.DecimalText()) : FInner->ToWritten(value, type, stored);
  }
  TDataValue StoredFormSample(const String& table, const String& column) override {
    TMirror* m = Ensure(table);
    return m ? FInner->StoredFormSample(m->Name, column) : TDataValue();
  }
  bool StoresDecimalExactly(const String&) const override { return true; }
  String FilterTermCondition(const TFilterRecordTerm& term, const String& column, TFieldType type,
                             std::vector<TDataValue>& binds) const override {
    return FInner->FilterTermCondition(term, column, type, binds);
  }
  bool IsSQLBased() const override { return false; }
  bool WritesHoldDatabase() const override { return true; }
  bool RefusesDeleteOfGoneRow() const override { return true; }
  String DeclaredType(const TFieldDef& def) const override { return FInner->DeclaredType(def); }
  String AutoIncrementDeclaration() const override { return FInner->AutoIncrementDeclaration(); }
  Int64 ChangeStamp() override { return FInner->ChangeStamp(); }

  void Pack(const String& table) override;
  bool Protected(const String& table);
  std::vector<TParadoxCheck> ValidityChecks(const String& table, std::vector<String>& fieldNames);

  // Writing the logged changes to the files (DBLocalWrite.cpp).
  void Flush();
  // A connection keeps open at most kKeptFiles of the files it wrote: where
  // a write is to open more, those of the tables it does not write close.
  static constexpr std::size_t kKeptFiles = 32;
  void KeepFewFiles(const std::vector<String>& tables);

  // A statement's run (DBLocalStatement.cpp).
  bool StatementStarts(bool writes);
  void StatementEnds(bool savepoint, bool taken) noexcept;
  void Recycle(String sql, std::unique_ptr<TEngineStatement> inner);
  void StatementWrote();

 private:
  std::string FindFile(const String& name) const;
  TMirror* Need(const String& table);
  TMirror* EnsureFileName(const String& name);
  TMirror* Ensure(const String& table);
  void RefreshChanged();
  String MapQuotedNames(const String& sql);

  // The engine's own statements on the mirror (DBLocalStatement.cpp).
  TEngineStatement& Statement(const String& sql);
  TEngineStatement& Statement(const String& sql, TStatementRef& ref);
  void Run(const String& sql, TStatementRef* ref = nullptr);
  void ForgetStatements();

  // The mirror image in the user's cache (DBLocalImage.cpp).
  static constexpr const char16_t* kImageTables = u"orv/tables";
  static String ImageTablesTable() { return u"\"" + String(kImageTables) + u"\""; }
  static String ImageTablesColumns();
  // The records file: this mark, the image's token, the image's sum and the
  // sum of the records after the head; each table's entries in the order of
  // their rows (see KnownRecord).
  static constexpr char kRecordsMagic[8] = {'O', 'R', 'V', 'R', 'E', 'C', '5', '\0'};
  static constexpr std::size_t kRecordsHead = 32;
  static TFileStamp KeptStamp(const TEngineStatement& s, int first);
  bool Attach(const std::string& file, const String& as);
  bool ImageHoldsATable();
  void AdoptImage();
  static std::string RecordsFileOf(const std::string& image) { return image.substr(0, image.size() - 3) + ".records"; }
  bool OpenRecords(std::uint64_t& imageSum);
  void CloseRecords();
  std::pair<const char*, std::uint64_t> RecordsSection(const TMirror& m) const;
  void NeedRecords(TMirror& m);
  const TRecordRef* KnownRecord(TMirror& m, Int64 rid, TRecordRef& held);
  void WroteRecord(TMirror& m, Int64 rid, const TRecordRef& ref);
  // An entry of the records file: row, record number (4 bytes, then 4 of
  // zeros), hash of the values, hash of the bytes; laid out as a slot of
  // Records, so that both are read alike (see TOldRecord).
  static constexpr std::size_t kRecordSize = 32;
  static_assert(sizeof(TRowMap<TRecordRef>::TSlot) == kRecordSize && offsetof(TRowMap<TRecordRef>::TSlot, Row) == 0 &&
                offsetof(TRowMap<TRecordRef>::TSlot, Value) == 8 && offsetof(TRecordRef, RecNo) == 0 &&
                offsetof(TRecordRef, Hash) == 8 && offsetof(TRecordRef, Raw) == 16);
  void SaveImage();

  // The image's delta (DBLocalImageDelta.cpp).
  static std::string DeltaFileOf(const std::string& image) { return image.substr(0, image.size() - 3) + ".delta"; }
  String DeltaTable(const char16_t* kind, const String& name) const;
  static String ColumnList(const TLocalConnection& c, const TMirror& m);
  std::uint64_t DeltaSum();
  bool DeltaWhole();
  static constexpr const char16_t* kDeltaSum = u"orv/sum";
  void ApplyDelta(std::vector<std::unique_ptr<TMirror>>& adopted);
  bool SaveDelta(const std::vector<TMirror*>& kept);

  // Reading a table's file into its mirror (DBLocalLoad.cpp).
  void DropTriggers(const TMirror& m);
  void CreateTriggers(const TMirror& m, const std::vector<TLocalField>& fields);
  void Load(TMirror& m, bool lock = true);
  bool HoldsUnwritten(const TMirror& m);
  void RaiseNextRow(TMirror& m);
  void IndexMirror(TMirror& m, const TLocalTable& table);
  void MakeSearchIndex(TMirror& m, std::size_t place);

 public:
  String EqualSearchCondition(const String& table, const String& column) override;

 private:
  // The rows a file's records get in the mirror (DBLocalRows.cpp).
  // The records a mirror's rows stood for, flat: by their place in the file
  // too. They point into the mirror's Records, which stay as they are while
  // these are used (until the install that follows is done), or, where the
  // records are still in the image's records file, into that file as read:
  // a table of a million records is not copied, and where another program
  // changed a few records, the records are not put into Records at all.
  struct TOldRecord {
    const char* At;  // a slot of Records, or an entry of the records file: the same layout
    Int64 Rid() const {
      Int64 rid = 0;
      std::memcpy(&rid, At, sizeof rid);
      return rid;
    }
    TRecordRef Ref() const {
      TRecordRef ref;
      std::memcpy(&ref.RecNo, At + 8, sizeof ref.RecNo);
      std::memcpy(&ref.Hash, At + 16, sizeof ref.Hash);
      std::memcpy(&ref.Raw, At + 24, sizeof ref.Raw);
      return ref;
    }
  };
  using TRecordSlot = TRowMap<TRecordRef>::TSlot;
  struct TOldRecords {
    TLargeVector<TOldRecord> List;
    std::vector<bool> Taken;  // by index in List: the row of a record of the file as read now
    TLargeVector<std::uint32_t> ByPlace;  // record number -> 1 + its index in List; 0 for none
    std::uint32_t At(std::uint32_t recno) const { return recno < ByPlace.size() ? ByPlace[recno] : 0; }
    std::vector<TRecordSlot> Changed;  // the records the image's delta or a refresh since changed
  };
  TOldRecords OldRecords(const TMirror& m, std::uint32_t records) const;
  bool HoldsRow(const TMirror& m, Int64 rid);
  // The rows of a file's records, and for each the record its row stood for
  // before (1 + its index in the old records; 0 for a new row).
  struct TAssigned {
    TLargeVector<Int64> Rows;
    TLargeVector<std::uint32_t> From;
  };
  TAssigned AssignRows(TMirror& m, TOldRecords& old, const TLargeVector<std::uint32_t>& recnos,
                       const TLargeVector<std::uint64_t>& hashes, TLargeVector<Int64> preset);
  void InstallRows(TMirror& m, const TLocalTable& table, const std::vector<Int64>& preset);
  void InstallDbf(TMirror& m, const TLocalTable& table, const TDbfFileRecords& file);
  // A dBASE file's records as a refresh sees them, in the file's order
  // (see RefreshDbf): where `sameBytes` (the fields, code page and memo file
  // as when the rows were read), a record whose bytes are those a row was
  // read from keeps that row and its values.
  struct TRefreshScan {
    TRefreshScan(TOldRecords old, bool sameBytes) : Old(std::move(old)), SameBytes(sameBytes) {}
    TOldRecords Old;
    bool SameBytes;
    TLargeVector<std::uint32_t> Recnos;
    TLargeVector<std::uint64_t> Hashes;  // of the values; for those in Unread not yet known
    TLargeVector<Int64> Preset;  // the row a record keeps; 0 where it is yet to be given one
    std::vector<std::size_t> Unread;  // the records whose values are yet to be read
    // Where many records moved (a pack): the rows by their records' bytes.
    std::size_t Moved = 0;
    std::unordered_map<std::uint64_t, std::uint32_t> ByBytes;
    // Sees a live record; answers whether its bytes are still to be looked at (it does not keep its row as it is).
    bool See(std::uint32_t recno, std::string_view bytes) {
      constexpr std::size_t kMovedToMap = 1024;
      if (Recnos.empty()) {
        Recnos.reserve(Old.List.size());
        Hashes.reserve(Old.List.size());
        Preset.reserve(Old.List.size());
      }
      Int64 kept = 0;
      std::uint64_t hash = 0;
      bool known = false;
      if (SameBytes) {
        const std::uint64_t raw = RawHash(bytes);
        const std::uint32_t at = Old.At(recno);
        if (at != 0 && Old.List[at - 1].Ref().Raw == raw) {
          kept = Old.List[at - 1].Rid();
          hash = Old.List[at - 1].Ref().Hash;
          known = true;
        } else if (++Moved >= kMovedToMap) {
          if (ByBytes.empty())
            for (std::size_t i = 0; i < Old.List.size(); ++i)
              if (Old.List[i].Ref().Raw != 0) ByBytes.emplace(Old.List[i].Ref().Raw, static_cast<std::uint32_t>(i));
          const auto it = ByBytes.find(raw);
          if (it != ByBytes.end()) {
            hash = Old.List[it->second].Ref().Hash;
            known = true;
          }
        }
      }
      if (!known) Unread.push_back(Recnos.size());
      Recnos.push_back(recno);
      Hashes.push_back(hash);
      Preset.push_back(kept);
      return kept == 0;
    }
  };
  void RefreshDbf(TMirror& m, const TLocalTable& table, const TDbfFileRecords& file, TRefreshScan& scan);
  class TInstall;

  // Writing changes (DBLocalWrite.cpp).
  std::vector<TDataValue> ReadRow(TMirror& m, Int64 rid, bool before = false);
  // The statements a write of a table's changes runs, prepared with its
  // mirror rather than at its first write.
  static constexpr const char16_t* kChangesLog = u"SELECT tbl, op, rid FROM temp.orv_changes ORDER BY seq";
  static constexpr const char16_t* kClearLog = u"DELETE FROM temp.orv_changes";
  void ReadyWrites(TMirror& m);
  static std::vector<bool> ChangedFields(const std::vector<TDataValue>& before, const std::vector<TDataValue>& now);
  void ClearLogs(const std::vector<String>& tables);
  struct TDbfPlan;
  std::unique_ptr<TDbfPlan> PlanDbf(TMirror& m, const std::vector<Int64>& rows, int fd, const std::string& header);
  std::string WriteDbf(TMirror& m, TDbfPlan& plan);
  void FlushParadox(TMirror& m, const std::vector<Int64>& rows);

  fs::path FDir;
  String FKind;
  std::string FImage;  // the file of the mirror image; empty for none
  // The records file of the image the connection started from, read whole.
  std::vector<char, TLargeBufferAllocator<char>> FRecordsBytes;
  std::string_view FRecordsMap;  // its bytes
  Int64 FRecordsToken = 0;  // the token its head gives
  // The image holds a table the connection did not take from it, or lacks a search index made since.
  bool FImageStale = false;
  Int64 FImageToken = 0;  // the token of the image the rows of FromImage tables are of; 0 for none
  bool FImagePending = false;  // a table of many records was read since it was written
  std::unique_ptr<TEngineConnection> FInner;
  // Destroyed before the connection they belong to.
  std::unordered_map<String, std::unique_ptr<TEngineStatement>> FStatements;
  std::uint64_t FStatementsEpoch = 1;  // moves on as FStatements are let go
  TStatementRef FChangesLogAt, FClearLogAt, FSavepointAt, FRollbackToAt, FReleaseAt;
  // The rows changed (SqliteTotalChanges) when the change log was last found
  // or left empty; -1 after a rollback, which may bring back rows it held.
  long long FLogEmptyAt = -1;
  // Statements prepared for callers and let go, the latest first (see Recycle).
  std::vector<std::pair<String, std::unique_ptr<TEngineStatement>>> FSpare;
  // The database in memory a delta of the image is made in is attached.
  bool FDeltaAttached = false;
  std::map<String, std::unique_ptr<TMirror>> FMirrors;
  bool FInTransaction = false;
  bool FReads = false;
  int FRunning = 0;  // statements amid their rows
};

}  // namespace dblocal
