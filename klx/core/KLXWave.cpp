// TKLXWave.
#include "klx/core/KLXWave.h"

#include "klx/core/KLXProcs.h"
#include "platform/classes/Filer.h"
#include "platform/os/WinError.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtilsConvert.h"
#include "platform/win/MMSystem.h"

// Keeps one RIFF/WAVE image in memory and loads, saves, copies, describes and plays it. The file,
// stream and compressed loaders meet in LoadBytes, which checks a fresh copy and only then hands
// it to SetData, the single place where the held sound is replaced and the change reported. Saving
// goes through WriteBytes, either as the bare image or with a 32-bit byte count in front. The Ex
// methods and the streamed Data property use the counted form, so their data can sit inside a
// larger stream.
ORV_CLASS_IMPL(TKLXCustomWave, TKLXObject)
ORV_CLASS_IMPL_FACTORY(TKLXWave, TKLXCustomWave, &orv::detail::ConstructKLXObject<TKLXWave>)

namespace {

constexpr char16_t kNotWave[] = u"GetWaveData: the data is not a RIFF/WAVE file with a format chunk";
constexpr char16_t kTruncated[] = u"GetWaveData: the data ends inside the WAV header";
// LZRW chunks of the compressed-stream format.
constexpr BYTE kCompressMode = 0;

UINT PlayFlags(TKLXSndPlayMode mode) {
  switch (mode) {
    case sdSync:
      return SND_NODEFAULT | SND_MEMORY;
    case sdLoop:
      return SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_LOOP;
    default:
      return SND_ASYNC | SND_NODEFAULT | SND_MEMORY;
  }
}

// A missing or empty stream counts as NotWave, so callers need no null check of their own before
// parsing.
TWaveParse Parse(TMemoryStream* data, TWaveLayout& layout) {
  if (!data || data->GetSize() == 0) return TWaveParse::NotWave;
  return ParseWaveImage(data->GetMemory(), static_cast<std::size_t>(data->GetSize()), layout);
}

}  // namespace

TKLXWave::TKLXWave(TPersistent* owner) : TKLXCustomWave(owner) {}

TKLXWave::~TKLXWave() {
  if (FMemoryWave) Stop();
}

std::unique_ptr<TKLXWave> TKLXWave::CreateFromFile(const String& fileName) {
  auto wave = std::make_unique<TKLXWave>(nullptr);
  wave->LoadFromFile(fileName);
  return wave;
}

bool TKLXWave::GetEmpty() const { return !FMemoryWave || FMemoryWave->GetSize() == 0; }

Int64 TKLXWave::GetSize() const { return FMemoryWave ? FMemoryWave->GetSize() : 0; }

// Parses the header anew on each call. Without a valid image the result keeps its default values;
// a file with 6 channels reports cmUnknown.
TKLXWaveInfo TKLXWave::GetInfo() const {
  TKLXWaveInfo info;
  TWaveLayout l;
  if (Parse(FMemoryWave.get(), l) != TWaveParse::Ok) return info;
  info.Size = l.riffSize;
  info.SampleRate = static_cast<std::int32_t>(l.sampleRate);
  info.Channels = l.channels == 1 ? TKLXChannelMode::cmMono : l.channels == 2 ? TKLXChannelMode::cmStereo : TKLXChannelMode::cmUnknown;
  info.Format = l.formatTag == WAVE_FORMAT_PCM ? wfPCM : wfUnknown;
  info.BitsCount = l.bitsPerSample;
  return info;
}

void TKLXWave::SetData(std::unique_ptr<TMemoryStream> data) {
  // The player works on a copy, but a sound that is replaced should not go on.
  if (FMemoryWave) Stop();
  FMemoryWave = std::move(data);
  if (FMemoryWave) FMemoryWave->SetPosition(0);
  Change();
}

void TKLXWave::FreeWave() { SetData(nullptr); }

// Reads count bytes from the current position. An empty stream or a zero count clears the sound
// instead of failing. On any exception the previous sound stays in place, because SetData is
// reached only after a successful parse.
void TKLXWave::LoadBytes(TStream* stream, Int64 count) {
  if (stream->GetSize() == 0 || count == 0) {
    SetData(nullptr);
    return;
  }
  // Checked before allocating, since count may come straight from the stream: at position 40 of
  // 100 bytes, 60 is accepted, while 61 or -1 throws.
  if (count < 0 || count > stream->GetSize() - stream->GetPosition())
    throw EReadError(u"Stream read error");
  auto data = std::make_unique<TMemoryStream>();
  data->SetSize(count);
  stream->ReadBuffer(data->GetMemory(), static_cast<Integer>(count));
  TWaveLayout layout;
  switch (Parse(data.get(), layout)) {
    case TWaveParse::Ok:
      SetData(std::move(data));
      return;
    case TWaveParse::Truncated:
      throw EKLXErrorCheckingWave(kTruncated);
    case TWaveParse::NotWave:
      throw EKLXErrorCheckingWave(kNotWave);
  }
}

void TKLXWave::LoadFromFile(const String& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadBytes(&file, file.GetSize());
}

void TKLXWave::LoadFromStream(TStream* stream) { LoadBytes(stream, stream->GetSize() - stream->GetPosition()); }

void TKLXWave::LoadFromStreamEx(TStream* stream) {
  std::int32_t count = 0;
  stream->ReadBuffer(&count, sizeof count);
  LoadBytes(stream, count);
}

void TKLXWave::LoadCompressedFromStream(TStream* stream) {
  TMemoryStream plain;
  KLXDecompressStream(stream, &plain, kCompressMode);
  // LoadFromStream takes only what lies after the position; from the end it would count 0 bytes
  // and clear the sound.
  plain.SetPosition(0);
  LoadFromStream(&plain);
}

void TKLXWave::WriteBytes(TStream* stream, bool withCount) {
  // Without data this writes a count of 0, which LoadFromStreamEx reads back as a cleared sound.
  // The empty stream created here stays, so DefineProperties then sees data as present.
  if (!FMemoryWave) FMemoryWave = std::make_unique<TMemoryStream>();
  const auto count = static_cast<std::int32_t>(FMemoryWave->GetSize());
  if (withCount) stream->WriteBuffer(&count, sizeof count);
  if (count > 0) stream->WriteBuffer(FMemoryWave->GetMemory(), count);
}

void TKLXWave::SaveToFile(const String& fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(&file);
}

void TKLXWave::SaveToStream(TStream* stream) {
  if (!GetEmpty()) WriteBytes(stream, false);
}

void TKLXWave::SaveToStreamEx(TStream* stream) { WriteBytes(stream, true); }

void TKLXWave::SaveCompressedToStream(TStream* stream) {
  TMemoryStream plain;
  SaveToStream(&plain);
  plain.SetPosition(0);
  KLXCompressStream(&plain, stream, static_cast<Integer>(plain.GetSize()), kCompressMode);
}

void TKLXWave::ReadWaveData(TStream* stream) { LoadFromStreamEx(stream); }

void TKLXWave::WriteWaveData(TStream* stream) { WriteBytes(stream, true); }

void TKLXWave::DefineProperties(TFiler* filer) {
  TKLXCustomWave::DefineProperties(filer);
  filer->DefineBinaryProperty(
      u"Data", [this](TStream* s) { ReadWaveData(s); }, [this](TStream* s) { WriteWaveData(s); },
      FMemoryWave != nullptr);
}

// A null source clears the sound. Another wave is copied in full, so the two objects share no
// buffer; other types go to the base class.
void TKLXWave::Assign(const TPersistent* source) {
  if (!source) {
    FreeWave();
    return;
  }
  if (const auto* w = dynamic_cast<const TKLXWave*>(source)) {
    // Self-assignment has nothing to copy and must not stop the sound.
    if (w == this) return;
    auto data = std::make_unique<TMemoryStream>();
    if (w->FMemoryWave) {
      w->FMemoryWave->SetPosition(0);
      data->CopyFrom(w->FMemoryWave.get(), 0);
      w->FMemoryWave->SetPosition(0);
    }
    SetData(std::move(data));
    return;
  }
  TKLXCustomWave::Assign(source);
}

bool TKLXWave::Play() {
  if (GetEmpty() || waveOutGetNumDevs() == 0) return false;
  if (!sndPlaySoundMemory(FMemoryWave->GetMemory(), static_cast<std::size_t>(FMemoryWave->GetSize()),
                          PlayFlags(sdAsync))) {
    // Read first, because building the message could overwrite the error code.
    const DWORD code = GetLastError();
    throw EOSError(u"The sound cannot be played (error " + IntToStr(static_cast<unsigned>(code)) + u")",
                   static_cast<int>(code));
  }
  return true;
}

// Unlike Play, reports a playback failure as false rather than raising EOSError.
bool TKLXWave::PlaySoundExt(TKLXSndPlayMode aValue) {
  if (GetEmpty() || waveOutGetNumDevs() == 0) return false;
  return sndPlaySoundMemory(FMemoryWave->GetMemory(), static_cast<std::size_t>(FMemoryWave->GetSize()),
                            PlayFlags(aValue)) != 0;
}

// Null data is the request to stop; nothing in the call identifies this object's own sound.
void TKLXWave::Stop() { sndPlaySoundMemory(nullptr, 0, SND_MEMORY); }
