// Runs in the popup's page "toast" of the real program: logs every change
// of the card's title or extra line ("[front] E2E card …"). Given again and
// again until the page is there; it sets itself up once.
(() => {
  const b = window.__PALLIMO__;
  if (!b || !document.getElementById('extra') || window.__E2E_CARD__) return;
  window.__E2E_CARD__ = true;
  const text = (id) => {
    const e = document.getElementById(id);
    return e.hidden ? '' : e.textContent;
  };
  let last = '';
  const say = () => {
    const line = 'E2E card title=' + text('title') + ' extra=' + text('extra');
    if (line === last) return;
    last = line;
    b.invoke('debug_log', { msg: line });
  };
  new MutationObserver(say).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
})();
