// Reads the cafe home feed or the blog neighbour feed and reports every post
// it shows, oldest first, as tl-cmd://feed/ addresses. Filled per source
// with the post link pattern, the row labels, the room id prefix, the kind
// when no label says and the source name.
(function () {
  const MATCH = __MATCH__;
  const KINDS = __KINDS__;
  const PREFIX = '__PREFIX__';
  const DEFKIND = '__DEFKIND__';
  const SRC = '__SRC__';
  // The portal's own promotion accounts show up in the feed like posts.
  const SKIP = ['blogpeople', 'naverblogpeople', 'blogpeople2', 'naver_diary'];
  const MEDIA = /^(동영상|사진|이미지|클립)$/;
  const BLOG_HOME = /blog\.naver\.com\/([A-Za-z0-9_-]+)\/?(?:[?#]|$)/;
  const AGO = /\s*(\d+\s*(시간|분|일|초)\s*전|방금\s*전|어제|오늘)\s*$/;
  const DATE = /\s*\d{4}\.\s*\d{1,2}\.\s*\d{1,2}\.?\s*$/;
  const TIMEISH = /(\d+\s*(시간|분|일|초)\s*전|방금|어제|오늘|\d{4}\.)/;
  const BUTTON = /^(구독|구독중|이웃|서로이웃|더보기|공감|댓글|공유|안읽음|새글)/;

  // include: report_helpers.inc.js
  function hrefOf(a) {
    const h = a.href;
    return typeof h === 'string' ? h : (a.getAttribute('href') || '');
  }
  function textLines(el) {
    return String(el.innerText || '').split(NL).map(collapse).filter(function (l) { return l; });
  }
  // Room id and post number of a post link, or null.
  function postOf(href) {
    const m = href.match(MATCH);
    if (!m) return null;
    const rid = m[1] || m[3];
    const no = m[2] || m[4];
    return rid && no ? { rid: rid, no: no } : null;
  }
  function isMedia(t) { return MEDIA.test(t); }
  function betterTitle(cand, cur) {
    if (isMedia(cur) && !isMedia(cand)) return true;
    if (isMedia(cand)) return false;
    return cand.length > cur.length + 4;
  }

  // Cafe rows carry a heading line "{cafe name} {label}" near the top.
  function labelledName(el) {
    const head = String(el.innerText || '').split(NL).slice(0, 4);
    for (let k = 0; k < KINDS.length; k++) {
      const label = KINDS[k];
      for (let j = 0; j < head.length; j++) {
        const line = collapse(head[j]);
        if (line.length > 1 && line.length < 60 && line.slice(-label.length) === label) {
          return { name: line.slice(0, line.length - label.length).trim(), kind: label };
        }
      }
    }
    return null;
  }
  // Blog posts sit beside a link to the author's blog home, whose text is
  // the blog's name, often followed by the post's age.
  function blogHomeName(el, rid) {
    const links = findAll(el, 'a[href]');
    for (let j = 0; j < links.length; j++) {
      const m = hrefOf(links[j]).match(BLOG_HOME);
      if (!m || m[1] !== rid) continue;
      const name = collapse(links[j].innerText).replace(AGO, '').replace(DATE, '').trim();
      if (name.length >= 1 && name.length <= NAME_UNITS) return name;
    }
    return '';
  }
  function roomOf(link, rid) {
    let a = link;
    for (let i = 0; i < 12; i++) {
      a = a.parentElement;
      if (!a) break;
      if (KINDS.length) {
        const hit = labelledName(a);
        if (hit && hit.name) return hit;
      } else {
        const name = blogHomeName(a, rid);
        if (name) return { name: name, kind: '' };
      }
    }
    return { name: '', kind: '' };
  }
  function hasOtherPost(el, key) {
    const links = findAll(el, 'a[href]');
    for (let j = 0; j < links.length; j++) {
      const p = postOf(hrefOf(links[j]));
      if (p && p.rid + '/' + p.no !== key) return true;
    }
    return false;
  }
  // The largest ancestor that shows this post alone.
  function cellOf(link, key) {
    let cell = link;
    for (let i = 0; i < 8; i++) {
      const p = cell.parentElement;
      if (!p || hasOtherPost(p, key)) break;
      cell = p;
    }
    return cell;
  }
  function fallbackName(cell, own) {
    const lines = String(cell.innerText || '').split(NL).map(collapse);
    for (let j = 0; j < lines.length; j++) {
      const l = lines[j];
      if (!l || own.indexOf(l) >= 0 || l.length > 30 || /^\d+$/.test(l)) continue;
      if (TIMEISH.test(l) || BUTTON.test(l)) continue;
      return l;
    }
    return '';
  }
  function imageOf(cell) {
    let best = 0;
    let img = '';
    function weigh(addr, w) {
      if (!/^https?:/.test(addr) || /[.]svg([?]|$)/i.test(addr)) return;
      if (/blogpfthumb|cafe_profile|[/]profile|profile_/i.test(addr)) return;
      if (w > best) { best = w; img = addr; }
    }
    const all = findAll(cell, '*');
    for (let j = 0; j < all.length; j++) {
      const el = all[j];
      try {
        const bg = getComputedStyle(el).backgroundImage || '';
        if (bg.indexOf('url(') === 0) {
          const m = bg.match(/^url\((['"]?)(.*?)\1\)/);
          if (m) weigh(m[2], Math.max(el.offsetWidth || 0, el.offsetHeight || 0));
        }
      } catch {}
    }
    const imgs = findAll(cell, 'img');
    for (let k = 0; k < imgs.length; k++) {
      const im = imgs[k];
      weigh(im.currentSrc || im.src || '', Math.max(im.naturalWidth || 0, im.offsetWidth || 0));
    }
    return best < 60 ? '' : img;
  }

  const records = [];
  const byKey = {};
  const links = findAll(document, 'a[href]');
  for (let i = 0; i < links.length; i++) {
    const link = links[i];
    const href = hrefOf(link);
    const post = postOf(href);
    if (!post || SKIP.indexOf(post.rid) >= 0) continue;
    const key = post.rid + '/' + post.no;
    const lines = textLines(link);
    const title = lines[0] || '';
    if (title.length < 2) continue;
    const body = lines.slice(1).filter(function (l) {
      return !/^https?:\/\//.test(l) && l.length > 4;
    }).join(' ');
    const room = roomOf(link, post.rid);
    const cell = cellOf(link, key);
    if (!room.name) room.name = fallbackName(cell, lines);
    const image = imageOf(cell);

    let rec = Object.prototype.hasOwnProperty.call(byKey, key) ? byKey[key] : null;
    if (rec) {
      if (betterTitle(title, rec.t)) {
        rec.t = title;
        rec.b = body;
      } else if (!rec.b && body) {
        rec.b = body;
      }
      if (!rec.i && image) rec.i = image;
      if (!rec.n && room.name) {
        rec.n = room.name;
        if (room.kind) rec.k = room.kind;
      }
      continue;
    }
    rec = { c: post.rid, n: room.name, k: room.kind || DEFKIND, u: href, t: title, b: body, i: image };
    records.push(rec);
    byKey[key] = rec;
  }

  // A thumbnail's media word is no title: take one from the body, now that
  // merging is over and it can't compete with a real one.
  for (let r = 0; r < records.length; r++) {
    const x = records[r];
    if (!isMedia(x.t) || x.b.length <= 4) continue;
    let at = x.b.search(/[.!?…]\s|$/);
    if (at < 6 || at > 40) at = Math.min(40, x.b.length);
    const c = x.b.charCodeAt(at - 1);
    if (c >= 0xD800 && c <= 0xDBFF) at--;
    x.t = x.b.slice(0, at).trim();
    x.b = x.b.slice(at).trim();
  }

  if (!records.length) {
    send('k=empty&n=' + SRC);
    send('k=done&n=' + SRC);
    return;
  }
  // Pages list newest first; the store takes them oldest first.
  records.reverse();
  send('k=count&n=' + SRC + '&u=' + records.length + '건');
  for (let s = 0; s < records.length; s++) {
    const p = records[s];
    send('k=new&c=' + enc(PREFIX + p.c) + '&n=' + enc(p.n) + '&s=' + enc(p.k) + '&u=' + enc(p.u) +
         '&t=' + enc(p.t) + '&b=' + enc(p.b) + '&i=' + enc(p.i));
  }
  send('k=done&n=' + SRC);
})();
