// The texts of the operating system's error numbers, in German like every
// message the platform shows to the user.
#pragma once
#include "platform/rtl/RtlString.h"

// The German text of an error number (errno): the text of the table for the
// numbers that the platform's file, process, memory and network calls can
// report, "Unbekannter Systemfehler (Nummer N)" for any other.
String SysErrorMessage(int ErrorCode);
