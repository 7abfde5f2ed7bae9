#include "desktop/src/lib.hpp"

#include <exception>
#include <optional>

#include "desktop/config.hpp"
#include "desktop/src/new_window_script.hpp"
#include "norva/core/acl.hpp"
#include "norva/core/args.hpp"
#include "norva/core/error.hpp"
#include "norva/core/os.hpp"
#include "norva/core/task_pool.hpp"
#include "norva/core/url.hpp"

namespace pictavo {

void run() {
  norva::Builder builder;
  auto shell = std::make_unique<norva::shell::Shell>();
  const norva::shell::Shell& opener = *shell;  // the app owns it, and outlives every call
  builder.plugin(std::move(shell));
  builder.invoke_handler([&opener](norva::Invoke& call) { return command_table(opener, call); });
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
  window.init_scripts = {{new_window_script(), /*main_frame_only=*/true}};
  app.create_window(window);
}

bool on_product_site(std::string_view url) {
  const auto caller = norva::Url::parse(url);
  const auto site = norva::Url::parse(site_origin);
  return caller && site && caller->within_site(*site);
}

bool command_table(const norva::shell::Shell& shell, norva::Invoke& call) {
  if (call.command != "open_external") return false;
  // Any page can be reached in the main window; only the product site and packaged pages may
  // make the app launch addresses.
  if (!call.caller.local && !on_product_site(call.caller.url)) {
    call.responder.reject(norva::acl_refusal(call.command));
    return true;
  }
  norva::spawn_call(std::move(call), [&shell](const norva::Invoke& c) { open_external(shell, c); });
  return true;
}

void open_external(const norva::shell::Shell& shell, const norva::Invoke& call) {
  shell.open(norva::args::required_string(call, "open_external", "url"));
  call.responder.resolve(nullptr);
}

std::string new_window_script() {
  const auto host = norva::Url::parse(site_origin).value().host;
  std::string script(new_window_template);
  static constexpr std::string_view placeholder = "__PICTAVO_HOST__";
  for (auto at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder, at))
    script.replace(at, placeholder.size(), host);
  return script;
}

}  // namespace pictavo
