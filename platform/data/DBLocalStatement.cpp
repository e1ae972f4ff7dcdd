// A statement of the local database, and the connection's part in its run:
// the files read again before it, its savepoint, its write at its end; and
// the engine's own statements on the mirror.
#include <utility>

#include "platform/data/DBLocalConnection.h"

namespace dblocal {

bool TLocalStatement::Step() {
  if (!FRunning) {
    // A statement reads and writes the files as they are now.
    FSavepoint = FOwner->StatementStarts(FWrites);
    FRunning = true;
  }
  bool row = false;
  try {
    row = FInner->Step();
    // A write reaches the files as it ends; what they refuse, the mirror does not keep.
    if (!row && FWrites) FOwner->StatementWrote();
  } catch (...) {
    Finished(true);
    throw;
  }
  if (!row) Finished();
  return row;
}

TLocalStatement::~TLocalStatement() {
  Finished();
  FOwner->Recycle(std::move(FSql), std::move(FInner));
}

void TLocalStatement::Finished(bool failed) {
  if (!FRunning) return;
  FRunning = false;
  FOwner->StatementEnds(FSavepoint, failed);
  FSavepoint = false;
}

// Before a statement's first step: the files another program changed are
// read again, unless a transaction or a read scope holds the mirror (each
// read them as it began) or another statement is amid its rows. A
// statement that writes outside a transaction runs in a savepoint of the
// mirror: answers whether it does (see StatementWrote).
bool TLocalConnection::StatementStarts(bool writes) {
  // A write amid a read scope (a query that writes, run as a table opens)
  // ends the scope first: it runs in a savepoint of its own, and what the
  // files refuse, the mirror does not keep.
  if (writes && FReads && !FInTransaction && FRunning == 0) EndReads();
  if (!FInTransaction && !FReads && FRunning == 0) RefreshChanged();
  const bool own = writes && !FInTransaction && !FReads;
  if (own) Run(u"SAVEPOINT orv_statement", &FSavepointAt);
  ++FRunning;
  return own;
}

// A statement ended: `taken`, its savepoint (where it has one) is taken
// back, else kept. Raises nothing: it ends a failed or let-go statement too.
void TLocalConnection::StatementEnds(bool savepoint, bool taken) noexcept {
  --FRunning;
  try {
    if (savepoint) {
      if (taken) {
        Run(u"ROLLBACK TO orv_statement", &FRollbackToAt);
        FLogEmptyAt = -1;
      }
      Run(u"RELEASE orv_statement", &FReleaseAt);
    }
    SaveImage();
  } catch (...) {
  }
}

// A statement its caller let go is kept, reset, for the next that asks
// for the same: a form's post prepares the same statements each time.
void TLocalConnection::Recycle(String sql, std::unique_ptr<TEngineStatement> inner) {
  constexpr std::size_t kSpare = 16;
  if (!inner) return;
  inner->Reset();
  FSpare.emplace(FSpare.begin(), std::move(sql), std::move(inner));
  if (FSpare.size() > kSpare) FSpare.pop_back();
}

// After a write that ended outside a transaction, within its savepoint:
// a change the files refused is taken back from the mirror with it.
void TLocalConnection::StatementWrote() {
  if (FInTransaction || FReads) return;
  Flush();
}

// The engine's own statements on the mirror, prepared once (a write runs
// them for each change) and reset after each run, so that none holds a
// table a reload drops. A reload of other fields or a rollback lets them go.
TEngineStatement& TLocalConnection::Statement(const String& sql) {
  auto it = FStatements.find(sql);
  if (it == FStatements.end()) it = FStatements.emplace(sql, FInner->Prepare(sql)).first;
  it->second->Reset();
  return *it->second;
}

// The same, where `ref` keeps it found for the next time (an edit runs
// these for every change, and the search hashes the whole text).
TEngineStatement& TLocalConnection::Statement(const String& sql, TStatementRef& ref) {
  if (ref.At && ref.Epoch == FStatementsEpoch) {
    ref.At->Reset();
    return *ref.At;
  }
  TEngineStatement& s = Statement(sql);
  ref = {&s, FStatementsEpoch};
  return s;
}

void TLocalConnection::Run(const String& sql, TStatementRef* ref) {
  TEngineStatement& s = ref ? Statement(sql, *ref) : Statement(sql);
  while (s.Step()) {
  }
  s.Reset();
}

// The engine's own statements go (a table made anew, a rollback).
void TLocalConnection::ForgetStatements() {
  FStatements.clear();
  ++FStatementsEpoch;
}

}  // namespace dblocal
