// The runtime step's last stage, run on a stand-in bootstrapper: Microsoft's cannot run here, and a
// program of ours cannot pass the signature check that guards the real step.
//
//   bootstrapper_stand_in.exe BOUND_MS [/silent] [/log=FILE]   runs the stage on itself
//
// Started as the bootstrapper (Microsoft's arguments, "/silent /install") it plays one as told by
// STAND_IN_BOOTSTRAPPER, which it inherits: "hang" never ends, "fail" ends with 0x80070643
// (ERROR_INSTALL_FAILURE), anything else ends with 0.
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "packaging/windows/runtime_step.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> argv(CommandLineToArgvW(GetCommandLineW(), &argc), &LocalFree);
  if (!argv || argc < 2) return 64;
  if (argc == 3 && std::wstring(argv.get()[2]) == L"/install") {
    wchar_t play[16] = L"";
    GetEnvironmentVariableW(L"STAND_IN_BOOTSTRAPPER", play, 16);
    if (std::wstring(play) == L"hang") Sleep(INFINITE);
    return std::wstring(play) == L"fail" ? static_cast<int>(0x80070643) : 0;
  }
  pictavo::setup::Options options;
  for (int i = 2; i < argc; ++i) {
    const std::wstring arg = argv.get()[i];
    if (arg == L"/silent") options.silent = true;
    else if (arg.starts_with(L"/log=")) options.log = arg.substr(5);
    else return 64;
  }
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return 64;
  const pictavo::setup::Reporter report(options);
  return pictavo::setup::run_bootstrapper(self, report,
                                          std::chrono::milliseconds(std::wcstoul(argv.get()[1], nullptr, 10)));
}
