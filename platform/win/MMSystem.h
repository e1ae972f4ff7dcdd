// The simple sound calls of the multimedia library: playing a WAV image from
// memory or stopping it, and asking whether a wave output device exists.
// Sound goes out through SDL's audio subsystem; on a machine without an audio
// device (a build server) there is no device and nothing plays. The WAV
// layout reader is shared with the code that reports a sound's format.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/rtl/WinDef.h"

inline constexpr UINT SND_SYNC = 0x0000;
inline constexpr UINT SND_ASYNC = 0x0001;
inline constexpr UINT SND_NODEFAULT = 0x0002;
inline constexpr UINT SND_MEMORY = 0x0004;
inline constexpr UINT SND_LOOP = 0x0008;

inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;

// The number of wave output devices; 0 when there is no audio.
UINT waveOutGetNumDevs();

// Plays the WAV file image `sound` of `size` bytes (SND_MEMORY must be set):
// synchronously, asynchronously (SND_ASYNC) or in a loop (SND_ASYNC |
// SND_LOOP). A sound already playing is stopped first. A null `sound` stops
// the current sound. The image is copied, so the caller may free it at once.
// Answers FALSE (with the last error set) when the image cannot be played.
BOOL sndPlaySoundMemory(const void* sound, std::size_t size, UINT flags);
// The platform's form: with SND_MEMORY the image's length is taken from its
// RIFF header (limited to what the header claims); nullptr stops the sound.
// File names are not supported.
BOOL sndPlaySoundW(const char16_t* sound, UINT flags);

// The layout of a WAV file image.
struct TWaveLayout {
  std::int32_t riffSize = 0;  // the 4 bytes after "RIFF"
  WORD formatTag = 0;
  WORD channels = 0;
  DWORD sampleRate = 0;
  DWORD avgBytesPerSec = 0;
  WORD blockAlign = 0;
  WORD bitsPerSample = 0;
  std::size_t dataOffset = 0;  // of the "data" chunk's bytes; 0 without one
  std::size_t dataSize = 0;    // limited to the bytes present
};
enum class TWaveParse {
  Ok,         // a RIFF/WAVE image with a format chunk
  NotWave,    // another kind of data
  Truncated,  // the data ends (or a chunk claims to end) inside the header
};
// Reads the RIFF header, then walks the chunks (LIST, JUNK and others are
// skipped) to the format chunk and the data chunk. Never reads beyond `size`.
TWaveParse ParseWaveImage(const void* data, std::size_t size, TWaveLayout& layout);
