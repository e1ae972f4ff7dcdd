// Detection of a previous instance of the program through a named 16-byte
// shared block. Kept apart from the window code of the unit: the process
// headers and the window headers of the platform both declare the show and
// wait constants.
#include <algorithm>

#include "klx/core/KLXClass.h"
#include "platform/os/SharedMemory.h"
#include "platform/rtl/SysUtilsFiles.h"

namespace {
// The block other instances of the program read: instance handle,
// application window, main-form window, reserved; 32 bits each, little-endian.
constexpr std::size_t kInstanceBlockSize = 16;
constexpr std::size_t kInstanceAppWindowOffset = 4;
}  // namespace

void TKLXApplication::CheckPrevInstance() {
  String programPath = KLXProgramPath();
  for (Char& c : programPath)
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - u'a' + u'A');
  const String name = ExtractFileName(programPath);
  FMHandle = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kInstanceBlockSize, name.c_str());
  if (FMHandle == nullptr) return;
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  auto* block = static_cast<std::uint8_t*>(MapViewOfFile(FMHandle, FILE_MAP_ALL_ACCESS, 0, 0, kInstanceBlockSize));
  if (block == nullptr) return;
  if (existed) {
    FIsPrevRunning = true;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | block[kInstanceAppWindowOffset + i];
    FPreviouseAppWin = v;
  } else {
    // No module handle, application window or main form exists here: the
    // block stays zero, which other instances read as "no window".
    std::fill(block, block + kInstanceBlockSize, std::uint8_t{0});
  }
  UnmapViewOfFile(block);
}


void TKLXApplication::CloseInstanceMapping() {
  if (FMHandle) CloseHandle(FMHandle);
  FMHandle = nullptr;
}
