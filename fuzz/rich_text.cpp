// A rich-text document read into the rich edit's document, written again and
// read back: every paragraph's runs take its text, the written text is 7-bit
// rich text, and reading it gives the same text and the same rich text once
// more. Its page setup reads back the same, and set as the document's it
// stays the same, written and read again too.
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/RtfReader.h"
#include "platform/vcl/RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string rtf(reinterpret_cast<const char*>(data), size);
  TRichDocument first;
  first.LoadRtf(rtf);
  for (const TRichParagraph& p : first.Paragraphs())
    if (!p.RunsMatchText()) std::abort();
  (void)first.GetTextRange(first.CharCount() / 3, first.CharCount());
  const std::string written = first.SaveRtf();
  if (!IsRtf(written)) std::abort();
  for (char c : written) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      // Only a kept group with binary data may carry such bytes.
      if (written.find("\\bin") == std::string::npos) std::abort();
      break;
    }
  }
  TRichDocument second;
  second.LoadRtf(written);
  if (second.GetText() != first.GetText()) std::abort();
  if (second.SaveRtf() != written) std::abort();
  const TRichPageSetup setup = first.Pages.PageSetup();
  if (!(second.Pages.PageSetup() == setup)) std::abort();
  TRichDocument set = second;
  set.Pages.SetPageSetup(setup);
  if (!(set.Pages.PageSetup() == setup)) std::abort();
  TRichDocument third;
  third.LoadRtf(set.SaveRtf());
  if (!(third.Pages.PageSetup() == setup)) std::abort();
  return 0;
}
