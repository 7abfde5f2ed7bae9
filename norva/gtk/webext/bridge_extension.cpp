// Runs inside WebKit's web process. It gives each top-level document a native `__norva_post`
// that tags every message with the URL of the document it belongs to, as WebKit knows it:
// the host judges a call by that, never by anything the page says about itself.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <memory>
#include <string>

#include "norva/gtk/gobject.hpp"
#include "norva/gtk/webext/protocol.hpp"
#include "norva/gtk/webext/user_input.hpp"

namespace {

namespace gtk = norva::gtk;
namespace webext = norva::gtk::webext;
using norva::gtk::GErrorPtr;
using norva::gtk::GObjectPtr;

WebKitWebExtension* g_extension = nullptr;  // lives as long as the web process

struct Document {
  guint64 page_id;
  std::string url;
};

void on_reply(GObject* page, GAsyncResult* result, gpointer data) {
  const auto done = GObjectPtr<JSCValue>::adopt(static_cast<JSCValue*>(data));
  GError* raw_error = nullptr;
  const auto reply = GObjectPtr<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, &raw_error));
  const GErrorPtr error(raw_error);
  if (!reply) return;  // the host dropped the call: the page gets no answer
  GVariant* params = webkit_user_message_get_parameters(reply.get());
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(webext::reply_type))) return;
  gboolean ok = FALSE;
  const char* json = nullptr;
  g_variant_get(params, "(b&s)", &ok, &json);
  const auto returned = GObjectPtr<JSCValue>::adopt(
      jsc_value_function_call(done.get(), G_TYPE_BOOLEAN, ok, G_TYPE_STRING, json, G_TYPE_NONE));
  jsc_context_clear_exception(jsc_value_get_context(done.get()));
}

// Variadic on purpose: with typed parameters JavaScriptCore turns every `null` argument into a
// thrown and caught TypeError, stack trace and all, which costs more than the whole call.
void post(GPtrArray* arguments, Document* doc) {
  if (arguments->len < 3) return;
  auto* header_value = static_cast<JSCValue*>(g_ptr_array_index(arguments, 0));
  auto* bytes = static_cast<JSCValue*>(g_ptr_array_index(arguments, 1));
  auto* done = static_cast<JSCValue*>(g_ptr_array_index(arguments, 2));
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, doc->page_id);
  if (!page || !jsc_value_is_string(header_value) || !jsc_value_is_function(done)) return;
  const gtk::GCharPtr header(jsc_value_to_string(header_value));
  const bool has_bytes = jsc_value_is_typed_array(bytes);
  gsize size = 0;
  const void* data = has_bytes ? jsc_value_typed_array_get_data(bytes, &size) : nullptr;
  GVariant* payload = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data, has_bytes ? size : 0, 1);
  GVariant* params = g_variant_new("(ssb@ayt)", doc->url.c_str(), header.get(), has_bytes, payload,
                                   webext::live_activation(page));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(webext::invoke_message, params), nullptr, on_reply,
                                       g_object_ref(done));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  const char* url = webkit_frame_get_uri(frame);
  auto doc = std::make_unique<Document>(Document{webkit_web_page_get_id(page), url ? url : ""});
  const auto function = GObjectPtr<JSCValue>::adopt(jsc_value_new_function_variadic(
      context.get(), "__norva_post", G_CALLBACK(post), doc.release(),
      [](gpointer p) { delete static_cast<Document*>(p); }, G_TYPE_NONE));
  jsc_context_set_value(context.get(), "__norva_post", function.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  webext::watch_user_input(extension);
}
