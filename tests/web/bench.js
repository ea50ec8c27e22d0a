'use strict';
// Rendering benchmark of the feed home in Chromium, with the scripted bridge:
// the room list with 200 rooms and a room of 500 posts, timed from the
// request to the finished drawing (DOM built and laid out) and to the frames
// after it, and a scroll of the long room from its newest post to its
// oldest. The same in WebKitGTK, the engine the
// program ships with: tests/pages/ui_bench.sh. It prints its numbers; it
// never fails on them.

const { Harness } = require('./harness');
const { fixture, BIG_ROOM, measureInPage, scrollInPage, report } = require('./bench-common');

const RUNS = 25;

async function main() {
  const h = await new Harness().start();
  try {
    const v = await h.open(fixture());
    const measure = (which) => v.page.evaluate(measureInPage, [which, RUNS, null]);
    await v.page.evaluate(() => {
      ui.showHidden = true;
    });
    const rooms = await measure('rooms');
    const roomsAgain = await measure('rooms again');
    await v.page.evaluate((r) => openRoom(r), BIG_ROOM);
    await v.settle();
    const room = await measure('room');
    const scroll = await v.page.evaluate(scrollInPage, [2000]);
    console.log(report('chromium', [['room list, 200 rooms + 5 boards', rooms], ['room list drawn again, nothing changed', roomsAgain], ['room of 500 posts', room]], RUNS, scroll).text);
    await v.close();
  } finally {
    await h.stop();
  }
}

main().catch((e) => {
  console.error('bench failed: ' + (e && e.stack ? e.stack : e));
  process.exit(1);
});
