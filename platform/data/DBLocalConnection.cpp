// A local database: a directory of dBASE and Paradox tables. Each table a
// statement names is read into an in-memory SQLite database, where the
// engine's cursor, queries and filters work on it as on any file; every
// change the mirror takes is logged by triggers and written to the table's
// file before the change commits (dBASE records in place, a Paradox table
// as a whole new file), so that a change the file refused is not kept.
// While a file is read whole or written, it holds an advisory lock (shared
// for reading, exclusive for writing), as other programs that share these
// files take one; another program's conflicting lock refuses the work.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"

namespace {

namespace fs = std::filesystem;

struct TFileStamp {
  std::uintmax_t Size = 0;
  std::int64_t Modified = 0;
  bool operator==(const TFileStamp&) const = default;
};

TFileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<std::uintmax_t>(st.st_size), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

bool IsAsciiWordChar(Char c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

bool StartsWithWord(const String& sql, const char16_t* word) {
  std::size_t i = 0;
  while (i < sql.size() && (sql[i] == u' ' || sql[i] == u'\t' || sql[i] == u'\r' || sql[i] == u'\n' || sql[i] == u'(')) ++i;
  const String w(word);
  return sql.size() >= i + w.size() && SameText(sql.substr(i, w.size()), w) &&
         (sql.size() == i + w.size() || !(IsAsciiWordChar(sql[i + w.size()])));
}

// An advisory lock on a whole table file. It belongs to its own open file,
// so that the reader's and writer's opening and closing the file does not
// give it up before the work is done.
class TFileLock {
 public:
  TFileLock(const std::string& path, bool write) {
    FFd = ::open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    // A file that is not there or not writable: the work itself says so.
    if (FFd < 0) return;
    struct flock lock {};
    lock.l_type = write ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    int rc = ::fcntl(FFd, F_OFD_SETLK, &lock);
    if (rc != 0 && errno == EINVAL) rc = ::fcntl(FFd, F_SETLK, &lock);
    if (rc == 0) return;
    const int error = errno;
    ::close(FFd);
    FFd = -1;
    if (error == EACCES || error == EAGAIN)
      RaiseEngineError(EngineErrorLocked, Utf8ToString(path) + (write ? u" (nichts gespeichert)" : u" (nicht gelesen)"));
    // A file system that keeps no locks does not stop the work.
  }
  ~TFileLock() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  int FFd = -1;
};

class TLocalConnection;

// A statement of the mirror; a write outside a transaction reaches the file as it ends.
class TLocalStatement : public TEngineStatement {
 public:
  TLocalStatement(std::unique_ptr<TEngineStatement> inner, TLocalConnection* owner, bool writes)
      : FInner(std::move(inner)), FOwner(owner), FWrites(writes) {}
  void Bind(int index, const TDataValue& value) override { FInner->Bind(index, value); }
  bool Step() override;
  void Reset() override { FInner->Reset(); }
  int ColumnCount() const override { return FInner->ColumnCount(); }
  String ColumnName(int index) const override { return FInner->ColumnName(index); }
  String ColumnType(int index) const override { return FInner->ColumnType(index); }
  TDataValue Column(int index) const override { return FInner->Column(index); }
  void ColumnTo(int index, TDataValue& value) const override { FInner->ColumnTo(index, value); }
  String ColumnOrigin(int index) const override { return FInner->ColumnOrigin(index); }
  long long Changes() const override { return FInner->Changes(); }

 private:
  std::unique_ptr<TEngineStatement> FInner;
  TLocalConnection* FOwner;
  bool FWrites;
};

class TLocalConnection : public TEngineConnection {
 public:
  struct TMirror {
    String Name;       // the table's name in the mirror: the file's name without extension
    std::string Path;  // the file
    TLocalTable Table;
    std::unordered_map<Int64, std::uint32_t> RecNo;  // mirror row -> dBASE record
    TFileStamp Stamp;
  };

  TLocalConnection(const String& directory, const String& kind) : FDir(StringToUtf8(directory)), FKind(UpperCase(kind)) {
    std::error_code ec;
    if (!fs::is_directory(FDir, ec)) RaiseEngineError(EngineErrorAliasNotFound, directory + u" (kein Verzeichnis)");
    FInner = OpenSqliteConnection(u":memory:", true);
    FInner->Execute(u"CREATE TEMP TABLE orv_changes (seq INTEGER PRIMARY KEY, tbl TEXT, op INTEGER, rid INTEGER)");
  }

  std::unique_ptr<TEngineStatement> Prepare(const String& sql) override {
    const bool writes = StartsWithWord(sql, u"INSERT") || StartsWithWord(sql, u"UPDATE") ||
                        StartsWithWord(sql, u"DELETE") || StartsWithWord(sql, u"REPLACE");
    for (const char16_t* word : {u"CREATE", u"DROP", u"ALTER"})
      if (StartsWithWord(sql, word))
        RaiseEngineError(EngineErrorNotSupported, u"Tabellen ändern in einer lokalen Datenbank: " + sql.substr(0, 40));
    const String text = MapQuotedNames(sql);
    // A table the statement names is read when the mirror does not know it yet.
    for (int attempt = 0;; ++attempt) {
      try {
        return std::make_unique<TLocalStatement>(FInner->Prepare(text), this, writes);
      } catch (const EDBEngineError& e) {
        const String message = e.Message();
        const std::size_t at = message.find(u"no such table: ");
        if (e.ErrorCode() != EngineErrorTableNotFound || at == String::npos || attempt > 32) throw;
        String name = message.substr(at + 15);
        if (const std::size_t dot = name.find(u"main."); dot == 0) name = name.substr(5);
        if (!Ensure(name)) throw;
      }
    }
  }
  void Begin() override {
    RefreshChanged();
    FInner->Begin();
    FInTransaction = true;
  }
  void Commit() override {
    try {
      Flush();
    } catch (...) {
      FInTransaction = false;
      FInner->Rollback();
      throw;
    }
    FInTransaction = false;
    FInner->Commit();
  }
  void Rollback() override {
    FInTransaction = false;
    FInner->Rollback();
    // A table first read within the transaction went with it: it is read again when next named.
    for (auto it = FMirrors.begin(); it != FMirrors.end();)
      it = FInner->TableExists(it->second->Name) ? std::next(it) : FMirrors.erase(it);
  }
  bool BeginReads() override {
    if (FInTransaction) return false;
    RefreshChanged();
    FReads = FInner->BeginReads();
    return FReads;
  }
  void EndReads() override {
    if (!FReads) return;
    FReads = false;
    Flush();
    FInner->EndReads();
  }
  bool TableExists(const String& table) override { return Ensure(table) != nullptr; }
  std::vector<String> TableNames() override {
    std::vector<String> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(FDir, ec)) {
      const String ext = LowerCase(Utf8ToString(entry.path().extension().string()));
      if ((ext == u".dbf" && FKind != u"PARADOX") || (ext == u".db" && FKind != u"DBASE"))
        names.push_back(Utf8ToString(entry.path().filename().string()));
    }
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return CompareText(a, b) < 0; });
    return names;
  }
  std::vector<TEngineColumn> Columns(const String& table) override {
    TMirror* m = Need(table);
    return FInner->Columns(m->Name);
  }
  std::vector<TEngineIndex> Indexes(const String& table) override { return FInner->Indexes(Need(table)->Name); }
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
  TDataValue ToStored(const TDataValue& value, TFieldType type) const override { return FInner->ToStored(value, type); }
  TDataValue ToStoredLike(const TDataValue& value, TFieldType type, const TDataValue& stored) const override {
    return FInner->ToStoredLike(value, type, stored);
  }
  TDataValue ToWritten(const TDataValue& value, TFieldType type, const TDataValue& stored) const override {
    return FInner->ToWritten(value, type, stored);
  }
  TDataValue StoredFormSample(const String& table, const String& column) override {
    TMirror* m = Ensure(table);
    return m ? FInner->StoredFormSample(m->Name, column) : TDataValue();
  }
  bool StoresDecimalExactly(const String& canonical) const override { return FInner->StoresDecimalExactly(canonical); }
  String FilterTermCondition(const TFilterRecordTerm& term, const String& column, TFieldType type,
                             std::vector<TDataValue>& binds) const override {
    return FInner->FilterTermCondition(term, column, type, binds);
  }
  bool IsSQLBased() const override { return false; }
  String DeclaredType(const TFieldDef& def) const override { return FInner->DeclaredType(def); }
  String AutoIncrementDeclaration() const override { return FInner->AutoIncrementDeclaration(); }
  Int64 ChangeStamp() override { return FInner->ChangeStamp(); }

  void Pack(const String& table) override {
    TMirror* m = Need(table);
    Flush();
    {
      TFileLock lock(m->Path, true);
      if (m->Table.Format == TLocalFormat::Dbf)
        PackDbfFile(Utf8ToString(m->Path));
      else
        WriteParadoxFile(Utf8ToString(m->Path), ReadBack(*m));
    }
    Load(*m);
  }

  // The Paradox checks of a table, and its field names.
  std::vector<TParadoxCheck> ValidityChecks(const String& table, std::vector<String>& fieldNames) {
    fieldNames.clear();
    TMirror* m = Ensure(table);
    if (!m || m->Table.Format != TLocalFormat::Paradox) return {};
    for (const TLocalField& f : m->Table.Fields) fieldNames.push_back(f.Name);
    fs::path val(m->Path);
    val.replace_extension(".VAL");
    std::error_code ec;
    if (!fs::exists(val, ec)) {
      val.replace_extension(".val");
      if (!fs::exists(val, ec)) return {};
    }
    std::ifstream in(val, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseParadoxVal(data, static_cast<int>(m->Table.Fields.size()), m->Table.CodePage,
                           Utf8ToString(val.string()));
  }

  // Writes the logged changes to the files and empties the log.
  void Flush() {
    auto log = FInner->Prepare(u"SELECT tbl, op, rid FROM temp.orv_changes ORDER BY seq");
    std::vector<std::tuple<String, int, Int64>> changes;
    while (log->Step()) changes.emplace_back(log->Column(0).Str(), static_cast<int>(log->Column(1).Int()), log->Column(2).Int());
    log.reset();
    if (changes.empty()) return;
    std::vector<String> tables;
    for (const auto& c : changes)
      if (std::find(tables.begin(), tables.end(), std::get<0>(c)) == tables.end()) tables.push_back(std::get<0>(c));
    try {
      // Every file the change writes is locked before the first is written.
      std::vector<std::unique_ptr<TFileLock>> locks;
      for (const String& name : tables) locks.push_back(std::make_unique<TFileLock>(FMirrors.at(UpperCase(name))->Path, true));
      for (const String& name : tables) {
        TMirror& m = *FMirrors.at(UpperCase(name));
        if (m.Table.Format == TLocalFormat::Paradox) {
          WriteParadoxFile(Utf8ToString(m.Path), ReadBack(m));
        } else {
          TDbfWriter writer(Utf8ToString(m.Path), m.Table);
          for (const auto& [table, op, rid] : changes) {
            if (table != name) continue;
            const auto it = m.RecNo.find(rid);
            if (op == 3) {
              if (it != m.RecNo.end()) writer.Delete(it->second), m.RecNo.erase(it);
            } else {
              // A row that is gone by now was deleted later in the batch: nothing to write for it here.
              const std::vector<TDataValue> row = ReadRow(m, rid);
              if (row.empty()) continue;
              if (it != m.RecNo.end())
                writer.Update(it->second, row);
              else
                m.RecNo[rid] = writer.Append(row);
            }
          }
          writer.Finish();
        }
        m.Stamp = StampOf(m.Path);
      }
    } catch (...) {
      FInner->Execute(u"DELETE FROM temp.orv_changes");
      throw;
    }
    FInner->Execute(u"DELETE FROM temp.orv_changes");
  }

  // After a write that ended outside a transaction.
  void FlushAfterStatement() {
    if (FInTransaction || FReads) return;
    try {
      Flush();
    } catch (...) {
      // The mirror shows the files again, read past another program's lock:
      // it must not keep what the files do not hold.
      for (auto& [key, m] : FMirrors) Load(*m, false);
      throw;
    }
  }

 private:
  // The file a table name names: with its extension, or without by the
  // driver's kind; matched ignoring case. Empty when there is none.
  std::string FindFile(const String& name) const {
    if (name.empty()) return std::string();
    fs::path given(StringToUtf8(name));
    if (given.is_relative()) given = FDir / given;
    const String ext = LowerCase(Utf8ToString(given.extension().string()));
    std::vector<std::string> tries;
    if (ext == u".dbf" || ext == u".db") {
      tries.push_back(given.string());
    } else if (!given.has_extension() || (ext != u".dbf" && ext != u".db")) {
      const bool dbaseFirst = FKind == u"DBASE";
      // A named array: the arrays of initializer lists in a conditional are
      // gone before the loop reads them.
      const char* const order[] = {dbaseFirst ? ".dbf" : ".db", dbaseFirst ? ".db" : ".dbf"};
      for (const char* e : order) {
        if ((FKind == u"DBASE" && std::string(e) == ".db") || (FKind == u"PARADOX" && std::string(e) == ".dbf")) continue;
        tries.push_back(given.string() + e);
      }
    }
    std::error_code ec;
    for (const std::string& t : tries) {
      if (fs::is_regular_file(t, ec)) return t;
      // The same name in another case.
      const fs::path p(t);
      for (const auto& entry : fs::directory_iterator(p.parent_path(), ec))
        if (SameText(Utf8ToString(entry.path().filename().string()), Utf8ToString(p.filename().string())) &&
            entry.is_regular_file(ec))
          return entry.path().string();
    }
    return std::string();
  }

  TMirror* Need(const String& table) {
    TMirror* m = Ensure(table);
    if (!m) RaiseEngineError(EngineErrorTableNotFound, table);
    return m;
  }

  // The mirror of a table named with its file's extension; null for any other name.
  TMirror* EnsureFileName(const String& name) {
    const String ext = LowerCase(Utf8ToString(fs::path(StringToUtf8(name)).extension().string()));
    if (ext != u".dbf" && ext != u".db") return nullptr;
    return Ensure(name);
  }

  TMirror* Ensure(const String& table) {
    const std::string path = FindFile(table);
    if (path.empty()) {
      // A mirror's own name.
      const auto it = FMirrors.find(UpperCase(table));
      return it == FMirrors.end() ? nullptr : it->second.get();
    }
    const String stem = Utf8ToString(fs::path(path).stem().string());
    auto it = FMirrors.find(UpperCase(stem));
    if (it != FMirrors.end()) return it->second.get();
    auto m = std::make_unique<TMirror>();
    m->Name = stem;
    m->Path = path;
    Load(*m);
    return FMirrors.emplace(UpperCase(stem), std::move(m)).first->second.get();
  }

  // (Re)reads a table's file into its mirror.
  void Load(TMirror& m, bool lock = true) {
    const String path = Utf8ToString(m.Path);
    const String ext = LowerCase(Utf8ToString(fs::path(m.Path).extension().string()));
    TLocalTable table;
    {
      std::unique_ptr<TFileLock> shared;
      if (lock) shared = std::make_unique<TFileLock>(m.Path, false);
      if (ext == u".dbf")
        ReadDbfFile(path, table);
      else
        ReadParadoxFile(path, table);
    }
    const String q = FInner->QuoteName(m.Name);
    const bool sameFields =
        !m.Table.Fields.empty() && FInner->TableExists(m.Name) &&
        std::equal(table.Fields.begin(), table.Fields.end(), m.Table.Fields.begin(), m.Table.Fields.end(),
                   [](const TLocalField& a, const TLocalField& b) { return a.Name == b.Name && a.Declared == b.Declared; });
    if (sameFields) {
      // The rows alone are read again: the table stays, and with it the statements prepared on it.
      FInner->Execute(u"DELETE FROM " + q);
      InsertRows(m, table);
      FInner->Execute(u"DELETE FROM temp.orv_changes WHERE tbl = " + FInner->QuoteText(m.Name));
      table.Rows.clear();
      table.Rows.shrink_to_fit();
      m.Table = std::move(table);
      m.Stamp = StampOf(m.Path);
      return;
    }
    for (const char* op : {"i", "u", "d"})
      FInner->Execute(u"DROP TRIGGER IF EXISTS temp." + FInner->QuoteName(u"orv_" + m.Name + Utf8ToString(op)));
    FInner->Execute(u"DROP TABLE IF EXISTS " + q);
    String create;
    for (const TLocalField& f : table.Fields)
      create += (create.empty() ? u"" : u", ") + FInner->QuoteName(f.Name) + u" " + f.Declared;
    FInner->Execute(u"CREATE TABLE " + q + u" (" + create + u")");
    InsertRows(m, table);
    const String name = FInner->QuoteText(m.Name);
    FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"i") + u" AFTER INSERT ON main." + q +
                    u" BEGIN INSERT INTO orv_changes (tbl, op, rid) VALUES (" + name + u", 1, new.rowid); END");
    FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"u") + u" AFTER UPDATE ON main." + q +
                    u" BEGIN INSERT INTO orv_changes (tbl, op, rid) VALUES (" + name + u", 2, new.rowid); END");
    FInner->Execute(u"CREATE TEMP TRIGGER " + FInner->QuoteName(u"orv_" + m.Name + u"d") + u" AFTER DELETE ON main." + q +
                    u" BEGIN INSERT INTO orv_changes (tbl, op, rid) VALUES (" + name + u", 3, old.rowid); END");
    table.Rows.clear();
    table.Rows.shrink_to_fit();
    m.Table = std::move(table);
    m.Stamp = StampOf(m.Path);
  }

  // The rows of a table into its mirror, each under its record number.
  void InsertRows(TMirror& m, const TLocalTable& table) {
    String columns, marks;
    for (const TLocalField& f : table.Fields) {
      columns += u", " + FInner->QuoteName(f.Name);
      marks += u", ?";
    }
    m.RecNo.clear();
    auto insert = FInner->Prepare(u"INSERT INTO " + FInner->QuoteName(m.Name) + u" (rowid" + columns + u") VALUES (?" +
                                  marks + u")");
    for (const auto& [recno, values] : table.Rows) {
      insert->Reset();
      insert->Bind(1, TDataValue(static_cast<Int64>(recno)));
      for (std::size_t i = 0; i < values.size(); ++i) insert->Bind(static_cast<int>(i) + 2, values[i]);
      insert->Step();
      m.RecNo[recno] = recno;
    }
  }

  // Tables another program changed since they were read are read again.
  void RefreshChanged() {
    for (auto& [key, m] : FMirrors)
      if (!(StampOf(m->Path) == m->Stamp)) Load(*m);
  }

  std::vector<TDataValue> ReadRow(TMirror& m, Int64 rid) {
    String columns;
    for (const TLocalField& f : m.Table.Fields) columns += (columns.empty() ? u"" : u", ") + FInner->QuoteName(f.Name);
    auto s = FInner->Prepare(u"SELECT " + columns + u" FROM " + FInner->QuoteName(m.Name) + u" WHERE rowid = ?");
    s->Bind(1, TDataValue(rid));
    std::vector<TDataValue> row;
    if (s->Step())
      for (int i = 0; i < s->ColumnCount(); ++i) row.push_back(s->Column(i));
    return row;
  }

  // The mirror's rows as the table's content.
  TLocalTable ReadBack(TMirror& m) {
    TLocalTable t = m.Table;
    String columns;
    for (const TLocalField& f : m.Table.Fields) columns += u", " + FInner->QuoteName(f.Name);
    auto s = FInner->Prepare(u"SELECT rowid" + columns + u" FROM " + FInner->QuoteName(m.Name) + u" ORDER BY rowid");
    while (s->Step()) {
      std::vector<TDataValue> row;
      for (int i = 1; i < s->ColumnCount(); ++i) row.push_back(s->Column(i));
      t.Rows.emplace_back(static_cast<std::uint32_t>(s->Column(0).Int()), std::move(row));
    }
    return t;
  }

  // Quoted names with a table file's extension ("kunden.dbf", `KUNDEN.DB`) become their mirror's name.
  String MapQuotedNames(const String& sql) {
    String out;
    out.reserve(sql.size());
    for (std::size_t i = 0; i < sql.size();) {
      const Char c = sql[i];
      if (c == u'"' || c == u'`' || c == u'[') {
        const Char close = c == u'[' ? u']' : c;
        const std::size_t end = sql.find(close, i + 1);
        if (end != String::npos) {
          const String inner = sql.substr(i + 1, end - i - 1);
          if (TMirror* m = EnsureFileName(inner)) {
            out += FInner->QuoteName(m->Name);
            i = end + 1;
            continue;
          }
          out += sql.substr(i, end + 1 - i);
          i = end + 1;
          continue;
        }
      }
      if (c == u'\'') {
        std::size_t end = i + 1;
        while (end < sql.size()) {
          if (sql[end] == u'\'') {
            if (end + 1 < sql.size() && sql[end + 1] == u'\'') {
              end += 2;
              continue;
            }
            break;
          }
          ++end;
        }
        out += sql.substr(i, std::min(end + 1, sql.size()) - i);
        i = end + 1;
        continue;
      }
      out += c;
      ++i;
    }
    return out;
  }

  fs::path FDir;
  String FKind;
  std::unique_ptr<TEngineConnection> FInner;
  std::map<String, std::unique_ptr<TMirror>> FMirrors;
  bool FInTransaction = false;
  bool FReads = false;
};

bool TLocalStatement::Step() {
  const bool row = FInner->Step();
  if (!row && FWrites) FOwner->FlushAfterStatement();
  return row;
}

}  // namespace

std::unique_ptr<TEngineConnection> OpenLocalConnection(const String& directory, const String& kind) {
  return std::make_unique<TLocalConnection>(directory, kind);
}

std::vector<TParadoxCheck> LocalValidityChecks(TEngineConnection* connection, const String& table,
                                               std::vector<String>& fieldNames) {
  fieldNames.clear();
  auto* local = dynamic_cast<TLocalConnection*>(connection);
  return local ? local->ValidityChecks(table, fieldNames) : std::vector<TParadoxCheck>();
}
