// Spell checking in the page's text fields, in the user's languages, as browsers do: the engine
// marks misspelt words and its context menu offers the corrections.
#include "norva/gtk/spelling.hpp"

#include <enchant.h>

#include <memory>
#include <string>
#include <vector>

#include "norva/gtk/spelling_languages.hpp"

namespace norva::gtk {
namespace {

// The dictionaries the engine's spell checker (enchant) has.
std::vector<std::string> installed_dictionaries() {
  const std::unique_ptr<EnchantBroker, decltype(&enchant_broker_free)> broker(enchant_broker_init(),
                                                                              enchant_broker_free);
  std::vector<std::string> tags;
  if (!broker) return tags;
  enchant_broker_list_dicts(
      broker.get(),
      [](const char* tag, const char*, const char*, const char*, void* out) {
        static_cast<std::vector<std::string>*>(out)->emplace_back(tag);
      },
      &tags);
  return tags;
}

}  // namespace

void check_spelling(WebKitWebContext* context) {
  std::vector<std::string> languages;
  for (const char* const* name = g_get_language_names(); *name; ++name) languages.emplace_back(*name);
  const auto dictionaries = spelling_dictionaries(languages, installed_dictionaries());
  // Without a dictionary for any of them, nothing to check with: the engine would guess one.
  if (dictionaries.empty()) return;
  std::vector<const char*> list;
  for (const auto& tag : dictionaries) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace norva::gtk
