// Addresses the engine cannot show: mail, phone and other applications' schemes. Loaded, they
// would fail and leave the window on an error page; instead the page stays as it is and the
// address goes to the desktop's handler for it: at once when the user clicked a mail or phone
// link on the product site, otherwise only once the user says so in the window's prompt bar.
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "norva/core/error.hpp"
#include "norva/core/url.hpp"
#include "norva/gtk/download_files.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/gtk/local_scheme.hpp"
#include "norva/gtk/window_parts.hpp"
#include "norva/shell/shell.hpp"

namespace norva::gtk {
namespace {

constexpr std::array<std::string_view, 7> shown_schemes = {"http", "https", "about", "data", "blob", "javascript",
                                                          local_scheme};

bool displayable(std::string_view scheme) { return std::ranges::find(shown_schemes, scheme) != shown_schemes.end(); }

bool shows_nothing(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return !uri || !*uri || g_str_equal(uri, "about:blank");
}

class ExternalAddresses {
 public:
  ExternalAddresses(WebKitWebView* view, const std::string& site, std::optional<std::string> opener)
      : view_(view), site_(Url::parse(site)), opener_(std::move(opener)), launcher_(shell::system_launcher()) {}

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, ExternalAddresses* self) {
    if (event == WEBKIT_LOAD_COMMITTED) self->told_ = false;
  }

  // Links, forms, scripts and redirects in any frame, and requests for new windows.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   ExternalAddresses* self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;  // lower-cased
    if (!scheme || displayable(scheme)) return FALSE;
    webkit_policy_decision_ignore(decision);
    self->open(uri, scheme, webkit_navigation_action_is_user_gesture(action));
    return TRUE;
  }

 private:
  void open(const std::string& address, const std::string& scheme, bool gesture) {
    // An empty pop-up asks on behalf of the page that opened it.
    const char* current = webkit_web_view_get_uri(view_);
    const auto document = Url::parse(!shows_nothing(view_) ? current : opener_ ? *opener_ : "");
    const bool product_page = document && site_ && document->within_site(*site_);
    const auto app = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
    // Nothing could open it: the launcher tells the user so, once per document unless the user
    // clicked, so that a page cannot keep raising the message over the window.
    if (!app && !gesture && std::exchange(told_, true)) return;
    if (!app || (gesture && product_page && (scheme == "mailto" || scheme == "tel"))) {
      launch(address);
      close_if_empty();
      return;
    }
    Question question;
    question.title = format(_("Open in %s?"), g_app_info_get_name(app.get()));
    question.wants = N_("%s wants to open “%s”");
    question.detail = display_address(address);
    question.remember_as = {"open-" + scheme + "-links"};
    question.remember_when_ticked = true;
    question.allow = N_("Open");
    question.refuse = N_("Cancel");
    question.kind = "external-address";
    ask_user(view_, std::move(question), [this, address](bool allowed) {
      if (allowed) launch(address);
      close_if_empty();
    });
  }

  // A pop-up opened only for an address that went elsewhere would stay empty: it goes, as in
  // browsers. Later, from the main loop: the engine may close at once, and this runs inside the
  // prompt bar's answer.
  void close_if_empty() const {
    if (!opener_) return;
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer v) {
          auto* view = static_cast<WebKitWebView*>(v);
          if (!gtk_widget_in_destruction(GTK_WIDGET(view)) && shows_nothing(view)) webkit_web_view_try_close(view);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(view_), g_object_unref);
  }

  void launch(const std::string& address) const {
    try {
      launcher_->open(address, std::nullopt);
    } catch (const Error& e) {
      std::fprintf(stderr, "norva: could not open %s: %s\n", display_address(address).c_str(), e.what());
    }
  }

  WebKitWebView* view_;  // owns this
  std::optional<Url> site_;
  std::optional<std::string> opener_;  // a pop-up's opener's document
  bool told_ = false;  // this document has had its no-handler message
  std::shared_ptr<shell::Launcher> launcher_;
};

}  // namespace

void attach_external_addresses(const WindowParts& parts, std::optional<std::string> opener) {
  auto part = std::make_unique<ExternalAddresses>(parts.view, parts.site, std::move(opener));
  g_signal_connect(parts.view, "decide-policy", G_CALLBACK(ExternalAddresses::on_decide_policy), part.get());
  g_signal_connect(parts.view, "load-changed", G_CALLBACK(ExternalAddresses::on_load_changed), part.get());
  keep_with(parts.view, "norva-external-addresses", std::move(part));
}

}  // namespace norva::gtk
