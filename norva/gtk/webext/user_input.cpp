#include "norva/gtk/webext/user_input.hpp"

#include <map>
#include <memory>
#include <string>

#include "norva/gtk/gobject.hpp"
#include "norva/gtk/webext/protocol.hpp"

namespace norva::gtk::webext {
namespace {

WebKitWebExtension* g_extension = nullptr;
WebKitScriptWorld* g_world = nullptr;  // ours alone: page scripts share the DOM, never our objects
// The user's activations in this process, numbered on from a random start so that two web
// processes' numbers do not meet (and below 2^53, which a script's number holds exactly).
guint64 g_activations = 0;

// The last activation of each page's main document, with when it came (g_get_monotonic_time).
struct MainActivation {
  guint64 number;
  gint64 at;
};
std::map<guint64, MainActivation> g_main_activations;  // by page
// The engine holds an activation this long at most (WebKit: 5 s); after it, no need to ask.
constexpr gint64 activation_lifetime_us = 5 * G_USEC_PER_SEC;

// Capturing listeners on the window run before any of the page's for the same event, and
// `isTrusted` holds only for what the user did. Everything here is this world's own: a page
// cannot redefine `self.origin`, the link's `href` or `navigator.userActivation` as we see them.
// The events are the ones that activate a document; a click (also Enter on a link) follows them.
constexpr const char* listener_script = R"((() => {
  'use strict';
  const activated = __norva_activated, clicked = __norva_link;
  let last = 0;
  const activate = event => {
    if (event.isTrusted && !(event.type === 'keydown' && event.key === 'Escape')) last = activated();
  };
  for (const type of ['mousedown', 'pointerdown', 'keydown', 'touchend']) addEventListener(type, activate, true);
  addEventListener('click', event => {
    if (!event.isTrusted) return;
    for (const node of event.composedPath()) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) {
        if (node.href) clicked(self.origin, node.href, last);
        return;
      }
    }
  }, true);
  let frames = false;  // once on the page, always counted
  globalThis.__norva_state = () => {
    frames = frames || window.length > 0 || document.querySelector('iframe, frame, object, embed') !== null;
    return [self.origin, frames, navigator.userActivation.isActive ? last : 0];
  };
  return self.origin;
})())";

// What the main frame's world answers when it has not run the script (a pop-up's first, empty
// document): no activation counted there.
constexpr const char* state_script = R"(typeof __norva_state === 'function' ? __norva_state() :
  [self.origin, window.length > 0 || document.querySelector('iframe, frame, object, embed') !== null, 0])";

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

gdouble activated(GPtrArray*, Frame* frame) {
  ++g_activations;
  if (frame->main) g_main_activations[frame->page_id] = {g_activations, g_get_monotonic_time()};
  return static_cast<gdouble>(g_activations);
}

// Deprecated with no replacement (frames of other processes are to come); the only way from a
// page to its main frame, which for us is always in this process.
WebKitFrame* main_frame(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void link(GPtrArray* arguments, Frame* frame) {
  if (arguments->len < 3) return;
  auto* origin = static_cast<JSCValue*>(g_ptr_array_index(arguments, 0));
  auto* href = static_cast<JSCValue*>(g_ptr_array_index(arguments, 1));
  auto* activation = static_cast<JSCValue*>(g_ptr_array_index(arguments, 2));
  if (!jsc_value_is_string(origin) || !jsc_value_is_string(href) || !jsc_value_is_number(activation)) return;
  const GCharPtr o(jsc_value_to_string(origin)), h(jsc_value_to_string(href));
  const auto serial = static_cast<guint64>(jsc_value_to_double(activation));
  send(frame->page_id, g_variant_new(link_click_type, o.get(), h.get(), serial), link_click_message);
}

void define(JSCContext* context, const char* name, GCallback callback, const Frame& frame, GType type) {
  auto data = std::make_unique<Frame>(frame);
  const auto function = GObjectPtr<JSCValue>::adopt(jsc_value_new_function_variadic(
      context, name, callback, data.release(), [](gpointer p) { delete static_cast<Frame*>(p); }, type));
  jsc_context_set_value(context, name, function.get());
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  const auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, g_world));
  const bool main = webkit_frame_is_main_frame(frame);
  const Frame data{webkit_web_page_get_id(page), main};
  if (main) g_main_activations.erase(data.page_id);  // a new document: nothing activated it yet
  define(context.get(), "__norva_activated", G_CALLBACK(activated), data, G_TYPE_DOUBLE);
  define(context.get(), "__norva_link", G_CALLBACK(link), data, G_TYPE_NONE);
  const auto origin = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), listener_script, -1));
  jsc_context_clear_exception(context.get());
  if (main || !origin || !jsc_value_is_string(origin.get())) return;
  const GCharPtr text(jsc_value_to_string(origin.get()));
  send(webkit_web_page_get_id(page), g_variant_new(subframe_type, text.get()), subframe_message);
}

// The host asks about a request it got: the main document's origin, frames and activation.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), page_state_message) != 0) return FALSE;
  std::string origin = "null";
  gboolean frames = TRUE;  // unknown: as if a frame could have asked
  guint64 activation = 0;
  if (WebKitFrame* main = main_frame(page)) {
    const auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(main, g_world));
    const auto state = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), state_script, -1));
    jsc_context_clear_exception(context.get());
    if (state && jsc_value_is_array(state.get())) {
      const auto at = [&](guint i) {
        return GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property_at_index(state.get(), i));
      };
      const auto o = at(0), f = at(1), a = at(2);
      if (jsc_value_is_string(o.get())) origin = GCharPtr(jsc_value_to_string(o.get())).get();
      frames = jsc_value_to_boolean(f.get());
      if (jsc_value_is_number(a.get())) activation = static_cast<guint64>(jsc_value_to_double(a.get()));
    }
  }
  webkit_user_message_send_reply(
      message,
      webkit_user_message_new(page_state_message, g_variant_new(page_state_type, origin.c_str(), frames, activation)));
  return TRUE;
}

}  // namespace

guint64 live_activation(WebKitWebPage* page) {
  const auto it = g_main_activations.find(webkit_web_page_get_id(page));
  if (it == g_main_activations.end() || g_get_monotonic_time() - it->second.at > activation_lifetime_us) return 0;
  WebKitFrame* main = main_frame(page);
  if (!main) return 0;
  // Whether the engine still holds it (a pop-up may have used it), in our world: the page's
  // scripts cannot answer for it.
  const auto context = GObjectPtr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(main, g_world));
  const auto active = GObjectPtr<JSCValue>::adopt(
      jsc_context_evaluate(context.get(), "navigator.userActivation.isActive", -1));
  jsc_context_clear_exception(context.get());
  return active && jsc_value_to_boolean(active.get()) ? it->second.number : 0;
}

void watch_user_input(WebKitWebExtension* extension) {
  g_extension = extension;
  g_activations = static_cast<guint64>(g_random_int() & 0xFFFFF) << 32;
  g_world = webkit_script_world_new_with_name("norva-user-input");
  // The default world's signal comes for every frame's every document; ours only where it is used.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
                     g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
                   }),
                   nullptr);
}

}  // namespace norva::gtk::webext
