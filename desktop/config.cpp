#include "desktop/config.hpp"

#include "norva/core/global_api.hpp"

namespace pictavo {

norva::Context build_context() {
  norva::Context context;
  auto& config = context.config;
  config.identity = {"Pictavo", "1.0.0", "com.pictavo.desktop"};
  config.app.with_global_api = true;

  context.package = {config.identity.product_name, norva::SemVer::parse(config.identity.version), "Pictavo",
                     "Pictavo Desktop — 550+ Image Tools", "pictavo-desktop"};
  context.global_api_scripts = {std::string(norva::global_api_script)};
  return context;
}

}  // namespace pictavo
