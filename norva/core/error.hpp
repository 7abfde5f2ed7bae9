#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace norva {

// Every failure the shell reports to its caller; the text is what the user or page sees.
// Read it with text(): what() ends at the first NUL, and page strings may hold one.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& text) : std::runtime_error(text), text_(text) {}
  explicit Error(const char* text) : Error(std::string(text)) {}
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Writes `message` (and ": " + `cause` when given) as one line to standard error, tells the user
// through the fatal notice if one is set, then ends the process at once through the OS's
// fail-fast service: for states the program cannot go on from.
[[noreturn]] void fatal_stop(std::string_view message, std::string_view cause = {});

// How a fatal stop is told to the user besides its line on standard error, which a program
// started from the desktop has nowhere to show: a back end sets one once it has a window (its
// disappearing would otherwise be all the user sees); nullptr when the user has been told
// already. It returns once the user has closed it; a fatal stop inside it ends at once.
using FatalNotice = void (*)(std::string_view message, std::string_view cause);
void set_fatal_notice(FatalNotice notice);

}  // namespace norva
