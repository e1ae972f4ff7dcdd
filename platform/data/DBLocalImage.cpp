// The mirror image of a local database in the user's cache, and the
// records file beside it.
//
// Reading a large table into the mirror takes longer than the statement
// that follows. Once a connection has read a table of many records, the
// mirror's database is written whole, as an image, to the user's cache,
// with each table's file stamp (as the check of another program's changes
// takes it), and beside it the records its rows stand for. The next
// connection to the directory starts from the image: a table whose files
// still have the stamp keeps its rows from there; one whose file another
// program changed since is brought up to date from its file before the
// first statement reads it (see RefreshDbf), its rows kept where their
// records are; a table of other fields goes, and is read from its file
// when a statement names it. Only stamps that are trusted (see
// TFileStamp) are kept, and only dBASE tables.
// The records are put into the mirror's table of them when a table is
// first written or read whole again; a table brought up to date after
// another program's change of a few records works from the records file
// as it is, the changed ones kept beside it (see OldRecords). The image
// and the records file are read whole into the connection's memory at its
// start, not mapped: another connection's newer image does not take them
// away, and another process that cuts a cache file short in place cannot
// take the connection down. A write of the image, its records or its delta
// goes to a file of the writing process's own ("<file>.new<pid>") that a
// rename puts in place; such files of a process that is gone (killed amid
// the write) are removed as the next connection starts.
// A cache file that is not as it was written (a disk's fault, a write cut
// short) is not used: the records file's head holds the sum of its own
// records and that of the image written with them, and the image's delta
// a sum of its rows; the tables are then read from their files, and the
// next image written replaces what was not used.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>
#include <signal.h>

#include "platform/data/DBLocalConnection.h"
#include "platform/data/DBConsts.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/rtl/SysUtilsFormat.h"

namespace dblocal {

// Where a directory's mirror image is kept (see TLocalConnection): in the
// user's cache, under a name made of the directory's path; empty where the
// user has no home.
std::string MirrorImageFile(const fs::path& dir) {
  fs::path base;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    base = fs::path(home) / ".cache";
  else
    return std::string();
  std::error_code ec;
  fs::path where = fs::weakly_canonical(fs::absolute(dir, ec), ec);
  if (ec) where = dir;
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : where.string()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.db", static_cast<unsigned long long>(h));
  return (base / "orvane" / "local-tables" / name).string();
}

// The page size an SQLite file's header names (two bytes at 16, high
// first; 1 for 64 KB); 0 where it cannot be read.
int ImagePageSize(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  unsigned char size[2] = {};
  const bool read = ::pread(fd, size, sizeof size, 16) == static_cast<ssize_t>(sizeof size);
  ::close(fd);
  if (!read) return 0;
  const int pageSize = size[0] << 8 | size[1];
  return pageSize == 1 ? 65536 : pageSize;
}

// Removes the files that image writes of processes which are gone left in
// the cache's folder: "<file>.new<pid>", with SQLite's journal beside it.
// Those of a process that still runs (it may be writing now) stay.
void RemoveImageLeftovers(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> gone;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::size_t at = name.rfind(".new");
    if (at == std::string::npos) continue;
    std::string_view pid = std::string_view(name).substr(at + 4);
    for (const std::string_view journal : {"-journal", "-wal", "-shm"})
      if (pid.ends_with(journal)) pid.remove_suffix(journal.size());
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const long number = std::strtol(std::string(pid).c_str(), nullptr, 10);
    if (number > 0 && ::kill(static_cast<pid_t>(number), 0) != 0 && errno == ESRCH) gone.push_back(entry.path());
  }
  for (const fs::path& file : gone) fs::remove(file, ec);
}

String TLocalConnection::ImageTablesColumns() {
  return u"(tbl TEXT, path TEXT, memo TEXT, size INTEGER, modified INTEGER, inode INTEGER, msize INTEGER, "
         u"mmodified INTEGER, minode INTEGER, changed INTEGER, mchanged INTEGER, fields TEXT, nextrow INTEGER, "
         u"codepage INTEGER, version INTEGER, token INTEGER)";
}

// The file stamp the image keeps for a table, from eight columns of its table of tables.
TFileStamp TLocalConnection::KeptStamp(const TEngineStatement& s, int first) {
  TFileStamp kept;
  kept.Size = static_cast<std::uintmax_t>(s.Column(first).Int());
  kept.Modified = s.Column(first + 1).Int();
  kept.Inode = static_cast<std::uint64_t>(s.Column(first + 2).Int());
  kept.MemoSize = static_cast<std::uintmax_t>(s.Column(first + 3).Int());
  kept.MemoModified = s.Column(first + 4).Int();
  kept.MemoInode = static_cast<std::uint64_t>(s.Column(first + 5).Int());
  kept.Changed = s.Column(first + 6).Int();
  kept.MemoChanged = s.Column(first + 7).Int();
  kept.Racy = false;
  kept.MemoRacy = false;
  return kept;
}

// Attaches a database file to the mirror's connection under a name; false where it cannot be.
bool TLocalConnection::Attach(const std::string& file, const String& as) {
  try {
    auto attach = FInner->Prepare(u"ATTACH DATABASE ? AS " + as);
    attach->Bind(1, TDataValue(Utf8ToString(file)));
    attach->Step();
    return true;
  } catch (const EDBEngineError&) {
    return false;
  }
}

// Whether a table of the image still has its files where they were, its
// file at least half the size it had: an image of none is not read.
// Where another program replaced each table by a much smaller one, most of
// the image's rows are of records that went; reading the small files costs
// less than reading the image and taking those rows out one by one.
bool TLocalConnection::ImageHoldsATable() {
  bool holds = false;
  if (!Attach(FImage, u"orv_peek")) return false;
  try {
    // The image is not known to be whole yet: a value of another type ends the look.
    auto meta = FInner->Prepare(u"SELECT path, memo, size FROM orv_peek." + ImageTablesTable());
    while (!holds && meta->Step()) {
      const TDataValue path = meta->Column(0), memo = meta->Column(1), size = meta->Column(2);
      if (!path.IsString() || !memo.IsString() || !size.IsInt()) break;
      const std::string file = StringToUtf8(path.Str());
      std::error_code ec;
      const std::uintmax_t now = fs::is_regular_file(file, ec) ? fs::file_size(file, ec) : 0;
      holds = !ec && now > 0 && now >= static_cast<std::uintmax_t>(size.Int()) / 2 &&
              MemoFileOf(file) == StringToUtf8(memo.Str());
    }
  } catch (const EDBEngineError&) {
    holds = false;
  }
  FInner->Execute(u"DETACH DATABASE orv_peek");
  return holds;
}

// Keeps the rows of the image's tables whose files have the same fields;
// drops the others. Those whose files changed are read before the next statement.
void TLocalConnection::AdoptImage() {
  std::vector<std::unique_ptr<TMirror>> adopted;
  std::size_t listed = 0;
  try {
    auto meta = FInner->Prepare(u"SELECT tbl, path, memo, size, modified, inode, msize, mmodified, minode, changed, "
                                u"mchanged, fields, nextrow, codepage, version, token FROM main." + ImageTablesTable());
    while (meta->Step()) {
      ++listed;
      if (meta->Column(14).Int() != kImageVersion || meta->Column(13).Int() != AnsiCodePage()) continue;
      // The records written with the image.
      if (meta->Column(15).Int() != FRecordsToken) break;
      FImageToken = FRecordsToken;
      auto m = std::make_unique<TMirror>();
      m->Name = meta->Column(0).Str();
      m->Path = StringToUtf8(meta->Column(1).Str());
      m->Memo = StringToUtf8(meta->Column(2).Str());
      const TFileStamp kept = KeptStamp(*meta, 3);
      // The same files, unchanged, and the table the directory names by that name.
      if (FindFile(m->Name) != m->Path || MemoFileOf(m->Path) != m->Memo) continue;
      const TFileStamp now = StampOf(m->Path, m->Memo);
      try {
        ReadDbfHeader(Utf8ToString(m->Path), m->Table);
      } catch (const EDBEngineError&) {
        continue;
      }
      if (FieldsSignature(m->Table) != meta->Column(11).Str()) continue;
      m->NextRow = meta->Column(12).Int();
      // A file changed since: the stamp as the records were read, untrusted, for RefreshChanged to find.
      m->Stamp = now == kept ? now : kept;
      if (!(now == kept)) m->Stamp.Racy = true;
      m->RecordsInImage = true;
      m->FromImage = true;
      adopted.push_back(std::move(m));
    }
  } catch (const EDBEngineError&) {
    adopted.clear();
  }
  // A table the image holds and the connection does not take leaves the
  // image to be written anew: it is not read whole again at every connection.
  FImageStale = adopted.size() < listed;
  FImagePending = FImagePending || FImageStale;
  // No statement may find rows of a table no file stands behind (the
  // table of tables stays, see the constructor).
  std::vector<String> tables;
  {
    auto list = FInner->Prepare(u"SELECT name FROM main.sqlite_master WHERE type = 'table'");
    while (list->Step()) tables.push_back(list->Column(0).Str());
  }
  for (const String& t : tables)
    if (t != kImageTables && std::none_of(adopted.begin(), adopted.end(), [&](const auto& m) { return m->Name == t; }))
      FInner->Execute(u"DROP TABLE main." + FInner->QuoteName(t));
  ApplyDelta(adopted);
  for (auto& m : adopted) {
    String columns;
    for (const TLocalField& f : m->Table.Fields) columns += (columns.empty() ? u"" : u", ") + FInner->QuoteName(f.Name);
    FInner->Execute(u"CREATE TEMP TABLE " + FInner->QuoteName(u"orv_old_" + m->Name) + u" (" + columns + u")");
    CreateTriggers(*m, m->Table.Fields);
    IndexMirror(*m, m->Table);
    ReadyWrites(*m);
    auto floor = FInner->Prepare(u"INSERT OR REPLACE INTO orv_floor (tbl, next, pending) VALUES (?, ?, 0)");
    floor->Bind(1, TDataValue(m->Name));
    floor->Bind(2, TDataValue(m->NextRow));
    floor->Step();
    const String key = UpperCase(m->Name);
    FMirrors.emplace(key, std::move(m));
  }
  if (FMirrors.empty()) CloseRecords();
}

// Reads the records file of the image where its records have the sum its
// head gives them; answers the sum of the image written with them. Like the
// image, the file is only ever replaced by a rename, never written in place
// by the engine; it is read whole into the connection's memory rather than
// mapped, so that another process that cuts it short cannot take the
// connection down, and only a regular file is read (opening a FIFO would
// wait for a writer for ever).
bool TLocalConnection::OpenRecords(std::uint64_t& imageSum) {
  CloseRecords();
  const int fd = ::open(RecordsFileOf(FImage).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(kRecordsHead);
  if (read) {
    const auto size = static_cast<std::size_t>(st.st_size);
    FRecordsBytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = ::pread(fd, FRecordsBytes.data() + got, size - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    read = got == size;
  }
  ::close(fd);
  const std::string_view bytes(FRecordsBytes.data(), FRecordsBytes.size());
  std::uint64_t kept = 0;
  if (read) std::memcpy(&kept, bytes.data() + 24, sizeof kept);
  if (!read || std::memcmp(bytes.data(), kRecordsMagic, sizeof kRecordsMagic) != 0 ||
      kept != BytesSum(bytes.substr(kRecordsHead))) {
    CloseRecords();
    return false;
  }
  FRecordsMap = bytes;
  std::memcpy(&FRecordsToken, bytes.data() + 8, sizeof FRecordsToken);
  std::memcpy(&imageSum, bytes.data() + 16, sizeof imageSum);
  return true;
}

void TLocalConnection::CloseRecords() {
  decltype(FRecordsBytes)().swap(FRecordsBytes);
  FRecordsMap = std::string_view();
}

// A mirror's entries in the records file read: where they start, and how many.
std::pair<const char*, std::uint64_t> TLocalConnection::RecordsSection(const TMirror& m) const {
  std::size_t first = 0;
  std::uint64_t count = 0;
  if (!FindImageRecords(FRecordsMap, kRecordsHead, StringToUtf8(m.Name), kRecordSize, first, count))
    RaiseEngineError(EngineErrorNotADatabase, Utf8ToString(RecordsFileOf(FImage)));
  return {FRecordsMap.data() + first, count};
}

// A mirror's records, where they are still in the records file of the image.
void TLocalConnection::NeedRecords(TMirror& m) {
  if (!m.RecordsInImage) return;
  const auto [first, count] = RecordsSection(m);
  m.Records.clear();
  m.Records.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const TOldRecord entry{first + i * kRecordSize};
    m.Records.insert_or_assign(entry.Rid(), entry.Ref());
  }
  for (const auto& [rid, ref] : m.Overrides) {
    if (ref.RecNo == 0)
      m.Records.erase(rid);
    else
      m.Records.insert_or_assign(rid, ref);
  }
  m.Overrides.clear();
  m.RecordsInImage = false;
}

// The record a row was last written to or read from, or null where no
// record of the file stands for it. A table whose records are still in the
// image's records file is looked up there, by its row, so that a write of
// a few records does not first put a million into Records. `held` holds the
// answer then. A row found nowhere there is looked for in Records made
// whole, so that a records file not in the order of its rows costs time,
// never a record.
const TLocalConnection::TRecordRef* TLocalConnection::KnownRecord(TMirror& m, Int64 rid, TRecordRef& held) {
  if (m.RecordsInImage) {
    if (const TRecordRef* changed = m.Overrides.find(rid)) {
      if (changed->RecNo == 0) return nullptr;
      held = *changed;
      return &held;
    }
    const auto [first, count] = RecordsSection(m);
    std::uint64_t low = 0, high = count;
    while (low < high) {
      const std::uint64_t mid = low + (high - low) / 2;
      const TOldRecord entry{first + mid * kRecordSize};
      if (entry.Rid() == rid) {
        held = entry.Ref();
        return &held;
      }
      if (entry.Rid() < rid)
        low = mid + 1;
      else
        high = mid;
    }
    NeedRecords(m);
  }
  return m.Records.find(rid);
}

// A row's record as a write left it (0: the record went).
void TLocalConnection::WroteRecord(TMirror& m, Int64 rid, const TRecordRef& ref) {
  if (m.RecordsInImage)
    m.Overrides.insert_or_assign(rid, ref);
  else if (ref.RecNo == 0)
    m.Records.erase(rid);
  else
    m.Records.insert_or_assign(rid, ref);
}

// Writes the mirror image once a table of many records was read, as soon
// as no change, read scope or statement is under way; a failure keeps the
// image there was.
void TLocalConnection::SaveImage() {
  if (!FImagePending || FImage.empty() || FInTransaction || FReads || FRunning != 0) return;
  FImagePending = false;
  std::vector<TMirror*> kept;
  for (auto& [key, m] : FMirrors)
    if (m->Table.Format == TLocalFormat::Dbf && !m->Stamp.Racy) kept.push_back(m.get());
  // An image that holds a table no more taken from it is written anew, of no table where none is kept.
  if ((kept.empty() && !FImageStale) || (!FImageStale && SaveDelta(kept))) return;
  const std::string suffix = ".new" + std::to_string(::getpid());
  const std::string image = FImage + suffix, records = RecordsFileOf(FImage) + suffix;
  std::error_code ec;
  try {
    for (auto& [key, m] : FMirrors) NeedRecords(*m);
    const Int64 token = (NowNanoseconds() ^ (static_cast<Int64>(::getpid()) << 40)) & std::numeric_limits<Int64>::max();
    std::size_t total = kRecordsHead;
    for (TMirror* m : kept) total += sizeof(std::uint32_t) + m->Name.size() * 3 + sizeof(std::uint64_t) + m->Records.size() * kRecordSize;
    std::string bytes;
    bytes.reserve(total);
    bytes.assign(kRecordsHead, '\0');
    std::memcpy(bytes.data(), kRecordsMagic, sizeof kRecordsMagic);
    std::memcpy(bytes.data() + 8, &token, sizeof token);
    for (TMirror* m : kept) {
      const std::string name = StringToUtf8(m->Name);
      const std::uint32_t length = static_cast<std::uint32_t>(name.size());
      const std::uint64_t count = m->Records.size();
      bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
      bytes += name;
      bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
      // The entries, then put in the order of their rows where they stand.
      const std::size_t first = bytes.size();
      bytes.resize(first + m->Records.size() * kRecordSize);
      char* entry = bytes.data() + first;
      for (const auto& [rid, ref] : m->Records) {
        std::memcpy(entry, &rid, 8);
        std::memcpy(entry + 8, &ref.RecNo, 4);
        std::memcpy(entry + 16, &ref.Hash, 8);
        std::memcpy(entry + 24, &ref.Raw, 8);
        entry += kRecordSize;
      }
      struct TEntry {
        char Bytes[kRecordSize];
      };
      auto* entries = reinterpret_cast<TEntry*>(bytes.data() + first);
      std::sort(entries, entries + m->Records.size(), [](const TEntry& a, const TEntry& b) {
        Int64 x, y;
        std::memcpy(&x, a.Bytes, 8);
        std::memcpy(&y, b.Bytes, 8);
        return x < y;
      });
    }
    FInner->Execute(u"DELETE FROM main." + ImageTablesTable());
    auto tables = FInner->Prepare(u"INSERT INTO main." + ImageTablesTable() +
                                  u" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (TMirror* m : kept) {
      const TFileStamp& st = m->Stamp;
      const TDataValue values[] = {TDataValue(m->Name), TDataValue(Utf8ToString(m->Path)), TDataValue(Utf8ToString(m->Memo)),
                                   TDataValue(static_cast<Int64>(st.Size)), TDataValue(st.Modified),
                                   TDataValue(static_cast<Int64>(st.Inode)), TDataValue(static_cast<Int64>(st.MemoSize)),
                                   TDataValue(st.MemoModified), TDataValue(static_cast<Int64>(st.MemoInode)),
                                   TDataValue(st.Changed), TDataValue(st.MemoChanged),
                                   TDataValue(FieldsSignature(m->Table)), TDataValue(m->NextRow),
                                   TDataValue(static_cast<Int64>(AnsiCodePage())), TDataValue(kImageVersion),
                                   TDataValue(token)};
      tables->Reset();
      for (std::size_t i = 0; i < std::size(values); ++i) tables->Bind(static_cast<int>(i) + 1, values[i]);
      tables->Step();
    }
    tables.reset();
    fs::create_directories(fs::path(FImage).parent_path(), ec);
    fs::remove(image, ec);
    if (!SaveSqliteImage(*FInner, image)) {
      fs::remove(image, ec);
      auto vacuum = FInner->Prepare(u"VACUUM main INTO ?");
      vacuum->Bind(1, TDataValue(Utf8ToString(image)));
      vacuum->Step();
      vacuum.reset();
    }
    // The sums of the image as it is on the disk, and of the records.
    std::uint64_t imageSum = 0;
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    const bool summed = fd >= 0 && FileSum(fd, 0, imageSum);
    if (fd >= 0) ::close(fd);
    if (!summed) RaiseEngineError(EngineErrorReadOnly, Utf8ToString(image));
    const std::uint64_t recordsSum = BytesSum(std::string_view(bytes).substr(kRecordsHead));
    std::memcpy(bytes.data() + 16, &imageSum, sizeof imageSum);
    std::memcpy(bytes.data() + 24, &recordsSum, sizeof recordsSum);
    {
      std::ofstream out(records, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!out.flush()) RaiseEngineError(EngineErrorReadOnly, Utf8ToString(records));
    }
    // The records first: an image is taken only with the records written with it (their head holds its sum).
    fs::rename(records, RecordsFileOf(FImage), ec);
    if (!ec) fs::rename(image, FImage, ec);
    if (!ec) {
      // The image holds the kept tables as they are now: a delta of it follows.
      fs::remove(DeltaFileOf(FImage), ec);
      FImageToken = token;
      FImageStale = false;
      for (auto& [key, m] : FMirrors) {
        m->FromImage = std::find(kept.begin(), kept.end(), m.get()) != kept.end();
        m->Touched.clear();
      }
    }
  } catch (const Exception&) {
  }
  fs::remove(image, ec);
  fs::remove(records, ec);
  try {
    FInner->Execute(u"DELETE FROM main." + ImageTablesTable());
  } catch (const Exception&) {
  }
}

}  // namespace dblocal

bool FindImageRecords(std::string_view file, std::size_t from, std::string_view name, std::size_t entrySize,
                      std::size_t& first, std::uint64_t& count) {
  std::size_t at = from;
  const auto take = [&](void* into, std::uint64_t size) {
    if (file.size() < at || file.size() - at < size) return false;
    if (into) std::memcpy(into, file.data() + at, static_cast<std::size_t>(size));
    at += static_cast<std::size_t>(size);
    return true;
  };
  for (;;) {
    std::uint32_t length = 0;
    if (!take(&length, sizeof length)) return false;
    const std::size_t named = at;
    if (!take(nullptr, length) || !take(&count, sizeof count) || count > file.size() / entrySize) return false;
    first = at;
    if (!take(nullptr, count * entrySize)) return false;
    if (file.substr(named, length) == name) return true;
  }
}
