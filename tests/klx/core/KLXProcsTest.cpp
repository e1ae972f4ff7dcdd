// Rectangle and number helpers, raw memory, LZRW blocks, zlib buffers and the
// chunked compressed-stream format.
#include "klx/core/KLXProcs.h"

#include <gtest/gtest.h>

#include <random>

#include "KLXTestSupport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A fixed seed gives the same bytes on every run. Such data hardly compresses, so it drives the
// coders towards their largest output.
Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(gen());
  return b;
}

Bytes TextLikeBytes(std::size_t n) {
  static const char words[] = "the quick brown fox jumps over the lazy dog 0123456789 ";
  Bytes b(n);
  // The index moves on by 7 and slips by one more after every 13 bytes, so patterns recur without
  // the whole text being one plain repeat. The modulus leaves out the terminating zero of the
  // literal.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(words[(i * 7 + i / 13) % (sizeof words - 1)]);
  return b;
}

Bytes LZCompress(const Bytes& src) {
  // The buffer is sized for the worst case first and then trimmed to the length the compressor
  // returns. The size is passed as a WORD, so a source over 65535 bytes would be silently
  // shortened here.
  Bytes out(KLXLZBlockBound(static_cast<int>(src.size())));
  out.resize(KLXLZCompress(src.data(), out.data(), static_cast<WORD>(src.size())));
  return out;
}

Bytes LZDecompress(const Bytes& block, int capacity) {
  // The capacity is both the real size of the buffer and the limit given to the decoder; the
  // result is then trimmed to what was decoded.
  Bytes out(capacity);
  out.resize(KLXLZDecompress(block.data(), out.data(), static_cast<WORD>(block.size()), capacity));
  return out;
}

TEST(KLXProcs, RectangleHelpers) {
  TRect r;
  KLXInflateRectCopy(Rect(10, 10, 20, 20), 2, r);
  EXPECT_EQ(r, Rect(8, 8, 22, 22));
  // Works on the result of the inflation: each edge gets its own amount, 8+1, 8+2, 22+3 and 22+4.
  KLXAdjustRect(r, 1, 2, 3, 4);
  EXPECT_EQ(r, Rect(9, 10, 25, 26));
  // The scale keeps the proportions: 100 by 50 into a space of 50 by 100 is limited by the width,
  // so it becomes 50 by 25 at the target's top left corner, and the bottom is 5+25=30.
  KLXScaleRectInto(Rect(0, 0, 100, 50), Rect(5, 5, 55, 105), r);
  EXPECT_EQ(r, Rect(5, 5, 55, 30));
  // A rectangle does not count as inside an equal one; the edges have to lie strictly within.
  EXPECT_FALSE(KLXRectInRect(Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)));
  EXPECT_TRUE(KLXRectInRect(Rect(1, 1, 9, 9), Rect(0, 0, 10, 10)));
  // The height of 4 is centred in 10, so the top is (10-4)/2=3. The width of 30 is larger than the
  // 20 available and is cut to 0..20 instead of starting at -5.
  KLXCenterRect(30, 20, 4, 10, r);
  EXPECT_EQ(r, Rect(0, 3, 20, 7));
  r = Rect(0, 0, 100, 50);
  // A quarter turn swaps width and height, while an angle of 0 below must leave even a rectangle
  // away from the origin as it was.
  KLXRotatedRectBounds(r, 90);
  EXPECT_EQ(r, Rect(0, 0, 50, 100));
  r = Rect(3, 4, 13, 24);
  KLXRotatedRectBounds(r, 0);
  EXPECT_EQ(r, Rect(3, 4, 13, 24));
}

TEST(KLXProcs, NumberHelpers) {
  EXPECT_EQ(KLXMaxOfArray({3, -1, 7}), 7);
  EXPECT_EQ(KLXMinOfArray({3, -1, 7}), -1);
  EXPECT_EQ(KLXMinOfFloatArray({2.5L, -0.5L}), -0.5L);
  EXPECT_EQ(KLXByteSwap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(KLXSign(-5), -1);
  EXPECT_EQ(KLXSign(0), 0);
  EXPECT_EQ(KLXIntPower(3, 4), 81);
  EXPECT_EQ(KLXIntPower(7, 0), 1);
  EXPECT_EQ(KLXIntPower(2, 64), 0);  // wraps
  Integer i = 4;
  EXPECT_EQ(KLXIncrement(i), 5);
  EXPECT_EQ(KLXPCharOrNil(String()), nullptr);
}

TEST(KLXProcs, RawMemory) {
  std::uint8_t buf[16] = {};
  TKLXRawMemory none;
  EXPECT_EQ(none.GetInteger(3), 0);
  none.SetByte(0, 1);  // no memory: nothing happens
  TKLXRawMemory m(buf);
  m.SetOffsetSize(4);
  // An offset size of 0 is ignored and the earlier 4 stays in force.
  m.SetOffsetSize(0);
  EXPECT_EQ(m.GetOffsetSize(), 4);
  m.SetBaseOffset(1);
  // The position is (base 1 + index 1) times the offset size 4, which is byte 8. The lowest byte
  // is stored first, so the word and byte reads at the same index return the low parts 0x0304 and
  // 0x04. The index is scaled by the offset size and not by the width of the value read.
  m.SetInteger(1, 0x01020304);
  EXPECT_EQ(buf[8], 0x04);
  EXPECT_EQ(m.GetWord(1), 0x0304);
  EXPECT_EQ(m.GetByte(1), 0x04);
}

// Sixteen equal bytes shrink to seven, with the repeated value held once at the end. Three bytes
// gain nothing and are stored behind a leading 0x80, one byte longer than the source. That marker
// alone is a valid block that decodes to nothing.
TEST(KLXProcs, LZBlockLayout) {
  const Bytes sixteen(16, 0xAB);
  EXPECT_EQ(LZCompress(sixteen), (Bytes{0x40, 0x80, 0x00, 0, 0, 0, 0xAB}));
  const Bytes three{1, 2, 3};
  EXPECT_EQ(LZCompress(three), (Bytes{0x80, 1, 2, 3}));
  EXPECT_EQ(LZDecompress(Bytes{0x80}, 10).size(), 0u);
  // A copy whose offset is shorter than its length repeats the pattern.
  EXPECT_EQ(LZDecompress(Bytes{0x40, 0x40, 0x00, 'x', 0x00, 0x12}, 10), Bytes(6, 'x'));
}

TEST(KLXProcs, LZRoundTrips) {
  const Bytes inputs[] = {Bytes(), Bytes(1, 7), TextLikeBytes(100), TextLikeBytes(40000), RandomBytes(KLXLZChunkSize, 1),
                          Bytes(5000, 0), RandomBytes(KLXLZMaxSource, 2)};
  for (const Bytes& in : inputs) {
    const Bytes block = LZCompress(in);
    // The stored form adds a single leading byte, so no block may exceed its source by more than
    // that, not even for random data.
    EXPECT_LE(block.size(), in.size() + 1);
    EXPECT_EQ(LZDecompress(block, static_cast<int>(in.size())), in) << in.size();
  }
  // The stored form of a longer source would not fit its 16-bit length.
  Bytes big(KLXLZMaxSource + 1), out(KLXLZBlockBound(KLXLZMaxSource + 1));
  EXPECT_THROW(KLXLZCompress(big.data(), out.data(), static_cast<WORD>(big.size())), ERangeError);
}

TEST(KLXProcs, LZRefusesDamagedBlocks) {
  const Bytes good = LZCompress(TextLikeBytes(3000));
  struct Case {
    Bytes block;
    int capacity;
  } cases[] = {
      {Bytes(good.begin(), good.begin() + good.size() / 2), 3000},  // cut: may decode less, must not overrun
      {good, 100},                                                  // no room
      {Bytes{0x40, 0x80, 0x00, 0x00}, 100},                         // item cut short
      {Bytes{0x40, 0x80, 0x00, 0x10, 0x00}, 100},                   // copy before the start
      {Bytes{0x40, 0x80, 0x00, 0x00, 0x0F, 0xFF, 1}, 100},          // run too long / cut
      {Bytes{0x12, 1, 2}, 100},                                     // unknown kind
      {Bytes{0x80, 1, 2, 3}, 2},                                    // stored block too large
  };
  for (const Case& c : cases) {
    Bytes out(c.capacity);
    // A damaged block may end in either of two ways: a result within the capacity or an
    // EReadError. Another type of exception would leave the loop and fail the test.
    try {
      const int n = KLXLZDecompress(c.block.data(), out.data(), static_cast<WORD>(c.block.size()), c.capacity);
      EXPECT_LE(n, c.capacity);
    } catch (const EReadError&) {
    }
  }
  Bytes out(100);
  // The loop above would also accept a short result, so the case of an intact block with too
  // little room is checked again here, where only the error will do.
  EXPECT_THROW(KLXLZDecompress(good.data(), out.data(), static_cast<WORD>(good.size()), 100), EReadError);
}

TEST(KLXProcs, ZlibBuffersRoundTripAndRefuseDamage) {
  for (const Bytes& in : {Bytes(), TextLikeBytes(70000), RandomBytes(1000, 3)}) {
    Bytes packed, unpacked;
    const Integer n = KLXZCompressBuf(in.data(), static_cast<Integer>(in.size()), packed);
    EXPECT_EQ(static_cast<std::size_t>(n), packed.size());
    // 0x78 is the usual first byte of a zlib header: deflate with a 32 KB window.
    EXPECT_EQ(packed[0], 0x78);
    KLXZDecompressBuf(packed.data(), n, unpacked);
    EXPECT_EQ(unpacked, in);
  }
  Bytes packed, out;
  KLXZCompressBuf(TextLikeBytes(5000).data(), 5000, packed);
  EXPECT_THROW(KLXZDecompressBuf(packed.data(), static_cast<Integer>(packed.size()) / 2, out), Exception);
  Bytes garbage = packed;
  // The two header bytes stay intact, so the decoder accepts the start and has to find the damage
  // in the data behind it.
  garbage[5] ^= 0xFF;
  garbage[6] ^= 0xFF;
  EXPECT_THROW(KLXZDecompressBuf(garbage.data(), static_cast<Integer>(garbage.size()), out), Exception);
  // The packed data is intact here; only the output limit of 100, against 5000 decoded bytes,
  // makes it fail.
  EXPECT_THROW(KLXZDecompressBuf(packed.data(), static_cast<Integer>(packed.size()), out, 100), Exception);
  try {
    KLXZDecompressBuf("abc", 3, out);
    FAIL();
  } catch (const Exception& e) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(e.Message().rfind(u"Compression error -", 0), 0u);
  }
}

// Inputs that never make progress end with the error instead of growing the
// output without end.
TEST(KLXProcs, ZlibDecodeEndsWhenNoProgressIsPossible) {
  struct Case {
    const char* what;
    Bytes input;
    Integer maxOutput;
  } cases[] = {
      // The header asks for a preset dictionary (FDICT), which no chunk has.
      {"preset dictionary", {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x00}, -1},
      {"preset dictionary in a stream chunk", {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x00}, KLXZChunkSize},
      {"header only", {0x78, 0xDA}, -1},
  };
  for (const Case& c : cases) {
    // The output starts with one byte, so the check for an empty result shows that a failed call
    // clears the buffer.
    Bytes out(1, 0);
    try {
      KLXZDecompressBuf(c.input.data(), static_cast<Integer>(c.input.size()), out, c.maxOutput);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.what;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message().rfind(u"Compression error -", 0), 0u) << c.what;
    }
    EXPECT_TRUE(out.empty()) << c.what;
  }
  TMemoryStream packed, unpacked;  // the same chunk inside a compressed stream
  // The first four bytes hold the total, lowest byte first, and the next four the length of the
  // chunk. The total of 11 counts the chunk's length field and its 7 data bytes, 4+7, but not
  // itself.
  const std::uint8_t stream[] = {11, 0, 0, 0, 7, 0, 0, 0, 0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x00};
  packed.WriteBuffer(stream, sizeof stream);
  packed.SetPosition(0);
  // Within a stream the decoding error must arrive as EReadError, and nothing of the failed chunk
  // may reach the destination.
  EXPECT_THROW(KLXDecompressStream(&packed, &unpacked, 1), EReadError);
  EXPECT_EQ(unpacked.GetSize(), 0);
}

Bytes StreamBytes(TMemoryStream& s) {
  // Copies from the start of the memory block whatever the current position is, and leaves that
  // position alone.
  const auto* p = static_cast<const std::uint8_t*>(s.GetMemory());
  return Bytes(p, p + s.GetSize());
}

TEST(KLXProcs, CompressedStreamsRoundTrip) {
  const Bytes inputs[] = {Bytes(), TextLikeBytes(100), TextLikeBytes(200000), RandomBytes(3 * KLXLZChunkSize + 5, 4)};
  for (BYTE mode : {0, 1}) {
    for (const Bytes& in : inputs) {
      TMemoryStream src, packed, out;
      src.WriteBuffer(in.data(), static_cast<Integer>(in.size()));
      src.SetPosition(0);
      packed.WriteBuffer("xy", 2);  // the format starts wherever the destination stands
      KLXCompressStream(&src, &packed, static_cast<Integer>(in.size()), mode);
      // The writer must end behind its last chunk, so that further data can follow directly.
      EXPECT_EQ(packed.GetPosition(), packed.GetSize());
      const Bytes all = StreamBytes(packed);
      // The cast keeps the top byte unsigned; shifted as a plain int, a value of 0x80 or more
      // would run into the sign bit.
      const std::uint32_t total = all[2] | all[3] << 8 | all[4] << 16 | std::uint32_t(all[5]) << 24;
      // The six bytes outside the total are the "xy" prefix and the four bytes of the total
      // itself.
      EXPECT_EQ(total + 6, all.size());
      packed.SetPosition(2);
      KLXDecompressStream(&packed, &out, mode);
      EXPECT_EQ(StreamBytes(out), in) << int(mode) << " " << in.size();
    }
  }
}

// Memory streams are decoded in place (read from their block, written at
// their end straight into it), other streams through buffers; the result is
// the same, also for what a stream cut short in its last chunk leaves behind.
TEST(KLXProcs, CompressedStreamsDecodeAlikeFromAndIntoEveryStream) {
  klxtest::TScratchDir dir("klxprocs");
  const Bytes in = TextLikeBytes(3 * KLXZChunkSize + 100);  // four chunks in either mode
  struct Dest {
    const char* what;
    bool file;
    Bytes before;  // the content before decoding
    std::size_t at;
  } dests[] = {
      {"empty memory", false, {}, 0},
      {"memory at its end", false, {'a', 'b'}, 2},
      {"memory in its middle", false, Bytes(200000, 'z'), 1},
      {"file", true, {}, 0},
  };
  for (BYTE mode : {0, 1}) {
    TMemoryStream src, packed;
    src.WriteBuffer(in.data(), static_cast<Integer>(in.size()));
    src.SetPosition(0);
    KLXCompressStream(&src, &packed, static_cast<Integer>(in.size()), mode);
    // The size of a chunk depends on the mode, and with it the amount of output that a cut stream
    // still yields.
    const std::size_t chunk = mode == 1 ? KLXZChunkSize : KLXLZChunkSize;
    for (const bool whole : {true, false}) {
      Bytes stream = StreamBytes(packed);
      // Ten bytes less damage only the fourth chunk. The three chunks before it are complete and
      // must still be delivered, which is why the expected output then ends at 3 * chunk.
      if (!whole) stream.resize(stream.size() - 10);
      const Bytes decoded(in.begin(), whole ? in.end() : in.begin() + 3 * chunk);
      for (const bool fileSource : {false, true}) {
        for (const Dest& d : dests) {
          SCOPED_TRACE(testing::Message() << "mode " << int(mode) << (whole ? ", whole" : ", cut")
                                          << (fileSource ? ", from a file, into " : ", from memory, into ") << d.what);
          std::unique_ptr<TStream> source, dest;
          if (fileSource) source = std::make_unique<TFileStream>(Utf8ToString(dir / "packed"), fmCreate);
          else source = std::make_unique<TMemoryStream>();
          source->WriteBuffer(stream.data(), static_cast<Integer>(stream.size()));
          source->SetPosition(0);
          // Both file names are used again in every round, so the comparison of sizes below relies
          // on fmCreate starting with an empty file.
          if (d.file) dest = std::make_unique<TFileStream>(Utf8ToString(dir / "out"), fmCreate);
          else dest = std::make_unique<TMemoryStream>();
          dest->WriteBuffer(d.before.data(), static_cast<Integer>(d.before.size()));
          dest->SetPosition(static_cast<Int64>(d.at));

          if (whole) KLXDecompressStream(source.get(), dest.get(), mode);
          else EXPECT_THROW(KLXDecompressStream(source.get(), dest.get(), mode), EReadError);

          Bytes expected = d.before;
          // Decoding overwrites from d.at onwards and extends the stream only when needed. Taking
          // the larger size keeps old content that lies behind the decoded part; at the end of
          // "ab" the result is simply two bytes longer than the decoded data.
          expected.resize(std::max(expected.size(), d.at + decoded.size()));
          std::copy(decoded.begin(), decoded.end(), expected.begin() + static_cast<std::ptrdiff_t>(d.at));
          // Also holds after the exception: the position stands behind the last complete chunk.
          EXPECT_EQ(dest->GetPosition(), static_cast<Int64>(d.at + decoded.size()));
          Bytes got(static_cast<std::size_t>(dest->GetSize()));
          dest->SetPosition(0);
          dest->ReadBuffer(got.data(), static_cast<Integer>(got.size()));
          // Comparing inside EXPECT_TRUE reports the two sizes on failure instead of printing the
          // long contents.
          EXPECT_TRUE(got == expected) << got.size() << " bytes, expected " << expected.size();
        }
      }
    }
  }
}

TEST(KLXProcs, CompressedStreamReadsOnlyItsRegion) {
  const Bytes in = TextLikeBytes(1000);
  TMemoryStream src, packed, out;
  src.WriteBuffer(in.data(), 1000);
  src.SetPosition(0);
  // Only 600 of the 1000 bytes are asked for, and the source must be left exactly behind them.
  KLXCompressStream(&src, &packed, 600, 0);
  EXPECT_EQ(src.GetPosition(), 600);
  // A count beyond what the source holds ends when the source runs dry.
  src.SetPosition(900);
  // From position 900 only 100 bytes remain. This second stream directly follows the first in the
  // same destination.
  KLXCompressStream(&src, &packed, 5000, 1);
  packed.SetPosition(0);
  // The first call must stop at the end of its own stream, or the second would not find the start
  // of the next one. Together they give 600+100=700 bytes.
  KLXDecompressStream(&packed, &out, 0);
  KLXDecompressStream(&packed, &out, 1);
  EXPECT_EQ(StreamBytes(out).size(), 700u);
}

TEST(KLXProcs, CompressedStreamRefusesDamage) {
  const Bytes in = RandomBytes(50000, 5);
  for (BYTE mode : {0, 1}) {
    TMemoryStream src, packed;
    src.WriteBuffer(in.data(), 50000);
    src.SetPosition(0);
    KLXCompressStream(&src, &packed, 50000, mode);
    const Bytes good = StreamBytes(packed);
    std::vector<Bytes> bad;
    bad.emplace_back(good.begin(), good.begin() + good.size() - 10);  // truncated
    bad.emplace_back(good.begin(), good.begin() + 2);                  // no total
    Bytes hugeChunk = good;
    // Bytes 4 to 7 are the length of the first chunk, lowest byte first, so index 7 raises it to
    // more than two thousand million.
    hugeChunk[7] = 0x7F;  // first chunk length far beyond any chunk
    bad.push_back(hugeChunk);
    Bytes badTotal = good;
    // A total of 2 leaves no room even for the four-byte length of one chunk.
    badTotal[0] = 2;
    badTotal[1] = badTotal[2] = badTotal[3] = 0;
    bad.push_back(badTotal);
    Bytes flipped = good;
    // Starting at 8 spares the total and the first chunk's length, so the first byte changed
    // already belongs to that chunk's data.
    for (std::size_t i = 8; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
    bad.push_back(flipped);
    for (const Bytes& b : bad) {
      TMemoryStream damaged, out;
      damaged.WriteBuffer(b.data(), static_cast<Integer>(b.size()));
      damaged.SetPosition(0);
      EXPECT_THROW(KLXDecompressStream(&damaged, &out, mode), EReadError) << int(mode);
    }
  }
}

TEST(KLXProcs, EmptyCompressedStream) {
  TMemoryStream src, packed, out;
  KLXCompressStream(&src, &packed, 0, 0);
  // An empty source gives just a total of zero, without any chunk.
  EXPECT_EQ(StreamBytes(packed), (Bytes{0, 0, 0, 0}));
  packed.SetPosition(0);
  KLXDecompressStream(&packed, &out, 0);
  EXPECT_EQ(out.GetSize(), 0);
}

}  // namespace
