// Links the page opens in a new window (target="_blank") to a web, mail or phone address go to
// the user's default handler through plugin:shell|open, not to a new engine window.
// The shell wraps this body in a function of its own; it runs once per document.

// Taken now, before the page's own scripts run, so that they cannot swap them later.
var doc = document;
var internals = window.__NORVA_INTERNALS__;
var matches = Element.prototype.matches;
var schemes = ['http://', 'https://', 'mailto:', 'tel:'];

// Any failure, a missing bridge included, becomes a rejected promise: the click handler itself
// never throws. The promise is left unhandled on purpose, so that a refused call shows up.
async function open(path) {
  return internals.invoke('plugin:shell|open', { path: path });
}

function opensOutside(anchor) {
  var href = anchor.href;  // the resolved address; an SVG anchor has an object here
  if (typeof href !== 'string' || href === '' || anchor.target !== '_blank') return false;
  for (var i = 0; i < schemes.length; i++) {
    if (href.slice(0, schemes[i].length) === schemes[i]) return true;
  }
  return false;
}

function onClick(event) {
  // The nearest anchor decides, even when it is not one we take.
  for (var node = event.target; node; node = node.parentElement) {
    if (node.nodeType !== 1 || !matches.call(node, 'a')) continue;
    if (opensOutside(node)) {
      open(node.href);
      event.preventDefault();
    }
    return;
  }
}

function attach() {
  var body = doc.querySelector('body');
  if (body) body.addEventListener('click', onClick);
}

if (doc.readyState === 'complete' || doc.readyState === 'interactive') {
  attach();
} else {
  // once: a second DOMContentLoaded (one the page dispatches itself) must not attach again.
  window.addEventListener('DOMContentLoaded', attach, { capture: true, once: true });
}
