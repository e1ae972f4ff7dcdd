// Content moving between Keyflow rich edits and to and from files of foreign
// formats: copying to another control (by memory or by a temporary file),
// appending another control's content, and import and export through the
// installed text converters (kfrtfconverters.h).
#include <cstdio>
#include <memory>

#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichstrings.h"
#include "keyflow/richedit/kfrtfconverters.h"
#include "platform/os/SysInfo.h"
#include "platform/rtl/Lists.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

// Moves a control's content by letting one side save its lines and the other load them, with a
// memory stream or a temporary file in between. Copying runs under scope objects that put the
// cursor, the change flag, the length limit and the temporary file back on each way out,
// exceptions included. Import and export share one routine, which looks the format up among the
// installed converters and turns a nonzero result into an exception.
constexpr char16_t kTempFileFailed[] = u"Fail to create temporary file.";
constexpr char16_t kTempPrefix[] = u"_KF";
constexpr char16_t kInvalidCast[] = u"Ungültige Typumwandlung";
constexpr char16_t kNoConverter[] = u"No converter is installed for the format ";
constexpr DWORD kTempPathSize = 256;

class THourGlass {
 public:
  THourGlass() : FSaved(Screen ? Screen->GetCursor() : crDefault) {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  ~THourGlass() {
    if (Screen) Screen->SetCursor(FSaved);
  }
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;

 private:
  TCursor FSaved;
};

}  // namespace

// A new empty file in the temporary folder; empty when none can be made.
String kfNewTempFileName() {
  Char folder[kTempPathSize + 1] = {};
  const DWORD n = GetTempPath(kTempPathSize, folder);
  // When the buffer is too short, GetTempPath returns the length it needs, so a result above 256
  // means the folder was not written.
  if (n == 0 || n > kTempPathSize) return String();
  Char name[MAX_PATH * 4] = {};
  // Given 0 as its number, GetTempFileName also creates the file, so the caller ends up with a
  // file on disk that it has to delete.
  if (GetTempFileName(folder, kTempPrefix, 0, name) == 0) return String();
  return String(name);
}

void TkfCustomRichEdit::CopyRichEditTo(TCustomRichEdit* val) {
  THourGlass cursor;
  // The guards in this method run in reverse order of declaration: the temporary file goes first,
  // then the limit, SkipChange and the cursor.
  struct SkipScope {
    bool& skip;
    bool saved;
    ~SkipScope() { skip = saved; }
  } skipScope{SkipChange, SkipChange};
  SkipChange = true;

  if (TField* field = GetField(); field && !IsContentLoaded()) {
    // The window is still empty: the field holds the content.
    if (auto* target = dynamic_cast<TkfCustomRichEdit*>(val)) {
      // This path ends before the limit guard below exists, so the target's limit is not raised
      // here.
      target->CopyRichEditFromBlob(field);
      return;
    }
    CopyRichEditFromBlob(field);
  }

  // The target's limit counts the loaded text: one more while loading.
  const int targetLimit = val->GetMaxLength();
  struct LimitScope {
    TCustomRichEdit* target;
    int limit;
    ~LimitScope() {
      if (limit > 0) target->SetMaxLength(limit);
    }
  } limitScope{val, targetLimit};
  // A limit of 100 becomes 101 during the load and 100 again afterwards. A limit of 0 is left
  // alone.
  if (targetLimit > 0) val->SetMaxLength(targetLimit + 1);

  if (GetRichEditCopyMethod() == recmByTempFile) {
    const String fileName = kfNewTempFileName();
    if (fileName.empty()) {
      ShowMessage(kTempFileFailed);
      return;
    }
    struct RemoveScope {
      const String& name;
      ~RemoveScope() { std::remove(StringToUtf8(name).c_str()); }
    } removeScope{fileName};
    ILines()->SaveToFile(fileName);
    val->GetLines()->LoadFromFile(fileName);
    return;
  }
  TkfRichMemoryStream stream;
  ILines()->SaveToStream(&stream);
  stream.SetPosition(0);
  val->GetLines()->LoadFromStream(&stream);
}

void TkfCustomRichEdit::AppendRichEditFrom(TCustomRichEdit* val) {
  auto* source = dynamic_cast<TkfCustomRichEdit*>(val);
  if (!source) throw EInvalidCast(kInvalidCast);
  // The source is switched out of plain text so that its formats are saved too, and it stays
  // switched after the call.
  source->SetPlainText(false);
  TkfRichMemoryStream stream;
  source->ILines()->SaveToStream(&stream);
  stream.SetPosition(0);
  SetSelLength(0);
  // The caret goes behind the last character first, so that the stream arrives after the existing
  // text.
  SetSelStart(GetTextLen());
  StreamInRichText(&stream, true);
}

namespace {

enum class TConversion { Import, Export };

void Convert(TkfCustomRichEdit* edit, TConversion kind, const String& Format, const String& FileName) {
  const bool import = kind == TConversion::Import;
  TkfRtfConverterList list(import);
  for (Integer i = 0; i < list.FormatClass->GetCount(); ++i) {
    if (list.FormatClass->Get(i) != Format) continue;
    std::int16_t result;
    String message;
    {
      TkfRTFConverter converter(edit->GetHandle(), list.LibPath->Get(i));
      result = import ? converter.ForeignToRTF(edit, FileName, String())
                      : converter.RTFToForeign(edit, FileName, String());
      // The message has to be fetched while the converter still exists. The throw waits until the
      // block has closed it.
      if (result != 0) message = converter.GetErrorMessage(result);
    }
    if (result != 0) throw EkfRTFError(message, result);
    return;
  }
  throw EkfRTFError(kNoConverter + Format, fceWrongFileType);
}

}  // namespace

void TkfCustomRichEdit::Import(const String& Format, const String& FileName) {
  Convert(this, TConversion::Import, Format, FileName);
}

void TkfCustomRichEdit::Export(const String& Format, const String& FileName) {
  Convert(this, TConversion::Export, Format, FileName);
}
