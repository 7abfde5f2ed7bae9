// The words of the parts we draw ourselves (bars, panels, questions, the recovery page), through
// gettext: _("…") for a text, N_("…") for one kept in a table and translated where it is shown,
// format(_("… %s …"), …) for a sentence with a value in it, so translators see it whole.
#pragma once

#include <glib/gi18n.h>

#include <string>

namespace norva::gtk {

// Binds the app's text domain to its catalogues: in a build tree, a locale folder beside the
// executable; installed, the system's locale folder, found from the executable's. Called once,
// after GTK has set the locale from the environment.
void use_translations(const std::string& domain);

std::string format(const char* format, ...) G_GNUC_PRINTF(1, 2);

// The interface's language as a BCP 47 tag, "en" when no catalogue is in use: for our pages' lang.
std::string interface_language();

}  // namespace norva::gtk
