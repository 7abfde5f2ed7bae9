#pragma once
// Stand-ins for what would leave the machine: the user's default handlers (a launcher that records
// instead of opening), and a page waiting for answers.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "norva/core/error.hpp"
#include "norva/core/page_call.hpp"
#include "norva/shell/shell.hpp"

namespace norva::test {

using Launch = std::pair<std::string, std::optional<std::string>>;  // target, program

// Records each launch; after fail_with, each launch throws that text instead, as a system
// without a handler would.
class RecordingLauncher final : public shell::Launcher {
 public:
  void open(const std::string& target, const std::optional<std::string>& program) override {
    std::lock_guard lock(mutex_);
    if (failure_) throw Error(*failure_);
    opened_.emplace_back(target, program);
  }
  void fail_with(std::string text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }
  [[nodiscard]] std::vector<Launch> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  // The launches since the last call.
  std::vector<Launch> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(opened_, {});
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::vector<Launch> opened_;
};

struct Answer {
  bool ok;
  std::string json;  // as the page receives it
  [[nodiscard]] Json value() const { return Json::parse(json); }
  friend bool operator==(const Answer&, const Answer&) = default;
};

// Collects the answers of page calls, from any thread. The state is shared with the sinks, so an
// answer that comes late (or twice) never touches a collector that is gone.
class Answers {
 public:
  Responder::Sink sink() const {
    return [state = state_](bool ok, std::string json) {
      std::lock_guard lock(state->mutex);
      state->got.push_back({ok, std::move(json)});
      state->changed.notify_all();
    };
  }
  [[nodiscard]] Responder responder() const { return Responder(sink()); }
  // Waits until `n` answers have come, far longer than any call here takes; returns all so far,
  // which are fewer than `n` only when the wait ran out.
  [[nodiscard]] std::vector<Answer> wait_for(std::size_t n) const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state_->got.size() >= n; });
    return state_->got;
  }
  [[nodiscard]] std::size_t count() const {
    std::lock_guard lock(state_->mutex);
    return state_->got.size();
  }
  void clear() {
    std::lock_guard lock(state_->mutex);
    state_->got.clear();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Answer> got;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace norva::test
