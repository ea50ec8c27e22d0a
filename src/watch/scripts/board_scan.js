// Reads one subscribed board's list page and reports its posts, oldest
// first, as tl-cmd://feed/ addresses. Filled per subscription with the
// board's room id and the site's selectors: post links, the article number
// in a link, and author, comments, views and likes in a row.
(function () {
  var CID = '__CID__';
  var LINKSEL = "__LINKSEL__";
  var IDRE = __IDRE__;
  var W = '__W__';
  var C = '__C__';
  var V = '__V__';
  var R = '__R__';

  // include: report_helpers.inc.js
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
