// The column widths a multi-column list box reads back from its settings
// store ("120,80,200"). Whatever the stored text, the header keeps its
// sections, every width stays in range, and the widths written again read
// back unchanged.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "klx/edits/KLXListBox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const String text = orv::fuzz::InputText(data, size);
  TKLXListBox box(nullptr);
  THeaderSections* sections = box.GetHeaderSections();
  sections->Clear();
  for (int w : {120, 80, 200}) sections->Add()->SetWidth(w);
  box.SetIniString(text);
  if (box.SectionCount() != 3) std::abort();
  for (int i = 0; i < 3; ++i) {
    const int w = box.GetHeader()->GetSectionWidth(i);
    if (w < 0 || w > 100000) std::abort();
  }
  const String stored = box.GetIniString();
  box.SetIniString(stored);
  if (box.GetIniString() != stored) std::abort();
  return 0;
}
