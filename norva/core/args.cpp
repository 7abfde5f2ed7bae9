#include "norva/core/args.hpp"

#include "norva/core/error.hpp"

namespace norva::args {
namespace {

// The member, or nullptr when absent; throws for a bytes payload.
const Json* member(const Invoke& call, std::string_view command, std::string_view key) {
  const Json& body = json(call, command, key);
  if (!body.is_object()) return nullptr;
  const auto it = body.find(key);
  return it == body.end() ? nullptr : &*it;
}

std::string expect_string(const Json& value, std::string_view command, std::string_view key) {
  if (!value.is_string()) throw invalid(command, key, "invalid type: " + describe(value) + ", expected a string");
  return value.get<std::string>();
}

}  // namespace

const Json& json(const Invoke& call, std::string_view command, std::string_view key) {
  if (std::holds_alternative<Bytes>(call.body))
    throw invalid(command, key,
                  "command " + std::string(command) + " expected a value for key " + std::string(key) +
                      " but the IPC call used a bytes payload");
  return std::get<Json>(call.body);
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "unknown";
  }
}

Error invalid(std::string_view command, std::string_view key, std::string_view reason) {
  return Error("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: " + std::string(reason));
}

std::string required_string(const Invoke& call, std::string_view command, std::string_view key) {
  const Json* value = member(call, command, key);
  if (!value)
    throw invalid(command, key, "command " + std::string(command) + " missing required key " + std::string(key));
  return expect_string(*value, command, key);
}

std::optional<std::string> optional_string(const Invoke& call, std::string_view command, std::string_view key) {
  const Json* value = member(call, command, key);
  if (!value || value->is_null()) return std::nullopt;
  return expect_string(*value, command, key);
}

}  // namespace norva::args
