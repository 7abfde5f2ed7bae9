#pragma once
// The application as the shell sees it: a builder that records the application's parts in order,
// and the built application that owns the context, the windows' back end and every page call.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/backend.hpp"
#include "norva/core/config.hpp"
#include "norva/core/extension.hpp"
#include "norva/core/app_command.hpp"

namespace norva {

class App;

enum class RunEvent { Ready, ExitRequested, Exit };

using SetupHook = std::function<void(App&)>;  // throws Error
using EventCallback = std::function<void(App&, RunEvent)>;

// Runs the command of `commands` that `call` names when its sender may call it; otherwise answers
// the call with the refusal ("Command … not found", "Command … not allowed by ACL").
void run_command(std::span<const AppCommand> commands, Invoke call);

class Builder {
 public:
  Builder() = default;  // the shell's defaults: no extension, no commands, a hook that does nothing
  Builder& plugin(std::unique_ptr<Extension> extension);
  Builder& command(AppCommand command);
  Builder& setup(SetupHook hook);
  // Creates the event loop and runs every extension's set-up step. Throws Error.
  std::unique_ptr<App> build(Context context);  // consumes what the builder recorded

 private:
  std::vector<std::unique_ptr<Extension>> extensions_;
  std::vector<AppCommand> commands_;
  SetupHook setup_;
};

// Only its back end reaches the app as a BackendHost.
class App final : private BackendHost {
 public:
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Runs the event loop; ends the process with exit code 0 after the last window is gone.
  [[noreturn]] void run(EventCallback callback);

  void create_window(const WindowConfig& config);  // throws Error (label in use, web view failure)
  // The open windows, in the order they opened.
  [[nodiscard]] const std::vector<std::string>& window_labels() const { return windows_; }
  [[nodiscard]] std::optional<WindowInfo> window_info(std::string_view label) const {
    return backend_->window_info(label);
  }
  void toggle_maximize(std::string_view label) { backend_->toggle_maximize(label); }
  void evaluate(std::string_view label, const std::string& script) { backend_->evaluate(label, script); }
  [[nodiscard]] const Context& context() const override { return context_; }

 private:
  friend class Builder;
  App(Context context, std::vector<std::unique_ptr<Extension>> extensions, std::vector<AppCommand> commands,
      SetupHook setup);

  // BackendHost
  [[nodiscard]] std::vector<std::string> page_scripts(std::string_view transport) const override;
  void on_ready() override;
  bool receive(const Caller& caller, std::string_view header, std::optional<Bytes> bytes,
               Responder::Sink reply) override;
  void on_document(std::string_view webview_label) override;
  void on_view_closed(std::string_view webview_label) override;
  void on_window_closed(std::string_view label) override;
  void on_another_launch() override;

  // Admits the call, then hands it to its extension or the command table; answers refusals.
  void dispatch(Invoke call, std::string_view name);

  Context context_;
  std::vector<std::unique_ptr<Extension>> extensions_;
  std::vector<AppCommand> commands_;
  SetupHook setup_;
  EventCallback callback_;
  std::string invoke_key_;
  std::map<std::string, std::shared_ptr<PageCalls>, std::less<>> pages_;  // by web view label
  std::vector<std::string> windows_;  // labels of the open windows, in the order they opened
  std::optional<WindowConfig> first_window_;
  unsigned launches_ = 1;
  std::unique_ptr<Backend> backend_;
};

}  // namespace norva
