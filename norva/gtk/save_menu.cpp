// "Save Image As" and "Save Link As" in the page's context menu (and no item that does nothing):
// the engine's own items save at
// once under the name it guesses (a data: address's payload, "download" for a blob:); ours start
// the same download marked so that the file chooser asks where (downloads.cpp).
#include "norva/gtk/save_menu.hpp"

#include <glib/gi18n.h>

#include <memory>
#include <string>

#include "norva/gtk/downloads/downloads.hpp"
#include "norva/gtk/gobject.hpp"

namespace norva::gtk {
namespace {

constexpr const char* actions_key = "norva-save-menu";

struct SaveItem {
  WebKitContextMenuAction replaces;
  const char* action;
  const char* label;          // in the menu
  const char* chooser_title;  // of the file chooser it opens
  const char* (*address)(WebKitHitTestResult*);
};

constexpr SaveItem save_items[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "save-image", N_("Save Image As…"), N_("Save Image"),
     webkit_hit_test_result_get_image_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "save-link", N_("Save Link As…"), N_("Save Link"),
     webkit_hit_test_result_get_link_uri},
};

// One action per item and web view, for the view's menus; the address comes with each menu.
struct SaveAction {
  WebKitWebView* view = nullptr;
  const SaveItem* item = nullptr;
  GObjectPtr<GSimpleAction> action;
};

struct SaveActions {
  SaveAction actions[std::size(save_items)];
};

// The engine's "… in New Window" items ask the page's window for a new one as a script would, and
// the pop-up rules refuse it: they would do nothing, so they are not offered. "Open Link" and the
// page's own links open what the link rules allow.
constexpr WebKitContextMenuAction new_window_items[] = {
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW};

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                         SaveActions* self) {
  for (const auto action : new_window_items) {
    GList* items = webkit_context_menu_get_items(menu);
    for (GList* l = items; l; l = l->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(l->data);
      if (webkit_context_menu_item_get_stock_action(item) != action) continue;
      webkit_context_menu_remove(menu, item);
      break;
    }
  }
  for (std::size_t i = 0; i < std::size(save_items); ++i) {
    const SaveItem& item = save_items[i];
    GList* items = webkit_context_menu_get_items(menu);
    for (GList* l = items; l; l = l->next) {
      auto* engine_item = static_cast<WebKitContextMenuItem*>(l->data);
      if (webkit_context_menu_item_get_stock_action(engine_item) != item.replaces) continue;
      const char* address = item.address(hit);
      const int position = g_list_position(items, l);
      webkit_context_menu_remove(menu, engine_item);
      if (address)
        webkit_context_menu_insert(
            menu,
            webkit_context_menu_item_new_from_gaction(G_ACTION(self->actions[i].action.get()), _(item.label),
                                                      g_variant_new_string(address)),
            position);
      break;
    }
  }
  return FALSE;  // the menu shows, with ours in the engine's places
}

}  // namespace

void attach_save_menu(const WindowParts& parts) {
  auto self = std::make_unique<SaveActions>();
  for (std::size_t i = 0; i < std::size(save_items); ++i) {
    SaveAction& a = self->actions[i];
    a.view = parts.view;
    a.item = &save_items[i];
    a.action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(a.item->action, G_VARIANT_TYPE_STRING));
    g_signal_connect(a.action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* address, SaveAction* s) {
                       save_as(s->view, g_variant_get_string(address, nullptr), s->item->chooser_title);
                     }),
                     &a);
  }
  SaveActions& kept = keep_with(parts.view, actions_key, std::move(self));
  g_signal_connect(parts.view, "context-menu", G_CALLBACK(on_context_menu), &kept);
}

}  // namespace norva::gtk
