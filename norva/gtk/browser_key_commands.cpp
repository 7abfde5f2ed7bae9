/*
 * Matches a key press in two passes, first by the pressed key for function, arrow and media keys,
 * then by its Latin letter for Ctrl shortcuts.
 */
#include "norva/gtk/browser_key_commands.hpp"

namespace norva::gtk {

BrowserCommand browser_command(const KeyPress& k) {
  using enum BrowserCommand;
  if (k.other) return none;
  const bool plain = !k.ctrl && !k.alt;  // Shift alone or nothing
  const bool ctrl = k.ctrl && !k.alt;    // Ctrl, perhaps with Shift
  // Zero without Ctrl or with Alt, which matches no case below, so ordinary typing ends as none.
  const unsigned letter = ctrl ? k.letter : 0;
  switch (k.keyval) {
    // Alt is tested first: Ctrl+Alt+F5 gives none, Ctrl+F5 reload_fresh.
    case GDK_KEY_F5: return k.alt ? none : (k.shift || k.ctrl) ? reload_fresh : reload;
    case GDK_KEY_Reload: return !plain || k.shift ? none : reload;
    case GDK_KEY_F3: return plain ? (k.shift ? find_previous : find_next) : none;
    case GDK_KEY_F6: return plain ? (k.shift ? previous_part : next_part) : none;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return k.alt && !k.ctrl && !k.shift ? back : none;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return k.alt && !k.ctrl && !k.shift ? forward : none;
    case GDK_KEY_Back: return plain && !k.shift ? back : none;
    case GDK_KEY_Forward: return plain && !k.shift ? forward : none;
    default: break;
  }
  // Letters come in lower case, so Shift is read from its flag: Ctrl+Shift+G is g with shift set,
  // giving find_previous.
  switch (letter) {
    case GDK_KEY_r: return k.shift ? reload_fresh : reload;
    case GDK_KEY_w: return k.shift ? none : close;
    case GDK_KEY_p: return k.shift ? none : print;
    case GDK_KEY_f: return k.shift ? none : find;
    case GDK_KEY_g: return k.shift ? find_previous : find_next;
    case GDK_KEY_y: return k.shift ? downloads : none;
    default: return none;
  }
}

}  // namespace norva::gtk
