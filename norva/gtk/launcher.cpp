// Opening targets on Linux: the desktop's default handler through GIO, or a named program
// started directly with the target as its one argument. No shell ever sees the target.
#include <gio/gio.h>

#include "norva/core/error.hpp"
#include "norva/gtk/gobject.hpp"
#include "norva/shell/shell.hpp"

namespace norva::shell {
namespace {

std::string describe(GError* error) {
  return std::string(error->message) + " (" + g_quark_to_string(error->domain) + " error " +
         std::to_string(error->code) + ")";
}

class GioLauncher final : public Launcher {
 public:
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
    const gtk::GErrorPtr error(raw);
    if (!ok) throw Error(error ? describe(error.get()) : "the launch failed");
  }
};

}  // namespace

std::shared_ptr<Launcher> system_launcher() { return std::make_shared<GioLauncher>(); }

}  // namespace norva::shell
