// The Lines of the Keyflow rich edit and its memory stream.
#include "keyflow/richedit/kfrichstrings.h"

#include <algorithm>
#include <cstdlib>

#include "keyflow/richedit/kfrichedit.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Controls.h"

// Presents the lines of a rich edit as a string list and supplies the growing memory block for its
// streams. Reading, replacing and inserting a line become edit messages to the window, so no copy
// of the text is held here, while deleting, loading and saving go to the lines object behind
// ILines. In the stream, Write and Realloc both size the block through Resize, and Allocated
// records its real size, which may be below FCapacity.
ORV_CLASS_IMPL(TkfRichEditStrings, TStrings)
ORV_CLASS_IMPL(TkfRichMemoryStream, TMemoryStream)

namespace {

// The largest buffer the size word of EM_GETLINE can announce.
constexpr std::size_t kLineBufferWordLimit = 0xFFFF;

// The first block of a rich memory stream.
constexpr Int64 kSmallestBlock = 0x400;

constexpr const Char* kOutOfMemory = u"Zu wenig Arbeitsspeicher";

}  // namespace

LRESULT TkfRichEditStrings::Send(UINT Msg, WPARAM W, LPARAM L) const {
  return SendMessage(RichEdit->GetHandle(), Msg, W, L);
}

String TkfRichEditStrings::Get(Integer Index) const {
  const LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
  // EM_LINEINDEX takes -1 for the line with the caret, so a negative index is refused whatever the
  // message answers.
  if (Index < 0 || start < 0) return String();
  // The buffer takes the whole line and its break, however long the line is.
  const auto length =
      static_cast<std::size_t>(std::max<LRESULT>(Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0), 0));
  const std::size_t room = length + 2;
  // Two characters for the line break and one for the terminator EM_GETTEXTRANGE writes: a line of
  // 5 gives room 7 and a buffer of 8.
  String buffer(std::max<std::size_t>(room + 1, 2), u'\0');
  LRESULT n = 0;
  if (room <= kLineBufferWordLimit) {
    *reinterpret_cast<WORD*>(buffer.data()) = static_cast<WORD>(room);
    n = Send(EM_GETLINE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(buffer.data()));
  } else {
    // From 65534 characters on, room no longer fits the 16-bit size word, so the text is fetched
    // by character range, without its break.
    TEXTRANGEW range;
    range.chrg = CHARRANGE{static_cast<LONG>(start), static_cast<LONG>(start + static_cast<LRESULT>(length))};
    range.lpstrText = buffer.data();
    n = Send(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
  }
  n = std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(buffer.size()));
  if (n > 1 && buffer[static_cast<std::size_t>(n - 2)] == u'\r' && buffer[static_cast<std::size_t>(n - 1)] == u'\n')
    n -= 2;
  if (n > 0 && buffer[static_cast<std::size_t>(n - 1)] == u'\r') n -= 1;
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

// The empty line after a final break is not counted: "a" and a break are two lines to the control
// but answer 1, and an empty control answers 0.
Integer TkfRichEditStrings::GetCount() const {
  auto count = static_cast<Integer>(Send(EM_GETLINECOUNT, 0, 0));
  const LRESULT last = Send(EM_LINEINDEX, static_cast<WPARAM>(count - 1), 0);
  if (count > 0 && Send(EM_LINELENGTH, static_cast<WPARAM>(last), 0) == 0) --count;
  return count;
}

// Selects the line's characters without its break and replaces them, so the next line stays
// separate. The user's selection is lost; an index with no line does nothing.
void TkfRichEditStrings::Put(Integer Index, const String& S) {
  if (Index < 0) return;
  const LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
  if (start < 0) return;
  CHARRANGE range{static_cast<LONG>(start),
                  static_cast<LONG>(start + Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0))};
  Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(S.c_str()));
}

// Change notifications are masked out while the base class puts the text in. The guard sets the
// mask again even when that throws, and ENM_CHANGE is on afterwards in either case.
void TkfRichEditStrings::SetText(const String& Value) {
  const auto mask = static_cast<LPARAM>(Send(EM_GETEVENTMASK, 0, 0));
  Send(EM_SETEVENTMASK, 0, mask & ~static_cast<LPARAM>(ENM_CHANGE));
  struct Restore {
    const TkfRichEditStrings* self;
    LPARAM mask;
    ~Restore() { self->Send(EM_SETEVENTMASK, 0, mask | static_cast<LPARAM>(ENM_CHANGE)); }
  } restore{this, mask};
  TStrings::SetText(Value);
}

void TkfRichEditStrings::SetUpdateState(bool Updating) {
  if (!RichEdit->Showing()) return;
  Send(WM_SETREDRAW, Updating ? 0 : 1, 0);
  if (!Updating) {
    RichEdit->Refresh();
    RichEdit->Perform(CM_TEXTCHANGED, 0, 0);
  }
}

void TkfRichEditStrings::AddStrings(const TStrings* Strings) {
  TNotifyEvent saved = RichEdit->OnSelectionChange;
  RichEdit->OnSelectionChange = nullptr;
  struct Restore {
    TkfCustomRichEdit* edit;
    TNotifyEvent& saved;
    ~Restore() { edit->OnSelectionChange = std::move(saved); }
  } restore{RichEdit, saved};
  TStrings::AddStrings(Strings);
}

void TkfRichEditStrings::Clear() { RichEdit->Clear(); }

void TkfRichEditStrings::Delete(Integer Index) { RichEdit->ILines()->Delete(Index); }

void TkfRichEditStrings::Insert(Integer Index, const String& S) {
  if (Index < 0) return;
  LRESULT start = Send(EM_LINEINDEX, static_cast<WPARAM>(Index), 0);
  String text;
  if (start >= 0) {
    text = S + u"\r\n";
  } else {
    // Past the last line: a line break and the text after it, unless the last line is empty.
    start = Send(EM_LINEINDEX, static_cast<WPARAM>(Index - 1), 0);
    if (start < 0) return;
    const LRESULT length = Send(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    if (length == 0) return;
    start += length;
    text = u"\r\n" + S;
  }
  CHARRANGE range{static_cast<LONG>(start), static_cast<LONG>(start)};
  Send(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  Send(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

String TkfRichEditStrings::GetText() const { return RichEdit->ILines()->GetText(); }

void TkfRichEditStrings::LoadFromStream(TStream* Stream) { RichEdit->ILines()->LoadFromStream(Stream); }

void TkfRichEditStrings::LoadFromStream(TStream* Stream, TEncoding Encoding) {
  RichEdit->ILines()->LoadFromStream(Stream, Encoding);
}

void TkfRichEditStrings::SaveToStream(TStream* Stream, TEncoding Encoding) const {
  RichEdit->ILines()->SaveToStream(Stream, Encoding);
}

// ---- TkfRichMemoryStream

TkfRichMemoryStream::~TkfRichMemoryStream() { Clear(); }

Integer TkfRichMemoryStream::Write(const void* Buffer, Integer Count) {
  // Within the capacity the block may still be short of the bytes written.
  if (FPosition >= 0 && Count > 0 && FPosition + Count <= FCapacity)
    SetPointer(Resize(FPosition + Count, FCapacity), FSize);
  return TMemoryStream::Write(Buffer, Count);
}

// The caller gets NewCapacity rounded up to a multiple of 128 KiB (1 becomes 131072, 131073
// becomes 262144); bytes keeps the real need, so Resize can allocate less.
void* TkfRichMemoryStream::Realloc(Int64& NewCapacity) {
  if (NewCapacity <= 0) {
    std::free(FMemory);
    Allocated = 0;
    return nullptr;
  }
  const Int64 bytes = NewCapacity;
  NewCapacity = (NewCapacity + (kGrowStep - 1)) & ~(kGrowStep - 1);
  return Resize(bytes, NewCapacity);
}

// Grows by doubling: 100 bytes take a first block of 1024, and 1500 then take 2048. Bytes must not
// exceed Limit, which both callers ensure, and they have to store the answer, since FMemory is not
// changed here.
void* TkfRichMemoryStream::Resize(Int64 Bytes, Int64 Limit) {
  Int64 block = Allocated;
  if (block < Bytes) block = std::min(std::max({Bytes, 2 * Allocated, kSmallestBlock}), Limit);
  else if (block > Limit) block = Limit;  // a smaller capacity gives the rest back
  if (block == Allocated) return FMemory;
  void* memory = std::realloc(FMemory, static_cast<std::size_t>(block));
  // A failed realloc leaves the old block in place, and Allocated still matches it because it is
  // set after this check.
  if (memory == nullptr) throw EOutOfMemory(kOutOfMemory);
  Allocated = block;
  return memory;
}
