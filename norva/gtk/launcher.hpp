#pragma once
// Opening targets on Linux (launcher.cpp), and how its messages show an address.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "norva/guard/requester.hpp"

namespace norva::gtk {

// The activations launches used up, on every road out of the app: one activation, one launch.
guard::Activations& spent_activations();

// The kind of the questions about handing an address to another application: refusals of any of
// them count against the document together.
inline constexpr const char* launch_question_kind = "external-address";

// Hands `address` to `app` (the scheme's own handler, never whatever opens files: the page chose
// the address) with the desktop's launch context: the time of the user's event and startup
// notice. Every launch for a page on the main thread goes this way; a failure is logged.
void launch_for_page(GAppInfo* app, const std::string& address);

// Page calls from the view labelled `label` that may not launch at once are asked about in its
// prompt bar. Main thread only; the view's entry goes with it.
void ask_launches_in(const std::string& label, WebKitWebView* view);

// An address as a message may show it: control characters escaped, a very long one cut in the
// middle, at most `max_chars` characters.
std::string display_address(std::string_view address, std::size_t max_chars = 80);

// The message that nothing on this computer may open `address`.
void tell_cannot_open(const std::string& address);

}  // namespace norva::gtk
