// Runs in "chrome" of the real program: makes a desktop launcher twice
// from each of two tabs, named by their pages' titles, and prints each
// path as "[front] E2E shortcut …".
(async () => {
  const { b, log, until } = window.__E2E__;
  try {
    for (const [page, title] of [['firefox.html', 'Firefox - Mozilla'], ['nautilus.html', 'org.gnome.Nautilus']]) {
      await b.invoke('tab_new', { url: window.__E2E_BASE__ + '/' + page });
      await until((st) => st.tabs.some((t) => t.id === st.active && t.title === title));
      for (let i = 0; i < 2; i++) await log('shortcut ' + (await b.invoke('create_shortcut', {})));
    }
  } catch (e) {
    await log('error ' + e);
  }
  await log('done');
})();
