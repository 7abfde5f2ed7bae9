#include "desktop/src/startup.hpp"

#ifdef _WIN32
#include <windows.h>

// A GUI program: no console, no arguments read.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { pictavo::run(); }
#else
#include <gmodule.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "norva/core/data_folder.hpp"
#include "norva/gtk/executable.hpp"
#include "norva/gtk/single_instance.hpp"

namespace {

// A launch while a copy runs is that copy's to open. Asked before GTK and the engine are loaded
// (most of a cold start's time goes to loading them), the launch ends in a few milliseconds.
bool handed_over() {
  try {
    const auto folder = norva::web_view_data_folder(PICTAVO_IDENTIFIER);
    return folder && norva::gtk::hand_over_to_owner(folder->string());
  } catch (const std::exception&) {
    return false;  // the back end meets the same fault when it claims the folder, and says so
  }
}

struct ModuleClose {
  void operator()(GModule* module) const { g_module_close(module); }
};

int cannot_start(const std::string& why) {
  std::fprintf(stderr, "pictavo: cannot start: %s\n", why.c_str());
  return 1;
}

}  // namespace

// No arguments read.
int main() {
  if (handed_over()) return 0;
  // No copy took the launch: the back end claims the folder itself (the lock decides, and a launch
  // that lost a race to another still hands over there).
  std::string path;
  try {
    path = (norva::gtk::executable_dir() / PICTAVO_ENGINE_MODULE).string();
  } catch (const std::exception& e) {
    return cannot_start(e.what());
  }
  const std::unique_ptr<GModule, ModuleClose> module(g_module_open(path.c_str(), G_MODULE_BIND_LOCAL));
  if (!module) return cannot_start(g_module_error());
  gpointer entry = nullptr;
  if (!g_module_symbol(module.get(), pictavo::engine_entry_name, &entry) || !entry)
    return cannot_start(path + " has no " + pictavo::engine_entry_name);
  reinterpret_cast<decltype(&pictavo::pictavo_engine_run)>(entry)();  // runs the app and ends the process
}
#endif
