#pragma once
#include <string_view>

namespace norva {

// The shell's global page API script: defines `window.__NORVA__` with `core.invoke`.
// Extensions add their members to that object in their own API scripts, which run after it.
inline constexpr std::string_view global_api_script = R"JS((function () {
  var internals = window.__NORVA_INTERNALS__;
  if (!internals) return;
  var invoke = internals.invoke;
  Object.defineProperty(window, '__NORVA__', {
    value: { core: { invoke: function (cmd, args) { return invoke(cmd, args); } } },
    configurable: true
  });
})();)JS";

}  // namespace norva
