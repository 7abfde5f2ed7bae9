(function () {
  // An editor as image editors are: work the user has done makes it ask before it is left.
  // stuck.html: after the first change its script never returns. Keys 1, 2, 3: alert, confirm, prompt.
  var hang = !!window.hang;
  var changed = false;
  report('loaded');
  addEventListener('pointerdown', function () {
    changed = true;
    document.getElementById('state').textContent = 'Unsaved changes';
    report('changed');
    if (hang) report('stuck').then(function () { for (;;) {} });
  });
  addEventListener('beforeunload', function (e) {
    report('beforeunload');
    if (!changed) return;
    e.preventDefault();
    e.returnValue = '';
  });
  addEventListener('pagehide', function () { report('left'); });
  addEventListener('keydown', function (e) {
    if (e.key === '1') { alert('Saved to your gallery'); report('alert-closed'); }
    if (e.key === '2') report('confirm', { answer: confirm('Delete this layer?') });
    if (e.key === '3') report('prompt', { answer: prompt('Name the layer', 'Layer 1') });
  });
})();
