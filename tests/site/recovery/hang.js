// Reports that the page loaded, then keeps its web process busy: for `ms` milliseconds, then
// reports that it finished, in the same document; for good when `ms` is Infinity.
function compute(ms) {
  const started = performance.timeOrigin;
  report('loaded', { started }).then(() => setTimeout(() => {
    const end = Date.now() + ms;
    while (Date.now() < end) {}
    report('finished', { started });
  }, 200));
}
