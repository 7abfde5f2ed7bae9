#pragma once
// The user's remembered answers, by origin and permission ("https://pictavo.app" →
// "notifications" → "allow"), as kept in a small JSON file. What this version does not know (a
// kind of permission, an answer other than "allow" and "block") is kept as it is: a newer or
// older copy of the app sharing the file must not lose the user's answers to this one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/json.hpp"

namespace norva::guard {

class Answers {
 public:
  static constexpr std::size_t size_limit = 256 * 1024;  // far more than any real set of answers
  static constexpr std::size_t depth_limit = 16;

  Answers() = default;

  // Nothing when `text` is not a set of answers at all (not JSON, not an object, larger or deeper
  // than the limits): such a file is the user's to look at, never ours to overwrite.
  static std::optional<Answers> parse(std::string_view text);

  // "allow" and "block"; anything else is no answer of ours.
  [[nodiscard]] std::optional<bool> find(const std::string& origin, const std::string& permission) const;
  void set(const std::string& origin, const std::string& permission, bool allowed);
  // The origins with this answer for `permission`.
  [[nodiscard]] std::vector<std::string> origins(const std::string& permission, bool allowed) const;
  [[nodiscard]] std::string text() const;

 private:
  Json json_ = Json::object();
};

}  // namespace norva::guard
