// Claiming the data folder that keeps the site's cookies and storage between runs: one process
// owns it at a time (norva/launch/single_instance.hpp), and a launch that does not hands itself over.
#include <cstdio>

#include "norva/core/data_folder.hpp"
#include "norva/gtk/backend.hpp"

namespace norva::gtk {

bool GtkBackend::claim_data_folder() {
  const auto folder = web_view_data_folder(host_.context().config.identity.identifier);
  if (!folder) return true;
  data_dir_ = folder->string();
  // Before any engine touches the folder: a copy that does not own it hands its launch over.
  // Without a lock at all (a file system without locks, say), it runs as every launch did before.
  // An owner that does not answer ends this launch (Error): two engines would lose the site's data.
  try {
    owner_ = launch::FolderOwner::claim(data_dir_, [this] { host_.on_another_launch(); });
    return owner_ != nullptr;
  } catch (const launch::FolderOwner::Unlockable& e) {
    std::fprintf(stderr, "norva: this window runs in a process of its own: %s\n", e.what());
    return true;
  }
}

}  // namespace norva::gtk
