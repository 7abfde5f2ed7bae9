#include "norva/gtk/spelling_languages.hpp"

#include <algorithm>
#include <cctype>

namespace norva::gtk {
namespace {

// "de_DE.UTF-8@euro" → "de_DE": dictionaries are named by language and country alone.
std::string without_codeset(const std::string& name) { return name.substr(0, name.find_first_of(".@")); }

std::string language_of(const std::string& tag) { return tag.substr(0, tag.find_first_of("_-")); }

// "de" → "de_DE": the country a language is named after, where there is one.
std::string main_country_tag(const std::string& language) {
  std::string tag = language + "_";
  for (const char c : language) tag += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tag;
}

}  // namespace

std::vector<std::string> spelling_dictionaries(const std::vector<std::string>& languages,
                                               std::vector<std::string> dictionaries) {
  std::sort(dictionaries.begin(), dictionaries.end());
  const auto has = [&](const std::string& tag) {
    return std::find(dictionaries.begin(), dictionaries.end(), tag) != dictionaries.end();
  };
  std::vector<std::string> chosen;
  std::vector<std::string> served;  // languages a chosen dictionary is for
  bool named = false;               // whether the locale names any language
  for (const auto& name : languages) {
    const auto tag = without_codeset(name);
    const auto language = language_of(tag);
    if (tag.empty() || tag == "C" || tag == "POSIX") continue;
    named = true;
    if (std::find(served.begin(), served.end(), language) != served.end()) continue;
    std::string pick;
    if (has(tag)) pick = tag;
    else if (has(main_country_tag(language))) pick = main_country_tag(language);
    else if (const auto same = std::find_if(dictionaries.begin(), dictionaries.end(),
                                            [&](const std::string& d) { return language_of(d) == language; });
             same != dictionaries.end())
      pick = *same;
    if (pick.empty()) continue;
    chosen.push_back(pick);
    served.push_back(language);
  }
  // A locale that names no language (C.UTF-8, as containers and servers set): the interface is
  // English, and so is the spelling.
  if (!named) return spelling_dictionaries({"en_US", "en"}, std::move(dictionaries));
  return chosen;
}

}  // namespace norva::gtk
