#pragma once
// The WebView2 runtime: finding the installed one the way its installer registers it, and
// starting it, without Microsoft's loader library.
#include <windows.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "norva/core/error.hpp"
#include "norva/win32/webview2.hpp"
#include "norva/windows/com.hpp"

namespace norva::win32 {

struct Runtime {
  std::string version;            // "120.0.2210.91"
  std::filesystem::path folder;   // <location>\<version>: msedgewebview2.exe and EBWebView\ live here

  // The embedded browser DLL this build loads from the runtime.
  [[nodiscard]] std::filesystem::path client_dll() const;
};

// One registration as the registry holds it: the version (`pv`) and the install location.
struct Registration {
  std::wstring version;
  std::wstring location;
};

// The runtime to use among registrations: the newest whose client DLL exists. Nothing when none
// is usable (no registration, only the "0.0.0.0" an uninstall leaves, or the files are gone).
// `exists` is asked for each candidate's DLL.
std::optional<Runtime> newest_usable(const std::vector<Registration>& registrations,
                                     const std::function<bool(const std::filesystem::path&)>& exists);

// The installed Evergreen runtime, from the per-machine and per-user registrations. Looked up
// once, while the app is built.
std::optional<Runtime> installed_runtime();

// Shows the missing-runtime dialog and returns when the user has closed it. Its link opens the
// download page with the shell's default action and leaves the dialog open.
void show_missing_runtime_dialog();

// What creating a web view fails with when no runtime is installed.
inline constexpr std::string_view missing_runtime_text =
    "runtime error: Could not find the webview runtime, make sure it is installed";

// A started runtime: its environment. Its DLL stays loaded for the rest of the process: the
// runtime's own threads may run its code until the process ends.
class Environment {
 public:
  // Loads the runtime's DLL and creates its environment with `data_folder` (none: the runtime's
  // default), running the calling thread's messages until the runtime answers. Throws Error.
  // REQUIRES: the calling thread is a COM single-threaded apartment with a message loop.
  Environment(const Runtime& runtime, const std::optional<std::filesystem::path>& data_folder);

  [[nodiscard]] webview2::ICoreWebView2Environment* get() const { return environment_.get(); }

 private:
  windows::Com<webview2::ICoreWebView2Environment> environment_;
};

// How long the runtime may take to answer one request of the host before the start counts as
// failed: far beyond a cold start on a slow machine, short of a silent hang.
inline constexpr std::chrono::milliseconds runtime_patience{120'000};

// A wait for the runtime given up because what it was for has gone: the window was destroyed
// (the user closed it while the runtime worked) or the loop was asked to quit. Not a failure.
class Abandoned : public std::exception {
 public:
  [[nodiscard]] const char* what() const noexcept override { return "the wait for the web view runtime was given up"; }
};

// Runs the calling thread's messages until `done` is true. Throws Error when `patience` runs out
// first; Abandoned when the loop is asked to quit (the quit request is kept for the outer loop)
// or when `window`, if given, is destroyed meanwhile, even if `done` came too.
void pump_until(const bool& done, std::chrono::milliseconds patience = runtime_patience, HWND window = nullptr);

// One asynchronous step of the runtime: `start` is handed a completion handler (Invoke(HRESULT,
// A)), then the thread's messages run until it is called. Returns `keep(A)`; throws Error with
// `failed` and the runtime's reason, Abandoned as pump_until does for `window` (never started
// for a window already gone).
template <class Handler, class Start, class Keep>
auto await_completion(Start start, const std::string& failed, Keep keep, HWND window = nullptr) {
  using Answer = typename windows::InvokeArguments<decltype(&Handler::Invoke)>::Second;
  // Shared with the handler, which the runtime may still call after we have given up waiting.
  struct Outcome {
    bool done = false;
    HRESULT result = E_FAIL;
    std::invoke_result_t<Keep&, Answer> kept{};
  };
  const auto outcome = std::make_shared<Outcome>();
  const auto handler = windows::callback<Handler>([outcome, keep](HRESULT result, Answer answer) mutable {
    outcome->result = result;
    if (SUCCEEDED(result)) outcome->kept = keep(answer);
    outcome->done = true;
    return S_OK;
  });
  if (window && !IsWindow(window)) throw Abandoned();
  if (const HRESULT started = start(handler.get()); FAILED(started))
    throw Error(failed + ": " + windows::hresult_message(started));
  pump_until(outcome->done, runtime_patience, window);
  if (FAILED(outcome->result)) throw Error(failed + ": " + windows::hresult_message(outcome->result));
  return std::move(outcome->kept);
}

// A creation step: what the runtime made (Invoke(HRESULT, T*)), which must be something.
template <class Handler, class Start>
auto await_created(Start start, const std::string& failed, HWND window = nullptr) {
  using Made = std::remove_pointer_t<typename windows::InvokeArguments<decltype(&Handler::Invoke)>::Second>;
  auto made = await_completion<Handler>(start, failed, [](Made* p) { return windows::Com<Made>::ref(p); }, window);
  if (!made) throw Error(failed + ": the runtime gave nothing");
  return made;
}

}  // namespace norva::win32
