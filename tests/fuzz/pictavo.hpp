#pragma once
// The application as pictavo::run composes it (the shell extension, the command table, the real
// context with its capability set), on the null back end, with only the launch recorded.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norva/core/app.hpp"
#include "norva/shell/shell.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/unit/null_backend.hpp"

namespace norva::fuzz {

using Launch = std::pair<std::string, std::optional<std::string>>;  // target, program

class RecordingLauncher final : public shell::Launcher {
 public:
  void open(const std::string& target, const std::optional<std::string>& program) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(target, program);
  }
  // The launches since the last call.
  std::vector<Launch> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(opened_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<Launch> opened_;
};

struct PictavoApp {
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  shell::Shell* shell = nullptr;  // owned by the app
  test::NullBackend* backend = nullptr;  // owned by the app
  std::unique_ptr<App> app;
  std::string key;  // the run's invoke key, as the bridge script holds it

  // Sends one message as the page-side bridge would and waits for the answer; nothing when the
  // shell dropped the message (then it must never answer it).
  std::optional<Answer> send(const Caller& caller, const std::string& header, std::optional<Bytes> bytes = {});
  // Forgets what one web view left behind (listeners, its call count), as a new document would.
  void reset_view(std::string_view label);
};

// Built on first use, once per process.
PictavoApp& pictavo_app();

// A packaged page of the main window: the one caller admitted to the default command sets.
Caller local_caller(std::string webview = "main");

// A page-side bridge message; `args_json` is inserted as it is (it must be one JSON value).
std::string header(std::string_view command, std::string_view key, std::optional<std::string_view> args_json);

// A text as the shell receives it after the page's JSON: invalid UTF-8 replaced.
std::string as_sent(std::string_view text);

}  // namespace norva::fuzz
