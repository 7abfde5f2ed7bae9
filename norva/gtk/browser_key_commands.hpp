#pragma once
// Which browser command a key press is (browser_key_commands.cpp), decided without the toolkit.
#include <gdk/gdkkeysyms.h>

namespace norva::gtk {

enum class BrowserCommand {
  none,
  close,          // Ctrl+W
  reload,         // F5, Ctrl+R, the Reload key
  reload_fresh,   // the same with Shift (or Ctrl+F5): bypassing the cache
  back,           // Alt+Left, the Back key
  forward,        // Alt+Right, the Forward key
  print,          // Ctrl+P
  find,           // Ctrl+F
  find_next,      // F3, Ctrl+G
  find_previous,  // Shift+F3, Ctrl+Shift+G
  next_part,      // F6: the keyboard to the next bar or panel, or back to the page
  previous_part,  // Shift+F6
  downloads,      // Ctrl+Shift+Y: the downloads panel
};

struct KeyPress {
  unsigned keyval;  // as pressed, GDK_KEY_*
  unsigned letter;  // the lower-case Latin letter its key carries (whatever the layout), or 0
  bool ctrl, shift, alt;
  bool other;  // any other modifier (Super, Hyper, Meta)
};

BrowserCommand browser_command(const KeyPress& key);

// Whether the window keeps the command for itself, before the page sees the key. Closing the
// window, as browsers reserve it (it asks the page first anyway). Back and forward too: the engine
// never hands an arrow key back to the window, so the window cannot learn that a page left
// Alt+Left or Alt+Right, and the user would have no key for history at all.
constexpr bool reserved(BrowserCommand command) {
  return command == BrowserCommand::close || command == BrowserCommand::back || command == BrowserCommand::forward;
}

}  // namespace norva::gtk
