#include "desktop/src/main_window.hpp"

#include "desktop/src/new_window_script.hpp"
#include "desktop/site.hpp"
#include "norva/core/error.hpp"
#include "norva/core/url.hpp"

namespace pictavo {

void open_main_window(norva::App& app) {
  const auto url = norva::Url::parse(site_origin);
  if (!url) norva::fatal_stop("hardcoded URL is valid");

  norva::WindowConfig window;
  window.label = main_label;
  window.url = url->href();
  window.title = window_title;
  window.inner_size = {1280, 900};
  window.min_inner_size = norva::Size{900, 600};
  window.resizable = true;
  window.maximized = true;
  window.center = true;
  window.init_scripts = {{new_window_script(), /*main_frame_only=*/true}};
  app.create_window(window);
}

std::string new_window_script() {
  const auto host = norva::Url::parse(site_origin).value().host;
  std::string script(new_window_template);
  static constexpr std::string_view placeholder = "__PICTAVO_HOST__";
  for (auto at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder, at))
    script.replace(at, placeholder.size(), host);
  return script;
}

}  // namespace pictavo
