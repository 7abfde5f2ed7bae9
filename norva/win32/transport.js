// The page end of the WebView2 message channel, evaluated by the bridge before any page script
// runs: a call goes out as {"id", "token", "header", "bytes" (hex)}, its answer comes back as
// [id, ok, text, token]. The runtime posts answers to whichever document is loaded by then, and
// every document numbers its calls from 1: the token, made here for this document alone, is how
// an answer meant for an earlier document is told from one to our own call of the same number.
// Everything it uses is captured first; a page that meddles with the prototypes it could still
// reach (MessageEvent's data, a typed array's length) can only spoil its own calls.
(function () {
  'use strict';
  var webview = window.chrome && window.chrome.webview;
  if (!webview) return undefined;
  var post = webview.postMessage.bind(webview), listen = webview.addEventListener.bind(webview);
  var stringify = JSON.stringify, parse = JSON.parse, digits = '0123456789abcdef';
  function hex(bytes) {
    var out = '';
    for (var i = 0; i < bytes.length; i++) out += digits[bytes[i] >> 4] + digits[bytes[i] & 15];
    return out;
  }
  var token = hex(crypto.getRandomValues(new Uint8Array(16)));
  var waiting = Object.create(null), next = 1;
  listen('message', function (event) {
    var reply;
    try { reply = parse(event.data); } catch (e) { return; }
    if (!reply || typeof reply !== 'object' || reply[3] !== token) return;
    var done = waiting[reply[0]];
    if (!done) return;
    delete waiting[reply[0]];
    done(reply[1] === true, reply[2]);
  });
  return function (header, bytes, done) {
    var id = next++;
    waiting[id] = done;
    var text = '{"id":' + id + ',"token":"' + token + '","header":' + stringify(header);
    if (bytes) text += ',"bytes":"' + hex(bytes) + '"';
    post(text + '}');
  };
})()
