#pragma once
// A page call as the shell receives it: what it carries, who made it, and how it is answered.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "norva/core/bytes.hpp"
#include "norva/core/json.hpp"

namespace norva {

// What a page sent as `args`: a JSON value, or a raw byte buffer (ArrayBuffer / typed array).
using InvokeBody = std::variant<Json, Bytes>;

// The unanswered calls of one web view. Shared by their responders, so it outlives the view.
class PageCalls {
 public:
  // Enough for any real page's bursts; a bound so that a page cannot queue unbounded work.
  static constexpr std::size_t max_in_flight = 1024;

  // Counts one more unanswered call; false when the page already has max_in_flight.
  [[nodiscard]] bool enter();
  void leave();
  // The view is gone: calls not yet started are dropped.
  void close() { closed_.store(true); }
  [[nodiscard]] bool closed() const { return closed_.load(); }

 private:
  std::atomic<std::size_t> in_flight_{0};
  std::atomic<bool> closed_{false};
};

// The texts a page gets when a call is refused or dropped before any command sees it.
std::string too_many_calls_text();
std::string cancelled_text(std::string_view command);

// The answer channel of one page call. Copies share one state: the first answer wins,
// later ones are ignored, and a call whose last copy dies unanswered is rejected so
// that no page promise is left hanging by a handler that forgot to answer.
class Responder {
 public:
  // Receives (ok, JSON text). Called exactly once, on whatever thread answered.
  using Sink = std::function<void(bool ok, std::string json)>;

  // `page`, when given, counts this call until it is answered.
  explicit Responder(Sink sink, std::shared_ptr<PageCalls> page = nullptr);
  void resolve(const Json& value) const;
  void reject(const Json& value) const;
  [[nodiscard]] bool answered() const;
  // Whether the calling view has gone, so that nobody is left to read the answer.
  [[nodiscard]] bool page_closed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Called in a catch block: answers the call with the refusal the caught exception makes: an
// Error's text, another exception's what(), or else that `command` failed.
void reject_caught(const Responder& responder, std::string_view command);

// Who is calling: what the host knows about the calling document, never what it claims.
struct Caller {
  std::string window_label;
  std::string webview_label;
  std::string url;     // the document's URL as the engine reports it
  bool local = false;  // served by the shell's own local scheme (the shell decides, not the back end's caller)
  // The user's live activation of the document as the back end numbers it (0: none), or nothing
  // when the back end cannot tell.
  std::optional<std::uint64_t> activation = std::nullopt;
};

struct Invoke {
  std::string command;  // application command name, or the command piece of a plugin call
  InvokeBody body;
  Responder responder;
  Caller caller;
};

}  // namespace norva
