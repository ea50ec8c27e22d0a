
(function () {
  // Runs in the top document of every tab, in our own script world; frames
  // have titles of their own.
  if (window.__TL_META__) return;
  window.__TL_META__ = true;
  // Reports go through the channel of our own world, which neither the page
  // nor its frames can reach: they can't set the tab's title or step its
  // history.
  const channel = window.webkit.messageHandlers.pallimoReport;
  function send(url) {
    try { channel.postMessage(url); } catch {}
  }
  let last = null;
  function icon() {
    try {
      const links = document.querySelectorAll('link[rel~="icon"],link[rel="shortcut icon"],link[rel="apple-touch-icon"]');
      for (let i = 0; i < links.length; i++) if (links[i].href) return links[i].href;
      return location.origin + '/favicon.ico';
    } catch { return ''; }
  }
  function report() {
    try {
      const title = document.title || '';
      const f = icon();
      const payload = title + '|' + f;
      if (payload === last) return;
      last = payload;
      send('tl-cmd://meta/?t=' + encodeURIComponent(title) + '&f=' + encodeURIComponent(f));
    } catch {}
  }
  function nav(d, ev) {
    ev.preventDefault();
    ev.stopPropagation();
    send('tl-cmd://nav/?d=' + d);
  }
  document.addEventListener('keydown', function (ev) {
    if (ev.altKey && ev.key === 'ArrowLeft') nav('back', ev);
    else if (ev.altKey && ev.key === 'ArrowRight') nav('forward', ev);
    else if (ev.key === 'F5') nav('reload', ev);
  }, true);
  document.addEventListener('mouseup', function (ev) {
    if (ev.button === 3) nav('back', ev);
    else if (ev.button === 4) nav('forward', ev);
  }, true);
  function watchTitle() {
    const t = document.querySelector('title');
    if (t && window.MutationObserver) new MutationObserver(report).observe(t, { childList: true });
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', function () { report(); watchTitle(); });
  } else {
    report();
    watchTitle();
  }
  window.addEventListener('load', report);
  // A page the back-forward cache restores is shown again as it was left,
  // its last report with it, while the tab shows the later page's title.
  window.addEventListener('pageshow', function (ev) {
    if (!ev.persisted) return;
    last = null;
    report();
  });
  setInterval(report, 1500);
})();
