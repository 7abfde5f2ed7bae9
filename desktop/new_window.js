// Called with the product site's host.
(function (host) {
  'use strict';
  // Off-site addresses that the site opens in a new window go to the default browser instead.
  // Everything used here is taken before the site's own scripts run, so that they cannot
  // redirect it later: the engine's window.open, the URL parser and its getters.
  var apply = Reflect.apply;
  var saved = window.open;
  var Url = URL;
  var getter = function (name) { return Reflect.getOwnPropertyDescriptor(Url.prototype, name).get; };
  var hostnameOf = getter('hostname'), hrefOf = getter('href');
  var wwwHost = 'www.' + host;

  window.open = function (url, target, features) {
    if (url) {
      // Converted once, as the engine would: the string checked is the string opened, even when
      // `url` is an object that answers differently each time it is asked.
      url = `${url}`;
      try {
        var parsed = new Url(url, location.href);
        var hostname = apply(hostnameOf, parsed, []);
        if (hostname !== '' && hostname !== host && hostname !== wwwHost) {
          var bridge = window.__NORVA_INTERNALS__;
          if (bridge && bridge.invoke) bridge.invoke('open_external', { url: apply(hrefOf, parsed, []) });
          return null;
        }
      } catch (e) {
        // unparsable, or the bridge failed: the engine decides
      }
    }
    return apply(saved, window, [url, target, features]);
  };
})
