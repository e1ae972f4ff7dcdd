// TKLXWave: one WAV sound held in memory as the bytes of its file. It reports
// the sound's format, plays it, loads and saves it (plain, with a byte count,
// or compressed), and streams itself in form data as the property "Data".
#pragma once
#include <cstdint>
#include <memory>

#include "klx/core/KLXObject.h"
#include "platform/rtl/Exceptions.h"

class TStream;
class TMemoryStream;

enum TKLXSndPlayMode { sdSync, sdAsync, sdLoop };
enum class TKLXChannelMode { cmUnknown, cmMono, cmStereo };
enum TKLXWaveFormat { wfUnknown, wfPCM };

struct TKLXWaveInfo {
  std::int32_t Size = 0;  // the RIFF chunk size
  std::int32_t SampleRate = 0;
  TKLXChannelMode Channels = TKLXChannelMode::cmUnknown;
  TKLXWaveFormat Format = wfUnknown;
  std::uint16_t BitsCount = 0;  // bits per sample
};

// The bytes are not a WAV file: they end inside its header, or they are
// another kind of data.
ORV_DECLARE_EXCEPTION(EKLXErrorCheckingWave, Exception);

class TKLXCustomWave : public TKLXObject {
  ORV_CLASS(TKLXCustomWave, TKLXObject)

 public:
  using TKLXObject::TKLXObject;
  virtual bool PlaySoundExt(TKLXSndPlayMode aValue) = 0;
  bool PlaySound(TKLXSndPlayMode aValue) { return PlaySoundExt(aValue); }
};

class TKLXWave : public TKLXCustomWave {
  ORV_CLASS(TKLXWave, TKLXCustomWave)

 public:
  explicit TKLXWave(TPersistent* owner);
  ~TKLXWave() override;
  // A sound without owner loaded from a file.
  static std::unique_ptr<TKLXWave> CreateFromFile(const String& fileName);

  void Assign(const TPersistent* source) override;
  void DefineProperties(TFiler* filer) override;

  // The WAV file bytes, or nullptr when there are none.
  TMemoryStream* GetMemoryWave() const { return FMemoryWave.get(); }
  bool GetEmpty() const;
  Int64 GetSize() const;
  TKLXWaveInfo GetInfo() const;
  std::uint16_t GetBits() const { return GetInfo().BitsCount; }
  TKLXChannelMode GetChannelMode() const { return GetInfo().Channels; }
  TKLXWaveFormat GetFormat() const { return GetInfo().Format; }
  std::int32_t GetSampleRate() const { return GetInfo().SampleRate; }

  void FreeWave();
  // Loads raise EKLXErrorCheckingWave for bytes that are not a WAV file and
  // keep the sound they had; an empty source makes the sound empty.
  virtual void LoadFromFile(const String& fileName);
  // The bytes from the stream's position to its end.
  virtual void LoadFromStream(TStream* stream);
  // An Int32 count, then that many bytes.
  void LoadFromStreamEx(TStream* stream);
  void LoadCompressedFromStream(TStream* stream);
  virtual void SaveToFile(const String& fileName);
  virtual void SaveToStream(TStream* stream);
  void SaveToStreamEx(TStream* stream);
  void SaveCompressedToStream(TStream* stream);

  // Plays asynchronously. False when empty or without a sound device; raises
  // EOSError when the sound cannot start.
  bool Play();
  bool PlaySoundExt(TKLXSndPlayMode aValue) override;
  // Ends the sound the process is playing.
  void Stop();

 protected:
  virtual void ReadWaveData(TStream* stream);
  virtual void WriteWaveData(TStream* stream);

 private:
  void LoadBytes(TStream* stream, Int64 count);
  void SetData(std::unique_ptr<TMemoryStream> data);
  void WriteBytes(TStream* stream, bool withCount);

  std::unique_ptr<TMemoryStream> FMemoryWave;
};
