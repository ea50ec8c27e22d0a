// Runs in "chrome" of the real program: writes a desktop shortcut from a
// tab and the autostart entry, then shows the saved collection and the
// popup card; each step is announced as "[front] E2E …" for the shell to
// look at. Nothing changes the main window after the collection is shown,
// so the shell's look at it needs no pause here.
(async () => {
  const { b, log, sleep, until } = window.__E2E__;
  // Two animation frames after the view changed: its layout is done and drawn.
  const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  try {
    await b.invoke('tab_new', { url: window.__E2E_BASE__ + '/page.html' });
    let s = await until((st) => st.tabs.length > 0 && st.tabs[0].title === '시험 페이지');
    await log('shortcut ' + (await b.invoke('create_shortcut', {})));
    await b.invoke('tab_close', { id: s.tabs[0].id });
    await until((st) => st.tabs.length === 0);
    // Without a tab the launcher shows; the saved collection is in the feed home.
    await b.invoke('set_overlay', { kind: 'feed' });
    await until((st) => st.overlay === 'feed');
    await log('autostart ' + (await b.invoke('autostart', { on: true })));
    // Clicked again until the collection shows: on a loaded machine the page
    // may not have bound its buttons yet.
    const title = document.getElementById('coll-title');
    const shown = () => title.getBoundingClientRect().width > 0;
    for (const end = Date.now() + 60000; !shown() && Date.now() < end;) {
      document.getElementById('rb-saved').click();
      for (let i = 0; i < 20 && !shown(); i++) await sleep(100);
    }
    await painted();
    const r = title.getBoundingClientRect();
    await log(['collection', r.left, r.top, r.width, r.height].map((v) => (typeof v === 'number' ? Math.round(v) : v)).join(' '));
    await b.invoke('toast_test', {});
    await log('popup');
  } catch (e) {
    await log('error ' + e);
  }
  await log('done');
})();
