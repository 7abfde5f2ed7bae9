// The capability set: which extension commands a page may call, from where.
// Local pages of the window "main" get the default sets of all ten extensions; nothing else
// is granted. Everything below is derived from the compact lists in this file.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "desktop/config.hpp"
#include "norva/core/error.hpp"

namespace pictavo {
namespace {

using List = std::span<const std::string_view>;

constexpr std::string_view app_commands[] = {
    "app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers", "identifier", "name",
    "norva_version", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
    "set_dock_visibility", "version"};
constexpr std::string_view app_default[] = {"allow-version",     "allow-name",
                                            "allow-norva-version", "allow-identifier",
                                            "allow-bundle-type", "allow-register-listener",
                                            "allow-remove-listener"};

constexpr std::string_view event_commands[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view event_default[] = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

constexpr std::string_view image_commands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view image_default[] = {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                              "allow-size"};

constexpr std::string_view menu_commands[] = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
    "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
    "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"};
constexpr std::string_view menu_default[] = {
    "allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at", "allow-items",
    "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu",
    "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
    "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp", "allow-is-checked",
    "allow-set-checked", "allow-set-icon"};

constexpr std::string_view path_commands[] = {"basename", "dirname", "extname", "is_absolute",
                                              "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::string_view path_default[] = {"allow-resolve-directory", "allow-resolve", "allow-normalize",
                                             "allow-join", "allow-dirname", "allow-extname", "allow-basename",
                                             "allow-is-absolute"};

constexpr std::string_view resources_commands[] = {"close"};
constexpr std::string_view resources_default[] = {"allow-close"};

constexpr std::string_view tray_commands[] = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_show_menu_on_left_click",
    "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};
constexpr std::string_view tray_default[] = {
    "allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip",
    "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-as-template",
    "allow-set-show-menu-on-left-click"};

constexpr std::string_view webview_commands[] = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
    "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
    "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
    "webview_hide", "webview_position", "webview_show", "webview_size"};
constexpr std::string_view webview_default[] = {"allow-get-all-webviews", "allow-webview-position",
                                                "allow-webview-size", "allow-internal-toggle-devtools"};

constexpr std::string_view window_commands[] = {
    // the queries (and the maximize toggle) granted by default
    "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position", "inner_size",
    "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
    "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
    "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme", "title",
    // and everything that changes a window, granted to nobody
    "center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
    "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
    "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
    "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
    "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
    "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
    "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
    "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging",
    "toggle_maximize", "unmaximize", "unminimize"};
constexpr std::string_view window_default[] = {
    "allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
    "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
    "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable", "allow-is-minimizable",
    "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title", "allow-current-monitor",
    "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position",
    "allow-theme", "allow-is-always-on-top", "allow-internal-toggle-maximize"};

constexpr std::string_view shell_commands[] = {"execute", "kill", "open", "spawn", "stdin_write"};
constexpr std::string_view shell_default[] = {"allow-open"};

constexpr std::string_view core_default[] = {"core:path:default",    "core:event:default",     "core:window:default",
                                             "core:webview:default", "core:app:default",       "core:image:default",
                                             "core:resources:default", "core:menu:default", "core:tray:default"};

struct ManifestSource {
  std::string_view key;
  List commands;
  List defaults;
};

constexpr ManifestSource sources[] = {
    {"core:app", app_commands, app_default},       {"core:event", event_commands, event_default},
    {"core:image", image_commands, image_default}, {"core:menu", menu_commands, menu_default},
    {"core:path", path_commands, path_default},    {"core:resources", resources_commands, resources_default},
    {"core:tray", tray_commands, tray_default},    {"core:webview", webview_commands, webview_default},
    {"core:window", window_commands, window_default}, {"shell", shell_commands, shell_default},
};

// The application grants these two sets, to local pages of this window.
constexpr std::string_view granted_sets[] = {"core:default", "shell:default"};
constexpr std::string_view granted_window = "main";

std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

norva::PermissionManifest manifest_of(const ManifestSource& source) {
  norva::PermissionManifest manifest;
  manifest.default_set = norva::PermissionSet{"default", "", {source.defaults.begin(), source.defaults.end()}};
  for (const auto command : source.commands) {
    const std::string name = hyphenated(command);
    auto& allow = manifest.permissions["allow-" + name];
    allow.identifier = "allow-" + name;
    allow.allow = {std::string(command)};
    auto& deny = manifest.permissions["deny-" + name];
    deny.identifier = "deny-" + name;
    deny.deny = {std::string(command)};
  }
  return manifest;
}

// "core:window" -> "window", "shell" -> "shell": the name pages use in "plugin:<name>|<command>".
std::string_view extension_name(std::string_view key) {
  return key.starts_with("core:") ? key.substr(5) : key;
}

// Adds a grant for every command the permission (or set) `member` of manifest `key` allows.
void grant(norva::CapabilitySet& set, const std::string& key, const std::string& member) {
  const auto& manifest = set.manifests.at(key);
  if (member == "default") {
    for (const auto& m : manifest.default_set.value().permissions) {
      if (const auto colon = m.rfind(':'); colon != std::string::npos)
        grant(set, m.substr(0, colon), m.substr(colon + 1));  // another manifest's set
      else
        grant(set, key, m);
    }
    return;
  }
  for (const auto& command : manifest.permissions.at(member).allow) {
    const std::string name = "plugin:" + std::string(extension_name(key)) + "|" + command;
    norva::Grant entry;
    entry.windows = {std::string(granted_window)};
    entry.context = norva::Grant::Local{};
    set.allowed[name].push_back(std::move(entry));
  }
}

}  // namespace

norva::CapabilitySet build_capabilities() {
  norva::CapabilitySet set;
  set.has_app_manifest = false;
  for (const auto& source : sources) set.manifests.emplace(source.key, manifest_of(source));
  set.manifests["core"].default_set =
      norva::PermissionSet{"default", "", {std::begin(core_default), std::end(core_default)}};
  for (const auto granted : granted_sets) {
    const auto colon = granted.rfind(':');
    grant(set, std::string(granted.substr(0, colon)), std::string(granted.substr(colon + 1)));
  }
  return set;
}

}  // namespace pictavo
