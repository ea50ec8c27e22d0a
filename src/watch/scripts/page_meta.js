
(function () {
  // Runs in the top document of every tab; frames have titles of their own.
  if (window.top !== window || window.__TL_META__) return;
  window.__TL_META__ = true;
  // The engine merges command navigations made in one task: each goes out
  // in a task of its own, the next only after it.
  var queue = [];
  var sending = false;
  function send(url) {
    queue.push(url);
    if (!sending) pump();
  }
  function pump() {
    if (!queue.length) { sending = false; return; }
    sending = true;
    var url = queue.shift();
    setTimeout(function () {
      try { location.href = url; } catch (e) {}
      pump();
    }, 0);
  }
  var last = null;
  function icon() {
    try {
      var links = document.querySelectorAll('link[rel~="icon"],link[rel="shortcut icon"],link[rel="apple-touch-icon"]');
      for (var i = 0; i < links.length; i++) if (links[i].href) return links[i].href;
      return location.origin + '/favicon.ico';
    } catch (e) { return ''; }
  }
  function report() {
    try {
      var title = document.title || '';
      var f = icon();
      var payload = title + '|' + f;
      if (payload === last) return;
      last = payload;
      send('tl-cmd://meta/?t=' + encodeURIComponent(title) + '&f=' + encodeURIComponent(f));
    } catch (e) {}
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
    var t = document.querySelector('title');
    if (t && window.MutationObserver) new MutationObserver(report).observe(t, { childList: true });
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', function () { report(); watchTitle(); });
  } else {
    report();
    watchTitle();
  }
  window.addEventListener('load', report);
  setInterval(report, 1500);
})();
