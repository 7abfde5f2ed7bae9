#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "norva/core/json.hpp"

namespace norva {

using Bytes = std::vector<std::uint8_t>;

// What a page sent as `args`: a JSON value, or a raw byte buffer (ArrayBuffer / typed array).
using InvokeBody = std::variant<Json, Bytes>;

// The answer channel of one page call. Copies share one state: the first answer wins,
// later ones are ignored, and a call whose last copy dies unanswered is rejected so
// that no page promise is left hanging by a handler that forgot to answer.
class Responder {
 public:
  // Receives (ok, JSON text). Called exactly once, on whatever thread answered.
  using Sink = std::function<void(bool ok, std::string json)>;

  explicit Responder(Sink sink);
  void resolve(const Json& value) const;
  void reject(const Json& value) const;
  [[nodiscard]] bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Who is calling: what the host knows about the calling document, never what it claims.
struct Caller {
  std::string window_label;
  std::string webview_label;
  std::string url;  // the document's URL as the engine reports it
};

struct Invoke {
  std::string command;  // application command name, or the command piece of a plugin call
  InvokeBody body;
  Responder responder;
  Caller caller;
};

// The application's command table: takes the call (and answers it later) or returns false.
using CommandHandler = std::function<bool(Invoke& call)>;

}  // namespace norva
