// The page's questions as the window's own dialogs: modal to the window (the page waits for the
// answer anyway), named by who asks, keyboard-first, and an alert to screen readers.
#include "norva/gtk/script_dialogs.hpp"

#include <memory>
#include <string>
#include <string_view>

#include "norva/core/url.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/gtk/hidden_characters.hpp"
#include "norva/gtk/translations.hpp"
#include "norva/guard/requester.hpp"
#include "norva/guard/site.hpp"

namespace norva::gtk {
namespace {

constexpr const char* seen_key = "norva-leave-question-seen";
// What a dialog shows of a page's text at most: a page could send megabytes.
constexpr glong shown_characters = 2000;

std::string shown_text(const char* text) {
  std::string valid = valid_utf8(text ? text : "");
  if (g_utf8_strlen(valid.c_str(), -1) <= shown_characters) return valid;
  const char* end = g_utf8_offset_to_pointer(valid.c_str(), shown_characters);
  valid.resize(static_cast<std::size_t>(end - valid.c_str()));
  return valid + "…";
}

// Who asks, as the dialog names them: the origin of the page's address as every question names
// one, else the address's scheme ("about:blank" of an empty pop-up, "data"), never the page's own
// words.
std::string asker(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  const std::string address = uri ? uri : "";
  if (const std::string origin = guard::origin_of(address); !origin.empty()) return guard::shown_origin(origin);
  const auto scheme = scheme_of(address);
  return scheme ? std::string(*scheme) : address.substr(0, 64);
}

struct ScriptDialogUnref {
  void operator()(WebKitScriptDialog* d) const { webkit_script_dialog_unref(d); }
};

// One question on the screen. Owned by its GTK dialog: however the dialog goes (answered, its
// window closing), the page gets an answer, a refusal unless the user gave one.
class Shown {
 public:
  Shown(WebKitScriptDialog* dialog, GtkEntry* entry, LeaveQuestionSeen seen)
      : dialog_(webkit_script_dialog_ref(dialog)), entry_(entry), seen_(std::move(seen)) {}
  Shown(const Shown&) = delete;
  Shown& operator=(const Shown&) = delete;
  ~Shown() { finish(); }

  void answer(bool accepted) { accepted_ = accepted; }

  // Once: the page gets its answer as the dialog goes.
  void finish() {
    if (!dialog_) return;
    const bool leave = type() == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    // A prompt left without text is cancelled: the page gets null.
    if (type() == WEBKIT_SCRIPT_DIALOG_CONFIRM || leave)
      webkit_script_dialog_confirm_set_confirmed(dialog_.get(), accepted_);
    if (type() == WEBKIT_SCRIPT_DIALOG_PROMPT && accepted_)
      webkit_script_dialog_prompt_set_text(dialog_.get(), gtk_entry_get_text(entry_));
    webkit_script_dialog_close(dialog_.get());
    dialog_.reset();
    if (leave && seen_) seen_(accepted_ ? LeaveQuestion::leave : LeaveQuestion::stay);
  }

 private:
  WebKitScriptDialogType type() const { return webkit_script_dialog_get_dialog_type(dialog_.get()); }

  std::unique_ptr<WebKitScriptDialog, ScriptDialogUnref> dialog_;
  GtkEntry* entry_;  // the prompt's, owned by the dialog; null for the others
  LeaveQuestionSeen seen_;
  bool accepted_ = false;
};

gboolean show(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  auto* window = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  if (!GTK_IS_WINDOW(window)) return FALSE;
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  const std::string host = asker(view);
  const bool leave = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  const std::string heading = leave ? std::string(_("Leave this page?")) : format(_("%s says"), host.c_str());
  const std::string text = leave ? format(_("Changes you made on %s may not be saved."), host.c_str())
                                 : shown_text(webkit_script_dialog_get_message(dialog));

  auto* box = gtk_message_dialog_new(window,
                                     static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                     GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", heading.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), host.c_str());
  name_for_access(box, heading, ATK_ROLE_ALERT);
  atk_object_set_description(gtk_widget_get_accessible(box), text.c_str());

  GtkEntry* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_text(entry, shown_text(webkit_script_dialog_prompt_get_default_text(dialog)).c_str());
    gtk_entry_set_activates_default(entry, TRUE);
    name_for_access(GTK_WIDGET(entry), text);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), GTK_WIDGET(entry), FALSE,
                     FALSE, 0);
    gtk_widget_show(GTK_WIDGET(entry));
  }
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    gtk_dialog_add_button(GTK_DIALOG(box), leave ? _("Stay") : _("Cancel"), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box), leave ? _("Leave") : _("OK"), GTK_RESPONSE_ACCEPT);
  // Enter keeps the work where leaving would lose it.
  const int first = leave ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_ACCEPT;
  gtk_dialog_set_default_response(GTK_DIALOG(box), first);

  const auto* seen = static_cast<const LeaveQuestionSeen*>(g_object_get_data(G_OBJECT(view), seen_key));
  auto& shown = keep_with(box, "norva-script-dialog",
                          std::make_unique<Shown>(dialog, entry, leave && seen ? *seen : LeaveQuestionSeen{}));
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, int response, Shown* s) {
                     s->answer(response == GTK_RESPONSE_ACCEPT);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   &shown);
  g_signal_connect(box, "destroy", G_CALLBACK(+[](GtkWidget*, Shown* s) { s->finish(); }), &shown);
  if (leave && seen && *seen) (*seen)(LeaveQuestion::asked);
  gtk_widget_show(box);
  gtk_widget_grab_focus(entry ? GTK_WIDGET(entry) : gtk_dialog_get_widget_for_response(GTK_DIALOG(box), first));
  return TRUE;
}

}  // namespace

void attach_script_dialogs(const WindowParts& parts, LeaveQuestionSeen seen) {
  if (seen) keep_with(parts.view, seen_key, std::make_unique<LeaveQuestionSeen>(std::move(seen)));
  g_signal_connect(parts.view, "script-dialog", G_CALLBACK(show), nullptr);
}

}  // namespace norva::gtk
