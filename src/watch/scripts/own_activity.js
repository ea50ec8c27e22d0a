// Reads the user's own cafe activity page and reports each article on it,
// oldest first, as tl-cmd://feed/ addresses of kind "mine".
(function () {
  // include: report_helpers.inc.js
  function isArticle(h) {
    return (/articleid=\d/i.test(h) && /clubid=\d/i.test(h)) ||
           /cafe\.naver\.com\/[A-Za-z0-9_-]+\/\d/.test(h);
  }

  const items = [];
  const seen = {};
  const links = findAll(document, 'a[href]');
  for (let i = 0; i < links.length; i++) {
    const link = links[i];
    const h = typeof link.href === 'string' ? link.href : (link.getAttribute('href') || '');
    if (!isArticle(h)) continue;
    const t = collapse(link.innerText);
    if (t.length < 4) continue;
    const key = 'mine:' + cut(t, 40);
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
  for (let k = 0; k < items.length; k++) {
    send('k=mine&u=' + enc(items[k].u) + '&t=' + enc(items[k].t));
  }
  send('k=done&n=mine');
})();
