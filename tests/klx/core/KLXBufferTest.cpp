// The LIFO buffer in both modes, its disposal of items and the buffer stream.
#include "klx/core/KLXBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

// A buffer whose items are tags; dropped items are recorded, not freed.
struct TTaggedBuffer {
  // Letters of disposed items in the order of disposal, so a test can check the sequence and not
  // just the number.
  std::vector<char> dropped;
  char tags[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  TKLXDynLIFOBuffer buffer{nullptr};  // last, so that its final Clear still records

  TTaggedBuffer() {
    // The handler captures this, so a TTaggedBuffer must stay where it was built; a copy would
    // record into the first object. Items point into tags, which is why nothing is freed here.
    buffer.SetOnDestroyItem([this](TObject*, void* item) { dropped.push_back(*static_cast<char*>(item)); });
  }
  // Works for 'a' to 'h'; any other letter would point outside tags.
  void* Tag(char c) { return &tags[c - 'a']; }
  // The result of Put is ignored, so a refused item shows up just as a letter missing from what
  // Drain returns.
  void PutAll(const std::string& items) {
    for (char c : items) buffer.Put(Tag(c));
  }
  // Empties the buffer through Get, top first.
  std::string Drain() {
    std::string out;
    while (void* item = buffer.Get()) out += *static_cast<char*>(item);
    return out;
  }
};

TEST(KLXDynLIFOBuffer, FullBufferDropsOldestInCircleModeElseRefuses) {
  struct Case {
    int maxEntries;
    bool circle;
    // put is in order of insertion, held is top first and dropped is in order of disposal. With
    // room for 3 in circle mode, putting d disposes of a and leaves b, c, d, which drain as "dcb".
    // With room for 1, b pushes out a and c pushes out b, hence "ab". A maximum of -1 sets no
    // limit.
    std::string put, held, dropped;
  } cases[] = {
      {3, true, "abcd", "dcb", "a"},
      {3, false, "abcd", "cba", ""},
      {1, true, "abc", "c", "ab"},
      {-1, false, "abcde", "edcba", ""},
  };
  for (const Case& c : cases) {
    TTaggedBuffer t;
    t.buffer.SetMaxEntries(c.maxEntries);
    t.buffer.SetCircleMode(c.circle);
    t.PutAll(c.put);
    // The count has to be read before Drain, which empties the buffer.
    EXPECT_EQ(t.buffer.GetCount(), static_cast<int>(c.held.size()));
    EXPECT_EQ(t.Drain(), c.held) << c.maxEntries << c.circle;
    // Get hands an item over without calling the destroy handler, so the drained letters do not
    // appear here.
    EXPECT_EQ(std::string(t.dropped.begin(), t.dropped.end()), c.dropped);
  }
}

TEST(KLXDynLIFOBuffer, RefusedItemStaysTheCallers) {
  TTaggedBuffer t;
  t.buffer.SetMaxEntries(1);
  t.buffer.SetCircleMode(false);
  EXPECT_TRUE(t.buffer.Put(t.Tag('a')));
  EXPECT_FALSE(t.buffer.Put(t.Tag('b')));
  // No room ever: circle mode cannot drop an oldest item that does not exist.
  TTaggedBuffer zero;
  // Unlike -1, a maximum of 0 is a real limit: Put refuses, and the item is not passed to the
  // destroy handler either.
  zero.buffer.SetMaxEntries(0);
  EXPECT_FALSE(zero.buffer.Put(zero.Tag('a')));
  EXPECT_EQ(zero.buffer.GetCount(), 0);
  EXPECT_TRUE(zero.dropped.empty());
}

TEST(KLXDynLIFOBuffer, GetOnEmptyAndClearAndUpdateCounter) {
  TTaggedBuffer t;
  EXPECT_EQ(t.buffer.Get(), nullptr);
  EXPECT_EQ(t.buffer.GetCount(), 0);
  t.PutAll("abc");
  t.buffer.Clear();
  // Clear disposes from the top down, the same order in which Get would return the items.
  EXPECT_EQ(std::string(t.dropped.begin(), t.dropped.end()), "cba");
  EXPECT_TRUE(t.buffer.IsEmpty());
  t.PutAll("de");  // still sound after clearing
  EXPECT_EQ(t.Drain(), "ed");

  // An EndUpdate without a BeginUpdate must not take the counter below zero. From -1, the two
  // begins and one end that follow would arrive at 0 instead of 1, and the last check would fail.
  t.buffer.EndUpdate();
  EXPECT_FALSE(t.buffer.Updating());
  t.buffer.BeginUpdate();
  t.buffer.BeginUpdate();
  t.buffer.EndUpdate();
  EXPECT_TRUE(t.buffer.Updating());
}

// Items of the stream tests are 4-byte blocks from malloc, freed by the buffer.
void* Block(const char* text) {
  void* block = std::malloc(4);
  // Copies four characters and no terminator, so text needs at least four and blocks are compared
  // with memcmp, not as strings.
  std::memcpy(block, text, 4);
  return block;
}

std::string BytesBuffer(TMemoryStream& stream) {
  // The length is passed explicitly because the stream holds zero bytes that would end a C string
  // early.
  return std::string(static_cast<const char*>(stream.GetMemory()), static_cast<size_t>(stream.GetSize()));
}

TEST(KLXDynLIFOBuffer, StreamRebuildsTheSameStack) {
  TKLXDynLIFOBuffer saved(nullptr);
  saved.SetOnGetItemSize([](TObject*, void*, int& size) { size = 4; });
  saved.Put(Block("aaaa"));
  saved.Put(Block("bbbb"));
  saved.Put(Block("cccc"));
  TMemoryStream stream;
  saved.SaveToStream(&stream);
  // A 48-byte header, then for each of the three items a 4-byte length and 4 bytes of data: 48 +
  // 24 = 72.
  ASSERT_EQ(stream.GetSize(), 48 + 3 * 8);
  const std::string bytes = BytesBuffer(stream);
  // The header starts with a little-endian 22, the number of two-byte characters after it: 4 + 22
  // x 2 = 48. The explicit 6 keeps the embedded zeros in the expected string.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x16\0\0\0@\0", 6));
  // Bottom of the stack first.
  EXPECT_EQ(bytes.substr(52, 4), "aaaa");

  TKLXDynLIFOBuffer loaded(nullptr);
  // Saving leaves the position at the end, so the stream must be rewound before loading.
  stream.SetPosition(0);
  loaded.LoadFromStream(&stream);
  for (const char* expected : {"cccc", "bbbb", "aaaa"}) {
    void* item = loaded.Get();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::memcmp(item, expected, 4), 0);
    // An item returned by Get belongs to the caller. Loaded items come from malloc too, hence
    // free.
    std::free(item);
  }
  EXPECT_TRUE(loaded.IsEmpty());
}

TEST(KLXDynLIFOBuffer, RecordSizesComeFromTheSizeHandler) {
  TKLXDynLIFOBuffer buffer(nullptr);
  buffer.SetOnGetItemSize([](TObject*, void* item, int& size) { size = *static_cast<char*>(item) == 'x' ? 3 : 0; });
  buffer.Put(Block("xxxx"));
  buffer.Put(Block("yyyy"));
  TMemoryStream stream;
  buffer.SaveToStream(&stream);
  // An item of size 0 still gets its length field: 48 + (4 + 3) + (4 + 0) = 59.
  EXPECT_EQ(stream.GetSize(), 59);
}

TEST(KLXDynLIFOBuffer, ForeignOrDamagedStreams) {
  auto stream_of = [](const std::string& bytes) {
    auto* s = new TMemoryStream;
    s->WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    s->SetPosition(0);
    return s;
  };
  TKLXDynLIFOBuffer source(nullptr);
  TMemoryStream header;
  // Saving an empty buffer yields the bare header, which the cases below use as a valid beginning.
  source.SaveToStream(&header);
  const std::string signature = BytesBuffer(header);

  struct Case {
    const char* name;
    std::string bytes;
    bool raises;
    // Tells whether the item put in before loading survives. An unknown header leaves the buffer
    // as it was, without raising; once the header matches, the old content is gone even if a later
    // record turns out to be bad. The last row announces 16 bytes but supplies 3.
    int countAfter;
  } cases[] = {
      {"other signature", std::string("\x16\0\0\0", 4) + std::string(44, 'x'), false, 1},
      {"other length", std::string("\xFF\xFF\xFF\x7F", 4), false, 1},
      {"signature only", signature, false, 0},
      {"negative record", signature + std::string("\xFF\xFF\xFF\xFF", 4), true, 0},
      {"record past the end", signature + std::string("\x10\0\0\0abc", 7), true, 0},
  };
  for (const Case& c : cases) {
    TKLXDynLIFOBuffer buffer(nullptr);
    buffer.Put(Block("kept"));
    std::unique_ptr<TMemoryStream> stream(stream_of(c.bytes));
    if (c.raises)
      EXPECT_THROW(buffer.LoadFromStream(stream.get()), EReadError) << c.name;
    else
      buffer.LoadFromStream(stream.get());
    EXPECT_EQ(buffer.GetCount(), c.countAfter) << c.name;
  }
}

TEST(KLXDynLIFOBuffer, LoadingIntoAFullRefusingBufferLeaksNothing) {
  TKLXDynLIFOBuffer source(nullptr);
  source.SetOnGetItemSize([](TObject*, void*, int& size) { size = 4; });
  for (const char* text : {"aaaa", "bbbb", "cccc"}) source.Put(Block(text));
  TMemoryStream stream;
  source.SaveToStream(&stream);

  TKLXDynLIFOBuffer target(nullptr);
  // Room for two of the three records. The third is refused by Put, so ownership of its block
  // stays with the loading code, which has to free it.
  target.SetMaxEntries(2);
  target.SetCircleMode(false);
  stream.SetPosition(0);
  target.LoadFromStream(&stream);  // the sanitizer build reports a lost block
  EXPECT_EQ(target.GetCount(), 2);
}

}  // namespace
