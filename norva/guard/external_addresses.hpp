#pragma once
// Addresses the engine cannot show (mail, phone, other applications' schemes), asked for by a
// page: whether they go to the desktop's handler at once, only after the user says so, or never.
#include <optional>
#include <string>
#include <string_view>

#include "norva/guard/site.hpp"

namespace norva::guard {

// Which document asked. The engine does not always say which frame of the page navigated; when
// it cannot, `frame_origin` is empty and the request is nobody's in particular.
struct Requester {
  std::string frame_origin;  // the asking frame's origin; empty when opaque (sandboxed) or unknown
  std::string top_origin;    // the page's main document's
  std::string frame_host;    // what a question names: the frame's host, else the main document's
};

struct ExternalRequest {
  std::string_view scheme;  // lower-cased
  Requester requester;
  bool has_handler = false;  // the desktop has a default application for the scheme itself
  // The user's click or key led to it, in the asking frame itself: a click elsewhere on the page
  // gives a frame no right to launch.
  bool gesture = false;
  std::optional<bool> remembered;  // the user's answer for the frame's origin, when it has one
  bool spent = false;              // this document was told no too often to be asked again
};

enum class ExternalVerdict {
  launch,      // hand it to the scheme's own handler now
  ask,         // ask in the window's prompt bar, naming `requester.frame_host`
  no_handler,  // refuse, and tell the user nothing here can open it
  refuse,      // refuse quietly
};

struct ExternalDecision {
  ExternalVerdict verdict;
  bool offer_always = false;  // with ask: "Always allow" may be kept, for `requester.frame_origin`
};

ExternalDecision decide_external(const ExternalRequest& request, const ProductSite& site);

// Schemes whose addresses name files, shares or places rather than a message for an application:
// handed over, they would open (and mount) whatever a page chose. Never launched for a page.
bool names_files_or_places(std::string_view scheme);

}  // namespace norva::guard
