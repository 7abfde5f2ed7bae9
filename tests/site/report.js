// Sends what a test page saw back to the test site's server.
function report(kind, data) {
  return fetch('/report', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(Object.assign({ kind: kind }, data || {})),
    keepalive: true
  });
}
