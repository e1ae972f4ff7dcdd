/*
 * Turns an exception's message into UTF-8 text for what and raises the silent abort and the
 * operating-system errors.
 */
#include "platform/rtl/Exceptions.h"

#include <cerrno>

#include "platform/rtl/SysConst.h"
#include "platform/rtl/SysUtilsErrors.h"
#include "platform/rtl/SysUtilsFormat.h"

const char* Exception::what() const noexcept {
  try {
    if (FUtf8.empty()) FUtf8 = StringToUtf8(FMessage);
    return FUtf8.c_str();
  } catch (...) {
    // what is noexcept, so a conversion that throws has to end here.
    return "Exception";
  }
}

void Abort() { throw EAbort(u"Operation aborted"); }

void RaiseLastOSError() { RaiseLastOSError(errno); }

void RaiseLastOSError(int errorCode) {
  throw EOSError(Format(SOSError, {errorCode, SysErrorMessage(errorCode)}), errorCode);
}
