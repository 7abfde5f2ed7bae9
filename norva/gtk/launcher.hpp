#pragma once
// Opening targets on Linux (launcher.cpp), and how its messages show an address.
#include <cstddef>
#include <string>
#include <string_view>

namespace norva::gtk {

// An address as a message may show it: control characters escaped, a very long one cut in the
// middle, at most `max_chars` characters.
std::string display_address(std::string_view address, std::size_t max_chars = 80);

// The message that nothing on this computer may open `address`.
void tell_cannot_open(const std::string& address);

}  // namespace norva::gtk
