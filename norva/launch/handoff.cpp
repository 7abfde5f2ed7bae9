/*
 * Keeps a pointer to the launch's Handoff without owning it, so that object must outlive every
 * call here.
 */
#include "norva/launch/handoff.hpp"

#include <utility>

namespace norva::launch {
namespace {

Handoff* kept = nullptr;

}  // namespace

void keep_handoff(Handoff* handoff) { kept = handoff; }

Handoff* handoff() { return kept; }

std::unique_ptr<FolderOwner> take_folder_owner() { return kept ? std::move(kept->owner) : nullptr; }

EarlyWindow take_first_window(const std::string& label) {
  if (!kept || !kept->first_window) return {};
  // The window is given up even when the labels differ.
  return {std::exchange(kept->first_window, nullptr), label == kept->first_window_label};
}

}  // namespace norva::launch
