#pragma once
// Who on a page asked for something of the desktop, and whether the user meant it.
//
// The engine does not say which frame of the page made a navigation, and its own "user gesture"
// crosses frames: a click on the site's button lets a frame of another origin, told by
// postMessage or by its blur handler, navigate "with a gesture" too. So a request is placed only
// where our web-process extension can say who made it: a link the user clicked, which it reports
// (frame, address, activation) before the engine acts on it; or the main document of a page that
// has never had a frame. Anything else is nobody's: asked about, never served by a remembered
// answer. Activation is the frame's own (as the engine keeps it, read where page scripts cannot
// change it), transient, and spent by one launch.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "norva/guard/questions.hpp"

namespace norva::guard {

// Which document asked. When the request cannot be placed, `frame_origin` is empty.
struct Requester {
  std::string frame_origin;  // the asking frame's origin; empty when opaque (sandboxed) or unknown
  std::string top_origin;    // the page's main document's
  bool maybe_frame = false;  // not placed, and a frame is on the page that may have asked
};

// One activation of the user's, as the extension numbers them: unique across the app's web
// processes, 0 for none.
using Activation = std::uint64_t;

// The activations a launch used up, whatever road it took (an address in a frame, a page call):
// one activation, one launch. Shared by every window and thread of the app.
class Activations {
 public:
  // Whether `activation` was live and unspent; it is spent now.
  bool spend(Activation activation);
  [[nodiscard]] bool unspent(Activation activation) const;

 private:
  mutable std::mutex mutex_;
  std::set<Activation> spent_;
};

// The page's main document, as the extension reports it when asked about a request.
struct PageState {
  std::string origin;         // as the engine has it: an empty pop-up's is its opener frame's; empty when opaque
  bool frames = false;        // a frame element is or was on the page
  Activation activation = 0;  // the user's live activation of the main document; 0 when none
};

// The user clicked a link (or pressed Enter on it) in a frame; reported before the engine acts.
struct LinkClick {
  std::string origin;   // the frame's; empty when opaque
  std::string address;  // the link's address as the engine resolves it
  Activation activation = 0;
  Clock::time_point at;
};

struct Placed {
  Requester requester;
  Activation activation = 0;  // the asking frame's own, unspent; 0 when none
};

// What the extension told about one document (the window's main one): reset when it goes.
class Attribution {
 public:
  explicit Attribution(Activations& spent) : spent_(spent) {}

  // A navigation that follows a link click comes at once: an older click places nothing.
  static constexpr auto click_lifetime = std::chrono::seconds(1);

  void new_document() {
    click_.reset();
    frames_ = false;
    opening_ = 0;
  }
  // A subframe reported a document: the page has frames, whatever they say later.
  void frame_seen() { frames_ = true; }
  void link_clicked(LinkClick click) { click_ = std::move(click); }
  // The origin of the frame whose link to `address` the user clicked just now, if any; the
  // click stays for the request it leads to.
  [[nodiscard]] std::optional<std::string> clicked(std::string_view address, Clock::time_point now) const {
    if (click_ && click_->address == address && now - click_->at < click_lifetime) return click_->origin;
    return std::nullopt;
  }
  // A pop-up the user's input opened: its first, empty document may use that input once, as the
  // page's own act (window.open of a mail address), though the engine counts it spent.
  void opened_by_user() { opening_ = opening_activation; }

  // Places a request for `address`. `engine_gesture`: the engine's judgement that a user's action
  // led to it. A link click places at most one request.
  [[nodiscard]] Placed place(std::string_view address, bool engine_gesture, const PageState& page,
                             Clock::time_point now);
  // A launch used `activation` (as placed) up: it opens nothing more. False when it was spent
  // meanwhile, by a launch on another road.
  bool spend(Activation activation);

 private:
  [[nodiscard]] Activation unspent(Activation a) const { return spent_.unspent(a) ? a : 0; }

  static constexpr Activation opening_activation = ~Activation{0};  // never one of the extension's

  Activations& spent_;
  std::optional<LinkClick> click_;
  bool frames_ = false;
  Activation opening_ = 0;  // the input that opened this pop-up, until used
};

// An origin as a question names it: the scheme unless it is https, the host, the port unless it
// is the scheme's default; a very long host cut at its start (its end says whose it is); isolated
// from the text around it, so that right-to-left characters cannot reorder the sentence. Hosts
// come from the engine already in punycode, never shown decoded. Not an origin: as it is, isolated.
std::string shown_origin(std::string_view origin);

}  // namespace norva::guard
