// Link clicks against the shell's link-click script.
// dom: what the case puts in the page, as [tag, attributes, ...children] ("svg:" tags in the SVG
// namespace); built through the DOM, since the HTML parser never nests anchors. click: a selector
// for the clicked element inside the case (default: the outermost one); clickText: dispatch on the
// clicked element's first text node instead. init: extra MouseEvent fields.
// expect: "open" = the click is prevented and plugin:shell|open gets `path` once; "engine" = the
// click is left alone and nothing is invoked.
var LINK_CLICK_CASES = (function () {
  var here = location.origin;
  function a(href, target) {
    var attrs = {};
    if (href !== undefined) attrs.href = href;
    if (target !== undefined) attrs.target = target;
    return ['a', attrs].concat([].slice.call(arguments, 2));
  }
  return [
    { name: '_blank https', dom: a('https://example.org/x?q=1#f', '_blank', 'x'),
      expect: 'open', path: 'https://example.org/x?q=1#f' },
    { name: '_blank http', dom: a('http://example.org/', '_blank', 'x'), expect: 'open', path: 'http://example.org/' },
    { name: 'image inside the anchor', dom: a('https://example.org/img', '_blank', ['img', { alt: 'i' }]),
      click: 'img', expect: 'open', path: 'https://example.org/img' },
    { name: 'deep inside the anchor', dom: a('https://example.org/deep', '_blank', ['div', {}, ['p', {}, ['b', {}, 'x']]]),
      click: 'b', expect: 'open', path: 'https://example.org/deep' },
    { name: 'text node inside the anchor', dom: a('https://example.org/text', '_blank', 'text'),
      clickText: true, expect: 'open', path: 'https://example.org/text' },
    // The nearest anchor decides, whatever it is.
    { name: 'plain anchor inside a _blank one', dom: a('https://example.org/outer', '_blank', a('https://example.org/inner', undefined, ['span', {}, 'x'])),
      click: 'span', expect: 'engine' },
    { name: 'anchor without href inside a _blank one', dom: a('https://example.org/outer', '_blank', a(undefined, '_blank', ['span', {}, 'x'])),
      click: 'span', expect: 'engine' },
    { name: '_blank anchor inside a plain one', dom: a('https://example.org/outer', undefined, a('https://example.org/inner', '_blank', ['span', {}, 'x'])),
      click: 'span', expect: 'open', path: 'https://example.org/inner' },
    // What counts is the resolved address.
    { name: 'no href', dom: a(undefined, '_blank', 'x'), expect: 'engine' },
    { name: 'empty href is the page itself', dom: a('', '_blank', 'x'), expect: 'open', path: location.href.split('#')[0] },
    { name: 'relative href', dom: a('/tools/resize?w=1', '_blank', 'x'), expect: 'open', path: here + '/tools/resize?w=1' },
    { name: 'protocol-relative href', dom: a('//example.org/a b', '_blank', 'x'), expect: 'open', path: 'http://example.org/a%20b' },
    { name: 'upper-case scheme', dom: a('HTTPS://EXAMPLE.org/P', '_blank', 'x'), expect: 'open', path: 'https://example.org/P' },
    { name: 'mailto', dom: a('mailto:someone@example.org?subject=hi', '_blank', 'x'), expect: 'open', path: 'mailto:someone@example.org?subject=hi' },
    { name: 'upper-case mailto', dom: a('MAILTO:someone@example.org', '_blank', 'x'), expect: 'open', path: 'mailto:someone@example.org' },
    { name: 'tel', dom: a('tel:+1-555-0100', '_blank', 'x'), expect: 'open', path: 'tel:+1-555-0100' },
    { name: 'javascript', dom: a('javascript:void(0)', '_blank', 'x'), expect: 'engine' },
    { name: 'blob', dom: a('blob:https://example.org/0e6f7c1e-5f4e-4b9c-9d47-6b8f2f3e1a10', '_blank', 'x'), expect: 'engine' },
    { name: 'data', dom: a('data:text/html,x', '_blank', 'x'), expect: 'engine' },
    { name: 'ftp', dom: a('ftp://example.org/f', '_blank', 'x'), expect: 'engine' },
    { name: 'file', dom: a('file:///etc/hosts', '_blank', 'x'), expect: 'engine' },
    { name: 'about:blank', dom: a('about:blank', '_blank', 'x'), expect: 'engine' },
    // Only exactly "_blank".
    { name: 'target _BLANK', dom: a('https://example.org/', '_BLANK', 'x'), expect: 'engine' },
    { name: 'target " _blank"', dom: a('https://example.org/', ' _blank', 'x'), expect: 'engine' },
    { name: 'target _self', dom: a('https://example.org/', '_self', 'x'), expect: 'engine' },
    { name: 'target _top', dom: a('https://example.org/', '_top', 'x'), expect: 'engine' },
    { name: 'target _parent', dom: a('https://example.org/', '_parent', 'x'), expect: 'engine' },
    { name: 'frame name target', dom: a('https://example.org/', 'results', 'x'), expect: 'engine' },
    { name: 'empty target', dom: a('https://example.org/', '', 'x'), expect: 'engine' },
    { name: 'no target', dom: a('https://example.org/', undefined, 'x'), expect: 'engine' },
    // Modifier keys and buttons are not looked at.
    { name: 'control-click', dom: a('https://example.org/ctrl', '_blank', 'x'), init: { ctrlKey: true },
      expect: 'open', path: 'https://example.org/ctrl' },
    { name: 'every modifier, middle button', dom: a('https://example.org/mod', '_blank', 'x'),
      init: { ctrlKey: true, shiftKey: true, altKey: true, metaKey: true, button: 1 },
      expect: 'open', path: 'https://example.org/mod' },
    // Not an anchor, or the click never reaches the body.
    { name: 'button', dom: ['button', {}, 'b'], expect: 'engine' },
    { name: 'element beside an anchor', dom: ['div', {}, a('https://example.org/', '_blank', 'x'), ['span', {}, 'y']],
      click: 'span', expect: 'engine' },
    { name: 'area', dom: ['map', { name: 'm' }, ['area', { href: 'https://example.org/area', target: '_blank', shape: 'default' }]],
      click: 'area', expect: 'engine' },
    { name: 'SVG anchor', dom: ['svg:svg', {}, ['svg:a', { href: 'https://example.org/svg', target: '_blank' }, ['svg:text', {}, 'x']]],
      click: 'text', expect: 'engine' },
    // A click from inside a shadow tree reaches the body with the host as its target.
    { name: 'anchor in a shadow tree', dom: ['div', {}], shadow: a('https://example.org/shadow', '_blank', 'x'),
      expect: 'engine' },
    { name: 'anchor outside the body', dom: a('https://example.org/outside', '_blank', 'x'), parent: 'html', expect: 'engine' },
    { name: 'page stops the click on the anchor', dom: a('https://example.org/stopped', '_blank', 'x'), stop: true,
      expect: 'engine' },
    // The host refuses: still taken from the engine, and the rejection is left unhandled.
    { name: 'refused by the host', dom: a('https://example.org/refused', '_blank', 'x'), refuse: true,
      expect: 'open', path: 'https://example.org/refused' }
  ];
})();
