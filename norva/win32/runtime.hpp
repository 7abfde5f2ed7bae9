#pragma once
// The WebView2 runtime: whether one is installed for this user, found the way its installer
// registers it, without Microsoft's loader library.
#include <optional>
#include <string>

namespace norva::win32 {

struct Runtime {
  std::string version;  // "120.0.2210.91"
  std::string folder;   // holds msedgewebview2.exe; empty when the registration names none
};

// The registration of an installed Evergreen runtime, per machine or else per user; nothing when
// there is none (or only the "0.0.0.0" an uninstall leaves behind).
std::optional<Runtime> installed_runtime();

// Shows the missing-runtime dialog and returns when the user has closed it. Its link opens the
// download page with the shell's default action and leaves the dialog open.
void show_missing_runtime_dialog();

// What creating a web view fails with when no runtime is installed.
inline constexpr std::string_view missing_runtime_text =
    "runtime error: Could not find the webview runtime, make sure it is installed";

}  // namespace norva::win32
