'use strict';
// Browser chrome: the top bar with its address field, and the three overlay
// panes (tabs, menu, launcher). With the "feed" overlay the page shows the
// feed home instead.

function activeTab() {
  return ui.browser.tabs.find((t) => t.id === ui.browser.active) || null;
}

// A pushed state is used as it comes, but a malformed one must not take the
// whole page down with it.
function readState(p) {
  const o = p && typeof p === 'object' ? p : {};
  return {
    tabs: arr(o.tabs).filter((t) => t && typeof t === 'object'),
    active: num(o.active),
    overlay: str(o.overlay),
  };
}

function render() {
  const state = ui.browser;
  const feed = state.overlay === 'feed';
  document.body.classList.toggle('feed', feed);
  if (feed) return renderFeed();

  const at = activeTab();
  const url = $('url');
  // Never overwrite what the user is typing.
  if (document.activeElement !== url) url.value = at ? str(at.url) : '';
  $('omni-lock').classList.toggle('off', !(at && str(at.url).startsWith('https://')));
  $('tabnum').textContent = String(state.tabs.length);
  $('tabs-count').textContent = String(state.tabs.length);
  $('desk-state').textContent = at && at.mode === 'pc' ? '켜짐' : '';

  document.body.classList.toggle('has-overlay', !!state.overlay && state.overlay !== 'none');
  for (const k of ['tabs', 'menu', 'launcher']) $('pane-' + k).classList.toggle('on', state.overlay === k);
  setHidden($('launcher-close'), state.tabs.length === 0);

  if (state.overlay === 'tabs') renderTabs();
  else if (state.overlay === 'launcher') renderLauncher();
  return undefined;
}

function renderTabs() {
  const q = ui.tabQuery.trim().toLowerCase();
  const frag = document.createDocumentFragment();
  let n = 0;
  for (const t of ui.browser.tabs) {
    if (q && !(str(t.title) + ' ' + str(t.url)).toLowerCase().includes(q)) continue;
    n++;
    frag.append(tabCard(t));
  }
  $('tab-grid').replaceChildren(frag);
  setHidden($('tabs-empty'), n !== 0);
}

function tabCard(t) {
  const title = str(t.title);
  const url = str(t.url);
  const card = withRecord(el('div', t.id === ui.browser.active ? 'tcard on' : 'tcard'), t);
  const head = el('div', 'thead');
  const fav = el('span', 'fav');
  if (str(t.favicon)) {
    const img = noRef(el('img'));
    img.alt = '';
    img.addEventListener('error', () => img.removeAttribute('src'));
    img.src = t.favicon;
    fav.append(img);
  }
  const close = el('button', 'tclose');
  close.title = '탭 닫기';
  close.append(icon('x'));
  head.append(fav, el('span', 'ttitle', title || url), close);
  card.append(head, el('div', 'tbody', url));
  return card;
}

// A click on a card shows its tab; one on its cross closes the tab.
function onTabClick(card, e, t) {
  if (e.target.closest('.tclose')) {
    e.stopPropagation();
    attempt(() => call('tab_close', { id: t.id }));
  } else {
    attempt(() => call('tab_activate', { id: t.id }));
  }
}

function hostOf(url) {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

function renderLauncher() {
  const pills = document.createDocumentFragment();
  for (const c of arr(ui.catalog.categories)) {
    pills.append(withRecord(el('button', c === ui.category ? 'pill on' : 'pill', str(c)), c));
  }
  $('cats').replaceChildren(pills);

  const list = document.createDocumentFragment();
  for (const c of arr(ui.catalog.communities)) {
    if (ui.category !== '전체' && c.category !== ui.category) continue;
    const b = withRecord(el('button', 'com'), c);
    b.append(el('span', 'com-name', str(c.name)), el('span', 'com-host', hostOf(str(c.url))));
    list.append(b);
  }
  $('com-list').replaceChildren(list);
}

// Back, forward and reload close the menu once the tab has the command.
async function navigateAndClose(command) {
  await call(command);
  await askOverlay('none');
}

// The menu's rows, by their data-act name.
const MENU_ACTIONS = {
  back: () => navigateAndClose('nav_back'),
  forward: () => navigateAndClose('nav_forward'),
  reload: () => navigateAndClose('nav_reload'),
  newtab: () => askOverlay('launcher'),
  home: () => askOverlay('launcher'),
  // The menu stays open; "켜짐" follows with the next state push.
  desktop: () => call('toggle_desktop'),
  async shortcut() {
    await makeShortcut();
    await askOverlay('none');
  },
};

function bindChrome() {
  $('tb-back').addEventListener('click', () => attempt(() => call('nav_back')));
  $('tb-home').addEventListener('click', () => askOverlay('feed'));
  $('tb-new').addEventListener('click', () => askOverlay('launcher'));
  $('tb-tabs').addEventListener('click', () => askOverlay(ui.browser.overlay === 'tabs' ? 'none' : 'tabs'));
  $('tb-menu').addEventListener('click', () => askOverlay(ui.browser.overlay === 'menu' ? 'none' : 'menu'));
  bindAddressField();

  $('tabs-new').addEventListener('click', () => askOverlay('launcher'));
  $('tabs-close').addEventListener('click', () => askOverlay('none'));
  $('tab-search').addEventListener('input', (e) => {
    ui.tabQuery = e.target.value;
    renderTabs();
  });
  $('launcher-close').addEventListener('click', () => askOverlay('none'));
  onItemClick($('tab-grid'), '.tcard', onTabClick);
  onItemClick($('cats'), '.pill', (p, e, c) => {
    ui.category = c;
    renderLauncher();
  });
  onItemClick($('com-list'), '.com', (b, e, c) => openTab(str(c.url)));
  onItemClick($('pane-menu'), '[data-act]', (b) => runAction(MENU_ACTIONS, b.dataset.act));
}

function bindAddressField() {
  const url = $('url');
  let justFocused = false;
  url.addEventListener('focus', () => {
    url.select();
    justFocused = true;
  });
  // The mouse-up of the click that focused the field would drop the selection.
  url.addEventListener('mouseup', (e) => {
    if (justFocused) e.preventDefault();
    justFocused = false;
  });
  url.addEventListener('keydown', (e) => {
    // Enter that ends a Hangul composition only commits the syllable.
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      const text = url.value.trim();
      if (text) attempt(() => call('navigate', { url: text }));
      url.blur();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      const at = activeTab();
      url.value = at ? str(at.url) : '';
      url.blur();
    }
  });
}
