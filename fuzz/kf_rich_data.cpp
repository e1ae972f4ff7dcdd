// The rich edit's "Data" property as a form file holds it: a size word and
// the rich text. Whatever the bytes, reading the form either fills the
// control or raises the form's read error; a control that was read writes
// data that reads back to the same text.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "keyflow/richedit/kfrichedit.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

void ShortString(std::string& out, const std::string& s) {
  out += static_cast<char>(s.size());
  out += s;
}

// A form of one rich edit whose "Data" holds `data`.
std::string FormOf(const std::uint8_t* data, std::size_t size) {
  std::string form = "TPF0";
  ShortString(form, "TkfCustomRichEdit");
  ShortString(form, "Edit1");
  ShortString(form, "Data");
  form += static_cast<char>(vaBinary);
  const auto length = static_cast<std::uint32_t>(size);
  form.append(reinterpret_cast<const char*>(&length), 4);
  form.append(reinterpret_cast<const char*>(data), size);
  form += static_cast<char>(vaNull);  // end of the properties
  form += static_cast<char>(vaNull);  // no children
  return form;
}

// Puts a control back to how a new one starts: no text, nothing to undo,
// not modified, rich text. New text replaces the whole document with its
// formats, undo steps and selection; what the window keeps besides (its
// default format) no input changes. Making and freeing a control with its
// window, dialogs and menu for every input would cost more than reading
// the input.
void Reset(TkfCustomRichEdit* edit) {
  edit->SetPlainText(false);
  if (edit->HandleAllocated()) edit->Clear();
  edit->SetModified(false);
}

// Empties the controls when an input is done, however it ends: what an
// input loaded is freed by that input, so that an input that keeps memory
// stands out as a leak.
class TEmptyAfter {
 public:
  TEmptyAfter(TkfCustomRichEdit* a, TkfCustomRichEdit* b) : FA(a), FB(b) {}
  ~TEmptyAfter() {
    Reset(FA);
    Reset(FB);
  }
  TEmptyAfter(const TEmptyAfter&) = delete;
  TEmptyAfter& operator=(const TEmptyAfter&) = delete;

 private:
  TkfCustomRichEdit* FA;
  TkfCustomRichEdit* FB;
};

void Read(TkfCustomRichEdit* edit, const std::string& form) {
  TMemoryStream in;
  in.WriteBuffer(form.data(), static_cast<Integer>(form.size()));
  in.SetPosition(0);
  ReadComponentFromStream(&in, edit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(orv::fuzz::kLargestFuzzedPicture)) return 0;
  static TkfCustomRichEdit* const edit = new TkfCustomRichEdit(nullptr);
  static TkfCustomRichEdit* const again = new TkfCustomRichEdit(nullptr);
  const TEmptyAfter empty(edit, again);
  try {
    Read(edit, FormOf(data, size));
  } catch (const EReadError&) {
    return 0;
  }
  // What the control writes reads back to the same text.
  TMemoryStream out;
  WriteComponentToStream(&out, edit);
  const std::string written(static_cast<const char*>(out.GetMemory()), static_cast<std::size_t>(out.GetSize()));
  Read(again, written);
  if (again->GetText() != edit->GetText()) std::abort();
  return 0;
}
