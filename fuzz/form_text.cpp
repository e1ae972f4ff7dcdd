// Form data in its text form ("object Form1: TForm1 ... end") as forms read
// it with ReadFormText. The binary form made from the text must convert back
// to text.
#include <cstdlib>

#include "fuzz/FormSupport.h"
#include "fuzz/FuzzSupport.h"
#include "platform/classes/Filer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const String text = orv::fuzz::InputText(data, size);
  orv::fuzz::ReadForm([&](TForm* form) { form->ReadFormText(text); });

  orv::fuzz::TInputStream input(data, size);
  TMemoryStream binary, back;
  try {
    ObjectTextToBinary(&input, &binary);
  } catch (const Exception&) {
    return 0;
  }
  binary.SetPosition(0);
  try {
    ObjectBinaryToText(&binary, &back);
  } catch (const Exception&) {
    std::abort();  // the binary form written does not read back
  }
  return 0;
}
