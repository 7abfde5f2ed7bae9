#pragma once
// The application as desktop/main.cpp composes it (the shell extension, the command table, the real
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
#include "tests/support/null_backend.hpp"
#include "tests/support/recording.hpp"

namespace norva::fuzz {

using test::Answer;
using test::Answers;
using test::Launch;
using test::RecordingLauncher;

// Every call is answered: its answer, or a violation when none comes.
inline Answer first_answer(const Answers& answers) {
  const auto got = answers.wait_for(1);
  if (got.empty()) violated("a page call was never answered");
  return got.front();
}

struct PictavoApp {
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  shell::Shell* shell = nullptr;         // owned by the app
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
