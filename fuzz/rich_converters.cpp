// The rich edit's text converters as the machine's registry lists them: the
// input is the local machine's hive file. Both lists (import and export) are
// read as the rich edit reads them before a conversion. Whatever the hive holds, the
// lists stay parallel (entry i of each belongs to one converter), every entry
// has a name and a library, every filter is "*.ext;*.ext" and the dialog's
// filter list holds a description and a filter per converter. No library is
// loaded.
#include <unistd.h>

#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "keyflow/richedit/kfrtfconverters.h"
#include "platform/os/Registry.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Exceptions.h"

namespace {

void CheckFilter(const String& filter) {
  if (filter.empty()) return;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(filter.find(u';', start), filter.size());
    const String part = filter.substr(start, end - start);
    if (part.size() < 3 || part.compare(0, 2, u"*.") != 0 || part.find(u' ') != String::npos) std::abort();
    if (end == filter.size()) break;
    start = end + 1;
  }
}

void CheckList(const TkfRtfConverterList& list, const String& appName) {
  const Integer n = list.Description->GetCount();
  if (list.RawDescription->GetCount() != n || list.LibPath->GetCount() != n || list.FormatClass->GetCount() != n ||
      list.Filters->GetCount() != n)
    std::abort();
  bool pipes = false;
  for (Integer i = 0; i < n; ++i) {
    const String raw = list.RawDescription->Get(i);
    const String expected = appName.empty() ? raw : raw + u" - " + appName;
    if (raw.empty() || list.LibPath->Get(i).empty() || list.Description->Get(i) != expected) std::abort();
    CheckFilter(list.Filters->Get(i));
    pipes = pipes || raw.find(u'|') != String::npos || list.Filters->Get(i).find(u'|') != String::npos;
  }
  if (appName.empty() && !pipes) {
    // Description and filter of each converter, in order.
    Integer parts = list.FilterList.empty() ? 0 : 1;
    for (char16_t c : list.FilterList) parts += c == u'|';
    if (parts != 2 * n) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string hive = orv::fuzz::TempPath("registry/machine.reg");
  orv::fuzz::WriteInputFile(hive, data, size);
  try {
    for (bool import : {true, false}) {
      TkfRtfConverterList list(import);
      CheckList(list, String());
    }
  } catch (const ERegistryException&) {
    // a value of the wrong type is refused with a message; any other
    // exception (a list out of step with another) is a fault
  }
  // The registry keeps the tree it read until its file changes. Let it go
  // now (a key of the hive itself, not one of the keys every machine has, so
  // that the missing file is read), so that a run frees what it allocated:
  // libFuzzer runs every input that leaves more allocated than it found a
  // second time, looking for a leak.
  ::unlink(hive.c_str());
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  reg.KeyExists(u"Gone");
  return 0;
}
