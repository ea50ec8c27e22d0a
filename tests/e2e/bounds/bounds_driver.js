// Runs in "chrome" of the real program: a login whose first load fails and
// that the user then reloads, and downloads that leak, need a redirect's
// cookie, refuse, meet a planted link, fill the disk and stall; prints "[front] E2E …" lines for the shell script.
(async () => {
  const { b, log, sleep, until } = window.__E2E__;
  const base = window.__E2E_BASE__;
  try {
    // The login step while the site drops the connection: the load fails.
    await b.invoke('tab_new', { url: base + '/nid.naver.com/login' });
    await until((s) => s.tabs.length === 1);
    // The user presses reload until the page comes (a loaded machine may
    // take a while); the detected login closes the tab.
    let s;
    for (let i = 0; i < 15; i++) {
      await sleep(2000);
      s = await b.invoke('get_state', {});
      if (s.tabs.length === 0) break;
      await b.invoke('nav_reload', {});
    }
    await log('login ' + (s.tabs.length === 0 ? 'tab closed' : 'tab still open: ' + s.tabs[0].url));

    await b.invoke('tab_new', { url: base + '/files.html' });
    await until((st) => st.tabs.length === 1 && st.tabs[0].title === '파일');
    // Each download begins before the next navigation: one that came before
    // the answer would replace the one that becomes the download. The shell
    // sees it begin (its file reserved, or the program's line on how it
    // ended) and marks it; the page in the tab takes the count of marks
    // into its title.
    // "leak" through a link on the site's page, the rest as typed addresses.
    const endless = window.__E2E_SMALL_DISK__ ? ['endless', 'endless-own'] : [];
    const files = ['stall', 'stall-own', 'leak', 'cookie', 'tofile', 'loop', 'planted', ...endless];
    for (let i = 0; i < files.length; i++) {
      const url = files[i] === 'leak' ? base + '/click.html?leak' : base + '/dl/' + files[i];
      await b.invoke('navigate', { url });
      await until((st) => st.tabs.length === 1 && st.tabs[0].title.endsWith(' · ' + (i + 1)), 90000);
      await log('asked ' + files[i]);
    }
    await log('all asked');
  } catch (e) {
    await log('error ' + e);
  }
})();
