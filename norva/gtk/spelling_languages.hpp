#pragma once
// Which of the spell checker's dictionaries serve the user's languages.
#include <string>
#include <vector>

namespace norva::gtk {

// The dictionaries for `languages` (the user's, most preferred first, as g_get_language_names()
// gives them: "de_DE.UTF-8", "de_DE", "de", "C"), in that order, one per language: the language's
// own dictionary, or else one of `dictionaries` for the same language, its main country's first
// ("de_AT", "de" → "de_DE"). "C" and "POSIX" name none; when no language is named at all, the
// dictionaries are English's.
std::vector<std::string> spelling_dictionaries(const std::vector<std::string>& languages,
                                               std::vector<std::string> dictionaries);

}  // namespace norva::gtk
