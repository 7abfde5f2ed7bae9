// The guard's decisions on any input: what reaches a handler, what is asked, and what remembered
// answers keep. Input: a scheme, the frame's and the main document's origins and a flag byte, a
// line each, then the text of a remembered-answers file.
#include <cstdint>
#include <string>

#include "norva/guard/answers.hpp"
#include "norva/guard/external_addresses.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

using norva::fuzz::check;
namespace guard = norva::guard;

void external(std::string_view scheme, std::string_view frame, std::string_view top, std::uint8_t flags) {
  const guard::ProductSite site("http://127.0.0.1:47180");
  guard::ExternalRequest r;
  r.scheme = scheme;
  r.requester = {std::string(frame), std::string(top), "host"};
  r.has_handler = flags & 1;
  r.gesture = flags & 2;
  if (flags & 4) r.remembered = (flags & 8) != 0;
  r.spent = flags & 16;
  const auto d = guard::decide_external(r, site);
  const std::string detail = std::string(scheme) + " " + std::string(frame) + " " + std::string(top);
  using V = guard::ExternalVerdict;
  if (!r.has_handler || guard::names_files_or_places(scheme))
    check(d.verdict == V::no_handler, "an address without a handler of its own, or for a place, was not refused", detail);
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
      if (permission != "notifications") check(after[origin][permission] == value, "another answer changed", permission);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  norva::fuzz::Fields fields(data, size);
  const auto scheme = fields.next();
  const auto frame = fields.next();
  const auto top = fields.next();
  const auto flags = fields.next();
  external(scheme, frame, top, flags.empty() ? 0 : static_cast<std::uint8_t>(flags[0]));
  answers(fields.rest());
  return 0;
}
