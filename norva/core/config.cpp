#include "norva/core/config.hpp"

#include <charconv>

#include "norva/core/error.hpp"

namespace norva {
namespace {

std::vector<std::string> identifiers(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    const auto dot = text.find('.');
    out.emplace_back(text.substr(0, dot));
    if (out.back().empty()) throw Error("empty identifier");
    if (dot == std::string_view::npos) return out;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

SemVer SemVer::parse(std::string_view text) {
  const std::string original(text);
  SemVer v;
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build_metadata = identifiers(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = identifiers(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = i < 2 ? text.find('.') : text.size();
    const auto piece = text.substr(0, dot);
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), *parts[i]);
    if (piece.empty() || ec != std::errc{} || end != piece.data() + piece.size() ||
        (piece.size() > 1 && piece[0] == '0') || dot == std::string_view::npos)
      throw Error("invalid version `" + original + "`");
    text.remove_prefix(i < 2 ? dot + 1 : dot);
  }
  return v;
}

}  // namespace norva
