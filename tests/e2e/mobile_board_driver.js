'use strict';
// Pastes a phone list address into the add-board view (the UI page with its
// scripted bridge, in Chromium) and prints what the view saves: the
// recognised-site line, then the subscription as JSON.
//   node mobile_board_driver.js ADDRESS

const { Harness } = require('../web/harness');
const fx = require('../web/fixtures');

(async () => {
  const address = process.argv[2];
  const h = await new Harness().start();
  let status = 0;
  try {
    const v = await h.open(fx.homeFixture({ db: Object.assign(fx.homeFixture().db, { subs: [] }) }));
    await v.click('#rb-add');
    // A paste is one input event with the whole address.
    await v.page.locator('#ab-url').evaluate((field, text) => {
      field.value = text;
      field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste', data: text }));
    }, address);
    console.log('DETECT ' + (await v.page.locator('#ab-detect').innerText()));
    await v.click('#ab-go');
    const sets = (await v.calls('subs')).filter((c) => c.args.set).map((c) => c.args.set);
    const sub = (sets.pop() || []).find((s) => s.url === address);
    console.log('TOAST ' + (await v.toastText()));
    console.log('SUB ' + JSON.stringify(sub || null));
    await v.close();
  } catch (e) {
    console.log('ERROR ' + e);
    status = 1;
  } finally {
    await h.stop();
  }
  process.exit(status);
})();
