'use strict';
// Prints the script that ui_bench.sh evaluates in the real program's
// "chrome" view: it times the page's own drawings with the benchmark's
// shared in-page measure, the replies taken from the page's command calls,
// and logs the figures through the page's log ("[front] bench-result …").

const { BIG_ROOM, measureInPage } = require('../web/bench-common');

const RUNS = Number(process.argv[2] || 15);

process.stdout.write(`(async () => {
  const measure = ${measureInPage.toString()};
  window.__benchReplyAt = {};
  const answer = call;
  call = (name, args) => answer(name, args).then((value) => {
    window.__benchReplyAt[name] = performance.now();
    return value;
  });
  try {
    ui.showHidden = true;
    const rooms = await measure(['rooms', ${RUNS}, '__benchReplyAt']);
    await openRoom(${JSON.stringify(BIG_ROOM)});
    await new Promise((r) => setTimeout(r, 200));
    const room = await measure(['room', ${RUNS}, '__benchReplyAt']);
    log('bench-result ' + JSON.stringify({ rooms, room }));
  } catch (e) {
    log('bench-failed ' + e);
  }
})();
`);
