// Lints the pages in web/ (run by run.sh from the repository's root). The
// configuration lives here, beside the linter it needs, because every file in
// web/ is embedded in the program and served.
import { readdirSync, readFileSync } from 'node:fs';
import globals from 'globals';
import html from 'eslint-plugin-html';

// index.html loads these scripts in this order into one global scope. Each
// lists the names it defines for the others. A function may use a name of a
// script loaded after its own (it runs once all have loaded); code that runs
// while its script loads may not. No script assigns another's names: all
// are read-only to the others.
const SHARED = {
  'web/core.js': [
    'PORTAL_HOME', 'LOGIN_URL', 'HOME_URL', 'CAFE_HOST', 'CAFE_SECTION_HOST', 'BLOG_HOST',
    'ui', 'bridge', '$', 'call', 'str', 'num', 'arr', 'el', 'icon', 'firstChar', 'cutChars', 'rich',
    'badgeText', 'noRef', 'setHidden', 'withRecord', 'onItemClick', 'attempt', 'runAction',
    'toast', 'showError', 'logFailure', 'ask', 'bindAsk', 'log',
    'askOverlay', 'openTab', 'openExternal', 'makeShortcut', 'dayOf', 'hhmm', 'when',
  ],
  'web/chrome.js': ['readState', 'render', 'bindChrome'],
  'web/text-measure.js': ['textLines'],
  'web/virtual-list.js': ['placeChildren', 'areaOf', 'showArea', 'readPlace', 'clearArea', 'followScroll', 'DAY_HEIGHT'],
  'web/feed.js': ['renderFeed', 'fixSection', 'openBoardRoom', 'paintMute', 'switchMute', 'logout', 'bindFeed'],
  'web/channels.js': ['renderChannels', 'bindChannels'],
  'web/add-board.js': ['showAddBoard', 'renderAddBoard', 'bindAddBoard'],
  'web/settings.js': ['renderSettings', 'bindSettings'],
  'web/main.js': [],
};

// SHARED keeps index.html's order, by which the use of a name while a script
// loads is judged.
const loaded = Array.from(readFileSync(new URL('../../web/index.html', import.meta.url), 'utf8').matchAll(/<script src="([^"]+)"/g),
  (m) => 'web/' + m[1]);
if (loaded.join(' ') !== Object.keys(SHARED).join(' ')) {
  throw new Error('index.html loads ' + loaded.join(', ') + '; SHARED lists ' + Object.keys(SHARED).join(', '));
}

// True where code runs while its script loads: outside every function.
function runsAtLoad(scope) {
  for (let s = scope; s; s = s.upper) if (s.type === 'function') return false;
  return true;
}

// Marks the names a script shares as used (the others use them), reports
// one it lists but no longer defines at its top level, and reports a name
// of a script loaded after it used while it loads, before that name exists.
const sharedNames = {
  meta: {
    type: 'problem',
    schema: [{
      type: 'object',
      properties: { shares: { type: 'array', items: { type: 'string' } }, later: { type: 'array', items: { type: 'string' } } },
      additionalProperties: false,
    }],
  },
  create(context) {
    const { shares, later } = context.options[0];
    return {
      Program(node) {
        const scope = context.sourceCode.getScope(node);
        for (const name of shares) {
          const v = scope.set.get(name);
          if (v && v.defs.length > 0) context.sourceCode.markVariableAsUsed(name, node);
          else context.report({ node, message: `'${name}' is listed as shared but not defined at the top level.` });
        }
        for (const name of later) {
          const v = scope.set.get(name);
          for (const ref of v ? v.references : []) {
            if (!runsAtLoad(ref.from)) continue;
            context.report({ node: ref.identifier, message: `'${name}' comes from a script loaded after this one: it does not exist yet while this one loads.` });
          }
        }
      },
    };
  },
};

// Browser globals whose names a script would more likely mean as its own
// variable: a missing declaration of `name` or `status` would otherwise pass
// as window.name or window.status.
const CONFUSING = ['event', 'name', 'status', 'length', 'top', 'self', 'parent', 'origin', 'opener', 'closed', 'frames',
  'screen', 'external', 'find', 'stop', 'close', 'open', 'print', 'blur', 'focus', 'scroll'];

// A script missing from SHARED would go unlinted.
const unlisted = {
  meta: { type: 'problem', schema: [] },
  create(context) {
    return {
      Program(node) {
        context.report({ node, message: 'A page script must be listed, with the names it shares, in tests/web/eslint.config.mjs.' });
      },
    };
  },
};

const RULES = {
  'no-undef': 'error',
  'no-restricted-globals': ['error', ...CONFUSING],
  'no-unused-vars': ['error', { vars: 'all', args: 'after-used' }],
  'no-redeclare': 'error',
  'no-global-assign': 'error',
};

const page = { rules: { 'shared-names': sharedNames, unlisted } };

function sharedAfter(file) {
  const order = Object.keys(SHARED);
  return order.slice(order.indexOf(file) + 1).flatMap((f) => SHARED[f]);
}

// A script sees the browser, less the names it defines itself (the page's
// own `when` is not the browser's), and reads what the others share.
function pageScript(file) {
  const scope = { ...globals.browser };
  for (const [other, names] of Object.entries(SHARED)) {
    for (const name of names) scope[name] = other === file ? 'off' : 'readonly';
  }
  return {
    files: [file],
    languageOptions: { sourceType: 'script', ecmaVersion: 'latest', globals: scope },
    plugins: { page },
    rules: { ...RULES, 'page/shared-names': ['error', { shares: SHARED[file], later: sharedAfter(file) }] },
  };
}

// The watcher's page scripts (src/watch/scripts/): the program evaluates
// each alone in its own script world, so they share nothing but what
// report_helpers.inc.js pastes into those that include it. Placeholders
// that the program fills with code stand in them as bare names.
const WATCH_SCRIPTS = 'src/watch/scripts';
const WATCH_HELPERS = ['NL', 'TOKEN', 'channel', 'WHOLE', 'send', 'wellFormed', 'cut', 'enc', 'encFull',
  'collapse', 'findAll', 'TEXT_UNITS', 'NAME_UNITS'];
const WATCH_CODE_PLACEHOLDERS = ['__MATCH__', '__KINDS__', '__IDRE__', '__LAYOUTS__', '__BOUND_MS__', '__SETTLE_MS__', '__SCAN__',
  '__TEXT_UNITS__', '__NAME_UNITS__'];

function watchScript(name) {
  const file = `${WATCH_SCRIPTS}/${name}`;
  const text = readFileSync(new URL(`../../${file}`, import.meta.url), 'utf8');
  const scope = { ...globals.browser };
  for (const p of WATCH_CODE_PLACEHOLDERS) scope[p] = 'readonly';
  if (text.includes('// include: report_helpers.inc.js')) for (const h of WATCH_HELPERS) scope[h] = 'readonly';
  const rules = { ...RULES, 'no-var': 'error', 'prefer-const': 'error' };
  if (name === 'report_helpers.inc.js') {
    rules['no-unused-vars'] = ['error', { vars: 'all', varsIgnorePattern: `^(${WATCH_HELPERS.join('|')})$` }];
  }
  return { files: [file], languageOptions: { sourceType: 'script', ecmaVersion: 'latest', globals: scope }, rules };
}
const watchScripts = readdirSync(new URL(`../../${WATCH_SCRIPTS}`, import.meta.url)).filter((f) => f.endsWith('.js'));

export default [
  ...watchScripts.map(watchScript),
  ...Object.keys(SHARED).map(pageScript),
  {
    files: ['web/*.js'],
    ignores: Object.keys(SHARED),
    plugins: { page },
    rules: { 'page/unlisted': 'error' },
  },
  // toast.html's own script: one closure, nothing shared.
  {
    files: ['web/*.html'],
    plugins: { html },
    languageOptions: { sourceType: 'script', ecmaVersion: 'latest', globals: globals.browser },
    rules: RULES,
  },
];
