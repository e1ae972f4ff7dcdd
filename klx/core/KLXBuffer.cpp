// TKLXBuffer and TKLXDynLIFOBuffer.
#include "klx/core/KLXBuffer.h"

#include <cstdlib>
#include <iterator>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "klx/core/KLXStreamInts.h"
#include "platform/rtl/Streams.h"

// Stores untyped item pointers in a ring of slots and moves them to and from a signed stream.
// Saving walks a cursor from GetLast through GetPrev, oldest item first, so loading can call Put
// in stream order and end with the same item on top. FBottom and FCount describe the ring, and
// Slot turns an offset from the oldest item into a slot index. Items leave through Get, which
// hands them to the caller, or through DestroyItem, which disposes of them.
ORV_CLASS_IMPL(TKLXBuffer, TKLXObject)
ORV_CLASS_IMPL(TKLXDynLIFOBuffer, TKLXBuffer)

namespace {
constexpr char16_t kSignature[] = u"@KLXBufferStream-V0.1@";
constexpr int kSignatureLength = static_cast<int>(std::size(kSignature)) - 1;

struct TFreeBlock {
  void operator()(void* block) const { std::free(block); }
};

}  // namespace

TKLXBuffer::TKLXBuffer(TPersistent* Owner) : TKLXObject(Owner) {}

void TKLXBuffer::FreeBlock(void* block) { std::free(block); }

int TKLXBuffer::GetItemSize(TCursor cursor) {
  int size = 0;
  if (FOnGetItemSize) FOnGetItemSize(this, GetData(cursor), size);
  return size;
}

void TKLXBuffer::SaveToStream(TStream* Stream) {
  KLXWriteInt32(Stream, kSignatureLength);
  std::uint8_t signature[2 * kSignatureLength];
  for (int i = 0; i < kSignatureLength; ++i) {
    signature[2 * i] = static_cast<std::uint8_t>(kSignature[i] & 0xFF);
    signature[2 * i + 1] = static_cast<std::uint8_t>(kSignature[i] >> 8);
  }
  Stream->WriteBuffer(signature, sizeof signature);
  TCursor cursor = nullptr;
  GetLast(cursor);
  while (!IsEnd(cursor)) {
    const int size = GetItemSize(cursor);
    KLXWriteInt32(Stream, size);
    if (size > 0) Stream->WriteBuffer(GetData(cursor), size);
    GetPrev(cursor);
  }
}

void TKLXBuffer::LoadFromStream(TStream* Stream) {
  // A stream of another kind is left alone before anything of it is trusted.
  if (KLXReadInt32(Stream) != kSignatureLength) return;
  std::uint8_t signature[2 * kSignatureLength];
  Stream->ReadBuffer(signature, sizeof signature);
  for (int i = 0; i < kSignatureLength; ++i) {
    const char16_t unit = static_cast<char16_t>(signature[2 * i] | (signature[2 * i + 1] << 8));
    if (unit != kSignature[i]) return;
  }
  Clear();
  while (Stream->GetPosition() < Stream->GetSize()) {
    const std::int32_t size = KLXReadInt32(Stream);
    // The length is checked before malloc, so a damaged count cannot ask for more memory than the
    // stream has bytes left.
    if (size < 0 || size > Stream->GetSize() - Stream->GetPosition())
      throw EReadError(u"Stream read error");
    // malloc(0) may answer nil; a zero-length item still gets its own block.
    std::unique_ptr<void, TFreeBlock> block(std::malloc(size > 0 ? size : 1));
    if (!block) throw EOutOfMemory(u"Out of memory");
    if (size > 0) Stream->ReadBuffer(block.get(), size);
    // The block is released only once Put has taken it; if Put refuses it, as a full buffer
    // without circle mode does, it is freed here and loading goes on with the next record.
    if (Put(block.get())) block.release();
  }
}

void TKLXBuffer::LoadFromFile(const String& Filename) {
  TFileStream stream(Filename, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TKLXBuffer::SaveToFile(const String& Filename) {
  TFileStream stream(Filename, fmCreate);
  SaveToStream(&stream);
}

TKLXDynLIFOBuffer::TKLXDynLIFOBuffer(TPersistent* AOwner) : TKLXBuffer(AOwner) {}

// Clear runs here because the ring and this class's overrides are gone by the time the base
// destructor runs.
TKLXDynLIFOBuffer::~TKLXDynLIFOBuffer() { Clear(); }

void TKLXDynLIFOBuffer::GetLast(TCursor& cursor) { cursor = FCount > 0 ? &FRing[FBottom] : nullptr; }

// Needs a cursor that is not at its end. With 16 slots, FBottom 14 and 4 items the walk is 14, 15,
// 0, 1; Slot(3) is 17 - 16 = 1, so the cursor ends after slot 1.
void TKLXDynLIFOBuffer::GetPrev(TCursor& cursor) {
  const size_t at = static_cast<size_t>(static_cast<void**>(cursor) - FRing.data());
  const size_t top = Slot(static_cast<size_t>(FCount) - 1);
  cursor = at == top ? nullptr : &FRing[at + 1 < FRing.size() ? at + 1 : 0];
}

void TKLXDynLIFOBuffer::Push(void* item) {
  if (static_cast<size_t>(FCount) == FRing.size()) {
    // Unroll the ring into a larger one, oldest first.
    std::vector<void*> grown(FRing.empty() ? 16 : FRing.size() * 2);
    for (size_t i = 0; i < static_cast<size_t>(FCount); ++i) grown[i] = FRing[Slot(i)];
    FRing.swap(grown);
    FBottom = 0;
  }
  FRing[Slot(static_cast<size_t>(FCount))] = item;
  ++FCount;
}

bool TKLXDynLIFOBuffer::Put(void* item) {
  if (!LimitReached()) {
    Push(item);
    return true;
  }
  if (!FCircleMode || FMaxEntries <= 0) return false;
  if (FMaxEntries == 1) {
    Clear();
    Push(item);
    return true;
  }
  // The oldest goes and the new item takes the top: the count stays.
  void* dropped = FRing[FBottom];
  // With 16 slots all in use and FBottom 0, FBottom becomes 1 and the new item lands in Slot(15) =
  // 16 - 16 = 0, the slot just vacated; that is why `dropped` is read first.
  FBottom = Slot(1);
  FRing[Slot(static_cast<size_t>(FCount) - 1)] = item;
  DestroyItem(dropped);
  return true;
}

void* TKLXDynLIFOBuffer::Get() {
  if (IsEmpty()) return nullptr;
  --FCount;
  return FRing[Slot(static_cast<size_t>(FCount))];
}

void TKLXDynLIFOBuffer::Clear() {
  // Each item is taken out before it goes, so a disposal that raises leaves
  // a sound stack behind.
  while (FCount > 0) DestroyItem(Get());
  FBottom = 0;
}
