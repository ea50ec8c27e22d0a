// Runs in "chrome" of the real program: asks for the next watch cycle over
// and over, so that cycles follow each other without the 75-second wait.
(() => {
  const b = window.__PALLIMO__;
  setInterval(() => { b.invoke('feed_scan_now', {}).catch(() => {}); }, 2000);
})();
