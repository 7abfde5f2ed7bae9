// The default open scope on any text: the matcher's verdict equals the hand-written reference wherever
// that decides; whatever it allows starts with a scheme prefix; nothing over max_target_bytes
// is allowed, and a target of exactly that length is still matched (the matcher's memory suffices).
#include <cstdint>
#include <string>

#include "norva/shell/open_scope.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/fuzz/models.hpp"

namespace {

using norva::OpenScope;
using norva::fuzz::check;

std::string shown(std::string_view t) { return norva::fuzz::dump(norva::Json(std::string(t))); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const OpenScope scope;
  const auto target = norva::fuzz::text_of(data, size);
  const bool allowed = scope.allows(target);
  if (const auto reference = norva::fuzz::reference_scope(target))
    check(allowed == *reference,
          allowed ? "the scope allows what the reference refuses" : "the scope refuses what the reference allows",
          shown(target));
  if (allowed)
    check(target.starts_with("mailto:") || target.starts_with("tel:") || target.starts_with("http://") ||
              target.starts_with("https://"),
          "the scope allows a target without a scheme prefix", shown(target));

  // The length bound, at its edge: padding with word characters leaves the verdict as it is.
  if (target.size() <= 64) {
    std::string padded(target);
    padded.resize(OpenScope::max_target_bytes, 'a');
    const bool padded_allowed = scope.allows(padded);
    if (const auto reference = norva::fuzz::reference_scope(padded))
      check(padded_allowed == *reference, "the scope decides differently at the length bound", shown(target));
    padded += 'a';
    check(!scope.allows(padded), "the scope allows a target over max_target_bytes", shown(target));
  }
  return 0;
}
