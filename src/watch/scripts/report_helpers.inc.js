  // Shared by the watcher's scripts; pasted into each at build time, so
  // every evaluated script stays self-contained.
  const NL = String.fromCharCode(10);
  // This run's one-time token, filled in by the program: reports without it
  // are dropped, so the page can't speak for us.
  const TOKEN = '__TOKEN__';
  // The program's own cuts, filled in from its constants: the longest text
  // a report sends and the longest room or board name, in UTF-16 units.
  const TEXT_UNITS = __TEXT_UNITS__;
  const NAME_UNITS = __NAME_UNITS__;

  // Reports go through the channel of our own script world: unlike command
  // navigations, its messages are never merged or cancelled by the page's
  // own, and nothing of the page can post to it.
  const channel = window.webkit.messageHandlers.pallimoReport;
  // A document still arriving, or a blank one the page moved itself to,
  // is not the whole board: the report's "done" says so, and the program
  // doesn't count the board as read.
  const WHOLE = document.readyState !== 'loading' && location.href !== 'about:blank';
  function send(p) {
    const partial = !WHOLE && p.lastIndexOf('k=done&', 0) === 0 ? '&p=1' : '';
    channel.postMessage('tl-cmd://feed/?' + p + partial + '&tk=' + TOKEN);
  }

  // encodeURIComponent throws on half a surrogate pair; one such text must
  // not end the whole report, so lone halves become U+FFFD.
  function wellFormed(s) {
    if (!/[\uD800-\uDFFF]/.test(s)) return s;
    let out = '';
    for (let i = 0; i < s.length; i++) {
      const c = s.charCodeAt(i);
      const d = i + 1 < s.length ? s.charCodeAt(i + 1) : 0;
      if (c >= 0xD800 && c <= 0xDBFF && d >= 0xDC00 && d <= 0xDFFF) {
        out += s.charAt(i) + s.charAt(i + 1);
        i++;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        out += String.fromCharCode(0xFFFD);
      } else {
        out += s.charAt(i);
      }
    }
    return out;
  }
  // The first n UTF-16 units, one fewer where the cut would split a pair.
  function cut(s, n) {
    if (s.length <= n) return s;
    const c = s.charCodeAt(n - 1);
    return s.slice(0, c >= 0xD800 && c <= 0xDBFF ? n - 1 : n);
  }
  function enc(s) { return encodeURIComponent(wellFormed(cut(s == null ? '' : String(s), TEXT_UNITS))); }
  function encFull(s) { return encodeURIComponent(wellFormed(String(s))); }
  function collapse(s) { return String(s == null ? '' : s).replace(/\s+/g, ' ').trim(); }
  // Every element under root that the selector finds. The engine keeps what
  // a one-part selector (a bare tag or class) found together with the
  // document, which then outlives the view's leaving it: each board read
  // that way stayed in memory. Inside :is() the same selector finds the same
  // elements and leaves nothing behind.
  function findAll(root, sel) { return root.querySelectorAll(':is(' + sel + ')'); }
