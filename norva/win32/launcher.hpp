#pragma once
// Opening targets on Windows through the shell (ShellExecuteExW).
#include <windows.h>

#include <string>
#include <string_view>

namespace norva::win32 {

// The error of a failed ShellExecuteExW call. Some failures leave GetLastError at 0 and report
// only through hInstApp (an SE_ERR_* value of 32 or less): then the error is derived from that,
// so that a failure is never reported as "(os error 0)".
DWORD launch_error(DWORD last_error, INT_PTR instance);

// The target as ShellExecuteExW gets it. An address (a scheme of two or more letters) has every
// character that may not stand raw in a URL percent-encoded: handlers registered as `"%1"` get
// the address substituted verbatim, so a quote, a backslash before one, a space or a control
// character in it could end that argument and hand the handler arguments of the page's choosing.
// Anything else (a path) is passed as it is.
std::wstring shell_target(std::string_view target);

}  // namespace norva::win32
