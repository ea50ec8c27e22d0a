'use strict';
// Scripted stand-in for the native side, injected before the page scripts.
// It defines window.__PALLIMO__ the way the shell's page bridge does (invoke
// gives a promise of the parsed reply or a rejection with the failure text;
// listen gives a promise of an unlisten function) and answers every command
// from a small in-page model of the feed store and the UI state, built from
// fixtures in the records' JSON forms. Tests reach it through window.__bridge:
// every invoke is recorded, events can be pushed, commands can be made to fail
// or to wait.

function installFakeNative(fx) {
  const deep = (v) => (v === undefined ? null : JSON.parse(JSON.stringify(v)));
  const db = Object.assign(
    { rooms: {}, mute: false, os_toast: false, onboarded: true, notif_size: '', channels: ['cafe', 'blog'], subs: [] },
    deep(fx.db || {}),
  );
  const state = Object.assign({ tabs: [], active: 0, overlay: 'feed' }, deep(fx.state || {}));
  let nextId = state.tabs.reduce((m, t) => Math.max(m, t.id), 0);
  const communities = deep(fx.communities || { communities: [], categories: [] });
  const fail = Object.assign({}, fx.fail || {});
  const replies = Object.assign({}, fx.replies || {});
  const listenFail = Object.assign({}, fx.listenFail || {});
  const opts = { emitFeed: fx.emitFeed !== false, autoState: fx.autoState !== false };
  let autostart = !!fx.autostart;
  const handlers = {};
  const calls = [];
  const listenCalls = [];
  const replyAt = {};
  const held = {};
  const waiting = {};

  // Argument reading as the dispatcher does it: a page that sends a wrong key
  // or type gets the same kind of rejection that the real program gives.
  const SPEC = {
    subs: [['set', 'optSubs']], channels: [['set', 'optTexts']], scan_sub: [['id', 'text']], feed_scan_now: [],
    feed_rooms: [['hidden', 'optFlag']], feed_items: [['cid', 'text']], feed_read: [['cid', 'text']], feed_read_all: [],
    feed_hide: [['cid', 'text'], ['on', 'flag']], feed_save: [['cid', 'text'], ['id', 'text'], ['on', 'flag']],
    feed_delete: [['cid', 'text'], ['id', 'text'], ['on', 'flag']], feed_saved: [], feed_trash: [], feed_trash_empty: [],
    feed_mute: [['on', 'optFlag']], os_toast: [['on', 'optFlag']], notif_size: [['set', 'optText']],
    login_state: [['done', 'optFlag']], autostart: [['on', 'optFlag']], toast_test: [], toast_close: [],
    open_external: [['url', 'text']], debug_log: [['msg', 'text']], naver_logout: [], get_state: [], front_ready: [],
    set_overlay: [['kind', 'text']], tab_new: [['url', 'text']], tab_close: [['id', 'tabId']], tab_activate: [['id', 'tabId']],
    navigate: [['url', 'text']], toggle_desktop: [], nav_back: [], nav_forward: [], nav_reload: [], get_communities: [],
    create_shortcut: [],
  };
  const isText = (v) => typeof v === 'string';
  const isFlag = (v) => v === true || v === false;
  const isInt = (v) => Number.isInteger(v);
  function isSub(s) {
    if (!s || typeof s !== 'object' || Array.isArray(s)) return false;
    if (!isText(s.id) || !isText(s.site) || !isText(s.url)) return false;
    for (const k of ['name', 'mode', 'keyword', 'author']) if (k in s && !isText(s[k])) return false;
    for (const k of ['min_comments', 'min_likes', 'min_views']) if (k in s && !isInt(s[k])) return false;
    return true;
  }
  const CHECK = {
    text: isText,
    flag: isFlag,
    tabId: (v) => isInt(v) && v >= 0 && v <= 0xffffffff,
    optFlag: isFlag,
    optText: isText,
    optTexts: (v) => Array.isArray(v) && v.every(isText),
    optSubs: (v) => Array.isArray(v) && v.every(isSub),
  };
  function readArgs(name, args) {
    const obj = args && typeof args === 'object' && !Array.isArray(args) ? args : {};
    for (const [key, type] of SPEC[name]) {
      const optional = type.startsWith('opt');
      if (!(key in obj) || obj[key] === null) {
        if (optional) continue;
        if (!(key in obj)) throw `invalid args \`${key}\` for command \`${name}\`: command ${name} missing required key ${key}`;
      }
      if (!CHECK[type](obj[key])) throw `invalid args \`${key}\` for command \`${name}\`: invalid type for ${key}`;
    }
    return obj;
  }

  const source = (cid) => (cid === '__mine__' ? 'mine' : cid.startsWith('blog:') ? 'blog' : cid.startsWith('sub:') ? 'sub' : 'cafe');
  const LABEL = { Board: '게시판', Keyword: '키워드', Member: '멤버', Mine: '내 활동', Blog: '이웃새글', Etc: '새 글' };
  const ITEM_DEFAULTS = { body: '', img: '', meta: '', read: false, saved: false, deleted: false };
  const fullItem = (it) => Object.assign({}, ITEM_DEFAULTS, it);
  for (const r of Object.values(db.rooms)) {
    r.hidden = !!r.hidden;
    r.items = (r.items || []).map(fullItem);
  }
  const itemJson = (it) => ({
    id: it.id, url: it.url, title: it.title, kind: it.kind, body: it.body, img: it.img, meta: it.meta,
    ts: it.ts, read: it.read, saved: it.saved, deleted: it.deleted,
  });

  function roomSummaries(hidden) {
    const rows = [];
    for (const [key, r] of Object.entries(db.rooms)) {
      if (r.hidden !== hidden) continue;
      const live = r.items.filter((i) => !i.deleted);
      if (!hidden && live.length === 0) continue;
      const last = live[live.length - 1];
      rows.push({
        cid: r.cid || key, name: r.name || r.cid || key, preview: last ? last.title : '', kind: last ? LABEL[last.kind] || '새 글' : '',
        img: last ? last.img : '', src: source(r.cid || key), ts: last ? last.ts : 0,
        unread: r.items.filter((i) => !i.read && !i.deleted).length, total: r.items.length,
      });
    }
    const mine = rows.filter((r) => r.cid === '__mine__');
    const rest = rows.filter((r) => r.cid !== '__mine__');
    rest.sort((a, b) => b.ts - a.ts);
    return mine.concat(rest);
  }

  function collection(test) {
    const rows = [];
    for (const [key, r] of Object.entries(db.rooms)) {
      for (const it of r.items) {
        if (!test(it)) continue;
        rows.push(Object.assign({ cid: r.cid || key, room: r.name || r.cid || key, src: source(r.cid || key) }, itemJson(it)));
      }
    }
    rows.sort((a, b) => a.ts - b.ts);
    return rows;
  }

  const unreadCount = () => Object.values(db.rooms).reduce((n, r) => n + r.items.filter((i) => !i.read && !i.deleted).length, 0);
  const findItem = (cid, id) => (db.rooms[cid] ? db.rooms[cid].items.find((i) => i.id === id) : null);
  const hostOf = (u) => {
    try { return new URL(u).host || u; } catch (e) { return u; }
  };

  function push(event, payload) {
    for (const h of (handlers[event] || []).slice()) h({ event, payload: deep(payload) });
  }
  const pushState = () => push('tl://state', state);
  const feedChanged = () => {
    if (opts.emitFeed) push('tl://feed', unreadCount());
  };
  // Hop commands reply null at once; their work lands later and is seen only
  // through the state push that follows.
  const later = (fn) => {
    if (!opts.autoState) return;
    setTimeout(() => {
      if (fn() !== false) pushState();
    }, 0);
  };
  const tabById = (id) => state.tabs.find((t) => t.id === id);

  const BODY = {
    subs: (a) => {
      if (a.set) {
        db.subs = deep(a.set);
        feedChanged();
      }
      return db.subs;
    },
    channels: (a) => {
      if (a.set) {
        db.channels = deep(a.set);
        feedChanged();
      }
      return db.channels;
    },
    scan_sub: () => null,
    feed_scan_now: () => null,
    feed_rooms: (a) => roomSummaries(a.hidden === true),
    feed_items: (a) => (db.rooms[a.cid] ? db.rooms[a.cid].items.filter((i) => !i.deleted).map(itemJson) : []),
    feed_read: (a) => {
      if (db.rooms[a.cid]) for (const i of db.rooms[a.cid].items) i.read = true;
      feedChanged();
      return null;
    },
    feed_read_all: () => {
      for (const r of Object.values(db.rooms)) if (!r.hidden) for (const i of r.items) i.read = true;
      feedChanged();
      return null;
    },
    feed_hide: (a) => {
      if (db.rooms[a.cid]) db.rooms[a.cid].hidden = a.on;
      feedChanged();
      return null;
    },
    feed_save: (a) => {
      const it = findItem(a.cid, a.id);
      if (it) it.saved = a.on;
      feedChanged();
      return null;
    },
    feed_delete: (a) => {
      const it = findItem(a.cid, a.id);
      if (it) {
        it.deleted = a.on;
        if (a.on) it.read = true;
      }
      feedChanged();
      return null;
    },
    feed_saved: () => collection((i) => i.saved && !i.deleted),
    feed_trash: () => collection((i) => i.deleted),
    feed_trash_empty: () => {
      for (const r of Object.values(db.rooms)) r.items = r.items.filter((i) => !i.deleted);
      feedChanged();
      return null;
    },
    feed_mute: (a) => {
      if (isFlag(a.on)) db.mute = a.on;
      return db.mute;
    },
    os_toast: (a) => {
      if (isFlag(a.on)) db.os_toast = a.on;
      return db.os_toast;
    },
    notif_size: (a) => {
      if (isText(a.set)) db.notif_size = a.set === 'large' ? 'large' : 'simple';
      return db.notif_size === 'large' ? 'large' : 'simple';
    },
    login_state: (a) => {
      if (isFlag(a.done)) db.onboarded = a.done;
      return db.onboarded;
    },
    autostart: (a) => {
      if (isFlag(a.on)) autostart = a.on;
      return autostart;
    },
    toast_test: () => null,
    toast_close: () => null,
    open_external: () => null,
    debug_log: () => null,
    naver_logout: () => {
      db.onboarded = false;
      return null;
    },
    get_state: () => state,
    front_ready: () => null,
    set_overlay: (a) => {
      later(() => {
        state.overlay = a.kind;
      });
      return null;
    },
    tab_new: (a) => {
      later(() => {
        const id = ++nextId;
        state.tabs.push({ id, label: 'content-' + id, url: a.url, title: hostOf(a.url), favicon: '', mode: 'mobile' });
        state.active = id;
        state.overlay = 'none';
      });
      return null;
    },
    tab_activate: (a) => {
      later(() => {
        if (!tabById(a.id)) return false;
        state.active = a.id;
        state.overlay = 'none';
        return true;
      });
      return null;
    },
    tab_close: (a) => {
      later(() => {
        const i = state.tabs.findIndex((t) => t.id === a.id);
        if (i < 0) return false;
        state.tabs.splice(i, 1);
        if (state.active === a.id) {
          const next = state.tabs[i] || state.tabs[i - 1];
          state.active = next ? next.id : 0;
        }
        if (state.tabs.length === 0) state.overlay = 'launcher';
        return true;
      });
      return null;
    },
    navigate: (a) => {
      later(() => {
        const t = tabById(state.active);
        if (!t) return false;
        t.url = a.url;
        state.overlay = 'none';
        return true;
      });
      return null;
    },
    toggle_desktop: () => {
      later(() => {
        const t = tabById(state.active);
        if (!t) return false;
        t.mode = t.mode === 'pc' ? 'mobile' : 'pc';
        state.overlay = 'none';
        return true;
      });
      return null;
    },
    nav_back: () => null,
    nav_forward: () => null,
    nav_reload: () => null,
    get_communities: () => communities,
    create_shortcut: () => {
      const t = tabById(state.active);
      if (!t) throw '열린 탭이 없습니다';
      return '/home/user/Desktop/' + hostOf(t.url) + '.desktop';
    },
  };

  function answer(name, args) {
    if (Object.prototype.hasOwnProperty.call(fail, name)) {
      const f = fail[name];
      // A list of failures is used up one call at a time.
      if (Array.isArray(f)) {
        if (f.length) throw f.shift();
      } else {
        throw f;
      }
    }
    if (!SPEC[name]) throw `Command ${name} not found`;
    const a = readArgs(name, args);
    if (Object.prototype.hasOwnProperty.call(replies, name)) return replies[name];
    return BODY[name](a);
  }

  window.__PALLIMO__ = Object.freeze({
    invoke(name, args) {
      const rec = { name, args: deep(args) };
      calls.push(rec);
      return new Promise((resolve, reject) => {
        const run = () => {
          try {
            const out = deep(answer(name, args));
            replyAt[name] = performance.now();
            resolve(out);
          } catch (e) {
            reject(typeof e === 'string' ? e : String((e && e.message) || e));
          }
        };
        if (held[name]) (waiting[name] = waiting[name] || []).push(run);
        else setTimeout(run, 0);
      });
    },
    listen(event, handler) {
      listenCalls.push(event);
      if (Object.prototype.hasOwnProperty.call(listenFail, event)) return Promise.reject(listenFail[event]);
      (handlers[event] = handlers[event] || []).push(handler);
      return Promise.resolve(() => {
        handlers[event] = (handlers[event] || []).filter((h) => h !== handler);
      });
    },
  });

  window.__bridge = {
    calls,
    listenCalls,
    db,
    state,
    fail,
    replies,
    replyAt,
    push,
    pushState,
    setState(s) {
      Object.assign(state, deep(s));
      nextId = state.tabs.reduce((m, t) => Math.max(m, t.id), nextId);
    },
    listeners: (event) => (handlers[event] || []).length,
    hold(name) {
      held[name] = true;
    },
    release(name) {
      held[name] = false;
      const w = waiting[name] || [];
      waiting[name] = [];
      for (const run of w) setTimeout(run, 0);
    },
  };
}

function fakeNativeSource(fixture) {
  return '(' + installFakeNative.toString() + ')(' + JSON.stringify(fixture || {}) + ');';
}

module.exports = { fakeNativeSource, installFakeNative };
