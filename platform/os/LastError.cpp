// The calling thread's last error of the operating-system calls.
#include "platform/os/WinError.h"

namespace {
thread_local DWORD tLastError = 0;
}

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD errorCode) { tLastError = errorCode; }
