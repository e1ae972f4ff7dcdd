// The writing of the mirror's logged changes to the tables' files.
#include <algorithm>
#include <ctime>

#include "platform/data/DBLocalConnection.h"
#include "platform/data/DBConsts.h"
#include "platform/rtl/SysUtilsFormat.h"

namespace dblocal {

namespace {

[[noreturn]] void RecordChanged(const String& table) {
  throw EDBEngineError(EngineErrorRecordChanged, Format(SRecordChanged, {table}));
}

}  // namespace

// Writes the logged changes to the files and empties the log. Every
// table's changes are read and checked before the first file is written:
// a value a file cannot hold, a record another program changed, refuses
// the whole change with every file as it was. (The Paradox tables, each
// written as a new file that takes the old one's place only when whole,
// go before the dBASE tables written in place.)
void TLocalConnection::Flush() {
  // Nothing was logged where no row changed since the log was last found empty.
  const long long total = SqliteTotalChanges(*FInner);
  if (total >= 0 && total == FLogEmptyAt) return;
  TEngineStatement& log = Statement(kChangesLog, FChangesLogAt);
  std::vector<std::pair<String, Int64>> changes;
  while (log.Step()) changes.emplace_back(log.Column(0).Str(), log.Column(2).Int());
  log.Reset();
  if (changes.empty()) {
    FLogEmptyAt = total;
    return;
  }
  std::vector<String> tables;
  for (const auto& c : changes)
    if (std::find(tables.begin(), tables.end(), c.first) == tables.end()) tables.push_back(c.first);
  struct TTableWrite {
    TMirror* M = nullptr;
    TFileStamp Was;    // the mirror's stamp before the write
    TFileStamp Found;  // the files' stamp then, under the lock
    bool ChangedByOther = false;
    bool Begun = false;  // a file of the table may have been written
    int Fd = -1;
    std::vector<Int64> Rows;
    std::unique_ptr<TDbfPlan> Dbf;
    std::string Header;  // a dBASE file's header as its write leaves it
  };
  std::vector<TTableWrite> writes(tables.size());
  try {
    KeepFewFiles(tables);
    // Every file the change writes is locked before the first is written.
    std::vector<std::unique_ptr<TFileLock>> locks;
    for (const String& name : tables) {
      TMirror& m = *FMirrors.at(UpperCase(name));
      // A dBASE table is written in place, through the file kept open for it.
      locks.push_back(std::make_unique<TFileLock>(m.Path, true, m.Table.Format == TLocalFormat::Dbf ? &m.Kept : nullptr));
    }
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const String& name = tables[t];
      TTableWrite& w = writes[t];
      TMirror& m = *(w.M = FMirrors.at(UpperCase(name)).get());
      const TFileLock& lock = *locks[t];
      // The rows changed, each once, in the order of their first change.
      std::unordered_set<Int64> seen;
      for (const auto& [table, rid] : changes)
        if (table == name && seen.insert(rid).second) w.Rows.push_back(rid);
      // A file another program changed since it was read is read again
      // before the next statement; one the engine alone wrote is not.
      const TFileStamp found = lock.Fd() >= 0 ? StampOf(lock.Status(), m.Memo) : StampOf(m.Path, m.Memo);
      w.Was = m.Stamp;
      w.Found = found;
      w.ChangedByOther = !(found == m.Stamp);
      m.Stamp = TFileStamp{};
      // The header as the engine's last write left it, while the file is as that write left it.
      std::string header;
      if (found == m.HeaderStamp) header = std::move(m.Header);
      m.Header.clear();
      m.HeaderStamp = TFileStamp{};
      // New files another process left before its rename are no matter
      // for a write in place (the next read of the table removes them); a
      // Paradox write, which makes its own, removes them first.
      if (m.Table.Format == TLocalFormat::Paradox) UndoTableFiles(m.Path);
      // The file the lock holds open is the one written.
      w.Fd = lock.Fd();
      if (m.Table.Format == TLocalFormat::Dbf) w.Dbf = PlanDbf(m, w.Rows, w.Fd, header);
    }
    for (TTableWrite& w : writes) {
      if (w.Dbf) continue;
      w.Begun = true;
      FlushParadox(*w.M, w.Rows);
    }
    for (TTableWrite& w : writes) {
      if (!w.Dbf) continue;
      w.Begun = true;
      w.Header = WriteDbf(*w.M, *w.Dbf);
      w.Dbf.reset();
    }
    for (TTableWrite& w : writes) {
      TMirror& m = *w.M;
      // A memo file the write made.
      if (m.Memo.empty() && HasMemoFields(m.Table)) m.Memo = MemoFileOf(m.Path);
      // The times go back after a write over another program's change
      // too: the table is read again before the next statement, and the
      // stamp that read takes is then trusted, where a stamp taken within
      // a clock step of this write would have each following edit read
      // the whole table again.
      SettleTimes(w.Fd, m.Path, m.Memo);
      if (!w.ChangedByOther) {
        struct stat st {};
        if (w.Fd >= 0 && ::fstat(w.Fd, &st) == 0) {
          m.Stamp = StampOf(st, m.Memo);
          m.Kept.Wrote(st);
          // A stamp trusted from here on: the next statement reads nothing.
          if (!m.Stamp.Racy) std::string().swap(m.Seen);
          if (m.Table.Format == TLocalFormat::Dbf) {
            m.Header = std::move(w.Header);
            m.HeaderStamp = m.Stamp;
          }
        } else {
          m.Stamp = StampOf(m.Path, m.Memo);
        }
      } else {
        // Read again before the next statement (the stamp never matches),
        // its records by their bytes where the memo file is as it was found.
        m.Stamp = w.Found;
        m.Stamp.Racy = true;
      }
    }
  } catch (...) {
    for (std::size_t t = 0; t < tables.size(); ++t) {
      TTableWrite& w = writes[t];
      TMirror& m = w.M ? *w.M : *FMirrors.at(UpperCase(tables[t]));
      w.Dbf.reset();
      std::string().swap(m.Seen);
      if (w.M && !w.Begun && !w.ChangedByOther) {
        // Refused before its file was written: the mirror, which goes
        // back with the transaction or statement, shows the file as it is.
        m.Stamp = w.Was;
        continue;
      }
      // A file may have been written before the failure: it is read
      // again, whole, before the next statement.
      m.Stamp = TFileStamp{};
      if (w.Begun && m.Table.Format == TLocalFormat::Dbf) m.Records.clear();
    }
    ClearLogs(tables);
    throw;
  }
  ClearLogs(tables);
}

void TLocalConnection::KeepFewFiles(const std::vector<String>& tables) {
  std::vector<TMirror*> writing;
  for (const String& name : tables) writing.push_back(FMirrors.at(UpperCase(name)).get());
  if (std::none_of(writing.begin(), writing.end(), [](const TMirror* m) { return m->Kept.Fd < 0; })) return;
  std::size_t open = 0;
  for (const auto& [key, m] : FMirrors) open += m->Kept.Fd >= 0 ? 1 : 0;
  if (open + writing.size() <= kKeptFiles) return;
  for (auto& [key, m] : FMirrors)
    if (std::find(writing.begin(), writing.end(), m.get()) == writing.end()) m->Kept.Close();
}

// A row's values in the mirror now (empty when it is gone), and before its first change since the last write.
std::vector<TDataValue> TLocalConnection::ReadRow(TMirror& m, Int64 rid, bool before) {
  TEngineStatement& s = before ? Statement(m.ReadBefore, m.ReadBeforeAt) : Statement(m.ReadNow, m.ReadNowAt);
  s.Bind(1, TDataValue(rid));
  std::vector<TDataValue> row;
  if (s.Step()) {
    row.resize(static_cast<std::size_t>(s.ColumnCount()));
    for (std::size_t i = 0; i < row.size(); ++i) s.ColumnTo(static_cast<int>(i), row[i]);
  }
  s.Reset();
  return row;
}

void TLocalConnection::ReadyWrites(TMirror& m) {
  // A dBASE write dates the header: the time zone is read now, not under the first write's lock.
  if (m.Table.Format == TLocalFormat::Dbf) ::tzset();
  String columns;
  for (const TLocalField& f : m.Table.Fields) columns += (columns.empty() ? u"" : u", ") + FInner->QuoteName(f.Name);
  m.ReadNow = u"SELECT " + columns + u" FROM " + FInner->QuoteName(m.Name) + u" WHERE rowid = ?";
  m.ReadBefore = u"SELECT " + columns + u" FROM temp." + FInner->QuoteName(u"orv_old_" + m.Name) + u" WHERE rowid = ?";
  m.ClearBefore = u"DELETE FROM temp." + FInner->QuoteName(u"orv_old_" + m.Name);
  m.ReadNowAt = m.ReadBeforeAt = m.ClearBeforeAt = TStatementRef{};
  for (const String& sql : {String(kChangesLog), String(kClearLog), m.ReadNow, m.ReadBefore, m.ClearBefore}) Statement(sql);
}

// The fields a change of a row set to other values; all of a row not read from the file.
std::vector<bool> TLocalConnection::ChangedFields(const std::vector<TDataValue>& before,
                                                  const std::vector<TDataValue>& now) {
  std::vector<bool> changed(now.size(), true);
  if (before.size() == now.size())
    for (std::size_t i = 0; i < now.size(); ++i) changed[i] = !(before[i] == now[i]);
  return changed;
}

// Empties the log, and the values before the changes of the tables it named.
void TLocalConnection::ClearLogs(const std::vector<String>& tables) {
  Run(kClearLog, &FClearLogAt);
  for (const String& name : tables) {
    const auto it = FMirrors.find(UpperCase(name));
    if (it != FMirrors.end()) Run(it->second->ClearBefore, &it->second->ClearBeforeAt);
  }
  FLogEmptyAt = SqliteTotalChanges(*FInner);
}

// A dBASE table's changes, in place: each changed or deleted record is
// first found holding the values it was read with, and every value
// checked against its field (PlanDbf, which writes nothing); then the
// fields that changed are written, the others keep their bytes (WriteDbf,
// which answers the header as the file holds it now). `header` is the one
// the file held before, where known.
struct TLocalConnection::TDbfPlan {
  struct TRow {
    Int64 Rid;
    std::vector<TDataValue> Now;
    std::vector<bool> Changed;
    std::uint32_t RecNo;  // 0 for a new record
    std::string Checked;  // the changed fields' bytes, as CheckDbfValues made them
  };
  std::unique_ptr<TDbfWriter> Writer;
  std::vector<TRow> Rows;
};

std::unique_ptr<TLocalConnection::TDbfPlan> TLocalConnection::PlanDbf(TMirror& m, const std::vector<Int64>& rows,
                                                                      int fd, const std::string& header) {
  // Many rows are looked up in Records made whole rather than each in the records file.
  if (rows.size() > 64) NeedRecords(m);
  auto plan = std::make_unique<TDbfPlan>();
  plan->Writer = std::make_unique<TDbfWriter>(Utf8ToString(m.Path), m.Table, fd, header);
  if (!m.Seen.empty()) plan->Writer->Follow(&m.Seen);
  std::vector<TDataValue> held;
  std::string bytes;
  // A record whose bytes are those its row was read from holds the values
  // it was read with, where no memo of another program's can have changed.
  const bool byBytes = !HasMemoFields(m.Table);
  TRecordRef found;
  for (const Int64 rid : rows) {
    std::vector<TDataValue> now = ReadRow(m, rid);
    const TRecordRef* known = KnownRecord(m, rid, found);
    if (!known) {
      // A row added and deleted again since the last write.
      if (now.empty()) continue;
      CheckDbfValues(m.Table, now, {});
      plan->Rows.push_back({rid, std::move(now), {}, 0, {}});
      continue;
    }
    const bool asRead =
        byBytes && known->Raw != 0 && plan->Writer->Bytes(known->RecNo, bytes) && RawHash(bytes) == known->Raw;
    if (!asRead && (!plan->Writer->Read(known->RecNo, held) || HashValues(held) != known->Hash))
      RecordChanged(m.Name);
    std::vector<bool> changed = now.empty() ? std::vector<bool>() : ChangedFields(ReadRow(m, rid, true), now);
    std::string checked = now.empty() ? std::string() : CheckDbfValues(m.Table, now, changed);
    plan->Rows.push_back({rid, std::move(now), std::move(changed), known->RecNo, std::move(checked)});
  }
  return plan;
}

std::string TLocalConnection::WriteDbf(TMirror& m, TDbfPlan& plan) {
  TDbfWriter& writer = *plan.Writer;
  std::vector<TDataValue> held;
  for (TDbfPlan::TRow& p : plan.Rows) {
    m.Touched.insert(p.Rid);
    if (p.RecNo != 0 && p.Now.empty()) {
      writer.Delete(p.RecNo);
      WroteRecord(m, p.Rid, TRecordRef{});
      m.Retired.insert(p.Rid);
      continue;
    }
    if (p.RecNo != 0)
      writer.Update(p.RecNo, p.Now, p.Changed, p.Checked);
    else
      p.RecNo = writer.Append(p.Now);
    // The record as the file holds it now names the row from here on.
    writer.Read(p.RecNo, held);
    WroteRecord(m, p.Rid, TRecordRef{p.RecNo, HashValues(held), 0});
  }
  writer.Finish();
  return writer.Header();
}

// A Paradox table's changes: the file as it is now, with each changed or
// deleted record found by the values it was read with, is written anew;
// records another program added or changed meanwhile stay as it left them.
void TLocalConnection::FlushParadox(TMirror& m, const std::vector<Int64>& rows) {
  NeedRecords(m);
  const String path = Utf8ToString(m.Path);
  TLocalTable file;
  ReadParadoxFile(path, file);
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> byValues;
  for (std::size_t r = file.Rows.size(); r-- > 0;) byValues[HashValues(file.Rows[r].second)].push_back(r);
  std::vector<Int64> preset(file.Rows.size(), 0);
  std::vector<bool> removed(file.Rows.size(), false);
  for (const Int64 rid : rows) {
    std::vector<TDataValue> now = ReadRow(m, rid);
    const TRecordRef* known = m.Records.find(rid);
    if (!known) {
      if (now.empty()) continue;
      file.Rows.emplace_back(0, std::move(now));
      preset.push_back(rid);
      removed.push_back(false);
      continue;
    }
    auto found = byValues.find(known->Hash);
    if (found == byValues.end() || found->second.empty()) RecordChanged(m.Name);
    // The record at its old place where several hold these values.
    std::vector<std::size_t>& places = found->second;
    auto place = std::find(places.begin(), places.end(), static_cast<std::size_t>(known->RecNo) - 1);
    if (place == places.end()) place = places.end() - 1;
    const std::size_t r = *place;
    places.erase(place);
    if (now.empty()) {
      removed[r] = true;
      continue;
    }
    const std::vector<bool> changed = ChangedFields(ReadRow(m, rid, true), now);
    for (std::size_t i = 0; i < now.size() && i < file.Rows[r].second.size(); ++i)
      if (changed[i]) file.Rows[r].second[i] = now[i];
    preset[r] = rid;
  }
  TLocalTable written = file;
  written.Rows.clear();
  std::vector<Int64> writtenRows;
  for (std::size_t r = 0; r < file.Rows.size(); ++r) {
    if (removed[r]) continue;
    written.Rows.push_back(std::move(file.Rows[r]));
    writtenRows.push_back(preset[r]);
  }
  const std::vector<std::size_t> order = WriteParadoxFile(path, written);
  // The file as written (an auto-increment field numbered) is the mirror's content.
  TLocalTable back;
  ReadParadoxFile(path, back);
  std::vector<Int64> backRows(back.Rows.size(), 0);
  if (order.size() == back.Rows.size())
    for (std::size_t k = 0; k < order.size(); ++k) backRows[k] = writtenRows[order[k]];
  InstallRows(m, back, backRows);
}

}  // namespace dblocal
