// An SZDD-compressed update file as the updater expands a downloaded one:
// its expanded name, then SzddExpand over an existing file with the update's
// expansion limit. The result is checked against a plain model of the format
// (a header, then LZSS over a window of blanks): the file expands exactly
// when its data gives the length the header states and the limit allows that
// length, to the model's bytes; any other input fails with the model's
// reason and leaves the folder as it was. While it expands, the process may
// write no file beyond the cap (the stated length, at most the limit): a
// byte past it fails the write, which shows as a result the model does not
// give.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/os/Cabinet.h"
#include "sky/netupdate/cabfdi.h"

namespace {

constexpr std::uint64_t kLimit = 1 << 14;

struct Model {
  bool szdd = false;
  std::uint64_t stated = 0;
  std::string bytes;  // what the data expands to, at most stated + 1 bytes
};

Model Expand(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kNormal[] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
  static const std::uint8_t kQBasic[] = {'S', 'Z', ' ', 0x88, 0xF0, 0x27, 0x33, 0xD1};
  Model m;
  std::size_t at = 0;
  std::size_t pos = 0;
  if (size >= 14 && std::memcmp(data, kNormal, 8) == 0 && data[8] == 'A') {
    at = 10;
    pos = 4096 - 16;
  } else if (size >= 12 && std::memcmp(data, kQBasic, 8) == 0) {
    at = 8;
    pos = 4096 - 18;
  } else {
    return m;
  }
  m.szdd = true;
  for (int i = 3; i >= 0; --i) m.stated = (m.stated << 8) | data[at + static_cast<std::size_t>(i)];
  at += 4;
  unsigned char window[4096];
  std::memset(window, ' ', sizeof window);
  auto put = [&](unsigned char c) {
    window[pos] = c;
    pos = (pos + 1) & 4095;
    m.bytes.push_back(static_cast<char>(c));
  };
  while (at < size && m.bytes.size() <= m.stated) {
    const unsigned flags = data[at++];
    for (unsigned bit = 1; bit < 0x100 && m.bytes.size() <= m.stated; bit <<= 1) {
      if (flags & bit) {
        if (at >= size) return m;
        put(data[at++]);
      } else {
        if (at + 2 > size) return m;
        std::size_t from = data[at] | ((data[at + 1] & 0xF0u) << 4);
        const unsigned length = (data[at + 1] & 0x0Fu) + 3;
        at += 2;
        for (unsigned k = 0; k < length; ++k) {
          put(window[from]);
          from = (from + 1) & 4095;
        }
      }
    }
  }
  return m;
}

TSzddResult Expected(const Model& m) {
  if (!m.szdd) return TSzddResult::NotSzdd;
  if (m.stated > kLimit) return TSzddResult::BeyondLimit;
  if (m.bytes.size() > m.stated) return TSzddResult::LongerThanStated;
  if (m.bytes.size() < m.stated) return TSzddResult::ShorterThanStated;
  return TSzddResult::Expanded;
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// The names in the folder; false when anything but the two files is there.
bool OnlyTheTwoFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  int files = 0;
  bool others = false;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (name == "update.ex_" || name == "update.exe") ++files;
    else others = true;
  }
  closedir(dir);
  return files == 2 && !others;
}

void SetFileSizeLimit(rlim_t bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string box = orv::fuzz::TempSubfolder("szdd");
  static const std::string source = box + "/update.ex_";
  static const std::string target = box + "/update.exe";
  static const std::string old = "the old program";
  static const bool prepared = [] {
    orv::detail::TUpdateLimits limits;
    limits.CabinetContents = kLimit;
    orv::detail::SetUpdateLimits(limits);
    // A write past the file size limit fails instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)prepared;
  static bool replaced = true;  // the target no longer holds the old bytes
  if (replaced) {
    orv::fuzz::WriteInputFile(target, reinterpret_cast<const std::uint8_t*>(old.data()), old.size());
    replaced = false;
  }
  orv::fuzz::WriteInputFile(source, data, size);

  const Model model = Expand(data, size);
  const TSzddResult expected = Expected(model);
  if (SzddExpandedName(Utf8ToString(source)).empty() == model.szdd) std::abort();

  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  SetFileSizeLimit(static_cast<rlim_t>(model.stated < kLimit ? model.stated : kLimit));
  const TSzddResult result = SzddExpand(Utf8ToString(source), Utf8ToString(target), kLimit);
  SetFileSizeLimit(saved.rlim_cur);

  if (result != expected) std::abort();  // a wrong reason, or a write past the cap
  if (!OnlyTheTwoFiles(box)) std::abort();  // a partial output left behind
  const std::string now = ReadWhole(target);
  if (result == TSzddResult::Expanded) {
    if (now != model.bytes) std::abort();
    replaced = true;
  } else if (now != old) {
    std::abort();  // a failure changed the target
  }
  return 0;
}
