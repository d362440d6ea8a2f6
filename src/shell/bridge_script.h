// The script injected at document start into the top frame of window "main": the page's only
// way to the native half. "@TOKEN@" is replaced by the token of the page being loaded, so a
// call from a frame without the script, or from an earlier page, is told apart natively.
#pragma once

#include <cstddef>
#include <string>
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

inline constexpr std::string_view kTokenPlaceholder = "@TOKEN@";

// How often `placeholder` occurs in `script`, for the build-time check below.
consteval std::size_t placeholder_count(std::string_view script, std::string_view placeholder) {
  std::size_t count = 0;
  for (std::size_t at = script.find(placeholder); at != std::string_view::npos;
       at = script.find(placeholder, at + placeholder.size())) {
    ++count;
  }
  return count;
}

// The token goes into the script in exactly one place; an edit of the script that loses the
// placeholder (or doubles it) stops the build here instead of failing inside a GTK callback.
static_assert(placeholder_count(kBridgeScript, kTokenPlaceholder) == 1,
              "kBridgeScript must contain \"@TOKEN@\" exactly once");

// The script for one page: kBridgeScript with its token. `token` is put in as given; the shell's
// tokens are hexadecimal, so they need no escaping inside the script's string literal.
inline std::string bridge_script_with_token(std::string_view token) {
  static constexpr std::size_t at = kBridgeScript.find(kTokenPlaceholder);
  std::string script(kBridgeScript);
  script.replace(at, kTokenPlaceholder.size(), token);
  return script;
}

}  // namespace quiva::shell
