#pragma once
// The application as the shell sees it: a builder that records the application's parts in order,
// and the built application that owns the context, the windows' back end and every page call.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/config.hpp"
#include "norva/core/ipc.hpp"

namespace norva {

class App;

// An extension brings a page script, its commands and a set-up step run while the app is built.
class Extension {
 public:
  virtual ~Extension() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  // Injected into every shell web view, wrapped by the shell in a self-invoking function.
  [[nodiscard]] virtual std::string_view page_script() const { return {}; }
  [[nodiscard]] virtual bool knows(std::string_view command) const = 0;
  // `settings` is the extension's entry in the configuration, or null. Throws Error.
  virtual void setup(App& /*app*/, const Json* /*settings*/) {}
  // Called only for commands it knows; must answer through call.responder.
  virtual void handle(Invoke call) = 0;
  // A web view has started a new top-level document: what the old one registered is gone.
  virtual void on_document(std::string_view /*label*/) {}
};

enum class RunEvent { Ready, ExitRequested, Exit };

// What the shell's window queries report; sizes and positions in physical pixels.
struct WindowInfo {
  std::string label;
  std::string title;
  Size inner_size, outer_size;
  Size inner_position, outer_position;  // x in width, y in height
  double scale_factor = 1.0;
  std::string theme = "light";
  bool maximized = false, minimized = false, fullscreen = false, focused = false, visible = false;
  bool decorated = true, resizable = true, maximizable = true, minimizable = true, closable = true;
  bool enabled = true, always_on_top = false;
};

using SetupHook = std::function<void(App&)>;  // throws Error
using EventCallback = std::function<void(App&, RunEvent)>;

// The platform side: windows, web views and the event loop.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual void create_window(const WindowConfig& config) = 0;  // throws Error
  // Whether a document at this URL was served by the shell's own local scheme.
  [[nodiscard]] virtual bool is_local(std::string_view url) const = 0;
  [[nodiscard]] virtual std::vector<std::string> window_labels() const = 0;
  [[nodiscard]] virtual std::optional<WindowInfo> window_info(std::string_view label) const = 0;
  virtual void toggle_maximize(std::string_view label) = 0;
  // Runs a script in the web view's current top-level document; main thread only.
  virtual void evaluate(std::string_view label, const std::string& script) = 0;
  // Runs the event loop: raises ready once, returns when the last window is gone.
  virtual void run() = 0;
};

// Defined by the back end. Throws Error when the event loop cannot be created.
std::unique_ptr<Backend> make_backend(App& app);

class Builder {
 public:
  Builder() = default;  // the shell's defaults: no extension, no commands, a hook that does nothing
  Builder& plugin(std::unique_ptr<Extension> extension);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  // Creates the event loop and runs every extension's set-up step. Throws Error.
  std::unique_ptr<App> build(Context context);  // consumes what the builder recorded

 private:
  std::vector<std::unique_ptr<Extension>> extensions_;
  CommandHandler commands_;
  SetupHook setup_;
};

class App {
 public:
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // Runs the event loop; ends the process with exit code 0 after the last window is gone.
  [[noreturn]] void run(EventCallback callback);

  void create_window(const WindowConfig& config);  // throws Error (label in use, web view failure)
  [[nodiscard]] std::vector<std::string> window_labels() const { return backend_->window_labels(); }
  [[nodiscard]] std::optional<WindowInfo> window_info(std::string_view label) const {
    return backend_->window_info(label);
  }
  void toggle_maximize(std::string_view label) { backend_->toggle_maximize(label); }
  void evaluate(std::string_view label, const std::string& script) { backend_->evaluate(label, script); }
  [[nodiscard]] const Context& context() const { return context_; }

  // --- for back ends ---
  // The shell's scripts for every web view, in injection order. `transport` is the back end's
  // JS expression for the message channel (see bridge::script).
  [[nodiscard]] std::vector<std::string> page_scripts(std::string_view transport) const;
  // One message from a page. Returns false when the message is dropped unanswered (bad key,
  // malformed); otherwise `reply` is called exactly once, possibly from another thread.
  // `caller.local` is ignored: the shell decides it from the URL.
  bool receive(const Caller& caller, std::string_view header, std::optional<Bytes> bytes,
               Responder::Sink reply);
  // Called by the back end once its loop runs: declared windows, then the set-up hook.
  void on_ready();
  void on_exit_requested();
  void on_document(std::string_view label);
  // The web view has gone: its calls not yet started are dropped, unanswered ones cancelled.
  void on_view_closed(std::string_view label);
  // The user launched the app again and this process took the launch: another window like
  // the first one the app opened, so that each launch shows a window of its own.
  void on_another_launch();

 private:
  friend class Builder;
  App(Context context, std::vector<std::unique_ptr<Extension>> extensions, CommandHandler commands,
      SetupHook setup);
  void dispatch(Invoke call, std::string_view name);

  Context context_;
  std::vector<std::unique_ptr<Extension>> extensions_;
  CommandHandler commands_;
  SetupHook setup_;
  EventCallback callback_;
  std::string invoke_key_;
  std::map<std::string, std::shared_ptr<PageCalls>, std::less<>> pages_;  // by web view label
  std::optional<WindowConfig> first_window_;
  unsigned launches_ = 1;
  std::unique_ptr<Backend> backend_;
};

}  // namespace norva
