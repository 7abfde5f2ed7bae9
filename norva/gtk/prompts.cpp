// The prompt bar: permission requests from pages, asked of the user for the window's own site and
// remembered, and the questions other parts ask there (automatic downloads, other applications).
#include "norva/gtk/prompts.hpp"

#include <gdk/gdkx.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "norva/core/url.hpp"
#include "norva/guard/answers.hpp"
#include "norva/guard/questions.hpp"
#include "norva/guard/requester.hpp"
#include "norva/guard/site.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {
namespace {

constexpr const char* decisions_key = "norva-permission-decisions";
constexpr const char* prompts_key = "norva-permission-prompts";
constexpr const char* file_name = "permissions.json";

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(fd_); }

 private:
  int fd_;
};

// The user's answers, by document origin and permission, shared by every window of the web
// context. Kept in a small JSON file in the data folder; without one, for this run only.
class Decisions {
 public:
  explicit Decisions(std::string file) : file_(std::move(file)) { answers_ = read(); }

  std::optional<bool> find(const std::string& origin, const std::string& permission) const {
    return answers_.find(origin, permission);
  }

  // Another copy of the app may have answered meanwhile: its answers are kept, ours win.
  void remember(const std::string& origin, const std::string& permission, bool allowed) {
    mine_.emplace_back(origin, permission, allowed);
    if (!file_.empty()) answers_ = read();
    for (const auto& [o, p, a] : mine_) answers_.set(o, p, a);
    if (!file_.empty()) write();
  }

  std::vector<std::string> origins(const std::string& permission, bool allowed) const {
    return answers_.origins(permission, allowed);
  }

 private:
  // A missing file means nothing is remembered. One that is no set of answers (damaged, or
  // written by something else) is moved aside for the user, never written over.
  guard::Answers read() const {
    if (file_.empty()) return {};
    const auto text = read_text();
    if (!text) return {};
    if (auto answers = guard::Answers::parse(*text)) return std::move(*answers);
    set_aside();
    return {};
  }

  // The file's text; nothing when there is none. Opened without following a link and without
  // waiting on a pipe, and read only when it is a regular file no larger than a set of answers can
  // be: anything else in its place (a FIFO, a link to a device) is set aside, never read.
  std::optional<std::string> read_text() const {
    const int fd = g_open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
      if (errno != ENOENT) set_aside();
      return std::nullopt;
    }
    const FileDescriptor owned(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > guard::Answers::size_limit) {
      set_aside();
      return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');  // one more: it may have grown
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;  // a file grown past the limit meanwhile is refused by the parser
  }

  void set_aside() const {
    const auto now = GDateTimePtr(g_date_time_new_now_utc());
    const GCharPtr stamp(g_date_time_format(now.get(), "%Y%m%dT%H%M%SZ"));
    std::string aside = file_ + ".bad-" + stamp.get();
    for (int n = 2; g_file_test(aside.c_str(), G_FILE_TEST_EXISTS); ++n)
      aside = file_ + ".bad-" + stamp.get() + "-" + std::to_string(n);
    if (g_rename(file_.c_str(), aside.c_str()) == 0)
      std::fprintf(stderr, "norva: %s could not be read; kept as %s\n", file_.c_str(), aside.c_str());
    else
      std::fprintf(stderr, "norva: %s could not be read nor moved aside: %s\n", file_.c_str(), g_strerror(errno));
  }

  // Written whole to a temporary file and renamed over the old one: never half a file.
  void write() const {
    const std::string text = answers_.text();
    GError* raw = nullptr;
    if (!g_file_set_contents_full(file_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, &raw)) {
      const GErrorPtr error(raw);
      std::fprintf(stderr, "norva: could not save permission answers to %s: %s\n", file_.c_str(), error->message);
    }
  }

  std::string file_;
  guard::Answers answers_;
  std::vector<std::tuple<std::string, std::string, bool>> mine_;  // this run's answers, in order
};

std::string escape_markup(const std::string& text) {
  const GCharPtr escaped(g_markup_escape_text(text.c_str(), -1));
  return escaped.get();
}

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
    return Ask{{"notifications"}, N_("%s wants to show notifications"), {}, "preferences-system-notifications-symbolic"};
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
               N_("%s wants to let %s use its cookies and site data here"), domain,
               "dialog-information-symbolic"};
  }
  return std::nullopt;  // nothing a user could be asked in plain words (plug-in installs, …)
}

// The Permissions API names that have an answer of ours behind them.
bool known_permission(const std::string& name) {
  for (const char* known : {"notifications", "geolocation", "camera", "microphone", "clipboard-read"})
    if (name == known) return true;
  return false;
}

bool on_site(const std::optional<Url>& document, const guard::ProductSite& site) {
  return document && site.contains(document->origin());
}

// What a refusal counts against: questions of one kind, or of one permission.
std::string refusal_kind(const Question& q) {
  if (!q.kind.empty()) return q.kind;
  return q.remember_as.empty() ? std::string(q.wants ? q.wants : "") : q.remember_as.front();
}

// A permission request as a question for the prompt bar.
Question question_for(const Ask& ask) {
  Question q;
  q.wants = ask.words;
  q.detail = ask.detail;
  q.icon = ask.icon;
  if (ask.remember) q.remember_as = ask.permissions;
  return q;
}

// The prompts of one window: one bar at a time across the top of the window, the others
// queued behind it.
class Prompts {
 public:
  Prompts(const WindowParts& parts, Decisions& decisions)
      : view_(parts.view), decisions_(decisions), site_(parts.site) {
    build(parts.column);
  }

  Prompts(const Prompts&) = delete;
  Prompts& operator=(const Prompts&) = delete;

  ~Prompts() {
    if (fitting_) g_source_remove(fitting_);
    if (bar_) g_object_remove_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
  }

  // Judged by the main document the window shows now, never by what the request could claim.
  gboolean request(WebKitPermissionRequest* request) {
    const auto refuse = [request] { webkit_permission_request_deny(request); };
    if (!on_site(document_, site_)) {
      refuse();
      return TRUE;
    }
    const std::string origin = document_->origin();
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
      // Device names follow the camera and microphone answers, as in other browsers: listing
      // devices works without them, so this is never worth a prompt of its own.
      const bool media = decisions_.find(origin, "camera").value_or(false) ||
                         decisions_.find(origin, "microphone").value_or(false);
      media ? webkit_permission_request_allow(request) : refuse();
      return TRUE;
    }
    const auto ask = describe(request);
    if (!ask) {
      refuse();
      return TRUE;
    }
    enqueue(question_for(*ask), [r = GObjectPtr<WebKitPermissionRequest>::ref(request)](bool allow) {
      allow ? webkit_permission_request_allow(r.get()) : webkit_permission_request_deny(r.get());
    });
    return TRUE;
  }

  // Questions of other parts: any document may be asked about, under its own origin, or under the
  // origin the part names (an empty pop-up's opener).
  void ask(Question question, std::function<void(bool)> reply) {
    if (!bar_ || (!document_ && question.origin.empty())) {
      reply(false);
      return;
    }
    enqueue(std::move(question), std::move(reply));
  }

  gboolean query(WebKitPermissionStateQuery* query) {
    const char* raw = webkit_permission_state_query_get_name(query);
    const std::string name = raw ? raw : "";
    if (!known_permission(name)) return FALSE;
    WebKitPermissionState state = WEBKIT_PERMISSION_STATE_DENIED;
    if (on_site(document_, site_)) {
      const auto answer = decisions_.find(document_->origin(), name);
      state = !answer ? WEBKIT_PERMISSION_STATE_PROMPT
                      : *answer ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED;
    }
    webkit_permission_state_query_finish(query, state);
    return TRUE;
  }

  // A new document: whatever the old one asked is void.
  void committed() {
    const char* uri = webkit_web_view_get_uri(view_);
    document_ = Url::parse(uri ? uri : "");
    refusals_.new_document();
    withdraw();
  }

  bool spent(const std::string& kind) const { return refusals_.spent(kind); }

  void withdraw(bool hide = true) {
    auto pending = std::exchange(queue_, {});
    for (auto& p : pending) p.reply(false);
    if (bar_ && hide) hide_bar();
  }

 private:
  struct Pending {
    std::vector<std::function<void(bool)>> replies;
    std::string origin;
    std::string host;
    Question question;

    void reply(bool allow) {
      for (auto& r : std::exchange(replies, {})) r(allow);
    }
  };

  void enqueue(Question question, std::function<void(bool)> reply) {
    if (!question.kind.empty()) {
      const auto same = std::ranges::find_if(queue_, [&](const Pending& p) { return p.question.kind == question.kind; });
      if (same != queue_.end()) {
        if (question.joins) same->replies.push_back(std::move(reply));
        else reply(false);
        return;
      }
    }
    if (refusals_.spent(refusal_kind(question))) {
      reply(false);
      return;
    }
    std::string origin = !question.origin.empty() ? question.origin : document_->origin();
    std::string host = !question.origin.empty() ? question.host : guard::shown_origin(document_->origin());
    Pending pending{{std::move(reply)}, std::move(origin), std::move(host), std::move(question)};
    if (settle(pending)) return;
    queue_.push_back(std::move(pending));
    if (queue_.size() == 1) show_front();
  }

  // Applies a remembered answer; false when the user must be asked.
  bool settle(Pending& p) {
    if (p.question.remember_as.empty()) return false;
    bool all_allowed = true;
    for (const auto& permission : p.question.remember_as) {
      const auto answer = decisions_.find(p.origin, permission);
      if (answer && !*answer) {
        p.reply(false);
        return true;
      }
      all_allowed = all_allowed && answer.value_or(false);
    }
    if (all_allowed) p.reply(true);
    return all_allowed;
  }

  // Escape: the question goes unanswered, as if the page had withdrawn it; nothing is remembered.
  void dismiss() {
    if (queue_.empty()) return;
    refusals_.refused(refusal_kind(queue_.front().question));
    take_front().reply(false);
    show_front();
  }

  void answer(bool allow) {
    if (queue_.empty() || !guard::takes_answers(shown_at_, guard::Clock::now())) return;
    if (!allow) refusals_.refused(refusal_kind(queue_.front().question));
    Pending front = take_front();
    const Question& q = front.question;
    const bool remember = !q.remember_when_ticked || (allow && gtk_toggle_button_get_active(always_));
    if (remember)
      for (const auto& permission : q.remember_as) decisions_.remember(front.origin, permission, allow);
    front.reply(allow);
    // Requests queued behind it that this answer covers need no prompt of their own.
    std::erase_if(queue_, [this](Pending& p) { return settle(p); });
    show_front();
  }

  Pending take_front() {
    Pending front = std::move(queue_.front());
    queue_.pop_front();
    return front;
  }

  void set_always(bool ticked) {
    resetting_ = true;
    gtk_toggle_button_set_active(always_, ticked);
    resetting_ = false;
  }

  bool focused() const { return bar_ && gtk_widget_get_visible(bar_) && focus_within(bar_); }

  void hide_bar() {
    return_focus_to_page(bar_, view_);
    gtk_widget_hide(bar_);
  }

  void show_front() {
    if (!bar_) return;
    if (queue_.empty()) {
      hide_bar();
      return;
    }
    const Pending& front = queue_.front();
    const Question& q = front.question;
    // Shown afresh at its new size, and announced again: the keyboard stays on the bar if it was.
    const bool had_focus = focused();
    gtk_widget_hide(bar_);
    std::string markup;
    if (!q.title.empty()) markup = "<b>" + escape_markup(q.title) + "</b>";
    if (q.wants) {
      // The translated sentence is escaped as a whole; the values go in already escaped.
      const std::string host = escape_markup(front.host);
      const std::string sentence =
          format(escape_markup(_(q.wants)).c_str(), q.title.empty() ? ("<b>" + host + "</b>").c_str() : host.c_str(),
                 escape_markup(q.detail).c_str());
      markup += (markup.empty() ? "" : "\n") + sentence;
    }
    gtk_label_set_markup(text_, markup.c_str());
    name_for_access(bar_, gtk_label_get_text(text_), ATK_ROLE_ALERT);
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    if (q.icon && gtk_icon_theme_has_icon(theme, q.icon)) {
      gtk_image_set_from_icon_name(icon_, q.icon, GTK_ICON_SIZE_LARGE_TOOLBAR);
      gtk_widget_show(GTK_WIDGET(icon_));
    } else {
      gtk_widget_hide(GTK_WIDGET(icon_));
    }
    gtk_button_set_label(GTK_BUTTON(allow_), _(q.allow));
    gtk_button_set_label(GTK_BUTTON(refuse_), _(q.refuse));
    set_always(false);
    gtk_widget_set_visible(GTK_WIDGET(always_), q.remember_when_ticked);
    arrange(too_narrow(gtk_widget_get_allocated_width(gtk_widget_get_parent(bar_))));
    gtk_widget_show(bar_);
    shown_at_ = guard::Clock::now();
    if (had_focus) gtk_widget_child_focus(bar_, GTK_DIR_TAB_FORWARD);
  }

  // Above the page, which it pushes down rather than covers: neither the page's top nor the
  // downloads panel goes under it.
  void build(GtkBox* column) {
    bar_ = new_top_bar("norva-prompt", GTK_ALIGN_FILL);

    stack_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8));
    auto* stack = GTK_WIDGET(stack_);
    line_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12));
    auto* line = GTK_WIDGET(line_);
    buttons_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12));
    gtk_widget_set_halign(GTK_WIDGET(buttons_), GTK_ALIGN_END);
    icon_ = GTK_IMAGE(gtk_image_new());
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(icon_)), "norva-prompt-icon");
    text_ = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_line_wrap(text_, TRUE);
    gtk_label_set_xalign(text_, 0);
    always_ = GTK_TOGGLE_BUTTON(gtk_check_button_new_with_label(_("Always allow for this site")));
    refuse_ = gtk_button_new_with_label(nullptr);
    allow_ = gtk_button_new_with_label(nullptr);
    gtk_style_context_add_class(gtk_widget_get_style_context(allow_), "suggested-action");
    gtk_box_pack_start(GTK_BOX(line), GTK_WIDGET(icon_), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(line), GTK_WIDGET(text_), TRUE, TRUE, 0);
    for (auto* button : {GTK_WIDGET(always_), refuse_, allow_}) {
      gtk_widget_set_focus_on_click(button, FALSE);  // the page keeps the keyboard
      gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
      gtk_box_pack_start(buttons_, button, FALSE, FALSE, 0);
    }
    gtk_box_pack_end(GTK_BOX(line), GTK_WIDGET(buttons_), FALSE, FALSE, 0);
    g_signal_connect(column, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* area, Prompts* self) {
                       self->fit_later(area->width);
                     }),
                     this);
    g_signal_connect(refuse_, "clicked", G_CALLBACK(+[](GtkButton*, Prompts* self) { self->answer(false); }), this);
    g_signal_connect(allow_, "clicked", G_CALLBACK(+[](GtkButton*, Prompts* self) { self->answer(true); }), this);
    // The box takes no click or key before the buttons do: a double click that raised the question
    // must not tick it, and turn the user's later one-time answer into a lasting one.
    g_signal_connect(always_, "toggled", G_CALLBACK(+[](GtkToggleButton* box, Prompts* self) {
                       if (self->resetting_ || guard::takes_answers(self->shown_at_, guard::Clock::now())) return;
                       self->set_always(!gtk_toggle_button_get_active(box));
                     }),
                     this);
    close_on_escape<Prompts, &Prompts::dismiss>(bar_, this);

    gtk_box_pack_start(GTK_BOX(stack), line, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(bar_), stack);
    gtk_widget_show_all(stack);
    gtk_widget_set_no_show_all(GTK_WIDGET(always_), TRUE);  // only for questions that offer it
    gtk_widget_hide(GTK_WIDGET(always_));
    gtk_widget_set_no_show_all(bar_, TRUE);  // shown only with a request
    gtk_box_pack_start(column, bar_, FALSE, FALSE, 0);
    g_object_add_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
  }

  // In a narrow window the buttons go under the text, the box on a line of its own, rather than
  // off the edge: the bar never makes the window wider than the page asked for.
  bool too_narrow(int width) const {
    int needed = 2 * 16 + 240;  // the bar's padding, and room for the question beside the buttons
    for (auto* widget : {GTK_WIDGET(always_), refuse_, allow_}) {
      int natural = 0;
      gtk_widget_get_preferred_width(widget, nullptr, &natural);
      needed += natural + 12;
    }
    return width < needed;
  }

  static void move(GtkWidget* widget, GtkBox* to, bool at_end, int position = -1) {
    g_object_ref(widget);
    gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(widget)), widget);
    at_end ? gtk_box_pack_end(to, widget, FALSE, FALSE, 0) : gtk_box_pack_start(to, widget, FALSE, FALSE, 0);
    if (position >= 0) gtk_box_reorder_child(to, widget, position);
    g_object_unref(widget);
  }

  void arrange(bool wrap) {
    if (wrap == wrapped_) return;
    wrapped_ = wrap;
    move(GTK_WIDGET(always_), wrap ? stack_ : buttons_, false, wrap ? 1 : 0);
    move(GTK_WIDGET(buttons_), wrap ? stack_ : line_, !wrap);
  }

  // After an allocation, from the main loop: moving widgets now would resize the bar inside the
  // layout that placed it.
  void fit_later(int width) {
    if (too_narrow(width) == wrapped_ || fitting_) return;
    fitting_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer p) {
          auto* self = static_cast<Prompts*>(p);
          self->fitting_ = 0;
          if (!self->bar_) return G_SOURCE_REMOVE;
          self->arrange(self->too_narrow(gtk_widget_get_allocated_width(gtk_widget_get_parent(self->bar_))));
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }

  WebKitWebView* view_;
  Decisions& decisions_;
  guard::ProductSite site_;
  std::optional<Url> document_;  // the committed main document
  guard::Refusals refusals_;     // the document's
  guard::Clock::time_point shown_at_;  // when the front question last showed or changed
  std::deque<Pending> queue_;
  GtkWidget* bar_ = nullptr;  // owned by the window's column; cleared when it goes
  GtkBox* stack_ = nullptr;    // the bar's lines
  GtkBox* line_ = nullptr;     // the icon, the text and, unless wrapped, the buttons
  GtkBox* buttons_ = nullptr;
  bool wrapped_ = false;
  guint fitting_ = 0;
  GtkLabel* text_ = nullptr;
  GtkImage* icon_ = nullptr;
  GtkToggleButton* always_ = nullptr;
  bool resetting_ = false;  // the box is set by us, not by the user
  GtkWidget* refuse_ = nullptr;
  GtkWidget* allow_ = nullptr;
};

Prompts* prompts_of(WebKitWebView* view) {
  return view ? static_cast<Prompts*>(g_object_get_data(G_OBJECT(view), prompts_key)) : nullptr;
}

// A click on a notification is the user's own act, as recent as it gets: on X11 the window
// asks for the focus with the server's time, or the window manager may hold it back.
void present_now(WebKitNotification*, GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && GDK_IS_X11_WINDOW(gdk)) gtk_window_present_with_time(window, gdk_x11_get_server_time(gdk));
  else gtk_window_present(window);
}

}  // namespace

void load_permissions(WebKitWebContext* context, const std::string& data_dir) {
  auto decisions = std::make_unique<Decisions>(data_dir.empty() ? std::string() : data_dir + "/" + file_name);
  // Each new web process learns the remembered notification answers: pages may read
  // Notification.permission without ever asking.
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(+[](WebKitWebContext* ctx, Decisions* d) {
                     auto to_list = [](const std::vector<std::string>& origins) {
                       GList* list = nullptr;
                       for (const auto& origin : origins)
                         list = g_list_prepend(list, webkit_security_origin_new_for_uri(origin.c_str()));
                       return list;
                     };
                     GList* allowed = to_list(d->origins("notifications", true));
                     GList* blocked = to_list(d->origins("notifications", false));
                     webkit_web_context_initialize_notification_permissions(ctx, allowed, blocked);
                     g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
                     g_list_free_full(blocked, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
                   }),
                   decisions.get());
  keep_with(context, decisions_key, std::move(decisions));
}

namespace {

Decisions* decisions_of(WebKitWebView* view) {
  return static_cast<Decisions*>(g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), decisions_key));
}

Prompts& add_prompt_bar(const WindowParts& parts, Decisions& decisions) {
  auto prompts = std::make_unique<Prompts>(parts, decisions);
  Prompts* p = prompts.get();
  g_signal_connect(parts.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, Prompts* self) {
                     if (event == WEBKIT_LOAD_COMMITTED) self->committed();
                   }),
                   p);
  g_signal_connect(parts.view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, Prompts* self) {
                     self->withdraw();
                   }),
                   p);
  g_signal_connect(parts.view, "destroy", G_CALLBACK(+[](GtkWidget*, Prompts* self) { self->withdraw(false); }), p);
  return keep_with(parts.view, prompts_key, std::move(prompts));
}

}  // namespace

void attach_prompt_bar(const WindowParts& parts) {
  if (Decisions* decisions = decisions_of(parts.view)) add_prompt_bar(parts, *decisions);
}

void attach_permission_prompts(const WindowParts& parts) {
  Decisions* decisions = decisions_of(parts.view);
  if (!decisions) return;  // no context-wide part: every request keeps WebKit's default, a refusal
  // Camera and microphone requests exist only with media streams on, as in other browsers.
  webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(parts.view), TRUE);
  Prompts* p = &add_prompt_bar(parts, *decisions);
  g_signal_connect(parts.view, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* r,
                                                                     Prompts* self) { return self->request(r); }),
                   p);
  g_signal_connect(parts.view, "query-permission-state", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionStateQuery* q,
                                                                         Prompts* self) { return self->query(q); }),
                   p);
  // WebKit shows the notification on the desktop; a click on it brings the window back.
  g_signal_connect(parts.view, "show-notification",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNotification* notification, GtkWindow* window) {
                     g_signal_connect_object(notification, "clicked", G_CALLBACK(present_now), window,
                                             static_cast<GConnectFlags>(0));
                     return FALSE;
                   }),
                   parts.window);
}

void ask_user(WebKitWebView* view, Question question, std::function<void(bool)> reply) {
  if (Prompts* prompts = prompts_of(view)) prompts->ask(std::move(question), std::move(reply));
  else reply(false);
}

bool refused_too_often(WebKitWebView* view, const std::string& kind) {
  const Prompts* prompts = prompts_of(view);
  return prompts && prompts->spent(kind);
}

std::optional<bool> remembered_answer(WebKitWebView* view, const std::string& origin, const std::string& permission) {
  const Decisions* decisions = view ? decisions_of(view) : nullptr;
  return decisions ? decisions->find(origin, permission) : std::nullopt;
}

}  // namespace norva::gtk
