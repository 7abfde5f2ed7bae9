// The page bridge, the first script of every shell web view, called with the back end's
// transport and the run's invoke key. The key appears only as an argument of that call:
// `invoke.toString()` shows its own body, which names the key but does not hold it. Strict mode
// keeps `caller` and `callee` from reaching the bridge's own functions. Everything the bridge
// uses is captured before any page script runs, and the message text is built by concatenation,
// so that no object a page can reach through prototypes (toJSON, getters, a replaced JSON or
// Promise) ever sees the key.
(function (post, key) {
  'use strict';
  if (typeof post !== 'function') return;
  var stringify = JSON.stringify, parse = JSON.parse, P = Promise, apply = Reflect.apply, S = String;
  var AB = ArrayBuffer, U8 = Uint8Array, isView = AB.isView, create = Object.create;
  var freeze = Object.freeze, define = Object.defineProperty;
  var viewProto = Reflect.getPrototypeOf(U8.prototype);
  var getter = function (name) { return Reflect.getOwnPropertyDescriptor(viewProto, name).get; };
  var bufferOf = getter('buffer'), offsetOf = getter('byteOffset'), lengthOf = getter('byteLength');
  var keyField = ',"key":' + stringify(key);
  function header(cmd, args, bytes) {
    var text = '{"cmd":' + stringify(S(cmd)) + keyField;
    if (bytes) return text + '}';
    var json = stringify(args);
    return json === undefined ? text + '}' : text + ',"args":' + json + '}';
  }
  function invoke(cmd, args) {
    return new P(function (resolve, reject) {
      if (args === undefined) args = {};
      var bytes = null;
      if (args instanceof AB) bytes = new U8(args);
      else if (isView(args))
        bytes = new U8(apply(bufferOf, args, []), apply(offsetOf, args, []), apply(lengthOf, args, []));
      post(header(cmd, args, bytes), bytes, function (ok, text) { (ok ? resolve : reject)(parse(text)); });
    });
  }
  // Page functions the host calls back (events), by number; an object without a prototype, so
  // no prototype method a page could replace is involved.
  var callbacks = create(null), nextCallback = 1;
  var internals = create(null);
  internals.invoke = function (cmd, args) { return invoke(cmd, args); };
  internals.transformCallback = function (fn) { var id = nextCallback++; callbacks[id] = fn; return id; };
  internals.unregisterCallback = function (id) { delete callbacks[id]; };
  internals.runCallback = function (id, payload) { var fn = callbacks[id]; if (fn) fn(payload); };
  var descriptor = create(null);
  descriptor.value = freeze(internals);
  descriptor.configurable = true;
  define(window, '__NORVA_INTERNALS__', descriptor);
})
