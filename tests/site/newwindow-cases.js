// The window.open cases, shared by the app's engine (WebKitGTK) and headless Chromium.
// expect: "engine" = the engine's own window.open gets the call; "null" = the app takes it and
// returns null. url: what open_external receives; launched: whether the open scope lets it through.
var NEW_WINDOW_CASES = [
  { name: 'no arguments', args: [], expect: 'engine' },
  { name: 'empty string', args: [''], expect: 'engine' },
  { name: 'relative path', args: ['/tools'], expect: 'engine' },
  { name: 'product host, other port', args: [location.protocol + '//' + location.hostname + ':9/x'], expect: 'engine' },
  { name: 'off-site https', args: ['https://example.org/x'], expect: 'null', url: 'https://example.org/x', launched: true },
  { name: 'protocol-relative off-site', args: ['//example.org/a b'], expect: 'null', url: 'http://example.org/a%20b', launched: true },
  { name: 'serialised form', args: ['HTTPS://EXAMPLE.org:443/p?q#f'], expect: 'null', url: 'https://example.org/p?q#f', launched: true },
  { name: 'extra arguments', args: ['https://example.net/', '_blank', '', 'ignored'], expect: 'null', url: 'https://example.net/', launched: true },
  { name: 'mailto', args: ['mailto:someone@example.org'], expect: 'engine' },
  { name: 'javascript', args: ['javascript:void(0)'], expect: 'engine' },
  { name: 'about:blank', args: ['about:blank'], expect: 'engine' },
  { name: 'file without server', args: ['file:///tmp/x'], expect: 'engine' },
  { name: 'file with server', args: ['file://server/share'], expect: 'null', url: 'file://server/share', launched: false },
  { name: 'IPv6 literal', args: ['http://[::1]:8080/'], expect: 'null', url: 'http://[::1]:8080/', launched: false },
  // Chromium's parser still accepts a space in a host (escaping it) where the URL standard rejects it.
  // Cases about the product host's name: only where the test site has a name, not an IP address.
  { name: 'product host in upper case', nameHost: true, args: ['http://' + location.hostname.toUpperCase() + '/x'], expect: 'engine' },
  { name: 'www. product host', nameHost: true, args: ['https://www.' + location.hostname + '/x'], expect: 'engine' },
  { name: 'product host, explicit port', nameHost: true, args: ['https://' + location.hostname + ':8443/x'], expect: 'engine' },
  { name: 'other subdomain', nameHost: true, args: ['https://api.' + location.hostname + '/x'], expect: 'null',
    url: 'https://api.' + location.hostname + '/x', launched: true },
  { name: 'trailing dot', nameHost: true, args: ['https://' + location.hostname + './x'], expect: 'null',
    url: 'https://' + location.hostname + './x', launched: true },
  { name: 'host merely ending with the product host', nameHost: true, args: ['https://evil' + location.hostname + '/'],
    expect: 'null', url: 'https://evil' + location.hostname + '/', launched: true },
  { name: 'user information before the host', nameHost: true, args: ['https://' + location.hostname + '@example.org/'],
    expect: 'null', url: 'https://' + location.hostname + '@example.org/', launched: true },
  { name: 'space in host', args: ['http://exa mple.org/'], expect: 'engine',
    chromium: { expect: 'null', url: 'http://exa%20mple.org/', launched: true } }
].filter(function (c) { return !c.nameHost || !/^[0-9.]+$/.test(location.hostname); });
