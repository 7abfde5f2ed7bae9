#include "norva/win32/runtime.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <cwchar>

#include "norva/core/error.hpp"
#include "norva/windows/text.hpp"

namespace norva::win32 {
namespace {

using namespace webview2;

// The runtime's client ID with its updater.
constexpr const wchar_t* client_key =
    L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

constexpr const wchar_t* download_page = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The oldest runtime with every interface this back end calls (ICoreWebView2Controller4). The
// runtime refuses to start for a host that asks for more than it is.
constexpr const wchar_t* target_browser_version = L"101.0.1210.39";

std::optional<std::wstring> read_string(HKEY root, const std::wstring& key, const wchar_t* name) {
  wchar_t value[1024];
  DWORD size = sizeof value;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(value);
}

// "a.b.c.d" as four numbers; nothing for anything else.
std::optional<std::array<unsigned long, 4>> parse_version(const std::wstring& text) {
  std::array<unsigned long, 4> parts{};
  const wchar_t* p = text.c_str();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (*p < L'0' || *p > L'9') return std::nullopt;
    wchar_t* end = nullptr;
    parts[i] = std::wcstoul(p, &end, 10);
    p = end;
    if (i + 1 < parts.size()) {
      if (*p != L'.') return std::nullopt;
      ++p;
    }
  }
  if (*p != L'\0') return std::nullopt;
  return parts;
}

HRESULT CALLBACK on_dialog_event(HWND, UINT event, WPARAM, LPARAM lparam, LONG_PTR) {
  if (event == TDN_HYPERLINK_CLICKED)
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
  return S_OK;  // the dialog stays open
}

// What the host asks of the runtime it starts: its defaults, and the oldest version it can use.
class Options final : public windows::ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return give(L"", value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give(target_browser_version, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

 private:
  static HRESULT give(const wchar_t* text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = windows::task_string(text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
};


}  // namespace

std::filesystem::path Runtime::client_dll() const { return folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll"; }

std::optional<Runtime> newest_usable(const std::vector<Registration>& registrations,
                                     const std::function<bool(const std::filesystem::path&)>& exists) {
  std::optional<Runtime> best;
  std::array<unsigned long, 4> best_version{};
  for (const auto& r : registrations) {
    const auto version = parse_version(r.version);
    if (!version || *version == std::array<unsigned long, 4>{} || r.location.empty()) continue;
    Runtime candidate{windows::narrow(r.version), std::filesystem::path(r.location) / r.version};
    if (best && *version <= best_version) continue;
    if (!exists(candidate.client_dll())) continue;
    best = std::move(candidate);
    best_version = *version;
  }
  return best;
}

std::optional<Runtime> installed_runtime() {
  std::vector<Registration> found;
  const auto add = [&](HKEY root, const std::wstring& key) {
    const auto version = read_string(root, key, L"pv");
    if (version) found.push_back({*version, read_string(root, key, L"location").value_or(L"")});
  };
  add(HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\WOW6432Node\\") + client_key);
  add(HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\") + client_key);
  add(HKEY_CURRENT_USER, std::wstring(L"Software\\") + client_key);
  return newest_usable(found, [](const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
  });
}

void show_missing_runtime_dialog() {
  const std::wstring content = std::wstring(L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or "
                                            L"download it from <A HREF=\"") +
                               download_page + L"\">" + download_page +
                               L"</A>\n\nYou may have it installed on another user account, but it is not "
                               L"available for this one.";
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = on_dialog_event;
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

void pump_until(const bool& done, std::chrono::milliseconds patience, HWND window) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  const auto gone = [window] { return window && !IsWindow(window); };
  MSG message;
  while (!done && !gone()) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        throw Abandoned();
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      const auto ms = patience.count();
      throw Error("the web view runtime did not answer within " +
                  (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"));
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  if (gone()) throw Abandoned();
}

Environment::Environment(const Runtime& runtime, const std::optional<std::filesystem::path>& data_folder) {
  const auto dll = runtime.client_dll();
  const auto shown = [&] { return windows::narrow(dll.wstring()); };
  const HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    const DWORD code = GetLastError();
    throw Error("the WebView2 runtime at " + shown() + " cannot be loaded: " + windows::system_message(code, shown()) +
                " (os error " + std::to_string(code) + ")");
  }
  const auto create = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, create_environment_export)));
  if (!create) throw Error("the WebView2 runtime at " + shown() + " has no " + create_environment_export);

  const auto options = windows::make_com<ICoreWebView2EnvironmentOptions, Options>();
  const std::wstring folder = data_folder ? data_folder->wstring() : std::wstring();
  environment_ = await_created<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
        return create(true, 0, data_folder ? folder.c_str() : nullptr, options.get(), handler);
      },
      "the WebView2 runtime could not create its environment");
}

}  // namespace norva::win32
