// The rows of a mirror that a file's records get: kept where their records
// are, whatever another program's rewrite did to their places.
#include <algorithm>
#include <tuple>

#include "platform/data/DBLocalConnection.h"

namespace dblocal {

// Puts a file's records into its mirror, as one step, past the triggers
// that log changes: they are no change to write. In place of the rows it
// held; or, `incremental`, a row at a time, the others kept. A failure
// before Done leaves the rows as they were.
class TLocalConnection::TInstall {
 public:
  TInstall(TLocalConnection& c, TMirror& m, const std::vector<TLocalField>& fields, std::size_t expected, bool incremental)
      : FC(c), FM(m), FFields(fields), FIncremental(incremental) {
    String columns, marks;
    for (const TLocalField& f : fields) {
      columns += u", " + c.FInner->QuoteName(f.Name);
      marks += u", ?";
    }
    c.DropTriggers(m);
    try {
      c.FInner->Execute(u"SAVEPOINT orv_install");
    } catch (...) {
      c.CreateTriggers(m, fields);
      throw;
    }
    FOpen = true;
    try {
      if (!incremental) c.FInner->Execute(u"DELETE FROM " + c.FInner->QuoteName(m.Name));
      FInsert = c.FInner->Prepare(u"INSERT OR REPLACE INTO " + c.FInner->QuoteName(m.Name) + u" (rowid" + columns +
                                  u") VALUES (?" + marks + u")");
    } catch (...) {
      Abort();
      throw;
    }
    FRecords.reserve(expected);
  }
  ~TInstall() { Abort(); }
  TInstall(const TInstall&) = delete;
  TInstall& operator=(const TInstall&) = delete;
  void Row(Int64 rid, std::uint32_t recno, std::uint64_t hash, std::uint64_t raw, const std::vector<TDataValue>& values) {
    Keep(rid, TRecordRef{recno, hash, raw});
    FInsert->Reset();
    FInsert->Bind(1, TDataValue(rid));
    for (std::size_t i = 0; i < values.size(); ++i) FInsert->Bind(static_cast<int>(i) + 2, values[i]);
    FInsert->Step();
  }
  // The same for a record read for the mirror (its texts bound as UTF-8).
  void Row(Int64 rid, std::uint32_t recno, std::uint64_t raw, const TDbfFileRecords::TMirrorRow& row) {
    TValuesHash hash;
    FInsert->Reset();
    FInsert->Bind(1, TDataValue(rid));
    for (std::size_t i = 0; i < row.AsText.size(); ++i) {
      const int at = static_cast<int>(i) + 2;
      if (row.AsText[i]) {
        hash.AddText(row.Units.data() + row.UnitsAt[i].first, row.UnitsAt[i].second);
        FInsert->BindText(at, row.Texts[i]);
      } else {
        hash.Add(row.Values[i]);
        FInsert->Bind(at, row.Values[i]);
      }
    }
    Keep(rid, TRecordRef{recno, hash.Value(), raw});
    FInsert->Step();
  }
  // A row that keeps its values, for a record now known as `ref`.
  void Keep(Int64 rid, const TRecordRef& ref) { FRecords.insert_or_assign(rid, ref); }
  void Remove(Int64 rid) {
    if (!FDelete) FDelete = FC.FInner->Prepare(u"DELETE FROM " + FC.FInner->QuoteName(FM.Name) + u" WHERE rowid = ?");
    FDelete->Reset();
    FDelete->Bind(1, TDataValue(rid));
    FDelete->Step();
    FRemoved.push_back(rid);
  }
  void Done() {
    FInsert.reset();
    FDelete.reset();
    FC.FInner->Execute(u"RELEASE orv_install");
    FOpen = false;
    FC.CreateTriggers(FM, FFields);
    if (FIncremental && FM.RecordsInImage) {
      // Over the records still in the image's records file (see OldRecords).
      for (const Int64 rid : FRemoved) {
        FM.Overrides.insert_or_assign(rid, TRecordRef{});
        FM.Touched.insert(rid);
      }
      for (const auto& [rid, ref] : FRecords) {
        FM.Overrides.insert_or_assign(rid, ref);
        FM.Touched.insert(rid);
      }
    } else if (FIncremental) {
      for (const Int64 rid : FRemoved) {
        FM.Records.erase(rid);
        FM.Touched.insert(rid);
      }
      for (const auto& [rid, ref] : FRecords) {
        FM.Records.insert_or_assign(rid, ref);
        FM.Touched.insert(rid);
      }
    } else {
      FM.Records = std::move(FRecords);
      FM.FromImage = false;
      FM.Touched.clear();
    }
    auto floor = FC.FInner->Prepare(u"INSERT OR REPLACE INTO orv_floor (tbl, next, pending) VALUES (?, ?, 0)");
    floor->Bind(1, TDataValue(FM.Name));
    floor->Bind(2, TDataValue(FM.NextRow));
    floor->Step();
  }

 private:
  void Abort() {
    if (!FOpen) return;
    FOpen = false;
    FInsert.reset();
    FDelete.reset();
    try {
      FC.FInner->Execute(u"ROLLBACK TO orv_install");
      FC.FInner->Execute(u"RELEASE orv_install");
      FC.CreateTriggers(FM, FFields);
    } catch (...) {
    }
  }
  TLocalConnection& FC;
  TMirror& FM;
  const std::vector<TLocalField>& FFields;
  const bool FIncremental;
  std::unique_ptr<TEngineStatement> FInsert, FDelete;
  TRowMap<TRecordRef> FRecords;
  std::vector<Int64> FRemoved;
  bool FOpen = false;
};

// `records`: how many records the file holds now. Only those places are
// looked up, so a record number of an entry beyond them (a record the file
// lost, or a damaged records file's) takes no place in the index.
TLocalConnection::TOldRecords TLocalConnection::OldRecords(const TMirror& m, std::uint32_t records) const {
  TOldRecords old;
  std::uint32_t top = 0;
  const auto add = [&](const char* at) {
    old.List.push_back({at});
    top = std::max(top, std::min(records, old.List.back().Ref().RecNo));
  };
  if (m.RecordsInImage) {
    // The file's entries, but for the rows changed since (record number 0: gone).
    const TRowMap<TRecordRef>& changed = m.Overrides;
    for (const auto& [rid, ref] : changed)
      if (ref.RecNo != 0) old.Changed.push_back(TRecordSlot{rid, ref});
    // A bit for each row changed, by a hash of its number: an entry whose bit is clear is not looked up.
    std::vector<std::uint64_t> marks(changed.empty() ? 0 : 1024);
    const auto mark = [](Int64 rid) { return static_cast<std::uint64_t>(rid) * 0x9E3779B97F4A7C15ull >> 48; };
    for (const auto& [rid, ref] : changed) marks[mark(rid) >> 6] |= std::uint64_t{1} << (mark(rid) & 63);
    const auto [first, count] = RecordsSection(m);
    old.List.reserve(count + old.Changed.size());
    for (std::uint64_t i = 0; i < count; ++i) {
      const char* at = first + i * kRecordSize;
      const Int64 rid = TOldRecord{at}.Rid();
      if (marks.empty() || !(marks[mark(rid) >> 6] >> (mark(rid) & 63) & 1) || !changed.count(rid)) add(at);
    }
    for (const TRecordSlot& slot : old.Changed) add(reinterpret_cast<const char*>(&slot));
  } else {
    old.List.reserve(m.Records.size());
    for (const auto& slot : m.Records) add(reinterpret_cast<const char*>(&slot));
  }
  old.Taken.assign(old.List.size(), false);
  old.ByPlace.assign(std::size_t{top} + 1, 0);
  for (std::size_t i = 0; i < old.List.size(); ++i)
    if (const std::uint32_t recno = old.List[i].Ref().RecNo; recno <= top) old.ByPlace[recno] = static_cast<std::uint32_t>(i + 1);
  return old;
}

// Whether the mirror's table holds a row of that number.
bool TLocalConnection::HoldsRow(const TMirror& m, Int64 rid) {
  TEngineStatement& s = Statement(u"SELECT 1 FROM main." + FInner->QuoteName(m.Name) + u" WHERE rowid = ?");
  s.Bind(1, TDataValue(rid));
  const bool holds = s.Step();
  s.Reset();
  return holds;
}

// Gives a file's records (by their numbers and the hashes of their values)
// their rows. A record keeps the row it had: the one `preset` names, else
// the row whose record stood at the same place with the same values, else
// a row whose record held the same values (the first of several by their
// places), so that two equal records keep their own rows. A record of
// other values becomes a new row, under a number never given out that
// sorts among its neighbours' in the file's order: in the order of its
// rows a table shows a record another program changed where the file holds
// it. The rows of records gone are retired.
TLocalConnection::TAssigned TLocalConnection::AssignRows(TMirror& m, TOldRecords& old,
                                                       const TLargeVector<std::uint32_t>& recnos,
                                                       const TLargeVector<std::uint64_t>& hashes,
                                                       TLargeVector<Int64> preset) {
  RaiseNextRow(m);
  const std::size_t count = recnos.size();
  TAssigned a;
  a.Rows = std::move(preset);
  a.Rows.resize(count, 0);
  a.From.assign(count, 0);
  const auto take = [&](std::size_t r, std::uint32_t at) {
    old.Taken[at - 1] = true;
    a.Rows[r] = old.List[at - 1].Rid();
    a.From[r] = at;
  };
  // Rows given out that no old record had.
  std::unordered_set<Int64> fresh;
  std::unordered_map<Int64, std::uint32_t> byRid;
  for (std::size_t r = 0; r < count; ++r) {
    const Int64 rid = a.Rows[r];
    if (rid <= 0) continue;
    std::uint32_t at = old.At(recnos[r]);
    if (at == 0 || old.List[at - 1].Rid() != rid) {
      if (byRid.empty())
        for (std::size_t i = 0; i < old.List.size(); ++i) byRid.emplace(old.List[i].Rid(), static_cast<std::uint32_t>(i + 1));
      const auto it = byRid.find(rid);
      at = it == byRid.end() ? 0 : it->second;
    }
    if (at != 0)
      take(r, at);
    else
      fresh.insert(rid);
    m.NextRow = std::max(m.NextRow, rid + 1);
  }
  for (std::size_t r = 0; r < count; ++r) {
    if (a.Rows[r] != 0) continue;
    const std::uint32_t at = old.At(recnos[r]);
    if (at != 0 && !old.Taken[at - 1] && old.List[at - 1].Ref().Hash == hashes[r]) take(r, at);
  }
  // The others by their values, the first by place of several alike first.
  TLargeVector<std::uint32_t> rest;
  for (std::size_t i = 0; i < old.List.size(); ++i)
    if (!old.Taken[i]) rest.push_back(static_cast<std::uint32_t>(i));
  const auto key = [&](std::uint32_t i) {
    const TOldRecord& o = old.List[i];
    return std::make_tuple(o.Ref().Hash, o.Ref().RecNo, o.Rid());
  };
  std::sort(rest.begin(), rest.end(), [&](std::uint32_t x, std::uint32_t y) { return key(x) < key(y); });
  TLargeVector<std::uint32_t> used(rest.size(), 0);  // at the first of each hash: how many are taken
  for (std::size_t r = 0; r < count && !rest.empty(); ++r) {
    if (a.Rows[r] != 0) continue;
    const auto first = std::lower_bound(rest.begin(), rest.end(), hashes[r],
                                        [&](std::uint32_t i, std::uint64_t h) { return old.List[i].Ref().Hash < h; });
    const std::size_t g = static_cast<std::size_t>(first - rest.begin());
    if (g == rest.size()) continue;
    const std::size_t k = g + used[g];
    if (k < rest.size() && old.List[rest[k]].Ref().Hash == hashes[r]) {
      take(r, rest[k] + 1);
      ++used[g];
    }
  }
  // The rows of records gone or changed are never given out again: a dataset may still hold them.
  for (std::size_t i = 0; i < old.List.size(); ++i)
    if (!old.Taken[i]) m.Retired.insert(old.List[i].Rid());
  // New rows: after the row of the record before, below the next record's that kept its row.
  const auto given = [&](Int64 c) {
    return fresh.count(c) || m.Retired.count(c) || (m.RecordsInImage ? HoldsRow(m, c) : m.Records.count(c));
  };
  Int64 before = 0, next = 0;
  std::size_t nextAt = 0;  // where `next` stands: the first row past a run of new ones
  for (std::size_t r = 0; r < count; ++r) {
    if (a.Rows[r] != 0) {
      before = a.Rows[r];
      continue;
    }
    if (nextAt <= r) {
      for (nextAt = r + 1; nextAt < count && a.Rows[nextAt] == 0;) ++nextAt;
      next = nextAt < count ? a.Rows[nextAt] : 0;
    }
    Int64 rid = 0;
    for (Int64 c = before + 1; next > before && c < next; ++c)
      if (!given(c)) {
        rid = c;
        break;
      }
    if (rid == 0) rid = std::max(before + kRowGap, m.NextRow);
    a.Rows[r] = rid;
    fresh.insert(rid);
    m.NextRow = std::max(m.NextRow, rid + 1);
    before = rid;
  }
  return a;
}

// Puts a file's records into the mirror in place of the rows it held (see AssignRows).
void TLocalConnection::InstallRows(TMirror& m, const TLocalTable& table, const std::vector<Int64>& preset) {
  const std::size_t count = table.Rows.size();
  TLargeVector<std::uint32_t> recnos(count);
  TLargeVector<std::uint64_t> hashes(count);
  std::uint32_t last = 0;
  for (std::size_t r = 0; r < count; ++r) {
    recnos[r] = table.Rows[r].first;
    last = std::max(last, recnos[r]);
    hashes[r] = HashValues(table.Rows[r].second);
  }
  TOldRecords old = OldRecords(m, last);
  const TAssigned a = AssignRows(m, old, recnos, hashes, TLargeVector<Int64>(preset.begin(), preset.end()));
  TInstall install(*this, m, table.Fields, count, false);
  for (std::size_t r = 0; r < count; ++r) install.Row(a.Rows[r], recnos[r], hashes[r], 0, table.Rows[r].second);
  install.Done();
}

// Puts a dBASE file's records into a mirror that knows none, each under a
// row of its own in the file's order.
void TLocalConnection::InstallDbf(TMirror& m, const TLocalTable& table, const TDbfFileRecords& file) {
  RaiseNextRow(m);
  TInstall install(*this, m, table.Fields, table.FileRecords, false);
  TDbfFileRecords::TMirrorRow row;
  Int64 before = 0;
  for (std::uint32_t recno = 1; recno <= table.FileRecords; ++recno) {
    const std::string_view bytes = file.Live(recno);
    if (bytes.empty()) continue;
    file.ReadForMirror(recno, row);
    const Int64 rid = std::max(before + kRowGap, m.NextRow);
    m.NextRow = rid + 1;
    before = rid;
    install.Row(rid, recno, RawHash(bytes), row);
  }
  install.Done();
}

// Brings a mirror that knows its records up to its dBASE file as read
// now, its records seen by `scan`: rows are given as AssignRows gives
// them, and only the rows of the records that came, went or changed are
// written (the search indexes kept up with them). A record that keeps its
// row as it is is not read again; `file` holds the others.
void TLocalConnection::RefreshDbf(TMirror& m, const TLocalTable& table, const TDbfFileRecords& file,
                                  TRefreshScan& scan) {
  TOldRecords& old = scan.Old;
  const TLargeVector<std::uint32_t>& recnos = scan.Recnos;
  TLargeVector<std::uint64_t>& hashes = scan.Hashes;
  TLargeVector<Int64>& preset = scan.Preset;
  // The values of the records read, by their index among the file's live records.
  std::unordered_map<std::size_t, std::vector<TDataValue>> read;
  for (const std::size_t r : scan.Unread) {
    std::vector<TDataValue>& values = read[r];
    file.Read(recnos[r], values);
    hashes[r] = HashValues(values);
  }
  std::vector<bool> unchanged(preset.size());
  for (std::size_t r = 0; r < preset.size(); ++r) unchanged[r] = preset[r] != 0;
  const TAssigned a = AssignRows(m, old, recnos, hashes, std::move(preset));
  // A file that holds every record where and as the rows know it (read
  // again for a stamp not yet to be trusted, or a file copied in place)
  // leaves the rows as they are: making the triggers anew would have SQLite
  // prepare every statement of the connection again.
  if (std::all_of(unchanged.begin(), unchanged.end(), [](bool u) { return u; }) &&
      std::all_of(old.Taken.begin(), old.Taken.end(), [](bool t) { return t; }))
    return;
  TInstall install(*this, m, table.Fields, 0, true);
  for (std::size_t i = 0; i < old.List.size(); ++i)
    if (!old.Taken[i]) install.Remove(old.List[i].Rid());
  std::vector<TDataValue> values;
  for (std::size_t r = 0; r < recnos.size(); ++r) {
    if (unchanged[r]) continue;
    // The bytes hashed again for a record not as before (few, but after a pack) rather than kept for every record.
    const TRecordRef ref{recnos[r], hashes[r], RawHash(file.Live(recnos[r]))};
    // A row that holds the values of its record read before: the same values.
    if (a.From[r] != 0 && old.List[a.From[r] - 1].Ref().Raw != 0) {
      const TRecordRef was = old.List[a.From[r] - 1].Ref();
      if (was.RecNo != ref.RecNo || was.Raw != ref.Raw) install.Keep(a.Rows[r], ref);
      continue;
    }
    const auto it = read.find(r);
    if (it == read.end()) {
      values.clear();
      file.Read(recnos[r], values);
    }
    install.Row(a.Rows[r], ref.RecNo, ref.Hash, ref.Raw, it == read.end() ? values : it->second);
  }
  install.Done();
}

}  // namespace dblocal
