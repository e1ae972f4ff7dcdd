// A small program the starter and address tests run: it appends its working
// folder and arguments to the file named by KLX_RECORD_FILE, one per line
// after a "cwd=" line, then sleeps KLX_RECORD_SLEEP_MS milliseconds and exits
// with KLX_RECORD_EXIT (default 0).
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
  if (const char* out = std::getenv("KLX_RECORD_FILE")) {
    std::ofstream f(out, std::ios::app);
    char cwd[4096] = {};
    if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = 0;
    f << "cwd=" << cwd << "\n";
    for (int i = 1; i < argc; ++i) f << "arg=" << argv[i] << "\n";
    f << "end\n";
  }
  if (const char* ms = std::getenv("KLX_RECORD_SLEEP_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
  const char* code = std::getenv("KLX_RECORD_EXIT");
  return code ? std::atoi(code) : 0;
}
