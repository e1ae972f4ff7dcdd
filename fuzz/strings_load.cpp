// Text files as string lists read them: the encoding told by a byte-order
// mark (else the ANSI code page), line breaks of every kind, then the lines
// written back in each encoding must read back as the same lines (in UTF-8
// only when the text holds no unpaired surrogate, which UTF-8 cannot carry).
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Streams.h"

namespace {

bool WellFormed(const String& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  TStringList lines;
  lines.LoadFromStream(&input);
  const bool wellFormed = WellFormed(lines.GetText());
  for (const TEncoding encoding : {TEncoding::UTF8, TEncoding::Unicode, TEncoding::BigEndianUnicode}) {
    if (encoding == TEncoding::UTF8 && !wellFormed) continue;
    TMemoryStream written;
    lines.SaveToStream(&written, encoding);
    written.SetPosition(0);
    TStringList again;
    again.LoadFromStream(&written);
    if (again.GetText() != lines.GetText()) std::abort();
  }
  for (const TEncoding encoding : {TEncoding::Default, TEncoding::UTF8, TEncoding::Unicode}) {
    input.SetPosition(0);
    TStringList other;
    other.LoadFromStream(&input, encoding);
  }
  return 0;
}
