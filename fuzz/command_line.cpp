// Command lines as programs here split and build them: the split of a whole
// line and of a parameter list, and the quoting that must give every list of
// arguments back unchanged when the line it makes is split again.
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/os/Processes.h"

namespace {

void CheckRoundTrip(const std::vector<String>& argv) {
  if (argv.empty()) return;
  // The first argument of a line is a program name: no quote can stand in it.
  if (argv[0].empty() || argv[0].find(u'"') != String::npos) return;
  if (CommandLineToArgv(ArgvToCommandLine(argv)) != argv) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const String text = orv::fuzz::InputText(data, size);
  const std::vector<String> argv = CommandLineToArgv(text);
  CheckRoundTrip(argv);
  const std::vector<String> params = SplitParameters(text);
  // Each parameter quoted on its own comes back as itself.
  String joined;
  for (const String& p : params) joined += (joined.empty() ? u"" : u" ") + QuoteArgument(p);
  if (SplitParameters(joined) != params) std::abort();
  // And the parameters behind a program name, as the restart hand-over writes them.
  std::vector<String> withProgram{u"program"};
  withProgram.insert(withProgram.end(), params.begin(), params.end());
  CheckRoundTrip(withProgram);
  return 0;
}
