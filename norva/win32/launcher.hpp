#pragma once
// Opening targets on Windows through the shell (ShellExecuteExW).
#include <windows.h>

namespace norva::win32 {

// The error of a failed ShellExecuteExW call. Some failures leave GetLastError at 0 and report
// only through hInstApp (an SE_ERR_* value of 32 or less): then the error is derived from that,
// so that a failure is never reported as "(os error 0)".
DWORD launch_error(DWORD last_error, INT_PTR instance);

}  // namespace norva::win32
