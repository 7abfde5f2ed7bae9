#pragma once
#include <string>
#include <vector>

#include "norva/core/app.hpp"

namespace norva::test {

class NullBackend final : public Backend {
 public:
  explicit NullBackend(BackendHost& host) : host_(host) { last_ = this; }
  ~NullBackend() override {
    if (last_ == this) last_ = nullptr;
  }
  // The back end the most recent build made.
  static NullBackend& last() { return *last_; }
  // Tests play the platform's part through this: page messages, documents, closed views.
  BackendHost& host() { return host_; }
  void create_window(const WindowConfig& config) override { windows.push_back(config); }
  void run() override {}
  void quit() override { ++quits; }
  bool is_local(std::string_view url) const override { return url.starts_with("norva://"); }
  std::optional<WindowInfo> window_info(std::string_view label) const override {
    if (label != "main") return std::nullopt;
    WindowInfo info;
    info.label = "main";
    info.title = "Main title";
    info.inner_size = {1280, 900};
    return info;
  }
  void toggle_maximize(std::string_view) override { ++toggles; }
  void evaluate(std::string_view label, const std::string& script) override { evaluated.emplace_back(label, script); }
  std::vector<std::pair<std::string, std::string>> evaluated;
  int toggles = 0;
  int quits = 0;
  std::vector<WindowConfig> windows;

 private:
  BackendHost& host_;
  static inline NullBackend* last_ = nullptr;
};

// The app the most recent build made, as its back end reaches it.
inline BackendHost& host() { return NullBackend::last().host(); }

// The run's invoke key, read back from the bridge script as a page would get it.
// REQUIRES: `host` is the app's.
inline std::string invoke_key(const BackendHost& host) {
  const auto bridge = host.page_scripts("T").front();
  const auto at = bridge.rfind("T, \"") + 4;
  return bridge.substr(at, bridge.find('"', at) - at);
}

}  // namespace norva::test
