#include "norva/gtk/webext/user_input.hpp"

#include <memory>

#include "norva/gtk/gobject.hpp"
#include "norva/gtk/webext/protocol.hpp"

namespace norva::gtk::webext {
namespace {

WebKitWebExtension* g_extension = nullptr;
WebKitScriptWorld* g_world = nullptr;  // ours alone: page scripts share the DOM, never our objects

// Capturing listeners on the window run before any of the page's for the same event, and
// `isTrusted` holds only for what the user did; `self.origin` is the document's as the engine
// has it, in a world where the page cannot redefine it.
constexpr const char* listener_script = R"((() => {
  'use strict';
  const report = __norva_report;
  for (const type of ['mousedown', 'pointerdown', 'keydown', 'touchend'])
    addEventListener(type, event => { if (event.isTrusted) report(self.origin); }, true);
  return self.origin;
})())";

struct Frame {
  guint64 page_id;
  bool main;
};

void send(guint64 page_id, GVariant* params, const char* name) {
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, page_id);
  if (!page) {
    g_variant_unref(g_variant_ref_sink(params));
    return;
  }
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, params), nullptr, nullptr, nullptr);
}

void report(GPtrArray* arguments, Frame* frame) {
  auto* origin = arguments->len > 0 ? static_cast<JSCValue*>(g_ptr_array_index(arguments, 0)) : nullptr;
  if (!origin || !jsc_value_is_string(origin)) return;
  const GCharPtr text(jsc_value_to_string(origin));
  send(frame->page_id, g_variant_new(user_input_type, text.get(), frame->main), user_input_message);
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, g_world));
  const bool main = webkit_frame_is_main_frame(frame);
  auto data = std::make_unique<Frame>(Frame{webkit_web_page_get_id(page), main});
  const auto function = GObjectPtr<JSCValue>::adopt(jsc_value_new_function_variadic(
      context.get(), "__norva_report", G_CALLBACK(report), data.release(),
      [](gpointer p) { delete static_cast<Frame*>(p); }, G_TYPE_NONE));
  jsc_context_set_value(context.get(), "__norva_report", function.get());
  const auto origin = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), listener_script, -1));
  jsc_context_clear_exception(context.get());
  if (main || !origin || !jsc_value_is_string(origin.get())) return;
  const GCharPtr text(jsc_value_to_string(origin.get()));
  send(webkit_web_page_get_id(page), g_variant_new(subframe_type, text.get()), subframe_message);
}

}  // namespace

void watch_user_input(WebKitWebExtension* extension) {
  g_extension = extension;
  g_world = webkit_script_world_new_with_name("norva-user-input");
  // The default world's signal comes for every frame's every document; ours only where it is used.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}

}  // namespace norva::gtk::webext
