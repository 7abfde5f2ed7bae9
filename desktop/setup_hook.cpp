/*
 * Creates the app's window from the constants in main_window, with its address and injected script
 * both derived from site_origin. A malformed origin stops the app before any window is created.
 */
#include "desktop/setup_hook.hpp"

#include "desktop/new_window_script.hpp"
#include "desktop/site.hpp"
#include "norva/core/error.hpp"
#include "norva/core/json.hpp"
#include "norva/core/url.hpp"

namespace pictavo {

void open_main_window(norva::App& app) {
  const auto url = norva::Url::parse(site_origin);
  if (!url) norva::fatal_stop("hardcoded URL is valid");

  norva::WindowConfig window;
  window.label = main_window.label;
  window.url = url->href();
  window.title = main_window.title;
  window.inner_size = main_window.inner_size;
  window.min_inner_size = main_window.min_inner_size;
  window.resizable = main_window.resizable;
  window.maximized = main_window.maximized;
  window.center = main_window.center;
  window.init_scripts = {{new_window_script(), /*main_frame_only=*/true}};
  app.create_window(window);
}

std::string new_window_script() {
  const auto host = norva::Url::parse(site_origin).value().host;
  // Json's dump quotes and escapes the host, so it lands as a string literal: host pictavo.app
  // ends the script with ("pictavo.app");
  return std::string(new_window_function) + "(" + norva::Json(host).dump() + ");";
}

}  // namespace pictavo
