// The undo journal of a dBASE statement written in place: what its files
// held before it, kept on the disk beside the table (a hidden file) while
// the statement writes more than one record, so that a statement that
// stops (a full disk, a killed process) is undone, now or at the next open.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/RtlString.h"

// What a statement's writes replace: the files' lengths before it (bytes
// past them are cut off again) and as it leaves them, and the bytes it
// writes over, with those it writes there.
struct TDbfUndo {
  std::uint64_t TableSize = 0, TableEnd = 0;
  // The memo file, beside the table; empty where the statement writes none.
  std::string MemoName;
  std::uint64_t MemoSize = 0, MemoEnd = 0;
  struct TRange {
    bool Memo = false;
    std::uint64_t Offset = 0;
    std::string Old;
    // Empty where the statement writes more than one thing there (the room
    // a record it appends takes): such bytes are not checked.
    std::string New;
  };
  std::vector<TRange> Ranges;
};

// The journal on the disk while its statement writes. It holds a lock on
// its own file for as long as its writer lives, so that a reader tells a
// statement under way from one whose process died.
class TDbfJournal {
 public:
  // Writes the journal beside `table`, whole and flushed to the disk, before
  // the statement's first write. Raises EngineErrorReadOnly
  // "<name>: Schreibfehler (...)" where the disk refuses, and leaves nothing.
  TDbfJournal(const std::string& table, const TDbfUndo& undo, const String& name);
  ~TDbfJournal();
  TDbfJournal(const TDbfJournal&) = delete;
  TDbfJournal& operator=(const TDbfJournal&) = delete;
  // The statement is whole on the disk (or undone): the journal goes.
  void Remove();

 private:
  std::string FPath;
  int FFd = -1;
};

// A journal's bytes, and what they tell; false for bytes that are no whole
// journal (cut short, damaged, or telling of bytes beyond the files' lengths).
std::string DbfJournalBytes(const TDbfUndo& undo);
bool ParseDbfJournal(std::string_view bytes, TDbfUndo& undo);

// Puts the bytes a statement wrote over back and cuts its files to their
// lengths before, then flushes them. False where the disk refused a write.
bool UndoDbfStatement(const TDbfUndo& undo, int tableFd, int memoFd);

// The journal's name: a hidden file beside the table.
std::string DbfJournalOf(const std::string& table);
bool DbfJournalLeft(const std::string& table);
// Undoes the statement a journal left beside the table tells of, where its
// process died amid its writes, and removes the journal; answers whether
// the table's files changed. To be called under the table's exclusive lock;
// `tableFd`, where given, is the table's file open for writing.
// A journal is put back only where the files show nothing but that
// statement's writes: both are no shorter than before it and no longer than
// it left them, and every byte it wrote over holds what it held before or
// what the statement wrote there. Otherwise another program wrote the table
// after the statement stopped, and the files are as that program left them:
// the journal goes unused. A journal cut short (its process died while
// writing it, before any write of the table's) goes as well.
// Where the table cannot be written (a reader without the right to), a
// journal to put back raises EngineErrorReadOnly: the table is not read half
// changed.
bool RecoverDbfJournal(const std::string& table, int tableFd = -1);

// The tests': called at each stage of a journaled write ("journal" once the
// journal is on the disk, "write" after each piece of the files written,
// "synced" before the journal goes) and of a recovery ("undo" after each
// piece put back).
void SetDbfJournalHook(std::function<void(const char* stage)> hook);
void DbfJournalStage(const char* stage);
