#include "norva/gtk/page_channel.hpp"

#include <optional>

#include "norva/gtk/main_thread.hpp"
#include "norva/gtk/webext/protocol.hpp"

namespace norva::gtk {

using webext::invoke_message;
using webext::reply_message;

bool PageChannel::receive(WebKitUserMessage* message, const std::string& label) {
  if (g_strcmp0(webkit_user_message_get_name(message), invoke_message) != 0) return false;
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(webext::invoke_type))) return false;
  const char* url = nullptr;
  const char* header = nullptr;
  gboolean has_bytes = FALSE;
  GVariant* raw_bytes = nullptr;
  guint64 activation = 0;
  g_variant_get(params, "(&s&sb@ayt)", &url, &header, &has_bytes, &raw_bytes, &activation);
  const GVariantPtr bytes_holder(raw_bytes);
  std::optional<Bytes> bytes;
  if (has_bytes) {
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(raw_bytes, &size, 1));
    bytes.emplace(data, data + size);
  }
  // Each web view carries its window's label; the URL is the document's, as the engine reports it.
  Caller caller{label, label, url};
  caller.activation = activation;
  const std::uint64_t id = waiting_->next++;
  waiting_->messages.emplace(id, GObjectPtr<WebKitUserMessage>::ref(message));
  std::weak_ptr<Waiting> waiting = waiting_;
  const bool taken = host_.receive(caller, header, std::move(bytes), [waiting, id](bool ok, std::string json) {
    run_on_main([waiting, id, ok, json = std::move(json)] {
      const auto live = waiting.lock();
      if (!live) return;
      const auto it = live->messages.find(id);
      if (it == live->messages.end()) return;
      webkit_user_message_send_reply(
          it->second.get(),
          webkit_user_message_new(reply_message, g_variant_new(webext::reply_type, ok, json.c_str())));
      live->messages.erase(it);
    });
  });
  if (!taken) waiting_->messages.erase(id);
  return taken;
}

}  // namespace norva::gtk
