// Reads one subscribed board's list page and reports its posts, oldest
// first, as tl-cmd://feed/ addresses. Filled per subscription with the
// board's room id and the site's selectors: post links, the article number
// in a link, and author, comments, views and likes in a row; then, per
// layout the site serves, what its real markup needs beside them (see
// BoardMarkup).
(function () {
  const CID = '__CID__';
  const LINKSEL = "__LINKSEL__";
  const IDRE = __IDRE__;
  const W = '__W__';
  const C = '__C__';
  const V = '__V__';
  const R = '__R__';
  const LAYOUTS = __LAYOUTS__;

  // include: report_helpers.inc.js

  // The page's own layout: the first whose mark it shows. A site without
  // layouts, or a page showing none of them, is read by the plain rules.
  const NONE = { page: '', row: '', notPost: '', numCell: '', links: '', notLink: '', title: '',
               notTitle: '', w: '', c: '', v: '', r: '', notV: '', idRe: null, boardRe: null,
               nameSep: null, nameAfter: false, siteName: null };
  let L = NONE;
  for (let li = 0; li < LAYOUTS.length; li++) {
    if (!LAYOUTS[li].page || document.querySelector(LAYOUTS[li].page)) { L = LAYOUTS[li]; break; }
  }

  // The first number a cell shows, as decimal text (a long one is never
  // written in exponent form): "[14/2]" is 14, "12 - 3" is 12, "1,024" is
  // 1024, "-130" is -130, "1.2만" is 12000; no number is 0.
  const UNIT_ZEROS = { '천': 3, '만': 4, '억': 8 };
  function num(s) {
    const m = String(s == null ? '' : s)
        .match(/(^|[^0-9.,-])(-?)(\d{1,3}(?:,\d{3})+(?![\d,])|\d+)(?:\.(\d+))?\s*([천만억]?)/);
    if (!m) return '0';
    let whole = m[3].replace(/,/g, '');
    let frac = m[4] || '';
    const zeros = m[5] ? UNIT_ZEROS[m[5]] : 0;
    if (zeros) {
      frac = (frac + '00000000').slice(0, zeros);
      whole += frac;
    }
    whole = whole.replace(/^0+(?=[0-9])/, '');
    return m[2] && whole !== '0' ? '-' + whole : whole;
  }
  // The first element of the row that a selector finds, else the first that
  // the site's further selector finds; never one inside `not`.
  function pick(row, sel, more, not) {
    const sels = [sel, more];
    for (let s = 0; s < sels.length; s++) {
      if (!sels[s]) continue;
      const found = findAll(row, sels[s]);
      for (let f = 0; f < found.length; f++) {
        if (!not || !found[f].closest(not)) return found[f];
      }
    }
    return null;
  }
  function countIn(row, sel, more, not) {
    const el = pick(row, sel, more, not);
    return el ? num(el.innerText) : '0';
  }
  // A row the page marks as its own notice or promotion, by markup or by a
  // number cell that shows a word instead of an article number.
  function notPost(row) {
    if (L.notPost && (row.matches(L.notPost) || row.querySelector(L.notPost))) return true;
    const cell = L.numCell ? row.querySelector(L.numCell) : null;
    return !!cell && !/^\d[\d,]*$/.test(collapse(cell.innerText));
  }
  // A nickname: the page's attribute, else the text, else an image name's
  // alt; without a separator or a category label ("[기타] 닉") before it.
  function authorOf(who) {
    let au = collapse(who.getAttribute('data-nick') || who.innerText);
    if (!au) {
      const pic = who.querySelector('img[alt]');
      if (pic) au = collapse(pic.getAttribute('alt'));
    }
    return au.replace(/^[\/|]\s*/, '').replace(/^\[[^\]]*\]\s+(?=\S)/, '');
  }
  // The row's picture: a lazily loaded one's real address, never the site's
  // "no image" placeholder.
  function pictureOf(img) {
    let src = img.currentSrc || img.src || '';
    const lazy = img.getAttribute('data-original');
    if (lazy) {
      try { src = new URL(lazy, document.baseURI).href; } catch { return ''; }
    }
    if (!/^https?:/.test(src) || /\/noimage\//i.test(src)) return '';
    return Math.max(img.naturalWidth || 0, img.offsetWidth || 0) >= 40 ? src : '';
  }
  function before(s, sep) {
    const at = s.indexOf(sep);
    return at < 0 ? s : s.slice(0, at);
  }

  // The board's name is the part of the page title that names the board: on
  // the layout's side of its separator, or, for other sites, the title cut
  // before the site's name. A title naming only the site renames nothing.
  function boardName(title) {
    if (!L.nameSep) return before(before(before(title, ' - '), ' : '), ' | ').trim();
    const parts = title.split(L.nameSep);
    if (parts.length < 2) return '';
    const name = (L.nameAfter ? parts[parts.length - 1] : parts[0]).trim();
    return L.siteName && L.siteName.test(name) ? '' : name;
  }
  try {
    const name = boardName(collapse(document.title));
    if (name.length >= 2 && name.length <= NAME_UNITS) {
      send('k=subname&c=' + encFull(CID) + '&n=' + encFull(name));
    }
  } catch {}

  const posts = [];
  const seen = {};
  const links = findAll(document, L.links ? LINKSEL + ', ' + L.links : LINKSEL);
  for (let i = 0; i < links.length; i++) {
    const link = links[i];
    if (L.notLink && link.matches(L.notLink)) continue;
    const href = typeof link.href === 'string' ? link.href : (link.getAttribute('href') || '');
    const m = href.match(IDRE) || (L.idRe ? href.match(L.idRe) : null);
    if (!m) continue;
    let no = m[1];
    const board = L.boardRe ? href.match(L.boardRe) : null;
    if (board) no = board[1] + '/' + no;
    if (Object.prototype.hasOwnProperty.call(seen, no)) continue;

    let row = null;
    if (L.row) {
      // Outside the list's rows: a footer, sidebar or widget link.
      row = link.closest(L.row);
      if (!row) continue;
    } else {
      // The row: a table row, or an element whose class names a list item.
      let a = link;
      for (let j = 0; j < 8; j++) {
        a = a.parentElement;
        if (!a) { row = null; break; }
        row = a;
        if (a.tagName === 'TR' || (a.getAttribute('class') || '').indexOf('li') >= 0) break;
      }
    }

    // The title's own element, inside the link or, where the link only
    // covers the row, beside it; else the link's first line.
    const titled = L.title ? (link.querySelector(L.title) || (row && row.querySelector(L.title))) : null;
    let title = collapse(String((titled || link).innerText || '').split(NL)[0]);
    if (L.notTitle) {
      const extras = findAll(titled || link, L.notTitle);
      for (let x = 0; x < extras.length; x++) {
        const extra = collapse(extras[x].innerText);
        if (extra && title.slice(-extra.length) === extra) title = title.slice(0, -extra.length).trim();
      }
    }
    if (title.length < 2) continue;
    if (L.row && notPost(row)) continue;

    const post = { u: href, t: title, au: '', cc: '0', vc: '0', rc: '0', i: '' };
    if (row) {
      const who = pick(row, W, L.w, '');
      if (who) post.au = authorOf(who);
      post.cc = countIn(row, C, L.c, '');
      post.vc = countIn(row, V, L.v, L.notV);
      post.rc = countIn(row, R, L.r, '');
      const img = row.querySelector('img');
      if (img) post.i = pictureOf(img);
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
  for (let k = 0; k < posts.length; k++) {
    const p = posts[k];
    send('k=new&c=' + enc(CID) + '&t=' + enc(p.t) + '&u=' + enc(p.u) + '&au=' + enc(p.au) +
         '&cc=' + p.cc + '&vc=' + p.vc + '&rc=' + p.rc + '&i=' + enc(p.i));
  }
  send('k=done&n=' + enc(CID));
})();
