// The reading of a table's file into its mirror: the mirror's table, the
// triggers that log its changes and the indexes its searches use.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/data/DBLocalConnection.h"
#include "platform/rtl/SysUtilsConvert.h"

namespace dblocal {

// The triggers that log a mirror's changes (see Load). A file's records
// are put into the mirror without them: they are no change to write.
void TLocalConnection::DropTriggers(const TMirror& m) {
  for (const char* op : {"i", "u", "d", "b", "a"})
    FInner->Execute(u"DROP TRIGGER IF EXISTS temp." + FInner->QuoteName(u"orv_" + m.Name + Utf8ToString(op)));
}

void TLocalConnection::CreateTriggers(const TMirror& m, const std::vector<TLocalField>& fields) {
  const String q = FInner->QuoteName(m.Name);
  const String old = FInner->QuoteName(u"orv_old_" + m.Name);
  String columns, oldValues;
  for (const TLocalField& f : fields) {
    columns += u", " + FInner->QuoteName(f.Name);
    oldValues += u", old." + FInner->QuoteName(f.Name);
  }
  const String name = FInner->QuoteText(m.Name);
  const String keep = u"INSERT OR IGNORE INTO " + old + u" (rowid" + columns + u") VALUES (old.rowid" +
                      oldValues + u"); ";
  FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"i") + u" AFTER INSERT ON main." + q +
                  u" BEGIN INSERT INTO orv_changes (tbl, op, rid) VALUES (" + name + u", 1, new.rowid); END");
  FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"u") + u" AFTER UPDATE ON main." + q +
                  u" BEGIN " + keep + u"INSERT INTO orv_changes (tbl, op, rid) VALUES (" + name + u", 2, new.rowid); END");
  FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"d") + u" AFTER DELETE ON main." + q +
                  u" BEGIN " + keep + u"INSERT INTO orv_changes (tbl, op, rid) VALUES (" + name + u", 3, old.rowid); END");
  // A new row never takes the number of a row that is gone (its record
  // changed or deleted by another program): a dataset that still holds
  // that number would find the new row under it. SQLite numbers a new
  // row one above the highest; a stand-in row at the number below the
  // lowest free one is there while the row is numbered, then goes.
  const String next = u"(SELECT next FROM orv_floor WHERE tbl = " + name + u")";
  FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"b") + u" BEFORE INSERT ON main." + q +
                  u" WHEN new.rowid = -1 AND " + next + u" > (SELECT coalesce(max(rowid), 0) FROM " + q +
                  u") + 1 BEGIN INSERT INTO " + q + u" (rowid) VALUES (" + next +
                  u" - 1); UPDATE orv_floor SET pending = 1 WHERE tbl = " + name + u"; END");
  FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"a") + u" AFTER INSERT ON main." + q +
                  u" WHEN (SELECT pending FROM orv_floor WHERE tbl = " + name + u") = 1 AND new.rowid <> " + next +
                  u" - 1 BEGIN UPDATE orv_floor SET pending = 0 WHERE tbl = " + name + u"; DELETE FROM " + q +
                  u" WHERE rowid = " + next + u" - 1; END");
}

// (Re)reads a table's file into its mirror.
void TLocalConnection::Load(TMirror& m, bool lock) {
  // A table of the image (now of any size) brings the image up to date.
  const bool ofImage = m.FromImage;
  const String path = Utf8ToString(m.Path);
  const String ext = LowerCase(Utf8ToString(fs::path(m.Path).extension().string()));
  TLocalTable table;
  TFileStamp stamp;
  const TFileStamp was = m.Stamp;
  const std::string wasMemo = m.Memo;
  // A write another process left halfway is undone before the table is read.
  if (lock && TableFilesPending(m.Path)) {
    TFileLock exclusive(m.Path, true);
    UndoTableFiles(m.Path);
  }
  // The mirror's table holds the fields read, or is made anew.
  const auto sameFieldsAs = [&](const TLocalTable& read) {
    return !m.Table.Fields.empty() && FInner->TableExists(m.Name) &&
           std::equal(read.Fields.begin(), read.Fields.end(), m.Table.Fields.begin(), m.Table.Fields.end(),
                      [](const TLocalField& a, const TLocalField& b) { return a.Name == b.Name && a.Declared == b.Declared; });
  };
  // A record's bytes read as they did while the fields, the code page and the memo file are the same.
  const auto sameBytesAs = [&](const TLocalTable& read) {
    return !was.MemoRacy && was.SameMemo(stamp) && wasMemo == m.Memo && m.Table.Version == read.Version &&
           m.Table.CodePage == read.CodePage && FieldsSignature(m.Table) == FieldsSignature(read);
  };
  const bool unwritten = HoldsUnwritten(m);
  // A dBASE table's records stay bytes until they are looked at. Where its
  // rows are brought up to date (see RefreshDbf), the records are seen as
  // the file is read, and only those not as their rows were read are held.
  std::unique_ptr<TDbfFileRecords> file;
  std::unique_ptr<TRefreshScan> refresh;
  const auto refreshes = [&](const TLocalTable& read) {
    return !unwritten && (!m.Records.empty() || m.RecordsInImage) && sameFieldsAs(read);
  };
  const auto start = [&](const TLocalTable& read) -> TDbfFileRecords::TScan {
    if (!refreshes(read) || !sameBytesAs(read)) return {};
    refresh = std::make_unique<TRefreshScan>(OldRecords(m, read.FileRecords), true);
    return [&](std::uint32_t recno, std::string_view bytes) { return refresh->See(recno, bytes); };
  };
  // The bytes of a file read while its stamp is not to be trusted.
  std::string seen;
  bool seeing = false;
  {
    std::unique_ptr<TFileLock> shared;
    if (lock) shared = std::make_unique<TFileLock>(m.Path, false);
    m.Memo = MemoFileOf(m.Path);
    stamp = StampOf(m.Path, m.Memo);
    if (ext == u".dbf") {
      // A file that holds the bytes the rows were read from (and written
      // to since) leaves them as they are: another program's write within
      // a tick of the clock is seen in the bytes, not in the stamp.
      if (!m.Seen.empty() && !unwritten && m.Memo.empty() && wasMemo.empty() && FileHolds(m.Path, m.Seen)) {
        m.Stamp = stamp;
        if (!stamp.Racy) std::string().swap(m.Seen);
        return;
      }
      seeing = stamp.Racy && m.Memo.empty();
      file = std::make_unique<TDbfFileRecords>(path, table, start, seeing ? &seen : nullptr);
    } else {
      ReadParadoxFile(path, table);
    }
  }
  const String q = FInner->QuoteName(m.Name);
  const bool sameFields = sameFieldsAs(table);
  if (!sameFields) {
    ForgetStatements();
    FSpare.clear();
    m.Columns.reset();
    const String old = FInner->QuoteName(u"orv_old_" + m.Name);
    DropTriggers(m);
    FInner->Execute(u"DROP TABLE IF EXISTS temp." + old);
    FInner->Execute(u"DROP TABLE IF EXISTS " + q);
    String create, columns;
    for (const TLocalField& f : table.Fields) {
      create += (create.empty() ? u"" : u", ") + FInner->QuoteName(f.Name) + u" " + f.Declared;
      columns += u", " + FInner->QuoteName(f.Name);
    }
    FInner->Execute(u"CREATE TABLE " + q + u" (" + create + u")");
    // The values a changed row held before its first change since the last write: which fields changed.
    FInner->Execute(u"CREATE TEMP TABLE " + old + u" (" + columns.substr(2) + u")");
    m.Records.clear();
    m.RecordsInImage = false;
    m.Overrides.clear();
  }
  // A refresh of a table of the image reads its records where they are (see OldRecords).
  if (!file || unwritten) NeedRecords(m);
  if (!file) {
    InstallRows(m, table, {});
  } else if (m.Records.empty() && !m.RecordsInImage) {
    InstallDbf(m, table, *file);
  } else if (unwritten) {
    // Rows no record stands for yet (a write the file refused): the file's records replace every row.
    std::vector<TDataValue> values;
    for (std::uint32_t recno = 1; recno <= table.FileRecords; ++recno)
      if (!file->Live(recno).empty()) {
        file->Read(recno, values);
        table.Rows.emplace_back(recno, std::move(values));
        values.clear();
      }
    InstallRows(m, table, {});
  } else {
    // The file read whole (its records' bytes not as the rows were read from): each record seen now.
    if (!refresh) {
      refresh = std::make_unique<TRefreshScan>(OldRecords(m, table.FileRecords), sameBytesAs(table));
      for (std::uint32_t recno = 1; recno <= table.FileRecords; ++recno)
        if (const std::string_view bytes = file->Live(recno); !bytes.empty()) refresh->See(recno, bytes);
    }
    RefreshDbf(m, table, *file, *refresh);
  }
  file.reset();
  if (!sameFields) IndexMirror(m, table);
  FInner->Execute(u"DELETE FROM temp.orv_changes WHERE tbl = " + FInner->QuoteText(m.Name));
  FInner->Execute(u"DELETE FROM temp." + FInner->QuoteName(u"orv_old_" + m.Name));
  table.Rows.clear();
  table.Rows.shrink_to_fit();
  table.ParadoxBlobs.clear();
  m.Table = std::move(table);
  m.Stamp = stamp;
  if (seeing && !HasMemoFields(m.Table))
    m.Seen = std::move(seen);
  else
    std::string().swap(m.Seen);
  ReadyWrites(m);
  // Written once the statement that named the table is through (see SaveImage).
  if (lock && m.Table.Format == TLocalFormat::Dbf && (m.Table.FileRecords >= kImageRecords || ofImage))
    FImagePending = true;
}

// Whether the mirror's table holds changes not written to its file.
bool TLocalConnection::HoldsUnwritten(const TMirror& m) {
  TEngineStatement& s = Statement(u"SELECT 1 FROM temp.orv_changes WHERE tbl = ? LIMIT 1");
  s.Bind(1, TDataValue(m.Name));
  const bool any = s.Step();
  s.Reset();
  return any;
}

// Above every row number the mirror holds.
void TLocalConnection::RaiseNextRow(TMirror& m) {
  auto top = FInner->Prepare(u"SELECT max(rowid) FROM " + FInner->QuoteName(m.Name));
  if (top->Step() && !top->Column(0).IsNull()) m.NextRow = std::max(m.NextRow, top->Column(0).Int() + 1);
}

// A form locates a record by any of its fields, and a search through an
// index does not grow with the table: each field of a kind a search
// compares (not memos, pictures and other blobs, nor Booleans, which an
// index would not narrow) has one in the mirror. They serve only the
// searches that name them (see EqualSearchCondition): a query the mirror
// runs keeps its plan, and its rows the files' order, as without them.
// Each is made as the first search by its field needs it (a table read
// for a query that searches by none costs no index), which is quicker than
// keeping it up row by row as the rows are put in, and is kept up from
// then on as the rows change; a table taken from the mirror image has
// those made before the image was written.
void TLocalConnection::IndexMirror(TMirror& m, const TLocalTable& table) {
  m.Searched.clear();
  for (std::size_t i = 0; i < table.Fields.size(); ++i) {
    const TLocalField& f = table.Fields[i];
    const bool blob = table.Format == TLocalFormat::Paradox ? std::strchr("MFBGOLY", f.Type) != nullptr
                                                            : std::strchr("ML", f.Type) != nullptr;
    if (f.Kept || blob || f.Type == '\0') continue;
    m.Searched.insert_or_assign(UpperCase(f.Name), std::make_pair(i, false));
  }
}

// The search index of a mirror's field (by its place), made where it is
// not yet. One made on a table the mirror image keeps is written with the
// image anew, so that the next connection finds it made.
void TLocalConnection::MakeSearchIndex(TMirror& m, std::size_t place) {
  const String name = kMirrorIndex + m.Name + u"_" + IntToStr(static_cast<int>(place));
  auto there = FInner->Prepare(u"SELECT 1 FROM main.sqlite_master WHERE type = 'index' AND name = ?");
  there->Bind(1, TDataValue(name));
  if (there->Step()) return;
  there.reset();
  const String column = FInner->QuoteName(m.Table.Fields[place].Name);
  FInner->Execute(u"CREATE INDEX " + FInner->QuoteName(name) + u" ON " + FInner->QuoteName(m.Name) + u" (" + column +
                  u") WHERE " + column + u" = " + column);
  if (m.Table.Format == TLocalFormat::Dbf && (m.Table.FileRecords >= kImageRecords || m.FromImage))
    FImagePending = FImageStale = true;
}

}  // namespace dblocal
