// The prompt bar: the questions of the window's parts (the engine's permission requests, automatic
// downloads, other applications), one at a time, with the answers kept as each question says.
#include "norva/gtk/prompts.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "norva/core/url.hpp"
#include "norva/gtk/committed_document.hpp"
#include "norva/gtk/permission_answers.hpp"
#include "norva/guard/page_permissions.hpp"
#include "norva/guard/questions.hpp"
#include "norva/guard/requester.hpp"
#include "norva/guard/site.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {
namespace {

constexpr const char* prompts_key = "norva-permission-prompts";

std::string escape_markup(const std::string& text) {
  const GCharPtr escaped(g_markup_escape_text(text.c_str(), -1));
  return escaped.get();
}

// What a refusal counts against: questions of one kind, or of one permission.
std::string refusal_kind(const Question& q) {
  if (!q.kind.empty()) return q.kind;
  return q.remember_as.empty() ? std::string(q.wants ? q.wants : "") : q.remember_as.front();
}

// The prompts of one window: one bar at a time across the top of the window, the others
// queued behind it.
class Prompts {
 public:
  Prompts(const WindowParts& parts, PermissionAnswers& decisions) : view_(parts.view), decisions_(decisions) {
    build(parts.column);
  }

  Prompts(const Prompts&) = delete;
  Prompts& operator=(const Prompts&) = delete;

  ~Prompts() {
    if (fitting_) g_source_remove(fitting_);
    if (bar_) g_object_remove_weak_pointer(G_OBJECT(bar_), reinterpret_cast<gpointer*>(&bar_));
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

  // A new document: whatever the old one asked is void.
  void committed() {
    document_ = Url::parse(committed_document(view_).uri);
    refusals_.new_document();
    withdraw();
  }

  bool spent(const std::string& kind) const { return refusals_.spent(kind); }
  bool asking() const { return !queue_.empty(); }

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
      const auto same = std::ranges::find_if(queue_,
                                             [&](const Pending& p) { return p.question.kind == question.kind; });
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
    std::vector<std::optional<bool>> answers;
    for (const auto& permission : p.question.remember_as) answers.push_back(decisions_.find(p.origin, permission));
    switch (guard::settle(answers)) {
      case guard::Settled::ask: return false;
      case guard::Settled::allow: p.reply(true); return true;
      case guard::Settled::refuse: p.reply(false); return true;
    }
    return false;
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
      const std::string sentence = format(escape_markup(_(q.wants)).c_str(),
                                          q.title.empty() ? ("<b>" + host + "</b>").c_str() : host.c_str(),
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
    g_signal_connect(column, "size-allocate",
                     G_CALLBACK(+[](GtkWidget*, GdkRectangle* area, Prompts* self) { self->fit_later(area->width); }),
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
  PermissionAnswers& decisions_;
  std::optional<Url> document_;        // the committed main document
  guard::Refusals refusals_;           // the document's
  guard::Clock::time_point shown_at_;  // when the front question last showed or changed
  std::deque<Pending> queue_;
  GtkWidget* bar_ = nullptr;  // owned by the window's column; cleared when it goes
  GtkBox* stack_ = nullptr;   // the bar's lines
  GtkBox* line_ = nullptr;    // the icon, the text and, unless wrapped, the buttons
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

}  // namespace

namespace {

Prompts& add_prompt_bar(const WindowParts& parts, PermissionAnswers& decisions) {
  auto prompts = std::make_unique<Prompts>(parts, decisions);
  Prompts* p = prompts.get();
  on_new_document(
      parts.view, [](gpointer self) { static_cast<Prompts*>(self)->committed(); }, p);
  g_signal_connect(
      parts.view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, Prompts* self) { self->withdraw(); }), p);
  g_signal_connect(parts.view, "destroy", G_CALLBACK(+[](GtkWidget*, Prompts* self) { self->withdraw(false); }), p);
  return keep_with(parts.view, prompts_key, std::move(prompts));
}

}  // namespace

void attach_prompt_bar(const WindowParts& parts) {
  if (PermissionAnswers* decisions = answers_of(parts.view)) add_prompt_bar(parts, *decisions);
}

void ask_user(WebKitWebView* view, Question question, std::function<void(bool)> reply) {
  if (Prompts* prompts = prompts_of(view)) prompts->ask(std::move(question), std::move(reply));
  else reply(false);
}

bool asking(WebKitWebView* view) {
  const Prompts* prompts = prompts_of(view);
  return prompts && prompts->asking();
}

bool refused_too_often(WebKitWebView* view, const std::string& kind) {
  const Prompts* prompts = prompts_of(view);
  return prompts && prompts->spent(kind);
}

std::optional<bool> remembered_answer(WebKitWebView* view, const std::string& origin, const std::string& permission) {
  const PermissionAnswers* decisions = view ? answers_of(view) : nullptr;
  return decisions ? decisions->find(origin, permission) : std::nullopt;
}

}  // namespace norva::gtk
