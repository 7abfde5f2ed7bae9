#pragma once
#include <vector>

#include "norva/core/app.hpp"

namespace norva::test {

class NullBackend final : public Backend {
 public:
  void create_window(const WindowConfig& config) override { windows.push_back(config); }
  void run() override {}
  bool is_local(std::string_view url) const override { return url.starts_with("norva://"); }
  std::vector<std::string> window_labels() const override { return {"main"}; }
  std::optional<WindowInfo> window_info(std::string_view label) const override {
    if (label != "main") return std::nullopt;
    WindowInfo info;
    info.label = "main";
    info.title = "Main title";
    info.inner_size = {1280, 900};
    return info;
  }
  void toggle_maximize(std::string_view) override { ++toggles; }
  int toggles = 0;
  std::vector<WindowConfig> windows;
};

}  // namespace norva::test
