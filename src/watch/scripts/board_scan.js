// Reads one subscribed board's list page and reports its posts, oldest
// first, as tl-cmd://feed/ addresses. Filled per subscription with the
// board's room id and the site's selectors: post links, the article number
// in a link, and author, comments, views and likes in a row.
(function () {
  var NL = String.fromCharCode(10);
  var CID = '__CID__';
  var LINKSEL = "__LINKSEL__";
  var IDRE = __IDRE__;
  var W = '__W__';
  var C = '__C__';
  var V = '__V__';
  var R = '__R__';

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
  // The digits of a text as a decimal number; kept as text so that a long
  // run of digits is not written in exponent form.
  function num(s) {
    var d = String(s == null ? '' : s).replace(/[^0-9]/g, '').replace(/^0+(?=[0-9])/, '');
    return d || '0';
  }
  function countIn(row, sel) {
    if (!sel) return '0';
    var el = row.querySelector(sel);
    return el ? num(el.innerText) : '0';
  }
  function before(s, sep) {
    var at = s.indexOf(sep);
    return at < 0 ? s : s.slice(0, at);
  }

  // The board's name is the page title without the site's name.
  try {
    var name = before(before(before(collapse(document.title), ' - '), ' : '), ' | ').trim();
    if (name.length >= 2 && name.length <= 39) {
      send('k=subname&c=' + encFull(CID) + '&n=' + encFull(name));
    }
  } catch (e) {}

  var posts = [];
  var seen = {};
  var links = document.querySelectorAll(LINKSEL);
  for (var i = 0; i < links.length; i++) {
    var link = links[i];
    var href = typeof link.href === 'string' ? link.href : (link.getAttribute('href') || '');
    var m = href.match(IDRE);
    if (!m) continue;
    var no = m[1];
    if (Object.prototype.hasOwnProperty.call(seen, no)) continue;
    var title = collapse(String(link.innerText || '').split(NL)[0]);
    if (title.length < 2) continue;

    // The row: a table row, or an element whose class names a list item.
    var row = null;
    var a = link;
    for (var j = 0; j < 8; j++) {
      a = a.parentElement;
      if (!a) { row = null; break; }
      row = a;
      if (a.tagName === 'TR' || (a.getAttribute('class') || '').indexOf('li') >= 0) break;
    }

    var post = { u: href, t: title, au: '', cc: '0', vc: '0', rc: '0', i: '' };
    if (row) {
      var who = W ? row.querySelector(W) : null;
      if (who) post.au = collapse(who.getAttribute('data-nick') || who.innerText);
      post.cc = countIn(row, C);
      post.vc = countIn(row, V);
      post.rc = countIn(row, R);
      var img = row.querySelector('img');
      if (img) {
        var src = img.currentSrc || img.src || '';
        if (/^https?:/.test(src) && Math.max(img.naturalWidth || 0, img.offsetWidth || 0) >= 40) post.i = src;
      }
    }
    seen[no] = true;
    posts.push(post);
  }

  if (!posts.length) {
    send('k=empty&n=' + enc(CID));
    send('k=done&n=' + enc(CID));
    return;
  }
  // Boards list newest first; the store takes them oldest first.
  posts.reverse();
  send('k=count&n=' + enc(CID) + '&u=' + posts.length + '건');
  for (var k = 0; k < posts.length; k++) {
    var p = posts[k];
    send('k=new&c=' + enc(CID) + '&t=' + enc(p.t) + '&u=' + enc(p.u) + '&au=' + enc(p.au) +
         '&cc=' + p.cc + '&vc=' + p.vc + '&rc=' + p.rc + '&i=' + enc(p.i));
  }
  send('k=done&n=' + enc(CID));
})();
