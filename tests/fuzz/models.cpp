#include "tests/fuzz/models.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "norva/core/args.hpp"
#include "norva/core/groups/groups.hpp"
#include "norva/shell/open_scope.hpp"

namespace norva::fuzz {
namespace {

Expected reject(std::string text) { return {false, Json(std::move(text)), std::nullopt}; }

bool ascii_word(unsigned char c) { return std::isalnum(c) || c == '_'; }

// Programs `with` may name (any case), and the executable each one runs.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> programs = {{
    {"firefox", "firefox"},
    {"google chrome", "google-chrome"},
    {"chromium", "chromium"},
    {"safari", "safari"},
    {"open", "open"},
    {"start", "start"},
    {"xdg-open", "xdg-open"},
    {"gio", "gio"},
    {"gnome-open", "gnome-open"},
    {"kde-open", "kde-open"},
    {"wslview", "wslview"},
}};

const Json* member(const Json& body, const char* key) {
  if (!body.is_object()) return nullptr;
  const auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

}  // namespace

std::optional<bool> reference_scope(std::string_view t) {
  if (t.size() > OpenScope::max_target_bytes) return false;
  bool undecided = false;
  for (const std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (!t.starts_with(prefix) || t.size() < prefix.size() + 2) continue;  // two more characters need two bytes
    const auto word = static_cast<unsigned char>(t[prefix.size()]);
    const auto next = static_cast<unsigned char>(t[prefix.size() + 1]);
    if (word >= 0x80) {
      undecided = true;  // a letter or mark of some script, or not
      continue;
    }
    if (!ascii_word(word)) continue;
    // `\w+` may stop after one character; `.` then takes anything but a line feed, including
    // the first character of a multi-byte sequence and an invalid byte (read as U+FFFD).
    if (next != '\n') return true;
  }
  if (undecided) return std::nullopt;
  return false;
}

bool default_scope_allows(std::string_view target) {
  static const OpenScope scope;
  const auto decided = reference_scope(target);
  return decided ? *decided : scope.allows(target);
}

std::string scope_refusal() {
  return "Scoped command argument at position 0 was found, but failed regex validation " +
         std::string(OpenScope::default_pattern);
}

Expected expect_open_external(const InvokeBody& body) {
  const std::string arg = "invalid args `url` for command `open_external`: ";
  if (std::holds_alternative<Bytes>(body))
    return reject(arg + "command open_external expected a value for key url but the IPC call used a bytes payload");
  const Json* url = member(std::get<Json>(body), "url");
  if (!url) return reject(arg + "command open_external missing required key url");
  if (!url->is_string()) return reject(arg + "invalid type: " + args::describe(*url) + ", expected a string");
  const auto& target = url->get_ref<const std::string&>();
  if (target.size() > OpenScope::max_target_bytes) return reject(OpenScope::too_long());
  if (!default_scope_allows(target)) return reject(scope_refusal());
  if (target.find('\0') != std::string::npos) return reject("the address contains a NUL character");
  return {true, nullptr, Launch{target, std::nullopt}};
}

Expected expect_shell_open(const InvokeBody& body) {
  const std::string path_arg = "invalid args `path` for command `open`: ";
  const std::string with_arg = "invalid args `with` for command `open`: ";
  if (std::holds_alternative<Bytes>(body))
    return reject(path_arg + "command open expected a value for key path but the IPC call used a bytes payload");
  const Json& args = std::get<Json>(body);
  const Json* path = member(args, "path");
  if (!path) return reject(path_arg + "command open missing required key path");
  if (!path->is_string()) return reject(path_arg + "invalid type: " + args::describe(*path) + ", expected a string");
  std::optional<std::string> program;
  if (const Json* with = member(args, "with"); with && !with->is_null()) {
    if (!with->is_string()) return reject(with_arg + "invalid type: " + args::describe(*with) + ", expected a string");
    std::string lowered = with->get<std::string>();
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto known = std::find_if(programs.begin(), programs.end(),
                                    [&](const auto& p) { return p.first == lowered; });
    if (known == programs.end()) return reject(with_arg + "unknown program " + with->get<std::string>());
    program = std::string(known->second);
  }
  const auto& target = path->get_ref<const std::string&>();
  if (target.size() > OpenScope::max_target_bytes) return reject(OpenScope::too_long());
  if (!default_scope_allows(target)) return reject(scope_refusal());
  if (target.find('\0') != std::string::npos)
    return reject("Scoped shell IO error: the address contains a NUL character");
  return {true, nullptr, Launch{target, program}};
}

bool known_rejection(std::string_view t) {
  const auto between = [&](std::string_view head, std::string_view tail) {
    return t.size() >= head.size() + tail.size() && t.starts_with(head) && t.ends_with(tail);
  };
  static const std::array<std::string, 8> exact = {
      scope_refusal(),
      OpenScope::too_long(),
      too_many_calls_text(),
      payload_too_deep_text(),
      "event commands take JSON arguments",
      "window not found",
      "the path has no extension",
      "the address contains a NUL character",
  };
  return std::find(exact.begin(), exact.end(), t) != exact.end() || between("Command ", " not allowed by ACL") ||
         between("Command ", " not found") || between("Command ", " was cancelled: its window has closed") ||
         between("plugin ", " not found") || between("plugin:", " is not supported in this build") ||
         between("invalid args `", "") ||
         between("invalid event name `", "`: only alphanumeric characters, `-`, `/`, `:` and `_`") ||
         between("Scoped shell IO error: ", "");
}

void check_answer(const Answer& got, const Expected& expected, std::string_view context) {
  const std::string want = dump(expected.value);
  if (got.ok != expected.ok || got.json != want)
    violated("unexpected answer", std::string(context) + ": got " + (got.ok ? "ok " : "error ") + got.json +
                                      ", expected " + (expected.ok ? "ok " : "error ") + want);
}

}  // namespace norva::fuzz
