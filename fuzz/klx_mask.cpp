// The patterns of a mask edit that form data sets: a character mask, a date
// format or a time format, with a text read by it. The first byte picks the
// kind, the next two give the length of the pattern (UTF-16 units), the rest
// is pattern then text as UTF-16LE.
#include <algorithm>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "klx/edits/KLXCustomMaskEdit.h"
#include "klx/edits/KLXDateFormat.h"
#include "klx/edits/KLXTimeFormat.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Field positions are asked for the start of the text only: each question
// walks the fields again.
constexpr int kPositionsAsked = 64;

void Mask(const String& mask, const String& text) {
  TKLXCustomMaskEdit edit(nullptr);
  edit.SetMask(mask);
  const String empty = edit.GetEmptyMaskText();
  if (edit.GetText() != empty || !edit.IsTextMaskValid(empty)) std::abort();
  edit.SetText(text);
  const int invalid = edit.FindInvalidRequiredPos(edit.GetText());
  if (invalid < 0 || invalid > static_cast<int>(empty.size())) std::abort();
  const String unmasked = edit.GetUnMaskedText();
  const String formatted = edit.FormatTextByMask(unmasked);
  if (formatted.size() > empty.size() && unmasked.size() <= empty.size()) std::abort();
  for (int i = 1; i <= static_cast<int>(std::min<size_t>(text.size(), kPositionsAsked)); ++i) {
    edit.IsAcceptedMaskChar(i, text[i - 1]);
    edit.GetMaskLiteral(i);
    edit.IsLiteralPos(i);
  }
  edit.SetUnMaskedText(text);
  try {
    edit.GetAsInteger();
  } catch (const Exception&) {
  }
}

template <typename Format>
void Fields(const Format& f, const String& text) {
  const int last = static_cast<int>(std::min<size_t>(text.size() + 1, kPositionsAsked));
  for (int p = 1; p <= last; ++p) {
    const int n = f.GetPattern(p, text);
    if (n > 0 && f.CurrentLength(p, text) < 0) std::abort();
    f.NextEditPos(p, text);
    f.PrevEditPos(p, text);
  }
}

void Date(const String& format, const String& text) {
  TKLXDateFormat f(nullptr);
  f.SetFormat(dfCustom);
  f.SetFormatStr(format);
  const String shortText = text.substr(0, kPositionsAsked);
  Fields(f, shortText);
  f.DateLength(shortText);
  try {
    const TDateTime d = f.StrToDate(text);
    f.DateToStr(d);
    f.GetDTEditString(d);
  } catch (const Exception&) {
  }
}

void Time(const String& format, const String& text) {
  TKLXTimeFormat f(nullptr);
  f.SetFormat(tfCustom);
  f.SetFormatStr(format);
  Fields(f, text.substr(0, kPositionsAsked));
  try {
    const TDateTime t = f.StrToTime(text);
    if (t < 0 || t >= 1) std::abort();
    f.TimeToStr(t);
  } catch (const Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  String all;
  for (std::size_t i = 3; i + 1 < size; i += 2) all += static_cast<Char>(data[i] | (data[i + 1] << 8));
  const std::size_t length = std::min<std::size_t>(data[1] | (data[2] << 8), all.size());
  const String pattern = all.substr(0, length);
  const String text = all.substr(length);
  switch (data[0] % 3) {
    case 0: Mask(pattern, text); break;
    case 1: Date(pattern, text); break;
    default: Time(pattern, text); break;
  }
  return 0;
}
