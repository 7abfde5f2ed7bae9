#include "norva/win32/runtime.hpp"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <filesystem>

#include "norva/windows/text.hpp"

namespace norva::win32 {
namespace {

// The runtime's client ID with its updater.
constexpr const wchar_t* client_key =
    L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

constexpr const wchar_t* download_page = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

std::optional<std::wstring> read_string(HKEY root, const std::wstring& key, const wchar_t* name) {
  wchar_t value[512];
  DWORD size = sizeof value;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(value);
}

std::optional<Runtime> registered(HKEY root, const std::wstring& key) {
  const auto version = read_string(root, key, L"pv");
  if (!version || version->empty() || *version == L"0.0.0.0") return std::nullopt;
  Runtime runtime{windows::narrow(*version), {}};
  if (const auto location = read_string(root, key, L"location"))
    runtime.folder = windows::narrow((std::filesystem::path(*location) / *version).wstring());
  return runtime;
}

HRESULT CALLBACK on_dialog_event(HWND, UINT event, WPARAM, LPARAM lparam, LONG_PTR) {
  if (event == TDN_HYPERLINK_CLICKED)
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
  return S_OK;  // the dialog stays open
}

}  // namespace

std::optional<Runtime> installed_runtime() {
  const std::wstring machine = std::wstring(L"SOFTWARE\\WOW6432Node\\") + client_key;
  const std::wstring user = std::wstring(L"Software\\") + client_key;
  if (auto found = registered(HKEY_LOCAL_MACHINE, machine)) return found;
  if (auto found = registered(HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\") + client_key)) return found;
  return registered(HKEY_CURRENT_USER, user);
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

}  // namespace norva::win32
