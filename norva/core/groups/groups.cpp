#include "norva/core/groups/groups.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "norva/core/args.hpp"
#include "norva/core/error.hpp"
#include "norva/core/os.hpp"

namespace norva {
namespace {

namespace fs = std::filesystem;

using Handler = std::function<Json(App&, const Invoke&)>;

class Group final : public Extension {
 public:
  Group(std::string_view name, std::map<std::string, Handler, std::less<>> handlers)
      : commands_(core_command_list(name)), handlers_(std::move(handlers)) {
    for (const auto& [command, handler] : handlers_)
      if (!commands_.has(command))
        throw std::logic_error("a handler for " + command + ", not a command of " + std::string(name));
  }

  const CommandList& commands() const override { return commands_; }
  void setup(App& app, const Json*) override { app_ = &app; }
  void handle(Invoke call) override {
    const auto handler = handlers_.find(call.command);
    if (handler == handlers_.end())
      return call.responder.reject("plugin:" + std::string(name()) + "|" + call.command +
                                   " is not supported in this build");
    try {
      call.responder.resolve(handler->second(*app_, call));
    } catch (const Error& e) {
      call.responder.reject(e.text());
    }
  }

 private:
  const CommandList& commands_;
  std::map<std::string, Handler, std::less<>> handlers_;
  App* app_ = nullptr;  // set up before any call; the app outlives its extensions
};

// The window the call names in `label`, or the caller's own.
WindowInfo window_of(App& app, const Invoke& call, std::string_view command) {
  const auto& body = args::json(call, command, "label");
  std::string label = call.caller.window_label;
  if (body.is_object() && body.contains("label")) label = args::required_string(call, command, "label");
  auto info = app.window_info(label);
  if (!info) throw Error("window not found");
  return *info;
}

Json size_json(Size s) { return {{"width", s.width}, {"height", s.height}}; }
Json position_json(Point p) { return {{"x", p.x}, {"y", p.y}}; }

std::unique_ptr<Extension> app_group() {
  return std::make_unique<Group>(
      "app",
      std::map<std::string, Handler, std::less<>>{
          {"name", [](App& app, const Invoke&) { return Json(app.context().package.name); }},
          {"version",
           [](App& app, const Invoke&) {
             const auto& v = app.context().package.version;
             return Json(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch));
           }},
          {"identifier", [](App& app, const Invoke&) { return Json(app.context().config.identity.identifier); }},
          {"norva_version", [](App&, const Invoke&) { return Json(norva_version); }},
          // Run from a build tree, the program belongs to no installer package.
          {"bundle_type", [](App&, const Invoke&) { return Json(nullptr); }},
          // The image record itself: pages hold no image handles in this build.
          {"default_window_icon",
           [](App& app, const Invoke&) {
             const auto& icon = app.context().default_window_icon;
             if (!icon) return Json(nullptr);
             return Json{{"width", icon->width}, {"height", icon->height}, {"rgba", icon->rgba}};
           }},
      });
}

std::unique_ptr<Extension> window_group() {
  using W = WindowInfo;
  std::map<std::string, Handler, std::less<>> h;
  const auto flag = [](bool W::*field, std::string_view command) {
    return Handler(
        [field, command](App& app, const Invoke& call) { return Json(window_of(app, call, command).*field); });
  };
  h["title"] = [](App& app, const Invoke& call) { return Json(window_of(app, call, "title").title); };
  h["inner_size"] = [](App& app, const Invoke& call) {
    return size_json(window_of(app, call, "inner_size").inner_size);
  };
  h["outer_size"] = [](App& app, const Invoke& call) {
    return size_json(window_of(app, call, "outer_size").outer_size);
  };
  h["inner_position"] = [](App& app, const Invoke& call) {
    return position_json(window_of(app, call, "inner_position").inner_position);
  };
  h["outer_position"] = [](App& app, const Invoke& call) {
    return position_json(window_of(app, call, "outer_position").outer_position);
  };
  h["scale_factor"] = [](App& app, const Invoke& call) {
    return Json(window_of(app, call, "scale_factor").scale_factor);
  };
  h["theme"] = [](App& app, const Invoke& call) { return Json(window_of(app, call, "theme").theme); };
  for (const auto& [name, field] :
       std::vector<std::pair<std::string_view, bool W::*>>{{"is_maximized", &W::maximized},
                                                           {"is_minimized", &W::minimized},
                                                           {"is_fullscreen", &W::fullscreen},
                                                           {"is_focused", &W::focused},
                                                           {"is_visible", &W::visible},
                                                           {"is_decorated", &W::decorated},
                                                           {"is_resizable", &W::resizable},
                                                           {"is_maximizable", &W::maximizable},
                                                           {"is_minimizable", &W::minimizable},
                                                           {"is_closable", &W::closable},
                                                           {"is_enabled", &W::enabled},
                                                           {"is_always_on_top", &W::always_on_top}}) {
    h[std::string(name)] = flag(field, name);
  }
  h["get_all_windows"] = [](App& app, const Invoke&) { return Json(app.window_labels()); };
  h["internal_toggle_maximize"] = [](App& app, const Invoke& call) {
    app.toggle_maximize(window_of(app, call, "internal_toggle_maximize").label);
    return Json(nullptr);
  };
  return std::make_unique<Group>("window", std::move(h));
}

std::unique_ptr<Extension> webview_group() {
  return std::make_unique<Group>(
      "webview",
      std::map<std::string, Handler, std::less<>>{
          // Each window holds one web view, which carries the window's label.
          {"get_all_webviews",
           [](App& app, const Invoke&) {
             Json out = Json::array();
             for (const auto& label : app.window_labels()) out.push_back({{"label", label}, {"windowLabel", label}});
             return out;
           }},
          {"webview_size",
           [](App& app, const Invoke& call) { return size_json(window_of(app, call, "webview_size").inner_size); }},
          {"webview_position",
           [](App&, const Invoke&) {
             return position_json({0, 0});
           }},  // fills its window
      });
}

// Path functions work on the text of paths, with the platform's separators and rules.
std::unique_ptr<Extension> path_group() {
  const auto path_arg = [](const Invoke& call, std::string_view command) {
    return fs::path(args::required_string(call, command, "path"));
  };
  const auto paths_arg = [](const Invoke& call, std::string_view command) {
    const auto& body = args::json(call, command, "paths");
    const auto it = body.is_object() ? body.find("paths") : body.end();
    if (!body.is_object() || it == body.end())
      throw args::invalid(command, "paths", "command " + std::string(command) + " missing required key paths");
    if (!it->is_array())
      throw args::invalid(command, "paths", "invalid type: " + args::describe(*it) + ", expected a sequence");
    std::vector<fs::path> out;
    for (const auto& p : *it) {
      if (!p.is_string())
        throw args::invalid(command, "paths", "invalid type: " + args::describe(p) + ", expected a string");
      out.emplace_back(p.get<std::string>());
    }
    return out;
  };
  std::map<std::string, Handler, std::less<>> h;
  h["basename"] = [=](App&, const Invoke& call) { return Json(path_arg(call, "basename").filename().string()); };
  h["dirname"] = [=](App&, const Invoke& call) { return Json(path_arg(call, "dirname").parent_path().string()); };
  h["extname"] = [=](App&, const Invoke& call) {
    const auto ext = path_arg(call, "extname").extension().string();
    if (ext.empty()) throw Error("the path has no extension");
    return Json(ext.substr(1));
  };
  h["is_absolute"] = [=](App&, const Invoke& call) { return Json(path_arg(call, "is_absolute").is_absolute()); };
  h["normalize"] = [=](App&, const Invoke& call) {
    return Json(path_arg(call, "normalize").lexically_normal().string());
  };
  h["join"] = [=](App&, const Invoke& call) {
    fs::path out;
    for (const auto& p : paths_arg(call, "join")) out /= p;
    return Json(out.lexically_normal().string());
  };
  h["resolve"] = [=](App&, const Invoke& call) {
    fs::path out = fs::current_path();
    for (const auto& p : paths_arg(call, "resolve")) out /= p;
    return Json(out.lexically_normal().string());
  };
  return std::make_unique<Group>("path", std::move(h));
}

// Events between pages and the host: a page listens with one of its callbacks; an emit runs
// the callbacks of every listener of that event (emit_to: of one web view's listeners).
class EventGroup final : public Extension {
 public:
  const CommandList& commands() const override { return commands_; }
  void setup(App& app, const Json*) override { app_ = &app; }
  void on_document(std::string_view label) override {
    std::erase_if(listeners_, [&](const Listener& l) { return l.webview == label; });
  }

  // Runs on the main thread, like every dispatch.
  void handle(Invoke call) override {
    try {
      call.responder.resolve(run(call));
    } catch (const Error& e) {
      call.responder.reject(e.text());
    }
  }

 private:
  struct Listener {
    std::uint64_t id;
    std::string webview;
    std::string event;
    std::uint64_t handler;  // the page's callback number
  };

  static std::string event_name(const Invoke& call, std::string_view command) {
    auto name = args::required_string(call, command, "event");
    const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
    if (!valid) throw Error("invalid event name `" + name + "`: only alphanumeric characters, `-`, `/`, `:` and `_`");
    return name;
  }

  static std::uint64_t number(const Invoke& call, std::string_view command, std::string_view key) {
    const auto& body = std::get<Json>(call.body);
    const auto it = body.find(key);
    if (it == body.end())
      throw args::invalid(command, key,
                          "command " + std::string(command) + " missing required key " + std::string(key));
    if (!it->is_number_unsigned())
      throw args::invalid(command, key, "invalid type: " + args::describe(*it) + ", expected u64");
    return it->get<std::uint64_t>();
  }

  Json run(const Invoke& call) {
    const std::string_view command = call.command;
    if (std::holds_alternative<Bytes>(call.body)) throw Error("event commands take JSON arguments");
    const auto& body = std::get<Json>(call.body);
    if (command == "listen") {
      const auto event = event_name(call, command);
      const auto handler = number(call, command, "handler");
      listeners_.push_back({next_id_, call.caller.webview_label, event, handler});
      return next_id_++;
    }
    if (command == "unlisten") {
      const auto event = event_name(call, command);
      const auto id = number(call, command, "eventId");
      std::erase_if(listeners_, [&](const Listener& l) {
        return l.id == id && l.event == event && l.webview == call.caller.webview_label;
      });
      return nullptr;
    }
    const auto event = event_name(call, command);
    const auto found = body.is_object() ? body.find("payload") : body.end();
    if (found != body.end() && nested_deeper_than(*found, max_payload_depth)) throw Error(payload_too_deep_text());
    const Json payload = found != body.end() ? *found : Json();
    std::optional<std::string> target;
    if (command == "emit_to") {
      const auto it = body.find("target");
      if (it == body.end()) throw args::invalid(command, "target", "command emit_to missing required key target");
      if (it->is_string()) target = it->get<std::string>();
      else if (it->is_object() && it->contains("label") && (*it)["label"].is_string()) target = (*it)["label"];
      else throw args::invalid(command, "target", "invalid type: " + args::describe(*it) + ", expected a label");
    }
    // Copied first: a callback's own listen or unlisten must not disturb this loop.
    const auto listeners = listeners_;
    for (const auto& l : listeners) {
      if (l.event != event || (target && l.webview != *target)) continue;
      const Json message = {{"event", event}, {"id", l.id}, {"payload", payload}};
      app_->evaluate(l.webview, "window.__NORVA_INTERNALS__ && window.__NORVA_INTERNALS__.runCallback(" +
                                    std::to_string(l.handler) + ", " +
                                    message.dump(-1, ' ', false, Json::error_handler_t::replace) + ");");
    }
    return nullptr;
  }

  App* app_ = nullptr;
  const CommandList& commands_ = core_command_list("event");
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

std::unique_ptr<Extension> unsupported_group(std::string_view name) {
  return std::make_unique<Group>(name, std::map<std::string, Handler, std::less<>>{});
}

}  // namespace

std::string payload_too_deep_text() {
  return "event payload is nested deeper than " + std::to_string(max_payload_depth) + " levels";
}

std::vector<std::unique_ptr<Extension>> core_groups() {
  std::vector<std::unique_ptr<Extension>> groups;
  groups.push_back(app_group());
  groups.push_back(std::make_unique<EventGroup>());
  groups.push_back(unsupported_group("image"));
  groups.push_back(unsupported_group("menu"));
  groups.push_back(path_group());
  groups.push_back(unsupported_group("resources"));
  groups.push_back(unsupported_group("tray"));
  groups.push_back(webview_group());
  groups.push_back(window_group());
  return groups;
}

}  // namespace norva
