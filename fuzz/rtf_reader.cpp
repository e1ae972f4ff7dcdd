// A rich-text document as the rich-text reader takes it; the handler checks
// that group ends never outnumber the starts it saw, and the plain-text
// conversion runs over the same bytes.
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/rtl/RtfReader.h"

namespace {

class TBalanceCheck : public TRtfHandler {
 public:
  void GroupStart() override { ++FDepth; }
  void GroupEnd() override {
    if (--FDepth < 0) std::abort();
  }

 private:
  long FDepth = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string rtf(reinterpret_cast<const char*>(data), size);
  TBalanceCheck check;
  ReadRtf(rtf, check);
  RtfToPlainText(rtf);
  return 0;
}
