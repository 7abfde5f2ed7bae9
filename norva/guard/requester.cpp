/*
 * Ties a request to the document that made it and to one use of the user's input. Placing uses up
 * a matching click but only reads the activation. The launch then passes that activation to spend,
 * which settles who gets it.
 */
#include "norva/guard/requester.hpp"

#include "norva/core/url.hpp"

namespace norva::guard {
namespace {

constexpr std::string_view isolate_start = "\u2068";  // FIRST STRONG ISOLATE
constexpr std::string_view isolate_end = "\u2069";    // POP DIRECTIONAL ISOLATE
constexpr std::size_t longest_host = 60;

}  // namespace

bool Activations::spend(Activation activation) {
  const std::lock_guard lock(mutex_);
  // Test and mark share one lock and one insert, so two threads cannot both win the same
  // activation.
  return activation && spent_.insert(activation).second;
}

bool Activations::unspent(Activation activation) const {
  const std::lock_guard lock(mutex_);
  return activation && !spent_.contains(activation);
}

bool Attribution::spend(Activation activation) {
  // Every pop-up uses the same opening value, so it stays out of the shared set, where one use
  // would end it for all.
  if (activation != opening_activation) return spent_.spend(activation);
  const bool live = opening_ != 0;
  opening_ = 0;
  return live;
}

Placed Attribution::place(std::string_view address, bool engine_gesture, const PageState& page, Clock::time_point now) {
  Placed placed;
  placed.requester.top_origin = page.origin;
  // Tested before the frame check, since a reported click names its frame even on a page with
  // frames.
  if (click_ && engine_gesture && click_->address == address && now - click_->at < click_lifetime) {
    const LinkClick click = std::move(*click_);
    click_.reset();
    placed.requester.frame_origin = click.origin;
    placed.activation = unspent(click.activation);
    return placed;
  }
  if (frames_ || page.frames) {
    placed.requester.maybe_frame = true;  // any frame may have made it: nobody's
    return placed;
  }
  placed.requester.frame_origin = page.origin;
  const Activation own = unspent(page.activation);
  // The page's own activation goes first, which keeps the opening one for later.
  placed.activation = !engine_gesture ? 0 : own ? own : opening_;
  return placed;
}

std::string shown_origin(std::string_view origin) {
  const auto url = Url::parse(origin);
  std::string out(isolate_start);
  if (!url || url->host.empty()) {
    out += origin;
  } else {
    if (url->scheme != "https") out += url->scheme + "://";
    // A 70-byte host loses its first 10 bytes.
    if (url->host.size() > longest_host) out += "\u2026" + url->host.substr(url->host.size() - longest_host);
    else out += url->host;
    if (url->port) out += ":" + std::to_string(*url->port);
  }
  out += isolate_end;
  return out;
}

}  // namespace norva::guard
