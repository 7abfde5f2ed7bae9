/*
 * Wraps one JSON object of origins, each expected to hold an object of permissions. Parsing turns
 * down only the text as a whole; odd entries inside it read as no answer and are written out again
 * by text() unless set() replaces them.
 */
#include "norva/guard/answers.hpp"

namespace norva::guard {
namespace {

constexpr std::string_view allow = "allow";
constexpr std::string_view block = "block";

}  // namespace

std::optional<Answers> Answers::parse(std::string_view text) {
  if (text.size() > size_limit) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value, which the is_object() check turns
  // down.
  Json json = Json::parse(text, nullptr, false);
  if (!json.is_object() || nested_deeper_than(json, depth_limit)) return std::nullopt;
  Answers answers;
  answers.json_ = std::move(json);
  return answers;
}

std::optional<bool> Answers::find(const std::string& origin, const std::string& permission) const {
  const auto entries = json_.find(origin);
  if (entries == json_.end() || !entries->is_object()) return std::nullopt;
  const auto answer = entries->find(permission);
  if (answer == entries->end() || !answer->is_string()) return std::nullopt;
  const auto& value = answer->get_ref<const std::string&>();
  if (value == allow) return true;
  if (value == block) return false;
  return std::nullopt;
}

void Answers::set(const std::string& origin, const std::string& permission, bool allowed) {
  Json& entries = json_[origin];
  if (!entries.is_object()) entries = Json::object();  // nothing of ours could live in it
  entries[permission] = allowed ? allow : block;
}

std::vector<std::string> Answers::origins(const std::string& permission, bool allowed) const {
  std::vector<std::string> out;
  // An entry without a usable answer gives nullopt, which equals neither true nor false, so its
  // origin is listed for neither.
  for (const auto& [origin, entries] : json_.items())
    if (find(origin, permission) == allowed) out.push_back(origin);
  return out;
}

std::string Answers::text() const { return json_.dump(2) + "\n"; }

}  // namespace norva::guard
