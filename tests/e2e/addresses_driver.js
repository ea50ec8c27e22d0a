// Runs in "chrome" of the real program: opens a tab on a Hangul address and
// steps its (empty) history, printing what the state says as "[front] E2E …".
(async () => {
  const { b, log, until } = window.__E2E__;
  try {
    await b.invoke('tab_new', { url: window.__E2E_BASE__ + '/한글.html?q=a b|c' });
    let s = await until((st) => st.tabs.length === 1 && st.tabs[0].title === '한글 페이지');
    await log('loaded ' + s.tabs[0].url + ' ' + s.tabs[0].title);
    // Each step answers once the program has taken it; a step that moved
    // the tab would show in the state right after.
    await b.invoke('nav_back', {});
    await b.invoke('nav_forward', {});
    s = await b.invoke('get_state', {});
    await log('stepped ' + s.tabs[0].url);
    // A site whose server is down: the tab keeps the address it tried, and
    // once the server is up, a reload loads the page.
    await b.invoke('tab_new', { url: window.__E2E_DOWN__ + '/back.html' });
    // The load has ended, here on the engine's error page, once the tab
    // has an icon address.
    s = await until((st) => st.tabs.length === 2 && st.tabs[1].favicon !== '');
    await log('down ' + s.tabs[s.tabs.length - 1].url);
    await log('ready-for-server');
    // As a user would: reload until the page is there (the shell starts the
    // server once it has read the line above).
    const back = (st) => st.tabs.some((t) => t.title === '돌아온 페이지');
    const end = Date.now() + 120000;
    while (!back(s) && Date.now() < end) {
      await b.invoke('nav_reload', {});
      s = await until(back, 3000);
    }
    const last = s.tabs[s.tabs.length - 1];
    await log('reloaded ' + last.url + ' ' + last.title);
    await log('done');
  } catch (e) {
    await log('error ' + e);
  }
})();
