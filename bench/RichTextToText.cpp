// Reads one rich-text file into the rich edit's document and writes its plain
// text as UTF-8 to standard output: the process that bench/rich_text.sh times
// against unrtf --text on the same file.
//
//   rich_text_to_text FILE
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/rtl/RtlString.h"
#include "platform/vcl/RichText.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s cannot be read\n", argv[1]);
    return 1;
  }
  const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TRichDocument doc;
  doc.LoadRtf(rtf);
  const std::string text = StringToUtf8(doc.GetText());
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
