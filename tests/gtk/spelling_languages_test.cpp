// Which dictionaries check the page's spelling for the user's languages.
#include "norva/gtk/spelling_languages.hpp"

#include <gtest/gtest.h>

namespace norva::gtk {
namespace {

using Tags = std::vector<std::string>;

TEST(SpellingDictionaries, FollowTheUsersLanguagesWithTheDictionariesThereAre) {
  const Tags installed = {"en_US", "en_GB", "de_BE", "de_DE", "de_LU", "fr_FR", "pt_BR", "pt_PT"};
  const struct {
    Tags languages;
    Tags chosen;
  } cases[] = {
      // g_get_language_names() for LANG=de_DE.UTF-8: one dictionary, not one per spelling of it.
      {{"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}, {"de_DE"}},
      {{"en_GB.UTF-8", "en_GB", "en", "C"}, {"en_GB"}},
      // A country without a dictionary of its own: the language's main country first.
      {{"de_AT.UTF-8", "de_AT", "de", "C"}, {"de_DE"}},
      {{"de", "C"}, {"de_DE"}},
      {{"en", "C"}, {"en_GB"}},  // no "en_EN": the first in order
      {{"pt_BR", "pt", "C"}, {"pt_BR"}},
      {{"pt", "C"}, {"pt_PT"}},
      // Several languages, in the user's order; one without any dictionary is left out.
      {{"fr_CA.UTF-8@euro", "fr_CA", "fr", "ja_JP", "ja", "en_US", "en", "C"}, {"fr_FR", "en_US"}},
      {{"ja_JP.UTF-8", "ja_JP", "ja", "C"}, {}},  // a language without a dictionary: none, not English
      // A locale that names no language (LANG=C.UTF-8): English.
      {{"C.UTF-8", "C", "POSIX", ""}, {"en_US"}},
      {{"C"}, {"en_US"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languages.front());
    EXPECT_EQ(spelling_dictionaries(c.languages, installed), c.chosen);
  }
  EXPECT_EQ(spelling_dictionaries({"de_DE", "de"}, {}), Tags{});
  EXPECT_EQ(spelling_dictionaries({"C"}, {"en_GB", "de_DE"}), Tags{"en_GB"});  // another English
  EXPECT_EQ(spelling_dictionaries({"C"}, {"de_DE"}), Tags{});
}

}  // namespace
}  // namespace norva::gtk
