// The engine's permission requests: judged by the main document the window shows now, never by
// what a request could claim, and asked in the prompt bar under that document's origin.
#include "norva/gtk/permission_requests.hpp"

#include <gdk/gdkx.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "norva/gtk/committed_document.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/permission_answers.hpp"
#include "norva/gtk/prompts.hpp"
#include "norva/guard/page_permissions.hpp"
#include "norva/guard/requester.hpp"
#include "norva/guard/site.hpp"

namespace norva::gtk {
namespace {

constexpr const char* key = "norva-permission-requests";

// What a request asks for, in the words the prompt uses.
struct Ask {
  std::vector<std::string> permissions;  // remembered under these names
  const char* words;                     // see Question::wants
  std::string detail;
  const char* icon;
  bool remember = true;
};

std::optional<Ask> describe(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
    return Ask{
        {"notifications"}, N_("%s wants to show notifications"), {}, "preferences-system-notifications-symbolic"};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
    return Ask{{"geolocation"}, N_("%s wants to know your location"), {}, "find-location-symbolic"};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Browsers ask every time a page wants the screen.
    if (webkit_user_media_permission_is_for_display_device(media))
      return Ask{{"display-capture"}, N_("%s wants to share your screen"), {}, "video-display-symbolic", false};
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio && video)
      return Ask{{"camera", "microphone"}, N_("%s wants to use your camera and microphone"), {}, "camera-web-symbolic"};
    if (video) return Ask{{"camera"}, N_("%s wants to use your camera"), {}, "camera-web-symbolic"};
    if (audio) return Ask{{"microphone"}, N_("%s wants to use your microphone"), {}, "audio-input-microphone-symbolic"};
    return std::nullopt;
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request))
    return Ask{{"clipboard-read"}, N_("%s wants to see text and images you copy"), {}, "edit-paste-symbolic"};
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request))
    return Ask{{"pointer-lock"}, N_("%s wants to lock and hide your mouse pointer"), {}, "input-mouse-symbolic"};
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request))
    return Ask{{"protected-media"}, N_("%s wants to play protected content"), {}, "security-high-symbolic"};
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    const char* domain = webkit_website_data_access_permission_request_get_requesting_domain(
        WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request));
    if (!domain || !*domain) return std::nullopt;
    return Ask{{std::string("storage-access:") + domain},
               N_("%s wants to let %s use its cookies and site data here"),
               domain,
               "dialog-information-symbolic"};
  }
  return std::nullopt;  // nothing a user could be asked in plain words (plug-in installs, …)
}

// A permission request as a question for the prompt bar, about `origin`.
Question question_for(const Ask& ask, const std::string& origin) {
  Question q;
  q.origin = origin;
  q.host = guard::shown_origin(origin);
  q.wants = ask.words;
  q.detail = ask.detail;
  q.icon = ask.icon;
  // Each name is the table's; what it does not keep is asked every time.
  for (const auto& name : ask.permissions)
    if (const auto entry = guard::page_permission(name); entry && entry->remembered) q.remember_as.push_back(name);
  return q;
}

// A click on a notification is the user's own act, as recent as it gets: on X11 the window
// asks for the focus with the server's time, or the window manager may hold it back.
void present_now(WebKitNotification*, GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && GDK_IS_X11_WINDOW(gdk)) gtk_window_present_with_time(window, gdk_x11_get_server_time(gdk));
  else gtk_window_present(window);
}

class PermissionRequests {
 public:
  PermissionRequests(WebKitWebView* view, const std::string& site) : view_(view), site_(site) {}

  gboolean request(WebKitPermissionRequest* request) {
    const std::string& document = committed_document(view_).origin;
    const auto refuse = [request] { webkit_permission_request_deny(request); };
    const PermissionAnswers* answers = answers_of(view_);
    if (!answers || !guard::may_ask(site_, document)) {
      refuse();
      return TRUE;
    }
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
      // Listing devices works without names, so this is never worth a prompt of its own.
      guard::device_info_allowed(answers->find(document, "camera"), answers->find(document, "microphone"))
          ? webkit_permission_request_allow(request)
          : refuse();
      return TRUE;
    }
    const auto ask = describe(request);
    if (!ask) {
      refuse();
      return TRUE;
    }
    ask_user(view_, question_for(*ask, document), [r = GObjectPtr<WebKitPermissionRequest>::ref(request)](bool allow) {
      allow ? webkit_permission_request_allow(r.get()) : webkit_permission_request_deny(r.get());
    });
    return TRUE;
  }

  gboolean query(WebKitPermissionStateQuery* query) const {
    const char* raw = webkit_permission_state_query_get_name(query);
    const std::string name = raw ? raw : "";
    const PermissionAnswers* answers = answers_of(view_);
    const std::string& document = committed_document(view_).origin;
    const bool may = guard::may_ask(site_, document);
    const auto state = guard::query_state(name, may, answers && may ? answers->find(document, name) : std::nullopt);
    if (!state) return FALSE;
    webkit_permission_state_query_finish(query,
                                         *state == guard::PermissionState::granted  ? WEBKIT_PERMISSION_STATE_GRANTED
                                         : *state == guard::PermissionState::prompt ? WEBKIT_PERMISSION_STATE_PROMPT
                                                                                    : WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
  }

 private:
  WebKitWebView* view_;  // owns this
  guard::ProductSite site_;
};

}  // namespace

void attach_permission_prompts(const WindowParts& parts) {
  if (!answers_of(parts.view)) return;  // no context-wide part: every request keeps WebKit's default, a refusal
  attach_prompt_bar(parts);
  // Camera and microphone requests exist only with media streams on, as in other browsers.
  webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(parts.view), TRUE);
  auto& requests = keep_with(parts.view, key, std::make_unique<PermissionRequests>(parts.view, parts.site));
  g_signal_connect(parts.view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* r, PermissionRequests* self) {
                     return self->request(r);
                   }),
                   &requests);
  g_signal_connect(parts.view, "query-permission-state",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionStateQuery* q, PermissionRequests* self) {
                     return self->query(q);
                   }),
                   &requests);
  // WebKit shows the notification on the desktop; a click on it brings the window back.
  g_signal_connect(parts.view, "show-notification",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNotification* notification, GtkWindow* window) {
                     g_signal_connect_object(notification, "clicked", G_CALLBACK(present_now), window,
                                             static_cast<GConnectFlags>(0));
                     return FALSE;
                   }),
                   parts.window);
}

}  // namespace norva::gtk
