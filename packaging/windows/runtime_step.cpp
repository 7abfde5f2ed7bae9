#include "packaging/windows/runtime_step.hpp"

#include <cstdio>

#include "norva/os/windows/handle.hpp"
#include "norva/os/windows/text.hpp"

namespace pictavo::setup {

namespace {

using norva::windows::Handle;

constexpr const char* finish_note = "\n\nSetup finishes without it. " PICTAVO_PRODUCT_NAME
                                    " tells you where to get it when it starts.";

std::string minutes(std::chrono::milliseconds bound) {
  const auto whole = std::chrono::duration_cast<std::chrono::minutes>(bound).count();
  if (whole >= 1) return std::to_string(whole) + (whole == 1 ? " minute" : " minutes");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

void Reporter::log(const std::string& line) const {
  const std::string text = "runtime-setup: " + line + "\r\n";
  std::fputs(text.c_str(), stderr);
  if (options_.log.empty()) return;
  const Handle file = norva::windows::owned_file(CreateFileW(options_.log.c_str(), FILE_APPEND_DATA,
                                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file) WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void Reporter::tell(const std::string& message) const {
  if (options_.silent) return;
  const std::wstring title = norva::windows::widen(PICTAVO_PRODUCT_NAME " Setup");
  MessageBoxW(options_.parent, norva::windows::widen(message + finish_note).c_str(), title.c_str(),
              MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

Exit run_bootstrapper(const std::wstring& bootstrapper, const Reporter& report, std::chrono::milliseconds bound) {
  std::wstring command = L"\"" + bootstrapper + L"\" /silent /install";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(bootstrapper.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    const std::string reason = norva::windows::system_message(GetLastError());
    report.log("the WebView2 Runtime installer could not be started: " + reason);
    report.tell("The installer of the Microsoft Edge WebView2 Runtime could not be started: " + reason + ".");
    return bootstrapper_failed;
  }
  const Handle thread(process.hThread);
  const Handle child(process.hProcess);
  const DWORD waited = WaitForSingleObject(child.get(), static_cast<DWORD>(bound.count()));
  if (waited == WAIT_TIMEOUT) {
    // Left running it would hold its file and keep setup's caller waiting on nothing.
    TerminateProcess(child.get(), ERROR_TIMEOUT);
    WaitForSingleObject(child.get(), 10'000);
    report.log("the WebView2 Runtime installer did not finish within " + minutes(bound) + " and was stopped");
    report.tell("The installer of the Microsoft Edge WebView2 Runtime did not finish within " + minutes(bound) +
                " and was stopped.");
    return bootstrapper_timed_out;
  }
  if (waited != WAIT_OBJECT_0) {
    report.log("the WebView2 Runtime installer could not be waited for: " +
               norva::windows::system_message(GetLastError()));
    return bootstrapper_failed;
  }
  DWORD code = 1;
  GetExitCodeProcess(child.get(), &code);
  if (code != 0) {
    const std::string hex = norva::windows::hex_code(code);
    report.log("the WebView2 Runtime installer ended with code " + hex);
    report.tell("The installer of the Microsoft Edge WebView2 Runtime ended with error " + hex + ".");
    return bootstrapper_failed;
  }
  report.log("the WebView2 Runtime was installed");
  return installed;
}

}  // namespace pictavo::setup
