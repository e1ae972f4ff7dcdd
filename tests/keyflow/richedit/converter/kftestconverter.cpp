// A text converter module for the tests of the converter classes. Its format:
// a first line "KFTEXT", then one paragraph per line; a line starting with
// "*" is bold. Lines starting with "!" steer the conversion:
//   !fail N      stop with result N after what was converted so far
//   !overclaim   report more bytes than the transfer block holds
// Export writes "KFRTF" and a line break followed by the rich text received.
// With KFTESTCONV_LOG set, every call is appended to that file.
//
// Variants (compile definitions): KFTC_NO_EXPORT (no RtfToForeign32 and no
// error texts), KFTC_INIT_FAILS, KFTC_NO_IMPORT (a required entry point
// missing), KFTC_SILENT_ERRORS (an error text entry point that finds none).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/WinUser.h"

#define KFTC_EXPORT extern "C" __attribute__((visibility("default")))

using TCallback = long (*)(long cch, long percent);
constexpr long kBufferSize = 0x4000;

namespace {

void Log(const std::string& line) {
  if (const char* file = std::getenv("KFTESTCONV_LOG")) std::ofstream(file, std::ios::app) << line << "\n";
}

std::string Text(HANDLE h) {
  auto* p = static_cast<const char*>(GlobalLock(h));
  std::string s = p ? p : "";
  GlobalUnlock(h);
  return s;
}

std::string Escape(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\\' || c == '{' || c == '}') out += '\\';
    out += c;
  }
  return out;
}

// Hands `rtf` over through the transfer block, one block at a time.
std::int16_t Emit(const std::string& rtf, HANDLE buffer, TCallback output) {
  for (std::size_t at = 0; at < rtf.size(); at += kBufferSize) {
    const std::size_t n = std::min<std::size_t>(kBufferSize, rtf.size() - at);
    auto* p = static_cast<char*>(GlobalLock(buffer));
    std::memcpy(p, rtf.data() + at, n);
    GlobalUnlock(buffer);
    if (const long r = output(static_cast<long>(n), 0); r != 0) return static_cast<std::int16_t>(r);
  }
  return 0;
}

}  // namespace

KFTC_EXPORT long InitConverter32(HANDLE hwnd, const char* moduleName) {
  Log(std::string("init ") + (hwnd ? "window " : "nowindow ") + moduleName);
#ifdef KFTC_INIT_FAILS
  return 0;
#else
  return 1;
#endif
}

KFTC_EXPORT void UninitConverter() { Log("uninit"); }

KFTC_EXPORT std::int16_t IsFormatCorrect32(HANDLE file, HANDLE formatClass) {
  std::ifstream in(Text(file));
  std::string first;
  std::getline(in, first);
  Log("check " + Text(file) + " class=" + Text(formatClass));
  return first == "KFTEXT" ? 1 : 0;
}

#ifndef KFTC_NO_IMPORT
KFTC_EXPORT std::int16_t ForeignToRtf32(HANDLE file, void* storage, HANDLE buffer, HANDLE formatClass,
                                        HANDLE subset, TCallback output) {
  Log("import " + Text(file) + " class=" + Text(formatClass) + " subset=" + Text(subset));
  std::ifstream in(Text(file));
  if (!in) return -1;
  std::string line;
  if (!std::getline(in, line) || line != "KFTEXT") return -14;
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  while (std::getline(in, line)) {
    if (line.rfind("!fail ", 0) == 0) {
      if (const std::int16_t r = Emit(rtf, buffer, output); r != 0) return r;
      return static_cast<std::int16_t>(std::atoi(line.c_str() + 6));
    }
    if (line == "!overclaim") {
      if (const std::int16_t r = Emit(rtf, buffer, output); r != 0) return r;
      rtf.clear();
      auto* p = static_cast<char*>(GlobalLock(buffer));
      std::memset(p, ' ', kBufferSize);
      GlobalUnlock(buffer);
      if (const long r = output(kBufferSize * 4, 50); r != 0) return static_cast<std::int16_t>(r);
      continue;
    }
    if (!line.empty() && line[0] == '*') rtf += "{\\b " + Escape(line.substr(1)) + "}\\par\n";
    else rtf += Escape(line) + "\\par\n";
  }
  rtf += "}";
  return Emit(rtf, buffer, output);
}
#endif

#ifndef KFTC_NO_EXPORT
KFTC_EXPORT std::int16_t RtfToForeign32(HANDLE file, void* storage, HANDLE buffer, HANDLE formatClass,
                                        TCallback input) {
  Log("export " + Text(file) + " class=" + Text(formatClass));
  std::string rtf;
  for (;;) {
    const long n = input(0, 0);
    if (n < 0) return static_cast<std::int16_t>(n);
    if (n == 0) break;
    auto* p = static_cast<const char*>(GlobalLock(buffer));
    rtf.append(p, static_cast<std::size_t>(n));
    GlobalUnlock(buffer);
  }
  std::ofstream out(Text(file), std::ios::binary);
  if (!out) return -12;
  out << "KFRTF\n" << rtf;
  return 0;
}

KFTC_EXPORT long CchFetchLpszError(long code, char* text, long size) {
#ifdef KFTC_SILENT_ERRORS
  return 0;
#else
  const std::string message = "KFTEXT converter error " + std::to_string(code);
  std::snprintf(text, static_cast<std::size_t>(size), "%s", message.c_str());
  return static_cast<long>(message.size());
#endif
}
#endif

KFTC_EXPORT long RegisterApp(unsigned long flags, void* data) { return 0; }
