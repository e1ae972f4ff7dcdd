// Binary form data as forms read it: a form takes the data with
// ReadFormData, creating the controls the data names. The same bytes also go
// through the conversion to the text form: text made from form data must read
// back as form data that gives the same text again.
#include <cstdlib>
#include <string>

#include "fuzz/FormSupport.h"
#include "fuzz/FuzzSupport.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

std::string BinaryToText(TStream* binary) {
  TMemoryStream text;
  ObjectBinaryToText(binary, &text);
  return std::string(static_cast<const char*>(text.GetMemory()), static_cast<std::size_t>(text.GetSize()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    orv::fuzz::TInputStream input(data, size);
    orv::fuzz::ReadForm([&](TForm* form) { form->ReadFormData(&input); });
  }
  orv::fuzz::TInputStream input(data, size);
  std::string text;
  try {
    text = BinaryToText(&input);
  } catch (const Exception&) {
    return 0;
  }
  TMemoryStream written, binary;
  if (!text.empty()) written.WriteBuffer(text.data(), static_cast<Integer>(text.size()));
  written.SetPosition(0);
  try {
    ObjectTextToBinary(&written, &binary);
    binary.SetPosition(0);
    if (BinaryToText(&binary) != text) std::abort();  // the text said something else than the data
  } catch (const Exception&) {
    std::abort();  // the text written does not read back
  }
  return 0;
}
