// Runs a report script once its document is parsed. Read while the page
// still arrives (its head scripts loading, the list not parsed yet), a
// board shows half its list or none. So the scan waits for the document's
// DOMContentLoaded, and says it waits, so that the program's step waits
// with it. A page parsed that late has had none of the time a step gives a
// page to settle (boards put their list in by script once parsed, some in
// an animation frame, which a view nobody sees draws seldom): the scan then
// gives it SETTLE_MS, as a step does once its page has loaded. Past the
// bound it reads what is there, and its "done" says it was not the whole
// page.
(function () {
  const SRC = '__SRC__';
  const TOKEN = '__TOKEN__';
  const BOUND_MS = __BOUND_MS__;
  const SETTLE_MS = __SETTLE_MS__;

  function scan() {
    __SCAN__
  }

  if (document.readyState !== 'loading') {
    scan();
    return;
  }
  window.webkit.messageHandlers.pallimoReport.postMessage(
    'tl-cmd://feed/?k=wait&n=' + encodeURIComponent(SRC) + '&tk=' + TOKEN);
  let ran = false;
  function once() {
    if (ran) return;
    ran = true;
    scan();
  }
  document.addEventListener('DOMContentLoaded', function () { setTimeout(once, SETTLE_MS); });
  setTimeout(once, BOUND_MS);
})();
