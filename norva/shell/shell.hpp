#pragma once
// The shell extension: opens web, mail and phone addresses with the user's default handlers,
// within its open scope. Its process commands exist by name only.
#include <memory>
#include <optional>
#include <string>

#include "norva/core/app.hpp"
#include "norva/core/extension.hpp"
#include "norva/core/page_call.hpp"
#include "norva/shell/open_scope.hpp"
#include "norva/shell/api_script.hpp"         // api_script: adds `shell` to the global page API
#include "norva/shell/link_click_script.hpp"  // link_click_script

namespace norva::shell {

// Hands a target to the OS. The one seam tests may replace: everything before the launch is real.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Opens `target` with its default handler, or with `program` (an executable name) when given,
  // passing the target as its one argument. Throws Error carrying the system's text.
  virtual void open(const std::string& target, const std::optional<std::string>& program) = 0;
  // Whether a page's launch goes now: handing an address to another application needs the user's
  // own activation of the calling document, one launch per activation. When not, the launcher may
  // ask the user (and launch on their answer); the page is answered as if it went. The app's own
  // packaged pages, and back ends that cannot tell activation, launch at once.
  virtual bool admit(const Caller& caller, const std::string& target, const std::optional<std::string>& program) {
    (void)caller, (void)target, (void)program;
    return true;
  }
};

// The platform's launcher; defined by the back end.
std::shared_ptr<Launcher> system_launcher();

// The extension's commands and default permission set ("allow-open").
const CommandList& command_list();

class Shell final : public Extension {
 public:
  explicit Shell(std::shared_ptr<Launcher> launcher = system_launcher());

  const CommandList& commands() const override { return command_list(); }
  std::string_view page_script() const override { return link_click_script; }
  // Settings: {"open": "<pattern>"} replaces the default open scope.
  void setup(App& app, const Json* settings) override;
  void handle(Invoke call) override;

  // The open operation shared with the application's commands: scope test, then launch.
  // Throws Error with the scope's refusal, or with the launcher's text.
  void open(const std::string& target, const Caller& caller,
            const std::optional<std::string>& program = std::nullopt) const;
  const OpenScope& scope() const { return scope_; }

 private:
  void launch(const std::string& target, const Caller& caller, const std::optional<std::string>& program) const;

  std::shared_ptr<Launcher> launcher_;
  OpenScope scope_;
};

}  // namespace norva::shell
