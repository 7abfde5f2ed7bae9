// The shell's global page API: defines `window.__NORVA__` with `core.invoke` and `event` (listen,
// emit, emitTo). Extensions add their members to that object in their own API scripts, which run
// after it.
(function () {
  var internals = window.__NORVA_INTERNALS__;
  if (!internals) return;
  var invoke = internals.invoke;
  function unlisten(event, id, handler) {
    internals.unregisterCallback(handler);
    return invoke('plugin:event|unlisten', { event: event, eventId: id });
  }
  Object.defineProperty(window, '__NORVA__', {
    value: {
      core: { invoke: function (cmd, args) { return invoke(cmd, args); } },
      event: {
        // Resolves with a function that stops listening.
        listen: function (event, fn) {
          var handler = internals.transformCallback(fn);
          return invoke('plugin:event|listen', { event: event, handler: handler }).then(function (id) {
            return function () { return unlisten(event, id, handler); };
          });
        },
        emit: function (event, payload) { return invoke('plugin:event|emit', { event: event, payload: payload }); },
        emitTo: function (target, event, payload) {
          return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
        }
      }
    },
    configurable: true
  });
})();
