// Addresses the engine cannot show: mail, phone and other applications' schemes. Loaded, they
// would fail and leave the window on an error page; instead the page stays as it is, and what
// becomes of the address is the guard's decision (norva/guard/external_addresses.hpp): this file
// tells it who asked, then launches, asks in the prompt bar, or says that nothing can open it.
#include "norva/gtk/external_addresses.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "norva/core/url.hpp"
#include "norva/gtk/committed_document.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/launcher.hpp"
#include "norva/gtk/local_scheme.hpp"
#include "norva/gtk/prompts.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/gtk/webext/protocol.hpp"
#include "norva/guard/external_addresses.hpp"
#include "norva/guard/questions.hpp"
#include "norva/guard/requester.hpp"

namespace norva::gtk {
namespace {

constexpr std::array<std::string_view, 7> shown_schemes = {"http", "https",      "about",     "data",
                                                           "blob", "javascript", local_scheme};

bool displayable(std::string_view scheme) { return std::ranges::find(shown_schemes, scheme) != shown_schemes.end(); }

bool shows_nothing(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return !uri || !*uri || g_str_equal(uri, "about:blank");
}

std::string known_origin(const char* reported) {
  // "null" is what an opaque origin serialises to: nobody's in particular.
  return reported && g_strcmp0(reported, "null") != 0 ? guard::origin_of(reported) : std::string();
}

guard::NoticeLimit& notices() {
  static guard::NoticeLimit limit;  // main thread only: across every window
  return limit;
}

class ExternalAddresses;

// One address on its way: the page's state is asked for before anything is decided.
struct Asked {
  std::weak_ptr<ExternalAddresses*> part;
  std::uint64_t document;  // the part's document count when it asked
  std::string address;
  std::string scheme;
  bool engine_gesture;
};

class ExternalAddresses {
 public:
  ExternalAddresses(WebKitWebView* view, const std::string& site, bool popup)
      : view_(view), site_(site), popup_(popup) {
    if (popup) attribution_.opened_by_user();  // only the user's input opens one
  }

  static void new_document(gpointer data) {
    auto* self = static_cast<ExternalAddresses*>(data);
    // A pop-up's empty document is still the one it opened with.
    if (self->popup_ && self->document_ == 0 && shows_nothing(self->view_)) return;
    self->attribution_.new_document();
    ++self->document_;
  }

  static gboolean on_message(WebKitWebView*, WebKitUserMessage* message, ExternalAddresses* self) {
    const char* name = webkit_user_message_get_name(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    const auto is = [&](const char* wanted, const char* type) {
      return g_strcmp0(name, wanted) == 0 && params && g_variant_is_of_type(params, G_VARIANT_TYPE(type));
    };
    if (is(webext::link_click_message, webext::link_click_type)) {
      const char* origin = nullptr;
      const char* address = nullptr;
      guint64 activation = 0;
      g_variant_get(params, "(&s&st)", &origin, &address, &activation);
      self->attribution_.link_clicked({known_origin(origin), address, activation, guard::Clock::now()});
      return TRUE;
    }
    if (is(webext::subframe_message, webext::subframe_type)) {
      self->attribution_.frame_seen();
      return TRUE;
    }
    return FALSE;
  }

  std::optional<std::string> clicked(const std::string& address) const {
    return attribution_.clicked(address, guard::Clock::now());
  }

  // Links, forms, scripts and redirects in any frame, and requests for new windows.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   ExternalAddresses* self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;  // lower-cased
    if (!scheme || displayable(scheme)) return FALSE;
    webkit_policy_decision_ignore(decision);
    self->ask_page(uri, scheme, webkit_navigation_action_is_user_gesture(action));
    return TRUE;
  }

 private:
  // The page's state, from the web process after it has sent the request: whatever frame made it
  // is on the page by then.
  void ask_page(const std::string& address, const std::string& scheme, bool engine_gesture) {
    auto request = std::make_unique<Asked>(Asked{self_, document_, address, scheme, engine_gesture});
    webkit_web_view_send_message_to_page(
        view_, webkit_user_message_new(webext::page_state_message, nullptr), nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
          GError* raw = nullptr;
          const auto reply = GObjectPtr<WebKitUserMessage>::adopt(
              webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &raw));
          const GErrorPtr error(raw);
          const auto part = asked->part.lock();
          if (!part || (*part)->document_ != asked->document) return;  // its document is gone: void
          GVariant* params = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
          guard::PageState page;
          page.frames = true;  // no answer: as if a frame could have asked
          if (params && g_variant_is_of_type(params, G_VARIANT_TYPE(webext::page_state_type))) {
            const char* origin = nullptr;
            gboolean frames = TRUE;
            guint64 activation = 0;
            g_variant_get(params, "(&sbt)", &origin, &frames, &activation);
            page = {known_origin(origin), frames != FALSE, activation};
          }
          (*part)->open(*asked, page);
        },
        request.release());
  }

  void open(const Asked& asked, const guard::PageState& page) {
    const auto app = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(asked.scheme.c_str()));
    const std::string permission = "open-" + asked.scheme + "-links";
    const auto placed = attribution_.place(asked.address, asked.engine_gesture, page, guard::Clock::now());
    const guard::Requester& who = placed.requester;
    guard::ExternalRequest request;
    request.scheme = asked.scheme;
    request.requester = who;
    request.has_handler = static_cast<bool>(app);
    request.served_place = served_by_vfs(asked.scheme);
    request.gesture = placed.activation != 0;
    if (!who.frame_origin.empty()) request.remembered = remembered_answer(view_, who.frame_origin, permission);
    request.spent = refused_too_often(view_, launch_question_kind);
    auto decision = guard::decide_external(request, site_);
    if (decision.verdict == guard::ExternalVerdict::launch && request.gesture &&
        !attribution_.spend(placed.activation)) {
      request.gesture = false;  // spent meanwhile by a page call's launch
      decision = guard::decide_external(request, site_);
    }
    switch (decision.verdict) {
      case guard::ExternalVerdict::launch: launch_for_page(app.get(), asked.address); break;
      case guard::ExternalVerdict::no_handler:
        if (notices().allow(who.top_origin, guard::Clock::now())) tell_cannot_open(asked.address);
        std::fprintf(stderr, "norva: could not open %s: no application may open it\n",
                     display_address(asked.address).c_str());
        break;
      case guard::ExternalVerdict::refuse: break;
      case guard::ExternalVerdict::ask: ask(app, asked.address, permission, who, decision.offer_always); return;
    }
    close_if_empty();
  }

  // The schemes GVfs serves on this desktop, as it says itself.
  static bool served_by_vfs(const std::string& scheme) {
    const char* const* schemes = g_vfs_get_supported_uri_schemes(g_vfs_get_default());
    for (; schemes && *schemes; ++schemes)
      if (scheme == *schemes) return true;
    return false;
  }

  void ask(const GObjectPtr<GAppInfo>& app, const std::string& address, const std::string& permission,
           const guard::Requester& who, bool offer_always) {
    Question question;
    question.title = format(_("Open in %s?"), g_app_info_get_name(app.get()));
    question.wants = N_("%s wants to open “%s”");
    question.detail = display_address(address);
    question.origin = !who.frame_origin.empty() ? who.frame_origin : who.top_origin;
    question.host = guard::shown_origin(question.origin);
    if (who.maybe_frame) question.wants = N_("%s, or a frame in it, wants to open “%s”");
    if (offer_always) {
      question.remember_as = {permission};
      question.remember_when_ticked = true;
    }
    question.allow = N_("Open");
    question.refuse = N_("Cancel");
    question.kind = launch_question_kind;
    ask_user(view_, std::move(question), [this, app, address](bool allowed) {
      if (allowed) launch_for_page(app.get(), address);
      close_if_empty();
    });
  }

  // A pop-up opened only for an address that went elsewhere would stay empty: it goes, as in
  // browsers. Later, from the main loop: the engine may close at once, and this runs inside the
  // prompt bar's answer.
  void close_if_empty() const {
    if (!popup_) return;
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer v) {
          auto* view = static_cast<WebKitWebView*>(v);
          // Not while it asks: a later question dropped beside it must not take the first one along.
          if (!gtk_widget_in_destruction(GTK_WIDGET(view)) && shows_nothing(view) && !asking(view))
            webkit_web_view_try_close(view);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(view_), g_object_unref);
  }

  WebKitWebView* view_;  // owns this
  guard::ProductSite site_;
  bool popup_;
  guard::Attribution attribution_{spent_activations()};  // the committed main document's
  std::uint64_t document_ = 0;                           // main documents committed so far
  std::shared_ptr<ExternalAddresses*> self_ = std::make_shared<ExternalAddresses*>(this);  // gone with this
};

constexpr const char* part_key = "norva-external-addresses";

}  // namespace

std::optional<std::string> clicked_frame(WebKitWebView* view, const std::string& address) {
  const auto* part = static_cast<const ExternalAddresses*>(g_object_get_data(G_OBJECT(view), part_key));
  return part ? part->clicked(address) : std::nullopt;
}

void attach_external_addresses(const WindowParts& parts, bool popup) {
  auto part = std::make_unique<ExternalAddresses>(parts.view, parts.site, popup);
  g_signal_connect(parts.view, "decide-policy", G_CALLBACK(ExternalAddresses::on_decide_policy), part.get());
  on_new_document(parts.view, ExternalAddresses::new_document, part.get());
  g_signal_connect(parts.view, "user-message-received", G_CALLBACK(ExternalAddresses::on_message), part.get());
  keep_with(parts.view, part_key, std::move(part));
}

}  // namespace norva::gtk
