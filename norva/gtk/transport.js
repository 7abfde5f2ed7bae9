// The page end of the WebKitGTK channel, evaluated by the bridge before any page script runs.
// Our web-process extension gives each top-level document a native `__norva_post(header, bytes,
// done)`: it tags the call with the document's URL as WebKit knows it, and calls `done` with the
// host's answer. The bridge takes it here and it leaves `window`, so page scripts never reach it.
(function () {
  var post = window.__norva_post;
  delete window.__norva_post;
  return post;
})()
