// The interface of controls that show a validation message (labels, the
// status bar): the message is set with its level and read back.
#pragma once
#include "platform/classes/Interfaces.h"
#include "platform/rtl/RtlString.h"

struct IKLXErrorMessageDisplay : public IInterface {
  ORV_INTERFACE("{F85159D2-2952-4FAB-B795-D772368DEBC4}")
  virtual void SetErrorMessage(const String& Value, int ErrorLevel) = 0;
  virtual void GetLastErrorMessage(String& Value) = 0;

 protected:
  ~IKLXErrorMessageDisplay() = default;
};
