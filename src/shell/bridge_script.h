// The script injected at document start into the top frame of window "main": the page's only
// way to the native half. "@TOKEN@" is replaced by the token of the page being loaded, so a
// call from a frame without the script, or from an earlier page, is told apart natively.
#pragma once

#include <string_view>

namespace quiva::shell {

inline constexpr std::string_view kBridgeScript = R"JS((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quiva;
  if (!channel || window.top !== window) return;
  const token = "@TOKEN@";
  const post = channel.postMessage.bind(channel);
  const listeners = new Map();
  let nextListener = 1;
  async function invoke(cmd, args) {
    const answer = await post({ token, cmd: String(cmd), args: args === undefined ? {} : args });
    if (answer && answer.ok === true) return answer.value;
    throw answer ? answer.error : "bridge failure";
  }
  async function listen(event, handler) {
    // Registered before the native side hears of it: an event it sends at once is not lost.
    const id = nextListener++;
    listeners.set(id, { event: String(event), handler });
    try {
      await invoke("plugin:event|listen", { event: String(event), handler: id });
    } catch (error) {
      listeners.delete(id);
      throw error;
    }
    return async () => {
      listeners.delete(id);
      await invoke("plugin:event|unlisten", { event: String(event), eventId: id });
    };
  }
  function deliver(event, payload) {
    for (const [id, entry] of listeners) {
      if (entry.event !== event) continue;
      try { entry.handler({ event, id, payload }); } catch (e) { console.error(e); }
    }
  }
  const api = Object.freeze({ invoke, listen });
  Object.defineProperty(window, "__QUIVA__", { value: api, writable: false, configurable: false });
  Object.defineProperty(window, "__QUIVA_EVENT__", { value: deliver, writable: false, configurable: false });
})();)JS";

}  // namespace quiva::shell
