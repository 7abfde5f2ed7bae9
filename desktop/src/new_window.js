(function () {
  // Off-site addresses that the site opens in a new window go to the default browser instead.
  var saved = window.open.bind(window);
  var Url = URL;
  var allowed = ['__PICTAVO_HOST__', 'www.__PICTAVO_HOST__'];
  window.open = function (url, target, features) {
    if (!url) return saved(url, target, features);
    try {
      var parsed = new Url(url, location.href);
      var host = parsed.hostname;
      if (host !== '' && host !== allowed[0] && host !== allowed[1]) {
        var bridge = window.__NORVA_INTERNALS__;
        if (bridge && bridge.invoke) bridge.invoke('open_external', { url: parsed.href });
        return null;
      }
    } catch (e) {
      // unparsable, or the bridge failed: the engine decides
    }
    return saved(url, target, features);
  };
})();
