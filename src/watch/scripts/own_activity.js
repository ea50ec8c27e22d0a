// Reads the user's own cafe activity page and reports each article on it,
// oldest first, as tl-cmd://feed/ addresses of kind "mine".
(function () {
  // include: report_helpers.inc.js
  function isArticle(h) {
    return (/articleid=\d/i.test(h) && /clubid=\d/i.test(h)) ||
           /cafe\.naver\.com\/[A-Za-z0-9_-]+\/\d/.test(h);
  }

  var items = [];
  var seen = {};
  var links = findAll(document, 'a[href]');
  for (var i = 0; i < links.length; i++) {
    var link = links[i];
    var h = typeof link.href === 'string' ? link.href : (link.getAttribute('href') || '');
    if (!isArticle(h)) continue;
    var t = collapse(link.innerText);
    if (t.length < 4) continue;
    var key = 'mine:' + cut(t, 40);
    if (Object.prototype.hasOwnProperty.call(seen, key)) continue;
    seen[key] = true;
    items.push({ u: h, t: cut(t, 110) });
  }

  if (!items.length) {
    send('k=empty&n=mine');
    send('k=done&n=mine');
    return;
  }
  items.reverse();
  for (var k = 0; k < items.length; k++) {
    send('k=mine&u=' + enc(items[k].u) + '&t=' + enc(items[k].t));
  }
  send('k=done&n=mine');
})();
