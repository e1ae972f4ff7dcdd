// The text converter list and the converter module: reading the registry,
// loading a module, and the two conversions with their callbacks.
#include "keyflow/richedit/kfrtfconverters.h"

#include <algorithm>
#include <cstring>

#include "keyflow/common/KFStrings.h"
#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichstrings.h"
#include "platform/os/Modules.h"
#include "platform/os/Registry.h"
#include "platform/os/SysInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/TextBytes.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/WinUser.h"

// Lists the text converters found in the registry and runs one of them to bring a foreign file
// into a rich edit or write its content out. TkfRtfConverterList keeps parallel lists and joins
// them into a filter for a file dialog. TkfRTFConverter loads a module, looks up its entry points
// and converts through a memory stream of rich text. The module's callbacks reach that stream and
// the transfer block through two globals, which have to be set before the converter is called and
// are cleared by TConversionHandles.
ORV_CLASS_IMPL(TkfRtfConverterList, TObject)
ORV_CLASS_IMPL(TkfRTFConverter, TObject)

namespace {

constexpr char16_t kImportKey[] = u"Import";
constexpr char16_t kExportKey[] = u"Export";
constexpr char16_t kCannotLoad[] = u"Unable to load library ";
constexpr char16_t kEntryPointsMissing[] = u"Unable to initialize library (required entry points missing)";
constexpr char16_t kInitFailed[] = u"Unable to initialize library (initialization failed)";
constexpr int kErrorTextSize = 256;

// The running conversion: the callbacks carry no context, so one conversion
// runs at a time.
TStream* gConversionStream = nullptr;
HGLOBAL gConversionBuffer = nullptr;

// Takes the converter's bytes from the transfer block; never more than the block holds.
long RtfOut(long cch, long /*percent*/) {
  // The block is moveable, so its address holds only between GlobalLock and GlobalUnlock.
  auto* bytes = static_cast<const BYTE*>(GlobalLock(gConversionBuffer));
  if (!bytes) return fceNoMemory;
  const long count = std::clamp<long>(cch, 0, kfConverterBufferSize);
  long result = 0;
  try {
    if (count > 0) gConversionStream->WriteBuffer(bytes, static_cast<Integer>(count));
  } catch (...) {
    // An exception must not unwind through the converter's own code, so it is turned into an error
    // code.
    result = fceNoMemory;
  }
  GlobalUnlock(gConversionBuffer);
  return result;
}

// Fills the transfer block with the next bytes of rich text; 0 at the end.
long RtfIn(long /*options*/, long /*percent*/) {
  auto* bytes = static_cast<BYTE*>(GlobalLock(gConversionBuffer));
  if (!bytes) return fceNoMemory;
  long result;
  try {
    // The count read is also the answer: full blocks, then the rest, then 0 to end the text.
    result = gConversionStream->Read(bytes, kfConverterBufferSize);
  } catch (...) {
    result = fceWriteErr;
  }
  GlobalUnlock(gConversionBuffer);
  return result;
}

// The handles of one conversion, freed whatever way it ends.
struct TConversionHandles {
  HANDLE File = nullptr;
  HANDLE Class = nullptr;
  HANDLE Subset = nullptr;
  HGLOBAL Buffer = nullptr;
  // Runs on early returns too and skips handles that are still null. It clears the globals for
  // IsKnownFormat as well, which therefore must not run inside a conversion.
  ~TConversionHandles() {
    for (HANDLE h : {File, Class, Subset, Buffer})
      if (h) GlobalFree(h);
    gConversionBuffer = nullptr;
    gConversionStream = nullptr;
  }
};

HGLOBAL NewTransferBuffer() { return GlobalAlloc(GHND, kfConverterBufferSize); }

// Used for modules that do not export CchFetchLpszError; a code without a case gets the general
// text.
String DefaultErrorText(std::int16_t code) {
  switch (code) {
    case fceOpenInFileErr: return u"Could not open input file";
    case fceReadErr: return u"Error during read";
    case fceWriteErr: return u"Error during write";
    case fceInvalidFile: return u"Invalid data in conversion file";
    case fceNoMemory: return u"Out of memory";
    case fceOpenOutFileErr: return u"Could not open output file";
    case fceUserCancel: return u"Conversion cancelled by user";
    case fceWrongFileType: return u"Wrong file type for this converter";
    default: return u"Error importing or exporting";
  }
}

// "*.doc;*.dot" from "doc dot"; an empty part (two blanks) ends the list. An
// extension holding a separator of the dialog's filter list is left out: it
// would split its filter or shift every pair after it.
String FilterOfExtensions(const String& extensions) {
  String filter;
  int pos = 1;
  while (pos != -1) {
    const String ext = kfNextToken(extensions, u" ", pos);
    if (ext.empty()) break;
    // pos has already moved on, so the loop goes straight to the next part: "doc a;b dot" gives
    // "*.doc;*.dot".
    if (ext.find_first_of(u";|") != String::npos) continue;
    if (!filter.empty()) filter += u';';
    filter += u"*." + ext;
  }
  return filter;
}

template <typename T>
T EntryPoint(HMODULE module, const char* name) {
  return reinterpret_cast<T>(GetProcAddress(module, name));
}

}  // namespace

// Answers a block the caller must free, holding UTF-8 with its terminator. An empty S still gives
// a block of one byte, so null means failure.
HANDLE StringToGlobalHandle(const String& S) {
  const std::string text = StringToUtf8(S);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (!block) return nullptr;
  auto* bytes = static_cast<char*>(GlobalLock(block));
  if (!bytes) {
    GlobalFree(block);
    return nullptr;
  }
  std::memcpy(bytes, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  return block;
}

// ---- TkfRtfConverterList

TkfRtfConverterList::TkfRtfConverterList(bool Import)
    : RawDescription(std::make_unique<TStringList>()),
      LibPath(std::make_unique<TStringList>()),
      Description(std::make_unique<TStringList>()),
      FormatClass(std::make_unique<TStringList>()),
      Filters(std::make_unique<TStringList>()) {
  // Duplicates are accepted so that two converters with the same title both get an entry in all
  // five lists.
  Description->SetSorted(true);
  Description->SetDuplicates(dupAccept);
  GetConverterList(HKEY_LOCAL_MACHINE, kfConverterRegPath, String(), Import);
  // Built once the lists are complete, as a later insert would shift the pairs. "A" with the
  // filter "*.a" becomes "A (*.a)|*.a".
  for (Integer i = 0; i < Description->GetCount(); ++i) {
    if (i > 0) FilterList += u'|';
    const String filter = Filters->Get(i);
    FilterList += Description->Get(i) + u" (" + filter + u")|" + filter;
  }
}

TkfRtfConverterList::~TkfRtfConverterList() = default;

void TkfRtfConverterList::GetConverterList(HKEY regRoot, const String& regPath, const String& appName,
                                           bool Import) {
  const String listPath = regPath + (Import ? kImportKey : kExportKey);
  TRegistry reg(KEY_READ);
  reg.SetRootKey(regRoot);
  if (!reg.OpenKeyReadOnly(listPath)) return;
  // The names are collected first because the same TRegistry then opens the subkeys one after
  // another.
  const std::vector<String> names = reg.KeyNames();
  reg.CloseKey();
  for (const String& name : names) {
    if (!reg.OpenKeyReadOnly(listPath + u"\\" + name)) continue;
    String title, path, filter;
    try {
      title = reg.ReadString(u"Name");
      path = reg.ReadString(u"Path");
      filter = FilterOfExtensions(reg.ReadString(u"Extensions"));
    } catch (const ERegistryException&) {
      // A value of another type: the entry is not a usable converter.
      title.clear();
    }
    reg.CloseKey();
    if (title.empty() || path.empty()) continue;
    const String description = appName.empty() ? title : title + u" - " + appName;
    // Description is sorted, so Add answers where the title landed, and the other four lists
    // insert at that index to stay parallel: "B" goes to 0, then "A" also to 0, and "B" moves to 1
    // in all of them.
    const Integer index = Description->Add(description);
    RawDescription->Insert(index, title);
    LibPath->Insert(index, path);
    FormatClass->Insert(index, name);
    Filters->Insert(index, filter);
  }
}

// ---- TkfRTFConverter

TkfRTFConverter::TkfRTFConverter(HWND hwnd, const String& libpath) {
  FLibrary = LoadLibrary(libpath.c_str());
  if (!FLibrary) {
    ShowMessage(kCannotLoad + libpath);
    return;
  }
  InitConverter32 = EntryPoint<TkfInitConverter32>(FLibrary, "InitConverter32");
  UninitConverter = EntryPoint<TkfUninitConverter>(FLibrary, "UninitConverter");
  IsFormatCorrect32 = EntryPoint<TkfIsFormatCorrect32>(FLibrary, "IsFormatCorrect32");
  ForeignToRtf32 = EntryPoint<TkfForeignToRtf32>(FLibrary, "ForeignToRtf32");
  RtfToForeign32 = EntryPoint<TkfRtfToForeign32>(FLibrary, "RtfToForeign32");
  RegisterApp = GetProcAddress(FLibrary, "RegisterApp");
  CchFetchLpszError = EntryPoint<TkfCchFetchLpszError>(FLibrary, "CchFetchLpszError");
  GetReadNames = GetProcAddress(FLibrary, "GetReadNames");
  GetWriteNames = GetProcAddress(FLibrary, "GetWriteNames");
  RegisterConverter = GetProcAddress(FLibrary, "FRegisterConverter");
  // Import is the minimum: without RtfToForeign32 the module stays loaded, and RTFToForeign
  // answers fceWrongFileType.
  if (!InitConverter32 || !IsFormatCorrect32 || !ForeignToRtf32) {
    Unload();
    ShowMessage(kEntryPointsMissing);
    return;
  }
  Char exe[MAX_PATH * 4];
  const DWORD n = GetModuleFileName(nullptr, exe, static_cast<DWORD>(std::size(exe)));
  // GetModuleFileName answers 0 on failure and the full buffer size when the path was cut; in both
  // cases an empty name is passed on, not part of a path.
  const std::string moduleName = StringToUtf8(n < std::size(exe) ? String(exe, n) : String());
  if (InitConverter32(reinterpret_cast<HANDLE>(hwnd), moduleName.c_str()) == 0) {
    Unload();
    ShowMessage(kInitFailed);
  }
}

TkfRTFConverter::~TkfRTFConverter() { Unload(); }

void TkfRTFConverter::Unload() {
  if (FLibrary) {
    // UninitConverter lies in the module, so it has to run before FreeLibrary.
    if (UninitConverter) UninitConverter();
    FreeLibrary(FLibrary);
  }
  // Nulled so that the destructor does nothing more after a failed initialization, and the
  // conversions can tell that there is no module.
  FLibrary = nullptr;
  InitConverter32 = nullptr;
  UninitConverter = nullptr;
  IsFormatCorrect32 = nullptr;
  ForeignToRtf32 = nullptr;
  RtfToForeign32 = nullptr;
  RegisterApp = nullptr;
  CchFetchLpszError = nullptr;
  GetReadNames = nullptr;
  GetWriteNames = nullptr;
  RegisterConverter = nullptr;
}

std::int16_t TkfRTFConverter::ForeignToRTF(TkfCustomRichEdit* richedit, const String& filepath,
                                           const String& formatClass) {
  if (!ForeignToRtf32) return fceWrongFileType;
  TkfRichMemoryStream stream;
  std::int16_t result;
  {
    // The inner block ends h before the text is loaded, so the transfer block is freed and the
    // globals are cleared by then; stream lies outside because it is read afterwards.
    TConversionHandles h;
    h.File = StringToGlobalHandle(filepath);
    h.Class = StringToGlobalHandle(formatClass);
    h.Subset = StringToGlobalHandle(String());
    h.Buffer = NewTransferBuffer();
    if (!h.File || !h.Class || !h.Subset || !h.Buffer) return fceNoMemory;
    gConversionStream = &stream;
    gConversionBuffer = h.Buffer;
    result = ForeignToRtf32(h.File, nullptr, h.Buffer, h.Class, h.Subset, &RtfOut);
  }
  // What a failed conversion produced is incomplete: the content stays.
  if (result != 0) return result;
  // RtfOut left the position at the end; without the rewind there would be nothing to load.
  stream.SetPosition(0);
  richedit->GetLines()->LoadFromStream(&stream);
  return 0;
}

std::int16_t TkfRTFConverter::RTFToForeign(TkfCustomRichEdit* richedit, const String& filepath,
                                           const String& formatclass) {
  if (!RtfToForeign32) return fceWrongFileType;
  TkfRichMemoryStream stream;
  try {
    // The whole text goes into memory before the converter starts, and an Exception on the way is
    // reported as fceNoMemory whatever its cause.
    richedit->GetLines()->SaveToStream(&stream);
  } catch (const Exception&) {
    return fceNoMemory;
  }
  stream.SetPosition(0);
  // Declared after stream, so the globals are cleared before the stream they point to is
  // destroyed.
  TConversionHandles h;
  h.File = StringToGlobalHandle(filepath);
  h.Class = StringToGlobalHandle(formatclass);
  h.Buffer = NewTransferBuffer();
  if (!h.File || !h.Class || !h.Buffer) return fceNoMemory;
  gConversionStream = &stream;
  gConversionBuffer = h.Buffer;
  return RtfToForeign32(h.File, nullptr, h.Buffer, h.Class, &RtfIn);
}

bool TkfRTFConverter::IsKnownFormat(const String& FilePath) {
  if (!IsFormatCorrect32) return false;
  TConversionHandles h;
  h.File = StringToGlobalHandle(FilePath);
  h.Class = StringToGlobalHandle(String());
  if (!h.File || !h.Class) return false;
  // An answer other than 1, an error code included, counts as not known.
  return IsFormatCorrect32(h.File, h.Class) == 1;
}

String TkfRTFConverter::GetErrorMessage(std::int16_t ErrorCode) {
  if (!CchFetchLpszError) return DefaultErrorText(ErrorCode);
  char text[kErrorTextSize] = {};
  // An answer of 0 gives an empty text, not one of the default texts.
  if (CchFetchLpszError(ErrorCode, text, kErrorTextSize) == 0) return String();
  // Ends a reply that filled all 256 bytes.
  text[kErrorTextSize - 1] = '\0';
  return DecodeTextBytes(text);
}
