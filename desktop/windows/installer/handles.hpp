#pragma once
// Owners of the Win32 handles the runtime step holds: each is closed on every path out.
#include <windows.h>
#include <winhttp.h>

#include <memory>

namespace pictavo::setup {

struct CloseInternet {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, CloseInternet>;

struct CloseHandle_ {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, CloseHandle_>;

// CreateFileW answers INVALID_HANDLE_VALUE, not null, when it fails.
inline Handle owned_file(HANDLE h) { return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

}  // namespace pictavo::setup
