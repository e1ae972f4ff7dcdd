// Runs a Python script over lines of input and gives back its output lines;
// the tests check dates and number bases against Python's own routines.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline bool PythonAvailable() { return std::system("python3 -c 'import datetime' >/dev/null 2>&1") == 0; }

inline std::vector<std::string> RunPython(const std::string& script, const std::vector<std::string>& input) {
  char inName[] = "/tmp/klxmaskXXXXXX";
  const int fd = mkstemp(inName);
  if (fd < 0) return {};
  close(fd);
  {
    std::ofstream in(inName);
    for (const std::string& line : input) in << line << "\n";
  }
  std::string quoted;
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  FILE* p = popen(("python3 -c '" + quoted + "' " + inName).c_str(), "r");
  std::string out;
  if (p) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  std::remove(inName);
  std::vector<std::string> lines;
  std::istringstream s(out);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}
