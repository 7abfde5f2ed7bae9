// The configuration record: who the app is, how the shell treats its pages, how it is packaged.
// All of it is constant; nothing is read at run time.
#include "desktop/config.hpp"

#include "desktop/site.hpp"
#include "norva/core/error.hpp"
#include "norva/core/global_api_script.hpp"
#include "norva/shell/shell.hpp"

namespace pictavo {
namespace {

constexpr std::string_view font_host = "https://fonts.gstatic.com";

norva::Url parse_constant(std::string_view text) {
  auto url = norva::Url::parse(text);
  if (!url) throw norva::Error("invalid constant URL `" + std::string(text) + "`");
  return *url;
}

}  // namespace

std::string content_security_policy(const norva::Url& site) {
  return "default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: https:; connect-src " +
         site.origin() + " https://*." + site.host + "; font-src 'self' " + std::string(font_host) + ";";
}

norva::Context build_context() {
  const norva::Url site = parse_constant(site_origin);
  norva::Context context;
  auto& config = context.config;

  // Stated once in desktop/CMakeLists.txt (the version is the project's), where the Linux desktop
  // entry, metainfo and package take them from too.
  config.identity = {.product_name = PICTAVO_PRODUCT_NAME,
                     .version = PICTAVO_VERSION,
                     .identifier = PICTAVO_IDENTIFIER,
                     .text_domain = PICTAVO_EXECUTABLE};

  config.app.windows = {};  // the set-up hook opens the only window
  config.app.tray_icon = false;
  config.app.with_global_api = true;
  config.app.macos_private_api = false;
  config.app.enable_gtk_app_id = false;
  auto& security = config.app.security;
  security.csp = content_security_policy(site);
  security.freeze_prototype = false;
  security.dangerous_disable_asset_csp_modification = false;
  security.asset_protocol = {.enable = false, .scope = {}};
  security.pattern = "brownfield";

  config.plugins = norva::Json::object();  // the shell extension keeps its default open scope

  context.package = {.name = config.identity.product_name, .version = norva::SemVer::parse(config.identity.version)};
  context.assets = pictavo_packaged_assets();
  context.default_window_icon = pictavo_default_window_icon();
  context.capabilities = build_capabilities();
  context.global_api_scripts = {std::string(norva::global_api_script), std::string(norva::shell::api_script)};
  return context;
}

Packaging build_packaging() {
  Packaging packaging;
  packaging.build.dev_url = parse_constant(std::string(site_origin) + "/");
  packaging.build.frontend_dist = "../placeholder";

  packaging.bundle.active = true;
  packaging.bundle.targets = "all";
  packaging.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                            "icons/icon.ico"};
  packaging.bundle.webview_install = {.mode = "downloadBootstrapper", .silent = true};

  packaging.authors = "Pictavo";
  packaging.description = "Pictavo Desktop — 550+ Image Tools";
  packaging.crate_name = PICTAVO_EXECUTABLE;  // the build's name for it
  return packaging;
}

}  // namespace pictavo
