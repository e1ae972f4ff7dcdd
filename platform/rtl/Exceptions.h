// The exception classes of the run-time library. Every failure the libraries
// report is an `Exception` (or a descendant) that carries a message; `EAbort`
// is the silent one that ends an action without a message.
#pragma once
#include <exception>
#include <string>

#include "platform/rtl/RtlString.h"

class Exception : public std::exception {
 public:
  explicit Exception(String message) : FMessage(std::move(message)) {}
  Exception(String message, int helpContext) : FMessage(std::move(message)), FHelpContext(helpContext) {}
  ~Exception() override = default;

  const String& Message() const noexcept { return FMessage; }
  void SetMessage(String message) { FMessage = std::move(message); FUtf8.clear(); }
  int HelpContext() const noexcept { return FHelpContext; }
  // The class name as the platform reports it ("EConvertError"); used in messages and logs.
  virtual const char* ClassName() const noexcept { return "Exception"; }
  const char* what() const noexcept override;

 private:
  String FMessage;
  int FHelpContext = 0;
  mutable std::string FUtf8;
};

#define ORV_DECLARE_EXCEPTION(Name, Base)                                \
  class Name : public Base {                                           \
   public:                                                             \
    using Base::Base;                                                  \
    const char* ClassName() const noexcept override { return #Name; } \
  }

ORV_DECLARE_EXCEPTION(EAbort, Exception);
ORV_DECLARE_EXCEPTION(EConvertError, Exception);
ORV_DECLARE_EXCEPTION(EInvalidOperation, Exception);
ORV_DECLARE_EXCEPTION(EInvalidPointer, Exception);
ORV_DECLARE_EXCEPTION(EInvalidCast, Exception);
ORV_DECLARE_EXCEPTION(EAbstractError, Exception);
ORV_DECLARE_EXCEPTION(EListError, Exception);
ORV_DECLARE_EXCEPTION(EStringListError, EListError);
ORV_DECLARE_EXCEPTION(EOutOfResources, Exception);
ORV_DECLARE_EXCEPTION(EOutOfMemory, Exception);
ORV_DECLARE_EXCEPTION(EIntOverflow, Exception);
ORV_DECLARE_EXCEPTION(EZeroDivide, Exception);
ORV_DECLARE_EXCEPTION(ERangeError, Exception);
ORV_DECLARE_EXCEPTION(EStreamError, Exception);
ORV_DECLARE_EXCEPTION(EFilerError, EStreamError);
ORV_DECLARE_EXCEPTION(EReadError, EFilerError);
ORV_DECLARE_EXCEPTION(EWriteError, EFilerError);
ORV_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
ORV_DECLARE_EXCEPTION(EFCreateError, EStreamError);
ORV_DECLARE_EXCEPTION(EFOpenError, EStreamError);
ORV_DECLARE_EXCEPTION(EInOutError, Exception);
ORV_DECLARE_EXCEPTION(EIniFileException, Exception);
ORV_DECLARE_EXCEPTION(ERegistryException, Exception);
ORV_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
ORV_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);
ORV_DECLARE_EXCEPTION(EComponentError, Exception);
ORV_DECLARE_EXCEPTION(EPropertyError, Exception);
ORV_DECLARE_EXCEPTION(EThread, Exception);

// An operating-system call failed; carries the error code (errno here).
class EOSError : public Exception {
 public:
  EOSError(String message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
  const char* ClassName() const noexcept override { return "EOSError"; }
  int ErrorCode;
};

// Raises EAbort, the silent exception.
[[noreturn]] void Abort();
// Raises EOSError for the calling thread's last error (errno).
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int errorCode);
