#include "tests/fuzz/pictavo.hpp"

#include <exception>

#include "desktop/config.hpp"
#include "desktop/commands.hpp"
#include "desktop/setup_hook.hpp"
#include "norva/core/os.hpp"

namespace norva::shell {
// pictavo::run asks for the system launcher; nothing a fuzz target does may reach it.
std::shared_ptr<Launcher> system_launcher() { fuzz::violated("the system launcher was asked for"); }
}  // namespace norva::shell

namespace norva::fuzz {
namespace {

std::unique_ptr<PictavoApp> build() {
  auto p = std::make_unique<PictavoApp>();
  // As pictavo::run does it: the context on a roomy stack, then the builder in its fixed order.
  std::optional<Context> context;
  try {
    os::run_on_thread("fuzz-context", 8u << 20, [&context] {
      try {
        context.emplace(pictavo::build_context());
      } catch (const std::exception& e) {
        violated("the application context does not build", e.what());
      }
    });
  } catch (const Error& e) {
    violated("no thread for the application context", e.text());
  }
  auto shell = std::make_unique<shell::Shell>(p->launcher);
  p->shell = shell.get();
  const shell::Shell& opener = *shell;
  p->app = Builder()
               .plugin(std::move(shell))
               .command(pictavo::open_external_command(opener))
               .setup(pictavo::open_main_window)
               .build(std::move(*context));
  p->backend = &test::NullBackend::last();
  p->key = test::invoke_key(p->backend->host());
  p->backend->host().on_ready();  // the set-up hook opens the main window
  return p;
}

}  // namespace

PictavoApp& pictavo_app() {
  static const std::unique_ptr<PictavoApp> app = build();
  return *app;
}

std::optional<Answer> PictavoApp::send(const Caller& caller, const std::string& header, std::optional<Bytes> bytes) {
  Answers answers;
  if (!backend->host().receive(caller, header, std::move(bytes), answers.sink())) {
    check(answers.count() == 0, "a dropped message was answered", header);
    return std::nullopt;
  }
  return first_answer(answers);
}

void PictavoApp::reset_view(std::string_view label) {
  backend->host().on_document(label);
  backend->host().on_view_closed(label);
}

Caller local_caller(std::string webview) { return Caller{"main", std::move(webview), "norva://localhost/index.html"}; }

std::string header(std::string_view command, std::string_view key, std::optional<std::string_view> args_json) {
  std::string h = "{\"cmd\":" + dump(Json(std::string(command))) + ",\"key\":" + dump(Json(std::string(key)));
  if (args_json) h.append(",\"args\":").append(*args_json);
  return h + "}";
}

std::string as_sent(std::string_view text) { return Json::parse(dump(Json(std::string(text)))).get<std::string>(); }

}  // namespace norva::fuzz
