// Paradox tables as the local database reads them: the header checked here,
// then the file read through pxlib (the bytes of its memos kept too, as a
// pack reads them). The input is the table's file. Every
// date and timestamp read is one of the years 1 to 9999 ("yyyy-mm-dd",
// "yyyy-mm-dd hh:mm:ss"), every time of the day "hh:mm:ss", or blank.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/data/DBLocalFiles.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The text's shape: '9' a digit, any other character itself.
bool Shaped(const String& text, std::u16string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == u'9' ? text[i] < u'0' || text[i] > u'9' : text[i] != shape[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = orv::fuzz::TempPath("fuzz.db");
  orv::fuzz::WriteInputFile(path, data, size);
  TLocalTable table;
  try {
    ReadParadoxFile(Utf8ToString(path), table, true);
  } catch (const Exception&) {
    return 0;
  }
  for (const auto& row : table.Rows) {
    for (std::size_t i = 0; i < row.second.size() && i < table.Fields.size(); ++i) {
      const TDataValue& v = row.second[i];
      if (v.IsNull()) continue;
      const char type = table.Fields[i].Type;
      const std::u16string_view shape = type == 'D'   ? u"9999-99-99"
                                        : type == '@' ? u"9999-99-99 99:99:99"
                                        : type == 'T' ? u"99:99:99"
                                                      : u"";
      if (!shape.empty() && (!v.IsString() || !Shaped(v.Str(), shape) || v.Str().substr(0, 4) == u"0000"))
        std::abort();
    }
  }
  return 0;
}
