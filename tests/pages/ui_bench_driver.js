'use strict';
// Prints the script that ui_bench.sh evaluates in the real program's
// "chrome" view: once the page has drawn its room list, it times the page's
// own drawings and a scroll of the long room with the benchmark's shared
// in-page measures (the replies noted as the page's command calls get
// them), and logs the figures through the page's log
// ("[front] bench-result …").

const { BIG_ROOM, measureInPage, scrollInPage } = require('../web/bench-common');

const RUNS = Number(process.argv[2] || 15);

process.stdout.write(`(async () => {
  const measure = ${measureInPage.toString()};
  const scroll = ${scrollInPage.toString()};
  try {
    // A loaded machine may take long to start: wait for the first drawing.
    for (let i = 0; !document.querySelector('#rooms .row'); i++) {
      if (i === 1200) throw new Error('the room list was never drawn');
      await new Promise((r) => setTimeout(r, 250));
    }
    window.__benchReplyAt = {};
    const answer = call;
    call = (name, args) => answer(name, args).then((value) => {
      window.__benchReplyAt[name] = performance.now();
      return value;
    });
    ui.showHidden = true;
    const rooms = await measure(['rooms', ${RUNS}, '__benchReplyAt']);
    const roomsAgain = await measure(['rooms again', ${RUNS}, '__benchReplyAt']);
    await openRoom(${JSON.stringify(BIG_ROOM)});
    await new Promise((r) => setTimeout(r, 200));
    const room = await measure(['room', ${RUNS}, '__benchReplyAt']);
    const scrolled = await scroll([2000]);
    log('bench-result ' + JSON.stringify({ rooms, roomsAgain, room, scroll: scrolled }));
  } catch (e) {
    log('bench-failed ' + e);
  }
})();
`);
