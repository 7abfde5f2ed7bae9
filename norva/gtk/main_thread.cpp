#include "norva/gtk/main_thread.hpp"

#include <glib.h>

#include <memory>

namespace norva::gtk {

void post_to_main(std::function<void()> fn) {
  auto held = std::make_unique<std::function<void()>>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      held.release(), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void run_on_main(std::function<void()> fn) {
  // Owning the default context means this thread is iterating it right now.
  if (g_main_context_is_owner(g_main_context_default())) fn();
  else post_to_main(std::move(fn));
}

}  // namespace norva::gtk
