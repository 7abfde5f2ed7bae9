#pragma once
// The rule a target must pass before the shell opens it: a regular expression searched (not fully
// matched) in the target, with Unicode `\w`, `.` matching anything but a line feed, case-sensitive.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace norva {

class OpenScope {
 public:
  static constexpr std::string_view default_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

  // The longest target tested, in UTF-8 bytes. A default handler gets the target on its command
  // line, and the strictest desktop OS caps a whole command line at 32,767 UTF-16 units: a
  // longer target could never reach its handler intact everywhere. It also bounds matching.
  static constexpr std::size_t max_target_bytes = 32767;
  // The matcher's memory for backtracking: far more than the default pattern needs on the
  // longest target above, and a bound on what any pattern may take per match.
  static constexpr std::int32_t match_memory_bytes = 8 << 20;

  // Throws Error when the pattern does not compile.
  explicit OpenScope(std::string pattern = std::string(default_pattern));
  ~OpenScope();
  OpenScope(OpenScope&&) noexcept;
  OpenScope& operator=(OpenScope&&) noexcept;

  // Safe to call from several threads at once: the compiled pattern is read-only.
  // A target over max_target_bytes is not allowed (and not matched at all).
  [[nodiscard]] bool allows(std::string_view target) const;
  // Throws Error with the length text or the refusal when `target` is not allowed.
  void require(std::string_view target) const;
  [[nodiscard]] const std::string& pattern() const { return pattern_; }
  // The rejection text for a target that fails the scope.
  [[nodiscard]] std::string refusal() const;
  // The rejection text for a target over max_target_bytes.
  static std::string too_long();

 private:
  struct Compiled;
  std::string pattern_;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace norva
