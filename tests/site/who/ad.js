// The site's page with another site's ad beside its own button and mail link; `mode` (set by
// the page) says what the ad does.
  var ad = document.getElementById('ad');
  ad.src = location.protocol + '//localhost:' + location.port + '/who/ad-frame.html?mode=' + mode;
  document.getElementById('tell').addEventListener('click', function () {
    ad.contentWindow.postMessage('go', '*');
    report('told');
  });
  addEventListener('message', function (event) {
    if (event.source === ad.contentWindow) report(String(event.data));
  });
  addEventListener('load', function () { report('loaded'); });
