// Files the updater carries in its own image: the restart program, SZDD
// packed as the build wrote it.
#pragma once
#include <span>

namespace orv::detail {
std::span<const unsigned char> RestartProgramImage();
}  // namespace orv::detail
