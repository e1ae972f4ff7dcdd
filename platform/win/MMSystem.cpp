// Sound output over SDL's audio subsystem.
//
// A sound is copied and converted to a format SDL accepts, then fed to an
// audio device by SDL's callback on SDL's audio thread; the device lock
// guards the buffer the callback reads. Only one sound plays at a time, as
// with the platform's simple sound call.
#include "platform/win/MMSystem.h"

#include "platform/win/SdlApi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/os/WinError.h"
#include "platform/win/WinUser.h"
#include "platform/rtl/UnitRegistry.h"

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
WORD Le16(const std::uint8_t* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

}  // namespace

TWaveParse ParseWaveImage(const void* data, std::size_t size, TWaveLayout& layout) {
  layout = TWaveLayout{};
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (!p || size < 4) return TWaveParse::Truncated;
  if (std::memcmp(p, "RIFF", 4) != 0) return TWaveParse::NotWave;
  if (size < 12) return TWaveParse::Truncated;
  layout.riffSize = static_cast<std::int32_t>(Le32(p + 4));
  if (std::memcmp(p + 8, "WAVE", 4) != 0) return TWaveParse::NotWave;
  // The format chunk holds at least the 14 bytes every format shares; the
  // sample size follows in the 16-byte form that PCM files normally use.
  constexpr std::size_t kChunkHeader = 8, kFormatFields = 14, kFormatWithBits = 16;
  std::size_t at = 12;
  bool format = false;
  while (at < size) {
    if (size - at < kChunkHeader) return format ? TWaveParse::Ok : TWaveParse::Truncated;
    const std::uint8_t* chunk = p + at;
    const std::size_t length = Le32(chunk + 4);
    const std::size_t room = size - at - kChunkHeader;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !format) {
      if (length < kFormatFields || room < kFormatFields) return TWaveParse::Truncated;
      const std::uint8_t* f = chunk + kChunkHeader;
      layout.formatTag = Le16(f);
      layout.channels = Le16(f + 2);
      layout.sampleRate = Le32(f + 4);
      layout.avgBytesPerSec = Le32(f + 8);
      layout.blockAlign = Le16(f + 12);
      if (std::min(length, room) >= kFormatWithBits)
        layout.bitsPerSample = Le16(f + 14);
      else if (layout.formatTag == WAVE_FORMAT_PCM && layout.channels != 0)
        // The short form of PCM: the sample size follows from the frame size.
        layout.bitsPerSample = static_cast<WORD>(layout.blockAlign * 8 / layout.channels);
      format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && layout.dataOffset == 0) {
      layout.dataOffset = at + kChunkHeader;
      layout.dataSize = std::min(length, room);
    } else if (!format && length > room) {
      // A chunk before the format chunk that claims more than is there.
      return TWaveParse::Truncated;
    }
    if (format && layout.dataOffset) break;
    // Chunks are padded to an even length.
    const std::size_t step = kChunkHeader + length + (length & 1);
    if (step > size - at) break;
    at += step;
  }
  return format ? TWaveParse::Ok : TWaveParse::NotWave;
}

namespace {

// The sound being played and the device playing it.
struct TPlayer {
  std::mutex lock;  // guards the fields below against callers on several threads
  SDL_AudioDeviceID device = 0;
  std::vector<std::uint8_t> samples;
  std::size_t position = 0;
  bool loop = false;
  bool audioUp = false;
};

TPlayer* gPlayer = nullptr;


void Feed(void* user, Uint8* stream, int len) {
  auto* pl = static_cast<TPlayer*>(user);
  std::size_t done = 0;
  const std::size_t want = static_cast<std::size_t>(len);
  while (done < want && !pl->samples.empty()) {
    if (pl->position >= pl->samples.size()) {
      if (!pl->loop) break;
      pl->position = 0;
    }
    const std::size_t n = std::min(want - done, pl->samples.size() - pl->position);
    std::memcpy(stream + done, pl->samples.data() + pl->position, n);
    pl->position += n;
    done += n;
  }
  if (done < want) std::memset(stream + done, 0, want - done);
}

bool AudioUp(TPlayer& pl) {
  // SDL is loaded with the first sound; without it there is no device.
  if (!pl.audioUp) pl.audioUp = orv::sdl::Load() && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  return pl.audioUp;
}

// The audio subsystem is kept only while a device is open, so that each
// question about devices sees the machine as it is now.
void AudioDownWhenIdle(TPlayer& pl) {
  if (pl.audioUp && !pl.device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    pl.audioUp = false;
  }
}

void CloseDevice(TPlayer& pl) {
  if (pl.device) SDL_CloseAudioDevice(pl.device);
  pl.device = 0;
  pl.samples.clear();
  pl.position = 0;
}

SDL_AudioFormat SdlFormat(const TWaveLayout& l) {
  if (l.formatTag == WAVE_FORMAT_PCM) {
    switch (l.bitsPerSample) {
      case 8: return AUDIO_U8;
      case 16: return AUDIO_S16LSB;
      case 32: return AUDIO_S32LSB;
      default: return 0;
    }
  }
  if (l.formatTag == WAVE_FORMAT_IEEE_FLOAT && l.bitsPerSample == 32) return AUDIO_F32LSB;
  return 0;
}

// A device buffer of about 25 ms: short enough that stopping a sound (which
// waits for the device's thread) is quick, long enough not to stutter.
Uint16 BufferFrames(int rate) {
  Uint16 frames = 256;
  while (frames < 4096 && frames < rate / 40) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

bool Fail(TPlayer& pl, DWORD error) {
  AudioDownWhenIdle(pl);
  return Fail(error);
}

}  // namespace

UINT waveOutGetNumDevs() {
  if (!gPlayer) return 0;
  TPlayer& pl = *gPlayer;
  std::lock_guard<std::mutex> guard(pl.lock);
  if (!AudioUp(pl)) return 0;
  const int n = SDL_GetNumAudioDevices(0);
  AudioDownWhenIdle(pl);
  return n > 0 ? static_cast<UINT>(n) : 0;
}

BOOL sndPlaySoundMemory(const void* sound, std::size_t size, UINT flags) {
  // Before the unit starts or after it stops nothing plays.
  if (!gPlayer) return sound ? Fail(ERROR_INVALID_HANDLE) : 1;
  TPlayer& pl = *gPlayer;
  std::unique_lock<std::mutex> guard(pl.lock);
  CloseDevice(pl);
  if (!sound) {
    AudioDownWhenIdle(pl);
    return TRUE;
  }
  if (!(flags & SND_MEMORY)) return Fail(pl, ERROR_FILE_NOT_FOUND);
  TWaveLayout layout;
  if (ParseWaveImage(sound, size, layout) != TWaveParse::Ok || !layout.dataOffset) return Fail(pl, ERROR_BAD_FORMAT);
  const SDL_AudioFormat format = SdlFormat(layout);
  if (!format || layout.channels == 0 || layout.channels > 8 || layout.sampleRate == 0)
    return Fail(pl, ERROR_BAD_FORMAT);
  if (!AudioUp(pl)) return Fail(pl, ERROR_FILE_NOT_FOUND);
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(std::min<DWORD>(layout.sampleRate, 384000));
  want.format = format;
  want.channels = static_cast<Uint8>(layout.channels);
  want.samples = BufferFrames(want.freq);
  want.callback = Feed;
  want.userdata = &pl;
  const auto* bytes = static_cast<const std::uint8_t*>(sound) + layout.dataOffset;
  pl.samples.assign(bytes, bytes + layout.dataSize);
  pl.position = 0;
  pl.loop = (flags & SND_ASYNC) && (flags & SND_LOOP);
  pl.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!pl.device) {
    pl.samples.clear();
    return Fail(pl, ERROR_FILE_NOT_FOUND);
  }
  SDL_PauseAudioDevice(pl.device, 0);
  if (flags & SND_ASYNC) return TRUE;
  // Synchronous: wait until the callback has handed out every sample.
  const SDL_AudioDeviceID device = pl.device;
  guard.unlock();
  for (;;) {
    SDL_LockAudioDevice(device);
    const bool done = pl.position >= pl.samples.size();
    SDL_UnlockAudioDevice(device);
    if (done) break;
    SDL_Delay(10);
  }
  return TRUE;
}

BOOL sndPlaySoundW(const char16_t* sound, UINT flags) {
  if (!sound) return sndPlaySoundMemory(nullptr, 0, flags);
  if (!(flags & SND_MEMORY)) return Fail(ERROR_FILE_NOT_FOUND);
  const auto* p = reinterpret_cast<const std::uint8_t*>(sound);
  if (std::memcmp(p, "RIFF", 4) != 0) return Fail(ERROR_BAD_FORMAT);
  return sndPlaySoundMemory(sound, static_cast<std::size_t>(Le32(p + 4)) + 8, flags);
}

ORV_UNIT(MMSystem, UnitLevel::Win, 40, [] { gPlayer = new TPlayer; }, [] {
  {
    std::lock_guard<std::mutex> guard(gPlayer->lock);
    CloseDevice(*gPlayer);
    AudioDownWhenIdle(*gPlayer);
  }
  delete gPlayer;
  gPlayer = nullptr;
});
