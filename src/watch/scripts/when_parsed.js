// Runs a report script once its document is parsed. Read while the page
// still arrives (its head scripts loading, the list not parsed yet), a
// board shows half its list or none. So the scan waits for the document's
// DOMContentLoaded, and says it waits, so that the program's step waits
// with it; past the bound it reads what is there, and its "done" says it
// was not the whole page.
(function () {
  const SRC = '__SRC__';
  const TOKEN = '__TOKEN__';
  const BOUND_MS = __BOUND_MS__;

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
  document.addEventListener('DOMContentLoaded', once);
  setTimeout(once, BOUND_MS);
})();
