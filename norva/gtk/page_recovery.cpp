// The page shown when the main frame cannot load or the web process ends, and how it recovers:
// a load that failed is tried again by itself (sooner when the network comes back), a page
// whose web process ended is reloaded by itself unless that keeps happening.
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
  bool back = false;  // whether "Go back" shows: there is an entry before the page's own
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

class Recovery {
 public:
  explicit Recovery(WebKitWebView* view) : view_(view) {
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
    network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                        G_CALLBACK(on_network_changed), this);
  }
  ~Recovery() {
    cancel_retry();
    g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
  }
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;

 private:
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
    const bool loop = !self->crashes_.reload_after(recovery::Clock::now());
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

  WebKitWebView* view_;  // owns this
  std::string failed_;   // the address the recovery page stands in for; empty when none shows
  bool unreachable_ = false;  // it shows because the address could not be loaded
  std::optional<Pending> pending_;  // our page, asked for and not yet shown
  std::size_t attempts_ = 0;
  guint retry_ = 0;
  gulong network_handler_ = 0;
  recovery::Crashes crashes_;  // recent ends of the web process
};

}  // namespace

void attach_page_recovery(const WindowParts& parts) {
  keep_with(parts.view, "norva-page-recovery", std::make_unique<Recovery>(parts.view));
}

}  // namespace norva::gtk
