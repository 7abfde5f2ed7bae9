#pragma once
// Extensions: named groups of page commands, each with its own page script and set-up step.
#include <span>
#include <string_view>

#include "norva/core/page_call.hpp"
#include "norva/core/json.hpp"

namespace norva {

class App;

// What an extension states about its commands, once. The shell routes "plugin:<name>|<command>"
// by it, and the extension's permission manifest is derived from it (permissions.hpp).
struct CommandList {
  std::string_view name;  // as pages call it: "window" in "plugin:window|title"
  std::string_view key;   // its permission manifest's key: "core:window", "shell"
  std::span<const std::string_view> commands;
  // The extension's permission set "default": permission names ("allow-title"), in their order.
  std::span<const std::string_view> defaults;

  [[nodiscard]] bool has(std::string_view command) const;
};

class Extension {
 public:
  virtual ~Extension() = default;
  // The same list for the extension's whole life.
  [[nodiscard]] virtual const CommandList& commands() const = 0;
  [[nodiscard]] std::string_view name() const { return commands().name; }
  // Called once per web view, before its first document: injected into every shell web view,
  // wrapped by the shell in a self-invoking function.
  [[nodiscard]] virtual std::string_view page_script() const { return {}; }
  // Called once, while the app is built, before its event loop runs. `settings` is the
  // extension's entry in the configuration, or null. Throws Error.
  virtual void setup(App& /*app*/, const Json* /*settings*/) {}
  // Called on the main thread for each admitted call of one of its commands, with
  // `call.command` the command alone; must answer through call.responder, now or later.
  virtual void handle(Invoke call) = 0;
  // Called when a web view has started a new top-level document: what the old one registered
  // is gone.
  virtual void on_document(std::string_view /*webview_label*/) {}
};

}  // namespace norva
