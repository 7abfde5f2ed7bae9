// Addresses for other applications: one case per rule, on the decision alone.
#include "norva/guard/external_addresses.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace norva::guard {
namespace {

// Runs the decision on addresses meant for other applications, without launching anything. Each
// table row is copied into a request, decided against a product site on loopback, and checked
// twice: for the verdict, and for whether the question may offer to remember the answer. The
// second test leaves the table to show that names of files and shares, and schemes reported as
// served at run time, are turned away before a click or a stored answer counts.
constexpr const char* site = "http://127.0.0.1:47180";
constexpr const char* other = "http://localhost:47180";

// The frame and the top page share one origin here, which is how a request from the main document
// looks to the decision.
Requester document(const char* origin) { return {origin, origin, false}; }
Requester frame(const char* frame_origin, const char* top) { return {frame_origin, top, false}; }
// The frame's origin is empty and the last flag is set: the top page is known, but the asking
// frame can't be named, so there is no origin to store an answer under.
Requester unknown_frame(const char* top) { return {"", top, true}; }

TEST(ExternalAddresses, OneCasePerRule) {
  const ProductSite product(site);
  using V = ExternalVerdict;
  struct Case {
    const char* rule;
    const char* scheme;
    Requester requester;
    bool has_handler;
    bool gesture;
    // Three states: empty when nothing is stored, true for always allow, false for a block.
    std::optional<bool> remembered;
    // Set once the document has used up its questions. It only turns a would-be question into a
    // refusal: a clicked mail link of the site and a stored always-allow still launch.
    bool spent;
    V verdict;
    // True only in rows that end in a question, and false even there for an unnamed frame, since
    // an answer could not be kept for it.
    bool offer_always;
  };
  // Rows that set several inputs fix which rule wins. "file" with a handler, a click and
  // always-allow still gives no_handler, so the scheme comes before the stored answer. A stored
  // block on the site's own clicked mail link gives refuse, so the block comes before the click.
  const std::vector<Case> cases = {
      {"the site's own mail link, clicked", "mailto", document(site), true, true, {}, false, V::launch, false},
      {"an address has no subdomains",
       "tel",
       document("http://www.127.0.0.1:47180"),
       true,
       true,
       {},
       false,
       V::ask,
       true},
      {"a mail address without a click is asked about", "mailto", document(site), true, false, {}, false, V::ask, true},
      {"another site's clicked mail link is asked about",
       "mailto",
       document(other),
       true,
       true,
       {},
       false,
       V::ask,
       true},
      {"another scheme is asked about, click or not", "zoommtg", document(site), true, true, {}, false, V::ask, true},
      {"no handler: the message, even after a click",
       "zoommtg",
       document(site),
       false,
       true,
       {},
       false,
       V::no_handler,
       false},
      {"file addresses never reach a handler", "file", document(site), true, true, true, false, V::no_handler, false},
      {"nor shares to mount", "smb", document(site), true, true, true, false, V::no_handler, false},
      {"nor the trash", "trash", document(other), true, false, {}, false, V::no_handler, false},
      {"always allow opens without asking", "zoommtg", document(site), true, false, true, false, V::launch, false},
      {"a remembered block refuses quietly", "mailto", document(site), true, true, false, false, V::refuse, false},
      {"a document told no too often is not asked",
       "zoommtg",
       document(other),
       true,
       false,
       {},
       true,
       V::refuse,
       false},
      {"but the site's own click still works", "mailto", document(site), true, true, {}, true, V::launch, false},
      {"and so does always allow", "zoommtg", document(other), true, false, true, true, V::launch, false},
      // Frames.
      {"a cross-origin frame's click is asked about",
       "mailto",
       frame(other, site),
       true,
       true,
       {},
       false,
       V::ask,
       true},
      {"its own always-allow applies to it", "zoommtg", frame(other, site), true, false, true, false, V::launch, false},
      {"a same-origin frame is the site's", "mailto", frame(site, site), true, true, {}, false, V::launch, false},
      {"the site's frame inside another site is not",
       "mailto",
       frame(site, other),
       true,
       true,
       {},
       false,
       V::ask,
       true},
      {"a sandboxed or unknown frame is asked, never remembered",
       "mailto",
       unknown_frame(site),
       true,
       true,
       {},
       false,
       V::ask,
       false},
      {"and no always-allow applies to it", "zoommtg", unknown_frame(site), true, false, true, false, V::ask, false},
  };
  for (const auto& c : cases) {
    // A new request for each row keeps one row's values out of the next. served_place has no
    // column and stays at its default; the test below sets it.
    ExternalRequest request;
    request.scheme = c.scheme;
    request.requester = c.requester;
    request.has_handler = c.has_handler;
    request.gesture = c.gesture;
    request.remembered = c.remembered;
    request.spent = c.spent;
    const auto decision = decide_external(request, product);
    EXPECT_EQ(decision.verdict, c.verdict) << c.rule;
    EXPECT_EQ(decision.offer_always, c.offer_always) << c.rule;
  }
}

TEST(ExternalAddresses, PlacesAndSharesOfEveryDesktopNeverReachAHandler) {
  const ProductSite product(site);
  for (const char* scheme : {"dav+sd", "davs+sd", "wsdd", "onedrive", "fish", "webdav", "webdavs", "smb", "file"}) {
    EXPECT_TRUE(names_files_or_places(scheme)) << scheme;
  }
  // Everything here speaks for a launch: a handler, a click, the site's own document and a stored
  // always-allow. Only served_place can then be the cause of the refusal.
  ExternalRequest request;
  request.scheme = "x-new-share";  // one GVfs serves, as it says at run time
  request.requester = document(site);
  request.has_handler = true;
  request.gesture = true;
  request.remembered = true;
  request.served_place = true;
  EXPECT_EQ(decide_external(request, product).verdict, ExternalVerdict::no_handler);
  request.served_place = false;
  // The same request with just the flag cleared launches, which proves that the name "x-new-share"
  // is not refused by itself.
  EXPECT_EQ(decide_external(request, product).verdict, ExternalVerdict::launch);
}

}  // namespace
}  // namespace norva::guard
