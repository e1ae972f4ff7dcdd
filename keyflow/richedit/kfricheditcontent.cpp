// How the content of a Keyflow rich edit goes in and out: streams into the
// window (whole or at the selection), the selection's rich text, bitmaps,
// blob fields, and the form data "RichEditVersion" and "Data".
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "keyflow/richedit/kfrichedit.h"
#include "keyflow/richedit/kfrichstrings.h"
#include "platform/classes/Filer.h"
#include "platform/data/DBFields.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/RtfReader.h"
#include "platform/rtl/SysUtilsFormat.h"
#include "platform/rtl/TextBytes.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace {

constexpr const char16_t* kStreamLoadFailed = u"Stream konnte nicht geladen werden";
constexpr const char16_t* kDamagedData = u"Die Daten von %s sind beschädigt: %d Bytes angegeben, %d vorhanden";
constexpr int kDataSizeBytes = 4;
constexpr const char16_t* kLostBreaksQuestion =
    u"Editing took away %d section or page break(s) of the document; it is saved without them. Save anyway?";

// The stream an EDITSTREAM callback reads from or writes to.
struct TStreamCookie {
  TStream* Stream = nullptr;
  // Put a short read down as a failure (PutRTFSelection).
  bool StrictRead = false;
};

DWORD ReadStream(DWORD_PTR cookie, BYTE* buffer, LONG cb, LONG* pcb) {
  auto* c = reinterpret_cast<TStreamCookie*>(cookie);
  *pcb = 0;
  try {
    const Int64 rest = c->Stream->GetSize() - c->Stream->GetPosition();
    const auto wanted = static_cast<Integer>(std::clamp<Int64>(rest, 0, std::max<LONG>(cb, 0)));
    const Integer got = wanted > 0 ? c->Stream->Read(buffer, wanted) : 0;
    *pcb = got;
    if (c->StrictRead && got != wanted) return static_cast<DWORD>(E_FAIL);
    return 0;
  } catch (...) {
    return 1;
  }
}

DWORD WriteStream(DWORD_PTR cookie, BYTE* buffer, LONG cb, LONG* pcb) {
  auto* c = reinterpret_cast<TStreamCookie*>(cookie);
  *pcb = 0;
  if (cb > 0) {
    c->Stream->WriteBuffer(buffer, cb);
    *pcb = cb;
  }
  return 0;
}

// Streams Stream into the window in Format; the error the window reported.
DWORD StreamIn(HWND Wnd, WPARAM Format, TStream* Stream, bool Strict = false) {
  TStreamCookie cookie{Stream, Strict};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
  es.pfnCallback = &ReadStream;
  es.dwError = 0;
  SendMessage(Wnd, EM_STREAMIN, Format, reinterpret_cast<LPARAM>(&es));
  return es.dwError;
}

// Plain text from the stream's position on, as a text file is read
// (DecodeTextBytes), into the window as UTF-16.
DWORD StreamInText(HWND Wnd, WPARAM Flags, TStream* Stream) {
  std::string bytes(static_cast<std::size_t>(std::max<Int64>(0, Stream->GetSize() - Stream->GetPosition())), '\0');
  if (!bytes.empty()) bytes.resize(static_cast<std::size_t>(Stream->Read(bytes.data(), static_cast<Integer>(bytes.size()))));
  const String text = DecodeTextBytes(bytes);
  TMemoryStream wide;
  if (!text.empty()) wide.WriteBuffer(text.data(), static_cast<Integer>(text.size() * sizeof(Char)));
  wide.SetPosition(0);
  return StreamIn(Wnd, SF_TEXT | SF_UNICODE | Flags, &wide);
}

class TCursorScope {
 public:
  explicit TCursorScope(TCursor cursor) : FSaved(Screen ? Screen->GetCursor() : crDefault) {
    if (Screen) Screen->SetCursor(cursor);
  }
  ~TCursorScope() {
    if (Screen) Screen->SetCursor(FSaved);
  }
  TCursorScope(const TCursorScope&) = delete;
  TCursorScope& operator=(const TCursorScope&) = delete;

 private:
  TCursor FSaved;
};

}  // namespace

void TkfCustomRichEdit::StreamInRichText(TStream* Stream, bool Selection, int Param) {
  HWND h = GetHandle();
  const Int64 start = Stream->GetPosition();
  const WPARAM selection = Selection ? SFF_SELECTION : 0;
  if (GetPlainText()) {
    StreamInText(h, selection, Stream);
    return;
  }
  DWORD error = StreamIn(h, SF_RTF | selection, Stream);
  // Whole content that is not readable rich text is taken as plain text.
  if (!Selection && error != 0) {
    Stream->SetPosition(start);
    error = StreamInText(h, 0, Stream);
    if (error != 0) throw EOutOfResources(kStreamLoadFailed);
  }
}

void TkfCustomRichEdit::GetRTFSelection(TStream* DestStream) {
  TStreamCookie cookie{DestStream};
  EDITSTREAM es;
  es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
  es.pfnCallback = &WriteStream;
  SendMessage(GetHandle(), EM_STREAMOUT, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&es));
}

void TkfCustomRichEdit::PutRTFSelection(TStream* SourceStream) {
  SourceStream->SetPosition(0);
  StreamIn(GetHandle(), SF_RTF | SFF_SELECTION, SourceStream, true);
}

void TkfCustomRichEdit::SetRtfText(const std::string& InsertText) {
  TkfRichMemoryStream stream;
  if (!InsertText.empty()) stream.WriteBuffer(InsertText.data(), static_cast<Integer>(InsertText.size()));
  PutRTFSelection(&stream);
}

std::string TkfCustomRichEdit::GetRTFText() {
  TkfRichMemoryStream stream;
  GetLines()->SaveToStream(&stream);
  return std::string(static_cast<const char*>(stream.GetMemory()), static_cast<std::size_t>(stream.GetSize()));
}

void TkfCustomRichEdit::InsertBitmap(TBitmap* Pict) {
  static const char digits[] = "0123456789abcdef";
  HBITMAP bitmap = Pict->GetHandle();
  DWORD infoSize = 0;
  DWORD imageSize = 0;
  GetDIBSizes(bitmap, infoSize, imageSize);
  std::vector<BYTE> info(infoSize);
  std::vector<BYTE> bits(imageSize);
  GetDIB(bitmap, Pict->GetPalette(), info.data(), bits.data());
  std::string rtf = "{\\rtf1 {\\pict\\dibitmap ";
  rtf.reserve(rtf.size() + 2 * (info.size() + bits.size()) + 3);
  for (const std::vector<BYTE>* part : {&info, &bits}) {
    for (BYTE b : *part) {
      rtf += digits[b >> 4];
      rtf += digits[b & 15];
    }
  }
  rtf += " }}";
  SetRtfText(rtf);
}

std::string kfRichEditBytesOfText(const String& text) {
  if (text.empty()) return {};
  if (!IsRtf(StringToUtf8(text.substr(0, 5)))) return "\xEF\xBB\xBF" + StringToUtf8(text);
  return RtfTextToBytes(text);
}

void TkfCustomRichEdit::CopyRichEditFromBlob(TField* Field) {
  auto* blob = dynamic_cast<TBlobField*>(Field);
  const bool savedSkip = SkipChange;
  SkipChange = true;
  const int maxLength = GetMaxLength();
  // The limit counts what is loaded: one more for the loading itself.
  if (maxLength > 0) SetMaxLength(maxLength + 1);
  struct Restore {
    TkfCustomRichEdit* self;
    bool skip;
    int maxLength;
    ~Restore() {
      if (maxLength > 0) self->SetMaxLength(maxLength);
      self->SkipChange = skip;
    }
  } restore{this, savedSkip, maxLength};
  TkfRichMemoryStream stream;
  if (blob && !blob->GetValue().IsString()) {
    // Bytes as they are: rich text, or text in the ANSI code page.
    blob->SaveToStream(&stream);
  } else if (Field) {
    // Text, as a database holds a memo: every character, not only the code page's.
    const std::string bytes = kfRichEditBytesOfText(Field->GetAsString());
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
  }
  stream.SetPosition(0);
  ILines()->Clear();
  ILines()->LoadFromStream(&stream);
}

void TkfCustomRichEdit::CopyRichEdittoBlob(TField* Field) {
  TCursorScope cursor(crHourGlass);
  TkfRichMemoryStream stream;
  ILines()->SaveToStream(&stream);
  stream.SetPosition(0);
  if (auto* blob = dynamic_cast<TBlobField*>(Field)) blob->LoadFromStream(&stream);
}

int TkfCustomRichEdit::LostBreaks() {
  return HandleAllocated() ? static_cast<int>(SendMessage(GetHandle(), EM_GETLOSTBREAKS, 0, 0)) : 0;
}

bool TkfCustomRichEdit::MayLoseBreaks() {
  const int lost = LostBreaks();
  return lost <= 0 || MessageDlg(Format(kLostBreaksQuestion, {lost}), mtWarning, TMsgDlgButtons{mbYes, mbNo}) == mrYes;
}

// ---- form data

void TkfCustomRichEdit::ReadState(TReader* Reader) {
  // Forms written before the version property existed stay version 1.
  FRichEditVersion = 1;
  if (BoundMode) {
    TCustomRichEdit::ReadState(Reader);
    return;
  }
  TCursorScope cursor(crHourGlass);
  NewDataFormat = false;
  SetPlainText(true);
  TCustomRichEdit::ReadState(Reader);
  if (!NewDataFormat) {
    // Old forms kept the rich-text source as plain lines: it becomes formatted content.
    TkfRichMemoryStream stream;
    ILines()->SaveToStream(&stream);
    SetPlainText(false);
    stream.SetPosition(0);
    ILines()->LoadFromStream(&stream);
  }
}

void TkfCustomRichEdit::DefineProperties(TFiler* Filer) {
  Filer->DefineProperty(
      u"RichEditVersion",
      [this](TReader* reader) {
        const Integer value = reader->ReadInteger();
        const bool changed = value != FRichEditVersion;
        FRichEditVersion = value;
        if (changed && HandleAllocated()) RecreateWnd();
      },
      [this](TWriter* writer) {
        FRichEditVersion = 2;
        writer->WriteInteger(2);
      },
      true);
  TCustomRichEdit::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      u"Data",
      [this](TStream* stream) {
        SetPlainText(false);
        NewDataFormat = true;
        std::int32_t size = 0;
        if (stream->Read(&size, kDataSizeBytes) != kDataSizeBytes || size <= 0 || GetField()) return;
        // The size is the form's own word: it must fit the bytes the form holds.
        const Int64 present = stream->GetSize() - stream->GetPosition();
        if (size > present)
          throw EReadError(Format(kDamagedData, {GetName(), static_cast<int>(size), static_cast<int>(present)}));
        TkfRichMemoryStream content;
        content.CopyFrom(stream, size);
        content.SetPosition(0);
        ILines()->LoadFromStream(&content);
      },
      [this](TStream* stream) {
        TkfRichMemoryStream content;
        // An empty control stores no rich text at all.
        if (GetTextLen() > 0) ILines()->SaveToStream(&content);
        const auto size = static_cast<std::int32_t>(content.GetSize());
        stream->WriteBuffer(&size, kDataSizeBytes);
        if (size > 0) stream->WriteBuffer(content.GetMemory(), size);
      },
      GetField() == nullptr);
}
