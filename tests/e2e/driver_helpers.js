// Evaluated in "chrome" before a driver: how drivers talk to the program.
window.__E2E__ = (() => {
  const b = window.__PALLIMO__;
  const log = (m) => b.invoke('debug_log', { msg: 'E2E ' + m });
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  // Waits until the state satisfies `ready` (a loaded machine is slow), at
  // most 30 s, or as many quarter seconds as `rounds` says.
  const until = async (ready, rounds = 120) => {
    let s;
    for (let i = 0; i < rounds; i++) {
      s = await b.invoke('get_state', {});
      if (ready(s)) break;
      await sleep(250);
    }
    return s;
  };
  return { b, log, sleep, until };
})();
