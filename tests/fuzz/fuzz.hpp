#pragma once
// What every fuzz target shares: invariant checks that stop the run with a clear message (so
// libFuzzer keeps the input, and the corpus replay fails its test), an input splitter, and a
// collector for page answers that may arrive on pool threads.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/page_call.hpp"
#include "norva/core/json.hpp"

namespace norva::fuzz {

[[noreturn]] inline void violated(std::string_view what, std::string_view detail = {}) {
  std::string shown;  // control bytes escaped, so that a NUL does not cut the message short
  for (const char c : detail.substr(0, 2000)) {
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\n') {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      shown += escaped;
    }
  }
  std::fprintf(stderr, "fuzz invariant violated: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) std::fprintf(stderr, "  %s%s\n", shown.c_str(), detail.size() > 2000 ? " …" : "");
  std::fflush(stderr);
  std::abort();
}

// Whether `text` is exactly one JSON value. nlohmann's reader takes a NUL byte for the end of its
// input, so text with one counts as JSON only up to it: here it does not count at all.
inline bool is_json(std::string_view text) { return text.find('\0') == std::string_view::npos && Json::accept(text); }

inline void check(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) violated(what, detail);
}

// How deep arrays and objects nest in `value` (a scalar is 0, `[]` is 1); iterative, so that it
// works on values too deep for anything recursive.
inline std::size_t depth_of(const Json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> todo{{&value, 0}};
  while (!todo.empty()) {
    const auto [node, above] = todo.back();
    todo.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, above + 1);
    for (const auto& child : *node) todo.emplace_back(&child, above + 1);
  }
  return deepest;
}

// The JSON text of `value` as the shell sends answers: invalid UTF-8 replaced, never thrown on.
inline std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The args of an open command from one input: "B<bytes>" a bytes payload; "P<text>"/"Q<text>"
// `key` padded with "a" to exactly `bound` bytes / one byte more; a JSON text as the args;
// anything else, raw bytes included, as `key`.
inline InvokeBody open_args(const std::uint8_t* data, std::size_t size, const char* key, std::size_t bound) {
  const auto text = text_of(data, size);
  if (text.starts_with('B')) return Bytes(data + 1, data + size);
  if (text.starts_with('P') || text.starts_with('Q')) {
    std::string target(text.substr(1));
    target.resize(std::max(target.size(), bound + (text[0] == 'Q')), 'a');
    return Json{{key, target}};
  }
  if (is_json(text)) return Json::parse(text);
  return Json{{key, std::string(text)}};
}

// Splits an input into line-separated fields; the rest, newlines included, is the last field.
// Text fields keep corpus files readable and easy to write by hand.
class Fields {
 public:
  Fields(const std::uint8_t* data, std::size_t size) : rest_(text_of(data, size)) {}
  std::string_view next() {
    const auto nl = rest_.find('\n');
    const auto field = rest_.substr(0, nl);
    rest_ = nl == std::string_view::npos ? std::string_view{} : rest_.substr(nl + 1);
    return field;
  }
  [[nodiscard]] std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace norva::fuzz
