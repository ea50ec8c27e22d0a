// Runs in "chrome" of the real program with one board subscription and no
// channel (a user who never logs in): opens the board's room before its
// first scan, waits for the scan to name the board and file its posts,
// then reads 120 posts back while the next report brings six posts, and
// clears the board's badge with "모두 읽기". Reports through the log
// ("[front] E2E …"); the shell file puts new posts on the board when asked.
(async () => {
  const { b, log, sleep } = window.__E2E__;
  const until = async (ready, what, seconds = 300) => {
    for (let i = 0; i < seconds * 4; i++) {
      const v = await ready();
      if (v) return v;
      await sleep(250);
    }
    throw new Error('timed out waiting for ' + what);
  };
  const posts = async () => (await b.invoke('feed_items', { cid: 'sub:b1' })).length;
  const box = document.getElementById('msgs');
  const place = (title) => {
    const top = box.getBoundingClientRect().top;
    const rows = [...box.querySelectorAll('.msg')];
    const row = title ? rows.find((r) => r.querySelector('.ttl').textContent === title)
      : rows.find((r) => r.getBoundingClientRect().bottom > top + 1);
    return {
      title: row.querySelector('.ttl').textContent,
      offset: Math.round(row.getBoundingClientRect().top - top),
      atBottom: box.scrollTop + box.clientHeight >= box.scrollHeight - 2,
    };
  };
  // Rows take their real heights over a few frames after a jump or a
  // redraw: waits until the place of the post `title` (else the top row)
  // reads the same for ten looks running.
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const still = async (title) => {
    let last = '';
    let same = 0;
    await until(async () => {
      await frame();
      const now = JSON.stringify(place(title));
      same = now === last ? same + 1 : 0;
      last = now;
      return same >= 10;
    }, 'the view to hold still', 60);
  };
  try {
    await until(() => ui.subs.length === 1, 'the subscription');
    await openSub(ui.subs[0]);
    log('opened header=' + document.getElementById('room-name').textContent);
    await until(async () => (await posts()) >= 130, 'the first report');
    await until(() => document.getElementById('room-name').textContent === '시험 갤러리', 'the header to follow the rename');
    log('renamed header=' + document.getElementById('room-name').textContent);
    // The room makes rows only near the view: scroll up, as a reader would,
    // until the post 120 back from the newest is made, then put it at the top.
    const items = await b.invoke('feed_items', { cid: 'sub:b1' });
    const wanted = items[items.length - 120].title;  // the room's own order, oldest first
    const row = () => [...box.querySelectorAll('.msg')].find((r) => r.querySelector('.ttl').textContent === wanted);
    await until(async () => {
      if (row()) return true;
      box.scrollTop -= box.clientHeight / 2;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return false;
    }, 'the post 120 back to be drawn', 60);
    for (let i = 0; i < 3; i++) {
      box.scrollTop += row().getBoundingClientRect().top - box.getBoundingClientRect().top - 2;
      await still(wanted);
    }
    const before = place();
    log('placed title=' + before.title + ' offset=' + before.offset + ' posts=' + (await posts()));
    const length = box.scrollHeight;
    // The shell file puts six posts on the board; the watcher's next cycle
    // (75 s after the first) brings them.
    log('want-new-posts');
    await until(async () => (await posts()) >= 136, 'the second report');
    await until(() => box.scrollHeight > length, 'the new posts drawn below');
    await still(before.title);
    const after = place(before.title);
    log('kept title=' + after.title + ' offset=' + after.offset + ' was=' + before.offset + ' posts=' + (await posts())
      + ' bottom=' + after.atBottom);
    const badge = () => {
      const bd = document.querySelector('#rooms .row.sub .bd');
      return bd && !bd.hidden ? bd.textContent : '';
    };
    log('before read-all badge=' + badge() + ' button=' + !document.getElementById('read-all').hidden);
    document.getElementById('read-all').click();
    await until(() => badge() === '' && document.getElementById('read-all').hidden, 'the badge to clear', 30);
    log('after read-all badge=' + badge() + ' button=' + !document.getElementById('read-all').hidden
      + ' unread=' + (await b.invoke('feed_items', { cid: 'sub:b1' })).filter((i) => !i.read).length);
  } catch (e) {
    log('failed ' + e);
  }
})();
