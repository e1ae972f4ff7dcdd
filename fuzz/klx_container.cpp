// The KLX list forms: the lists' streams, their files (marker, count, offset
// table, records) and the random access to a file's records. The first byte
// picks the list kind (bits 0-1: image strips, bitmaps, sounds, strings) and
// the form (bits 2-3: stream, file, header and records by table entry); the
// rest is the stream or file. A list that loads must save, and what it saves
// must load again and save to the same bytes.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "fuzz/FuzzSupport.h"
#include "fuzz/KLXFuzzSupport.h"
#include "platform/rtl/Exceptions.h"

using orv::fuzz::Bytes;
using orv::fuzz::Check;
using orv::fuzz::Contents;

namespace {

// The records read by table entry; a table may be far longer.
constexpr int kRecordsVisited = 64;

Bytes FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

template <class TList>
void StreamForm(const std::uint8_t* data, std::size_t size) {
  orv::fuzz::TInputStream input(data, size);
  TList list(nullptr);
  try {
    list.LoadFromStream(&input);
  } catch (const Exception&) {
    return;
  }
  TMemoryStream first;
  list.SaveToStream(&first);
  first.SetPosition(0);
  TList again(nullptr);
  again.LoadFromStream(&first);
  Check(again.GetCount() == list.GetCount(), "a saved list reloads with its item count");
  Check(first.GetPosition() == first.GetSize(), "a saved list reloads to its end");
  TMemoryStream second;
  again.SaveToStream(&second);
  Check(Contents(first) == Contents(second), "a saved list saves again to the same bytes");
}

template <class TList>
void FileForm(const std::uint8_t* data, std::size_t size) {
  const std::string path = orv::fuzz::TempPath("list.klx");
  const std::string saved = orv::fuzz::TempPath("saved.klx");
  const std::string again = orv::fuzz::TempPath("again.klx");
  orv::fuzz::WriteInputFile(path, data, size);
  TList list(nullptr);
  try {
    list.LoadFromFile(Utf8ToString(path));
  } catch (const Exception&) {
    return;
  }
  list.SaveToFile(Utf8ToString(saved));
  TList reloaded(nullptr);
  reloaded.LoadFromFile(Utf8ToString(saved));
  Check(reloaded.GetCount() == list.GetCount(), "a saved list file reloads with its item count");
  reloaded.SaveToFile(Utf8ToString(again));
  Check(FileBytes(saved) == FileBytes(again), "a saved list file saves again to the same bytes");
}

// The header, then every record the table points at (and one entry past the
// table, which raises).
void RandomAccess(const std::uint8_t* data, std::size_t size) {
  const std::string path = orv::fuzz::TempPath("list.klx");
  orv::fuzz::WriteInputFile(path, data, size);
  const String fileName = Utf8ToString(path);
  Integer count = 0;
  std::vector<Integer> offsets;
  BYTE kind;
  try {
    kind = KLXReadContainerHeader(fileName, count, &offsets);
  } catch (const Exception&) {
    return;
  }
  if (kind > KLXStringListKind) return;
  Check(offsets.size() == static_cast<std::size_t>(count), "the offset table has an entry per record");
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  const int visited = std::min<int>(count, kRecordsVisited);
  for (int index = 0; index <= visited; ++index) {
    auto item = orv::fuzz::NewListItem(kind);
    try {
      KLXReadItemAt(&file, &offsets, index, item.get());
    } catch (const Exception&) {
    }
  }
  auto item = orv::fuzz::NewListItem(kind);
  try {
    KLXReadItemFromFile(fileName, kind, nullptr, item.get(), 0);
  } catch (const Exception&) {
  }
}

template <class TList>
void Run(int form, const std::uint8_t* data, std::size_t size) {
  switch (form) {
    case 0: StreamForm<TList>(data, size); break;
    case 1: FileForm<TList>(data, size); break;
    default: RandomAccess(data, size); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] & 3, form = (data[0] >> 2) & 3;
  ++data, --size;
  switch (kind) {
    case KLXImageListKind: Run<TKLXImageList>(form, data, size); break;
    case KLXBitmapListKind: Run<TKLXBitmapList>(form, data, size); break;
    case KLXWaveListKind: Run<TKLXWaveList>(form, data, size); break;
    default: Run<TKLXStringList>(form, data, size); break;
  }
  return 0;
}
