#pragma once
// Reference answers for the fuzz targets, written from the documented behaviour (README, the
// headers' contracts) rather than from the code they check.
#include <optional>
#include <string>
#include <string_view>

#include "norva/core/page_call.hpp"
#include "tests/fuzz/pictavo.hpp"

namespace norva::fuzz {

struct Expected {
  bool ok = false;
  Json value;                    // the answer's JSON value
  std::optional<Launch> launch;  // what reaches the launcher, if anything
};

// The default open scope `^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+`, searched with only a line
// feed ending a line: a scheme prefix, one word character, then at least one character that is not a line
// feed. Decided by hand wherever the two characters after the prefix are ASCII; nothing when only
// the Unicode word class can tell.
std::optional<bool> reference_scope(std::string_view target);

// The default scope's verdict: the hand-written reference where it decides, else the matcher's.
bool default_scope_allows(std::string_view target);

// The refusal text of the default scope.
std::string scope_refusal();

// What a caller allowed to use them gets from `open_external` and `plugin:shell|open`.
Expected expect_open_external(const InvokeBody& body);
Expected expect_shell_open(const InvokeBody& body);

// Whether `text` is one of the rejection texts the shell or the application produce. The two
// texts that mean a handler went wrong ("command ended without an answer", "Command x failed")
// and any text of an exception that escaped a handler (library messages) are not.
bool known_rejection(std::string_view text);

// Compares an answer with the expected one, byte for byte as the page receives it.
void check_answer(const Answer& got, const Expected& expected, std::string_view context);

}  // namespace norva::fuzz
