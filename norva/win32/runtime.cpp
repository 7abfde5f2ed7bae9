#include "norva/win32/runtime.hpp"

#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "norva/core/data_folder.hpp"
#include "norva/core/error.hpp"
#include "norva/os/windows/text.hpp"
#include "norva/win32/channels.hpp"

namespace norva::win32 {
namespace {

using namespace webview2;
using Version = std::array<unsigned long, 4>;

constexpr const wchar_t* download_page = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";
// The download page as a task dialog's link, its address shown.
const std::wstring download_link = std::wstring(L"<A HREF=\"") + download_page + L"\">" + download_page + L"</A>";

constexpr const wchar_t* policy_key = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";

// The oldest installed runtime the loader takes; older channels are passed over.
constexpr Version loader_minimum{86, 0, 616, 0};

// A setting the environment or a policy may give the loader.
struct Override {
  const wchar_t* variable;
  const wchar_t* policy;
  bool for_every_app = true;          // whether the policy's "*" value counts
  bool strings_only = false;          // whether a DWORD policy value is passed over
  bool empty_variable_hides = false;  // whether a variable set to "" still stops the search (as nothing)
};
constexpr Override browser_folder{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"BrowserExecutableFolder", true, false, true};
// One data folder for every app would have them share a profile: the loaders skip its "*" value.
constexpr Override user_data_folder{L"WEBVIEW2_USER_DATA_FOLDER", L"UserDataFolder", false};
constexpr Override channel_preference{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"ReleaseChannelPreference"};
constexpr Override channel_search_kind{L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"ChannelSearchKind"};
constexpr Override release_channels{L"WEBVIEW2_RELEASE_CHANNELS", L"ReleaseChannels", true, true};

struct Overridden {
  std::wstring value;
  std::string source;  // where it came from, for messages
};

// "a.b.c.d" as four numbers; nothing for anything else.
std::optional<Version> parse_version(std::wstring_view text) {
  Version parts{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t start = at;
    unsigned long long n = 0;
    while (at < text.size() && text[at] >= L'0' && text[at] <= L'9' && at - start < 10)
      n = n * 10 + (text[at++] - L'0');
    if (at == start || n > 0xFFFFFFFFull) return std::nullopt;
    parts[i] = static_cast<unsigned long>(n);
    if (i + 1 < parts.size()) {
      if (at >= text.size() || text[at] != L'.') return std::nullopt;
      ++at;
    }
  }
  if (at != text.size()) return std::nullopt;
  return parts;
}

// An empty value counts as unset, as an empty folder argument does for the loader; an empty
// variable that hides the policies gives an empty value.
std::optional<Overridden> overridden(const Machine& machine, const Override& setting) {
  std::vector<std::wstring> names;
  if (machine.app_user_model_id && !machine.app_user_model_id->empty()) names.push_back(*machine.app_user_model_id);
  names.push_back(machine.executable.filename().wstring());
  if (setting.for_every_app) names.push_back(L"*");
  const std::wstring key = std::wstring(policy_key) + setting.policy;
  const auto from_policy = [&](Hive hive) -> std::optional<Overridden> {
    for (const auto& name : names)
      if (auto value = machine.registry(hive, key, name, false);
          value && !value->text.empty() && !(setting.strings_only && value->number))
        return Overridden{std::move(value->text), std::string(hive == Hive::machine ? "HKLM" : "HKCU") + " policy " +
                                                      windows::narrow(setting.policy)};
    return std::nullopt;
  };
  for (const SettingSource source : setting_sources(machine.elevated)) {
    std::optional<Overridden> found;
    switch (source) {
      case SettingSource::environment:
        if (auto value = machine.environment(setting.variable);
            value && (!value->empty() || setting.empty_variable_hides))
          found = Overridden{std::move(*value), windows::narrow(setting.variable)};
        break;
      case SettingSource::machine_policy: found = from_policy(Hive::machine); break;
      case SettingSource::user_policy: found = from_policy(Hive::user); break;
    }
    if (found) return found;
  }
  return std::nullopt;
}

std::string shown(const std::filesystem::path& path) { return windows::narrow(path.wstring()); }

// The channels a ReleaseChannels value lets the loader search: its comma-separated entries, each a
// channel's number; the loader "treats any invalid entry as Stable channel".
std::array<bool, channels.size()> searched_channels(const std::optional<Overridden>& setting) {
  std::array<bool, channels.size()> searched{};
  if (!setting) {
    searched.fill(true);
    return searched;
  }
  std::wstring_view rest = setting->value;
  while (true) {
    const auto comma = rest.find(L',');
    std::wstring_view entry = rest.substr(0, comma);
    while (!entry.empty() && entry.front() == L' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == L' ') entry.remove_suffix(1);
    if (entry.size() == 1 && entry[0] >= L'0' && entry[0] < L'0' + static_cast<wchar_t>(channels.size()))
      searched[entry[0] - L'0'] = true;
    else searched[0] = true;
    if (comma == std::wstring_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return searched;
}

// The first installed channel in search order whose DLL is there.
std::optional<Runtime> installed(const Machine& machine, bool least_stable_first,
                                 const std::array<bool, channels.size()>& searched) {
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const std::size_t at = least_stable_first ? channels.size() - 1 - i : i;
    if (!searched[at]) continue;
    const std::wstring key = L"Software\\" + windows::widen(std::string(client_state_key)) +
                             windows::widen(std::string(channels[at].client_id));
    for (const Hive hive : {Hive::machine, Hive::user}) {
      const auto location = machine.registry(hive, key, windows::widen(std::string(client_state_value)), true);
      if (!location || location->number || location->text.empty()) continue;
      Runtime found;
      found.folder = std::filesystem::path(location->text);
      const auto version = parse_version(found.folder.filename().wstring());
      if (!version || *version < loader_minimum || !machine.exists(found.client_dll())) continue;
      found.version = windows::narrow(found.folder.filename().wstring());
      return found;
    }
  }
  return std::nullopt;
}

// A fixed-version runtime's folder, as the loader resolves it.
std::variant<Runtime, NoRuntime> fixed_version(const Machine& machine, const Overridden& setting) {
  Runtime found;
  found.runtime_type = 1;
  found.folder = std::filesystem::path(setting.value);
  if (!found.folder.is_absolute()) found.folder = machine.executable.parent_path() / found.folder;
  const auto named = "the WebView2 runtime folder " + shown(found.folder) + " (from " + setting.source + ")";
  std::wstring lower = found.folder.wstring() + L"\\";
  std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
  if (lower.find(L"\\edge\\application\\") != std::wstring::npos)
    return NoRuntime{false, named + " is a Microsoft Edge browser's, which WebView2 does not run from"};
  if (!machine.exists(found.client_dll()))
    return NoRuntime{false, named + " holds no " + shown(found.client_dll().lexically_relative(found.folder))};
  const auto version = machine.product_version(found.client_dll());
  if (!version || !parse_version(*version))
    return NoRuntime{false, "the version of the WebView2 runtime at " + shown(found.client_dll()) + " cannot be read"};
  found.version = windows::narrow(*version);
  return found;
}

HRESULT CALLBACK on_dialog_event(HWND, UINT event, WPARAM, LPARAM lparam, LONG_PTR) {
  if (event == TDN_HYPERLINK_CLICKED) open_link(reinterpret_cast<const wchar_t*>(lparam));
  return S_OK;  // the dialog stays open
}

// What the host asks of the runtime it starts, answered as Microsoft's own options object does:
// an unset string is null. The target version tells the runtime which SDK's behaviour we expect.
class Options final : public windows::ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  // No arguments of our own: the runtime adds those of WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS and of
  // its policy itself, which passing them here would give it twice.
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return give(std::nullopt, value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give(std::nullopt, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give(windows::widen(oldest_runtime), value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

 private:
  static HRESULT give(const std::optional<std::wstring>& text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!text) return S_OK;
    *out = windows::task_string(*text);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
};

struct CloseKey {
  void operator()(HKEY key) const { RegCloseKey(key); }
};

std::optional<RegistryValue> read_registry(Hive hive, const std::wstring& key, const std::wstring& name,
                                           bool wow64_32) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(hive == Hive::machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key.c_str(), 0,
                    KEY_QUERY_VALUE | (wow64_32 ? KEY_WOW64_32KEY : 0), &opened) != ERROR_SUCCESS)
    return std::nullopt;
  const std::unique_ptr<std::remove_pointer_t<HKEY>, CloseKey> owned(opened);
  DWORD type = 0, size = 0;
  if (RegGetValueW(opened, nullptr, name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  if (type == REG_DWORD) {
    DWORD number = 0;
    size = sizeof number;
    if (RegGetValueW(opened, nullptr, name.c_str(), RRF_RT_REG_DWORD, nullptr, &number, &size) != ERROR_SUCCESS)
      return std::nullopt;
    return RegistryValue(std::to_wstring(number), true);
  }
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(opened, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  text.resize(std::wcslen(text.c_str()));
  return RegistryValue(std::move(text));
}

std::optional<std::wstring> read_environment(const std::wstring& name) {
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();  // set, and empty
  }
  std::wstring text(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name.c_str(), text.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  text.resize(length);
  return text;
}

// Read as GetAvailableCoreWebView2BrowserVersionString reads it: the US English product version.
std::optional<std::wstring> read_product_version(const std::filesystem::path& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<std::byte> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return std::nullopt;
  void* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &text, &length) || !text)
    return std::nullopt;
  const auto* chars = static_cast<const wchar_t*>(text);
  return std::wstring(chars, wcsnlen(chars, length));
}

std::filesystem::path executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw Error("cannot read the program's path: " + windows::system_message(GetLastError()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::optional<std::wstring> explicit_app_user_model_id() {
  PWSTR id = nullptr;
  if (FAILED(GetCurrentProcessExplicitAppUserModelID(&id)) || !id) {
    CoTaskMemFree(id);
    return std::nullopt;
  }
  std::wstring out(id);
  CoTaskMemFree(id);
  return out;
}

// As the newest loader judges it: by the token's integrity level (High or above), not by
// TokenElevation, from which a linked token's level can differ.
bool process_elevated() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
    throw Error("cannot read the program's access token: " + windows::system_message(GetLastError()));
  const std::unique_ptr<void, decltype(&CloseHandle)> token(opened, &CloseHandle);
  DWORD size = 0;
  GetTokenInformation(opened, TokenIntegrityLevel, nullptr, 0, &size);
  std::vector<std::byte> buffer(std::max<DWORD>(size, sizeof(TOKEN_MANDATORY_LABEL)));
  if (!GetTokenInformation(opened, TokenIntegrityLevel, buffer.data(), static_cast<DWORD>(buffer.size()), &size))
    throw Error("cannot read the program's integrity level: " + windows::system_message(GetLastError()));
  const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
  const PSID sid = label->Label.Sid;
  if (!sid || !IsValidSid(sid) || *GetSidSubAuthorityCount(sid) == 0)
    throw Error("cannot read the program's integrity level: the token's label is malformed");
  const DWORD level = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u);
  return level >= SECURITY_MANDATORY_HIGH_RID;
}

}  // namespace

std::vector<SettingSource> setting_sources(bool elevated) {
  if (elevated) return {SettingSource::machine_policy};
  return {SettingSource::environment, SettingSource::machine_policy, SettingSource::user_policy};
}

std::filesystem::path Runtime::client_dll() const {
  return folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

std::variant<Runtime, NoRuntime> find_runtime(const Machine& machine) {
  std::variant<Runtime, NoRuntime> found;
  if (const auto folder = overridden(machine, browser_folder); folder && !folder->value.empty()) {
    found = fixed_version(machine, *folder);
  } else {
    // Either setting reverses the search: ReleaseChannelPreference is ChannelSearchKind's older name,
    // and Microsoft's loaders (SDK 1.0.2903.40 and 1.0.4314.35) take both.
    const auto preference = overridden(machine, channel_preference);
    const auto search_kind = overridden(machine, channel_search_kind);
    const bool least_stable_first = (preference && preference->value == L"1") ||
                                    (search_kind && search_kind->value == L"1");
    auto runtime = installed(machine, least_stable_first, searched_channels(overridden(machine, release_channels)));
    if (!runtime) return NoRuntime{true, std::string(missing_runtime_text)};
    found = std::move(*runtime);
  }
  auto* runtime = std::get_if<Runtime>(&found);
  if (!runtime) return found;
  if (*parse_version(windows::widen(runtime->version)) < *parse_version(windows::widen(oldest_runtime)))
    return NoRuntime{false,
                     "the WebView2 runtime at " + shown(runtime->folder) + " is version " + runtime->version +
                         "; this app needs " + std::string(oldest_runtime) + " or newer",
                     true};
  if (const auto data = overridden(machine, user_data_folder))
    runtime->data_folder = std::filesystem::path(data->value);
  else runtime->data_folder = machine.default_data_folder();
  return found;
}

std::variant<Runtime, NoRuntime> find_runtime(std::string_view identifier) {
  Machine machine;
  machine.environment = read_environment;
  machine.registry = read_registry;
  machine.exists = [](const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
  };
  machine.product_version = read_product_version;
  machine.executable = executable_path();
  machine.app_user_model_id = explicit_app_user_model_id();
  machine.elevated = process_elevated();
  machine.default_data_folder = [identifier] { return web_view_data_folder(identifier); };
  return find_runtime(machine);
}

const Runtime& usable(const std::variant<Runtime, NoRuntime>& found) {
  if (const auto* runtime = std::get_if<Runtime>(&found)) return *runtime;
  const auto& none = std::get<NoRuntime>(found);
  if (none.missing) {
    show_missing_runtime_dialog();
    set_fatal_notice(nullptr);  // told
  } else {
    tell_runtime_problem(none.why, none.newer_helps);
  }
  throw Error(none.why);
}

void open_link(const std::wstring& address) {
  // No verb: the scheme's default action, which need not be called "open".
  ShellExecuteW(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

namespace {
bool stop_told = false;  // UI thread only
}  // namespace

bool stopping() { return stop_told; }

void show_error_dialog(const std::wstring& content) {
  stop_told = true;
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

void show_missing_runtime_dialog() {
  show_error_dialog(std::wstring(L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or "
                                 L"download it from ") +
                    download_link +
                    L"\n\nYou may have it installed on another user account, but it is not available for this one.");
}

void tell_runtime_problem(std::string_view why, bool newer_helps) {
  std::wstring reason = windows::widen(why);
  if (!reason.empty()) reason[0] = static_cast<wchar_t>(std::towupper(reason[0]));
  std::wstring content = L"The WebView2 Runtime cannot be used.\n\n" + reason + L".";
  if (newer_helps) content += std::wstring(L"\n\nA newer one can be downloaded from ") + download_link;
  show_error_dialog(content);
  set_fatal_notice(nullptr);  // told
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
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      const auto ms = patience.count();
      throw Error("the web view runtime did not answer within " +
                  (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"));
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  if (gone()) throw Abandoned();
}

Environment::Environment(const Runtime& runtime) {
  const auto dll = runtime.client_dll();
  const HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    const DWORD code = GetLastError();
    throw Error("the WebView2 runtime at " + shown(dll) + " cannot be loaded: " + windows::os_error(code, shown(dll)));
  }
  const auto create = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, create_environment_export)));
  if (!create) throw Error("the WebView2 runtime at " + shown(dll) + " has no " + create_environment_export);

  const auto options = windows::make_com<ICoreWebView2EnvironmentOptions, Options>();
  const std::wstring folder = runtime.data_folder ? runtime.data_folder->wstring() : std::wstring();
  const auto attempt = [&] {
    return await_created<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
          return create(true, runtime.runtime_type, runtime.data_folder ? folder.c_str() : nullptr, options.get(),
                        handler);
        },
        "the WebView2 runtime could not create its environment");
  };
  try {
    environment_ = attempt();
  } catch (const RuntimeFailure&) {
    environment_ = attempt();  // a first start can fail while the runtime updates itself
  }
  // The runtime reports a browser's end to the environment and to each web view, in either order.
  watched_ = environment_.as<ICoreWebView2Environment5>();
  if (!watched_) throw Error("the WebView2 runtime is too old: it cannot say when its browser process ends");
  const auto on_exit = windows::callback<ICoreWebView2BrowserProcessExitedEventHandler>(
      [exits = exits_](ICoreWebView2Environment*, IUnknown*) {
        for (const auto& weak : std::vector(exits->listeners))  // a listener may add or drop listeners
          if (const auto listener = weak.lock()) (*listener)();
        return S_OK;
      });
  if (const HRESULT added = watched_->add_BrowserProcessExited(on_exit.get(), &exit_token_); FAILED(added)) {
    watched_ = {};
    throw Error("the WebView2 runtime cannot say when its browser process ends: " + windows::hresult_message(added));
  }
}

Environment::~Environment() { stop_watching(); }

Environment::Environment(Environment&& other) noexcept
    : environment_(std::move(other.environment_)),
      watched_(std::move(other.watched_)),
      exit_token_(other.exit_token_),
      exits_(std::move(other.exits_)) {
  other.watched_ = {};
}

Environment& Environment::operator=(Environment&& other) noexcept {
  if (this != &other) {
    stop_watching();
    environment_ = std::move(other.environment_);
    watched_ = std::move(other.watched_);
    exit_token_ = other.exit_token_;
    exits_ = std::move(other.exits_);
    other.watched_ = {};
  }
  return *this;
}

void Environment::stop_watching() noexcept {
  if (watched_) watched_->remove_BrowserProcessExited(exit_token_);
  watched_ = {};
}

Environment::ExitListener Environment::on_exit(std::function<void()> listener) {
  auto kept = std::make_shared<std::function<void()>>(std::move(listener));
  std::erase_if(exits_->listeners, [](const auto& weak) { return weak.expired(); });
  exits_->listeners.push_back(kept);
  return kept;
}

}  // namespace norva::win32
