#pragma once
// Addresses the engine cannot show (mail, phone, other applications' schemes), asked for by a
// page: whether they go to the desktop's handler at once, only after the user says so, or never.
#include <optional>
#include <string>
#include <string_view>

#include "norva/guard/requester.hpp"
#include "norva/guard/site.hpp"

namespace norva::guard {

struct ExternalRequest {
  std::string_view scheme;  // lower-cased
  Requester requester;
  bool has_handler = false;   // the desktop has a default application for the scheme itself
  bool served_place = false;  // the desktop's file system layer (GVfs) serves the scheme
  // The asking frame's own activation, not yet spent: a click elsewhere on the page gives a frame
  // no right to launch.
  bool gesture = false;
  std::optional<bool> remembered;  // the user's answer for the frame's origin, when it has one
  bool spent = false;              // this document was told no too often to be asked again
};

enum class ExternalVerdict {
  launch,      // hand it to the scheme's own handler now
  ask,         // ask in the window's prompt bar, naming the frame's origin, else the main document's
  no_handler,  // refuse, and tell the user nothing here can open it
  refuse,      // refuse quietly
};

struct ExternalDecision {
  ExternalVerdict verdict;
  bool offer_always = false;  // with ask: "Always allow" may be kept, for `requester.frame_origin`
};

ExternalDecision decide_external(const ExternalRequest& request, const ProductSite& site);

// Schemes whose addresses name files, shares or places rather than a message for an application:
// handed over, they would open (and mount) whatever a page chose. Never launched for a page. Those
// of other desktops (KIO) are listed here; GVfs's come from GVfs itself (`served_place`).
bool names_files_or_places(std::string_view scheme);

}  // namespace norva::guard
