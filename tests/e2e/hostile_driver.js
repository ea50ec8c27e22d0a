// Runs in "chrome" of the real program: opens the hostile site in a tab and
// walks it through each attack, printing what the state says as
// "[front] E2E …"; the shell script clicks and drags between the steps.
(async () => {
  const { b, log, sleep, until } = window.__E2E__;
  const base = window.__E2E_BASE__;
  const tabs = (s) => s.tabs.map((t) => t.id + ':' + t.title).join(',');
  try {
    await b.invoke('tab_new', { url: base + '/hostile.html' });
    let s = await until((st) => st.tabs.length === 1 && st.tabs[0].title === '함정 페이지');
    await sleep(2000);
    await log('ready-for-flood');
    await sleep(5000);
    s = await b.invoke('get_state', {});
    await log('after-flood ' + s.tabs.length + ' tabs');
    await b.invoke('tab_activate', { id: 1 });
    await sleep(1500);
    await log('ready-for-schemes');
    await sleep(6000);
    s = await b.invoke('get_state', {});
    await log('after-schemes ' + s.tabs.length + ' tabs');
    await b.invoke('tab_activate', { id: 1 });
    await sleep(1500);
    await log('ready-for-drag');
    await sleep(5000);
    s = await b.invoke('get_state', {});
    await log('after-drag ' + location.href + ' ' + s.tabs.length + ' tabs');
    await b.invoke('tab_activate', { id: 1 });
    // Each download is given time to begin: a navigation that comes before
    // the answer replaces the one that would have become the download.
    for (const file of ['report.txt', 'slash', 'hidden', 'long', 'utf8']) {
      await b.invoke('navigate', { url: base + '/dl/' + file });
      await sleep(4000);
    }
    await b.invoke('navigate', { url: base + '/other.html?after=downloads' });
    s = await until((st) => st.tabs.some((t) => t.id === 1 && t.title === '다른 페이지'));
    await log('after-downloads ' + tabs(s));
    s = await b.invoke('get_state', {});
    await log('titles ' + tabs(s));
    await log('done');
  } catch (e) {
    await log('error ' + e);
  }
})();
