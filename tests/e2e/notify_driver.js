// Runs in "chrome": with desktop notifications chosen, a preview goes to
// the desktop's notification server instead of the popup card.
(async () => {
  const b = window.__PALLIMO__;
  await b.invoke('os_toast', { on: true });
  await b.invoke('toast_test', {});
  await b.invoke('debug_log', { msg: 'E2E notified' });
})();
