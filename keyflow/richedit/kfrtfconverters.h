// Text converters: shared libraries that other software installs to turn
// documents of foreign formats into rich text and back. They are listed in
// the registry (TkfRtfConverterList); TkfRTFConverter loads one of them and
// runs a conversion between a file and a rich edit's content.
//
// The module interface: C entry points looked up by name. Texts (file path,
// format class, subset) reach a module as movable global memory blocks
// holding a null-terminated UTF-8 string (a path as the file system takes
// it); the module locks them with
// GlobalLock. The conversion itself streams through one transfer block of
// kfConverterBufferSize bytes and a callback without context: the module
// fills the block and calls the output callback with the byte count
// (import), or calls the input callback, which fills the block and answers
// the count (export). A program that loads converters exports the global
// memory routines for them (kfrtfconverters.exports).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/rtl/Objects.h"
#include "platform/rtl/RtlString.h"
#include "platform/rtl/WinDef.h"

class TStringList;
class TkfCustomRichEdit;

inline constexpr int kfConverterBufferSize = 0x4000;

// The registry key the converters are listed under, followed by "Import" or "Export".
inline constexpr char16_t kfConverterRegPath[] = u"\\Software\\Microsoft\\Shared Tools\\Text Converters\\";

// Converter result codes.
inline constexpr std::int16_t fceOpenInFileErr = -1;
inline constexpr std::int16_t fceReadErr = -2;
inline constexpr std::int16_t fceWriteErr = -4;
inline constexpr std::int16_t fceInvalidFile = -5;
inline constexpr std::int16_t fceNoMemory = -8;
inline constexpr std::int16_t fceOpenOutFileErr = -12;
inline constexpr std::int16_t fceUserCancel = -13;
inline constexpr std::int16_t fceWrongFileType = -14;

// The entry points of a converter module.
extern "C" {
using TkfRtfCallback = long (*)(long cch, long percent);
using TkfInitConverter32 = long (*)(HANDLE hwnd, const char* moduleName);
using TkfUninitConverter = void (*)();
using TkfIsFormatCorrect32 = std::int16_t (*)(HANDLE file, HANDLE formatClass);
using TkfForeignToRtf32 = std::int16_t (*)(HANDLE file, void* storage, HANDLE buffer, HANDLE formatClass,
                                       HANDLE subset, TkfRtfCallback output);
using TkfRtfToForeign32 = std::int16_t (*)(HANDLE file, void* storage, HANDLE buffer, HANDLE formatClass,
                                       TkfRtfCallback input);
using TkfCchFetchLpszError = long (*)(long code, char* text, long size);
}

// The installed import or export converters, entry i of every list belonging
// to the same converter, in the sorted order of Description.
class TkfRtfConverterList : public TObject {
  ORV_CLASS(TkfRtfConverterList, TObject)

 public:
  explicit TkfRtfConverterList(bool Import);
  ~TkfRtfConverterList() override;

  void GetConverterList(HKEY regRoot, const String& regPath, const String& appName, bool Import);

  std::unique_ptr<TStringList> RawDescription;
  std::unique_ptr<TStringList> LibPath;
  std::unique_ptr<TStringList> Description;  // sorted, duplicates kept
  std::unique_ptr<TStringList> FormatClass;
  std::unique_ptr<TStringList> Filters;      // "*.doc;*.dot"
  // For open and save dialogs: "Word 97 (*.doc;*.dot)|*.doc;*.dot|...".
  String FilterList;
};

// One loaded converter module, for one conversion. Load failures are shown to
// the user and leave the object without entry points; a conversion then
// answers fceWrongFileType.
class TkfRTFConverter : public TObject {
  ORV_CLASS(TkfRTFConverter, TObject)

 public:
  TkfRTFConverter(HWND hwnd, const String& libpath);
  ~TkfRTFConverter() override;

  // Each answers 0 or a converter result code. An import replaces the
  // control's content only when the converter succeeded.
  std::int16_t ForeignToRTF(TkfCustomRichEdit* richedit, const String& filepath, const String& formatClass);
  std::int16_t RTFToForeign(TkfCustomRichEdit* richedit, const String& filepath, const String& formatclass);
  bool IsKnownFormat(const String& FilePath);
  String GetErrorMessage(std::int16_t ErrorCode);

  bool IsLoaded() const { return FLibrary != nullptr; }

  HMODULE FLibrary = nullptr;
  TkfInitConverter32 InitConverter32 = nullptr;
  TkfUninitConverter UninitConverter = nullptr;
  TkfIsFormatCorrect32 IsFormatCorrect32 = nullptr;
  TkfForeignToRtf32 ForeignToRtf32 = nullptr;
  TkfRtfToForeign32 RtfToForeign32 = nullptr;
  void* RegisterApp = nullptr;
  TkfCchFetchLpszError CchFetchLpszError = nullptr;
  void* GetReadNames = nullptr;
  void* GetWriteNames = nullptr;
  void* RegisterConverter = nullptr;

 private:
  void Unload();
};

// A null-terminated UTF-8 copy of S in a movable global block; nullptr when
// the block cannot be made.
HANDLE StringToGlobalHandle(const String& S);
