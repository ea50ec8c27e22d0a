'use strict';
// The virtual list of the posts areas (a room, the collections): only the
// rows in and near the view are in the page.

// Makes `nodes` the children of `box` in order, moving only those out of
// place. When none of them is there yet, one replacement does it all.
function placeChildren(box, nodes) {
  if (!nodes.some((n) => n.parentNode === box)) {
    box.replaceChildren(...nodes);
    return;
  }
  const keep = new Set(nodes);
  for (const c of Array.from(box.children)) if (!keep.has(c)) c.remove();
  let at = box.firstElementChild;
  for (const n of nodes) {
    if (n === at) at = at.nextElementSibling;
    else box.insertBefore(n, at);
  }
}

// A long room holds up to 500 posts, too many to put in the page at once
// and still draw it quickly: only the rows in and near the view are made
// (a window of the view and half a view on either side), and a gap above
// and below stands in for the other posts at the height that their texts
// and picture give (rowHeight), or at their own once drawn, so the area has
// the room's length
// from the first drawing and any jump (Home, End, the scrollbar) lands on
// posts. When the window moves, or a row takes a height of its own, the
// view keeps the reader's row where it was: the posts in view stay still.
// A drawing of the room or collection that already shows (every watch step
// sends one) keeps the rows that did not change and the reader's place: the
// post at the top of the view stays where it is, and the view follows the
// newest post only when it was at the bottom.
const postAreas = new WeakMap();
// Where the reader is in each posts area: at the top, at the bottom, or a
// row and how far its top lies from the top of the view. Noted at every
// scroll, restored whenever rows change size.
const anchors = new WeakMap();
const rowWatch = new ResizeObserver(keepRowsStill);
// The entry that each drawn row shows.
const rowEntry = new WeakMap();
// Each area's two gaps, the first and the last of its children.
const areaGaps = new WeakMap();

// The gaps that style.css puts around the rows: the box's padding above, a day
// separator's margins, a post's margin below (which collapses into the
// separator's margin above).
const PAD_TOP = 14;
const DAY_ABOVE = 12;
const DAY_BELOW = 14;
const MSG_BELOW = 10;
const DAY_HEIGHT = 23;

function gapAfter(entries, i) {
  if (entries[i].day) return DAY_BELOW;
  return entries[i + 1] && entries[i + 1].day ? DAY_ABOVE : MSG_BELOW;
}

// Where each entry's top lies, from the first entry's top (one more for the
// end of the last).
function entryTops(entries) {
  const tops = new Float64Array(entries.length + 1);
  for (let i = 0; i < entries.length; i++) tops[i + 1] = tops[i] + (entries[i].size || entries[i].est) + gapAfter(entries, i);
  return tops;
}

// The first entry's top in the box's scrolled content.
const ORIGIN = PAD_TOP + DAY_ABOVE;

function entryNode(area, e) {
  if (!e.node) {
    if (e.day) {
      e.node = el('div', 'day');
      e.node.append(el('span', null, e.day));
    } else {
      e.node = area.row(e.it);
    }
    rowEntry.set(e.node, e);
  }
  return e.node;
}

function gapsOf(box) {
  let g = areaGaps.get(box);
  if (!g) {
    g = [el('div', 'gap'), el('div', 'gap')];
    for (const e of g) e.setAttribute('aria-hidden', 'true');
    areaGaps.set(box, g);
  }
  return g;
}

// Makes entries [start, end) the box's rows, between gaps as high as the
// rest.
function placeWindow(box, area, start, end, tops) {
  const [over, under] = gapsOf(box);
  const nodes = [over];
  for (let i = start; i < end; i++) nodes.push(entryNode(area, area.entries[i]));
  nodes.push(under);
  placeRows(box, nodes);
  area.start = start;
  area.end = end;
  const entries = area.entries;
  const above = start > 0 ? tops[start] + DAY_ABOVE - (entries[start].day ? DAY_ABOVE : 0) : 0;
  const last = entries[end - 1];
  const below = end < entries.length ? tops[entries.length] - tops[end] + gapAfter(entries, end - 1) - (last.day ? DAY_BELOW : MSG_BELOW) : 0;
  over.style.height = above.toFixed(2) + 'px';
  under.style.height = below.toFixed(2) + 'px';
}

// Notes the drawn rows' own heights; true when one differs from what stood.
function measureWindow(area) {
  let changed = false;
  for (let i = area.start; i < area.end; i++) {
    const e = area.entries[i];
    const h = e.node.getBoundingClientRect().height;
    if (h > 0 && Math.abs(h - (e.size || e.est)) >= 0.5) {
      e.size = h;
      changed = true;
    } else if (h > 0 && !e.size) {
      e.size = h;
    }
  }
  return changed;
}

// Draws the window that holds the reader's place and puts the view there:
// at the top, at the bottom, or with `entry`'s top `offset` px from the top
// of the view.
function showPlace(box, area, place, span) {
  const entries = area.entries;
  const n = entries.length;
  const view = Math.max(box.clientHeight, 200);
  const tops = entryTops(entries);
  let at;
  let index = -1;
  if (place.bottom) at = tops[n] - view;
  else if (place.top) at = 0;
  else {
    index = entries.indexOf(place.entry);
    at = index < 0 ? box.scrollTop - ORIGIN : tops[index] - place.offset;
  }
  let start = 0;
  while (start < n - 1 && tops[start + 1] <= at - view / 2) start++;
  let end = start;
  while (end < n && tops[end] < at + 1.5 * view) end++;
  // A drawing again keeps the rows that were made (less those gone).
  if (span && span.start < span.end) {
    start = span.start;
    end = span.end;
  }
  if (index >= 0) {
    start = Math.min(start, index);
    end = Math.max(end, index + 1);
  }
  placeWindow(box, area, start, Math.max(end, start + 1), tops);
  // The rows' own heights from now on; the gaps stand for rows outside the
  // window and stay as they are.
  measureWindow(area);
  if (place.bottom) box.scrollTop = box.scrollHeight;
  else if (place.top) box.scrollTop = 0;
  else if (index >= 0) {
    const off = place.entry.node.getBoundingClientRect().top - box.getBoundingClientRect().top;
    if (Math.abs(off - place.offset) >= 0.5) box.scrollTop += off - place.offset;
  }
}

// The first drawn row whose bottom lies below the top of the view.
function firstInView(box) {
  if (!postAreas.has(box)) return null;
  const top = box.getBoundingClientRect().top;
  const rows = box.children;
  let lo = 1;
  let hi = rows.length - 2;
  if (hi < lo) return null;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid].getBoundingClientRect().bottom > top) hi = mid;
    else lo = mid + 1;
  }
  const row = rows[lo];
  if (!row || row.getBoundingClientRect().bottom <= top) return null;
  return { row, offset: row.getBoundingClientRect().top - top };
}

function noteAnchor(box) {
  if (!box.clientHeight) return;
  const at = box.scrollTop;
  if (at + box.clientHeight >= box.scrollHeight - 2) {
    anchors.set(box, { bottom: true, at });
    return;
  }
  if (at <= 0) {
    anchors.set(box, { top: true, at });
    return;
  }
  const f = firstInView(box);
  if (f && rowEntry.get(f.row)) anchors.set(box, { entry: rowEntry.get(f.row), offset: f.offset, at });
}

// At a scroll: when the window no longer holds the view and a little more
// on either side, the window around the new place. A short scroll keeps a
// row in view where it is; a jump shows the posts where the estimates put
// that place.
function followScroll(box) {
  const area = postAreas.get(box);
  if (area && area.entries.length && box.clientHeight) {
    const at = box.scrollTop;
    const view = box.clientHeight;
    const tops = entryTops(area.entries);
    const from = ORIGIN + tops[area.start];
    const to = ORIGIN + tops[area.end];
    const need = view / 8;
    const topHeld = area.start === 0 || from <= at - need;
    const bottomHeld = area.end === area.entries.length || to >= at + view + need;
    if (!topHeld || !bottomHeld) {
      let place;
      if (at + view >= box.scrollHeight - 2) place = { bottom: true };
      else if (at <= 0) place = { top: true };
      else {
        const f = from < at + view && to > at ? firstInView(box) : null;
        if (f && rowEntry.get(f.row)) place = { entry: rowEntry.get(f.row), offset: f.offset };
        else {
          let i = 0;
          while (i < area.entries.length - 1 && ORIGIN + tops[i + 1] <= at) i++;
          place = { entry: area.entries[i], offset: ORIGIN + tops[i] - at };
        }
      }
      showPlace(box, area, place);
    }
  }
  noteAnchor(box);
}

function keepRowsStill(entries) {
  const boxes = new Set();
  for (const e of entries) if (e.target.parentElement) boxes.add(e.target.parentElement);
  for (const box of boxes) {
    const a = anchors.get(box);
    const area = postAreas.get(box);
    if (!box.clientHeight || !area) continue;
    // Scrolled since the note (its scroll event is still to come): the
    // reader is where the scroll took them.
    if (!a || Math.abs(box.scrollTop - a.at) > 1) {
      followScroll(box);
      continue;
    }
    if (!measureWindow(area)) continue;
    placeWindow(box, area, area.start, area.end, entryTops(area.entries));
    if (a.bottom || a.top) box.scrollTop = a.bottom ? box.scrollHeight : 0;
    else if (a.entry.node && a.entry.node.parentElement === box) {
      const off = a.entry.node.getBoundingClientRect().top - box.getBoundingClientRect().top;
      if (Math.abs(off - a.offset) >= 0.5) box.scrollTop += off - a.offset;
    }
    a.at = box.scrollTop;
    // Rows that shrank may have left part of the view without rows.
    followScroll(box);
  }
}

// The posts area that `box` shows, if any.
function areaOf(box) {
  return postAreas.get(box);
}

// An area: { key, entries, byKey, row, start, end }. Its entries are day
// separators ({ key, day }) and posts ({ key, it }), each with the height
// estimated for it (est), its own once drawn (size) and its row (node);
// row(it) makes a post's row; [start, end) are the entries drawn.
// Makes `area` the one that `box` shows. `prev` is the area it showed and
// `place` where the reader was in it (readPlace) when it showed the same
// posts; without them the view goes to the newest post, at the bottom.
function showArea(box, area, prev, place) {
  postAreas.set(box, area);
  let at = { bottom: true };
  let span = null;
  if (place && !place.atBottom) {
    const e = area.byKey.get(place.key);
    // A post gone from the area: the view stays where it was.
    at = e ? { entry: e, offset: place.offset } : { entry: null, offset: 0 };
    span = keptSpan(prev, area.entries);
  }
  showPlace(box, area, at, span);
  // Rows that changed height may have left part of the view without rows.
  followScroll(box);
}

// Where the rows made before lie among the new entries: from the first of
// them still there to the last.
function keptSpan(prev, entries) {
  const made = new Set();
  for (let i = prev.start; i < prev.end; i++) made.add(prev.entries[i].key);
  let start = -1;
  let end = -1;
  entries.forEach((e, i) => {
    if (!made.has(e.key)) return;
    if (start < 0) start = i;
    end = i + 1;
  });
  return start < 0 ? null : { start, end };
}

// Empties a posts area, for a room or collection without posts.
function clearArea(box, ...nodes) {
  for (const c of box.children) rowWatch.unobserve(c);
  box.replaceChildren(...nodes);
  postAreas.delete(box);
}

// Puts the rows in order with as few moves as the change needs: a new post
// at the bottom is one insertion. Rows that come are watched for a height of
// their own; rows that go are no longer.
function placeRows(box, nodes) {
  const keep = new Set(nodes);
  for (const c of box.children) if (!keep.has(c)) rowWatch.unobserve(c);
  for (const n of nodes) if (n.parentElement !== box && n.className !== 'gap') rowWatch.observe(n);
  placeChildren(box, nodes);
}

// The reader's place: at the bottom, or the first post in view and how far
// it lies from the top of the view.
function readPlace(box) {
  if (box.scrollTop + box.clientHeight >= box.scrollHeight - 2) return { atBottom: true };
  const top = box.getBoundingClientRect().top;
  for (const row of box.children) {
    if (!row.classList.contains('msg')) continue;
    const r = row.getBoundingClientRect();
    const e = rowEntry.get(row);
    if (r.bottom > top && e) return { atBottom: false, key: e.key, offset: r.top - top };
  }
  return { atBottom: true };
}
