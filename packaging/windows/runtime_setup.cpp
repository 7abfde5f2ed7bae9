// The installer's WebView2 runtime step: downloads Microsoft's Evergreen bootstrapper, checks that
// Microsoft signed it, and only then runs it. Debian's NSIS has no HTTPS download, hence a program.
//
//   runtime-setup.exe [/silent] [/log=FILE] [/parent=HWND]   the whole step
//   runtime-setup.exe /verify FILE [/log=FILE]               only the check, of a local file
//
// Exit codes: 0 runtime installed (or, with /verify, the file passed), 1 download failed, 2 check
// failed, 3 the bootstrapper ran and reported failure, 4 wrong arguments or no temporary folder,
// 5 the bootstrapper did not finish in time (runtime_step.hpp).
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packaging/windows/download.hpp"
#include "packaging/windows/runtime_step.hpp"
#include "packaging/windows/signature.hpp"
#include "norva/os/windows/handle.hpp"
#include "norva/os/windows/text.hpp"

namespace {

using namespace pictavo::setup;
using norva::windows::Handle;
using norva::windows::owned_file;

constexpr const wchar_t* bootstrapper_url = L"https://go.microsoft.com/fwlink/p/?LinkId=2124703";
// The bootstrapper is under 2 MiB; anything far larger is not it.
constexpr std::uint64_t size_limit = 16ull << 20;
// It downloads the whole runtime (well over 100 MiB) before it installs it: generous for a slow
// line, but setup must end.
constexpr std::chrono::minutes bootstrapper_bound{30};

struct Arguments {
  Options options;
  std::optional<std::wstring> verify;
};

std::optional<Arguments> parse(int argc, wchar_t** argv) {
  Arguments parsed;
  Options& options = parsed.options;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"/silent") options.silent = true;
    else if (arg == L"/verify" && i + 1 < argc) parsed.verify = argv[++i];
    else if (arg.starts_with(L"/log=")) options.log = arg.substr(5);
    else if (arg.starts_with(L"/parent=")) {
      const auto window = reinterpret_cast<HWND>(
          static_cast<std::uintptr_t>(std::wcstoull(arg.c_str() + 8, nullptr, 10)));
      options.parent = IsWindow(window) ? window : nullptr;
    } else return std::nullopt;
  }
  return parsed;
}

// A folder of our own in the user's temporary folder, under a name no one can guess, and the
// bootstrapper in it; both go when this does, whatever happened.
class Workspace {
 public:
  Workspace() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return;
    for (int attempt = 0; attempt < 8 && folder_.empty(); ++attempt) {
      unsigned char random[12];
      if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return;
      std::wstring name = std::wstring(temp) + L"pictavo-runtime-";
      for (const unsigned char byte : random) {
        constexpr const wchar_t* digits = L"0123456789abcdef";
        name += digits[byte >> 4];
        name += digits[byte & 15];
      }
      if (CreateDirectoryW(name.c_str(), nullptr)) folder_ = name;
    }
    if (!folder_.empty()) file_ = folder_ + L"\\MicrosoftEdgeWebview2Setup.exe";
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() {
    if (folder_.empty()) return;
    // The bootstrapper's image may stay mapped for a moment after it ends.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (DeleteFileW(file_.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) break;
      Sleep(100);
    }
    RemoveDirectoryW(folder_.c_str());
  }

  bool ready() const { return !folder_.empty(); }
  const std::wstring& file() const { return file_; }

 private:
  std::wstring folder_, file_;
};

// Open for reading with writing, renaming and deleting refused to everyone else: what was checked
// is what runs.
Handle open_locked(const std::wstring& path) {
  return owned_file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

int verify_only(const std::wstring& path, const Reporter& report) {
  const std::string shown = norva::windows::narrow(path);
  const Handle file = open_locked(path);
  if (!file) {
    report.log(shown + ": refused: it cannot be opened: " + norva::windows::system_message(GetLastError()));
    return check_failed;
  }
  const Verdict verdict = check_microsoft_signature(file.get(), path);
  report.log(shown +
             (verdict.trusted ? ": accepted: signed by Microsoft Corporation" : ": refused: " + verdict.reason));
  return verdict.trusted ? installed : check_failed;
}

int install(const Reporter& report) {
  const Workspace workspace;
  if (!workspace.ready()) {
    report.log("no temporary folder could be made: " + norva::windows::system_message(GetLastError()) +
               "; nothing was run");
    return usage;
  }
  {
    const Handle out = owned_file(
        CreateFileW(workspace.file().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::optional<std::string> failed =
        out ? download(bootstrapper_url, out.get(), size_limit)
            : std::optional<std::string>("it could not be saved: " + norva::windows::system_message(GetLastError()));
    if (failed) {
      report.log("the WebView2 Runtime could not be downloaded: " + *failed + "; nothing was run");
      report.tell("The Microsoft Edge WebView2 Runtime, which " PICTAVO_PRODUCT_NAME
                  " needs, could not be downloaded: " +
                  *failed + ".");
      return download_failed;
    }
  }
  const Handle locked = open_locked(workspace.file());
  const Verdict verdict = locked ? check_microsoft_signature(locked.get(), workspace.file())
                                 : Verdict{false,
                                           "it could not be opened: " + norva::windows::system_message(GetLastError())};
  if (!verdict.trusted) {
    report.log("the downloaded WebView2 Runtime installer failed the signature check: " + verdict.reason +
               "; nothing was run");
    report.tell(
        "The downloaded installer of the Microsoft Edge WebView2 Runtime was not run, because it is not "
        "what Microsoft signed: " +
        verdict.reason + ".");
    return check_failed;
  }

  return run_bootstrapper(workspace.file(), report, bootstrapper_bound);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> argv(CommandLineToArgvW(GetCommandLineW(), &argc), &LocalFree);
  const auto arguments = argv ? parse(argc, argv.get()) : std::nullopt;
  if (!arguments) {
    std::fputs("usage: runtime-setup [/silent] [/log=FILE] [/parent=HWND] | /verify FILE [/log=FILE]\r\n", stderr);
    return usage;
  }
  const Reporter report(arguments->options);
  return arguments->verify ? verify_only(*arguments->verify, report) : install(report);
}
