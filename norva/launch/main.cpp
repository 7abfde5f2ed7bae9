// The Linux executable: hands a launch over to a running copy, or loads the engine module beside
// it and enters the app there. GLib and the core alone (norva_executable() gives the app's data
// folder identifier and the module's file name).
#include <gmodule.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "norva/core/data_folder.hpp"
#include "norva/launch/engine_module.hpp"
#include "norva/launch/executable.hpp"
#include "norva/launch/single_instance.hpp"

#if !defined(NORVA_IDENTIFIER) || !defined(NORVA_ENGINE_MODULE) || !defined(NORVA_EXECUTABLE_NAME)
#error "norva_executable() sets NORVA_IDENTIFIER, NORVA_ENGINE_MODULE and NORVA_EXECUTABLE_NAME"
#endif

namespace {

// A launch while a copy runs is that copy's to open. Asked before GTK and the engine are loaded
// (most of a cold start's time goes to loading them), the launch ends in a few milliseconds.
bool handed_over() {
  try {
    const auto folder = norva::web_view_data_folder(NORVA_IDENTIFIER);
    return folder && norva::launch::hand_over_to_owner(folder->string());
  } catch (const std::exception&) {
    return false;  // the back end meets the same fault when it claims the folder, and says so
  }
}

struct ModuleClose {
  void operator()(GModule* module) const { g_module_close(module); }
};

int cannot_start(const std::string& why) {
  std::fprintf(stderr, "%s: cannot start: %s\n", NORVA_EXECUTABLE_NAME, why.c_str());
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
    path = (norva::launch::executable_dir() / NORVA_ENGINE_MODULE).string();
  } catch (const std::exception& e) {
    return cannot_start(e.what());
  }
  const std::unique_ptr<GModule, ModuleClose> module(g_module_open(path.c_str(), G_MODULE_BIND_LOCAL));
  if (!module) return cannot_start(g_module_error());
  gpointer entry = nullptr;
  if (!g_module_symbol(module.get(), norva::launch::engine_entry_name, &entry) || !entry)
    return cannot_start(path + " has no " + norva::launch::engine_entry_name);
  reinterpret_cast<decltype(&norva_engine_run)>(entry)();  // runs the app and ends the process
}
