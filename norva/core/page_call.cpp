/*
 * Bounds a page's unanswered calls and delivers one answer for each. The constructor counts
 * nothing, so `enter` must have succeeded before a Responder is given that page; its state calls
 * `leave` once, with the first answer, even one from the destructor.
 */
#include "norva/core/page_call.hpp"

#include <atomic>
#include <exception>

#include "norva/core/error.hpp"

namespace norva {

bool PageCalls::enter() {
  std::size_t now = in_flight_.load();
  // A failed exchange reloads `now`, so the limit is checked again: of two threads that both read
  // 1023, one takes the last place and the other then sees 1024 and is refused.
  do {
    if (now >= max_in_flight) return false;
  } while (!in_flight_.compare_exchange_weak(now, now + 1));
  return true;
}

void PageCalls::leave() { in_flight_.fetch_sub(1); }

std::string too_many_calls_text() {
  return "too many calls in flight: a page may wait for at most " + std::to_string(PageCalls::max_in_flight) +
         " answers at once";
}

std::string cancelled_text(std::string_view command) {
  return "Command " + std::string(command) + " was cancelled: its window has closed";
}

struct Responder::State {
  Sink sink;
  std::shared_ptr<PageCalls> page;
  std::atomic<bool> answered{false};

  void answer(bool ok, std::string json) {
    if (answered.exchange(true)) return;
    sink(ok, std::move(json));
    // The place is given back only after the answer is delivered.
    if (page) page->leave();
  }
  ~State() {
    if (!answered.load()) answer(false, Json("command ended without an answer").dump());
  }
};

Responder::Responder(Sink sink, std::shared_ptr<PageCalls> page) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
  state_->page = std::move(page);
}

void Responder::resolve(const Json& value) const {
  if (!state_) return;
  state_->answer(true, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Responder::reject(const Json& value) const {
  if (!state_) return;
  state_->answer(false, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

bool Responder::answered() const { return !state_ || state_->answered.load(); }

bool Responder::page_closed() const { return state_ && state_->page && state_->page->closed(); }

void reject_caught(const Responder& responder, std::string_view command) {
  try {
    // The bare `throw` needs an exception being handled; outside a catch block it ends the process
    // through std::terminate.
    throw;
  } catch (const Error& e) {
    responder.reject(e.text());
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject("Command " + std::string(command) + " failed");
  }
}

}  // namespace norva
