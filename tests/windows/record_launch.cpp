// Stands in for the browser, mail client or any other default handler in the Wine prefix of the
// Windows tests: appends what it was asked to open, as one JSON line, to $NORVA_LAUNCH_RECORD.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "norva/os/windows/text.hpp"

namespace {

struct FreeArgs {
  void operator()(LPWSTR* p) const { LocalFree(p); }
};
struct CloseFile {
  void operator()(HANDLE h) const { CloseHandle(h); }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  const std::unique_ptr<LPWSTR, FreeArgs> argv(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!argv) return 2;
  nlohmann::json args = nlohmann::json::array();
  for (int i = 1; i < count; ++i) args.push_back(norva::windows::narrow(argv.get()[i]));
  const std::string line = nlohmann::json{{"args", args}}.dump(-1, ' ', false,
                                                               nlohmann::json::error_handler_t::replace) +
                           "\n";

  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"NORVA_LAUNCH_RECORD", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;  // nowhere to record: still a handler that "opened" it
  // Appends in one write: launches running at once never interleave their lines.
  HANDLE opened = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return 3;
  const std::unique_ptr<void, CloseFile> file(opened);
  DWORD written = 0;
  if (!WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return 4;
  return 0;
}
