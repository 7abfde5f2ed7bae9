#pragma once
// The downloads panel at the top right of each window (download_panel.cpp): what the engine's
// side (downloads.cpp) shows there.
#include <webkit2/webkit2.h>

#include <memory>

#include "norva/gtk/download_transfer.hpp"
#include "norva/gtk/window_parts.hpp"

namespace norva::gtk {

void attach_download_indicator(const WindowParts& parts);

// A new row for `transfer` in the panel of the window whose view started `download`; a pop-up's
// download, or one no view started, shows in the first window.
void add_to_panel(const std::shared_ptr<Transfer>& transfer, WebKitDownload* download);

// Repaints the row of `transfer`, if it has one; progress only every so often unless `now`.
void show_progress(Transfer& transfer, bool now);

// `transfer` is over: its panel may fold away a while later.
void transfer_over(Transfer& transfer);

// `act` runs when the last window's panel goes, with the app.
void when_last_panel_goes(void (*act)());

}  // namespace norva::gtk
