// Evaluated in a page from the web: it must find no way to the native side.
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const out = ['bridge:' + typeof window.__PALLIMO__, 'handler:' + typeof (handlers && handlers.pallimo)];
  location.href = 'tl-cmd://log/?m=' + encodeURIComponent(out.join('|'));
  setTimeout(() => { location.href = 'tl-cmd://done'; }, 100);
})();
