#pragma once
// What the launch did before the engine module was loaded, handed to the back end inside it: on
// Linux the launch claims the data folder and shows the app's first window itself, so that
// neither waits for the engine's libraries.
#include <memory>
#include <string>

#include "norva/launch/single_instance.hpp"

namespace norva::launch {

struct Handoff {
  bool claimed = false;                // the launch claimed the data folder; else the back end does
  std::unique_ptr<FolderOwner> owner;  // the folder's ownership (null: it cannot be locked)
  const char* claim_error = nullptr;   // why the folder could not be claimed; the app stops with it
  void* first_window = nullptr;        // the GtkWindow already shown for the app's first window (GTK owns it)
  std::string first_window_label;
  bool first_window_drawn = false;  // it has drawn its first frame, at the size the window manager gave it
};

// Kept for the back end by the engine module's entry point.
void keep_handoff(Handoff* handoff);
// Null when the engine was started without a launch (as the back end's own tests start it).
Handoff* handoff();

// The back end's share: the folder's ownership once (null when the launch holds none), and the
// window the launch showed, once (null when there is none), with whether it was shown for
// `label`: a window shown for another is the app's no more, and the back end closes it.
std::unique_ptr<FolderOwner> take_folder_owner();
struct EarlyWindow {
  void* window = nullptr;
  bool for_label = false;
};
EarlyWindow take_first_window(const std::string& label);

}  // namespace norva::launch
