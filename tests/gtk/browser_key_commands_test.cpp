// Which browser command each key press is, modifiers and all.
#include "norva/gtk/browser_key_commands.hpp"

#include <gtest/gtest.h>

namespace norva::gtk {
namespace {

using enum BrowserCommand;

struct Case {
  const char* what;
  KeyPress key;
  BrowserCommand command;
};

// The second field is 0 here even for a letter, as it is filled only for Ctrl combinations.
KeyPress plain(unsigned keyval) { return {keyval, 0, false, false, false, false}; }
KeyPress with(unsigned keyval, bool ctrl, bool shift, bool alt) {
  // Works because GDK numbers the lower-case letters without gaps, while function and arrow keys
  // lie outside that range.
  const bool letter = keyval >= GDK_KEY_a && keyval <= GDK_KEY_z;
  // The second field repeats the letter only with Ctrl and without Alt: Ctrl+R gives GDK_KEY_r
  // twice, Ctrl+Alt+F and Ctrl+F5 give 0. Shift leaves the keyval lower-case and shows only in its
  // flag. The last flag, which the Super+F5 row sets by hand, is false.
  return {keyval, letter && ctrl && !alt ? keyval : 0u, ctrl, shift, alt, false};
}

TEST(BrowserKeys, EachKeyIsOneCommand) {
  // Most shortcuts stand next to a near miss with one modifier more or less, which has to give
  // `none` or a different command. A new shortcut needs both kinds of row, or a match that ignores
  // a modifier would go unnoticed.
  const Case cases[] = {
      {"F5", plain(GDK_KEY_F5), reload},
      {"Shift+F5", with(GDK_KEY_F5, false, true, false), reload_fresh},
      {"Ctrl+F5", with(GDK_KEY_F5, true, false, false), reload_fresh},
      {"Ctrl+Alt+F5 switches consoles", with(GDK_KEY_F5, true, false, true), none},
      {"Ctrl+R", with(GDK_KEY_r, true, false, false), reload},
      {"Ctrl+Shift+R", with(GDK_KEY_r, true, true, false), reload_fresh},
      {"Alt+R is the page's", with(GDK_KEY_r, false, false, true), none},
      {"Ctrl+W", with(GDK_KEY_w, true, false, false), close},
      {"Ctrl+Shift+W", with(GDK_KEY_w, true, true, false), none},
      {"Ctrl+P", with(GDK_KEY_p, true, false, false), print},
      {"Ctrl+F", with(GDK_KEY_f, true, false, false), find},
      {"Ctrl+Alt+F", with(GDK_KEY_f, true, false, true), none},
      {"F3", plain(GDK_KEY_F3), find_next},
      {"Shift+F3", with(GDK_KEY_F3, false, true, false), find_previous},
      {"Ctrl+F3", with(GDK_KEY_F3, true, false, false), none},
      {"Ctrl+G", with(GDK_KEY_g, true, false, false), find_next},
      {"Ctrl+Shift+G", with(GDK_KEY_g, true, true, false), find_previous},
      {"F6", plain(GDK_KEY_F6), next_part},
      {"Shift+F6", with(GDK_KEY_F6, false, true, false), previous_part},
      {"Alt+Left", with(GDK_KEY_Left, false, false, true), back},
      {"Alt+Right on the keypad", with(GDK_KEY_KP_Right, false, false, true), forward},
      {"Ctrl+Alt+Left is the desktop's", with(GDK_KEY_Left, true, false, true), none},
      {"Left", plain(GDK_KEY_Left), none},
      {"Back key", plain(GDK_KEY_Back), back},
      {"Ctrl+Shift+Y", with(GDK_KEY_y, true, true, false), downloads},
      {"Ctrl+Y is the page's (redo)", with(GDK_KEY_y, true, false, false), none},
      {"Super+F5", {GDK_KEY_F5, 0, false, false, false, true}, none},
      {"a plain letter", plain(GDK_KEY_r), none},
  };
  // EXPECT does not stop the loop, so one run reports each wrong row, with `what` naming it.
  for (const auto& c : cases) EXPECT_EQ(browser_command(c.key), c.command) << c.what;
}

}  // namespace
}  // namespace norva::gtk
