// Claiming the data folder that keeps the site's cookies and storage between runs: one process
// owns it at a time (norva/launch/single_instance.hpp), and a launch that does not hands itself
// over. The launch claims it before the engine is loaded; a back end started without one claims
// it itself.
#include "norva/core/data_folder.hpp"
#include "norva/gtk/backend.hpp"
#include "norva/launch/handoff.hpp"

namespace norva::gtk {

bool GtkBackend::claim_data_folder() {
  const auto folder = web_view_data_folder(host_.context().config.identity.identifier);
  if (!folder) return true;
  data_dir_ = folder->string();
  if (const auto* launched = launch::handoff(); launched && launched->claimed) {
    if (launched->claim_error) throw Error(launched->claim_error);
    owner_ = launch::take_folder_owner();
  } else {
    auto claim = launch::claim_folder(data_dir_);
    if (claim.handed_over) return false;
    owner_ = std::move(claim.owner);
  }
  return true;  // later launches are answered from now on, and opened once the app runs (run())
}

}  // namespace norva::gtk
