// The memo of a record the local table writer (localwriter.cpp) writes,
// which the tests that kill it check each record against.
#pragma once
#include <cstddef>
#include <string>

// Long enough for several memo blocks at times.
inline std::string LocalWriterMemoText(long long id, long long n) {
  std::string text;
  const std::string part = "Memo " + std::to_string(id) + "/" + std::to_string(n) + " żółć ";
  const std::size_t length = 20 + static_cast<std::size_t>((id * 131 + n * 977) % 1500);
  while (text.size() < length) text += part;
  return text;
}
