#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace norva {
using Json = nlohmann::json;

// Whether `value` nests arrays and objects more than `limit` levels deep. Iterative: copying or
// serialising a value recurses once per level, so depth must be known before either happens.
inline bool nested_deeper_than(const Json& value, std::size_t limit) {
  std::vector<std::pair<const Json*, std::size_t>> todo{{&value, 0}};
  while (!todo.empty()) {
    const auto [node, depth] = todo.back();
    todo.pop_back();
    if (!node->is_structured()) continue;
    if (depth + 1 > limit) return true;
    for (const auto& child : *node) todo.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace norva
