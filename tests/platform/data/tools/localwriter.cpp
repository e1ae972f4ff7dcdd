// Writes a local table through the engine, for the tests that kill a
// writer: another process of ours, killed amid its writes.
//
//   orv_localwriter post DIR TABLE         edits the records in turn for ever: N the step, MEMO its text
//   orv_localwriter pack DIR TABLE         appends two records, deletes one and packs, for ever
//   orv_localwriter die DIR TABLE post|pack  one step of either, killed between its files' replacements
//   orv_localwriter query DIR SQL          prints the rows of a query, their fields joined by "|"
//   orv_localwriter sql DIR SQL [STAGE N]  runs a statement, printing "stage S" at each stage of a
//                                          journaled write or its undoing (DBLocalJournal.h), and
//                                          is killed at the Nth stage STAGE where one is given
//   orv_localwriter tryedit DIR TABLE      prints "records K" and the first record's memo, then sets
//                                          its N to -1: prints "posted" or the message that refused it
//
// The table has the fields ID, N and MEMO; a record's memo is LocalWriterMemoText(ID, N)
// (LocalWriterMemo.h). A line "step K" is written after each step.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iostream>
#include <string>

#include "platform/data/DBLocalFiles.h"
#include "platform/data/DBLocalJournal.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"
#include "tests/platform/data/tools/LocalWriterMemo.h"

namespace {

void Step(TDatabase& db, TTable& t, const String& table, bool pack, long long k, long long& nextId) {
  if (!pack) {
    const long long count = t.GetRecordCount();
    t.First();
    t.MoveBy(static_cast<int>(k % count));
    const long long id = t.FieldByName(u"ID")->GetAsInteger();
    t.Edit();
    t.FieldByName(u"N")->SetAsInteger(static_cast<int>(k));
    t.FieldByName(u"MEMO")->SetAsString(Utf8ToString(LocalWriterMemoText(id, k)));
    t.Post();
    return;
  }
  for (int i = 0; i < 2; ++i) {
    t.Append();
    t.FieldByName(u"ID")->SetAsInteger(static_cast<int>(nextId));
    t.FieldByName(u"N")->SetAsInteger(static_cast<int>(k));
    t.FieldByName(u"MEMO")->SetAsString(Utf8ToString(LocalWriterMemoText(nextId, k)));
    t.Post();
    ++nextId;
  }
  t.First();
  t.Delete();
  t.Close();
  db.Connection()->Pack(table);
  t.Open();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: orv_localwriter post|pack|tryedit|die DIR TABLE [post|pack] | query DIR SQL\n");
    return 2;
  }
  const std::string command = argv[1];
  StartUnits();
  try {
    TDatabase db(nullptr);
    db.SetDatabaseName(u"LOCALWRITER");
    db.SetDriverName(u"STANDARD");
    db.Params()->Add(u"PATH=" + Utf8ToString(argv[2]));
    if (command == "sql") {
      const std::string killAt = argc > 5 ? argv[4] : "";
      const long kills = argc > 5 ? std::atol(argv[5]) : 0;
      long seen = 0;
      SetDbfJournalHook([&](const char* stage) {
        std::cout << "stage " << stage << std::endl;
        if (stage == killAt && ++seen == kills) std::raise(SIGKILL);
      });
      db.Open();
      TQuery q(nullptr);
      q.SetDatabaseName(u"LOCALWRITER");
      q.SQL()->SetText(Utf8ToString(argv[3]));
      q.ExecSQL();
      std::cout << "done" << std::endl;
      return 0;
    }
    db.Open();
    if (command == "query") {
      TQuery q(nullptr);
      q.SetDatabaseName(u"LOCALWRITER");
      q.SQL()->SetText(Utf8ToString(argv[3]));
      q.Open();
      for (; !q.GetEOF(); q.Next()) {
        std::string line;
        for (int i = 0; i < q.FieldCount(); ++i) line += (i ? "|" : "") + StringToUtf8(q.Fields()[i]->GetAsString());
        std::cout << line << "\n";
      }
      return 0;
    }
    const String table = Utf8ToString(argv[3]);
    TTable t(nullptr);
    t.SetDatabaseName(u"LOCALWRITER");
    t.SetTableName(table);
    t.Open();
    if (command == "tryedit") {
      t.First();
      std::cout << "records " << t.GetRecordCount() << "\n" << StringToUtf8(t.FieldByName(u"MEMO")->GetAsString()) << "\n";
      try {
        t.Edit();
        t.FieldByName(u"N")->SetAsInteger(-1);
        t.Post();
        std::cout << "posted" << std::endl;
      } catch (const Exception& e) {
        std::cout << StringToUtf8(e.Message()) << std::endl;
      }
      return 0;
    }
    long long nextId = 0;
    for (t.First(); !t.GetEOF(); t.Next()) nextId = std::max<long long>(nextId, t.FieldByName(u"ID")->GetAsInteger() + 1);
    if (command == "die") {
      SetTableReplaceHook([] { std::raise(SIGKILL); });
      Step(db, t, table, std::string(argc > 4 ? argv[4] : "post") == "pack", 1, nextId);
      return 3;  // not reached: killed between the replacements
    }
    for (long long k = 1;; ++k) {
      Step(db, t, table, command == "pack", k, nextId);
      std::cout << "step " << k << std::endl;
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", StringToUtf8(e.Message()).c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (...) {
    std::fprintf(stderr, "failed\n");
    return 1;
  }
}
