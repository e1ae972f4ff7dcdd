// One side of bench_kf_grid_export: a published grid over a table of an
// SQLite file, exported as a whole program does it.
//
//   bench_kf_grid_export_run DATABASE TABLE txt|xml OUTPUT
//
// The text export is comma-delimited in UTF-8 with a title line, values
// quoted only where they need it; the XML spreadsheet is UTF-8.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "keyflow/grid/kfexport.h"
#include "keyflow/grid/kfpubgrid.h"
#include "platform/data/DBTables.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/UnitRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WinUser.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s DATABASE TABLE txt|xml OUTPUT\n", argv[0]);
    return 2;
  }
  setenv("ORV_BACKEND", "headless", 0);
  StartUnits();
  int result = 0;
  try {
    TTable table(nullptr);
    table.SetDatabaseName(Utf8ToString(argv[1]));
    table.SetTableName(Utf8ToString(argv[2]));
    table.Open();
    TDataSource source(nullptr);
    source.SetDataSet(&table);
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 800, 600);
    auto* grid = new TkfDBGrid(form.get());
    grid->SetParent(form.get());
    grid->SetBounds(0, 0, 800, 600);
    grid->SetDataSource(&source);
    form->Show();
    ProcessMessages();
    TkfExportOptions* options = grid->GetExportOptions();
    const bool xml = std::string(argv[3]) == "xml";
    options->SetExportType(xml ? kfgetXML : kfgetTxt);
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
