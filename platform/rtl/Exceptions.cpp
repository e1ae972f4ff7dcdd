#include "platform/rtl/Exceptions.h"

#include <cerrno>
#include <cstring>

const char* Exception::what() const noexcept {
  try {
    if (FUtf8.empty()) FUtf8 = StringToUtf8(FMessage);
    return FUtf8.c_str();
  } catch (...) {
    return "Exception";
  }
}

void Abort() { throw EAbort(u"Operation aborted"); }

void RaiseLastOSError() { RaiseLastOSError(errno); }

void RaiseLastOSError(int errorCode) {
  throw EOSError(Utf8ToString("Systemfehler. Code: " + std::to_string(errorCode) + ".\n" + std::strerror(errorCode)),
                 errorCode);
}
