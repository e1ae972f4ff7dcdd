// Runs a QBE query over local dBASE tables as the Keyflow table does and
// exits: the process that bench/local_qbe.sh times against the sqlite3
// program running the same SQL on a SQLite database of the same rows.
//
//   local_qbe_query DIR QUERYFILE [--rows]   opens the database of the
//       directory, the table with the query's lines, walks the answer from
//       the first record to the last reading every field, and prints the
//       number of records; --rows prints each record instead, its fields
//       between tabs as sqlite3 -tabs prints them (dates as ISO text)
//   local_qbe_query DIR QUERYFILE --sql      prints the query's SQL, as
//       the engine runs it on the directory's tables
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "keyflow/common/Kftable.h"
#include "platform/data/DBEngine.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/SysUtilsStrings.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

// A field's value as sqlite3 prints the same stored value.
std::string CellText(TField* field) {
  if (field->IsNull()) return std::string();
  switch (field->GetDataType()) {
    case ftDate: return StringToUtf8(FormatDateTime(u"yyyy-mm-dd", field->GetAsDateTime()));
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.15g", field->GetAsFloat());
      return buffer;
    }
    default: return StringToUtf8(field->GetAsString());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[3] : "";
  if ((argc != 3 && argc != 4) || (argc == 4 && mode != "--rows" && mode != "--sql")) {
    std::fprintf(stderr, "usage: local_qbe_query DIR QUERYFILE [--rows|--sql]\n");
    return 2;
  }
  StartUnits();
  int rc = 0;
  try {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    TDatabase db(nullptr);
    db.SetDatabaseName(u"BENCH");
    db.SetDriverName(u"DBASE");
    db.Params()->Add(u"PATH=" + Utf8ToString(argv[1]));
    db.Open();
    if (mode == "--sql") {
      std::printf("%s;\n", StringToUtf8(QbeToSql(Utf8ToString(text.str()), *db.Connection())).c_str());
    } else {
      TStringList lines;
      lines.SetText(Utf8ToString(text.str()));
      TkfTable t(nullptr);
      t.SetDatabaseName(u"BENCH");
      t.SetQuery(&lines);
      t.Open();
      long long count = 0;
      std::string row;
      for (t.First(); !t.GetEOF(); t.Next()) {
        ++count;
        row.clear();
        for (int i = 0; i < t.FieldCount(); ++i) {
          if (i > 0) row += '\t';
          row += CellText(t.Fields()[i]);
        }
        if (mode == "--rows") std::printf("%s\n", row.c_str());
      }
      if (mode.empty()) std::printf("%lld\n", count);
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", StringToUtf8(e.Message()).c_str());
    rc = 1;
  }
  StopUnits();
  return rc;
}
