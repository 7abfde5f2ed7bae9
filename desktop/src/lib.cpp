#include "desktop/src/lib.hpp"

#include <exception>
#include <optional>

#include "desktop/config.hpp"
#include "norva/core/error.hpp"
#include "norva/core/os.hpp"
#include "norva/core/task_pool.hpp"
#include "norva/core/url.hpp"

namespace pictavo {

void run() {
  norva::Builder builder;
  builder.invoke_handler(command_table);
  builder.setup(setup);

  // The context holds a large amount of constant data: build it on a roomy stack.
  std::optional<norva::Context> context;
  const bool started = norva::os::run_on_thread("pictavo-context", 8u << 20, [&context] {
    try {
      context.emplace(build_context());
    } catch (const std::exception& e) {
      norva::fatal_stop(e.what());
    }
  });
  if (!started) norva::fatal_stop("unable to create thread with 8MiB stack");

  std::unique_ptr<norva::App> app;
  try {
    app = builder.build(std::move(*context));
  } catch (const std::exception& e) {
    norva::fatal_stop("error while running Pictavo desktop app", e.what());
  }
  app->run([](norva::App&, norva::RunEvent) {});
}

void setup(norva::App& app) {
  const auto url = norva::Url::parse(site_origin);
  if (!url) norva::fatal_stop("hardcoded URL is valid");

  norva::WindowConfig window;
  window.label = main_label;
  window.url = url->href();
  window.title = window_title;
  window.inner_size = {1280, 900};
  window.min_inner_size = norva::Size{900, 600};
  window.resizable = true;
  window.maximized = true;
  window.center = true;
  app.create_window(window);
}

bool command_table(norva::Invoke& call) {
  if (call.command != "open_external") return false;
  norva::TaskPool::shared().spawn([responder = call.responder] {
    responder.reject("open_external is not available yet");
  });
  return true;
}

}  // namespace pictavo
