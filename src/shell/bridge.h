// The bridge between the page and the native half: the script message handler that takes the
// page's calls, the answers to them, the events sent to the page, and the bridge script with
// the token of the page being loaded.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/shell_state.h"

namespace quiva::shell {

// Puts the bridge script, with a fresh token, into every page loaded from now on.
void install_bridge(Shell* s);

// Receives one call of the page ("script-message-with-reply-received::quiva"): checks the token,
// the origin and the grant, then runs it as a plugin command or through the dispatcher.
gboolean on_script_message(WebKitUserContentManager* content, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data);

// Forgets every call waiting for an answer (the page that made them has gone).
void drop_replies(Shell* s);

// Answers call `id` on the main thread now: {"ok": true, "value": v} or {"ok": false,
// "error": v}, `value` being JSON text (empty for null). Nothing when the call is gone.
void answer_now(Shell* s, std::uint64_t id, bool resolved, const std::string& value);
// The same from any thread: the answer reaches the page from the main loop.
void post_answer(Shell* s, std::uint64_t id, bool resolved, std::string value);

// Sends event `name` with `payload` (JSON text) to the page; callable from any thread.
void post_event(Shell* s, std::string name, std::string payload);
// The same on the main thread, now. An event that waits for its listener (held_until_listened)
// is kept in `held_events` while the page has not listened to it yet.
void deliver_event_now(Shell* s, const std::string& name, const std::string& payload);
// Whether an event sent before the page listens to it is kept for the page: a deep link and a
// file from a second start are the user's, and arrive before the page is up.
bool held_until_listened(std::string_view name);

}  // namespace quiva::shell
