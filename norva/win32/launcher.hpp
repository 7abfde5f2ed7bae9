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

// The target as ShellExecuteExW gets it. An address (a scheme of two or more letters) is written
// as a WHATWG parser reads it, so that what the browser opens is what the page's address names:
// surrounding spaces and controls trimmed, tabs and line breaks dropped, and for http(s), ws(s),
// ftp and file the backslashes that end a host or separate a path written as slashes (encoded,
// "https://a.example\@b.example/" would name b.example). Then every character that may not stand
// raw in a URL is percent-encoded: handlers registered as `"%1"` get the address substituted
// verbatim, so a quote, a space or a control character could end that argument and hand the
// handler arguments of the page's choosing. Throws Error for a special address without a host
// that can be read (it cannot be handed over with its meaning). A path is passed as it is.
std::wstring shell_target(std::string_view target);

}  // namespace norva::win32
