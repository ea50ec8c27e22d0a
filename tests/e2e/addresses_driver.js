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
    await log('done');
  } catch (e) {
    await log('error ' + e);
  }
})();
