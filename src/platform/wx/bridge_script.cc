#include "platform/wx/bridge_script.h"

namespace pallimo {

// invoke(name, args) -> promise of the reply; listen(event, handler) ->
// promise of an unlisten function. The native side answers through
// __settle and delivers events through __emit.
const char* bridge_script() {
  return R"JS((() => {
  if (window.top !== window || window.__PALLIMO__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pallimo;
  if (!channel) return;
  let nextId = 1;
  const pending = new Map();
  const listeners = new Map();
  const send = (message) => {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        channel.postMessage(JSON.stringify(Object.assign({ id }, message)));
      } catch (e) {
        pending.delete(id);
        reject(String(e));
      }
    });
  };
  const bridge = {
    invoke(name, args) {
      return send({ kind: 'invoke', cmd: String(name), args: args === undefined ? {} : args });
    },
    listen(event, handler) {
      const name = String(event);
      return send({ kind: 'listen', event: name }).then(() => {
        if (!listeners.has(name)) listeners.set(name, new Set());
        listeners.get(name).add(handler);
        return () => { const set = listeners.get(name); if (set) set.delete(handler); };
      });
    },
    __settle(id, ok, value) {
      const p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok) p.resolve(value); else p.reject(value);
    },
    __emit(event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const handler of Array.from(set)) {
        try { handler({ event, payload }); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, '__PALLIMO__', { value: Object.freeze(bridge), writable: false, configurable: false });
})();)JS";
}

}  // namespace pallimo
