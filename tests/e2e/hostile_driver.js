// Runs in "chrome" of the real program: opens the hostile site in a tab and
// walks it through each attack, printing what the state says as
// "[front] E2E …"; the shell script clicks and drags between the steps.
// The page names itself after each button once its calls have returned
// (see hostile.html), and the shell clicks "mark" once it has done its part:
// each step waits for that title, never for a time.
(async () => {
  const { b, log, until } = window.__E2E__;
  const base = window.__E2E_BASE__;
  const tabs = (s) => s.tabs.map((t) => t.id + ':' + t.title).join(',');
  const titled = (title) => until((st) => st.tabs.some((t) => t.id === 1 && t.title === '함정 페이지 · ' + title));
  try {
    await b.invoke('tab_new', { url: base + '/hostile.html' });
    let s = await until((st) => st.tabs.length === 1 && st.tabs[0].title === '함정 페이지');
    await log('ready-for-flood');
    s = await titled('flood');
    await log('after-flood ' + s.tabs.length + ' tabs');
    await b.invoke('tab_activate', { id: 1 });
    await log('ready-for-schemes');
    s = await titled('smb');
    await log('after-schemes ' + s.tabs.length + ' tabs');
    await b.invoke('tab_activate', { id: 1 });
    await log('ready-for-drag');
    s = await titled('mark 1');
    await log('after-drag ' + location.href + ' ' + s.tabs.length + ' tabs');
    await b.invoke('tab_activate', { id: 1 });
    // One download at a time, once the page's own flood of navigations is
    // over: a navigation that came before the answer would replace the one
    // that becomes the download. The shell clicks "mark" once the program
    // has said where the file went.
    await until((st) => st.tabs.some((t) => t.id === 1 && t.favicon.endsWith('/flood-over.png')));
    const files = ['report.txt', 'slash', 'hidden', 'long', 'utf8'];
    for (let i = 0; i < files.length; i++) {
      await b.invoke('navigate', { url: base + '/dl/' + files[i] });
      await log('download ' + (i + 1));
      await titled('mark ' + (i + 2));
    }
    await b.invoke('navigate', { url: base + '/other.html?after=downloads' });
    s = await until((st) => st.tabs.some((t) => t.id === 1 && t.title === '다른 페이지'));
    await log('after-downloads ' + tabs(s));
    s = await b.invoke('get_state', {});
    await log('titles ' + tabs(s));
    // The shell tries each way to our own page, and clicks "mark" after each.
    await b.invoke('navigate', { url: base + '/own.html' });
    await until((st) => st.tabs.some((t) => t.id === 1 && t.title === '자기 페이지'));
    await log('ready-for-own');
    s = await until((st) => st.tabs.some((t) => t.id === 1 && t.title.startsWith('자기 페이지 · mark 3')));
    s = await b.invoke('get_state', {});
    await log('after-own ' + s.tabs.map((t) => t.id + ' ' + t.url + ' ' + t.title).join(','));
    await log('done');
  } catch (e) {
    await log('error ' + e);
  }
})();
