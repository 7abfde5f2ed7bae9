// Plays the desktop's file manager on a test's private session bus: owns
// org.freedesktop.FileManager1 and prints each ShowItems call ("ShowItems URI...") on stdout.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* introspection = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/></method>
    <method name="ShowFolders"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup_id" direction="in"/></method>
  </interface>
</node>)";

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
  GVariantIter* uris = nullptr;
  const char* startup = nullptr;
  g_variant_get(params, "(as&s)", &uris, &startup);
  std::printf("%s", method);
  const char* uri = nullptr;
  while (g_variant_iter_next(uris, "&s", &uri)) std::printf(" %s", uri);
  std::printf("\n");
  std::fflush(stdout);
  g_variant_iter_free(uris);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

int main() {
  const std::unique_ptr<GDBusNodeInfo, void (*)(GDBusNodeInfo*)> node(
      g_dbus_node_info_new_for_xml(introspection, nullptr), g_dbus_node_info_unref);
  static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* bus, const char*, gpointer data) {
        g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1",
                                          static_cast<GDBusNodeInfo*>(data)->interfaces[0], &vtable, nullptr, nullptr,
                                          nullptr);
      },
      [](GDBusConnection*, const char*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const char*, gpointer) { std::exit(1); }, node.get(), nullptr);
  const std::unique_ptr<GMainLoop, void (*)(GMainLoop*)> loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
  g_main_loop_run(loop.get());
}
