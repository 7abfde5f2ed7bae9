// The app, composed: the shell in its fixed order (the shell extension, the command table, the
// set-up hook), the application context built on a roomy stack, then the app run. The launch
// (norva/launch/) calls it once no running copy has taken the launch.
#include <exception>
#include <memory>
#include <optional>

#include "desktop/commands.hpp"
#include "desktop/config.hpp"
#include "desktop/setup_hook.hpp"
#include "norva/core/app.hpp"
#include "norva/core/error.hpp"
#include "norva/core/os.hpp"
#include "norva/launch/launch.hpp"
#include "norva/shell/shell.hpp"

void norva::launch::app_main() {
  norva::Builder builder;
  auto shell = std::make_unique<norva::shell::Shell>();
  const norva::shell::Shell& opener = *shell;  // the app owns it, and outlives every call
  builder.plugin(std::move(shell));
  builder.command(pictavo::open_external_command(opener));
  builder.setup(pictavo::open_main_window);

  // The context holds a large amount of constant data: build it on a roomy stack.
  std::optional<norva::Context> context;
  try {
    norva::os::run_on_thread("pictavo-context", 8u << 20, [&context] {
      try {
        context.emplace(pictavo::build_context());
      } catch (const std::exception& e) {
        norva::fatal_stop(e.what());
      }
    });
  } catch (const norva::Error&) {
    norva::fatal_stop("unable to create thread with 8MiB stack");
  }

  std::unique_ptr<norva::App> app;
  try {
    app = builder.build(std::move(*context));
  } catch (const std::exception& e) {
    norva::fatal_stop("error while running Pictavo desktop app", e.what());
  }
  app->run([](norva::App&, norva::RunEvent) {});
}
