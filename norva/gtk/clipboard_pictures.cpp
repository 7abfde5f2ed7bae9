// WebKitGTK 2.50 hands a page nothing of a picture on the clipboard: the user's paste fires with
// no types, no items and no files. So on the user's own paste (a trusted paste event, which no
// page script can make, seen in a script world of ours the page cannot reach), the window reads
// the picture from the desktop's clipboard and the page gets a second paste event carrying it as
// a PNG file, in `clipboardData.items` and `files`, at the same target, in place of the engine's
// empty one. Only when the engine gave the page nothing at all, and only in the main frame.
#include "norva/gtk/clipboard_pictures.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "norva/gtk/gobject.hpp"

namespace norva::gtk {
namespace {

constexpr const char* world = "norva-clipboard";
constexpr const char* handler = "norvaPastePicture";
constexpr const char* copy_handler = "norvaCopyPicture";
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

// The engine refuses a page's clipboard write made after the click that asked for it (an
// asynchronous toBlob first, as editors do), where browsers allow it for a few seconds after the
// user's click. The page's own world hands such a refused image/png item to ours, as text; ours
// passes it on only while its frame has the user's click or key of the last seconds (transient
// activation is per frame: a frame cannot borrow the click of another) and has the focus.
constexpr const char* copy_page_script = R"((() => {
  'use strict';
  if (typeof Clipboard === 'undefined' || !Clipboard.prototype.write) return;
  const write = Clipboard.prototype.write;
  let next = 0;
  const asked = new Map();
  document.addEventListener('norva-picture-copied', event => {
    const answer = typeof event.detail === 'string' ? JSON.parse(event.detail) : null;
    const waiting = answer && asked.get(answer.id);
    if (!waiting) return;
    asked.delete(answer.id);
    answer.ok ? waiting.resolve() : waiting.reject();
  });
  const base64 = blob => blob.arrayBuffer().then(buffer => {
    const bytes = new Uint8Array(buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  });
  Clipboard.prototype.write = function (items) {
    return write.call(this, items).catch(error => {
      const item = error && error.name === 'NotAllowedError' && Array.isArray(items) && items.length === 1 &&
                   items[0] instanceof ClipboardItem && items[0].types.includes('image/png') ? items[0] : null;
      if (!item) throw error;
      return item.getType('image/png').then(base64).then(picture => new Promise((resolve, reject) => {
        const id = ++next;
        asked.set(id, { resolve, reject: () => reject(error) });
        document.dispatchEvent(new CustomEvent('norva-copy-picture', { detail: JSON.stringify({ id, picture }) }));
      }));
    });
  };
})())";

constexpr const char* copy_script = R"((() => {
  'use strict';
  const ask = message => window.webkit.messageHandlers.norvaCopyPicture.postMessage(message);
  const activation_ms = 5000;
  let input = -Infinity;
  for (const type of ['mousedown', 'pointerdown', 'keydown', 'touchend'])
    addEventListener(type, event => { if (event.isTrusted) input = performance.now(); }, true);
  const answer = (id, ok) => document.dispatchEvent(new CustomEvent('norva-picture-copied', { detail: JSON.stringify({ id, ok }) }));
  document.addEventListener('norva-copy-picture', event => {
    let asked = null;
    try { asked = JSON.parse(event.detail); } catch (e) { return; }
    if (!asked || typeof asked.id !== 'number' || typeof asked.picture !== 'string') return;
    if (performance.now() - input > activation_ms || !document.hasFocus()) { answer(asked.id, false); return; }
    ask(asked.picture).then(ok => answer(asked.id, ok === true), () => answer(asked.id, false));
  });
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
  if (bytes && length > static_cast<gint>(sizeof signature) &&
      std::equal(signature, signature + sizeof signature, bytes)) {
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

// A page's picture for the desktop's clipboard: a PNG of a size we decode, decoded here and put
// there as the toolkit's image, so that other programs get a picture of ours, never the page's
// bytes.
constexpr guint32 max_side = 16384;
constexpr guint64 max_pixels = 64ull << 20;

bool copy_picture(const std::string& base64) {
  if (base64.empty() || base64.size() > max_picture_bytes / 3 * 4 + 4) return false;
  gsize size = 0;
  const std::unique_ptr<guchar, GFree> png(g_base64_decode(base64.c_str(), &size));
  constexpr guchar signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The signature, then the IHDR chunk: its width and height before anything is decoded.
  if (!png || size < 24 || !std::equal(signature, signature + sizeof signature, png.get()) ||
      std::memcmp(png.get() + 12, "IHDR", 4) != 0)
    return false;
  const auto be32 = [&](gsize at) {
    const guchar* p = png.get() + at;
    return (guint32{p[0]} << 24) | (guint32{p[1]} << 16) | (guint32{p[2]} << 8) | guint32{p[3]};
  };
  const guint32 width = be32(16), height = be32(20);
  if (width == 0 || height == 0 || width > max_side || height > max_side || guint64{width} * height > max_pixels)
    return false;
  const auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return false;
  GError* failure = nullptr;
  const bool read = gdk_pixbuf_loader_write(loader.get(), png.get(), size, &failure) &&
                    gdk_pixbuf_loader_close(loader.get(), failure ? nullptr : &failure);
  const GErrorPtr error(failure);
  GdkPixbuf* picture = read ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!picture) return false;
  gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), picture);
  return true;
}

gboolean on_copy(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  const GCharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
  const bool copied = text && copy_picture(text.get());
  const auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_boolean(jsc_value_get_context(message), copied));
  webkit_script_message_reply_return_value(reply, value.get());
  return TRUE;
}

void add_script(WebKitUserContentManager* content, const char* source, WebKitUserContentInjectedFrames frames,
                const char* in_world) {
  auto* script = in_world ? webkit_user_script_new_for_world(
                                source, frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, in_world, nullptr, nullptr)
                          : webkit_user_script_new(source, frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                   nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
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
  webkit_user_content_manager_register_script_message_handler_with_reply(content, copy_handler, world);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + copy_handler).c_str(),
                   G_CALLBACK(on_copy), nullptr);
  add_script(content, paste_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, world);
  add_script(content, copy_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, world);
  add_script(content, copy_page_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
}

}  // namespace norva::gtk
