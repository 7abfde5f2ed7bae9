#pragma once
// Owning a kernel handle (a file, a thread, a process): closed on every path out.
#include <windows.h>

#include <memory>

namespace norva::windows {

struct CloseKernelHandle {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, CloseKernelHandle>;

// CreateFileW answers INVALID_HANDLE_VALUE, not null, when it fails.
inline Handle owned_file(HANDLE h) { return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

}  // namespace norva::windows
