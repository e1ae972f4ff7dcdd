// WAV sounds: the format read from the header (checked against sox), the
// loads and saves in every form, damaged data, and playing.
#include "klx/core/KLXWave.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "tests/klx/core/KLXDrawTestSupport.h"
#include "tests/klx/core/KLXTestSupport.h"
#include "tests/support/Services.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds WAV images in memory, loads them into the wave class and checks the format it reports,
// the bytes it keeps and the errors it raises. Format makes the body of a format chunk, Chunk adds
// an id and a size, Wav wraps the chunks as RIFF, and FillWave puts the image into a stream and
// rewinds it for loading. Numbers are written low byte first, as the WAV format requires. The sox
// tools serve as an independent judge of the header where they are installed. Playing is tested
// through SDL drivers chosen by an environment variable.
void Put32(Bytes& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void Put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The size field holds the length without padding. An odd body is followed by one zero byte so
// that the next chunk starts at an even offset: a body of 5 bytes is stored with size 5 and takes
// up 6.
void Chunk(Bytes& b, const char* id, const Bytes& body) {
  b.insert(b.end(), id, id + 4);
  Put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() & 1) b.push_back(0);
}
Bytes Format(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  Bytes f;
  // The bytes of one frame across all channels: two channels of 16 bits give 4, and at 44100
  // frames a second that makes 176400 bytes a second.
  const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
  Put16(f, tag);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * align);
  Put16(f, align);
  Put16(f, bits);
  return f;
}
// A RIFF/WAVE image of the given chunks.
Bytes Wav(const std::vector<std::pair<const char*, Bytes>>& chunks) {
  // The body starts with the WAVE mark because the RIFF size counts it, but not the 8 bytes of the
  // RIFF id and the size itself.
  Bytes body{'W', 'A', 'V', 'E'};
  for (const auto& [id, data] : chunks) Chunk(body, id, data);
  Bytes b{'R', 'I', 'F', 'F'};
  Put32(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
// Eight samples of 0x80, the middle of the unsigned 8-bit range and therefore silence.
Bytes MonoPcm8() { return Wav({{"fmt ", Format(1, 1, 8000, 8)}, {"data", Bytes(8, 0x80)}}); }

// Declared ahead because the constructor of TLoadedWave needs it.
void FillWave(TMemoryStream& s, const Bytes& b);

// A sound loaded with MonoPcm8, and a counter of its changes from then on.
struct TLoadedWave {
  TKLXWave wave{nullptr};
  int changes = 0;
  TLoadedWave() {
    TMemoryStream s;
    FillWave(s, MonoPcm8());
    wave.LoadFromStream(&s);
    // Attached after the load, so that the load itself is not counted and the counter starts at 0.
    wave.SetOnChange([this](TObject*) { ++changes; });
  }
};

void FillWave(TMemoryStream& s, const Bytes& b) {
  s.Clear();
  s.WriteBuffer(b.data(), static_cast<Integer>(b.size()));
  // Writing leaves the position at the end; without the rewind a load would find nothing to read.
  s.SetPosition(0);
}
// Takes the whole stream whatever its position, and copies it so that the result outlives later
// changes to the stream.
Bytes Contents(TMemoryStream* s) {
  const auto* p = static_cast<const std::uint8_t*>(s->GetMemory());
  return Bytes(p, p + s->GetSize());
}

TEST(KLXWave, InfoOfAHeader) {
  TKLXWave w(nullptr);
  // Before a load there is no header to read, and the questions about it are answered with zero or
  // unknown and do not raise.
  EXPECT_TRUE(w.GetEmpty());
  EXPECT_EQ(w.GetBits(), 0);
  EXPECT_EQ(w.GetFormat(), wfUnknown);
  TMemoryStream s;
  const Bytes image = MonoPcm8();
  FillWave(s, image);
  w.LoadFromStream(&s);
  EXPECT_EQ(w.GetFormat(), wfPCM);
  EXPECT_EQ(w.GetChannelMode(), TKLXChannelMode::cmMono);
  EXPECT_EQ(w.GetSampleRate(), 8000);
  EXPECT_EQ(w.GetBits(), 8);  // bits per sample, not the block alignment
  // The size from the RIFF header: 4 for the WAVE mark, 24 for the format chunk and 16 for the
  // data chunk make 44, and the whole image has 52 bytes.
  EXPECT_EQ(w.GetInfo().Size, static_cast<std::int32_t>(image.size() - 8));
  EXPECT_EQ(w.GetSize(), static_cast<Int64>(image.size()));
}

// Runs a shell command; false when it fails.
bool Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
// Gives what the command printed, without the line end and spaces behind it, so that it can be
// compared with a number turned into text. A command that cannot be started gives an empty string.
std::string Output(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[128];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}
Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}
void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST(KLXWave, InfoAgreesWithSox) {
  // Both programs are needed: sox makes the files and soxi reports their format.
  if (!Shell("command -v sox") || !Shell("command -v soxi")) ORV_SKIP_WITHOUT_TOOL() << "sox is not installed";
  klxtest::TScratchDir dir("klxwave");
  struct Case {
    const char* name;
    const char* options;
  };
  const Case cases[] = {
      {"mono8.wav", "-r 8000 -c 1 -b 8 -e unsigned-integer"},
      {"stereo16.wav", "-r 44100 -c 2 -b 16 -e signed-integer"},
      {"float32.wav", "-r 22050 -c 1 -b 32 -e floating-point"},
  };
  for (const Case& c : cases) {
    const std::string file = dir / c.name;
    ASSERT_TRUE(Shell(std::string("sox -n ") + c.options + " " + file + " synth 0.05 sine 440")) << c.name;
    // The same sound with a LIST and a JUNK chunk in front of the format chunk.
    Bytes image = ReadFile(file);
    Bytes extra;
    Chunk(extra, "LIST", Bytes{'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 3, 0, 0, 0, 'o', 'r', 'v', 0});
    // The odd length is deliberate: a reader that steps over 5 bytes and forgets the padding would
    // miss the format chunk behind it.
    Chunk(extra, "JUNK", Bytes(5, 0));
    // Offset 12 is just behind the RIFF id, the size and the WAVE mark, so the new chunks come
    // before all the others.
    image.insert(image.begin() + 12, extra.begin(), extra.end());
    // The insertion made the image longer, so the size at offset 4 is worked out anew to keep the
    // header consistent.
    const std::uint32_t riff = static_cast<std::uint32_t>(image.size() - 8);
    std::memcpy(image.data() + 4, &riff, 4);
    const std::string listed = dir / (std::string("list-") + c.name);
    WriteFile(listed, image);

    for (const std::string& path : {file, listed}) {
      SCOPED_TRACE(path);
      auto w = TKLXWave::CreateFromFile(Utf8ToString(path));
      EXPECT_EQ(std::to_string(w->GetSampleRate()), Output("soxi -r " + path));
      EXPECT_EQ(std::to_string(w->GetBits()), Output("soxi -b " + path));
      const std::string channels = Output("soxi -c " + path);
      EXPECT_EQ(w->GetChannelMode(), channels == "1" ? TKLXChannelMode::cmMono : channels == "2" ? TKLXChannelMode::cmStereo : TKLXChannelMode::cmUnknown);
      // Floating-point samples are not PCM, so their format is reported as unknown although rate,
      // bits and channels are still read.
      EXPECT_EQ(w->GetFormat(), std::string(c.options).find("floating") == std::string::npos ? wfPCM : wfUnknown);
    }
  }
}

// The format chunk in its short, 14-byte form (no sample size field) is a
// whole header: PCM's sample size follows from its frame size.
TEST(KLXWave, AShortFormatChunkIsTaken) {
  struct Case {
    const char* name;
    std::uint16_t tag, channels;
    std::uint32_t rate;
    std::uint16_t bits, expectedBits;
  };
  const Case cases[] = {
      {"mono 8-bit PCM", 1, 1, 8000, 8, 8},
      {"stereo 16-bit PCM", 1, 2, 44100, 16, 16},
      {"another format", 2, 1, 22050, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes format = Format(c.tag, c.channels, c.rate, c.bits);
    // The sample size is the last field of the 16-byte body, so cutting to 14 removes just that.
    format.resize(14);
    TKLXWave w(nullptr);
    TMemoryStream s;
    FillWave(s, Wav({{"fmt ", format}, {"data", Bytes(8, 0x80)}}));
    ASSERT_NO_THROW(w.LoadFromStream(&s));
    EXPECT_FALSE(w.GetEmpty());
    EXPECT_EQ(w.GetSampleRate(), static_cast<int>(c.rate));
    // For 16-bit stereo the frame size is 4 bytes, and 4 * 8 / 2 channels gives 16. For a tag
    // other than PCM this sum is not valid, so 0 is expected.
    EXPECT_EQ(w.GetBits(), c.expectedBits);
    EXPECT_EQ(w.GetChannelMode(), c.channels == 1 ? TKLXChannelMode::cmMono : TKLXChannelMode::cmStereo);
  }
}

TEST(KLXWave, DamagedDataRaisesAndKeepsTheSound) {
  struct Case {
    const char* name;
    Bytes data;
    bool truncated;  // the header is cut short, rather than another kind of data
  };
  // Ten bytes are less than even the short form of 14, so the header cannot be complete.
  Bytes shortFmt = Wav({{"fmt ", Bytes(10, 1)}});
  Bytes bigList = Wav({{"LIST", Bytes(4, 0)}, {"fmt ", Format(1, 1, 8000, 8)}});
  // Offset 16 is the low byte of the LIST size, which follows the 12 bytes of the RIFF header and
  // the chunk id; it turns 4 into 255.
  bigList[16] = 0xFF;  // the LIST chunk claims far more than there is
  Bytes noFmt = Wav({{"data", Bytes(4, 0)}});
  Bytes cut = MonoPcm8();
  // The format body starts at offset 20, so 30 bytes leave it 10 of its 16.
  cut.resize(30);
  const Case cases[] = {
      {"not RIFF", Bytes{'M', 'Z', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false},
      {"ten bytes of RIFF", Bytes{'R', 'I', 'F', 'F', 1, 0, 0, 0, 'W', 'A'}, true},
      {"not WAVE", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, false},
      {"short format chunk", shortFmt, true},
      {"chunk beyond the end", bigList, true},
      {"format chunk cut", cut, true},
      {"no format chunk", noFmt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new sound for each row, so that a row which did damage it could not affect the next.
    TLoadedWave loaded;
    TKLXWave& w = loaded.wave;
    TMemoryStream s;
    FillWave(s, c.data);
    try {
      w.LoadFromStream(&s);
      ADD_FAILURE() << "no error";
    } catch (const EKLXErrorCheckingWave& e) {
      EXPECT_EQ(e.Message().rfind(u"GetWaveData: ", 0), 0u);
      // The message speaks of data that ends too soon only when the header is cut short; other
      // kinds of data get a different text.
      EXPECT_EQ(e.Message().find(u"ends") != String::npos, c.truncated);
    }
    // A failed load must be invisible: no change is reported and the old sound still answers with
    // its own rate.
    EXPECT_EQ(loaded.changes, 0);
    EXPECT_EQ(w.GetSampleRate(), 8000);
  }
}

TEST(KLXWave, CountsAreChecked) {
  TKLXWave w(nullptr);
  TMemoryStream s;
  // The count in front of the image is tried negative, larger than the 52 bytes that follow, and
  // at the largest value, where adding to it could overflow.
  for (std::int32_t count : {-5, 1000, 0x7FFFFFFF}) {
    Bytes b;
    Put32(b, static_cast<std::uint32_t>(count));
    const Bytes image = MonoPcm8();
    b.insert(b.end(), image.begin(), image.end());
    FillWave(s, b);
    EXPECT_THROW(w.LoadFromStreamEx(&s), EReadError) << count;
  }
  EXPECT_TRUE(w.GetEmpty());
  // A damaged compressed form.
  FillWave(s, Bytes{10, 0, 0, 0, 99, 0, 0, 0, 1, 2});
  // The leading numbers, 10 and 99, are both more than the bytes behind them.
  EXPECT_THROW(w.LoadCompressedFromStream(&s), EReadError);
}

TEST(KLXWave, EmptyStreamEmptiesTheSound) {
  TLoadedWave loaded;
  TMemoryStream empty;
  // A stream without data is no error, unlike a damaged one: it clears the sound and reports one
  // change.
  loaded.wave.LoadFromStream(&empty);
  EXPECT_TRUE(loaded.wave.GetEmpty());
  EXPECT_EQ(loaded.changes, 1);
}

TEST(KLXWave, RoundTripsInEveryForm) {
  const Bytes image = Wav({{"fmt ", Format(1, 2, 11025, 16)}, {"data", Bytes(400, 7)}});
  TKLXWave w(nullptr);
  TMemoryStream s;
  FillWave(s, image);
  w.LoadFromStream(&s);

  TKLXWave copy(nullptr);
  TMemoryStream out;
  w.SaveToStreamEx(&out);
  // Saving leaves the position behind the data, so the stream is rewound before it is read back.
  out.SetPosition(0);
  copy.LoadFromStreamEx(&out);
  EXPECT_EQ(Contents(copy.GetMemoryWave()), image);

  out.Clear();
  w.SaveCompressedToStream(&out);
  out.SetPosition(0);
  // The copy still holds the same image from the step before; emptied first, it cannot pass the
  // check unless the compressed load really filled it.
  copy.FreeWave();
  copy.LoadCompressedFromStream(&out);
  EXPECT_EQ(Contents(copy.GetMemoryWave()), image);

  klxtest::TScratchDir dir("klxwave");
  w.SaveToFile(Utf8ToString(dir / "a.wav"));
  EXPECT_EQ(ReadFile(dir / "a.wav"), image);

  // The last form is the streaming of a component that owns a wave, which goes through its stored
  // properties.
  klxtest::TDrawHolder holder(nullptr);
  holder.GetWave()->Assign(&w);
  auto read = klxtest::RoundTrip(&holder);
  EXPECT_EQ(Contents(read->GetWave()->GetMemoryWave()), image);
}

TEST(KLXWave, EmptySoundSavesACountOfZero) {
  TKLXWave w(nullptr);
  TMemoryStream out;
  w.SaveToStreamEx(&out);
  // An empty sound still writes its four-byte count, so a reader finds a zero and not the end of
  // the stream.
  EXPECT_EQ(Contents(&out), (Bytes{0, 0, 0, 0}));
  // The sound now has a stream, so "Data" is stored, and reads back as empty.
  ASSERT_NE(w.GetMemoryWave(), nullptr);
  klxtest::TDrawHolder holder(nullptr);
  holder.GetWave()->Assign(&w);
  auto read = klxtest::RoundTrip(&holder);
  EXPECT_TRUE(read->GetWave()->GetEmpty());
}

TEST(KLXWave, PlaysOnlyWithADevice) {
  TLoadedWave loaded;
  TKLXWave& w = loaded.wave;
  {
    // No driver has this name, so there is no device to open and playing has to answer false. The
    // guard ends with the block, before the next driver is set.
    klxtest::TEnvGuard none("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_FALSE(w.Play());
    EXPECT_FALSE(w.PlaySound(sdLoop));
  }
  // SDL's dummy driver accepts sound without any hardware, so playing succeeds on a machine that
  // has no sound card.
  klxtest::TEnvGuard dummy("SDL_AUDIODRIVER", "dummy");
  TKLXWave empty(nullptr);
  // A device is available now, so the refusal comes from the missing sound.
  EXPECT_FALSE(empty.Play());
  EXPECT_TRUE(w.Play());
  EXPECT_TRUE(w.PlaySound(sdLoop));
  // A looped sound does not end by itself, so it is stopped before the test finishes.
  w.Stop();
  EXPECT_EQ(w.GetSampleRate(), 8000);
}

}  // namespace
