// Runs in "chrome" of the real program: a login whose first load fails and
// that the user then reloads, and downloads that leak, need a redirect's
// cookie, refuse, meet a planted link, fill the disk and stall; prints "[front] E2E …" lines for the shell script.
(async () => {
  const { b, log, until } = window.__E2E__;
  const base = window.__E2E_BASE__;
  try {
    // The login step while the site drops the connection: the load fails.
    await b.invoke('tab_new', { url: base + '/nid.naver.com/login' });
    await until((s) => s.tabs.length === 1);
    // The user presses reload until the page comes; the detected login
    // closes the tab. Each press waits for that as long as a loaded machine
    // may take: a press that comes before the first request has reached
    // the site only takes that request's place, and needs another.
    let s = await b.invoke('get_state', {});
    for (let i = 0; i < 8 && s.tabs.length > 0; i++) {
      await b.invoke('nav_reload', {});
      s = await until((st) => st.tabs.length === 0, 40000);
    }
    await log('login ' + (s.tabs.length === 0 ? 'tab closed' : 'tab still open: ' + s.tabs[0].url));

    // A first load that the site holds on to: the reload that comes while
    // it runs loads the address again.
    const shown = (st) => st.tabs.length === 1 && st.tabs[0].title === '기다린 페이지';
    await b.invoke('tab_new', { url: base + '/held.html' });
    s = await until((st) => st.tabs.length === 1);
    for (let i = 0; i < 8 && !shown(s); i++) {
      await b.invoke('nav_reload', {});
      s = await until(shown, 40000);
    }
    await log('held ' + (shown(s) ? 'shown' : 'lost: ' + JSON.stringify(s.tabs)));
    if (s.tabs.length) await b.invoke('tab_close', { id: s.tabs[0].id });
    await until((st) => st.tabs.length === 0);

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
