// One side of bench_kf_grid_export: a published grid over a table of an
// SQLite file, exported as a whole program does it.
//
//   bench_kf_grid_export_run DATABASE TABLE|"select ..." txt|xml|html OUTPUT [two-way|two-way-in-memory]
//
// The text export is comma-delimited in UTF-8 with a title line, values
// quoted only where they need it; the XML spreadsheet and the HTML table
// are UTF-8. A second argument that begins with "select" is run as a
// query and the grid shows its rows: a unidirectional one, or with
// "two-way" an ordinary (bidirectional) one; "two-way-in-memory" holds
// every row of it in memory, however many there are.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "keyflow/grid/kfexport.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/data/DBEngine.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

int main(int argc, char** argv) {
  const std::string mode = argc == 6 ? argv[5] : "";
  const bool twoWay = mode == "two-way" || mode == "two-way-in-memory";
  if (argc != 5 && !twoWay) {
    std::fprintf(stderr, "usage: %s DATABASE TABLE|QUERY txt|xml|html OUTPUT [two-way|two-way-in-memory]\n", argv[0]);
    return 2;
  }
  setenv("ORV_BACKEND", "headless", 0);
  StartUnits();
  int result = 0;
  try {
    const std::string what = argv[2];
    std::unique_ptr<TDBDataSet> data;
    if (what.rfind("select", 0) == 0 || what.rfind("SELECT", 0) == 0) {
      auto query = std::make_unique<TQuery>(nullptr);
      query->SQL()->SetText(Utf8ToString(what));
      // Read forward as the export walks it, not held whole.
      query->SetUniDirectional(!twoWay);
      if (mode == "two-way-in-memory") SetQueryRowsMemoryLimit(SIZE_MAX);
      data = std::move(query);
    } else {
      auto table = std::make_unique<TTable>(nullptr);
      table->SetTableName(Utf8ToString(what));
      data = std::move(table);
    }
    data->SetDatabaseName(Utf8ToString(argv[1]));
    data->Open();
    TDataSource source(nullptr);
    source.SetDataSet(data.get());
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 800, 600);
    auto* grid = new TkfDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 800, 600);
    grid->SetDataSource(&source);
    form->Show();
    ProcessMessages();
    TkfExportOptions* options = grid->GetExportOptions();
    const std::string type = argv[3];
    options->SetExportType(type == "xml" ? kfgetXML : type == "html" ? kfgetHTML : kfgetTxt);
    options->SetEncoding(kfetUTF8);
    options->SetOptions(TkfExportSaveOptions{esoShowHeader});
    options->SetFileName(Utf8ToString(argv[4]));
    options->Save();
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", StringToUtf8(e.Message()).c_str());
    result = 1;
  }
  StopUnits();
  return result;
}
