#include "platform/wx/bridge_script.h"

namespace pallimo {

// invoke(name, args) -> promise of the reply; listen(event, handler) ->
// promise of an unlisten function. Replies and events arrive as data: the
// engine's reply to the message is "1" or "0" (resolved or rejected) and the
// JSON text; an event comes as its name and its JSON text. Each is parsed
// once, here.
const char* bridge_script() {
  return R"JS((() => {
  if (window.top !== window || window.__PALLIMO__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pallimo;
  if (!channel) return;
  const listeners = new Map();
  const send = (message) => {
    let reply;
    try {
      reply = channel.postMessage(JSON.stringify(message));
    } catch (e) {
      return Promise.reject(String(e));
    }
    return Promise.resolve(reply).then((text) => {
      if (typeof text !== 'string' || text === '') throw 'no reply';
      const value = JSON.parse(text.slice(1));
      if (text.charCodeAt(0) === 49) return value;
      throw value;
    }, (e) => {
      throw String(e && e.message ? e.message : e);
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
    __emit(event, json) {
      const set = listeners.get(event);
      if (!set) return;
      const payload = JSON.parse(json);
      for (const handler of Array.from(set)) {
        try { handler({ event, payload }); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, '__PALLIMO__', { value: Object.freeze(bridge), writable: false, configurable: false });
})();)JS";
}

}  // namespace pallimo
