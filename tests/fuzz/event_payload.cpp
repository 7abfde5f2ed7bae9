// Events through the real application: listeners in two web views, then one emit or emit_to with
// any event name, target and payload, nested up to hundreds of thousands of levels.
// - Nothing crashes or overflows the stack, however deep the payload.
// - A payload nested deeper than max_payload_depth is refused with payload_too_deep_text and
//   reaches no page; an invalid name or target gets its documented text.
// - Otherwise every listener of the event (of the target's web view, for emit_to) and no other gets
//   one script, which carries the payload serialised.
// Input, one field a line: "emit" or "emit_to <target>" (target: a label, "{label}" for an
// object, "-" for none, "#n" for a number), the event name, the nesting ("a<n>": n arrays,
// "o<n>": n objects around the payload), then the payload (JSON; other text becomes a string).
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "norva/core/bridge.hpp"
#include "norva/core/groups/groups.hpp"
#include "tests/fuzz/models.hpp"

namespace {

using namespace norva::fuzz;
using norva::Json;

struct Listener {
  std::string webview, event;
  unsigned handler;
};

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

void expect_rejection(const std::optional<Answer>& answer, const std::string& text, const std::string& context) {
  check(answer && !answer->ok && answer->json == dump(Json(text)), "an event call got another answer",
        context + ": expected " + text + ", got " + (answer ? answer->json : "nothing"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& p = pictavo_app();
  Fields fields(data, size);
  const auto mode = fields.next();
  const bool to = mode.starts_with("emit_to");
  const auto target_field = to && mode.size() > 8 ? mode.substr(8) : std::string_view{};
  const std::string event = as_sent(fields.next());
  const auto nesting = fields.next();
  const auto payload_text = fields.rest();

  // The payload's text: a JSON value as it is, other text as a string, wrapped `levels` deep.
  std::size_t levels = 0;
  if (nesting.size() > 1) std::from_chars(nesting.data() + 1, nesting.data() + nesting.size(), levels);
  levels = std::min<std::size_t>(levels, 300000);
  const bool objects = nesting.starts_with('o');
  std::optional<std::string> inner;
  if (!payload_text.empty())
    inner = is_json(norva::bridge::replace_lone_surrogates(payload_text)) ? std::string(payload_text)
                                                                          : dump(Json(std::string(payload_text)));
  else if (levels > 0) inner = "null";
  std::optional<std::string> payload;
  std::size_t depth = 0;
  Json inner_value;
  if (inner) {
    inner_value = Json::parse(norva::bridge::replace_lone_surrogates(*inner));
    depth = levels + depth_of(inner_value);
    payload.emplace();
    payload->reserve(inner->size() + levels * 6);
    for (std::size_t i = 0; i < levels; ++i) payload->append(objects ? "{\"k\":" : "[");
    payload->append(*inner);
    payload->append(levels, objects ? '}' : ']');
  }

  std::string args = "{\"event\":" + dump(Json(event));
  std::optional<std::string> target;  // the web view emit_to names
  std::optional<std::string> target_error;
  if (to) {
    const std::string missing =
        "invalid args `target` for command `emit_to`: command emit_to missing required key target";
    if (target_field == "-") {
      target_error = missing;
    } else if (target_field.starts_with('#')) {
      args += ",\"target\":5";
      target_error = "invalid args `target` for command `emit_to`: invalid type: integer `5`, expected a label";
    } else if (target_field.starts_with('{') && target_field.ends_with('}') && target_field.size() >= 2) {
      target = as_sent(target_field.substr(1, target_field.size() - 2));
      args += ",\"target\":{\"label\":" + dump(Json(*target)) + "}";
    } else {
      target = as_sent(target_field);
      args += ",\"target\":" + dump(Json(*target));
    }
  }
  if (payload) args += ",\"payload\":" + *payload;
  args += "}";

  // Listeners first: the event in both web views, and another event beside it.
  const std::vector<Listener> listeners = {{"main", event, 1}, {"other", event, 2}, {"main", "other-event", 3}};
  const bool valid = valid_event_name(event);
  const std::string bad_name = "invalid event name `" + event +
                               "`: only alphanumeric characters, `-`, `/`, `:` and `_`";
  for (const auto& l : listeners) {
    const auto answer = p.send(local_caller(l.webview), header("plugin:event|listen", p.key,
                                                               dump(Json{{"event", l.event}, {"handler", l.handler}})));
    if (valid_event_name(l.event)) check(answer && answer->ok, "listen was refused", l.event);
    else expect_rejection(answer, bad_name, "listen");
  }

  const std::string command = to ? "plugin:event|emit_to" : "plugin:event|emit";
  const auto answer = p.send(local_caller(), header(command, p.key, args));
  const std::string context = command + " " + args.substr(0, 300);
  const auto evaluated = std::exchange(p.backend->evaluated, {});
  p.reset_view("main");
  p.reset_view("other");

  if (!valid) {
    expect_rejection(answer, bad_name, context);
    check(evaluated.empty(), "an emit with an invalid name ran scripts", context);
    return 0;
  }
  if (depth > norva::max_payload_depth) {
    expect_rejection(answer, norva::payload_too_deep_text(), context);
    check(evaluated.empty(), "a payload too deep reached a page", context);
    return 0;
  }
  if (target_error) {
    expect_rejection(answer, *target_error, context);
    check(evaluated.empty(), "an emit_to without a valid target ran scripts", context);
    return 0;
  }
  check(answer && answer->ok && answer->json == "null", "a valid emit was not resolved", context);

  // Each listener of the event (in the target's view) gets one script carrying the payload.
  std::string serialised;
  for (std::size_t i = 0; i < levels; ++i) serialised.append(objects ? "{\"k\":" : "[");
  serialised += inner ? dump(inner_value) : "null";
  serialised.append(levels, objects ? '}' : ']');
  std::vector<const Listener*> reached;
  for (const auto& l : listeners)
    if (l.event == event && (!target || l.webview == *target)) reached.push_back(&l);
  check(evaluated.size() == reached.size(), "an emit reached another number of listeners", context);
  for (std::size_t i = 0; i < reached.size(); ++i) {
    const auto& [label, script] = evaluated[i];
    check(label == reached[i]->webview, "an emit ran its script in another web view", context);
    check(script.find("runCallback(" + std::to_string(reached[i]->handler) + ", ") != std::string::npos,
          "an emit called another callback", script);
    check(script.find("\"payload\":" + serialised) != std::string::npos, "a script lacks the payload", script);
  }
  return 0;
}
