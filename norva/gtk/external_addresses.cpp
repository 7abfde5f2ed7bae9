// Addresses the engine cannot show: mail, phone and other applications' schemes. Loaded, they
// would fail and leave the window on an error page; instead the page stays as it is, and what
// becomes of the address is the guard's decision (norva/guard/external_addresses.hpp): this file
// tells it who asked, then launches, asks in the prompt bar, or says that nothing can open it.
#include "norva/gtk/external_addresses.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "norva/core/url.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/launcher.hpp"
#include "norva/gtk/local_scheme.hpp"
#include "norva/gtk/prompts.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/gtk/webext/protocol.hpp"
#include "norva/guard/external_addresses.hpp"
#include "norva/guard/questions.hpp"

namespace norva::gtk {
namespace {

constexpr std::array<std::string_view, 7> shown_schemes = {"http", "https", "about", "data", "blob", "javascript",
                                                          local_scheme};
constexpr const char* question_kind = "external-address";
// A navigation the engine says the user's input led to follows that input at once: an older
// input says nothing about which frame it came from.
constexpr auto input_lifetime = std::chrono::seconds(1);

bool displayable(std::string_view scheme) { return std::ranges::find(shown_schemes, scheme) != shown_schemes.end(); }

bool shows_nothing(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return !uri || !*uri || g_str_equal(uri, "about:blank");
}

std::string host_of(const std::string& origin) {
  const auto url = Url::parse(origin);
  return url ? url->host : std::string();
}

// What the page's frames told us (through the web-process extension) since its main document
// committed: where the user's last click or key was, and whether a frame of another origin is
// there, which could be the one navigating.
struct Frames {
  struct Input {
    std::string origin;  // empty when opaque
    bool main = false;
    guard::Clock::time_point at;
  };
  std::optional<Input> last_input;
  bool foreign = false;
};

std::string known_origin(const char* reported) {
  // "null" is what an opaque origin serialises to: nobody's in particular.
  return reported && g_strcmp0(reported, "null") != 0 ? guard::origin_of(reported) : std::string();
}

guard::NoticeLimit& notices() {
  static guard::NoticeLimit limit;  // main thread only: across every window
  return limit;
}

class ExternalAddresses {
 public:
  ExternalAddresses(WebKitWebView* view, const std::string& site, std::optional<std::string> opener)
      : view_(view), site_(site), opener_(std::move(opener)) {}

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, ExternalAddresses* self) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    self->frames_ = {};
    const char* uri = webkit_web_view_get_uri(view);
    self->document_ = uri && !g_str_equal(uri, "about:blank") ? uri : "";
  }

  static gboolean on_message(WebKitWebView*, WebKitUserMessage* message, ExternalAddresses* self) {
    const char* name = webkit_user_message_get_name(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    const auto is = [&](const char* wanted, const char* type) {
      return g_strcmp0(name, wanted) == 0 && params && g_variant_is_of_type(params, G_VARIANT_TYPE(type));
    };
    if (is(webext::user_input_message, webext::user_input_type)) {
      const char* origin = nullptr;
      gboolean main = FALSE;
      g_variant_get(params, "(&sb)", &origin, &main);
      self->frames_.last_input = Frames::Input{known_origin(origin), main != FALSE, guard::Clock::now()};
      return TRUE;
    }
    if (is(webext::subframe_message, webext::subframe_type)) {
      const char* origin = nullptr;
      g_variant_get(params, "(&s)", &origin);
      const std::string frame = known_origin(origin);
      if (frame.empty() || frame != self->top_origin()) self->frames_.foreign = true;
      return TRUE;
    }
    return FALSE;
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
  // The committed document's, never the address a load is on its way to; an empty pop-up speaks
  // for the page that opened it.
  bool empty() const { return document_.empty(); }
  std::string top_origin() const { return guard::origin_of(!empty() ? document_ : opener_ ? *opener_ : ""); }

  // Who asked. With the user's input, the frame it was in; without, the main document, unless a
  // frame of another origin is there that could have asked instead.
  std::pair<guard::Requester, bool> requester(bool engine_gesture) const {
    guard::Requester who;
    who.top_origin = top_origin();
    const auto& input = frames_.last_input;
    const bool gesture = engine_gesture && input && guard::Clock::now() - input->at < input_lifetime && !empty();
    if (gesture) who.frame_origin = input->main ? who.top_origin : input->origin;
    else if (engine_gesture && empty()) who.frame_origin = who.top_origin;  // the opener's click
    else if (!frames_.foreign) who.frame_origin = who.top_origin;
    who.frame_host = host_of(!who.frame_origin.empty() ? who.frame_origin : who.top_origin);
    return {who, engine_gesture && (gesture || empty())};
  }

  void open(const std::string& address, const std::string& scheme, bool engine_gesture) {
    const auto app = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
    const std::string permission = "open-" + scheme + "-links";
    auto [who, gesture] = requester(engine_gesture);
    guard::ExternalRequest request;
    request.scheme = scheme;
    request.requester = who;
    request.has_handler = static_cast<bool>(app);
    request.gesture = gesture;
    if (!who.frame_origin.empty()) request.remembered = remembered_answer(view_, who.frame_origin, permission);
    request.spent = refused_too_often(view_, question_kind);
    const auto decision = guard::decide_external(request, site_);
    switch (decision.verdict) {
      case guard::ExternalVerdict::launch:
        launch(app.get(), address);
        break;
      case guard::ExternalVerdict::no_handler:
        if (notices().allow(who.top_origin, guard::Clock::now())) tell_cannot_open(address);
        std::fprintf(stderr, "norva: could not open %s: no application may open it\n",
                     display_address(address).c_str());
        break;
      case guard::ExternalVerdict::refuse:
        break;
      case guard::ExternalVerdict::ask:
        ask(app, address, permission, who, decision.offer_always);
        return;
    }
    close_if_empty();
  }

  void ask(const GObjectPtr<GAppInfo>& app, const std::string& address, const std::string& permission,
           const guard::Requester& who, bool offer_always) {
    Question question;
    question.title = format(_("Open in %s?"), g_app_info_get_name(app.get()));
    question.wants = N_("%s wants to open “%s”");
    question.detail = display_address(address);
    question.origin = !who.frame_origin.empty() ? who.frame_origin : who.top_origin;
    question.host = who.frame_host;
    if (offer_always) {
      question.remember_as = {permission};
      question.remember_when_ticked = true;
    }
    question.allow = N_("Open");
    question.refuse = N_("Cancel");
    question.kind = question_kind;
    ask_user(view_, std::move(question), [this, app, address](bool allowed) {
      if (allowed) launch(app.get(), address);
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

  // To the scheme's own handler, never to whatever opens files: the page chose the address.
  static void launch(GAppInfo* app, const std::string& address) {
    GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
    gdk_app_launch_context_set_timestamp(context, gtk_get_current_event_time());
    const auto owned = GObjectPtr<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(context));
    GList uris{const_cast<char*>(address.c_str()), nullptr, nullptr};
    GError* raw = nullptr;
    if (g_app_info_launch_uris(app, &uris, owned.get(), &raw)) return;
    const GErrorPtr error(raw);
    std::fprintf(stderr, "norva: could not open %s: %s\n", display_address(address).c_str(),
                 error ? error->message : "the launch failed");
  }

  WebKitWebView* view_;  // owns this
  guard::ProductSite site_;
  std::optional<std::string> opener_;  // a pop-up's opener's document
  std::string document_;               // the committed main document; empty before, or about:blank
  Frames frames_;
};

}  // namespace

void attach_external_addresses(const WindowParts& parts, std::optional<std::string> opener) {
  auto part = std::make_unique<ExternalAddresses>(parts.view, parts.site, std::move(opener));
  g_signal_connect(parts.view, "decide-policy", G_CALLBACK(ExternalAddresses::on_decide_policy), part.get());
  g_signal_connect(parts.view, "load-changed", G_CALLBACK(ExternalAddresses::on_load_changed), part.get());
  g_signal_connect(parts.view, "user-message-received", G_CALLBACK(ExternalAddresses::on_message), part.get());
  keep_with(parts.view, "norva-external-addresses", std::move(part));
}

}  // namespace norva::gtk
