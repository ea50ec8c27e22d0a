// Evaluated in "chrome" before a driver: how drivers talk to the program.
window.__E2E__ = (() => {
  const b = window.__PALLIMO__;
  const log = (m) => b.invoke('debug_log', { msg: 'E2E ' + m });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  // Waits until the state satisfies `ready`, looking four times a second, at
  // most `ms` (a loaded machine is slow: 60 s unless told); returns the last
  // state seen.
  const until = async (ready, ms = 60000) => {
    const end = Date.now() + ms;
    for (;;) {
      const s = await b.invoke('get_state', {});
      if (ready(s) || Date.now() >= end) return s;
      await sleep(250);
    }
  };
  return { b, log, sleep, until };
})();
