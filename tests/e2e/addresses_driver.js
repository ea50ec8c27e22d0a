// Runs in "chrome" of the real program: opens a tab on a Hangul address and
// steps its (empty) history, printing what the state says as "[front] E2E …".
(async () => {
  const { b, log, sleep, until } = window.__E2E__;
  try {
    await b.invoke('tab_new', { url: window.__E2E_BASE__ + '/한글.html?q=a b|c' });
    let s = await until((st) => st.tabs.length === 1 && st.tabs[0].title === '한글 페이지');
    await log('loaded ' + s.tabs[0].url + ' ' + s.tabs[0].title);
    await b.invoke('nav_back', {});
    await b.invoke('nav_forward', {});
    await sleep(2000);
    s = await b.invoke('get_state', {});
    await log('stepped ' + s.tabs[0].url);
    // A site whose server is down: the tab keeps the address it tried, and
    // once the server is up, a reload loads the page.
    await b.invoke('tab_new', { url: window.__E2E_DOWN__ + '/back.html' });
    await sleep(4000);
    s = await b.invoke('get_state', {});
    await log('down ' + s.tabs[s.tabs.length - 1].url);
    await log('ready-for-server');
    // As a user would: reload until the page is there (the server takes a
    // moment to start).
    for (let i = 0; i < 10; i++) {
      await sleep(3000);
      await b.invoke('nav_reload', {});
      s = await until((st) => st.tabs.some((t) => t.title === '돌아온 페이지'), 12);
      if (s.tabs.some((t) => t.title === '돌아온 페이지')) break;
    }
    const back = s.tabs[s.tabs.length - 1];
    await log('reloaded ' + back.url + ' ' + back.title);
    await log('done');
  } catch (e) {
    await log('error ' + e);
  }
})();
