// Parses one file with a parser of the parsed-text engine and exits: the
// process that bench/text_parsers.sh times against the same work done by
// Python's csv module and by dbfread.
//
//   klx_text_parse csv|dbf FILE    prints the rows, cells and characters of
//                                  the table
//
// Every cell of the grid is asked for and its words read, as a caller that
// reads the table does (the peers build every cell's string too): the table
// keeps its cells compact until they are asked for, and this counts that work.
// The file is read through a file stream, as the program's callers open
// files and as the peers read theirs.
#include <cstdio>
#include <cstring>
#include <memory>

#include "klx/text/KLXCSVParser.h"
#include "klx/text/KLXDBFParser.h"
#include "klx/text/KLXParsedText.h"
#include "klx/text/KLXTextTable.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

// The characters of the words under aList.
long TextLength(const TKLXParsedTextList* aList) {
  long n = 0;
  for (Integer i = 0; i < aList->GetCount(); ++i) {
    const TKLXBaseText* child = aList->GetSubItem(i);
    if (const auto* list = dynamic_cast<const TKLXParsedTextList*>(child))
      n += TextLength(list);
    else if (const auto* word = dynamic_cast<const TKLXText*>(child))
      n += static_cast<long>(word->GetText().size());
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "csv") != 0 && std::strcmp(argv[1], "dbf") != 0)) {
    std::fprintf(stderr, "usage: %s csv|dbf FILE\n", argv[0]);
    return 2;
  }
  try {
    const std::string path = argv[2];
    TFileStream data(String(path.begin(), path.end()), fmOpenRead | fmShareDenyWrite);
    std::unique_ptr<TKLXParser> parser;
    if (std::strcmp(argv[1], "csv") == 0)
      parser = std::make_unique<TKLXCSVParser>();
    else
      parser = std::make_unique<TKLXDBFParser>();
    auto root = parser->Parse(&data, nullptr, nullptr, nullptr, nullptr);
    auto* table = static_cast<TKLXTable*>(root->GetSubItem(0));
    long cells = 0, chars = 0;
    for (Integer r = 0; r < table->GetRowCount(); ++r)
      for (Integer c = 0; c < table->GetColumnCount(); ++c)
        if (const TKLXCell* cell = table->Cell(r, c)) {
          ++cells;
          chars += TextLength(cell);
        }
    std::printf("%d rows, %ld cells, %ld characters\n", table->GetRowCount(), cells, chars);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
