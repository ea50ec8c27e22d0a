// Evaluated in "chrome": replies and events of the real bridge arrive as the
// native side wrote them, a 5 MB reply and one made of the characters that a
// reply written into a script would break (U+2028, U+2029, "</script>",
// lone surrogates). Reports one command URL, then ends the run.
(async () => {
  const b = window.__PALLIMO__;
  const ODD = ['\u2028', '\u2029', '</script>', '<!--', '\ud800', 'a\udfffb', '\ud83d\ude00', '"\'\\', '\u0000', '한글'];
  const same = (a, e) => JSON.stringify(a) === JSON.stringify(e) && a.length === e.length
    && a.every((x, i) => x === e[i]);
  const bigOk = (posts) => Array.isArray(posts) && posts.length > 50000
    && posts.every((p, i) => p.id === 'p' + i && p.n === i && p.title === '제목 ' + i + ' </script>\u2028\u2029 끝');
  const out = [];
  const check = async (label, run, ok) => {
    try {
      out.push(label + ':' + (ok(await run()) ? 'intact' : 'changed'));
    } catch (e) {
      out.push(label + ':failed ' + e);
    }
  };
  await check('big-reply', () => b.invoke('test_reply', { name: 'big' }), bigOk);
  await check('odd-reply', () => b.invoke('test_reply', { name: 'odd' }), (v) => same(v, ODD));
  const next = () => new Promise((resolve) => {
    const off = b.listen('tl://test', (ev) => {
      off.then((f) => f());
      resolve(ev.payload);
    });
  });
  for (const name of ['big', 'odd']) {
    await check(name + '-event', async () => {
      const got = next();
      // The registration settles before the event is asked for.
      await new Promise((r) => setTimeout(r, 50));
      await b.invoke('test_emit', { event: 'tl://test', name });
      return got;
    }, name === 'big' ? bigOk : (v) => same(v, ODD));
  }
  await check('failure', () => b.invoke('test_reply', { name: 'none' }).then(() => 'resolved', (e) => e), (v) => v === 'no reply named none');
  location.href = 'tl-cmd://log/?m=' + encodeURIComponent(out.join('|'));
  setTimeout(() => { location.href = 'tl-cmd://done'; }, 100);
})();
