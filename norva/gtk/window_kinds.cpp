/*
 * Assembles a window by running a fixed list of attach calls over one shared WindowParts, one list
 * for a shell window and one for a pop-up. The lists differ in order as well as in content, so a
 * part meant for both kinds of window has to be added to both.
 */
#include "norva/gtk/window_kinds.hpp"

#include "norva/gtk/automatic_downloads.hpp"
#include "norva/gtk/browser_keys.hpp"
#include "norva/gtk/clipboard_pictures.hpp"
#include "norva/gtk/closing.hpp"
#include "norva/gtk/downloads/panel.hpp"
#include "norva/gtk/external_addresses.hpp"
#include "norva/gtk/page_recovery.hpp"
#include "norva/gtk/page_screen.hpp"
#include "norva/gtk/permission_requests.hpp"
#include "norva/gtk/prompts.hpp"
#include "norva/gtk/save_menu.hpp"
#include "norva/gtk/script_dialogs.hpp"

namespace norva::gtk {

void attach_main_window_parts(const WindowParts& parts) {
  attach_download_indicator(parts);
  attach_automatic_downloads(parts);
  attach_permission_prompts(parts);
  // attach_closing runs before attach_script_dialogs, since its result is the argument the dialogs
  // are attached with.
  attach_script_dialogs(parts, attach_closing(parts));
  attach_clipboard_pictures(parts);
  attach_page_recovery(parts);
  attach_browser_keys(parts);
  attach_save_menu(parts);
  attach_external_addresses(parts, false);
  attach_page_screen(parts);
}

void attach_popup_parts(const WindowParts& parts, WebKitWebView* opener) {
  attach_download_indicator(parts, false);
  attach_prompt_bar(parts);
  attach_script_dialogs(parts, attach_closing(parts));
  attach_automatic_downloads(parts, opener);
  attach_external_addresses(parts, true);
  attach_page_screen(parts);
  attach_browser_keys(parts);
  attach_save_menu(parts);
}

}  // namespace norva::gtk
