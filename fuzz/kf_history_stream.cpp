// A combo box history as a registry value holds it: the first byte is the
// number of entries kept (0: all), the rest the stored lines. The history
// reads them through a pointer stream, writes them back cut to the newest
// entries, and must read back exactly those entries.
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "keyflow/edits/kfhistorylist.h"
#include "platform/rtl/Lists.h"

namespace {
// Unpaired surrogates have no UTF-8 form: such text is not compared.
bool WellFormed(const TStrings* list) {
  const String text = list->GetText();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      ++i;
    else if (c >= 0xD800 && c <= 0xDFFF)
      return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int maxSize = data[0] % 8;
  std::vector<std::uint8_t> block(data + 1, data + size);
  TPointerStream stream(block.data(), static_cast<Integer>(block.size()));
  TkfHistoryList history;
  history.SetMaxSize(maxSize);
  history.LoadFromStream(&stream);
  const int loaded = history.GetList()->GetCount();
  TStringList newest;
  for (int i = maxSize > 0 && loaded > maxSize ? loaded - maxSize : 0; i < loaded; ++i)
    newest.Add(history.GetList()->Get(i));
  TMemoryStream written;
  history.SaveToStream(&written);
  if (history.GetList()->GetText() != newest.GetText()) std::abort();
  TPointerStream again(written.GetMemory(), static_cast<Integer>(written.GetSize()));
  TkfHistoryList reread;
  reread.LoadFromStream(&again);
  if (WellFormed(&newest) && reread.GetList()->GetText() != newest.GetText()) std::abort();
  TStringList merged;
  merged.Add(u"a");
  history.Load(&merged);
  return 0;
}
