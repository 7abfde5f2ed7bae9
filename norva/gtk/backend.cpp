// The Linux back end: GTK 3 windows, each holding one WebKitGTK web view.
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <string>

#include "norva/core/app.hpp"
#include "norva/core/error.hpp"
#include "norva/core/local_scheme.hpp"
#include "norva/core/url.hpp"
#include "norva/core/os.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/main_thread.hpp"
#include "norva/gtk/single_instance.hpp"
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {
namespace {

namespace fs = std::filesystem;

// The web-process extension installs this native function; the bridge takes it before any
// page script runs and removes it from `window`.
constexpr std::string_view transport_js =
    "(function () { var p = window.__norva_post; delete window.__norva_post; return p; })()";

constexpr const char* invoke_message = "norva:invoke";
constexpr const char* reply_message = "norva:reply";

fs::path executable_dir() {
  std::error_code ec;
  const auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw Error("cannot locate the running executable: " + ec.message());
  return exe.parent_path();
}

// The web-process extension ships beside the executable (build tree) or in its lib folder.
fs::path web_extension_dir() {
  const auto bin = executable_dir();
  for (const auto& dir : {bin / "norva-webext", bin / ".." / "lib" / "norva-webext"})
    if (fs::exists(dir / "libnorva-webext.so")) return dir;
  throw Error("the web process extension libnorva-webext.so is missing beside " + bin.string());
}

class GtkBackend;

// What a web view's signal handlers need: its back end and the label its page calls carry.
struct View {
  GtkBackend* backend;
  std::string label;
};

struct WindowState {
  GtkBackend* backend;
  std::string label;
  View caller;  // what the web view's handlers get
  GtkWindow* window;  // owned by GTK's toplevel list
  WebKitWebView* view;  // owned by the window
  int inner_width;
  int inner_height;
  bool center;
  bool shown = false;
  guint fallback = 0;  // timer that maps the window if no window manager answers
  struct ProbeDestroy {
    void operator()(GdkWindow* w) const { gdk_window_destroy(w); }
  };
  std::unique_ptr<GdkWindow, ProbeDestroy> probe{};  // asks the window manager for the frame
};

class GtkBackend final : public Backend {
 public:
  explicit GtkBackend(App& app) : app_(app), extension_dir_(web_extension_dir()) {
    if (!gtk_init_check(nullptr, nullptr)) throw Error("failed to initialize GTK: no display available");
    // Desktop notifications and dialogs name the app, not the executable.
    g_set_application_name(app_.context().config.identity.product_name.c_str());
  }

  void create_window(const WindowConfig& config) override {
    if (windows_.contains(config.label))
      throw Error("a window with the label `" + config.label + "` already exists");
    WebKitWebContext* context = web_context();

    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (const auto& source : app_.page_scripts(transport_js))
      add_script(content.get(), source, true);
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
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    // A window.open the page scripts let through gets the engine's own pop-up, gesture or not.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content.get(), "settings", settings.get(), nullptr));
    // Files dragged from the desktop must never reach the page as HTML drop events.
    gtk_drag_dest_unset(GTK_WIDGET(view));

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    auto state = std::make_unique<WindowState>(WindowState{this, config.label, View{this, config.label}, window, view,
                                                           config.inner_size.width, config.inner_size.height,
                                                           config.center});
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.inner_size.width, config.inner_size.height);
    gtk_window_set_resizable(window, config.resizable);
    if (config.min_inner_size) {
      GdkGeometry hints{};
      hints.min_width = config.min_inner_size->width;
      hints.min_height = config.min_inner_size->height;
      gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    auto* overlay = GTK_OVERLAY(gtk_overlay_new());
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(overlay));
    if (config.maximized) gtk_window_maximize(window);
    const auto site = Url::parse(config.url);
    const WindowParts parts{window, overlay, view, site ? site->origin() : std::string(), data_dir_};
    attach_download_indicator(parts);
    attach_permission_prompts(parts);
    attach_page_recovery(parts);
    attach_browser_keys(parts);

    connect_view(view, state->caller);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), state.get());

    WindowState& placed = *state;
    windows_.emplace(config.label, std::move(state));
    webkit_web_view_load_uri(view, config.url.c_str());
    place_and_show(placed);
  }

  // Only the custom scheme is local here: an http://*.localhost address would reach the network.
  bool is_local(std::string_view url) const override {
    const auto parsed = Url::parse(url);
    return parsed && parsed->scheme == local_scheme;
  }

  std::vector<std::string> window_labels() const override {
    std::vector<std::string> labels;
    for (const auto& [label, state] : windows_) labels.push_back(label);
    return labels;
  }

  std::optional<WindowInfo> window_info(std::string_view label) const override {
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

  void toggle_maximize(std::string_view label) override {
    const auto it = windows_.find(label);
    if (it == windows_.end()) return;
    GtkWindow* window = it->second->window;
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
  }

  void evaluate(std::string_view label, const std::string& script) override {
    const auto it = windows_.find(label);
    if (it == windows_.end()) return;
    webkit_web_view_evaluate_javascript(it->second->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  void run() override {
    g_idle_add_once([](gpointer self) { static_cast<GtkBackend*>(self)->app_.on_ready(); }, this);
    gtk_main();
    if (owner_) owner_->stop_listening();  // later launches own the folder once this process is gone
  }


 private:
  static void add_script(WebKitUserContentManager* content, const std::string& source, bool main_frame_only) {
    auto* script = webkit_user_script_new(
        source.c_str(), main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  // One web context per process: its data folder holds cookies, local storage and IndexedDB.
  WebKitWebContext* web_context() {
    if (context_) return context_.get();
    const std::string base = os::local_data_dir();
    GObjectPtr<WebKitWebsiteDataManager> data;
    std::string data_dir;
    if (!base.empty()) {
      data_dir = (fs::path(base) / app_.context().config.identity.identifier).string();
      std::error_code ec;
      fs::create_directories(data_dir, ec);
      if (ec) throw Error("failed to create the web view data folder " + data_dir + ": " + ec.message());
      // Before any engine touches the folder: a copy that does not own it hands its launch over.
      owner_ = FolderOwner::claim(data_dir, [this] { app_.on_another_launch(); });
      if (!owner_) std::exit(0);
      data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
          "base-data-directory", data_dir.c_str(), "base-cache-directory", (data_dir + "/cache").c_str(), nullptr));
    } else {
      data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(nullptr));
    }
    context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(data.get()));
    if (!data_dir.empty()) {
      webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context_.get()),
                                                   (data_dir + "/cookies.sqlite").c_str(),
                                                   WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    data_dir_ = data_dir;
    watch_downloads(context_.get());
    load_permissions(context_.get(), data_dir_);
    webkit_web_context_set_web_extensions_directory(context_.get(), extension_dir_.c_str());
    webkit_web_context_register_uri_scheme(context_.get(), std::string(local_scheme).c_str(), on_local_request, this,
                                           nullptr);
    return context_.get();
  }

  // Centring needs the frame the window manager will draw, which X11 can tell before mapping.
  // A tiny unmapped probe window asks for it, so the real window is not realized before it is
  // shown: realized early, its web view renders once at the restored size and keeps the buffers.
  void place_and_show(WindowState& state) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(state.window));
    if (!state.center || !GDK_IS_X11_DISPLAY(display)) {
      show(state, 0, 0, 0, 0);
      return;
    }
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.width = 1;
    attributes.height = 1;
    attributes.event_mask = GDK_PROPERTY_CHANGE_MASK;
    state.probe.reset(gdk_window_new(nullptr, &attributes, 0));
    gdk_window_add_filter(state.probe.get(), on_probe_event, &state);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = GDK_WINDOW_XID(state.probe.get());
    request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XFlush(xdisplay);
    // Without a window manager nobody answers: then there is no frame.
    state.fallback = g_timeout_add_once(200, [](gpointer p) {
      auto* s = static_cast<WindowState*>(p);
      s->fallback = 0;
      s->backend->show(*s, 0, 0, 0, 0);
    }, &state);
  }

  static GdkFilterReturn on_probe_event(GdkXEvent* raw_event, GdkEvent*, gpointer data) {
    auto* state = static_cast<WindowState*>(data);
    const auto* event = static_cast<const XEvent*>(raw_event);
    GdkDisplay* display = gdk_window_get_display(state->probe.get());
    const Atom extents = gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS");
    if (state->shown || event->type != PropertyNotify || event->xproperty.atom != extents) return GDK_FILTER_CONTINUE;
    int e[4] = {0, 0, 0, 0};  // left, right, top, bottom
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), event->xproperty.window, extents, 0, 4, False, XA_CARDINAL,
                           &type, &format, &count, &after, &raw) == Success &&
        raw && format == 32 && count == 4) {
      const auto* values = reinterpret_cast<const long*>(raw);  // Xlib hands 32-bit items as longs
      const int scale = gdk_window_get_scale_factor(state->probe.get());
      for (int i = 0; i < 4; ++i) e[i] = static_cast<int>(values[i]) / scale;
    }
    if (raw) XFree(raw);
    state->backend->show(*state, e[0], e[1], e[2], e[3]);
    return GDK_FILTER_REMOVE;
  }

  // Places the outer rectangle centred in the primary monitor's work area, then maps.
  void show(WindowState& state, int left, int right, int top, int bottom) {
    if (state.shown) return;
    state.shown = true;
    if (state.fallback) g_source_remove(std::exchange(state.fallback, 0));
    if (state.probe) {
      gdk_window_remove_filter(state.probe.get(), on_probe_event, &state);
      // Destroyed from an idle callback: we may be inside the probe's own event filter.
      g_idle_add_once([](gpointer w) { gdk_window_destroy(static_cast<GdkWindow*>(w)); }, state.probe.release());
    }
    if (state.center) {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(state.window));
      GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
      if (!monitor) monitor = gdk_display_get_monitor(display, 0);
      if (monitor) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        const int outer_width = state.inner_width + left + right;
        const int outer_height = state.inner_height + top + bottom;
        gtk_window_move(state.window, area.x + (area.width - outer_width) / 2,
                        area.y + (area.height - outer_height) / 2);
      }
    }
    gtk_widget_show_all(GTK_WIDGET(state.window));
  }

  // One page message. The message waits in `replies_` for its answer, so that its reference
  // is only ever taken and dropped on the main thread; answers from pool threads carry its number.
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, View* view) {
    if (g_strcmp0(webkit_user_message_get_name(message), invoke_message) != 0) return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssbay)"))) return FALSE;
    const char* url = nullptr;
    const char* header = nullptr;
    gboolean has_bytes = FALSE;
    GVariant* raw_bytes = nullptr;
    g_variant_get(params, "(&s&sb@ay)", &url, &header, &has_bytes, &raw_bytes);
    const GVariantPtr bytes_holder(raw_bytes);
    std::optional<Bytes> bytes;
    if (has_bytes) {
      gsize size = 0;
      const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(raw_bytes, &size, 1));
      bytes.emplace(data, data + size);
    }
    GtkBackend& self = *view->backend;
    const Caller caller{view->label, view->label, url};
    const std::uint64_t id = self.replies_->next++;
    self.replies_->waiting.emplace(id, GObjectPtr<WebKitUserMessage>::ref(message));
    std::weak_ptr<Replies> replies = self.replies_;
    const bool taken = self.app_.receive(caller, header, std::move(bytes), [replies, id](bool ok, std::string json) {
      run_on_main([replies, id, ok, json = std::move(json)] {
        const auto live = replies.lock();
        if (!live) return;
        const auto it = live->waiting.find(id);
        if (it == live->waiting.end()) return;
        webkit_user_message_send_reply(
            it->second.get(), webkit_user_message_new(reply_message, g_variant_new("(bs)", ok, json.c_str())));
        live->waiting.erase(it);
      });
    });
    if (!taken) self.replies_->waiting.erase(id);
    return taken ? TRUE : FALSE;
  }

  // A new-window request no page script took: the engine's own plain pop-up, sharing the
  // session, and not one of the shell's windows. WebKit insists on a related view here, which
  // shares the opener's user content, so the shell's scripts run in the pop-up too: its page
  // calls are answered like any other view's, under a label of its own.
  static GtkWidget* on_create(WebKitWebView* parent, WebKitNavigationAction*, View* opener) {
    GtkBackend& self = *opener->backend;
    auto* popup = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(parent));
    auto view = std::make_unique<View>(View{&self, "popup-" + std::to_string(self.next_popup_++)});
    self.connect_view(popup, *view);
    g_signal_connect(popup, "ready-to-show", G_CALLBACK(on_popup_ready), nullptr);
    g_signal_connect(popup, "close", G_CALLBACK(on_popup_close), nullptr);
    g_signal_connect(popup, "destroy", G_CALLBACK(+[](GtkWidget*, View* v) { v->backend->close_view(v->label); }),
                     view.get());
    self.popups_.emplace(view->label, std::move(view));
    return GTK_WIDGET(popup);
  }

  static void on_popup_ready(WebKitWebView* view, gpointer) {
    GdkRectangle geometry{0, 0, 0, 0};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, geometry.width > 0 ? geometry.width : 800,
                                geometry.height > 0 ? geometry.height : 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_object_bind_property(view, "title", window, "title", G_BINDING_SYNC_CREATE);
    gtk_widget_show_all(GTK_WIDGET(window));
  }

  static void on_popup_close(WebKitWebView* view, gpointer) {
    if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(top)) gtk_widget_destroy(top);
  }

  // The local scheme: packaged pages only, never a file from the disk.
  static void on_local_request(WebKitURISchemeRequest* request, gpointer self) {
    const auto& context = static_cast<GtkBackend*>(self)->app_.context();
    const char* path = webkit_uri_scheme_request_get_path(request);
    const LocalResponse response = serve_local(context.assets, context.config.app.security, path ? path : "/");
    if (response.status != 200) {
      const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not Found"));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
    GBytes* body = g_bytes_new(response.body.data(), response.body.size());
    const auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
    g_bytes_unref(body);
    const auto reply = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(reply.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(reply.get(), response.mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
  }

  void connect_view(WebKitWebView* web_view, View& view) {
    g_signal_connect(web_view, "user-message-received", G_CALLBACK(on_user_message), &view);
    g_signal_connect(web_view, "create", G_CALLBACK(on_create), &view);
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), &view);
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, View* view) {
    if (event == WEBKIT_LOAD_COMMITTED) view->backend->app_.on_document(view->label);
  }

  // REQUIRES: the view's widget is being destroyed.
  void close_view(std::string label) {
    app_.on_view_closed(label);
    popups_.erase(label);  // frees the caller's View
  }

  static void on_destroy(GtkWidget*, WindowState* state) {
    GtkBackend* self = state->backend;
    if (state->fallback) g_source_remove(state->fallback);
    self->app_.on_view_closed(state->label);
    self->windows_.erase(state->label);  // frees `state`
    if (self->windows_.empty()) {
      // From now on a launch waits for this process to end and owns the folder itself.
      if (self->owner_) self->owner_->stop_listening();
      self->app_.on_exit_requested();
      gtk_main_quit();
    }
  }

  App& app_;
  fs::path extension_dir_;
  GObjectPtr<WebKitWebContext> context_;
  std::string data_dir_;  // set with the context
  std::unique_ptr<FolderOwner> owner_;  // held for the life of the process
  std::map<std::string, std::unique_ptr<WindowState>, std::less<>> windows_;
  // Pop-ups live as long as their widgets; each has a label of its own.
  std::map<std::string, std::unique_ptr<View>, std::less<>> popups_;
  unsigned next_popup_ = 1;
  // Page messages waiting for their answers, by number. Touched on the main thread only.
  struct Replies {
    std::map<std::uint64_t, GObjectPtr<WebKitUserMessage>> waiting;
    std::uint64_t next = 1;
  };
  std::shared_ptr<Replies> replies_ = std::make_shared<Replies>();
};

}  // namespace
}  // namespace norva::gtk

namespace norva {
std::unique_ptr<Backend> make_backend(App& app) { return std::make_unique<gtk::GtkBackend>(app); }
}  // namespace norva
