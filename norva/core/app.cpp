#include "norva/core/app.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "norva/core/admission.hpp"
#include "norva/core/bridge.hpp"
#include "norva/core/error.hpp"
#include "norva/core/groups/groups.hpp"
#include "norva/core/os.hpp"
#include "norva/core/task_pool.hpp"

namespace norva {

Builder& Builder::plugin(std::unique_ptr<Extension> extension) {
  extensions_.push_back(std::move(extension));
  return *this;
}

Builder& Builder::command(AppCommand command) {
  commands_.push_back(std::move(command));
  return *this;
}

void run_command(std::span<const AppCommand> commands, Invoke call) {
  const Admission admission = admit_command(call.command, call.caller, commands);
  if (admission.outcome != Admission::admit_application) {
    call.responder.reject(admission.refusal(call.command));
    return;
  }
  commands[admission.application_command].run(std::move(call));
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

std::unique_ptr<App> Builder::build(Context context) {
  // The shell's own command groups come first; the application's extensions follow.
  auto groups = core_groups();
  extensions_.insert(extensions_.begin(), std::make_move_iterator(groups.begin()),
                     std::make_move_iterator(groups.end()));
  std::unique_ptr<App> app(
      new App(std::move(context), std::move(extensions_), std::move(commands_), std::move(setup_)));
  app->backend_ = make_backend(static_cast<BackendHost&>(*app));
  if (!app->backend_) std::exit(0);  // the running copy shows this launch's window
  const Json& settings = app->context_.config.plugins;
  for (const auto& ext : app->extensions_) {
    const auto entry = settings.find(ext->name());
    ext->setup(*app, entry == settings.end() ? nullptr : &*entry);
  }
  return app;
}

App::App(Context context, std::vector<std::unique_ptr<Extension>> extensions, std::vector<AppCommand> commands,
         SetupHook setup)
    : context_(std::move(context)),
      extensions_(std::move(extensions)),
      commands_(std::move(commands)),
      setup_(std::move(setup)),
      invoke_key_(bridge::new_invoke_key()) {}

App::~App() = default;

void App::run(EventCallback callback) {
  callback_ = std::move(callback);
  backend_->run();
  // No queued command may act after the last window has gone: drop them, finish those running.
  TaskPool::shared().shutdown();
  if (callback_) callback_(*this, RunEvent::Exit);
  backend_.reset();
  std::exit(0);
}

void App::create_window(const WindowConfig& config) {
  if (std::ranges::find(windows_, config.label) != windows_.end())
    throw Error("a window with the label `" + config.label + "` already exists");
  backend_->create_window(config);
  windows_.push_back(config.label);
  if (!first_window_) first_window_ = config;
}

void App::on_window_closed(std::string_view label) {
  on_view_closed(label);
  std::erase(windows_, label);
  if (!windows_.empty()) return;
  if (callback_) callback_(*this, RunEvent::ExitRequested);
  backend_->quit();
}

void App::on_another_launch() {
  if (!first_window_) return;  // still starting: its own window is on the way
  WindowConfig config = *first_window_;
  config.label += "-" + std::to_string(++launches_);
  try {
    create_window(config);  // a new window is shown on top, like any newly mapped one
  } catch (const std::exception& e) {
    std::fprintf(stderr, "norva: could not open a window for another launch: %s\n", e.what());
  }
}

std::vector<std::string> App::page_scripts(std::string_view transport) const {
  std::vector<std::string> scripts{bridge::script(invoke_key_, transport)};
  for (const auto& ext : extensions_) {
    if (const auto s = ext->page_script(); !s.empty()) scripts.push_back("(function () { " + std::string(s) + " })();");
  }
  if (context_.config.app.with_global_api)
    scripts.insert(scripts.end(), context_.global_api_scripts.begin(), context_.global_api_scripts.end());
  return scripts;
}

bool App::receive(const Caller& caller, std::string_view header, std::optional<Bytes> bytes, Responder::Sink reply) {
  std::optional<bridge::Message> message;
  try {
    message = bridge::decode(header, std::move(bytes));
  } catch (const Error& e) {
    std::fprintf(stderr, "norva: dropped a page message: %s\n", e.what());
    return false;
  }
  if (!bridge::key_matches(invoke_key_, message->key)) {
    // Only lengths: the run's key must never reach a log.
    std::fprintf(stderr,
                 "norva: dropped a page call with a wrong invoke key (expected %zu characters, "
                 "received %zu)\n",
                 invoke_key_.size(), message->key.size());
    return false;
  }
  auto& page = pages_[caller.webview_label];
  if (!page) page = std::make_shared<PageCalls>();
  if (!page->enter()) {
    reply(false, Json(too_many_calls_text()).dump());
    return true;
  }
  Caller judged = caller;
  judged.local = backend_->is_local(caller.url);
  Invoke call{message->command, std::move(message->body), Responder(std::move(reply), page), std::move(judged)};
  dispatch(std::move(call), message->command);
  return true;
}

void App::on_view_closed(std::string_view label) {
  if (const auto it = pages_.find(label); it != pages_.end()) {
    it->second->close();
    pages_.erase(it);
  }
}

void App::dispatch(Invoke call, std::string_view name) {
  const Responder responder = call.responder;
  try {
    const Admission admission = admit(name, call.caller, context_.capabilities, extensions_, commands_);
    switch (admission.outcome) {
      case Admission::admit_extension:
        call.command = std::string(admission.command);
        extensions_[admission.extension]->handle(std::move(call));
        return;
      case Admission::admit_application: commands_[admission.application_command].run(std::move(call)); return;
      default: responder.reject(admission.refusal(name));
    }
  } catch (...) {
    reject_caught(responder, name);
  }
}

void App::on_ready() {
  // The windows the configuration declares come first, in order; the set-up hook may rely on them.
  for (const auto& window : context_.config.app.windows) {
    try {
      create_window(window);
    } catch (const std::exception& e) {
      fatal_stop("Failed to open the window " + window.label, e.what());
    }
  }
  if (setup_) {
    try {
      setup_(*this);
    } catch (const std::exception& e) {
      fatal_stop("Failed to setup app", std::string("error encountered during setup hook: ") + e.what());
    }
  }
  if (callback_) callback_(*this, RunEvent::Ready);
}

void App::on_document(std::string_view label) {
  for (const auto& ext : extensions_) ext->on_document(label);
}

}  // namespace norva
