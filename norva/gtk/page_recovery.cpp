// The page shown when the main frame cannot load or the web process ends, and how it recovers:
// a load that failed is tried again by itself (sooner when the network comes back), a page
// whose web process ended is reloaded by itself unless that keeps happening, and a page whose
// web process hangs gets a question in the window: wait for it, or reload it.
#include "norva/gtk/page_recovery.hpp"

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "norva/core/json.hpp"
#include "norva/core/recovery.hpp"
#include "norva/core/url.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/recovery_page.hpp"
#include "norva/gtk/translations.hpp"

namespace norva::gtk {
namespace {

guint seconds(std::chrono::seconds delay) { return static_cast<guint>(delay.count()); }

std::string escape_html(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A JS string literal that is safe inside an inline <script>.
std::string script_string(std::string_view text) {
  const std::string json = Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
  std::string out;
  for (const char c : json) out += c == '<' ? std::string("\\u003c") : std::string(1, c);
  return out;
}

struct PageText {
  std::string title, message, details, button;
  std::string engine;  // the engine's own words, beneath the details when those are ours
  bool back = false;   // whether "Go back" shows: there is an entry before the page's own
};

std::string render(const PageText& text, std::string_view address) {
  std::string page(recovery_page);
  const auto fill = [&page](std::string_view name, const std::string& value) {
    const std::string mark = "{{" + std::string(name) + "}}";
    for (auto at = page.find(mark); at != std::string::npos; at = page.find(mark, at + value.size()))
      page.replace(at, mark.size(), value);
  };
  fill("lang", escape_html(interface_language()));
  fill("dir", gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL ? "rtl" : "ltr");
  fill("title", escape_html(text.title));
  fill("message", escape_html(text.message));
  fill("details", escape_html(text.details));
  fill("engine", escape_html(text.engine));
  fill("engine_hidden", text.engine.empty() ? " hidden" : "");
  fill("button", escape_html(text.button));
  fill("back", escape_html(_("Go back")));
  fill("back_hidden", text.back ? "" : " hidden");
  fill("address", script_string(address));
  return page;
}

std::string cannot_reach(std::string_view uri) {
  const auto url = Url::parse(uri);
  return url && !url->host.empty() ? format(_("Can't reach %s"), url->host.c_str()) : _("Can't reach the page");
}

// What went wrong, in words for people; the engine's own text goes below it, smaller.
std::string explain(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR)
    return _("Its address could not be found. Check that you are connected to the internet.");
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
    return _("The site refused the connection. It may be down for a moment.");
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return _("The site took too long to answer.");
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE))
    return _("Your computer appears to be offline.");
  if (error->domain == G_TLS_ERROR) return _("A secure connection to the site could not be made.");
  return _("Something went wrong while loading the page.");
}

// The common errors named in the user's language; the engine's text (English) goes beneath.
// Empty for the others: their details are the engine's text alone.
std::string detail(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR) return _("Error: the site's name was not found");
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) return _("Error: connection refused");
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return _("Error: timed out");
  if (error->domain == G_TLS_ERROR) return _("Error: the site's certificate is not valid");
  return {};
}

// Loads that end for reasons of their own, not failures to show: a new navigation replaced
// them, or they became downloads.
bool superseded(const GError* error) {
  return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
         g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

// "The page isn't responding", above the page (which cannot draw anything of its own while it
// hangs): Wait or Reload, as Chromium asks.
class HungQuestion {
 public:
  HungQuestion(GtkBox* column, WebKitWebView* view) : view_(view) {
    bar_ = new_top_bar("norva-prompt", GTK_ALIGN_FILL);
    auto* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    auto* text = GTK_LABEL(gtk_label_new(nullptr));
    const std::string markup = "<b>" + escape_html(_("The page isn't responding")) + "</b>\n" +
                               escape_html(_("You can wait for it to respond, or reload it."));
    gtk_label_set_markup(text, markup.c_str());
    gtk_label_set_line_wrap(text, TRUE);
    gtk_label_set_xalign(text, 0);
    wait_ = gtk_button_new_with_label(_("Wait"));
    reload_ = gtk_button_new_with_label(_("Reload"));
    gtk_style_context_add_class(gtk_widget_get_style_context(wait_), "suggested-action");
    gtk_box_pack_start(GTK_BOX(line), GTK_WIDGET(text), TRUE, TRUE, 0);
    for (auto* button : {wait_, reload_}) {
      gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
      gtk_box_pack_start(GTK_BOX(line), button, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(bar_), line);
    gtk_widget_show_all(line);
    gtk_widget_set_no_show_all(bar_, TRUE);
    name_for_access(bar_, _("The page isn't responding"), ATK_ROLE_ALERT);
    gtk_box_pack_start(column, bar_, FALSE, FALSE, 0);
    g_object_add_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
  }
  ~HungQuestion() {
    if (bar_) g_object_remove_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
  }
  HungQuestion(const HungQuestion&) = delete;
  HungQuestion& operator=(const HungQuestion&) = delete;

  // `answer` gets true for Reload, false for Wait.
  template <class Self, void (Self::*answer)(bool)>
  void on_answer(Self* self) {
    g_signal_connect(wait_, "clicked", G_CALLBACK(+[](GtkButton*, Self* s) { (s->*answer)(false); }), self);
    g_signal_connect(reload_, "clicked", G_CALLBACK(+[](GtkButton*, Self* s) { (s->*answer)(true); }), self);
  }

  void show() {
    if (!bar_) return;
    gtk_widget_show(bar_);
    gtk_widget_grab_focus(wait_);  // the page cannot take keys now; Return waits
  }
  void hide() {
    if (!bar_ || !gtk_widget_get_visible(bar_)) return;
    return_focus_to_page(bar_, view_);
    gtk_widget_hide(bar_);
  }

 private:
  WebKitWebView* view_;
  GtkWidget* bar_ = nullptr;  // GTK's: gone with the window
  GtkWidget* wait_ = nullptr;
  GtkWidget* reload_ = nullptr;
};

class Recovery {
 public:
  Recovery(WebKitWebView* view, GtkBox* column) : view_(view), question_(column, view) {
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsiveness), this);
    question_.on_answer<Recovery, &Recovery::answered>(this);
    network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                        G_CALLBACK(on_network_changed), this);
  }
  ~Recovery() {
    cancel_retry();
    cancel_ask_again();
    g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
  }
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;

 private:
  // WebKit says once when the web process stops answering, and once when it answers again.
  static void on_responsiveness(WebKitWebView* view, GParamSpec*, Recovery* self) {
    if (webkit_web_view_get_is_web_process_responsive(view)) {
      self->hang_over();
      return;
    }
    self->hung();
  }

  void hung() {
    if (policy_.on(recovery::Failure::page_hung, recovery::Clock::now()) != recovery::Response::ask) return;
    std::fputs("norva: the web process is not responding; asking whether to wait\n", stderr);
    question_.show();
  }

  void hang_over() {
    policy_.hang().reset();
    cancel_ask_again();
    question_.hide();
  }

  void answered(bool reload) {
    question_.hide();
    if (reload) {
      hang_over();
      // A hung process would never get to a reload: it is ended first (which is no crash).
      webkit_web_view_terminate_web_process(view_);
      webkit_web_view_reload(view_);
      return;
    }
    policy_.hang().waited(recovery::Clock::now());
    // WebKit reports no hang again while it lasts: asked again once the wait is over.
    cancel_ask_again();
    ask_again_ = g_timeout_add_once(
        seconds(recovery::unresponsive_wait) * 1000,
        [](gpointer p) {
          auto* self = static_cast<Recovery*>(p);
          self->ask_again_ = 0;
          if (!webkit_web_view_get_is_web_process_responsive(self->view_)) self->hung();
        },
        this);
  }

  void cancel_ask_again() {
    if (ask_again_) g_source_remove(std::exchange(ask_again_, 0));
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error, Recovery* self) {
    if (superseded(error) || !uri) return FALSE;
    std::fprintf(stderr, "norva: could not load %s: %s (%s error %d)\n", uri, error->message,
                 g_quark_to_string(error->domain), error->code);
    const guint delay = seconds(recovery::retry_delay(self->attempts_++));
    std::string ours = detail(error);
    const bool translated = !ours.empty();
    self->show(uri,
               {cannot_reach(uri), explain(error), translated ? std::move(ours) : error->message, _("Try again"),
                translated ? error->message : "", self->entry_before(uri)},
               delay, true);
    return TRUE;
  }

  // Whether the page about to show for `uri` has a history entry before it. A retry, by the
  // timer, the network or "Try again", reloads our page in place, so it keeps its entry; any
  // other load's page comes after the current entry, if there is one.
  bool entry_before(const char* uri) const {
    if (failed_ == uri) return webkit_web_view_can_go_back(view_);
    return webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view_)) != nullptr;
  }

  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, Recovery* self) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    self->hang_over();  // whatever it was asked about is gone
    const bool loop = self->policy_.on(recovery::Failure::page_renderer_ended, recovery::Clock::now()) ==
                      recovery::Response::leave;
    const char* uri = webkit_web_view_get_uri(view);
    const std::string address = self->failed_.empty() ? (uri ? uri : "") : self->failed_;
    std::fprintf(stderr, "norva: the web process ended (%s)%s\n",
                 reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed",
                 loop ? "; not reloading by itself: it keeps happening" : "; reloading");
    const std::string why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                ? _("It used more memory than the system allows.")
                                : _("Something went wrong while showing it.");
    self->cancel_retry();
    self->show(address,
               {_("This page stopped working"),
                // TRANSLATORS: %s is the sentence that says why the page stopped.
                loop ? format(_("%s It keeps happening, so it will not be reloaded by itself."), why.c_str())
                     // TRANSLATORS: %s is the sentence that says why the page stopped.
                     : format(_("%s It will be reloaded in a moment."), why.c_str()),
                "", _("Reload"), "", false},
               loop ? std::nullopt : std::optional<guint>(seconds(recovery::crash_reload_delay)), false);
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, Recovery* self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (self->our_page_committed()) {
      self->failed_ = self->pending_->address;
      self->unreachable_ = self->pending_->unreachable;
      if (self->pending_->retry) self->retry_after(*self->pending_->retry);
      self->pending_.reset();
      return;
    }
    // A real document: nothing is failing any more.
    self->hang_over();
    self->failed_.clear();
    self->unreachable_ = false;
    self->attempts_ = 0;
    self->cancel_retry();
  }

  // Our page is told apart by what it is, not by when it comes: the engine may commit a load
  // asked for after it first, or drop either. It stands at the failed address with content no
  // server sent.
  bool our_page_committed() const {
    if (!pending_) return false;
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri || pending_->address != uri) return false;
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view_);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    return !response || webkit_uri_response_get_status_code(response) == 0;
  }

  static void on_network_changed(GNetworkMonitor*, gboolean available, Recovery* self) {
    if (available && !self->failed_.empty() && self->unreachable_) self->retry_after(0);
  }

  // Loads our page in place of `address`; once it shows, the address is tried again after
  // `retry` seconds, if given, and, if it was `unreachable`, as soon as the network changes.
  void show(const std::string& address, const PageText& text, std::optional<guint> retry, bool unreachable) {
    pending_ = Pending{address, retry, unreachable};
    const std::string page = render(text, address);
    webkit_web_view_load_alternate_html(view_, page.c_str(), address.c_str(), nullptr);
  }

  void retry_after(guint seconds) {
    cancel_retry();
    retry_ = g_timeout_add_once(
        seconds * 1000,
        [](gpointer p) {
          auto* self = static_cast<Recovery*>(p);
          self->retry_ = 0;
          // A reload of our page loads the address it stands for into the same history entry; a
          // new load would add an entry each time.
          if (!self->failed_.empty()) webkit_web_view_reload(self->view_);
        },
        this);
  }

  void cancel_retry() {
    if (retry_) g_source_remove(std::exchange(retry_, 0));
  }

  struct Pending {
    std::string address;
    std::optional<guint> retry;
    bool unreachable;
  };

  WebKitWebView* view_;             // owns this
  std::string failed_;              // the address the recovery page stands in for; empty when none shows
  bool unreachable_ = false;        // it shows because the address could not be loaded
  std::optional<Pending> pending_;  // our page, asked for and not yet shown
  std::size_t attempts_ = 0;
  guint retry_ = 0;
  gulong network_handler_ = 0;
  HungQuestion question_;
  guint ask_again_ = 0;
  recovery::Policy policy_;  // recent ends of the web process, and its hangs
};

}  // namespace

void attach_page_recovery(const WindowParts& parts) {
  keep_with(parts.view, "norva-page-recovery", std::make_unique<Recovery>(parts.view, parts.column));
}

}  // namespace norva::gtk
