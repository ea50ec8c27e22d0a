// Reads a blog's name from its page title and reports it for the blog's
// room ("blog:" followed by the blog id, filled in).
(function () {
  var CID = '__CID__';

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

  // encodeURIComponent throws on half a surrogate pair; lone halves become
  // U+FFFD so that such a title still names the blog.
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

  try {
    var t = String(document.title || '').replace(/\s+/g, ' ').trim();
    var at = t.indexOf(' : ');
    if (at >= 0) t = t.slice(0, at);
    t = t.trim();
    // "네이버 블로그" is the service's own title, not the blog's name.
    if (t && t.length < 40 && t !== '네이버 블로그') {
      box.push('tl-cmd://feed/?k=name&c=' + encodeURIComponent(wellFormed(CID)) +
               '&n=' + encodeURIComponent(wellFormed(t)));
    }
  } catch (e) {}
})();
