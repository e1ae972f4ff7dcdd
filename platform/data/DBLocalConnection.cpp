// A local database: a directory of dBASE and Paradox tables. Each table a
// statement names is read into an in-memory SQLite database, where the
// engine's cursor, queries and filters work on it as on any file; every
// change the mirror takes is logged by triggers and written to the table's
// file before the change commits (dBASE records in place, a Paradox table
// as a whole new file), so that a change the file refused is not kept.
// A mirror row names a record by its values, not by its place: a file
// another program changed is read again before the next statement, and a
// record keeps its row where its values are the same, wherever the other
// program's pack or rewrite put it. A change is written only to a record
// that still holds the values it held when read; one another program
// changed or deleted meanwhile refuses the change, and nothing is stored.
// While a file is read whole or written, it holds an advisory lock (shared
// for reading, exclusive for writing), as other programs that share these
// files take one; another program's conflicting lock refuses the work.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/data/DBLocalConnection.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/data/DBConsts.h"
#include "platform/rtl/SysUtilsFormat.h"

namespace dblocal {

void TLocalConnection::OpenMirror() {
  FInner = OpenSqliteConnection(u":memory:", true);
  FInner->Execute(u"PRAGMA main.page_size = " + IntToStr(kMirrorPageSize));
}

TLocalConnection::TLocalConnection(const String& directory, const String& kind)
    : FDir(StringToUtf8(directory)), FKind(UpperCase(kind)) {
  std::error_code ec;
  if (!fs::is_directory(FDir, ec)) RaiseEngineError(EngineErrorAliasNotFound, directory + u" (kein Verzeichnis)");
  OpenMirror();
  FImage = MirrorImageFile(FDir);
  if (!FImage.empty()) RemoveImageLeftovers(fs::path(FImage).parent_path());
  bool restored = false;
  if (!FImage.empty() && fs::is_regular_file(FImage, ec) && ImagePageSize(FImage) == kMirrorPageSize) {
    if (!ImageHoldsATable()) {
      // An image not worth reading goes: the tables are read from their files, as with none.
      for (const std::string& file : {FImage, RecordsFileOf(FImage), DeltaFileOf(FImage)}) fs::remove(file, ec);
    } else {
      // Only an image as whole as its records say it was written, and records as whole as their own sum says.
      std::uint64_t imageSum = 0;
      restored = OpenRecords(imageSum) && LoadSqliteImage(*FInner, FImage, [&](std::string_view bytes) {
                   return BytesSum(bytes) == imageSum;
                 });
      if (!restored) {
        CloseRecords();
        OpenMirror();
      }
    }
  }
  FInner->Execute(u"CREATE TEMP TABLE orv_changes (seq INTEGER PRIMARY KEY, tbl TEXT, op INTEGER, rid INTEGER)");
  // Per table the lowest row number a new row may take (see Load), and whether a stand-in holds it.
  FInner->Execute(u"CREATE TEMP TABLE orv_floor (tbl TEXT PRIMARY KEY, next INTEGER, pending INTEGER DEFAULT 0)");
  if (restored) AdoptImage();
  // The image's table of tables is there from the start, emptied and
  // filled as an image is written: a table made or dropped then would
  // have SQLite prepare every statement of the connection again.
  if (!FImage.empty())
    FInner->Execute(u"CREATE TABLE IF NOT EXISTS main." + ImageTablesTable() + u" " + ImageTablesColumns());
  // The delta of the image is made in a database in memory attached for
  // good: attaching a file for each write and detaching it would make
  // SQLite prepare every statement of the connection again.
  if (!FImage.empty()) FDeltaAttached = Attach(":memory:", u"orv_delta");
}

std::unique_ptr<TEngineStatement> TLocalConnection::Prepare(const String& sql) {
  const bool writes = SqlStartsWithWord(sql, u"INSERT") || SqlStartsWithWord(sql, u"UPDATE") ||
                      SqlStartsWithWord(sql, u"DELETE") || SqlStartsWithWord(sql, u"REPLACE");
  for (const char16_t* word : {u"CREATE", u"DROP", u"ALTER"})
    if (SqlStartsWithWord(sql, word))
      RaiseEngineError(EngineErrorNotSupported, u"Tabellen ändern in einer lokalen Datenbank: " + sql.substr(0, 40));
  const String text = MapQuotedNames(sql);
  for (auto it = FSpare.begin(); it != FSpare.end(); ++it)
    if (it->first == text) {
      std::unique_ptr<TEngineStatement> inner = std::move(it->second);
      FSpare.erase(it);
      return std::make_unique<TLocalStatement>(std::move(inner), text, this, writes);
    }
  // A table the statement names is read when the mirror does not know it yet.
  for (int attempt = 0;; ++attempt) {
    try {
      return std::make_unique<TLocalStatement>(FInner->Prepare(text), text, this, writes);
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

void TLocalConnection::Begin() {
  RefreshChanged();
  FInner->Begin();
  FInTransaction = true;
}

void TLocalConnection::Commit() {
  try {
    Flush();
  } catch (...) {
    FInTransaction = false;
    ForgetStatements();
    FSpare.clear();
    FInner->Rollback();
    FLogEmptyAt = -1;
    for (auto& [key, m] : FMirrors)
      for (auto& [field, search] : m->Searched) search.second = false;
    throw;
  }
  FInTransaction = false;
  FInner->Commit();
  SaveImage();
}

void TLocalConnection::Rollback() {
  FInTransaction = false;
  ForgetStatements();
  FSpare.clear();
  FInner->Rollback();
  FLogEmptyAt = -1;
  // A table first read within the transaction went with it: it is read again when next named.
  // So did a search index made within it: it is made again when next needed.
  for (auto it = FMirrors.begin(); it != FMirrors.end();) {
    it->second->Columns.reset();
    for (auto& [field, search] : it->second->Searched) search.second = false;
    it = FInner->TableExists(it->second->Name) ? std::next(it) : FMirrors.erase(it);
  }
}

bool TLocalConnection::BeginReads() {
  if (FInTransaction) return false;
  RefreshChanged();
  FReads = FInner->BeginReads();
  return FReads;
}

void TLocalConnection::EndReads() {
  if (!FReads) return;
  FReads = false;
  Flush();
  FInner->EndReads();
  SaveImage();
}

std::vector<String> TLocalConnection::TableNames() {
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

std::vector<TEngineColumn> TLocalConnection::Columns(const String& table) {
  TMirror* m = Need(table);
  if (m->Columns) return *m->Columns;
  std::vector<TEngineColumn> columns = FInner->Columns(m->Name);
  // A field the engine does not write is read only.
  for (TEngineColumn& c : columns)
    for (const TLocalField& f : m->Table.Fields)
      if (f.Kept && SameText(f.Name, c.Name)) c.Generated = true;
  m->Columns = columns;
  return columns;
}

// The table's own indexes: the mirror's searches are none of them.
std::vector<TEngineIndex> TLocalConnection::Indexes(const String& table) {
  std::vector<TEngineIndex> indexes = FInner->Indexes(Need(table)->Name);
  std::erase_if(indexes, [](const TEngineIndex& index) { return index.Name.starts_with(kMirrorIndex); });
  return indexes;
}

void TLocalConnection::Pack(const String& table) {
  TMirror* m = Need(table);
  Flush();
  {
    TFileLock lock(m->Path, true);
    UndoTableFiles(m->Path);
    std::string().swap(m->Seen);
    if (m->Table.Format == TLocalFormat::Dbf) {
      PackDbfFile(Utf8ToString(m->Path));
    } else {
      // The file as it is now, another program's changes with it; the
      // memo blocks no record names any longer go.
      PackParadoxFile(Utf8ToString(m->Path));
    }
  }
  Load(*m);
}

// Whether a table is a Paradox table protected by a password.
bool TLocalConnection::Protected(const String& table) {
  TMirror* m = Ensure(table);
  return m && m->Table.Format == TLocalFormat::Paradox && m->Table.ParadoxKey != 0;
}

// The Paradox checks of a table, and its field names.
std::vector<TParadoxCheck> TLocalConnection::ValidityChecks(const String& table, std::vector<String>& fieldNames) {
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

// The file a table name names: with its extension, or without by the
// driver's kind; matched ignoring case. Empty when there is none.
std::string TLocalConnection::FindFile(const String& name) const {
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

TLocalConnection::TMirror* TLocalConnection::Need(const String& table) {
  TMirror* m = Ensure(table);
  if (!m) RaiseEngineError(EngineErrorTableNotFound, table);
  return m;
}

// The mirror of a table named with its file's extension; null for any
// other name. Every name a statement quotes (each column's) asks, so the
// extension is looked at in the name as it is: the part of its last
// component from the last dot on, where that dot does not begin it.
TLocalConnection::TMirror* TLocalConnection::EnsureFileName(const String& name) {
  const std::size_t slash = name.rfind(u'/');
  const std::size_t start = slash == String::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind(u'.');
  if (dot == String::npos || dot <= start) return nullptr;
  const String ext = LowerCase(name.substr(dot));
  if (ext != u".dbf" && ext != u".db") return nullptr;
  return Ensure(name);
}

TLocalConnection::TMirror* TLocalConnection::Ensure(const String& table) {
  // A table read before, named as its mirror is (without extension or
  // folder): the file the name finds has that stem, and so that mirror,
  // which is found without asking the file system.
  if (table.find_first_of(u"./\\") == String::npos)
    if (const auto known = FMirrors.find(UpperCase(table)); known != FMirrors.end()) return known->second.get();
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

// A search index serves a query whose conditions hold its own (a value
// equal to itself: any but a null, which no "column = ?" finds).
String TLocalConnection::EqualSearchCondition(const String& table, const String& column) {
  const auto it = FMirrors.find(UpperCase(table));
  TMirror* m = it != FMirrors.end() ? it->second.get() : Ensure(table);
  if (!m) return String();
  const auto search = m->Searched.find(UpperCase(column));
  if (search == m->Searched.end()) return String();
  auto& [place, made] = search->second;
  // The condition holds without the index too: a table the index cannot be made on now is searched whole.
  if (!made && place < m->Table.Fields.size()) try {
      MakeSearchIndex(*m, place);
      made = true;
    } catch (const EDBEngineError&) {
    }
  const String q = FInner->QuoteName(column);
  return q + u" = " + q;
}

// Tables another program changed since they were read are read again.
void TLocalConnection::RefreshChanged() {
  for (auto& [key, m] : FMirrors)
    if (!(StampOf(m->Path, m->Memo) == m->Stamp)) Load(*m);
}

// Quoted names with a table file's extension ("kunden.dbf", `KUNDEN.DB`) become their mirror's name.
String TLocalConnection::MapQuotedNames(const String& sql) {
  String out;
  out.reserve(sql.size());
  std::size_t copied = 0;  // the text before this is in `out`
  for (std::size_t i = 0; i < sql.size();) {
    const Char c = sql[i];
    if (c == u'"' || c == u'`' || c == u'[') {
      const Char close = c == u'[' ? u']' : c;
      const std::size_t end = sql.find(close, i + 1);
      if (end != String::npos) {
        // Only a name with a dot may name a table by its file.
        const auto first = sql.begin() + static_cast<std::ptrdiff_t>(i + 1);
        const auto last = sql.begin() + static_cast<std::ptrdiff_t>(end);
        if (std::find(first, last, u'.') != last)
          if (TMirror* m = EnsureFileName(String(first, last))) {
            out.append(sql, copied, i - copied);
            out += FInner->QuoteName(m->Name);
            copied = end + 1;
          }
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
      i = end + 1;
      continue;
    }
    ++i;
  }
  if (copied < sql.size()) out.append(sql, copied, String::npos);
  return out;
}

}  // namespace dblocal

using dblocal::TLocalConnection;

std::unique_ptr<TEngineConnection> OpenLocalConnection(const String& directory, const String& kind) {
  return std::make_unique<TLocalConnection>(directory, kind);
}

bool LocalTableProtected(TEngineConnection* connection, const String& table) {
  auto* local = dynamic_cast<TLocalConnection*>(connection);
  return local && local->Protected(table);
}

std::vector<TParadoxCheck> LocalValidityChecks(TEngineConnection* connection, const String& table,
                                               std::vector<String>& fieldNames) {
  fieldNames.clear();
  auto* local = dynamic_cast<TLocalConnection*>(connection);
  return local ? local->ValidityChecks(table, fieldNames) : std::vector<TParadoxCheck>();
}
