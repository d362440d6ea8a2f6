// The state of the running shell, shared by its parts: the window, the bridge, the asset
// scheme, the drops, the dialogs, the plugins and the start-up. Private to src/shell/. One
// Shell lives from run() until the process exits; its members are used on the GTK main thread
// only, unless a member says otherwise.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <spdlog/logger.h>
#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/dispatcher.h"
#include "shell/asset_table.h"
#include "shell/assets.h"
#include "shell/file_drop.h"
#include "shell/permissions.h"
#include "shell/startup_preview.h"
#include "system/app_folders.h"

namespace quiva::shell {

class GtkDesktop;

// Everything built before the window exists, once, on its own thread.
struct Configuration {
  const EmbeddedAssetTable* assets = nullptr;
  std::string policy;
  system::AppFolders folders;
};

// A call of the page waiting for its answer.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCValue* message;  // keeps the message's context alive for the answer
};

struct Shell {
  Shell();
  ~Shell();

  Configuration config;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool automation = false;
  // Whether the web view draws without accelerated compositing: no GPU render node, and not a
  // window test that keeps compositing for its screenshots (decided at start, see run()).
  bool software_drawing = false;
  bool started = false;
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;
  // Whether the window has been shown (see reveal_window).
  bool revealed = false;
  // The files the entry page names, decompressed on a worker while the web process starts
  // (see create_window); the asset scheme takes them over at its first request.
  std::future<PrefetchedAssets> prefetch;
  PrefetchedAssets prefetched;
  // The start-up document's first page, rendered at launch for the page to show first.
  StartupPreview preview;

  // The token of the page now loaded; calls carrying another are refused, and answers are
  // delivered only while the page that asked is still there.
  std::string token;
  std::uint64_t next_call = 1;
  std::unordered_map<std::uint64_t, PendingReply> replies;
  std::int64_t next_listener = 1;
  // Events that wait for the page to listen to them ("deep-link", "open-file"): what the start's
  // own command line or a second start sent before the page was ready. The page now loaded has
  // listened to the names in `listened_events`.
  struct HeldEvent {
    std::string name;
    std::string payload;  // JSON text
  };
  std::set<std::string, std::less<>> listened_events;
  std::vector<HeldEvent> held_events;
  std::vector<std::string> start_links;  // for deep-link|get_current

  ManagedStates states;
  // The product API's origin that the page may reach: the build's, or in the application built
  // for the window tests the loopback fake's (see startup).
  std::string api_origin;
  std::unique_ptr<FsScope> scope;
  // What command bodies ask of the window (any thread); before the dispatcher, which uses it.
  std::unique_ptr<GtkDesktop> desktop;
  std::unique_ptr<Dispatcher> dispatcher;
  EventEmitter emit;  // any thread

  // The drag now over the web view (referenced, so that its address names it until the next
  // one) and what it brought.
  GdkDragContext* drag = nullptr;
  std::unique_ptr<FileDropTracker> drops;
};

// The shell's log target, "quiva::shell".
spdlog::logger& log();

}  // namespace quiva::shell
