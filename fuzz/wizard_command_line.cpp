// The wizard's command line: the arguments as the program gets them
// (separated by NUL bytes in the input, UTF-8). Checked: the settings file
// always gets its ".INI", and the start parameters made from it give the
// path back without it.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "wizard/OvKonfSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::vector<String> args;
  for (std::size_t start = 0; start < line.size();) {
    std::size_t end = line.find('\0', start);
    if (end == std::string_view::npos) end = line.size();
    args.push_back(Utf8ToString(line.substr(start, end - start)));
    start = end + 1;
  }
  const TOvKonfCommandLine cl = ParseOvKonfCommandLine(args, u"ORVANE", u"/opt/orvane/");
  const String ext = u".INI";
  if (cl.IniFile.size() < ext.size() || cl.IniFile.compare(cl.IniFile.size() - ext.size(), ext.size(), ext) != 0)
    std::abort();
  const String path = cl.IniFile.substr(0, cl.IniFile.size() - ext.size());
  if (OrvaneStartParameters(cl.IniFile) != u"/K=\"" + path + u"\"") std::abort();
  return 0;
}
