// SemVer::parse on any text: it throws norva::Error, or its value printed again is the very text
// it read (so the value parses back equal). Nothing else may escape.
#include <cstdint>
#include <exception>
#include <string>

#include "norva/core/config.hpp"
#include "norva/core/error.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

std::string print(const norva::SemVer& v) {
  const auto joined = [](const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out.append(out.empty() ? "" : ".").append(id);
    return out;
  };
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre_release.empty()) out += "-" + joined(v.pre_release);
  if (!v.build_metadata.empty()) out += "+" + joined(v.build_metadata);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using norva::fuzz::check;
  const auto text = norva::fuzz::text_of(data, size);
  norva::SemVer version;
  try {
    version = norva::SemVer::parse(text);
  } catch (const norva::Error&) {
    return 0;
  } catch (const std::exception& e) {
    norva::fuzz::violated("SemVer::parse let out something else than norva::Error", e.what());
  }
  const std::string printed = print(version);
  check(printed == text, "a parsed version does not print as the text it was read from",
        std::string(text) + " -> " + printed);
  norva::SemVer again;
  try {
    again = norva::SemVer::parse(printed);
  } catch (const std::exception& e) {
    norva::fuzz::violated("a printed version does not parse", printed + ": " + e.what());
  }
  check(again == version, "a printed version parses to another value", printed);
  return 0;
}
