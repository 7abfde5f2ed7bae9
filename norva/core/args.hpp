#pragma once
// Reading a command's arguments out of a page call, with the texts pages see when they are wrong.
#include <optional>
#include <string>
#include <string_view>

#include "norva/core/error.hpp"
#include "norva/core/page_call.hpp"

namespace norva::args {

// What a JSON value is, as the error texts name it: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const Json& value);

// The call's args as JSON. Throws Error with the page's text when they are bytes; `key` names the
// argument the command wanted.
const Json& json(const Invoke& call, std::string_view command, std::string_view key);

// The member `key` of the call's args as a string. Throws Error with the page's text when args
// are bytes, the member is missing (or args is no object), or it is not a string.
std::string required_string(const Invoke& call, std::string_view command, std::string_view key);

// Like required_string, but absent or null gives nothing.
std::optional<std::string> optional_string(const Invoke& call, std::string_view command, std::string_view key);

// "invalid args `{key}` for command `{command}`: {reason}"
Error invalid(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace norva::args
