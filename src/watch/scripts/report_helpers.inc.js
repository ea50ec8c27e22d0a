  // Shared by the watcher's scripts; pasted into each at build time, so
  // every evaluated script stays self-contained.
  var NL = String.fromCharCode(10);

  // The engine merges command navigations started in one task, and those of
  // timers armed together: only the last one arrives. Every address goes
  // through one chained queue, shared by the scripts of this page: each
  // assignment runs in a task of its own and arms the next only after it.
  var box = window.__pallimoOutbox;
  if (!box) {
    box = { queue: [], busy: false };
    box.pump = function () {
      if (!box.queue.length) { box.busy = false; return; }
      var url = box.queue.shift();
      try { location.href = url; } catch (e) {}
      setTimeout(box.pump, 0);
    };
    box.push = function (url) {
      box.queue.push(url);
      if (!box.busy) { box.busy = true; setTimeout(box.pump, 0); }
    };
    window.__pallimoOutbox = box;
  }
  function send(p) { box.push('tl-cmd://feed/?' + p); }

  // encodeURIComponent throws on half a surrogate pair; one such text must
  // not end the whole report, so lone halves become U+FFFD.
  function wellFormed(s) {
    if (!/[\uD800-\uDFFF]/.test(s)) return s;
    var out = '';
    for (var i = 0; i < s.length; i++) {
      var c = s.charCodeAt(i);
      var d = i + 1 < s.length ? s.charCodeAt(i + 1) : 0;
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
    var c = s.charCodeAt(n - 1);
    return s.slice(0, c >= 0xD800 && c <= 0xDBFF ? n - 1 : n);
  }
  function enc(s) { return encodeURIComponent(wellFormed(cut(s == null ? '' : String(s), 200))); }
  function encFull(s) { return encodeURIComponent(wellFormed(String(s))); }
  function collapse(s) { return String(s == null ? '' : s).replace(/\s+/g, ' ').trim(); }
