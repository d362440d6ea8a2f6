// "plugin:updater|...": updates. check asks the release server; download_and_install downloads
// the offered release, verifies its signature and stages it, to be applied at the next start
// (shell/updates.h). Both work on a thread of their own and answer when done; the download's
// progress goes to the page as "update-download-progress" events ({"event": "Started", "data":
// {"contentLength"}}, {"event": "Progress", "data": {"chunkLength"}}, {"event": "Finished"}).
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "shell/config.h"
#include "shell/plugins/registry.h"
#include "shell/shell_state.h"
#include "shell/updates.h"

namespace quiva::shell {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr const char* kProgressEvent = "update-download-progress";

// The releases that checks handed to the page, by handle id.
struct Offers {
  std::mutex lock;
  std::int64_t next = 1;
  std::map<std::int64_t, updates::Release> releases;
};
Offers& offers() {
  static Offers o;
  return o;
}

json handle_of(std::int64_t rid, const updates::Release& release) {
  return json{{"rid", rid},
              {"available", true},
              {"currentVersion", std::string(kVersion)},
              {"version", release.version},
              {"date", release.pub_date ? json(*release.pub_date) : json(nullptr)},
              {"body", release.notes},
              {"rawJson", release.raw}};
}

void check(const PluginCall& c) {
  std::thread([reply = c.reply] {
    auto found = updates::check_for_update(updater_config());
    if (!found) return reply(false, json(found.error()).dump());
    if (!*found) return reply(true, "null");
    std::int64_t rid = 0;
    {
      std::lock_guard guard(offers().lock);
      rid = offers().next++;
      offers().releases[rid] = **found;
    }
    reply(true, handle_of(rid, **found).dump());
  }).detach();
}

void download_and_install(const PluginCall& c) {
  const json& a = c.args;
  if (!a.is_object() || !a.contains("rid") || !a["rid"].is_number_integer())
    return c.reject("missing the update handle");
  const std::int64_t rid = a["rid"].get<std::int64_t>();
  updates::Release release;
  {
    std::lock_guard guard(offers().lock);
    const auto it = offers().releases.find(rid);
    if (it == offers().releases.end()) return c.reject("unknown update handle");
    release = it->second;
  }
  // One download at a time: a second press while one runs is refused.
  static std::atomic<bool> busy{false};
  if (busy.exchange(true)) return c.reject("An update is already being downloaded");
  EventEmitter emit = c.shell.emit;
  std::thread([reply = c.reply, emit, release = std::move(release)] {
    struct Done {
      ~Done() { busy = false; }
    } done_guard;
    updates::DownloadObserver observer;
    observer.started = [&emit](std::optional<std::uint64_t> length) {
      ordered_json data = ordered_json::object();
      if (length) data["contentLength"] = *length;
      emit(kProgressEvent, ordered_json{{"event", "Started"}, {"data", data}});
    };
    // The transfer's chunks are small: they go to the page gathered, 256 KiB at a time.
    std::uint64_t gathered = 0;
    const auto flush = [&emit, &gathered] {
      if (gathered == 0) return;
      emit(kProgressEvent,
           ordered_json{{"event", "Progress"}, {"data", {{"chunkLength", gathered}}}});
      gathered = 0;
    };
    observer.progress = [&gathered, &flush](std::uint64_t chunk) {
      gathered += chunk;
      if (gathered >= (256u << 10)) flush();
    };
    observer.finished = [&emit, &flush] {
      flush();
      emit(kProgressEvent, ordered_json{{"event", "Finished"}});
    };
    auto done = updates::download_and_stage(updater_config(), release, observer);
    if (!done) return reply(false, json(done.error()).dump());
    reply(true, "null");
  }).detach();
}

constexpr PluginCommand kCommands[] = {
    {"check", check},
    {"download", unsupported},
    {"download_and_install", download_and_install},
    {"install", unsupported},
};

}  // namespace

const PluginFamily& updater_plugin() {
  static constexpr PluginFamily family{"updater", kCommands};
  return family;
}

}  // namespace quiva::shell
