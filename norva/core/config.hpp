#pragma once
// The shapes of the constant data an application hands the shell at start-up.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/acl.hpp"
#include "norva/core/assets.hpp"
#include "norva/core/geometry.hpp"
#include "norva/core/json.hpp"
#include "norva/core/url.hpp"

namespace norva {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build_metadata;

  // Throws Error on malformed text.
  static SemVer parse(std::string_view text);
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct InitScript {
  std::string source;
  bool main_frame_only = true;
};

// One window with its web view, as the application describes it.
struct WindowConfig {
  std::string label;
  std::string url;  // an external address
  std::string title;
  Size inner_size{800, 600};
  std::optional<Size> min_inner_size;
  bool resizable = true;
  bool maximized = false;
  bool center = false;
  std::vector<InitScript> init_scripts;  // the application's own, injected after the shell's
};

struct Config {
  struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string text_domain;  // gettext's, for the words of the parts the shell draws itself
  } identity;

  struct Security {
    std::string csp;  // sent with every HTML page the local scheme serves
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool dangerous_disable_asset_csp_modification = false;
    struct AssetProtocol {
      bool enable = false;
      std::vector<std::string> scope;
    } asset_protocol;
    std::string pattern = "brownfield";
    std::vector<std::string> capabilities;       // empty: the whole compiled capability set applies
    std::map<std::string, std::string> headers;  // extra response headers of local pages
  };

  struct App {
    std::vector<WindowConfig> windows;  // opened by the shell when the loop is ready
    bool tray_icon = false;
    bool with_global_api = false;
    bool macos_private_api = false;
    bool enable_gtk_app_id = false;
    Security security;
  } app;

  // Extension name -> its settings.
  Json plugins = Json::object();
};

// What the page API reports of the app.
struct PackageInfo {
  std::string name;
  SemVer version;
};

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom
};

// Everything handed whole to the shell at start-up; read-only afterwards.
struct Context {
  Config config;
  PackageInfo package;
  Assets assets;
  CapabilitySet capabilities;
  std::optional<Image> default_window_icon;
  // Global page API scripts, in injection order (used when config.app.with_global_api).
  std::vector<std::string> global_api_scripts;
};

}  // namespace norva
