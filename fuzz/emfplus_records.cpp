// The extended records of an enhanced metafile: the input is the record
// stream of one comment, after a header record of the extended language, in
// a file of a 100 x 100 pixel picture; it is played onto a small surface, at
// its size and squeezed. Counts and sizes that claim more than the records
// hold must not take memory for the claim (the fuzzer's memory limit catches
// one that does).
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/MetafilePlayer.h"
#include "platform/gdi/Surface.h"

namespace {

void Add32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file;
  for (std::uint32_t v : {1u, 88u, 0u, 0u, 100u, 100u, 0u, 0u, 1000u, 1000u, 0x464D4520u, 0x10000u, 0u, 0u, 1u, 0u, 0u,
                          0u, 100u, 100u, 10u, 10u})
    Add32(file, v);
  const std::uint8_t header[] = {0x01, 0x40, 0x01, 0x00, 28, 0, 0, 0, 16, 0, 0, 0,
                                 0x02, 0x10, 0xC0, 0xDB, 1, 0, 0, 0, 96, 0, 0, 0, 96, 0, 0, 0};
  const std::size_t records = sizeof header + (size + 3) / 4 * 4;
  Add32(file, 70);
  Add32(file, static_cast<std::uint32_t>(16 + records));
  Add32(file, static_cast<std::uint32_t>(4 + records));
  Add32(file, 0x2B464D45);
  file.insert(file.end(), header, header + sizeof header);
  file.insert(file.end(), data, data + size);
  file.resize(file.size() + (records - sizeof header - size));
  for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) Add32(file, v);
  const std::uint32_t total = static_cast<std::uint32_t>(file.size());
  std::memcpy(file.data() + 48, &total, 4);

  TSurface surface(48, 32, 0xFFFFFFFFu);
  HDC dc = CreateSurfaceDC(&surface);
  orv::PlayMetafile(dc, file.data(), file.size(), RECT{0, 0, 48, 32});
  orv::PlayMetafile(dc, file.data(), file.size(), RECT{40, 2, 44, 30});
  DeleteDC(dc);
  return 0;
}
