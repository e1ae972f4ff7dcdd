// TKLXBuffer and TKLXDynLIFOBuffer.
#include "klx/core/KLXBuffer.h"

#include <cstdlib>
#include <iterator>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

ORV_CLASS_IMPL(TKLXBuffer, TKLXObject)
ORV_CLASS_IMPL(TKLXDynLIFOBuffer, TKLXBuffer)

namespace {
constexpr char16_t kSignature[] = u"@KLXBufferStream-V0.1@";
constexpr int kSignatureLength = static_cast<int>(std::size(kSignature)) - 1;

struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};

void WriteInt32(TStream* stream, std::int32_t value) {
  std::uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
  stream->WriteBuffer(bytes, 4);
}

std::int32_t ReadInt32(TStream* stream) {
  std::uint8_t bytes[4];
  stream->ReadBuffer(bytes, 4);
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  return static_cast<std::int32_t>(value);
}
}  // namespace

TKLXBuffer::TKLXBuffer(TPersistent* Owner) : TKLXObject(Owner) {}

void TKLXBuffer::DestroyItem(void* item) {
  if (FOnDestroyItem)
    FOnDestroyItem(this, item);
  else if (item != nullptr)
    std::free(item);
}

int TKLXBuffer::GetItemSize(TCursor cursor) {
  int size = 0;
  if (FOnGetItemSize) FOnGetItemSize(this, GetData(cursor), size);
  return size;
}

void TKLXBuffer::SaveToStream(TStream* Stream) {
  WriteInt32(Stream, kSignatureLength);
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
    WriteInt32(Stream, size);
    if (size > 0) Stream->WriteBuffer(GetData(cursor), size);
    GetPrev(cursor);
  }
}

void TKLXBuffer::LoadFromStream(TStream* Stream) {
  // A stream of another kind is left alone before anything of it is trusted.
  if (ReadInt32(Stream) != kSignatureLength) return;
  std::uint8_t signature[2 * kSignatureLength];
  Stream->ReadBuffer(signature, sizeof signature);
  for (int i = 0; i < kSignatureLength; ++i) {
    const char16_t unit = static_cast<char16_t>(signature[2 * i] | (signature[2 * i + 1] << 8));
    if (unit != kSignature[i]) return;
  }
  Clear();
  while (Stream->GetPosition() < Stream->GetSize()) {
    const std::int32_t size = ReadInt32(Stream);
    if (size < 0 || size > Stream->GetSize() - Stream->GetPosition())
      throw EReadError(u"Stream read error");
    // malloc(0) may answer nil; a zero-length item still gets its own block.
    std::unique_ptr<void, FreeBlock> block(std::malloc(size > 0 ? size : 1));
    if (!block) throw EOutOfMemory(u"Out of memory");
    if (size > 0) Stream->ReadBuffer(block.get(), size);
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

TKLXDynLIFOBuffer::~TKLXDynLIFOBuffer() { Clear(); }

void TKLXDynLIFOBuffer::GetLast(TCursor& cursor) { cursor = FBottom; }

void TKLXDynLIFOBuffer::GetPrev(TCursor& cursor) { cursor = static_cast<TNode*>(cursor)->above; }

void* TKLXDynLIFOBuffer::GetData(TCursor cursor) { return static_cast<TNode*>(cursor)->item; }

TKLXDynLIFOBuffer::TNode* TKLXDynLIFOBuffer::UnlinkBottom() {
  TNode* node = FBottom;
  FBottom = node->above;
  if (FBottom != nullptr)
    FBottom->below = nullptr;
  else
    FTop = nullptr;
  --FCount;
  return node;
}

void TKLXDynLIFOBuffer::PushNode(TNode* node, void* item) {
  *node = TNode{item, FTop, nullptr};
  if (FTop != nullptr)
    FTop->above = node;
  else
    FBottom = node;
  FTop = node;
  ++FCount;
}

bool TKLXDynLIFOBuffer::Put(void* item) {
  if (!LimitReached()) {
    PushNode(new TNode, item);
    return true;
  }
  if (!FCircleMode || FMaxEntries <= 0) return false;
  if (FMaxEntries == 1) {
    Clear();
    PushNode(new TNode, item);
    return true;
  }
  TNode* oldest = UnlinkBottom();
  void* dropped = oldest->item;
  PushNode(oldest, item);
  DestroyItem(dropped);
  return true;
}

void* TKLXDynLIFOBuffer::Get() {
  if (IsEmpty()) return nullptr;
  TNode* node = FTop;
  void* item = node->item;
  FTop = node->below;
  if (FTop != nullptr)
    FTop->above = nullptr;
  else
    FBottom = nullptr;
  delete node;
  --FCount;
  return item;
}

void TKLXDynLIFOBuffer::Clear() {
  // Each node is unlinked before its item goes, so a disposal that raises
  // leaves a sound stack behind.
  while (FTop != nullptr) DestroyItem(Get());
}
