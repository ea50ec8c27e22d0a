// Runs in "chrome" of the real program: shows the saved collection, then
// the popup card, then writes the autostart entry and a desktop shortcut;
// each step is announced as "[front] E2E …" for the shell to look at.
(async () => {
  const b = window.__PALLIMO__;
  const log = (m) => b.invoke('debug_log', { msg: 'E2E ' + m });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  try {
    document.getElementById('rb-saved').click();
    await sleep(1500);
    const r = document.getElementById('coll-title').getBoundingClientRect();
    await log(['collection', r.left, r.top, r.width, r.height].map((v) => (typeof v === 'number' ? Math.round(v) : v)).join(' '));
    await sleep(2500);  // the screenshot
    await b.invoke('toast_test', {});
    await log('popup');
    await sleep(2500);
    await log('autostart ' + (await b.invoke('autostart', { on: true })));
    await b.invoke('tab_new', { url: window.__E2E_BASE__ + '/page.html' });
    for (let i = 0; i < 60 && (await b.invoke('get_state', {})).tabs.length === 0; i++) await sleep(250);
    await log('shortcut ' + (await b.invoke('create_shortcut', {})));
  } catch (e) {
    await log('error ' + e);
  }
  await log('done');
})();
