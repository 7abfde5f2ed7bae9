// The guard's decisions on any input: what reaches a handler, what is asked, where a request is
// placed and with whose activation, whom a download costs, which pop-ups and
// downloads go, which process a second window joins, where the owner's socket is, and what
// remembered answers keep. Input: a scheme, the frame's and the main document's origins and a
// flag byte, a line each, then the text of a remembered-answers file (also a data folder's path
// and an address shown).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "norva/guard/answers.hpp"
#include "norva/guard/downloads.hpp"
#include "norva/guard/external_addresses.hpp"
#include "norva/guard/popups.hpp"
#include "norva/guard/requester.hpp"
#include "norva/guard/web_process.hpp"
#include "norva/launch/instance_socket.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

using norva::fuzz::check;
namespace guard = norva::guard;

void external(std::string_view scheme, std::string_view frame, std::string_view top, std::uint8_t flags) {
  const guard::ProductSite site("http://127.0.0.1:47180");
  guard::ExternalRequest r;
  r.scheme = scheme;
  r.requester = {std::string(frame), std::string(top), frame.empty()};
  r.has_handler = flags & 1;
  r.gesture = flags & 2;
  if (flags & 4) r.remembered = (flags & 8) != 0;
  r.spent = flags & 16;
  const auto d = guard::decide_external(r, site);
  const std::string detail = std::string(scheme) + " " + std::string(frame) + " " + std::string(top);
  using V = guard::ExternalVerdict;
  if (!r.has_handler || guard::names_files_or_places(scheme))
    check(d.verdict == V::no_handler, "an address without a handler of its own, or for a place, was not refused",
          detail);
  if (d.verdict == V::launch) {
    const bool own_link = r.gesture && !frame.empty() && frame == top && site.contains(frame) &&
                          (scheme == "mailto" || scheme == "tel");
    const bool always = !frame.empty() && r.remembered == true;
    check(own_link || always, "launched without the site's own click or the frame's own answer", detail);
    check(r.remembered != false, "launched against a remembered block", detail);
  }
  if (d.verdict == V::ask) {
    check(!r.spent && r.remembered != false, "asked again after the user's no", detail);
    check(d.offer_always == !frame.empty(), "always-allow offered for nobody in particular, or not for the frame",
          detail);
  } else {
    check(!d.offer_always, "always-allow offered without a question", detail);
  }
}

// Where a request is placed: never in a frame the extension did not name, never with an
// activation the engine did not see or a launch already spent; questions name origins isolated.
void placement(std::string_view address, std::string_view frame, std::string_view top, std::uint8_t flags) {
  guard::Activations spent;
  guard::Attribution attribution(spent);
  const auto now = guard::Clock::now();
  const bool reported = flags & 32, clicked = flags & 64, gesture = flags & 4;
  if (reported) attribution.frame_seen();
  if (clicked) attribution.link_clicked({std::string(frame), std::string(address), flags & 128 ? 5u : 0u, now});
  const guard::PageState page{std::string(top), (flags & 1) != 0, flags & 2 ? 7u : 0u};
  const auto placed = attribution.place(address, gesture, page, now);
  const std::string detail = std::string(address) + " " + std::string(frame) + " " + std::string(top);
  check(placed.requester.top_origin == top, "the main document was misnamed", detail);
  if (placed.activation) check(gesture, "an activation without the engine's gesture", detail);
  const bool by_click = clicked && gesture;
  if (!by_click && (reported || page.frames))
    check(placed.requester.frame_origin.empty(), "placed in a page with frames without a click", detail);
  if (by_click) check(placed.requester.frame_origin == frame, "a click placed in another frame", detail);
  attribution.spend(placed.activation);
  check(attribution.place(address, gesture, page, now).activation == 0, "one activation launched twice", detail);
  const std::string shown = guard::shown_origin(top);
  check(shown.starts_with("\u2068") && shown.ends_with("\u2069"), "an origin shown without isolation", shown);
}

// A run of inputs and requests from the flag bits: pop-ups never outnumber the inputs or the
// limit, and automatic downloads never the inputs plus one per site.
void popups_and_downloads(std::string_view frame, std::string_view top, std::uint8_t flags) {
  guard::UserActivation activation;
  guard::AutomaticDownloads downloads;
  std::size_t open = 0, inputs = 0, saved = 0;
  for (int step = 0; step < 8; ++step) {
    const bool input = (flags >> step) & 1;
    const std::string site(step % 2 ? frame : top);
    if (input) {
      ++inputs;
      activation.user_input();
      downloads.user_input(site);
    }
    const auto verdict = activation.request_popup((flags >> ((step + 3) % 8)) & 1, open);
    if (verdict == guard::PopupVerdict::open) ++open;
    check(open <= inputs && open <= guard::max_open_popups, "a pop-up without an input of its own");
    if (downloads.admit(guard::DownloadCharge{site}, std::nullopt) == guard::DownloadVerdict::save) ++saved;
    check(site.empty() || saved <= inputs + 2, "more automatic downloads than inputs and first ones");
  }
}

// Whom a download costs: only the clicked frame, an origin the engine named (Referer, blob:) or
// the page's own site, and the page's site as "unnamed" only when nothing named anyone.
void download_charge(std::string_view address, std::string_view frame, std::string_view referer, std::uint8_t flags) {
  const std::string site = "http://127.0.0.1:47180";
  const auto clicked = flags & 64 ? std::optional<std::string>(frame) : std::nullopt;
  const auto charge = guard::charge_download(address, clicked, referer, site, flags & 1 ? site : std::string(frame));
  const std::string detail = std::string(address) + " " + std::string(frame) + " " + std::string(referer);
  const std::string from = guard::origin_of(referer);
  const std::string blob = address.starts_with("blob:") ? guard::origin_of(address.substr(5)) : std::string();
  if (charge.clicked) check(clicked && charge.site == *clicked && !clicked->empty(), "a click that was not", detail);
  else check(charge.site == site || charge.site == from || charge.site == blob, "charged to someone unnamed", detail);
  if (charge.unnamed) check(from.empty() && blob.empty() && charge.site == site, "unnamed though named", detail);
}

void second_window_and_socket(std::string_view shown, std::string_view folder, std::uint8_t flags) {
  const guard::ProductSite site("http://127.0.0.1:47180");
  const auto answered = flags & 1 ? std::optional(std::chrono::milliseconds(flags >> 1)) : std::nullopt;
  if (guard::second_window_process(site, shown, answered) == guard::WebProcess::join)
    check(site.contains(shown) && answered && *answered <= guard::join_answer_limit,
          "joined a process that is not the site's or did not answer in time", std::string(shown));
  const std::string path = norva::launch::instance_socket_path(folder, 3);
  check(path.size() < norva::launch::socket_path_size, "a socket path too long for its address", path);
  check(path.ends_with(norva::launch::instance_socket_name), "the socket has another name", path);
}

void answers(std::string_view text) {
  auto parsed = guard::Answers::parse(text);
  if (!parsed) return;
  const std::string written = parsed->text();
  const auto again = guard::Answers::parse(written);
  check(again.has_value(), "written answers do not read back", written);
  check(again->text() == written, "answers change on a second reading", written);
  // A new answer changes that answer and nothing else of what the file held.
  const auto before = norva::Json::parse(written);
  parsed->set("http://127.0.0.1:47180", "notifications", true);
  auto after = norva::Json::parse(parsed->text());
  check(parsed->find("http://127.0.0.1:47180", "notifications") == true, "a new answer is not found");
  for (const auto& [origin, entries] : before.items()) {
    check(after.contains(origin), "an origin was lost", origin);
    if (origin != "http://127.0.0.1:47180") {
      check(after[origin] == entries, "another origin's answers changed", origin);
      continue;
    }
    if (!entries.is_object()) continue;  // nothing of ours could live in it: replaced
    for (const auto& [permission, value] : entries.items())
      if (permission != "notifications")
        check(after[origin][permission] == value, "another answer changed", permission);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  norva::fuzz::Fields fields(data, size);
  const auto scheme = fields.next();
  const auto frame = fields.next();
  const auto top = fields.next();
  const auto flags = fields.next();
  const auto bits = flags.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(flags[0]);
  external(scheme, frame, top, bits);
  placement(scheme, frame, top, bits);
  popups_and_downloads(frame, top, bits);
  download_charge(scheme, frame, top, bits);
  second_window_and_socket(fields.rest(), fields.rest(), bits);
  answers(fields.rest());
  return 0;
}
