/*
 * Compiles the pattern once, at construction, where a bad one throws, and later searches it in the
 * targets; ICU errors while matching count as refusals.
 */
#include "norva/core/open_scope.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "norva/core/error.hpp"

namespace norva {

struct OpenScope::Compiled {
  std::unique_ptr<icu::RegexPattern> regex;
};

OpenScope::OpenScope(std::string pattern) : pattern_(std::move(pattern)), compiled_(std::make_unique<Compiled>()) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  // UNIX_LINES: only a line feed ends a line, so `.` matches every other character.
  compiled_->regex.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern_), UREGEX_UNIX_LINES,
                                                    where, status));
  if (U_FAILURE(status) || !compiled_->regex)
    throw Error("invalid open scope pattern `" + pattern_ + "`: " + u_errorName(status));
}

OpenScope::~OpenScope() = default;
// A moved-from scope has lost its compiled pattern, so `allows` may not be called on it.
OpenScope::OpenScope(OpenScope&&) noexcept = default;
OpenScope& OpenScope::operator=(OpenScope&&) noexcept = default;

bool OpenScope::allows(std::string_view target) const {
  if (target.size() > max_target_bytes) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(target.data(), static_cast<int32_t>(target.size())));
  // Each call gets its own matcher because a matcher holds search state; it refers to `text`,
  // which must outlive it.
  const std::unique_ptr<icu::RegexMatcher> matcher(compiled_->regex->matcher(text, status));
  if (U_FAILURE(status) || !matcher) return false;
  // When backtracking needs more than this limit, `find` sets an error status and the target is
  // refused.
  matcher->setStackLimit(match_memory_bytes, status);
  if (U_FAILURE(status)) return false;
  const bool found = matcher->find(status);
  return U_SUCCESS(status) && found;
}

void OpenScope::require(std::string_view target) const {
  // `allows` would refuse it too, but with no sign that length was the reason.
  if (target.size() > max_target_bytes) throw Error(too_long());
  if (!allows(target)) throw Error(refusal());
}

std::string OpenScope::too_long() {
  return "the address is longer than " + std::to_string(max_target_bytes) + " bytes";
}

std::string OpenScope::refusal() const {
  return "Scoped command argument at position 0 was found, but failed regex validation " + pattern_;
}

}  // namespace norva
