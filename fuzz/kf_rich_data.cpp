// The rich edit's "Data" property as a form file holds it: a size word and
// the rich text. Whatever the bytes, reading the form either fills the
// control or raises the form's read error; a control that was read writes
// data that reads back to the same text.
#include <cstdlib>
#include <cstring>
#include <memory>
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

String ReadForm(const std::string& form) {
  auto edit = std::make_unique<TkfCustomRichEdit>(nullptr);
  TMemoryStream in;
  in.WriteBuffer(form.data(), static_cast<Integer>(form.size()));
  in.SetPosition(0);
  ReadComponentFromStream(&in, edit.get());
  return edit->GetText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(orv::fuzz::kLargestFuzzedPicture)) return 0;
  auto edit = std::make_unique<TkfCustomRichEdit>(nullptr);
  {
    const std::string form = FormOf(data, size);
    TMemoryStream in;
    in.WriteBuffer(form.data(), static_cast<Integer>(form.size()));
    in.SetPosition(0);
    try {
      ReadComponentFromStream(&in, edit.get());
    } catch (const EReadError&) {
      return 0;
    }
  }
  // What the control writes reads back to the same text.
  TMemoryStream out;
  WriteComponentToStream(&out, edit.get());
  const std::string written(static_cast<const char*>(out.GetMemory()), static_cast<std::size_t>(out.GetSize()));
  if (ReadForm(written) != edit->GetText()) std::abort();
  return 0;
}
