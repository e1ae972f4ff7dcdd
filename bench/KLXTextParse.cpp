// Parses one file with a parser of the parsed-text engine and exits: the
// process that bench/text_parsers.sh times against the same work done by
// Python's csv module and by dbfread.
//
//   klx_text_parse csv|dbf FILE    prints the rows and cells of the table
//
// The cells are those of the prepared grid, counted without asking for the
// cells' nodes: the table makes those only when something reads them.
#include <cstdio>
#include <cstring>
#include <memory>

#include "klx/text/KLXCSVParser.h"
#include "klx/text/KLXDBFParser.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTextTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "csv") != 0 && std::strcmp(argv[1], "dbf") != 0)) {
    std::fprintf(stderr, "usage: %s csv|dbf FILE\n", argv[0]);
    return 2;
  }
  try {
    const std::string path = argv[2];
    TMemoryStream data;
    data.LoadFromFile(String(path.begin(), path.end()));
    std::unique_ptr<TKLXParser> parser;
    if (std::strcmp(argv[1], "csv") == 0)
      parser = std::make_unique<TKLXCSVParser>();
    else
      parser = std::make_unique<TKLXDBFParser>();
    auto root = parser->Parse(&data, nullptr, nullptr, nullptr, nullptr);
    auto* table = static_cast<TKLXTable*>(root->GetSubItem(0));
    const long cells = static_cast<long>(table->GetRowCount()) * table->GetColumnCount();
    std::printf("%d rows, %ld cells\n", table->GetRowCount(), cells);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
