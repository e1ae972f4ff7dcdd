// A server's forward walk reads the two blocks after the one it goes through
// on threads of their own: the driver reads a block's result whole before
// its first row is answered, so a walk that asks for each block only when it
// needs it waits for the server and the driver once a block, doing nothing;
// and with two readers the server sends one block while the other reader's
// driver decodes the block before it. The second block goes on from the
// first one's last row, which a statement of one row (at the block's last
// place) asks the server for at once.
// Each reader has a connection of its own (a driver's connection serves one
// thread at a time), opened by the reader's thread at the first long walk.
// What it read is taken only where the walk asks for the very same
// statement and values (so a block that went on from another row than the
// one the walk read last is not), its connection wrote nothing meanwhile
// and no transaction is open (a second connection does not see it);
// anything else, a failure of a reader too, and the walk reads the block as
// before, on its own connection, which so also reports a lost server as such.
#include <system_error>

#include "platform/data/DBEngineCursorInternal.h"

using namespace dbengine_cursor;  // NOLINT: the cursor's own helpers

TEngineCursor::TBlockReader::~TBlockReader() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStop = true;
  }
  FChanged.notify_all();
  FThread.join();
}

void TEngineCursor::TBlockReader::Start(TJob job) {
  Wait();
  // One thread for the reader's life: a thread's memory arena stays warm
  // for the rows it reads.
  if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
  FJob = std::move(job);
  FStarted = true;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FReading = true;
  }
  FChanged.notify_all();
}

TEngineCursor::TBlockReader::TJob& TEngineCursor::TBlockReader::Wait() {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return !FReading; });
  return FJob;
}

void TEngineCursor::TBlockReader::Forget() {
  Wait();
  FJob = TJob();
  FStarted = false;
}

void TEngineCursor::TBlockReader::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FChanged.wait(lock, [this] { return FReading || FStop; });
    if (FStop) return;
    lock.unlock();
    Read();
    lock.lock();
    FReading = false;
    FChanged.notify_all();
  }
}

void TEngineCursor::TBlockReader::Read() {
  TJob& job = FJob;
  try {
    if (!FConnection) FConnection = FOwner.OpenReadAhead();
    if (!FConnection) {
      job.Failed = true;
      return;
    }
    if (!job.LastSql.empty() && !GoOnFromLast(job)) {
      job.Missed = true;
      return;
    }
    TEngineStatement& statement = Prepared(job.Sql);
    statement.Reset();
    for (std::size_t i = 0; i < job.Binds.size(); ++i) statement.Bind(static_cast<int>(i) + 1, job.Binds[i]);
    try {
      while (statement.Step()) {
        auto& [key, row] = job.Rows.emplace_back();
        ReadFieldRowInto(statement, 0, job.Types, job.Spare, row);
        const TDataValue& k = row[static_cast<std::size_t>(job.KeySlot)];
        key = k.IsInt() ? k.Int() : KeyValue(statement.Column(job.KeySlot));
        if (!job.PartColumns.empty()) {
          std::vector<TDataValue>& parts = job.Parts.emplace_back();
          for (const int column : job.PartColumns) parts.push_back(statement.Column(column));
        }
      }
    } catch (...) {
      statement.Reset();
      throw;
    }
    statement.Reset();
  } catch (...) {
    // The walk reads the block itself, and meets the failure there if it is one.
    job.Failed = true;
    FStatements.clear();
    FConnection.reset();
  }
}

TEngineStatement& TEngineCursor::TBlockReader::Prepared(const String& sql) {
  auto cached = FStatements.find(sql);
  if (cached == FStatements.end()) {
    // A walk reads its blocks by two statements; a few walks' are kept.
    if (FStatements.size() >= 8) FStatements.clear();
    cached = FStatements.emplace(sql, FConnection->Prepare(sql)).first;
  }
  return *cached->second;
}

bool TEngineCursor::TBlockReader::GoOnFromLast(TJob& job) {
  TEngineStatement& last = Prepared(job.LastSql);
  last.Reset();
  for (std::size_t i = 0; i < job.LastBinds.size(); ++i) last.Bind(static_cast<int>(i) + 1, job.LastBinds[i]);
  bool found = false;
  try {
    found = last.Step();
    if (found) {
      const TDataValue key = last.Column(job.KeySlot);
      std::vector<TDataValue> parts;
      for (const int column : job.PartColumns) parts.push_back(last.Column(column));
      for (std::size_t i = 0; i < job.Binds.size(); ++i) {
        const int from = job.BindFrom[i];
        if (from == kFromKey)
          job.Binds[i] = TDataValue(KeyValue(key));
        else if (from != kAsGiven)
          job.Binds[i] = parts[static_cast<std::size_t>(from)];
      }
      // The statement was made for key parts that hold a value.
      found = std::none_of(parts.begin(), parts.end(), [](const TDataValue& v) { return v.IsNull(); });
    }
  } catch (...) {
    last.Reset();
    throw;
  }
  last.Reset();
  return found;
}

bool TEngineCursor::ForwardBlockStatement(const std::vector<TDataValue>& parts, Int64 key, int limit, String& where,
                                          String& sql, std::vector<TDataValue>& binds) {
  // A file's walk costs no round trip; a key of several values needs the
  // cursor's own tuple numbers.
  if (!FConnection || FConnection->OrdersLikeEngine() || TupleKeyed() || KeySlot() < 0) return false;
  bool nullsAfter = false;
  where = BlockCondition(&parts, key, true, false, FOrder.size() + 1, true, binds, nullsAfter);
  if (nullsAfter) return false;
  sql = BlockSql(where, true, limit, 0);
  return true;
}

namespace {
// Stand-ins of a row's key parts (noncharacters) and key in a statement made before the row is known.
constexpr Char kStandInMark = 0xFDD0;
constexpr Int64 kStandInKey = INT64_MIN + 0x5EED;
}  // namespace

void TEngineCursor::StartReadAhead() {
  const int limit = std::max(FBlockRows, kFirstBlockRows);
  if (!FReadsAhead || limit < kServerBlockRows || FKeys.empty() || FConnection->InTransaction()) return;
  while (FReadingAhead.size() < FBlockReaders.size()) {
    TBlockReader::TJob job;
    // The statement of the block after the stretch's last row.
    String nextWhere, nextSql;
    std::vector<TDataValue> nextBinds;
    if (!ForwardBlockStatement(StoredKeyPartsOf(FKeys.back()), FKeys.back(), limit, nextWhere, nextSql, nextBinds))
      return;
    if (FReadingAhead.empty()) {
      job.Sql = std::move(nextSql);
      job.Binds = std::move(nextBinds);
    } else {
      // The block after that one goes on from its last row, which its
      // reader asks the server for first: the statement is made here for
      // stand-ins of the row's key and key parts, which the reader puts
      // the row's values in place of.
      job.LastSql = BlockSql(nextWhere, true, 1, limit - 1);
      job.LastBinds = std::move(nextBinds);
      std::vector<TDataValue> standIns;
      for (std::size_t i = 0; i < FOrder.size(); ++i)
        standIns.emplace_back(String{kStandInMark, static_cast<Char>(kStandInMark + 1 + i)});
      String where;
      if (!ForwardBlockStatement(standIns, kStandInKey, limit, where, job.Sql, job.Binds)) return;
      for (const TDataValue& bind : job.Binds) {
        const auto part = std::find(standIns.begin(), standIns.end(), bind);
        job.BindFrom.push_back(part != standIns.end()               ? static_cast<int>(part - standIns.begin())
                               : bind.IsInt() && bind.Int() == kStandInKey ? TBlockReader::kFromKey
                                                                         : TBlockReader::kAsGiven);
      }
    }
    TBlockReader* reader = nullptr;
    for (auto& r : FBlockReaders) {
      if (!r) r = std::make_unique<TBlockReader>(*FConnection);
      if (std::find(FReadingAhead.begin(), FReadingAhead.end(), r.get()) == FReadingAhead.end()) {
        reader = r.get();
        break;
      }
    }
    job.Writes = FConnection->OwnWrites();
    job.Types = FTypes;
    job.KeySlot = KeySlot();
    if (NotesStoredKeys())
      for (const TEngineKeyPart& part : FOrder) job.PartColumns.push_back(part.Slot);
    // The rows the walk gave back lend their memory to the block.
    const std::size_t spare = std::min(FSpareRows.size(), static_cast<std::size_t>(limit));
    job.Spare.assign(std::make_move_iterator(FSpareRows.end() - static_cast<std::ptrdiff_t>(spare)),
                     std::make_move_iterator(FSpareRows.end()));
    FSpareRows.resize(FSpareRows.size() - spare);
    job.Rows.reserve(static_cast<std::size_t>(limit));
    try {
      reader->Start(std::move(job));
    } catch (const std::system_error&) {
      // No thread to be had: the walk reads its blocks itself.
      FReadsAhead = false;
      return;
    }
    FReadingAhead.push_back(reader);
  }
}

bool TEngineCursor::TakeReadAhead(const std::vector<TDataValue>& parts, Int64 key, int limit,
                                  std::vector<std::pair<Int64, TRow>>& block) {
  if (FReadingAhead.empty()) return false;
  TBlockReader* reader = FReadingAhead.front();
  TBlockReader::TJob& job = reader->Wait();
  String where, sql;
  std::vector<TDataValue> binds;
  const bool same = !job.Failed && !job.Missed && job.Writes == FConnection->OwnWrites() && !FConnection->InTransaction() &&
                    ForwardBlockStatement(parts, key, limit, where, sql, binds) && sql == job.Sql &&
                    binds == job.Binds;
  if (job.Failed) FReadsAhead = false;
  if (!same) {
    DropReadAhead();
    return false;
  }
  for (std::size_t i = 0; i < job.Parts.size() && i < job.Rows.size(); ++i)
    NoteStoredKey(job.Rows[i].first, std::move(job.Parts[i]));
  for (TRow& row : job.Spare)
    if (FSpareRows.size() < static_cast<std::size_t>(kSpareRows)) FSpareRows.push_back(std::move(row));
  block = std::move(job.Rows);
  reader->Forget();
  FReadingAhead.pop_front();
  return true;
}

void TEngineCursor::DropReadAhead() {
  for (TBlockReader* reader : FReadingAhead) reader->Forget();
  FReadingAhead.clear();
}

void TEngineCursor::EndReadAhead() {
  DropReadAhead();
  for (auto& reader : FBlockReaders) reader.reset();
}
