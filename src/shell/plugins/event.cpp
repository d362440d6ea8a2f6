// "plugin:event|...": the page's listeners and its own events. The bridge script keeps the
// listeners; the native side hands out their ids and holds back the start's deep link until
// the page listens for "deep-link".
#include "shell/bridge.h"
#include "shell/plugins/registry.h"

namespace quiva::shell {

using nlohmann::json;

namespace {

constexpr const char* kEventMissing = "invalid args: `event` must be a string";

void flush_deep_links(Shell& s) {
  for (const json& payload : s.waiting_deep_links) post_event(&s, "deep-link", payload.dump());
  s.waiting_deep_links.clear();
}

void listen(const PluginCall& c) {
  auto event = c.text_arg("event");
  if (!event) return c.reject(kEventMissing);
  Shell& s = c.shell;
  c.resolve(c.args.contains("handler") ? c.args["handler"] : json(s.next_listener++));
  if (*event == "deep-link" && !s.deep_link_listened) {
    s.deep_link_listened = true;
    flush_deep_links(s);
  }
}

void emit(const PluginCall& c) {
  auto event = c.text_arg("event");
  if (!event) return c.reject(kEventMissing);
  const json payload = c.args.contains("payload") ? c.args["payload"] : json(nullptr);
  post_event(&c.shell, *event, payload.dump());
  c.resolve(nullptr);
}

constexpr PluginCommand kCommands[] = {
    {"emit", emit},
    {"emit_to", emit},
    {"listen", listen},
    {"unlisten", [](const PluginCall& c) { c.resolve(nullptr); }},
};

}  // namespace

const PluginFamily& event_plugin() {
  static constexpr PluginFamily family{"event", kCommands};
  return family;
}

}  // namespace quiva::shell
