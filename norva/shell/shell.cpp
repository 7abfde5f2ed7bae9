#include "norva/shell/shell.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "norva/core/args.hpp"
#include "norva/core/error.hpp"
#include "norva/core/task_pool.hpp"

namespace norva::shell {
namespace {

constexpr std::string_view commands[] = {"execute", "kill", "open", "spawn", "stdin_write"};
constexpr std::string_view defaults[] = {"allow-open"};
constexpr CommandList list{"shell", "shell", commands, defaults};

// Programs `with` may name (looked up lower-cased), and the executable each one runs.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> programs = {{
    {"firefox", "firefox"},
    {"google chrome", "google-chrome"},
    {"chromium", "chromium"},
    {"safari", "safari"},
    {"open", "open"},
    {"start", "start"},
    {"xdg-open", "xdg-open"},
    {"gio", "gio"},
    {"gnome-open", "gnome-open"},
    {"kde-open", "kde-open"},
    {"wslview", "wslview"},
}};

std::optional<std::string> program_for(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  std::string lowered = *name;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, executable] : programs)
    if (known == lowered) return std::string(executable);
  throw args::invalid("open", "with", "unknown program " + *name);
}

}  // namespace

Shell::Shell(std::shared_ptr<Launcher> launcher) : launcher_(std::move(launcher)) {}

const CommandList& command_list() { return list; }

void Shell::setup(App&, const Json* settings) {
  if (!settings || settings->is_null()) return;  // the default scope stays
  const auto open = settings->find("open");
  if (open == settings->end()) return;
  if (!open->is_string()) throw Error("shell settings: `open` must be a regular expression");
  scope_ = OpenScope(open->get<std::string>());
}

void Shell::open(const std::string& target, const Caller& caller, const std::optional<std::string>& program) const {
  scope_.require(target);
  launch(target, caller, program);
}

void Shell::launch(const std::string& target, const Caller& caller, const std::optional<std::string>& program) const {
  // Every OS takes NUL-terminated strings: a NUL would open less than what the scope passed.
  if (target.find('\0') != std::string::npos) throw Error("the address contains a NUL character");
  if (launcher_->admit(caller, target, program)) launcher_->open(target, program);
}

void Shell::handle(Invoke call) {
  if (call.command != "open") {
    call.responder.reject("plugin:shell|" + call.command + " is not supported in this build");
    return;
  }
  spawn_call(std::move(call), [this](const Invoke& c) {
    const auto path = args::required_string(c, "open", "path");
    const auto program = program_for(args::optional_string(c, "open", "with"));
    scope_.require(path);
    try {
      launch(path, c.caller, program);
    } catch (const Error& e) {
      return c.responder.reject("Scoped shell IO error: " + e.text());
    }
    c.responder.resolve(nullptr);
  });
}

}  // namespace norva::shell
