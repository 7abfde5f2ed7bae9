#include "desktop/src/startup.hpp"

#include <exception>
#include <optional>

#include "desktop/config.hpp"
#include "desktop/src/commands.hpp"
#include "desktop/src/main_window.hpp"
#include "norva/core/app.hpp"
#include "norva/core/error.hpp"
#include "norva/core/os.hpp"
#include "norva/shell/shell.hpp"

namespace pictavo {

void run() {
  norva::Builder builder;
  auto shell = std::make_unique<norva::shell::Shell>();
  const norva::shell::Shell& opener = *shell;  // the app owns it, and outlives every call
  builder.plugin(std::move(shell));
  builder.command(open_external_command(opener));
  builder.setup(open_main_window);

  // The context holds a large amount of constant data: build it on a roomy stack.
  std::optional<norva::Context> context;
  try {
    norva::os::run_on_thread("pictavo-context", 8u << 20, [&context] {
      try {
        context.emplace(build_context());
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

}  // namespace pictavo
