#pragma once
// The rule a target must pass before the shell opens it: a regular expression searched (not fully
// matched) in the target, with Unicode `\w`, `.` matching anything but a line feed, case-sensitive.
#include <memory>
#include <string>
#include <string_view>

namespace norva {

class OpenScope {
 public:
  static constexpr std::string_view default_pattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

  // Throws Error when the pattern does not compile.
  explicit OpenScope(std::string pattern = std::string(default_pattern));
  ~OpenScope();
  OpenScope(OpenScope&&) noexcept;
  OpenScope& operator=(OpenScope&&) noexcept;

  // Safe to call from several threads at once: the compiled pattern is read-only.
  [[nodiscard]] bool allows(std::string_view target) const;
  [[nodiscard]] const std::string& pattern() const { return pattern_; }
  // The rejection text for a target that fails the scope.
  [[nodiscard]] std::string refusal() const;

 private:
  struct Compiled;
  std::string pattern_;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace norva
