#include "norva/gtk/backend.hpp"

#include "norva/core/developer.hpp"
#include "norva/core/error.hpp"
#include "norva/core/url.hpp"
#include "norva/gtk/launcher.hpp"
#include "norva/gtk/local_scheme.hpp"
#include "norva/gtk/page_drops.hpp"
#include "norva/gtk/placement.hpp"
#include "norva/gtk/prompts.hpp"
#include "norva/gtk/script_dialogs.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/gtk/window_kinds.hpp"
#include "norva/gtk/window_parts.hpp"
#include "norva/guard/site.hpp"
#include "norva/guard/web_process.hpp"
#include "norva/launch/handoff.hpp"

namespace norva::gtk {
namespace {

void add_script(WebKitUserContentManager* content, const std::string& source, bool main_frame_only) {
  auto* script = webkit_user_script_new(
      source.c_str(), main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

GtkBackend::GtkBackend(BackendHost& host) : host_(host), extension_dir_(launch::web_extension_dir()) {}

void GtkBackend::open_display() {
  // The window class (WM_CLASS on X11, the app id on Wayland) is the app's identifier, which also
  // names its desktop entry: docks and task bars group the windows under the launcher's icon.
  // GTK's initialization sets the class to the program name capitalized, so it is set again after.
  const char* identifier = host_.context().config.identity.identifier.c_str();
  g_set_prgname(identifier);
  if (!gtk_init_check(nullptr, nullptr)) throw Error("failed to initialize GTK: no display available");
  gdk_set_program_class(identifier);
  use_translations(host_.context().config.identity.text_domain);
  // Desktop notifications and dialogs name the app, not the executable.
  g_set_application_name(host_.context().config.identity.product_name.c_str());
  // Windows that set no icon of their own (all of ours, and the engine's pop-ups) show the app's.
  if (const auto& icon = host_.context().default_window_icon; icon && !icon->rgba.empty()) {
    GBytes* pixels = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    const auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                  static_cast<int>(icon->height), static_cast<int>(4 * icon->width)));
    g_bytes_unref(pixels);
    gtk_window_set_default_icon(pixbuf.get());
  }
}

// The ping of a web process a new window may join. The window owns it; the answer and the time
// limit each hold it weakly, so either one arriving after the window has gone does nothing.
struct GtkBackend::JoinPing {
  JoinPing(GtkBackend& owner, std::string waiting, std::string asked)
      : backend(owner), label(std::move(waiting)), join(std::move(asked)) {}
  ~JoinPing() {
    if (limit) g_source_remove(limit);
  }
  JoinPing(const JoinPing&) = delete;
  JoinPing& operator=(const JoinPing&) = delete;

  GtkBackend& backend;
  const std::string label;  // of the window waiting for its view
  const std::string join;   // of the window whose process is asked
  const std::chrono::steady_clock::time_point sent = std::chrono::steady_clock::now();
  unsigned limit = 0;  // the time-limit source
};

void GtkBackend::create_window(const WindowConfig& config) {
  // The launch may have shown this window already, while the engine loaded (norva/launch/); one
  // it showed for a window the app does not open first is closed.
  const auto from_launch = launch::take_first_window(config.label);
  if (from_launch.window && !from_launch.for_label) gtk_widget_destroy(GTK_WIDGET(from_launch.window));
  auto* early = from_launch.for_label ? static_cast<GtkWindow*>(from_launch.window) : nullptr;
  auto* window = early ? early : GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (early) {
    g_signal_handlers_disconnect_matched(window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, launch::handoff());
    // Realized before the app's icon was the default: it gets the icon of its own.
    if (GList* icons = gtk_window_get_default_icon_list()) {
      gtk_window_set_icon_list(window, icons);
      g_list_free(icons);
    }
  }
  set_up_window(window, config.title, config.inner_size, config.min_inner_size, config.resizable, config.maximized);
  const auto layout = add_window_content(window);

  // A window opened while another is open may join that window's web process (norva/guard).
  Window* join = nullptr;
  for (auto& [label, open] : windows_)
    if (open->web_view) {
      join = open.get();
      break;
    }
  if (join) {
    // A process the window would not join even on an answer at once is not asked.
    const char* shown = webkit_web_view_get_uri(join->web_view);
    if (guard::second_window_process(guard::ProductSite(config.url), shown ? shown : "",
                                     std::chrono::milliseconds(0)) == guard::WebProcess::own)
      join = nullptr;
  }
  const auto site = Url::parse(config.url);
  auto& entry = *windows_
                     .emplace(config.label, std::make_unique<Window>(
                                                Window{{this, config.label, site ? site->origin() : std::string()},
                                                       window,
                                                       layout.column,
                                                       layout.overlay,
                                                       nullptr,
                                                       config,
                                                       nullptr}))
                     .first->second;
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &entry);
  // The launch's window, on the screen already, starts the engine's network process now, while
  // its view is made: the engine would start it only once the view loads. (Any other window maps
  // first: making the web context takes longer than the map.)
  if (early && !context_ && site) webkit_web_context_prefetch_dns(web_context(), site->host.c_str());
  if (join) ping_then_make_view(entry, *join);
  else if (early && launch::handoff()->first_window_drawn) make_view_after(entry, 0);  // it has its size
  else {
    g_signal_connect_after(window, "draw", G_CALLBACK(on_first_draw), &entry);
    // A window the window manager does not show (started minimized, or on another workspace)
    // is not drawn: its page loads all the same.
    make_view_after(entry, first_draw_limit_ms);
  }
  // The window shows at once, before its view is made: making the web context and the view, and
  // starting their processes, takes longer than the window takes to map.
  if (early) gtk_widget_show_all(GTK_WIDGET(layout.column));  // the window is shown, or placed and about to be
  else show_placed(window, config.inner_size, config.center);
}

gboolean GtkBackend::on_first_draw(GtkWidget* widget, cairo_t*, Window* entry) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_draw), entry);
  // Once this frame is on the screen (the loop flushes it first), and at the size the window
  // manager gave the window on mapping it: a view made before the window has its size renders
  // once at the other and keeps that buffer too.
  entry->caller.backend->make_view_after(*entry, 0);
  return FALSE;
}

void GtkBackend::make_view_after(Window& entry, unsigned milliseconds) {
  struct Pending {
    GtkBackend* backend;
    std::string label;  // looked up again: the window may have gone meanwhile
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, milliseconds,
      +[](gpointer data) -> gboolean {
        const auto& pending = *static_cast<Pending*>(data);
        const auto it = pending.backend->windows_.find(pending.label);
        if (it == pending.backend->windows_.end()) return G_SOURCE_REMOVE;
        Window& window = *it->second;
        if (!window.web_view && !window.ping) pending.backend->make_view(window, nullptr);
        return G_SOURCE_REMOVE;
      },
      new Pending{this, entry.caller.label}, +[](gpointer data) { delete static_cast<Pending*>(data); });
}

void GtkBackend::ping_then_make_view(Window& entry, Window& join) {
  entry.ping = std::make_shared<JoinPing>(*this, entry.caller.label, join.caller.label);
  using Weak = std::weak_ptr<JoinPing>;
  // A page stuck in a loop keeps its process from running the ping, so the answer never comes:
  // the limit decides then.
  entry.ping->limit = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<unsigned>(guard::join_answer_limit.count()),
      +[](gpointer data) -> gboolean {
        if (const auto ping = static_cast<Weak*>(data)->lock()) {
          ping->limit = 0;  // this source ends now
          ping->backend.on_ping_answer(ping->label, std::nullopt);
        }
        return G_SOURCE_REMOVE;
      },
      new Weak(entry.ping), +[](gpointer data) { delete static_cast<Weak*>(data); });
  auto answer = std::make_unique<Weak>(entry.ping);
  webkit_web_view_evaluate_javascript(
      join.web_view, "0", -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
        GError* failure = nullptr;
        const auto value = GObjectPtr<JSCValue>::adopt(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &failure));
        const GErrorPtr error(failure);
        const auto ping = weak->lock();
        if (!ping) return;
        // Rounded up: 100.4 ms is over the limit.
        const auto took = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - ping->sent);
        ping->backend.on_ping_answer(ping->label, value ? std::optional(took) : std::nullopt);
      },
      answer.release());  // the answer's callback owns it
}

void GtkBackend::on_ping_answer(const std::string& label, std::optional<std::chrono::milliseconds> answered_in) {
  const auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->ping) return;  // decided already
  Window& entry = *it->second;
  const std::string join_label = entry.ping->join;
  entry.ping.reset();
  const auto join = windows_.find(join_label);
  WebKitWebView* related = join == windows_.end() ? nullptr : join->second->web_view;
  const char* shown = related ? webkit_web_view_get_uri(related) : nullptr;
  const bool joins = related && guard::second_window_process(guard::ProductSite(entry.config.url), shown ? shown : "",
                                                             answered_in) == guard::WebProcess::join;
  make_view(entry, joins ? related : nullptr);
}

void GtkBackend::make_view(Window& entry, WebKitWebView* related) {
  const WindowConfig& config = entry.config;
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const auto& source : host_.page_scripts(transport_script)) add_script(content.get(), source, true);
  for (const auto& script : config.init_scripts) add_script(content.get(), script.source, script.main_frame_only);
#ifdef NORVA_BENCH_ECHO
  // Benchmark builds only: the engine's bare script-message round trip, as a floor for the bridge.
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "norvaEcho", nullptr);
  g_signal_connect(content.get(), "script-message-with-reply-received::norvaEcho",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer) -> gboolean {
                     webkit_script_message_reply_return_value(reply, value);
                     return TRUE;
                   }),
                   nullptr);
#endif

  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), developer::web_inspector);
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  // A window.open outside a user's action is refused by the engine itself, before it asks us
  // (popups.cpp decides about the rest). Pop-ups share these settings.
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

  // A related view takes its web context from the view it is related to; setting both is an error.
  auto* web_view = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content.get(),
                             "settings", settings.get(), nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(), "user-content-manager", content.get(),
                             "settings", settings.get(), nullptr));
  refuse_outside_drops(web_view);
  gtk_container_add(GTK_CONTAINER(entry.overlay), GTK_WIDGET(web_view));
  gtk_widget_show(GTK_WIDGET(web_view));
  // In the window, at its size, but not mapped until its first page has committed: a view shown
  // before it has a page renders empty frames first, and its process keeps one more full-window
  // buffer for good. The window's own colour shows meanwhile.
  gtk_widget_set_child_visible(GTK_WIDGET(web_view), FALSE);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_first_load), nullptr);
  // The window was shown with nothing to focus: the keys go to the page, as they would have.
  if (!gtk_window_get_focus(entry.window)) gtk_widget_grab_focus(GTK_WIDGET(web_view));
  entry.web_view = web_view;

  const WindowParts parts{entry.window, entry.column, entry.overlay, web_view, entry.caller.site, data_dir_};
  attach_main_window_parts(parts);
  connect_view(web_view, entry.caller);
  webkit_web_view_load_uri(web_view, config.url.c_str());
}

bool GtkBackend::is_local(std::string_view url) const { return is_local_url(url); }

std::optional<WindowInfo> GtkBackend::window_info(std::string_view label) const {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  GtkWindow* window = it->second->window;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  WindowInfo info;
  info.label = it->first;
  info.title = gtk_window_get_title(window) ? gtk_window_get_title(window) : "";
  int w = 0, h = 0, x = 0, y = 0;
  gtk_window_get_size(window, &w, &h);
  info.inner_size = {w * scale, h * scale};
  info.outer_size = info.inner_size;
  if (gdk) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    info.outer_size = {frame.width * scale, frame.height * scale};
    info.outer_position = {frame.x * scale, frame.y * scale};
    gdk_window_get_origin(gdk, &x, &y);
    info.inner_position = {x * scale, y * scale};
    const auto state = gdk_window_get_state(gdk);
    info.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
    info.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    info.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
  }
  info.scale_factor = scale;
  info.maximized = gtk_window_is_maximized(window);
  info.focused = gtk_window_is_active(window);
  info.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  info.decorated = gtk_window_get_decorated(window);
  info.resizable = gtk_window_get_resizable(window);
  info.closable = gtk_window_get_deletable(window);
  info.enabled = gtk_widget_get_sensitive(GTK_WIDGET(window));
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  info.theme = dark ? "dark" : "light";
  return info;
}

void GtkBackend::toggle_maximize(std::string_view label) {
  const auto it = windows_.find(label);
  if (it == windows_.end()) return;
  GtkWindow* window = it->second->window;
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
}

void GtkBackend::evaluate(std::string_view label, const std::string& script) {
  const auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->web_view) return;  // no page yet to run it in
  webkit_web_view_evaluate_javascript(it->second->web_view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkBackend::run() {
  g_idle_add_once(
      [](gpointer self) {
        auto* backend = static_cast<GtkBackend*>(self);
        backend->host_.on_ready();
        // Launches handed over while the app started (its window may show long before) open
        // their windows now that it has its own.
        if (backend->owner_) backend->owner_->take_launches([backend] { backend->host_.on_another_launch(); });
      },
      this);
  gtk_main();
  if (owner_) owner_->stop_listening();  // later launches own the folder once this process is gone
}

void GtkBackend::connect_view(WebKitWebView* web_view, View& view) {
  g_signal_connect(web_view, "user-message-received", G_CALLBACK(on_user_message), &view);
  g_signal_connect(web_view, "create", G_CALLBACK(on_create), &view);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), &view);
  watch_user_input(
      web_view, [](gpointer v) { static_cast<View*>(v)->activation.user_input(); }, &view);
  ask_launches_in(view.label, web_view);
}

gboolean GtkBackend::on_user_message(WebKitWebView*, WebKitUserMessage* message, View* view) {
  return view->backend->channel_.receive(message, view->label) ? TRUE : FALSE;
}

void GtkBackend::on_first_load(WebKitWebView* web_view, WebKitLoadEvent event, gpointer) {
  // A failed load finishes too, on the recovery page.
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(web_view, reinterpret_cast<gpointer>(on_first_load), nullptr);
  gtk_widget_set_child_visible(GTK_WIDGET(web_view), TRUE);
}

void GtkBackend::on_load_changed(WebKitWebView*, WebKitLoadEvent event, View* view) {
  if (event == WEBKIT_LOAD_COMMITTED) view->backend->host_.on_document(view->label);
}

void GtkBackend::quit() {
  // From now on a launch waits for this process to end and owns the folder itself.
  if (owner_) owner_->stop_listening();
  gtk_main_quit();
}

void GtkBackend::on_destroy(GtkWidget*, Window* window) {
  GtkBackend* self = window->caller.backend;
  const std::string label = window->caller.label;
  self->windows_.erase(label);  // frees `window`
  self->host_.on_window_closed(label);
}

}  // namespace norva::gtk

namespace norva {
std::unique_ptr<Backend> make_backend(BackendHost& host) {
  auto backend = std::make_unique<gtk::GtkBackend>(host);
  // A launch handed over to the running copy needs no display of its own: it ends sooner.
  if (!backend->claim_data_folder()) return nullptr;
  backend->open_display();
  return backend;
}
}  // namespace norva
