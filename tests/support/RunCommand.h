// Runs a shell command for a test and takes what it writes to standard
// output and standard error, in the order written.
#pragma once
#include <cstdio>
#include <string>

// True when the command exits with 0; `output` holds what it wrote.
inline bool RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  return pclose(pipe) == 0;
}
