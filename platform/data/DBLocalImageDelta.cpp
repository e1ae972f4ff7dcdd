// The mirror image's delta.
//
// Writing the image anew costs more than the statement that read a few
// changed records. Where the connection's tables are the image's with few
// rows changed, the rows of those (and their records) are written instead
// to a small database beside the image, its delta, with the tables' new
// stamps and the token of the image it belongs to. A connection that
// starts from the image puts the delta's rows in place of the image's
// before any statement. Each delta holds every change since its image;
// a new image leaves the delta of the old one behind, unused.
#include <algorithm>
#include <string>
#include <system_error>

#include "platform/data/DBLocalConnection.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/data/DBConsts.h"
#include "platform/rtl/SysUtilsFormat.h"

namespace dblocal {

String TLocalConnection::DeltaTable(const char16_t* kind, const String& name) const {
  return u"orv_delta." + FInner->QuoteName(String(kind) + u"/" + name);
}

String TLocalConnection::ColumnList(const TLocalConnection& c, const TMirror& m) {
  String columns;
  for (const TLocalField& f : m.Table.Fields) columns += u", " + c.FInner->QuoteName(f.Name);
  return columns;
}

// The sum of the delta's rows as they read (see DeltaWhole): of each of
// its tables in the order of their names, the name and the values of every
// row in the order of the rows.
std::uint64_t TLocalConnection::DeltaSum() {
  std::vector<String> tables;
  {
    auto list = FInner->Prepare(u"SELECT name FROM orv_delta.sqlite_master WHERE type = 'table' AND name <> " +
                                FInner->QuoteText(kDeltaSum) + u" ORDER BY name");
    while (list->Step()) {
      const TDataValue name = list->Column(0);
      if (!name.IsString()) RaiseEngineError(EngineErrorNotADatabase, Utf8ToString(DeltaFileOf(FImage)));
      tables.push_back(name.Str());
    }
  }
  std::uint64_t sum = 0;
  std::vector<TDataValue> row;
  for (const String& table : tables) {
    sum = FoldSum(sum, HashValues({TDataValue(table)}));
    auto rows = FInner->Prepare(u"SELECT * FROM orv_delta." + FInner->QuoteName(table) + u" ORDER BY rowid");
    while (rows->Step()) {
      row.clear();
      for (int i = 0; i < rows->ColumnCount(); ++i) row.push_back(rows->Column(i));
      sum = FoldSum(sum, HashValues(row));
    }
  }
  return sum;
}

// Whether the delta attached reads as it was written: its rows have the sum it keeps.
bool TLocalConnection::DeltaWhole() {
  auto kept = FInner->Prepare(u"SELECT * FROM orv_delta." + FInner->QuoteName(kDeltaSum));
  if (!kept->Step() || kept->ColumnCount() != 1) return false;
  const TDataValue sum = kept->Column(0);
  if (kept->Step() || !sum.IsInt()) return false;
  kept.reset();
  return static_cast<std::uint64_t>(sum.Int()) == DeltaSum();
}

// Puts the rows of the delta of the image the connection started from in
// place of the image's; a delta that cannot be read, or does not read as
// it was written, leaves the rows as the image has them, their tables to
// be read again.
void TLocalConnection::ApplyDelta(std::vector<std::unique_ptr<TMirror>>& adopted) {
  const std::string file = DeltaFileOf(FImage);
  std::error_code ec;
  if (adopted.empty() || FImageToken == 0 || !fs::is_regular_file(file, ec) || !Attach(file, u"orv_delta")) return;
  bool open = false;
  try {
    if (!DeltaWhole()) RaiseEngineError(EngineErrorNotADatabase, Utf8ToString(file));
    FInner->Execute(u"SAVEPOINT orv_delta");
    open = true;
    auto head = FInner->Prepare(u"SELECT tbl, size, modified, inode, msize, mmodified, minode, changed, mchanged, "
                                u"nextrow, token FROM " + DeltaTable(u"orv", u"delta"));
    while (head->Step()) {
      if (head->Column(10).Int() != FImageToken) continue;
      const String name = head->Column(0).Str();
      const auto it = std::find_if(adopted.begin(), adopted.end(), [&](const auto& m) { return m->Name == name; });
      if (it == adopted.end()) continue;
      TMirror& m = **it;
      const String q = FInner->QuoteName(m.Name), columns = ColumnList(*this, m);
      FInner->Execute(u"DELETE FROM main." + q + u" WHERE rowid IN (SELECT rid FROM " + DeltaTable(u"r", m.Name) + u")");
      FInner->Execute(u"INSERT INTO main." + q + u" (rowid" + columns + u") SELECT orv_rid" + columns + u" FROM " +
                      DeltaTable(u"v", m.Name));
      auto refs = FInner->Prepare(u"SELECT rid, recno, hash, raw FROM " + DeltaTable(u"r", m.Name));
      while (refs->Step()) {
        const Int64 rid = refs->Column(0).Int();
        m.Overrides.insert_or_assign(rid, TRecordRef{static_cast<std::uint32_t>(refs->Column(1).Int()),
                                                     static_cast<std::uint64_t>(refs->Column(2).Int()),
                                                     static_cast<std::uint64_t>(refs->Column(3).Int())});
        m.Touched.insert(rid);
      }
      const TFileStamp kept = KeptStamp(*head, 1), now = StampOf(m.Path, m.Memo);
      m.Stamp = now == kept ? now : kept;
      if (!(now == kept)) m.Stamp.Racy = true;
      m.NextRow = std::max(m.NextRow, head->Column(9).Int());
    }
    head.reset();
    open = false;
    FInner->Execute(u"RELEASE orv_delta");
  } catch (const EDBEngineError&) {
    try {
      if (open) {
        FInner->Execute(u"ROLLBACK TO orv_delta");
        FInner->Execute(u"RELEASE orv_delta");
      }
    } catch (const EDBEngineError&) {
    }
    for (auto& m : adopted) {
      m->Overrides.clear();
      m->Touched.clear();
      m->Stamp.Racy = true;
    }
  }
  FInner->Execute(u"DETACH DATABASE orv_delta");
}

// Writes the image's delta where the tables kept are the image's with
// few rows changed; false where the image is to be written anew.
bool TLocalConnection::SaveDelta(const std::vector<TMirror*>& kept) {
  if (FImageToken == 0) return false;
  std::size_t touched = 0, records = 0;
  for (TMirror* m : kept) {
    if (!m->FromImage) return false;
    touched += m->Touched.size();
    records += m->Table.FileRecords;
  }
  // Beyond an eighth of the records, the image is written anew.
  if (touched * 8 > records || !FDeltaAttached) return false;
  const std::string file = DeltaFileOf(FImage), fresh = file + ".new" + std::to_string(::getpid());
  std::error_code ec;
  fs::remove(fresh, ec);
  bool written = false, open = false;
  try {
    FInner->Execute(u"BEGIN");
    open = true;
    FInner->Execute(u"CREATE TABLE " + DeltaTable(u"orv", u"delta") +
                    u" (tbl TEXT, size INTEGER, modified INTEGER, inode INTEGER, msize INTEGER, mmodified INTEGER, "
                    u"minode INTEGER, changed INTEGER, mchanged INTEGER, nextrow INTEGER, token INTEGER)");
    auto head =
        FInner->Prepare(u"INSERT INTO " + DeltaTable(u"orv", u"delta") + u" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (TMirror* m : kept) {
      // The records of the rows touched: those over the image's records file where it still holds them.
      if (m->RecordsInImage &&
          std::any_of(m->Touched.begin(), m->Touched.end(), [&](Int64 rid) { return !m->Overrides.count(rid); }))
        NeedRecords(*m);
      String declared;
      for (const TLocalField& f : m->Table.Fields) declared += u", " + FInner->QuoteName(f.Name) + u" " + f.Declared;
      FInner->Execute(u"CREATE TABLE " + DeltaTable(u"r", m->Name) +
                      u" (rid INTEGER PRIMARY KEY, recno INTEGER, hash INTEGER, raw INTEGER)");
      FInner->Execute(u"CREATE TABLE " + DeltaTable(u"v", m->Name) + u" (orv_rid INTEGER PRIMARY KEY" + declared + u")");
      auto ref = FInner->Prepare(u"INSERT INTO " + DeltaTable(u"r", m->Name) + u" VALUES (?, ?, ?, ?)");
      for (const Int64 rid : m->Touched) {
        const TRecordRef* known = m->RecordsInImage ? m->Overrides.find(rid) : m->Records.find(rid);
        const TRecordRef r = known ? *known : TRecordRef{};
        ref->Reset();
        ref->Bind(1, TDataValue(rid));
        ref->Bind(2, TDataValue(static_cast<Int64>(r.RecNo)));
        ref->Bind(3, TDataValue(static_cast<Int64>(r.Hash)));
        ref->Bind(4, TDataValue(static_cast<Int64>(r.Raw)));
        ref->Step();
      }
      ref.reset();
      const String columns = ColumnList(*this, *m);
      FInner->Execute(u"INSERT INTO " + DeltaTable(u"v", m->Name) + u" (orv_rid" + columns + u") SELECT rowid" + columns +
                      u" FROM main." + FInner->QuoteName(m->Name) + u" WHERE rowid IN (SELECT rid FROM " +
                      DeltaTable(u"r", m->Name) + u" WHERE recno <> 0)");
      const TFileStamp& st = m->Stamp;
      const TDataValue values[] = {TDataValue(m->Name), TDataValue(static_cast<Int64>(st.Size)), TDataValue(st.Modified),
                                   TDataValue(static_cast<Int64>(st.Inode)), TDataValue(static_cast<Int64>(st.MemoSize)),
                                   TDataValue(st.MemoModified), TDataValue(static_cast<Int64>(st.MemoInode)),
                                   TDataValue(st.Changed), TDataValue(st.MemoChanged), TDataValue(m->NextRow),
                                   TDataValue(FImageToken)};
      head->Reset();
      for (std::size_t i = 0; i < std::size(values); ++i) head->Bind(static_cast<int>(i) + 1, values[i]);
      head->Step();
    }
    head.reset();
    const Int64 sum = static_cast<Int64>(DeltaSum());
    FInner->Execute(u"CREATE TABLE orv_delta." + FInner->QuoteName(kDeltaSum) + u" (sum INTEGER)");
    FInner->Execute(u"INSERT INTO orv_delta." + FInner->QuoteName(kDeltaSum) + u" VALUES (" + IntToStr(sum) + u")");
    open = false;
    FInner->Execute(u"COMMIT");
    written = SaveSqliteSchema(*FInner, "orv_delta", fresh);
  } catch (const EDBEngineError&) {
    try {
      if (open) FInner->Execute(u"ROLLBACK");
    } catch (const EDBEngineError&) {
    }
  }
  // The database in memory is left empty for the next delta.
  try {
    std::vector<String> tables;
    auto list = FInner->Prepare(u"SELECT name FROM orv_delta.sqlite_master WHERE type = 'table'");
    while (list->Step()) tables.push_back(list->Column(0).Str());
    list.reset();
    for (const String& table : tables) FInner->Execute(u"DROP TABLE orv_delta." + FInner->QuoteName(table));
  } catch (const EDBEngineError&) {
    written = false;
    FDeltaAttached = false;
  }
  if (written) fs::rename(fresh, file, ec);
  fs::remove(fresh, ec);
  return written && !ec;
}

}  // namespace dblocal
