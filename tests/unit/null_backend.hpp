#pragma once
#include <vector>

#include "norva/core/app.hpp"

namespace norva::test {

class NullBackend final : public Backend {
 public:
  void create_window(const WindowConfig& config) override { windows.push_back(config); }
  void run() override {}
  bool is_local(std::string_view url) const override { return url.starts_with("norva://"); }
  std::vector<WindowConfig> windows;
};

}  // namespace norva::test
