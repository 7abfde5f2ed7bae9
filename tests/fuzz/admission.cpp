// Admission through the real application: one page call from any caller, to any command, with any
// args, through App::receive with the run's key.
// - A plugin command is admitted exactly for a packaged page (by its URL, whatever the caller
//   claims) in the window "main", and only when the capability set lists it; the commands the
//   README says nobody may call are refused to everyone. Refused calls get the ACL text and
//   have no effect (no launch, no script, no window change).
// - `open_external` from a page that is neither packaged nor on the product site gets the ACL text.
// - Every call is answered once; every rejection text is one the shell or application documents.
// Input, one field a line: command (or "#<n>": the n-th command any manifest names), caller URL,
// window label, web view label, flags (L: the caller claims to be local, B: the rest is a bytes
// payload, K: a wrong key), then the args (JSON; other text becomes {"url": …, "path": …}).
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <set>

#include "desktop/site.hpp"
#include "norva/core/acl.hpp"
#include "norva/core/bridge.hpp"
#include "tests/fuzz/models.hpp"

namespace {

using namespace norva::fuzz;
using norva::Json;

// Every command name the manifests know, as pages spell them, and the application's own.
const std::vector<std::string>& known_names(const norva::CapabilitySet& set) {
  static const std::vector<std::string> names = [&] {
    std::set<std::string> all{"open_external"};
    for (const auto& [key, manifest] : set.manifests) {
      const std::string extension = key.starts_with("core:") ? key.substr(5) : key;
      for (const auto& [id, permission] : manifest.permissions)
        for (const auto& command : permission.allow) all.insert("plugin:" + extension + "|" + command);
    }
    return std::vector<std::string>(all.begin(), all.end());
  }();
  return names;
}

std::string command_name(std::string_view field, const norva::CapabilitySet& set) {
  if (field.starts_with('#')) {
    std::size_t n = 0;
    std::from_chars(field.data() + 1, field.data() + field.size(), n);
    const auto& names = known_names(set);
    return names[n % names.size()];
  }
  return as_sent(field);
}

// What the README's table says no page may ever call.
bool never_admitted(std::string_view name) {
  static const std::set<std::string_view, std::less<>> never = {"plugin:shell|execute",     "plugin:shell|spawn",
                                                                "plugin:shell|stdin_write", "plugin:shell|kill",
                                                                "plugin:app|app_show",      "plugin:app|app_hide"};
  static const std::set<std::string_view, std::less<>> window_changes = {"center",
                                                                         "close",
                                                                         "create",
                                                                         "destroy",
                                                                         "hide",
                                                                         "maximize",
                                                                         "minimize",
                                                                         "request_user_attention",
                                                                         "show",
                                                                         "start_dragging",
                                                                         "start_resize_dragging",
                                                                         "toggle_maximize",
                                                                         "unmaximize",
                                                                         "unminimize"};
  if (never.contains(name)) return true;
  constexpr std::string_view window = "plugin:window|";
  if (!name.starts_with(window)) return false;
  const auto command = name.substr(window.size());
  return command.starts_with("set_") || window_changes.contains(command);
}

// A rejection's text; every rejection is a JSON string.
std::string rejection_text(const Answer& answer, const std::string& context) {
  if (answer.ok) return {};
  const Json value = Json::parse(answer.json);
  check(value.is_string(), "a rejection that is not a text", context + ": " + answer.json);
  return value.get<std::string>();
}

std::string lowered(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& p = pictavo_app();
  const auto& capabilities = p.app->context().capabilities;
  static const bool never_granted = [&] {
    for (const auto& name : known_names(capabilities))
      check(!(never_admitted(name) && capabilities.allowed.contains(name)),
            "the capability set grants a command nobody may call", name);
    return true;
  }();
  (void)never_granted;
  Fields fields(data, size);
  const std::string name = command_name(fields.next(), capabilities);
  norva::Caller caller;
  caller.url = std::string(fields.next());
  caller.window_label = std::string(fields.next());
  caller.webview_label = std::string(fields.next());
  const auto flags = fields.next();
  caller.local = flags.find('L') != std::string_view::npos;
  const bool bytes_payload = flags.find('B') != std::string_view::npos;
  const bool wrong_key = flags.find('K') != std::string_view::npos;
  const auto rest = fields.rest();

  norva::InvokeBody body = Json::object();
  std::optional<norva::Bytes> bytes;
  std::optional<std::string> args;
  if (bytes_payload) {
    bytes = norva::Bytes(rest.begin(), rest.end());
    body = *bytes;
  } else if (!rest.empty()) {
    const std::string repaired = norva::bridge::replace_lone_surrogates(rest);
    args = is_json(repaired) ? std::string(rest) : dump(Json{{"url", std::string(rest)}, {"path", std::string(rest)}});
    body = Json::parse(norva::bridge::replace_lone_surrogates(*args));
  }
  std::string key = p.key;
  if (wrong_key) key.back() = key.back() == '0' ? '1' : '0';

  const int toggles = p.backend->toggles;
  const std::size_t windows = p.backend->windows.size();
  const auto answer = p.send(caller, header(name, key, args), bytes);
  const auto launched = p.launcher->take();
  const bool evaluated = !p.backend->evaluated.empty();
  const bool toggled = p.backend->toggles != toggles;
  p.backend->evaluated.clear();
  p.reset_view(caller.webview_label);

  const std::string context = name + " from " + dump(Json(caller.url)) + " in " + dump(Json(caller.window_label)) +
                              "/" + dump(Json(caller.webview_label));
  check(p.backend->windows.size() == windows, "a page call opened a window", context);
  if (wrong_key) {
    check(!answer && launched.empty() && !evaluated && !toggled, "a call with a wrong key was not dropped", context);
    return 0;
  }
  check(answer.has_value(), "a well-formed call with the right key was dropped", context);
  const std::string text = rejection_text(*answer, context);
  if (!answer->ok) check(known_rejection(text), "an unknown rejection text", context + ": " + answer->json);

  // This back end serves its own pages on norva://; the grants name the window "main" only.
  const bool local = caller.url.starts_with("norva://");
  const auto refused_by_acl = [&] { return !answer->ok && answer->json == dump(Json(norva::acl_refusal(name))); };

  if (name == "open_external") {
    const bool product = pictavo::on_product_site(caller.url);
    if (!local && lowered(caller.url).find("pictavo.app") == std::string::npos)
      check(!product, "a page off the product site counts as on it", context);
    if (!local && !product) {
      check(refused_by_acl() && launched.empty(), "open_external from a foreign page was not refused", context);
    } else {
      const Expected expected = expect_open_external(body);
      check_answer(*answer, expected, context);
      check(
          launched.size() == (expected.launch ? 1u : 0u) && (!expected.launch || launched.front() == *expected.launch),
          "open_external launched something else than the admitted target", context);
    }
    check(!evaluated && !toggled, "open_external had another effect", context);
    return 0;
  }
  if (!name.starts_with("plugin:")) {
    check(!answer->ok && answer->json == dump(Json("Command " + name + " not found")),
          "an unknown application command was not refused as not found", context + ": " + answer->json);
    check(launched.empty() && !evaluated && !toggled, "an unknown command had an effect", context);
    return 0;
  }

  const bool admitted = capabilities.allowed.contains(name) && local && caller.window_label == "main";
  const bool granted = !norva::access(capabilities, name, norva::CallerOrigin{local, caller.url}, caller.window_label,
                                      caller.webview_label)
                            .empty();
  check(granted == admitted,
        granted ? "access() admits a caller the grants do not name" : "access() refuses a granted caller", context);
  check(!(admitted && never_admitted(name)), "the capability set grants a command nobody may call", context);
  if (!admitted) {
    check(refused_by_acl(), "a plugin command was not refused to a caller without a grant",
          context + ": " + answer->json);
    check(launched.empty() && !evaluated && !toggled, "a refused plugin command had an effect", context);
    return 0;
  }
  check(!refused_by_acl(), "an admitted command got the ACL text", context);
  if (!answer->ok) {
    check(!(text.starts_with("plugin ") && text.ends_with(" not found")) &&
              !(text.starts_with("Command ") && text.ends_with(" not found")),
          "an admitted command has no handler", context + ": " + text);
  }
  if (name == "plugin:shell|open") {
    const Expected expected = expect_shell_open(body);
    check_answer(*answer, expected, context);
    check(launched.size() == (expected.launch ? 1u : 0u) && (!expected.launch || launched.front() == *expected.launch),
          "plugin:shell|open launched something else than the admitted target", context);
  } else {
    check(launched.empty(), "a command other than the two open commands launched something", context);
  }
  check(!toggled || name == "plugin:window|internal_toggle_maximize",
        "a command other than the toggle changed a window", context);
  check(!evaluated, "an event reached a listener that no longer exists", context);
  return 0;
}
