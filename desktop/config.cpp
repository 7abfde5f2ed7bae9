#include "desktop/config.hpp"

namespace pictavo {

norva::Context build_context() {
  norva::Context context;
  auto& config = context.config;
  config.identity = {"Pictavo", "1.0.0", "com.pictavo.desktop"};
  config.app.with_global_api = true;

  context.package = {config.identity.product_name, norva::SemVer::parse(config.identity.version), "Pictavo",
                     "Pictavo Desktop — 550+ Image Tools", "pictavo-desktop"};
  return context;
}

}  // namespace pictavo
