// WebKitGTK 2.50 hands a page nothing of a picture on the clipboard: the user's paste fires with
// no types, no items and no files. So on the user's own paste (a trusted paste event, which no
// page script can make, seen in a script world of ours the page cannot reach), the window reads
// the picture from the desktop's clipboard and the page gets a second paste event carrying it as
// a PNG file, in `clipboardData.items` and `files`, at the same target, in place of the engine's
// empty one. Only when the engine gave the page nothing at all, and only in the main frame.
#include "norva/gtk/clipboard_pictures.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "norva/gtk/gobject.hpp"

namespace norva::gtk {
namespace {

constexpr const char* world = "norva-clipboard";
constexpr const char* handler = "norvaPastePicture";
constexpr const char* attached_key = "norva-clipboard-pictures";
// A picture larger than this, as PNG, is not handed over (it travels to the page as text).
constexpr gsize max_picture_bytes = 32u << 20;

// The engine's empty paste goes no further: the page gets one paste event for the user's paste,
// with the picture when the clipboard has one, empty as before when it has none.
constexpr const char* paste_script = R"((() => {
  'use strict';
  const ask = message => window.webkit.messageHandlers.norvaPastePicture.postMessage(message);
  addEventListener('paste', event => {
    const data = event.clipboardData;
    if (!event.isTrusted || !data || data.types.length || data.files.length) return;
    event.stopImmediatePropagation();
    const target = event.target;
    ask('picture').then(picture => {
      const transfer = new DataTransfer();
      if (typeof picture === 'string' && picture) {
        const bytes = Uint8Array.from(atob(picture), c => c.charCodeAt(0));
        transfer.items.add(new File([bytes], 'image.png', { type: 'image/png' }));
      }
      const into = target && target.isConnected ? target : document.activeElement || document.body;
      if (into) into.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true, composed: true }));
    }, () => {});
  }, true);
})())";

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};

struct Pending {
  std::unique_ptr<WebKitScriptMessageReply, ReplyUnref> reply;
  GObjectPtr<JSCContext> context;
};

void answer(std::unique_ptr<Pending> pending, const std::string& base64) {
  const auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(pending->context.get(), base64.c_str()));
  webkit_script_message_reply_return_value(pending->reply.get(), value.get());
}

std::string encoded(const guchar* data, gsize size) {
  if (!data || size == 0 || size > max_picture_bytes) return {};
  const GCharPtr text(g_base64_encode(data, size));
  return text.get();
}

// Any picture the clipboard offers, as PNG: decoded and encoded again when it is not PNG already.
void on_image(GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* failure = nullptr;
  if (!pixbuf || !gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &failure, nullptr)) {
    const GErrorPtr error(failure);
    answer(std::move(pending), "");
    return;
  }
  const GCharPtr png(buffer);
  answer(std::move(pending), encoded(reinterpret_cast<const guchar*>(png.get()), size));
}

void on_png(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  gint length = 0;
  const guchar* bytes = selection ? gtk_selection_data_get_data_with_length(selection, &length) : nullptr;
  constexpr guchar signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes && length > static_cast<gint>(sizeof signature) && std::equal(signature, signature + sizeof signature, bytes)) {
    answer(std::move(pending), encoded(bytes, static_cast<gsize>(length)));
    return;
  }
  gtk_clipboard_request_image(clipboard, on_image, pending.release());
}

gboolean on_asked(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  auto pending = std::make_unique<Pending>(
      Pending{std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>(webkit_script_message_reply_ref(reply)),
              GObjectPtr<JSCContext>::ref(jsc_value_get_context(message))});
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_request_contents(clipboard, gdk_atom_intern_static_string("image/png"), on_png, pending.release());
  return TRUE;
}

}  // namespace

void attach_clipboard_pictures(const WindowParts& parts) {
  // Pop-ups share their opener's user content: one script and one handler for all of them.
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(parts.view);
  if (g_object_get_data(G_OBJECT(content), attached_key)) return;
  g_object_set_data(G_OBJECT(content), attached_key, GINT_TO_POINTER(1));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler, world);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + handler).c_str(),
                   G_CALLBACK(on_asked), nullptr);
  auto* script = webkit_user_script_new_for_world(paste_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace norva::gtk
