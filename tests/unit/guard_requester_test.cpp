// Who asked, and with whose activation: the placement of requests, and how questions name origins.
#include "norva/guard/requester.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace norva::guard {
namespace {

// Checks how a request is tied to the frame that made it and to a user activation that can be used
// once. An Attribution is told of frames, link clicks and new documents, and then places a request
// from these and the page's state. Spent activations live in a separate object that several
// Attributions share, so what one uses up is gone for the others. The last test covers how an
// origin is written in a question.
constexpr const char* site = "http://127.0.0.1:47180";
constexpr const char* ad = "http://localhost:47180";
constexpr const char* mail = "mailto:a@example.org";

TEST(Attribution, PlacesOnlyWhatTheExtensionSaw) {
  const auto now = Clock::now();
  struct Case {
    const char* rule;
    std::vector<LinkClick> clicks;  // before the request
    bool frame_reported;
    PageState page;
    bool engine_gesture;
    const char* frame_origin;  // "" when nobody's, or opaque
    Activation activation;
    // Tells two empty origins apart: true when the request may come from some frame that can't be
    // identified, false for a sandboxed frame whose click was seen and whose origin is opaque.
    bool maybe_frame;
  };
  // With a frame on the page, or one reported earlier, the page's own activation 7 is not handed
  // out, as the request could be the frame's. Only a recent click on the same address, together
  // with the engine's gesture, names the origin, and the activation is then the click's 9.
  const std::vector<Case> cases = {
      {"a page without frames: its main document, with its activation",
       {},
       false,
       {site, false, 7},
       true,
       site,
       7,
       false},
      {"without the engine's gesture, no activation", {}, false, {site, false, 7}, false, site, 0, false},
      {"a frame on the page: nobody's, whatever the gesture", {}, false, {site, true, 7}, true, "", 0, true},
      {"a frame reported once counts for good", {}, true, {site, false, 7}, true, "", 0, true},
      {"a clicked link places the request in its frame",
       {{ad, mail, 9, now}},
       false,
       {site, true, 7},
       true,
       ad,
       9,
       false},
      {"and in the main document beside an ad", {{site, mail, 9, now}}, true, {site, true, 7}, true, site, 9, false},
      {"a click on another address places nothing",
       {{ad, "mailto:b@example.org", 9, now}},
       false,
       {site, true, 7},
       true,
       "",
       0,
       true},
      {"nor an old click", {{ad, mail, 9, now - std::chrono::seconds(2)}}, false, {site, true, 7}, true, "", 0, true},
      {"nor one without the engine's gesture", {{ad, mail, 9, now}}, false, {site, true, 7}, false, "", 0, true},
      {"a sandboxed frame's click is placed, opaque", {{"", mail, 9, now}}, false, {site, true, 7}, true, "", 9, false},
      {"an empty pop-up is its opener frame's", {}, false, {ad, false, 0}, true, ad, 0, false},
  };
  for (const auto& c : cases) {
    // Rows reuse the numbers 7 and 9, so each gets its own set of spent activations and its own
    // memory of frames and clicks.
    Activations spent;
    Attribution attribution(spent);
    if (c.frame_reported) attribution.frame_seen();
    for (const auto& click : c.clicks) attribution.link_clicked(click);
    const Placed placed = attribution.place(mail, c.engine_gesture, c.page, now);
    EXPECT_EQ(placed.requester.frame_origin, c.frame_origin) << c.rule;
    EXPECT_EQ(placed.requester.top_origin, c.page.origin) << c.rule;
    EXPECT_EQ(placed.requester.maybe_frame, c.maybe_frame) << c.rule;
    EXPECT_EQ(placed.activation, c.activation) << c.rule;
  }
}

TEST(Attribution, OneActivationOneLaunchOneClickOneRequest) {
  const auto now = Clock::now();
  Activations spent;
  Attribution attribution(spent);
  const PageState page{site, false, 3};
  EXPECT_EQ(attribution.place(mail, true, page, now).activation, 3u);
  // Placing a request only reports its activation; this call uses it up. Without it, the next
  // request would be given 3 again.
  attribution.spend(3);
  EXPECT_EQ(attribution.place(mail, true, page, now).activation, 0u) << "spent";
  EXPECT_EQ(attribution.place(mail, true, {site, false, 4}, now).activation, 4u) << "a new activation";

  attribution.link_clicked({ad, mail, 5, now});
  // The page brings activation 0 and has a frame, so the origin can come only from the recorded
  // click. Placing the request consumes that click, and the same call then names nobody.
  EXPECT_EQ(attribution.place(mail, true, {site, true, 0}, now).requester.frame_origin, ad);
  EXPECT_EQ(attribution.place(mail, true, {site, true, 0}, now).requester.frame_origin, "") << "the click placed one";

  // Spent directly on the shared object, not through the Attribution. The click below carries the
  // same number 6 and must yield 0. The return value tells a first use from a repeat.
  EXPECT_TRUE(spent.spend(6)) << "spent on another road: a page call";
  EXPECT_FALSE(spent.spend(6));
  attribution.link_clicked({ad, mail, 6, now});
  EXPECT_EQ(attribution.place(mail, true, {site, true, 0}, now).activation, 0u) << "its activation was spent";

  attribution.frame_seen();
  // Forgets the reported frame but not the spent activations: the main document is named again,
  // while 6 still gives 0 below.
  attribution.new_document();
  EXPECT_EQ(attribution.place(mail, true, {site, false, 8}, now).requester.frame_origin, site)
      << "a new document's page starts without frames";
  EXPECT_EQ(attribution.place(mail, true, {site, false, 6}, now).activation, 0u) << "a spent activation stays spent";
}

TEST(Attribution, APopUpTheUserOpenedMayUseThatInputOnce) {
  const auto now = Clock::now();
  Activations spent;
  Attribution popup(spent);
  popup.opened_by_user();
  // The page has no activation of its own, so a nonzero result must come from opened_by_user.
  const PageState empty{site, false, 0};
  EXPECT_EQ(popup.place(mail, false, empty, now).activation, 0u) << "not without the engine's gesture";
  const Activation opening = popup.place(mail, true, empty, now).activation;
  EXPECT_NE(opening, 0u);
  EXPECT_TRUE(popup.spend(opening));
  EXPECT_EQ(popup.place(mail, true, empty, now).activation, 0u) << "once";
  // Shares the spent set with the first pop-up, whose opening input is already used. A nonzero
  // result shows that the two don't get the same activation number.
  Attribution other(spent);
  other.opened_by_user();
  EXPECT_NE(other.place(mail, true, empty, now).activation, 0u) << "another pop-up's is its own";
  Attribution window(spent);
  EXPECT_EQ(window.place(mail, true, empty, now).activation, 0u) << "a window has no opening input";
}

TEST(ShownOrigin, AsBrowsersNameThem) {
  // Unicode's first strong isolate and pop directional isolate. Wrapped in them, an origin with
  // right-to-left characters can't reorder the words of the question around it.
  const std::string fsi = "\u2068", pdi = "\u2069";
  struct Case {
    const char* origin;
    std::string shown;
  };
  // https and its default port 443 are dropped, while http stays visible. Punycode is not decoded.
  // A long host loses its front, since the end tells whose it is: in that row the last 60
  // characters remain after the ellipsis. Text that is no origin is shown unchanged, but still
  // inside the isolates.
  const std::vector<Case> cases = {
      {"https://pictavo.app", "pictavo.app"},
      {"http://pictavo.app", "http://pictavo.app"},
      {"http://127.0.0.1:47401", "http://127.0.0.1:47401"},
      {"https://pictavo.app:8443", "pictavo.app:8443"},
      {"https://pictavo.app:443", "pictavo.app"},
      {"https://xn--pctavo-kva.app", "xn--pctavo-kva.app"},
      {"https://a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.pictavo.app.example.org",
       "\u2026.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.pictavo.app.example.org"},
      {"not an origin \u202e", "not an origin \u202e"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_origin(c.origin), fsi + c.shown + pdi) << c.origin;
}

}  // namespace
}  // namespace norva::guard
