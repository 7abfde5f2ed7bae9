#pragma once
// The WebView2 runtime: finding it as Microsoft's loader library finds it, and starting it
// without that library.
//
// Discovery follows the loader's documented behaviour (CreateCoreWebView2EnvironmentWithOptions,
// the WEBVIEW2_* environment variables, the WebView2 group policies):
// - each override is read from its environment variable, else from the policy value under HKLM,
//   then HKCU, Software\Policies\Microsoft\Edge\WebView2\<policy>, named by the process's
//   explicit app user model ID, the executable's file name, or "*" (not for UserDataFolder); a
//   relative data folder is handed to the runtime as it is, as the loader hands it;
// - a browser executable folder is a fixed-version runtime (relative to the executable's folder;
//   its version from the DLL's version resource) and replaces the installed ones;
// - otherwise the installed channels Stable, Beta, Dev, Canary (reversed by a ChannelSearchKind or
//   a ReleaseChannelPreference of 1; only those a ReleaseChannels string names, an entry that is
//   no channel's number counting as Stable; a ReleaseChannels DWORD is ignored), each per machine
//   then per user: the folder in EdgeUpdate\ClientState\{channel} "EBWebView" (32-bit view),
//   whose last component is the version; the first holding the DLL, at least the loader's own
//   minimum, is taken (norva/win32/channels.hpp).
// - an empty WEBVIEW2_BROWSER_EXECUTABLE_FOLDER hides that policy (no fixed version); other empty
//   values count as unset;
// - in an elevated process (integrity level High or above, as the newest loader judges it, not
//   TokenElevation): only the HKLM policies, no variable and no HKCU policy (both are the standard
//   user's to write, and would pick the DLL an administrator's process loads);
// - additional browser arguments are left to the runtime, which reads them itself.
// Left out: runtimes of MSIX packages, a packaged app's own model ID, the Internal channel and the
// channel options an app may set in code (we set none).
// tests/windows/test_discovery.py checks this against Microsoft's own loaders under Wine.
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
#include <variant>
#include <vector>

#include "norva/core/error.hpp"
#include "norva/win32/channels.hpp"
#include "norva/win32/webview2.hpp"
#include "norva/os/windows/com.hpp"

namespace norva::win32 {

// The runtime to start, and what the host tells it.
struct Runtime {
  std::filesystem::path folder;  // holds msedgewebview2.exe and the EBWebView folder
  std::string version;           // "120.0.2210.91"
  int runtime_type = 0;          // the creation call's: 0 installed, 1 fixed version
  // None: the runtime's default. (Additional browser arguments are not the host's to pass: the
  // runtime reads WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS and its policy itself, as with the loader.)
  std::optional<std::filesystem::path> data_folder;

  // The embedded browser DLL this build loads from the runtime.
  [[nodiscard]] std::filesystem::path client_dll() const;
};

// Why no runtime is started: `missing` is no runtime at all (the download dialog); anything
// else is one line for the user and the fatal stop, and `newer_helps` whether installing a
// newer runtime would mend it (not for a fixed-version folder: a policy chose that one).
struct NoRuntime {
  bool missing = false;
  std::string why;
  bool newer_helps = false;
};

enum class Hive { machine, user };

// Where a setting of the loader's may come from.
enum class SettingSource { environment, machine_policy, user_policy };

// The sources a setting is read from, first found wins: an elevated process takes only what an
// administrator wrote.
std::vector<SettingSource> setting_sources(bool elevated);

// A registry value as discovery reads it: a string, or a DWORD as its decimal text.
struct RegistryValue {
  std::wstring text;
  bool number = false;  // it was a DWORD
  RegistryValue() = default;
  RegistryValue(std::wstring t, bool n = false) : text(std::move(t)), number(n) {}  // a string converts
  RegistryValue(const wchar_t* t) : text(t) {}
};

// What discovery asks of the machine. Every answer is nothing when absent.
struct Machine {
  // A variable that is set may be empty.
  std::function<std::optional<std::wstring>(const std::wstring& name)> environment;
  // `wow64_32`: the 32-bit registry view.
  std::function<std::optional<RegistryValue>(Hive, const std::wstring& key, const std::wstring& value, bool wow64_32)>
      registry;
  std::function<bool(const std::filesystem::path&)> exists;
  // The product version in a file's version resource.
  std::function<std::optional<std::wstring>(const std::filesystem::path&)> product_version;
  std::filesystem::path executable;
  std::optional<std::wstring> app_user_model_id;
  bool elevated = false;  // the process token's integrity level is High or above
  std::function<std::optional<std::filesystem::path>()> default_data_folder;
};

// The runtime Microsoft's loader would start on `machine`, refused when older than
// `oldest_runtime`.
std::variant<Runtime, NoRuntime> find_runtime(const Machine& machine);

// The same on this machine, with `identifier`'s data folder as the default.
std::variant<Runtime, NoRuntime> find_runtime(std::string_view identifier);

// The runtime to start; for none, shows the missing-runtime dialog or not, then throws Error.
const Runtime& usable(const std::variant<Runtime, NoRuntime>& found);

// Shows the missing-runtime dialog and returns when the user has closed it. Its link opens the
// download page through open_link and leaves the dialog open.
void show_missing_runtime_dialog();

// Tells the user why the runtime cannot be used ("The WebView2 Runtime cannot be used.", then
// `why`), in a dialog like the missing-runtime one, with its download link when a newer runtime
// would help; returns when the user has closed it. A fatal stop after it tells nothing more.
void tell_runtime_problem(std::string_view why, bool newer_helps);

// An "Error" task dialog without an owner, as the missing-runtime one, with `content` (links in
// it open through open_link and leave it open); returns when the user has closed it. Meant for
// a stop: from then on stopping() is true, and nothing the dialog's message loop runs should start
// anything new.
void show_error_dialog(const std::wstring& content);
[[nodiscard]] bool stopping();

// Opens `address` with the shell's default action for its scheme (what the dialog's link does).
void open_link(const std::wstring& address);

// What creating a web view fails with when no runtime is installed.
inline constexpr std::string_view missing_runtime_text =
    "runtime error: Could not find the webview runtime, make sure it is installed";

// A failure the runtime answered with, as opposed to one of starting the request or waiting.
class RuntimeFailure : public Error {
 public:
  using Error::Error;
};

// A started runtime: its environment. Its DLL stays loaded for the rest of the process: the
// runtime's own threads may run its code until the process ends.
class Environment {
 public:
  // Loads the runtime's DLL and creates its environment, running the calling thread's messages
  // until the runtime answers; a creation the runtime fails is tried once more, as the loader
  // does. Throws Error.
  // REQUIRES: the calling thread is a COM single-threaded apartment with a message loop.
  explicit Environment(const Runtime& runtime);
  ~Environment();
  Environment(Environment&& other) noexcept;
  Environment& operator=(Environment&& other) noexcept;

  [[nodiscard]] webview2::ICoreWebView2Environment* get() const { return environment_.get(); }

  // Runs `listener` when the environment's browser process has exited (BrowserProcessExited): its
  // web views are closed and the data folder is free. Followed from the environment's creation,
  // so an exit the runtime reports before any web view hears of the failure is seen too. The
  // listener runs for as long as the returned handle is kept.
  using ExitListener = std::shared_ptr<std::function<void()>>;
  [[nodiscard]] ExitListener on_exit(std::function<void()> listener);

 private:
  struct Exits {
    std::vector<std::weak_ptr<std::function<void()>>> listeners;
  };
  void stop_watching() noexcept;

  windows::Com<webview2::ICoreWebView2Environment> environment_;
  windows::Com<webview2::ICoreWebView2Environment5> watched_;
  webview2::EventRegistrationToken exit_token_{};
  std::shared_ptr<Exits> exits_ = std::make_shared<Exits>();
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
  if (FAILED(outcome->result)) throw RuntimeFailure(failed + ": " + windows::hresult_message(outcome->result));
  return std::move(outcome->kept);
}

// A creation step: what the runtime made (Invoke(HRESULT, T*)), which must be something.
template <class Handler, class Start>
auto await_created(Start start, const std::string& failed, HWND window = nullptr) {
  using Made = std::remove_pointer_t<typename windows::InvokeArguments<decltype(&Handler::Invoke)>::Second>;
  auto made = await_completion<Handler>(
      start, failed, [](Made* p) { return windows::Com<Made>::ref(p); }, window);
  if (!made) throw Error(failed + ": the runtime gave nothing");
  return made;
}

}  // namespace norva::win32
