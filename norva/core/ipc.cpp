#include "norva/core/ipc.hpp"

#include <atomic>

namespace norva {

struct Responder::State {
  Sink sink;
  std::atomic<bool> answered{false};

  void answer(bool ok, std::string json) {
    if (!answered.exchange(true)) sink(ok, std::move(json));
  }
  ~State() {
    if (!answered.load()) sink(false, Json("command ended without an answer").dump());
  }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Responder::resolve(const Json& value) const {
  if (!state_) return;
  state_->answer(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Responder::reject(const Json& value) const {
  if (!state_) return;
  state_->answer(false, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool Responder::answered() const { return !state_ || state_->answered.load(); }

}  // namespace norva
