// The OS services on Windows.
#include <windows.h>
#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <string>

#include "norva/core/error.hpp"
#include "norva/core/os.hpp"
#include "norva/os/windows/handle.hpp"
#include "norva/os/windows/text.hpp"

namespace norva::os {

void fail_fast() {
  // Fail-fast with FAST_FAIL_FATAL_APP_EXIT: no exception handler, no clean-up, a crash report.
  // mingw-w64 has no __fastfail; this is what it compiles to.
  asm volatile("int $0x29" : : "c"(7));
  __builtin_unreachable();
}

void secure_random(std::span<std::byte> out) {
  const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(out.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0)
    throw Error("secure random source unavailable: status " + windows::hex_code(static_cast<DWORD>(status)));
}

namespace {

// Windows 10 1607 and later name threads for debuggers and crash reports; the toolchain's headers
// predate the call, so it is looked up.
void name_this_thread(const std::wstring& name) {
  using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto describe = reinterpret_cast<Describe>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (describe) describe(GetCurrentThread(), name.c_str());
}

}  // namespace

void run_on_thread(std::string_view name, std::size_t stack_bytes, const std::function<void()>& body) {
  struct Start {
    std::wstring name;
    const std::function<void()>& body;
  } start{windows::widen(name), body};
  const auto entry = [](LPVOID arg) -> DWORD {
    const auto* s = static_cast<const Start*>(arg);
    name_this_thread(s->name);  // named before any of the body runs
    s->body();
    return 0;
  };
  // `start` outlives the thread: we wait for it before returning.
  const windows::Handle thread(
      CreateThread(nullptr, stack_bytes, entry, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) {
    const DWORD code = GetLastError();
    throw Error("cannot start a thread: " + windows::os_error(code));
  }
  WaitForSingleObject(thread.get(), INFINITE);
}

std::string local_data_dir() {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
  std::string out = SUCCEEDED(result) && path ? windows::narrow(path) : std::string();
  CoTaskMemFree(path);
  return out;
}

// The local application-data folder lies in the user's profile, whose access list admits the
// user, the system and administrators only; what is made below it inherits that list.
std::string keep_private(const std::string&) { return {}; }

}  // namespace norva::os
