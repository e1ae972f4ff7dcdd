/*
 * Checks resources that are registered as a callback and made on demand. Each test registers a
 * maker under a name of its own, looks it up through Found or TResourceStream, and counts the
 * calls or compares data pointers to see whether the maker ran and whose bytes came back. The
 * tests share the process-wide registry, so a reused name would mix their results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/classes/Resources.h"

namespace {

// The static vector keeps the bytes at one address after a maker returns, so comparing pointers is
// enough to show that no copy was handed out.
const std::vector<std::uint8_t>& Bytes() {
  static const std::vector<std::uint8_t> bytes{1, 2, 3, 4};
  return bytes;
}

std::span<const std::uint8_t> Found(const char16_t* name) { return FindResourceData(MainInstance(), RT_RCDATA, name); }

TEST(ResourceMakers, MadeOnceAtTheFirstLookUp) {
  std::atomic<int> made{0};
  RegisterResourceMaker(RT_RCDATA, u"MADE_ONCE", [&]() -> std::span<const std::uint8_t> {
    ++made;
    return Bytes();
  });
  EXPECT_EQ(made, 0);
  // Names compare without regard to case, made ones too.
  const auto first = Found(u"made_once");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(first.data(), Bytes().data());
  TResourceStream stream(MainInstance(), u"MADE_ONCE", RT_RCDATA);
  EXPECT_EQ(stream.GetSize(), 4);
  EXPECT_EQ(made, 1);
}

TEST(ResourceMakers, NothingMadeIsNoResource) {
  int made = 0;
  RegisterResourceMaker(RT_RCDATA, u"MADE_EMPTY", [&]() -> std::span<const std::uint8_t> {
    ++made;
    return {};
  });
  EXPECT_TRUE(Found(u"MADE_EMPTY").empty());
  EXPECT_THROW(TResourceStream(MainInstance(), u"MADE_EMPTY", RT_RCDATA), EResNotFound);
  // Two look-ups but one making: an empty result is remembered as well.
  EXPECT_EQ(made, 1);
}

TEST(ResourceMakers, RegisteredBytesAndUnregisteringOverrideAMaker) {
  bool made = false;
  const auto maker = [&]() -> std::span<const std::uint8_t> {
    made = true;
    return Bytes();
  };
  RegisterResourceMaker(RT_RCDATA, u"MADE_REPLACED", maker);
  // Static because the look-up below returns this very memory, so the registry relies on it
  // staying alive.
  static const std::vector<std::uint8_t> other{9};
  RegisterResource(RT_RCDATA, u"MADE_REPLACED", other);
  EXPECT_EQ(Found(u"MADE_REPLACED").data(), other.data());

  RegisterResourceMaker(RT_RCDATA, u"MADE_DROPPED", maker);
  UnregisterResource(RT_RCDATA, u"MADE_DROPPED");
  EXPECT_TRUE(Found(u"MADE_DROPPED").empty());
  EXPECT_FALSE(made);
}

// A maker may look up another resource still to be made.
TEST(ResourceMakers, AMakerLooksUpAnotherMadeOne) {
  RegisterResourceMaker(RT_RCDATA, u"MADE_INNER", [] { return std::span<const std::uint8_t>(Bytes()); });
  // Dropping the first of the four inner bytes leaves three.
  RegisterResourceMaker(RT_RCDATA, u"MADE_OUTER", [] { return Found(u"MADE_INNER").subspan(1); });
  EXPECT_EQ(Found(u"MADE_OUTER").size(), 3u);
  EXPECT_EQ(Found(u"MADE_INNER").size(), 4u);
}

TEST(ResourceMakers, ThreadsAskingAtOnceGetOneMaking) {
  std::atomic<int> made{0};
  RegisterResourceMaker(RT_RCDATA, u"MADE_SHARED", [&]() -> std::span<const std::uint8_t> {
    ++made;
    return Bytes();
  });
  // Holds the threads back until all are started, so that their first look-ups overlap.
  std::atomic<bool> go{false};
  std::vector<const std::uint8_t*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = Found(u"MADE_SHARED").data();
    });
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(made, 1);
  for (const std::uint8_t* p : seen) EXPECT_EQ(p, Bytes().data());
}

}  // namespace
