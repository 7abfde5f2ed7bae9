#pragma once
// The shapes of the constant data an application hands the shell at start-up.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "norva/core/json.hpp"

namespace norva {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build_metadata;

  // Throws Error on malformed text.
  static SemVer parse(std::string_view text);
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct Config {
  struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
  } identity;

  struct App {
    bool with_global_api = false;
  } app;

  // Extension name -> its settings.
  Json plugins = Json::object();
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// Everything handed whole to the shell at start-up; read-only afterwards.
struct Context {
  Config config;
  PackageInfo package;
  // Global page API scripts, in injection order (used when config.app.with_global_api).
  std::vector<std::string> global_api_scripts;
};

}  // namespace norva
