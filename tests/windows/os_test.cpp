// What the Windows OS services do beyond what every OS's must (tests/unit/os_test.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "norva/core/os.hpp"

namespace norva {
namespace {

TEST(RunOnThread, ReservesTheStackAndNamesTheThread) {
  ULONG_PTR low = 0, high = 0;
  std::wstring name;
  DWORD thread = 0;
  os::run_on_thread("context-builder", 8u << 20, [&] {
    GetCurrentThreadStackLimits(&low, &high);
    using Read = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto read = reinterpret_cast<Read>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    PWSTR description = nullptr;
    if (read && SUCCEEDED(read(GetCurrentThread(), &description)) && description) name = description;
    LocalFree(description);
    thread = GetCurrentThreadId();
  });
  EXPECT_NE(thread, GetCurrentThreadId());
  EXPECT_GE(high - low, 8u << 20);
  EXPECT_EQ(name, L"context-builder");
}

}  // namespace
}  // namespace norva
