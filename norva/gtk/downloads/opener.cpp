/*
 * Hands a saved path to the desktop and returns at once, since the work is asynchronous. Opening a
 * file launches its URI directly. Showing it in its folder first gets the session bus, then asks
 * the file manager over D-Bus, and launches the folder's URI if either step fails. One
 * heap-allocated Launch carries the path and the failure callback along, each stage owning it in
 * turn.
 */
#include "norva/gtk/downloads/opener.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "norva/gtk/gobject.hpp"
#include "norva/gtk/translations.hpp"

namespace norva::gtk {
namespace {

struct Launch {
  std::string path;
  std::string folder_uri;  // for "Show in folder"
  Failed failed;
};

GObjectPtr<GAppLaunchContext> launch_context() {
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gdk_display_get_default());
  gdk_app_launch_context_set_timestamp(context, gtk_get_current_event_time());
  return GObjectPtr<GAppLaunchContext>::adopt(G_APP_LAUNCH_CONTEXT(context));
}

// `failure` is kept as a bare pointer until the launch ends, so pass a string literal: N_ only
// marks it for translation, and the callback translates it when it builds the message.
void launch(const std::string& uri, std::unique_ptr<Launch> data, const char* failure) {
  struct Pending {
    std::unique_ptr<Launch> data;
    const char* failure;
  };
  auto pending = std::make_unique<Pending>(Pending{std::move(data), failure});
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), launch_context().get(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer p) {
        // Takes back what release() gave up below, so it is freed on success too, where `failed`
        // is not called.
        const std::unique_ptr<Pending> done(static_cast<Pending*>(p));
        GError* raw = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &raw)) return;
        const GErrorPtr error(raw);
        // TRANSLATORS: what could not be done ("Cannot open the file"), then why, in the system's words.
        done->data->failed(format(_("%s: %s"), _(done->failure), error->message));
      },
      pending.release());
}

}  // namespace

void open_saved_file(const std::string& path, Failed failed) {
  const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return;
  launch(uri.get(), std::make_unique<Launch>(Launch{path, {}, std::move(failed)}), N_("Cannot open the file"));
}

void show_in_folder(const std::string& path, Failed failed) {
  const GCharPtr dir(g_path_get_dirname(path.c_str()));
  const GCharPtr dir_uri(g_filename_to_uri(dir.get(), nullptr, nullptr));
  if (!dir_uri) return;
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer p) {
        std::unique_ptr<Launch> got(static_cast<Launch*>(p));
        const auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
        const GCharPtr file_uri(g_filename_to_uri(got->path.c_str(), nullptr, nullptr));
        if (!bus || !file_uri) {
          // Copied first: arguments have no fixed order of evaluation, so `got` could already be
          // empty when its folder_uri is read.
          const std::string uri = got->folder_uri;
          launch(uri, std::move(got), N_("Cannot show the folder"));
          return;
        }
        const char* uris[] = {file_uri.get(), nullptr};
        g_dbus_connection_call(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* called, gpointer q) {
              std::unique_ptr<Launch> asked(static_cast<Launch*>(q));
              const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), called, nullptr));
              // Any reply means the file manager took the request; an error, such as no such
              // service on the bus, gives null and opens the plain folder.
              if (reply) return;
              const std::string uri = asked->folder_uri;
              launch(uri, std::move(asked), N_("Cannot show the folder"));
            },
            got.release());
      },
      std::make_unique<Launch>(Launch{path, dir_uri.get(), std::move(failed)}).release());
}

}  // namespace norva::gtk
