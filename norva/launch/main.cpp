// The Linux executable: hands a launch over to a running copy, or claims the data folder, shows
// the app's first window with GTK alone while the engine module beside it loads on a thread, and
// enters the app there. GLib and the core alone (norva_executable() gives the app's data folder
// identifier and the module's file name).
#include <gmodule.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "norva/core/data_folder.hpp"
#include "norva/launch/engine_module.hpp"
#include "norva/launch/executable.hpp"
#include "norva/launch/single_instance.hpp"

#if !defined(NORVA_IDENTIFIER) || !defined(NORVA_ENGINE_MODULE) || !defined(NORVA_EXECUTABLE_NAME)
#error "norva_executable() sets NORVA_IDENTIFIER, NORVA_ENGINE_MODULE and NORVA_EXECUTABLE_NAME"
#endif

namespace {

namespace launch = norva::launch;

struct ModuleClose {
  void operator()(GModule* module) const { g_module_close(module); }
};
using Module = std::unique_ptr<GModule, ModuleClose>;

// Opens a module of ours and finds its entry point; says why not in `error`.
struct Opened {
  Module module;
  gpointer entry = nullptr;
  std::string error;
};

Opened open_module(const std::string& path, const char* entry_name) {
  Opened opened;
  opened.module.reset(g_module_open(path.c_str(), G_MODULE_BIND_LOCAL));
  if (!opened.module) opened.error = g_module_error();  // the calling thread's own
  else if (!g_module_symbol(opened.module.get(), entry_name, &opened.entry) || !opened.entry)
    opened.error = path + " has no " + entry_name;
  return opened;
}

// The engine's libraries (WebKitGTK, JavaScriptCore and theirs: most of what a cold start loads
// and relocates) load on a thread of their own while the first window maps and draws. Started
// only once the window is asked for: the dynamic loader takes one module at a time, and GTK's own
// start and the window's making (its theme, its modules) would wait for the engine's.
class EngineLoad {
 public:
  explicit EngineLoad(std::string path)
      : thread_([this, path = std::move(path)] {
          opened_ = open_module(path, launch::engine_entry_name);
          done_ = true;
          g_main_context_wakeup(nullptr);
        }) {}
  ~EngineLoad() {
    if (thread_.joinable()) thread_.join();
  }
  EngineLoad(const EngineLoad&) = delete;
  EngineLoad& operator=(const EngineLoad&) = delete;

  // Runs the main loop's events (the first window's map and first frame, launches handed over
  // meanwhile) until the engine is loaded.
  Opened wait(bool run_loop) {
    while (run_loop && !done_) g_main_context_iteration(nullptr, TRUE);
    thread_.join();
    return std::move(opened_);
  }

 private:
  Opened opened_;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

int cannot_start(const std::string& why) {
  std::fprintf(stderr, "%s: cannot start: %s\n", NORVA_EXECUTABLE_NAME, why.c_str());
  return 1;
}

}  // namespace

// No arguments read.
int main() {
  std::optional<std::filesystem::path> folder;
  [[maybe_unused]] bool stopping = false;  // the app is about to stop, saying why: it shows no window first
  try {
    folder = norva::web_view_data_folder(NORVA_IDENTIFIER);
  } catch (const std::exception&) {
    stopping = true;  // the back end meets the same fault when it claims the folder, and says so
  }
  launch::Handoff handoff;
  std::string claim_error;
  if (folder) {
    // A launch while a copy runs is that copy's to open. Asked before GTK and the engine are
    // loaded (most of a cold start's time goes to loading them), the launch ends in a few
    // milliseconds. Then the lock decides, and a launch that lost a race to another still
    // hands over there.
    try {
      if (launch::hand_over_to_owner(folder->string())) return 0;
    } catch (const std::exception&) {
      // The claim below meets the same fault.
    }
    try {
      auto claim = launch::claim_folder(folder->string());
      if (claim.handed_over) return 0;
      handoff.owner = std::move(claim.owner);
    } catch (const std::exception& e) {
      claim_error = e.what();  // the app stops with it, in its own words
      handoff.claim_error = claim_error.c_str();
      stopping = true;
    }
    handoff.claimed = true;
  }

  std::filesystem::path dir;
  try {
    dir = launch::executable_dir();
  } catch (const std::exception& e) {
    return cannot_start(e.what());
  }
  // The app's first window, with GTK alone, unless the app is about to stop. Without its module
  // the app still starts, and shows the window once the engine is up.
  Opened window_stage;
#ifdef NORVA_FIRST_WINDOW
  if (!stopping) {
    window_stage = open_module((dir / launch::first_window_module).string(), launch::first_window_entry_name);
    if (window_stage.entry)
      reinterpret_cast<decltype(&norva_show_first_window)>(window_stage.entry)(&launch::first_window(),
                                                                               NORVA_IDENTIFIER, &handoff);
    else
      std::fprintf(stderr, "%s: the window shows once the engine is up: %s\n", NORVA_EXECUTABLE_NAME,
                   window_stage.error.c_str());
  }
#endif
  EngineLoad engine((dir / NORVA_ENGINE_MODULE).string());
  const Opened opened = engine.wait(handoff.first_window != nullptr);
  if (!opened.entry) return cannot_start(opened.error);
  // Runs the app and ends the process; the modules stay loaded until then.
  reinterpret_cast<decltype(&norva_engine_run)>(opened.entry)(&handoff);
}
