// Build tool: packs a file into the SZDD format.
//   szddpack INPUT OUTPUT [MISSING-CHAR]
// MISSING-CHAR is the last character of the original name that the packed
// name replaces by "_" ("wusetup.exe" packed as "wusetup.ex_" keeps "e").
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/os/Cabinet.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: szddpack INPUT OUTPUT [MISSING-CHAR]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "szddpack: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream data;
  data << in.rdbuf();
  const char missing = argc > 3 ? argv[3][0] : 0;
  const std::string packed = SzddCompress(data.str(), missing);
  const std::string temp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
    if (!out.flush()) {
      std::cerr << "szddpack: cannot write " << temp << "\n";
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[2]) != 0) {
    std::cerr << "szddpack: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
