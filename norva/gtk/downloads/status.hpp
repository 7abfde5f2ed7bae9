#pragma once
// How a download's line looks (status.cpp): its status text, progress and buttons, from the
// transfer alone.
#include <optional>
#include <string>

#include "norva/gtk/downloads/transfer.hpp"

namespace norva::gtk {

struct TransferLook {
  std::string status;
  bool progress = false;           // a progress bar shows
  std::optional<double> fraction;  // how far, when the size is known; else the bar pulses
  bool cancel = false, show_in_folder = false, open = false, dismiss = false;
};

TransferLook look_of(const Transfer& transfer);

// How the panel names a folder: from the home folder ("~/Downloads"), else in full.
std::string folder_text(const std::string& folder, const std::string& home);

}  // namespace norva::gtk
