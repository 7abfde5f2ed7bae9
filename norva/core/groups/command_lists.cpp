// The commands of the shell's core groups, each list stated once: the groups route by them and
// applications derive the groups' permission manifests from them.
#include "norva/core/groups/groups.hpp"

#include <stdexcept>
#include <string>

namespace norva {
namespace {

constexpr std::string_view app_commands[] = {"app_hide",
                                             "app_show",
                                             "bundle_type",
                                             "default_window_icon",
                                             "fetch_data_store_identifiers",
                                             "identifier",
                                             "name",
                                             "norva_version",
                                             "register_listener",
                                             "remove_data_store",
                                             "remove_listener",
                                             "set_app_theme",
                                             "set_dock_visibility",
                                             "version"};
constexpr std::string_view app_defaults[] = {"allow-version",        "allow-name",        "allow-norva-version",
                                             "allow-identifier",     "allow-bundle-type", "allow-register-listener",
                                             "allow-remove-listener"};

constexpr std::string_view event_commands[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view event_defaults[] = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

constexpr std::string_view image_commands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view image_defaults[] = {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                               "allow-size"};

constexpr std::string_view menu_commands[] = {"append",
                                              "create_default",
                                              "get",
                                              "insert",
                                              "is_checked",
                                              "is_enabled",
                                              "items",
                                              "new",
                                              "popup",
                                              "prepend",
                                              "remove",
                                              "remove_at",
                                              "set_accelerator",
                                              "set_as_app_menu",
                                              "set_as_help_menu_for_nsapp",
                                              "set_as_window_menu",
                                              "set_as_windows_menu_for_nsapp",
                                              "set_checked",
                                              "set_enabled",
                                              "set_icon",
                                              "set_text",
                                              "text"};
constexpr std::string_view menu_defaults[] = {"allow-new",
                                              "allow-append",
                                              "allow-prepend",
                                              "allow-insert",
                                              "allow-remove",
                                              "allow-remove-at",
                                              "allow-items",
                                              "allow-get",
                                              "allow-popup",
                                              "allow-create-default",
                                              "allow-set-as-app-menu",
                                              "allow-set-as-window-menu",
                                              "allow-text",
                                              "allow-set-text",
                                              "allow-is-enabled",
                                              "allow-set-enabled",
                                              "allow-set-accelerator",
                                              "allow-set-as-windows-menu-for-nsapp",
                                              "allow-set-as-help-menu-for-nsapp",
                                              "allow-is-checked",
                                              "allow-set-checked",
                                              "allow-set-icon"};

constexpr std::string_view path_commands[] = {"basename", "dirname",   "extname", "is_absolute",
                                              "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::string_view path_defaults[] = {
    "allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
    "allow-dirname",           "allow-extname", "allow-basename",  "allow-is-absolute"};

constexpr std::string_view resources_commands[] = {"close"};
constexpr std::string_view resources_defaults[] = {"allow-close"};

constexpr std::string_view tray_commands[] = {"get_by_id",
                                              "new",
                                              "remove_by_id",
                                              "set_icon",
                                              "set_icon_as_template",
                                              "set_menu",
                                              "set_show_menu_on_left_click",
                                              "set_temp_dir_path",
                                              "set_title",
                                              "set_tooltip",
                                              "set_visible"};
constexpr std::string_view tray_defaults[] = {"allow-new",
                                              "allow-get-by-id",
                                              "allow-remove-by-id",
                                              "allow-set-icon",
                                              "allow-set-menu",
                                              "allow-set-tooltip",
                                              "allow-set-title",
                                              "allow-set-visible",
                                              "allow-set-temp-dir-path",
                                              "allow-set-icon-as-template",
                                              "allow-set-show-menu-on-left-click"};

constexpr std::string_view webview_commands[] = {"clear_all_browsing_data",
                                                 "create_webview",
                                                 "create_webview_window",
                                                 "get_all_webviews",
                                                 "internal_toggle_devtools",
                                                 "print",
                                                 "reparent",
                                                 "set_webview_auto_resize",
                                                 "set_webview_background_color",
                                                 "set_webview_focus",
                                                 "set_webview_position",
                                                 "set_webview_size",
                                                 "set_webview_zoom",
                                                 "webview_close",
                                                 "webview_hide",
                                                 "webview_position",
                                                 "webview_show",
                                                 "webview_size"};
constexpr std::string_view webview_defaults[] = {"allow-get-all-webviews", "allow-webview-position",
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
constexpr std::string_view window_defaults[] = {"allow-get-all-windows",    "allow-scale-factor",
                                                "allow-inner-position",     "allow-outer-position",
                                                "allow-inner-size",         "allow-outer-size",
                                                "allow-is-fullscreen",      "allow-is-minimized",
                                                "allow-is-maximized",       "allow-is-focused",
                                                "allow-is-decorated",       "allow-is-resizable",
                                                "allow-is-maximizable",     "allow-is-minimizable",
                                                "allow-is-closable",        "allow-is-visible",
                                                "allow-is-enabled",         "allow-title",
                                                "allow-current-monitor",    "allow-primary-monitor",
                                                "allow-monitor-from-point", "allow-available-monitors",
                                                "allow-cursor-position",    "allow-theme",
                                                "allow-is-always-on-top",   "allow-internal-toggle-maximize"};

constexpr CommandList lists[] = {
    {"app", "core:app", app_commands, app_defaults},
    {"event", "core:event", event_commands, event_defaults},
    {"image", "core:image", image_commands, image_defaults},
    {"menu", "core:menu", menu_commands, menu_defaults},
    {"path", "core:path", path_commands, path_defaults},
    {"resources", "core:resources", resources_commands, resources_defaults},
    {"tray", "core:tray", tray_commands, tray_defaults},
    {"webview", "core:webview", webview_commands, webview_defaults},
    {"window", "core:window", window_commands, window_defaults},
};

}  // namespace

std::span<const CommandList> core_command_lists() { return lists; }

const CommandList& core_command_list(std::string_view name) {
  for (const auto& list : lists)
    if (list.name == name) return list;
  throw std::logic_error("no core group named " + std::string(name));
}

}  // namespace norva
