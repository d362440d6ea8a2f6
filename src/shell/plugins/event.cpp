// "plugin:event|...": the page's listeners and its own events. The bridge script keeps the
// listeners; the native side hands out their ids and holds back the deep links and files sent
// before the page listens to them.
#include "shell/bridge.h"
#include "shell/plugins/registry.h"

namespace quiva::shell {

using nlohmann::json;

namespace {

constexpr const char* kEventMissing = "invalid args: `event` must be a string";

// The page listens to `event` for the first time: what was held for it is sent now, in order.
void release_held(Shell& s, const std::string& event) {
  std::vector<Shell::HeldEvent> kept;
  for (Shell::HeldEvent& held : s.held_events) {
    if (held.name == event)
      post_event(&s, held.name, std::move(held.payload));
    else
      kept.push_back(std::move(held));
  }
  s.held_events = std::move(kept);
}

void listen(const PluginCall& c) {
  auto event = c.text_arg("event");
  if (!event) return c.reject(kEventMissing);
  Shell& s = c.shell;
  c.resolve(c.args.contains("handler") ? c.args["handler"] : json(s.next_listener++));
  if (held_until_listened(*event) && s.listened_events.insert(*event).second)
    release_held(s, *event);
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
