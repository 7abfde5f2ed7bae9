#pragma once
// Opening what was saved: a file in the desktop's default application, or its folder.
#include <functional>
#include <string>

namespace norva::gtk {

// Gets the reason, for the user, when the desktop could not open it.
using Failed = std::function<void(std::string why)>;

void open_saved_file(const std::string& path, Failed failed);

// The desktop's file manager selects the file in its folder; without one, the folder opens.
void show_in_folder(const std::string& path, Failed failed);

}  // namespace norva::gtk
