#pragma once
// WebView2's release channels, where the runtime's updater records an install, and the oldest
// runtime the app starts: what the app's runtime discovery and the installer's runtime step both
// read. Platform-free, as the installer's
// defines are written by a build tool on the host.
#include <array>
#include <string_view>

namespace norva::win32 {

struct Channel {
  std::string_view name;
  std::string_view client_id;  // the updater's
};

// Most stable first; a channel's position is its number in the ReleaseChannels setting.
inline constexpr std::array<Channel, 4> channels{{
    {"Stable", "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},  // the WebView2 Runtime
    {"Beta", "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"},
    {"Dev", "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"},
    {"Canary", "{65C35B14-6C1D-4122-AC46-7148CC9D6497}"},
}};

// Under Software (per machine in the 32-bit registry view, per user in the one view), followed by
// a channel's client ID: its value `client_state_value` is the install's folder, whose last part is
// the version. Microsoft's loader reads nothing else of the updater's (not the Clients key).
inline constexpr std::string_view client_state_key = "Microsoft\\EdgeUpdate\\ClientState\\";
inline constexpr std::string_view client_state_value = "EBWebView";

// The oldest runtime with every interface the Win32 back end calls (ICoreWebView2Controller4, SDK
// 1.0.1185.39). An older one would fail on those calls, so the app refuses it before loading it,
// and setup installs a newer one.
inline constexpr std::string_view oldest_runtime = "100.0.1185.39";

}  // namespace norva::win32
