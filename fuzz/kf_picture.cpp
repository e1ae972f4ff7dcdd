// A picture mask and a text: the first two bytes give the length of the
// picture (UTF-16 units), the rest is picture then text, as UTF-16LE. The
// validator matches the text with and without auto-fill.
#include <algorithm>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "keyflow/common/KfPict.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  String all;
  for (std::size_t i = 2; i + 1 < size; i += 2) all += static_cast<Char>(data[i] | (data[i + 1] << 8));
  const std::size_t picLength = std::min<std::size_t>(data[0] | (data[1] << 8), all.size());
  const String pic = all.substr(0, picLength);
  const String text = all.substr(picLength);
  TkfPictureValidator validator(pic, true);
  for (bool fill : {false, true}) {
    String s = text;
    const TkfPicResult r = validator.Picture(s, fill);
    if (r > prSyntax) std::abort();  // the matcher's inner results never leave it
    if (validator.isSyntaxError() && r != prSyntax) std::abort();
    if ((r == prSyntax || r == prEmpty) && s != text) std::abort();
  }
  validator.IsValid(text);
  return 0;
}
