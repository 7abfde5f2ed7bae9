// Opening targets on Linux: the desktop's default handler through GIO, or a named program
// started directly with the target as its one argument. No shell ever sees the target.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "norva/gtk/launcher.hpp"

#include "norva/core/error.hpp"
#include "norva/core/hex.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/hidden_characters.hpp"
#include "norva/gtk/main_thread.hpp"
#include "norva/gtk/prompts.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/shell/shell.hpp"

namespace norva::gtk {
namespace {

std::string describe(GError* error) {
  return std::string(error->message) + " (" + g_quark_to_string(error->domain) + " error " +
         std::to_string(error->code) + ")";
}

// What the message says: which address, and why it did not open.
std::pair<std::string, std::string> no_handler_text(const std::string& address, const GError* error) {
  std::string primary = format(_("Cannot open “%s”"), display_address(address).c_str());
  const std::string reason = error->message;
  const GCharPtr scheme(g_uri_parse_scheme(address.c_str()));
  if (scheme && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
                 g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND)))
    return {primary,
            format(_("No app on this computer is set up to open %s: addresses (%s)."), scheme.get(), reason.c_str())};
  return {primary, reason.empty() || reason.back() == '.' ? reason : reason + "."};
}

// In front of the window the user works in; else of one of the app's windows. GTK's own list of
// windows: the shell keeps no other.
GtkWindow* message_parent() {
  GList* all = gtk_window_list_toplevels();
  GtkWindow* active = nullptr;
  GtkWindow* any = nullptr;
  for (GList* l = all; l; l = l->next) {
    auto* window = GTK_WINDOW(l->data);
    if (GTK_IS_DIALOG(window) || gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
        !gtk_widget_get_visible(GTK_WIDGET(window)))
      continue;
    if (gtk_window_is_active(window)) active = window;
    any = window;
  }
  g_list_free(all);
  return active ? active : any;
}

// Like the system's error box elsewhere: the user learns that nothing opened. Non-modal, and one
// at a time: a later failure takes over the message that is still open.
void tell_user(std::string primary, std::string secondary) {
  post_to_main([primary = std::move(primary), secondary = std::move(secondary)] {
    static GtkWidget* open_message = nullptr;
    if (!open_message) {
      GtkWindow* parent = message_parent();
      open_message = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                            GTK_BUTTONS_CLOSE, "%s", primary.c_str());
      const char* title = parent ? gtk_window_get_title(parent) : nullptr;
      gtk_window_set_title(GTK_WINDOW(open_message), title ? title : g_get_application_name());
      g_object_add_weak_pointer(G_OBJECT(open_message), reinterpret_cast<gpointer*>(&open_message));
      g_signal_connect(open_message, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    } else {
      g_object_set(open_message, "text", primary.c_str(), nullptr);
    }
    g_object_set(open_message, "secondary-text", secondary.c_str(), nullptr);
    gtk_window_present(GTK_WINDOW(open_message));
  });
}

std::map<std::string, WebKitWebView*>& asking_views() {
  static std::map<std::string, WebKitWebView*> views;  // main thread only
  return views;
}

void launch_now(const std::string& target, const std::optional<std::string>& program);

// A page's launch without the user's activation: the user says whether it goes. The page has
// been answered already; a refusal counts against its document like any other.
void ask_to_launch(const std::string& label, const std::string& target, const std::optional<std::string>& program) {
  const auto it = asking_views().find(label);
  if (it == asking_views().end() || refused_too_often(it->second, launch_question_kind)) return;
  const GCharPtr scheme(g_uri_parse_scheme(target.c_str()));
  const auto app = GObjectPtr<GAppInfo>::adopt(scheme ? g_app_info_get_default_for_uri_scheme(scheme.get()) : nullptr);
  if (!program && !app) {
    launch_now(target, program);  // nothing could open it: the message says so, as for any launch
    return;
  }
  Question question;
  question.title = format(_("Open in %s?"), program ? program->c_str() : g_app_info_get_name(app.get()));
  question.wants = N_("%s wants to open “%s”");
  question.detail = display_address(target);
  question.allow = N_("Open");
  question.refuse = N_("Cancel");
  question.kind = launch_question_kind;
  ask_user(it->second, std::move(question), [target, program, app](bool allowed) {
    if (!allowed) return;
    if (program) launch_now(target, program);
    else launch_for_page(app.get(), target);
  });
}

class GioLauncher final : public shell::Launcher {
 public:
  bool admit(const Caller& caller, const std::string& target, const std::optional<std::string>& program) override {
    // The app's own packaged pages are its code, not a page's: they launch as they ask.
    if (caller.local || !caller.activation || spent_activations().spend(*caller.activation)) return true;
    post_to_main([label = caller.webview_label, target, program] { ask_to_launch(label, target, program); });
    return false;
  }

  void open(const std::string& target, const std::optional<std::string>& program) override {
    GError* raw = nullptr;
    bool ok = false;
    if (!program) {
      ok = g_app_info_launch_default_for_uri(target.c_str(), nullptr, &raw);
    } else {
      const char* argv[] = {program->c_str(), target.c_str(), nullptr};
      ok = g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                         &raw);
    }
    const GErrorPtr error(raw);
    if (ok) return;
    if (!error) throw Error("the launch failed");
    if (!program) {
      auto [primary, secondary] = no_handler_text(target, error.get());
      tell_user(std::move(primary), std::move(secondary));
    }
    throw Error(describe(error.get()));
  }
};

void launch_now(const std::string& target, const std::optional<std::string>& program) {
  try {
    GioLauncher().open(target, program);
  } catch (const Error& e) {
    std::fprintf(stderr, "norva: could not open %s: %s\n", display_address(target).c_str(), e.text().c_str());
  }
}

}  // namespace

void launch_for_page(GAppInfo* app, const std::string& address) {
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

guard::Activations& spent_activations() {
  static guard::Activations spent;
  return spent;
}

void ask_launches_in(const std::string& label, WebKitWebView* view) {
  asking_views()[label] = view;
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer) {
                     std::erase_if(asking_views(),
                                   [gone](const auto& entry) { return GTK_WIDGET(entry.second) == gone; });
                   }),
                   nullptr);
}

std::string display_address(std::string_view address, std::size_t max_chars) {
  const std::string valid = valid_utf8(address);
  // What is shown, piece by piece: a character, or one percent-escaped byte of a control or
  // direction mark (as an address would carry them). Walked twice, counting and then writing,
  // so that a page's megabyte address costs no copy of each of its pieces.
  const auto each_piece = [&valid](auto&& piece) {
    for (const char* p = valid.c_str(); *p;) {
      const char* next = g_utf8_next_char(p);
      const gunichar c = g_utf8_get_char(p);
      if (is_control(c) || is_direction_mark(c)) {
        for (const char* b = p; b < next; ++b) {
          std::string escaped = "%";
          hex::append(escaped, static_cast<std::uint8_t>(*b), hex::Case::upper);
          piece(std::string_view(escaped));
        }
      } else {
        piece(std::string_view(p, static_cast<std::size_t>(next - p)));
      }
      p = next;
    }
  };
  std::size_t count = 0;
  each_piece([&count](std::string_view) { ++count; });
  std::string out;
  if (count <= max_chars) {
    each_piece([&out](std::string_view piece) { out += piece; });
    return out;
  }
  // Keep the start (scheme and host) and the end (often the name): "https://host/a…/file.png".
  const std::size_t keep = max_chars > 1 ? max_chars - 1 : 0;
  const std::size_t head = keep - keep / 3, tail_from = count - keep / 3;
  std::size_t i = 0;
  each_piece([&](std::string_view piece) {
    if (i == head) out += "\u2026";
    if (i < head || i >= tail_from) out += piece;
    ++i;
  });
  return out;
}

void tell_cannot_open(const std::string& address) {
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, g_strerror(ENOTSUP)));
  auto [primary, secondary] = no_handler_text(address, error.get());
  tell_user(std::move(primary), std::move(secondary));
}

}  // namespace norva::gtk

namespace norva::shell {
std::shared_ptr<Launcher> system_launcher() { return std::make_shared<gtk::GioLauncher>(); }
}  // namespace norva::shell
