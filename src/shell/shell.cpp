#include "shell/shell.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/dispatcher.h"
#include "app/launch_args.h"
#include "app/resource_dir.h"
#include "core/logging.h"
#include "pdf/pdfium.h"
#include "shell/asset_table.h"
#include "shell/assets.h"
#include "shell/bridge_script.h"
#include "shell/config.h"
#include "shell/file_drop.h"
#include "shell/permissions.h"
#include "shell/plugin_files.h"

namespace quiva::shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The plugins of the shell, in the order they are set up. The application's own
// "desktop-security" comes first; the updater arrives with the update support.
constexpr std::string_view kPlugins[] = {
    "desktop-security", "shell",   "dialog",         "fs", "store", "opener",
    "deep-link",        "updater", "single-instance"};

// Everything built before the window exists, once, on its own thread.
struct Configuration {
  const EmbeddedAssetTable* assets = nullptr;
  std::string policy;
  system::AppFolders folders;
};

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCValue* message;  // keeps the message's context alive for the answer
};

struct Shell {
  Configuration config;
  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool automation = false;
  bool started = false;
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;

  // The token of the page now loaded; calls carrying another are refused, and answers are
  // delivered only while the page that asked is still there.
  std::string token;
  std::uint64_t next_call = 1;
  std::unordered_map<std::uint64_t, PendingReply> replies;
  std::int64_t next_listener = 1;
  bool deep_link_listened = false;
  std::vector<json> waiting_deep_links;  // from this start's own command line
  std::vector<std::string> start_links;  // for deep-link|get_current

  ManagedStates states;
  std::unique_ptr<FsScope> scope;
  std::unique_ptr<Dispatcher> dispatcher;
  EventEmitter emit;

  // The drag now over the web view (referenced, so that its address names it until the next
  // one) and what it brought.
  GdkDragContext* drag = nullptr;
  std::unique_ptr<FileDropTracker> drops;
};

spdlog::logger& log() { return log_target("quiva::shell"); }

std::string new_token() {
  std::random_device device;
  char buffer[33];
  std::snprintf(buffer, sizeof buffer, "%08x%08x%08x%08x", device(), device(), device(), device());
  return buffer;
}

// ---- events ---------------------------------------------------------------------------------

struct EventJob {
  Shell* shell;
  std::string name;
  std::string payload;
};

void deliver_event_now(Shell* s, const std::string& name, const std::string& payload) {
  if (s->view == nullptr) return;
  const std::string script =
      "window.__QUIVA_EVENT__ && window.__QUIVA_EVENT__(" + json(name).dump() + "," + payload + ")";
  webkit_web_view_evaluate_javascript(s->view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Callable from any thread: the event reaches the page from the main loop.
void post_event(Shell* s, std::string name, std::string payload) {
  auto* job = new EventJob{s, std::move(name), std::move(payload)};
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<EventJob*>(data);
        deliver_event_now(j->shell, j->name, j->payload);
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<EventJob*>(data); });
}

// ---- replies --------------------------------------------------------------------------------

void drop_replies(Shell* s) {
  for (auto& [id, pending] : s->replies) {
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.message);
  }
  s->replies.clear();
}

void answer_now(Shell* s, std::uint64_t id, bool resolved, const std::string& value) {
  auto it = s->replies.find(id);
  if (it == s->replies.end()) return;  // the page that asked has gone
  PendingReply pending = it->second;
  s->replies.erase(it);
  const std::string envelope = std::string("{\"ok\":") +
                               (resolved ? "true,\"value\":" : "false,\"error\":") +
                               (value.empty() ? "null" : value) + "}";
  JSCValue* result =
      jsc_value_new_from_json(jsc_value_get_context(pending.message), envelope.c_str());
  if (result != nullptr) {
    webkit_script_message_reply_return_value(pending.reply, result);
    g_object_unref(result);
  } else {
    webkit_script_message_reply_return_error_message(pending.reply, "the answer is not JSON");
  }
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.message);
}

struct ReplyJob {
  Shell* shell;
  std::uint64_t id;
  bool resolved;
  std::string value;
};

// Callable from any thread (the dispatcher answers on its workers).
void post_answer(Shell* s, std::uint64_t id, bool resolved, std::string value) {
  auto* job = new ReplyJob{s, id, resolved, std::move(value)};
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<ReplyJob*>(data);
        answer_now(j->shell, j->id, j->resolved, j->value);
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<ReplyJob*>(data); });
}

// ---- system hand-offs -----------------------------------------------------------------------

bool launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    log().warn("cannot open {}: {}", uri, error ? error->message : "unknown error");
    g_clear_error(&error);
    return false;
  }
  return true;
}

// ---- dialogs --------------------------------------------------------------------------------

#ifdef QUIVA_SHELL_TEST_SEAMS
// Test builds answer dialogs from a queue file (one JSON value per line) named by
// QUIVA_TEST_DIALOG_QUEUE instead of showing them.
std::optional<json> next_queued_answer() {
  const char* file = std::getenv("QUIVA_TEST_DIALOG_QUEUE");
  if (file == nullptr || *file == '\0') return std::nullopt;
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  in.close();
  if (lines.empty()) return json(nullptr);
  std::ofstream out(file, std::ios::trunc);
  for (std::size_t i = 1; i < lines.size(); ++i) out << lines[i] << '\n';
  auto value = json::parse(lines.front(), nullptr, false);
  return value.is_discarded() ? json(nullptr) : value;
}
#endif

const json& options_of(const json& args) {
  static const json empty = json::object();
  if (args.is_object() && args.contains("options") && args["options"].is_object())
    return args["options"];
  return args.is_object() ? args : empty;
}

bool flag(const json& o, const char* key) {
  return o.contains(key) && o[key].is_boolean() && o[key].get<bool>();
}

void remember_picks(Shell* s, const json& answer, bool directory, bool recursive) {
  auto add = [&](const json& v) {
    if (v.is_string()) s->scope->allow_picked(v.get<std::string>(), directory, recursive);
  };
  if (answer.is_array()) {
    for (const json& v : answer) add(v);
  } else {
    add(answer);
  }
}

struct DialogJob {
  Shell* shell;
  std::uint64_t id;
  bool save;
  bool directory;
  bool recursive;
  bool multiple;
};

void file_dialog(Shell* s, std::uint64_t id, bool save, const json& args) {
  const json& o = options_of(args);
  const bool directory = !save && flag(o, "directory");
  const bool multiple = !save && flag(o, "multiple");
  const bool recursive = flag(o, "recursive");
#ifdef QUIVA_SHELL_TEST_SEAMS
  if (auto queued = next_queued_answer()) {
    remember_picks(s, *queued, directory, recursive);
    post_answer(s, id, true, queued->dump());
    return;
  }
#endif
  const std::string title =
      o.contains("title") && o["title"].is_string() ? o["title"].get<std::string>() : "";
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), s->window,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN),
      nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (o.contains("defaultPath") && o["defaultPath"].is_string()) {
    const fs::path def = o["defaultPath"].get<std::string>();
    if (save) {
      if (def.has_parent_path()) gtk_file_chooser_set_current_folder(fc, def.parent_path().c_str());
      gtk_file_chooser_set_current_name(fc, def.filename().c_str());
    } else if (fs::is_directory(def)) {
      gtk_file_chooser_set_current_folder(fc, def.c_str());
    }
  }
  if (o.contains("filters") && o["filters"].is_array()) {
    for (const json& f : o["filters"]) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      if (f.contains("name") && f["name"].is_string())
        gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
      if (f.contains("extensions") && f["extensions"].is_array()) {
        for (const json& e : f["extensions"]) {
          if (e.is_string())
            gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
        }
      }
      gtk_file_chooser_add_filter(fc, filter);
    }
  }
  auto* job = new DialogJob{s, id, save, directory, recursive, multiple};
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* j = static_cast<DialogJob*>(data);
        json answer = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
          GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
          json picked = json::array();
          for (GSList* it = files; it != nullptr; it = it->next) {
            picked.push_back(static_cast<const char*>(it->data));
          }
          g_slist_free_full(files, g_free);
          if (j->multiple)
            answer = picked;
          else if (!picked.empty())
            answer = picked.front();
        }
        remember_picks(j->shell, answer, j->directory, j->recursive);
        post_answer(j->shell, j->id, true, answer.dump());
        g_object_unref(dialog);
      }),
      job, [](gpointer data, GClosure*) { delete static_cast<DialogJob*>(data); },
      GConnectFlags(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void message_dialog(Shell* s, std::uint64_t id, const json& args) {
  const json& o = options_of(args);
  auto text = [&](const char* key) {
    if (args.is_object() && args.contains(key) && args[key].is_string())
      return args[key].get<std::string>();
    if (o.contains(key) && o[key].is_string()) return o[key].get<std::string>();
    return std::string();
  };
#ifdef QUIVA_SHELL_TEST_SEAMS
  if (std::getenv("QUIVA_TEST_DIALOG_QUEUE") != nullptr) {
    log().info("message dialog: {}", text("message"));
    post_answer(s, id, true, "null");
    return;
  }
#endif
  const std::string kind = text("kind");
  GtkWidget* dialog = gtk_message_dialog_new(
      s->window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      kind == "error" ? GTK_MESSAGE_ERROR
                      : (kind == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO),
      GTK_BUTTONS_OK, "%s", text("message").c_str());
  const std::string title = text("title");
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto* job = new ReplyJob{s, id, true, "null"};
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
        auto* j = static_cast<ReplyJob*>(data);
        post_answer(j->shell, j->id, true, "null");
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      job, [](gpointer data, GClosure*) { delete static_cast<ReplyJob*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

// ---- plugin commands ------------------------------------------------------------------------

json size_of(int w, int h) { return {{"width", w}, {"height", h}}; }

// Answers a window command; nothing when the command is not served.
std::optional<json> window_command(Shell* s, std::string_view cmd, const json& args) {
  GtkWindow* w = s->window;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  if (cmd == "minimize") {
    gtk_window_iconify(w);
    return json(nullptr);
  }
  if (cmd == "toggle_maximize" || cmd == "internal_toggle_maximize") {
    if (s->maximized)
      gtk_window_unmaximize(w);
    else
      gtk_window_maximize(w);
    return json(nullptr);
  }
  if (cmd == "close") {
    gtk_window_close(w);
    return json(nullptr);
  }
  if (cmd == "set_focus") {
    gtk_window_present(w);
    return json(nullptr);
  }
  if (cmd == "set_fullscreen") {
    const bool on = args.is_object() && args.contains("value") && args["value"].is_boolean() &&
                    args["value"].get<bool>();
    if (on)
      gtk_window_fullscreen(w);
    else
      gtk_window_unfullscreen(w);
    return json(nullptr);
  }
  if (cmd == "start_dragging") {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gw)));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(w, 1, x, y, gtk_get_current_event_time());
    return json(nullptr);
  }
  if (cmd == "is_fullscreen") return json(s->fullscreen);
  if (cmd == "is_maximized") return json(s->maximized);
  if (cmd == "is_minimized") return json(s->minimized);
  if (cmd == "is_focused") return json(static_cast<bool>(gtk_window_is_active(w)));
  if (cmd == "is_visible") return json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w))));
  if (cmd == "is_decorated") return json(false);
  if (cmd == "is_resizable" || cmd == "is_maximizable" || cmd == "is_minimizable" ||
      cmd == "is_closable" || cmd == "is_enabled") {
    return json(true);
  }
  if (cmd == "is_always_on_top") return json(false);
  if (cmd == "title") return json(gtk_window_get_title(w) ? gtk_window_get_title(w) : "");
  if (cmd == "scale_factor") return json(scale);
  if (cmd == "get_all_windows") return json::array({kMainWindow.label});
  if (cmd == "inner_size" || cmd == "outer_size") {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    return size_of(width * scale, height * scale);
  }
  if (cmd == "inner_position" || cmd == "outer_position") {
    int x = 0, y = 0;
    gtk_window_get_position(w, &x, &y);
    return json{{"x", x * scale}, {"y", y * scale}};
  }
  if (cmd == "theme") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return json(dark ? "dark" : "light");
  }
  return std::nullopt;
}

void flush_deep_links(Shell* s) {
  for (const json& payload : s->waiting_deep_links) post_event(s, "deep-link", payload.dump());
  s->waiting_deep_links.clear();
}

// Runs one granted "plugin:" command and answers it.
void plugin_command(Shell* s, std::uint64_t id, const std::string& name, const json& args) {
  const auto bar = name.find('|');
  const std::string plugin = name.substr(7, bar == std::string::npos ? 0 : bar - 7);
  const std::string cmd = bar == std::string::npos ? std::string() : name.substr(bar + 1);
  auto resolve = [&](const json& v) { post_answer(s, id, true, v.dump()); };
  auto reject = [&](const std::string& text) { post_answer(s, id, false, json(text).dump()); };
  auto text_arg = [&](const char* key) -> std::optional<std::string> {
    if (args.is_object() && args.contains(key) && args[key].is_string())
      return args[key].get<std::string>();
    return std::nullopt;
  };

  if (plugin == "fs" || plugin == "path") {
    auto result = plugin == "fs" ? run_fs_command(*s->scope, cmd, args)
                                 : run_path_command(s->config.folders, cmd, args);
    if (result)
      resolve(*result);
    else
      reject(result.error());
    return;
  }
  if (plugin == "event") {
    auto event = text_arg("event");
    if (cmd == "listen") {
      if (!event) return reject("invalid args: `event` must be a string");
      resolve(args.contains("handler") ? args["handler"] : json(s->next_listener++));
      if (*event == "deep-link" && !s->deep_link_listened) {
        s->deep_link_listened = true;
        flush_deep_links(s);
      }
      return;
    }
    if (cmd == "unlisten") return resolve(nullptr);
    if (cmd == "emit" || cmd == "emit_to") {
      if (!event) return reject("invalid args: `event` must be a string");
      const json payload = args.contains("payload") ? args["payload"] : json(nullptr);
      post_event(s, *event, payload.dump());
      return resolve(nullptr);
    }
  }
  if (plugin == "window") {
    if (auto v = window_command(s, cmd, args)) return resolve(*v);
  }
  if (plugin == "dialog") {
    if (cmd == "open" || cmd == "save") return file_dialog(s, id, cmd == "save", args);
    if (cmd == "message") return message_dialog(s, id, args);
  }
  if (plugin == "opener" && cmd == "open_url") {
    auto url = text_arg("url");
    if (!url || !opener_url_allowed(*url))
      return reject("Not allowed to open url " + url.value_or(""));
    launch_default(*url);
    return resolve(nullptr);
  }
  if (plugin == "opener" && cmd == "reveal_item_in_dir") {
    auto path = text_arg("path");
    if (!path || !fs::path(*path).is_absolute())
      return reject("invalid args: `path` must be an absolute path");
    gchar* uri = g_filename_to_uri(fs::path(*path).parent_path().c_str(), nullptr, nullptr);
    if (uri != nullptr) {
      launch_default(uri);
      g_free(uri);
    }
    return resolve(nullptr);
  }
  if (plugin == "shell" && cmd == "open") {
    auto url = text_arg("path");
    if (!url || !shell_open_allowed(*url))
      return reject("Scoped shell IO error: unable to open " + url.value_or(""));
    launch_default(*url);
    return resolve(nullptr);
  }
  if (plugin == "app") {
    if (cmd == "version") return resolve(kVersion);
    if (cmd == "name") return resolve(kProductName);
    if (cmd == "identifier") return resolve(kIdentifier);
    if (cmd == "bundle_type") return resolve(nullptr);
    if (cmd == "supports_multiple_windows") return resolve(false);
    if (cmd == "register_listener" || cmd == "remove_listener") return resolve(nullptr);
    if (cmd == "app_version_query") {
      return resolve("WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
                     std::to_string(webkit_get_minor_version()) + "." +
                     std::to_string(webkit_get_micro_version()));
    }
  }
  if (plugin == "deep-link" && cmd == "get_current") {
    if (s->start_links.empty()) return resolve(nullptr);
    return resolve(s->start_links);
  }
  if (plugin == "webview" && cmd == "get_all_webviews") {
    return resolve(
        json::array({{{"label", kMainWindow.label}, {"windowLabel", kMainWindow.label}}}));
  }
  // Granted, but nothing here gives them a meaning (tray, menu, images, the updater for now).
  reject(not_supported(name.substr(7)));
}

// ---- dropped files --------------------------------------------------------------------------

// A drop of local files (a `text/uri-list` naming file:// URIs of this machine) is the shell's:
// the page gets "file-drop" {"paths": [...]} and WebKit never sees the drop, so it reaches
// neither the page's DOM nor a navigation, and the files open once. Every other drop (text into
// a field, links) stays WebKit's. WebKit asks for the drag's data while the pointer moves, the
// URI list among it; the copy read here on its way decides at the drop.

void drag_over(Shell* s, std::uintptr_t drag) { s->drops->motion(drag); }

void uri_list_arrived(Shell* s, std::uintptr_t drag, std::string_view uri_list) {
  s->drops->uri_list_received(drag, uri_list);
}

// True when the drop was taken over and emitted to the page.
bool dropped(Shell* s, std::uintptr_t drag) {
  auto paths = s->drops->drop(drag);
  if (!paths) return false;
  log().info("file drop: {} path(s)", paths->size());
  s->emit("file-drop", nlohmann::ordered_json{{"paths", *paths}});
  return true;
}

std::uintptr_t key_of(GdkDragContext* context) { return reinterpret_cast<std::uintptr_t>(context); }

void release_drag(Shell* s) {
  if (s->drag != nullptr) g_object_unref(s->drag);
  s->drag = nullptr;
}

// Connected before WebKit's own class handlers, which therefore still run unless a drop is
// taken over.
void watch_drops(Shell* s) {
  g_signal_connect(s->view, "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gint, gint, guint,
                                  gpointer d) -> gboolean {
                     auto* sh = static_cast<Shell*>(d);
                     if (sh->drag != context) {
                       release_drag(sh);
                       sh->drag = GDK_DRAG_CONTEXT(g_object_ref(context));
                     }
                     drag_over(sh, key_of(context));
                     return FALSE;
                   }),
                   s);
  g_signal_connect(
      s->view, "drag-data-received",
      G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                     guint, gpointer d) {
        if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list"))
          return;
        const gint length = gtk_selection_data_get_length(data);
        const guchar* bytes = gtk_selection_data_get_data(data);
        if (length <= 0 || bytes == nullptr) return;
        uri_list_arrived(static_cast<Shell*>(d), key_of(context),
                         std::string_view(reinterpret_cast<const char*>(bytes),
                                          static_cast<std::size_t>(length)));
      }),
      s);
  g_signal_connect(s->view, "drag-drop",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                  gpointer d) -> gboolean {
                     auto* sh = static_cast<Shell*>(d);
                     const bool taken = dropped(sh, key_of(context));
                     if (sh->drag == context) release_drag(sh);
                     if (!taken) return FALSE;
                     gtk_drag_finish(context, TRUE, FALSE, time);
                     return TRUE;  // WebKit's handler does not run: the page's DOM gets no drop
                   }),
                   s);
}

#ifdef QUIVA_SHELL_TEST_SEAMS
// Test builds: the page command that drops a URI list on the window through the steps of a real
// drop, for tests that need an exact list without a second program dragging over the window.
// Answers whether the drop was taken over.
constexpr std::string_view kTestDropCommand = "quiva_test_drop_uri_list";

bool feed_drop(Shell* s, std::string_view uri_list) {
  static const char fed_drag = 0;  // an address no drag context has
  const auto key = reinterpret_cast<std::uintptr_t>(&fed_drag);
  drag_over(s, key);
  uri_list_arrived(s, key, uri_list);
  return dropped(s, key);
}

// Test builds: one JSON line {"cmd", "args"} per page command, appended to the file named by
// QUIVA_TEST_COMMAND_LOG.
void log_command(const std::string& name, const json& args) {
  const char* file = std::getenv("QUIVA_TEST_COMMAND_LOG");
  if (file == nullptr || *file == '\0') return;
  std::ofstream(file, std::ios::app) << json{{"cmd", name}, {"args", args}}.dump() << '\n';
}
#endif

// ---- the bridge -----------------------------------------------------------------------------

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  gchar* text = jsc_value_to_json(value, 0);
  json message = json::parse(text != nullptr ? text : "", nullptr, false);
  g_free(text);

  const std::uint64_t id = s->next_call++;
  s->replies.emplace(id, PendingReply{webkit_script_message_reply_ref(reply),
                                      static_cast<JSCValue*>(g_object_ref(value))});

  std::string name = "?";
  if (message.is_object() && message.contains("cmd") && message["cmd"].is_string()) {
    name = message["cmd"].get<std::string>();
  }
  const char* uri = webkit_web_view_get_uri(s->view);
  const bool from_page = message.is_object() && message.contains("token") &&
                         message["token"].is_string() &&
                         message["token"].get<std::string>() == s->token;
  const bool local = uri != nullptr && is_asset_url(uri);
  json args = message.is_object() && message.contains("args") ? message["args"] : json::object();
  if (args.is_null()) args = json::object();
#ifdef QUIVA_SHELL_TEST_SEAMS
  if (from_page) log_command(name, args);
  if (name == kTestDropCommand && from_page && local) {
    const bool taken = args.contains("uriList") && args["uriList"].is_string() &&
                       feed_drop(s, args["uriList"].get<std::string>());
    answer_now(s, id, true, json(taken).dump());
    return TRUE;
  }
#endif
  if (auto refusal = check_grant(name, from_page ? kMainWindow.label : "", local)) {
    log().warn("bridge call refused: {}", *refusal);
    answer_now(s, id, false, json(*refusal).dump());
    return TRUE;
  }

  if (is_plugin_command(name)) {
    plugin_command(s, id, name, args);
    return TRUE;
  }
  s->dispatcher->invoke(name, std::move(args), [s, id](bool resolved, const std::string& value) {
    post_answer(s, id, resolved, value);
  });
  return TRUE;
}

void install_bridge(Shell* s) {
  s->token = new_token();
  webkit_user_content_manager_remove_all_scripts(s->content);
  const std::string script = bridge_script_with_token(s->token);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(s->content, user_script);
  webkit_user_script_unref(user_script);
}

// ---- the asset scheme -----------------------------------------------------------------------

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = lookup_asset(*s->config.assets, path != nullptr ? path : "", s->config.policy);
  if (!served) {
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().message().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const gsize size = served->body.size();
  auto* body = new std::string(std::move(served->body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  // With a header map set, WebKit's nosniff check reads the type from the map alone.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (served->policy)
    soup_message_headers_append(headers, "Content-Security-Policy", served->policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// ---- hardening ------------------------------------------------------------------------------

bool is_external_link(std::string_view uri) {
  return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0 ||
         uri.rfind("mailto:", 0) == 0;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (!webkit_response_policy_decision_is_mime_type_supported(
            WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      webkit_policy_decision_ignore(decision);  // no downloads
    } else {
      webkit_policy_decision_use(decision);
    }
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw != nullptr ? raw : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_asset_url(uri) || (s->automation && uri == "about:blank"))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (is_external_link(uri) && webkit_navigation_action_is_user_gesture(action)) {
    launch_default(uri);
  } else {
    log().warn("navigation refused: {}", uri);
  }
  return TRUE;
}

// Sets the web view's hardening and reads it back; a setting that did not take ends the process.
void harden(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_modal_dialogs(settings, FALSE);
  webkit_settings_set_zoom_text_only(settings, FALSE);
  const char* failed = nullptr;
  if (webkit_settings_get_enable_developer_extras(settings))
    failed = "enable-developer-extras";
  else if (webkit_settings_get_enable_back_forward_navigation_gestures(settings))
    failed = "enable-back-forward-navigation-gestures";
  else if (webkit_settings_get_javascript_can_open_windows_automatically(settings))
    failed = "javascript-can-open-windows-automatically";
  if (failed != nullptr) {
    std::fprintf(stderr, "Could not apply native webview policy: %s stayed on\n", failed);
    std::exit(1);
  }
  // No browser menu on a right click.
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  // The page zooms itself: the web view's own zoom stays at 1.
  g_signal_connect(view, "notify::zoom-level",
                   G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer) {
                     auto* v = WEBKIT_WEB_VIEW(object);
                     if (webkit_web_view_get_zoom_level(v) != 1.0)
                       webkit_web_view_set_zoom_level(v, 1.0);
                   }),
                   nullptr);
  // No new windows or web views.
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
}

// ---- the window -----------------------------------------------------------------------------

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    // A new page: answers for the old one are dropped and it gets a new token.
    drop_replies(s);
    install_bridge(s);
    s->deep_link_listened = false;
  }
}

void create_window(Shell* s) {
  if (s->window != nullptr) return;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", s->config.folders.webkit_data().c_str(), "base-cache-directory",
      s->config.folders.webkit_cache().c_str(), nullptr);
  s->context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(s->context, std::string(kAssetScheme).c_str(), serve_asset,
                                         s, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s->context);
  webkit_security_manager_register_uri_scheme_as_secure(security,
                                                        std::string(kAssetScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kAssetScheme).c_str());
  g_signal_connect(s->context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) {
                     webkit_download_cancel(d);
                   }),
                   nullptr);

#ifdef QUIVA_SHELL_TEST_SEAMS
  if (s->automation) {
    webkit_web_context_set_automation_allowed(s->context, TRUE);
    g_signal_connect(
        s->context, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer d) {
          WebKitApplicationInfo* info = webkit_application_info_new();
          webkit_application_info_set_name(info, "quiva");
          webkit_application_info_set_version(info, 0, 2, 7);
          webkit_automation_session_set_application_info(session, info);
          webkit_application_info_unref(info);
          g_signal_connect(session, "create-web-view",
                           G_CALLBACK(+[](WebKitAutomationSession*, gpointer d2) -> WebKitWebView* {
                             return static_cast<Shell*>(d2)->view;
                           }),
                           d);
        }),
        s);
  }
#endif

  s->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(s->content, "quiva",
                                                                         nullptr);
  g_signal_connect(s->content, "script-message-with-reply-received::quiva",
                   G_CALLBACK(on_script_message), s);

  s->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", s->context, "user-content-manager", s->content,
      "is-controlled-by-automation", s->automation ? TRUE : FALSE, nullptr));
  harden(s->view);
  watch_drops(s);
  g_signal_connect(s->view, "decide-policy", G_CALLBACK(on_decide_policy), s);
  g_signal_connect(s->view, "load-changed", G_CALLBACK(on_load_changed), s);
  g_signal_connect(s->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer d) {
                     auto* sh = static_cast<Shell*>(d);
                     if (sh->window != nullptr) gtk_widget_destroy(GTK_WIDGET(sh->window));
                   }),
                   s);

  GtkWidget* window = gtk_application_window_new(s->app);
  s->window = GTK_WINDOW(window);
  gtk_window_set_title(s->window, std::string(kMainWindow.title).c_str());
  gtk_window_set_default_size(s->window, kMainWindow.width, kMainWindow.height);
  GdkGeometry hints{};
  hints.min_width = kMainWindow.min_width;
  hints.min_height = kMainWindow.min_height;
  gtk_window_set_geometry_hints(s->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(s->window, GTK_WIN_POS_CENTER);
  gtk_window_set_icon_name(s->window, std::string(kIdentifier).c_str());
  gtk_window_set_resizable(s->window, TRUE);
  // A title bar that is never shown: GTK then draws the frame itself (resize edges, shadow)
  // and the page draws the title bar.
  GtkWidget* hidden_bar = gtk_event_box_new();
  gtk_window_set_titlebar(s->window, hidden_bar);
  gtk_widget_set_no_show_all(hidden_bar, TRUE);
  g_signal_connect(window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer d) -> gboolean {
                     auto* sh = static_cast<Shell*>(d);
                     sh->fullscreen = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                     sh->maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                     sh->minimized = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
                     return FALSE;
                   }),
                   s);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                     auto* sh = static_cast<Shell*>(d);
                     drop_replies(sh);
                     sh->window = nullptr;
                     sh->view = nullptr;
                   }),
                   s);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(s->view));

  install_bridge(s);
  webkit_web_view_load_uri(s->view, std::string(kEntryUrl).c_str());
  gtk_widget_show_all(window);
  gtk_window_present(s->window);
}

void focus_main(Shell* s) {
  if (s->window != nullptr) gtk_window_present(s->window);
}

// ---- start-up -------------------------------------------------------------------------------

void setup_app(Shell* s, const std::vector<std::string>& argv) {
  install_logging();
  log_target("quiva_desktop_lib").info("Quiva desktop starting");
  if (g_application_get_dbus_connection(G_APPLICATION(s->app)) == nullptr && !s->automation) {
    log().warn(
        "no D-Bus session bus: running as a lone instance (a second start opens its own window)");
  }
  for (std::string_view plugin : kPlugins) log().debug("plugin {} ready", plugin);
  const auto resources = resolve_resource_dir();
  if (resources) {
    log_target("quiva::pdfium").info("resource dir: {}", *resources);
    register_pdfium_dir({*resources});
  } else {
    log_target("quiva::pdfium").warn("resource dir non risolta: {}", resources.error());
  }
  // A link that started the program waits until the page listens for "deep-link".
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i].size() >= 8 && argv[i].rfind("quiva://", 0) == 0) {
      s->start_links.push_back(argv[i]);
      relay_deep_link(json::array({argv[i]}),
                      [s](const std::string&, const nlohmann::ordered_json& payload) {
                        s->waiting_deep_links.push_back(json::parse(payload.dump()));
                      });
      break;
    }
  }
  scan_startup_args(argv, s->states.pending_file);
}

std::vector<std::string> arguments_of(GApplicationCommandLine* line) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(line, &argc);
  std::vector<std::string> out(argv, argv + argc);
  g_strfreev(argv);
  return out;
}

int on_command_line(GApplication*, GApplicationCommandLine* line, gpointer data) {
  auto* s = static_cast<Shell*>(data);
  std::vector<std::string> args = arguments_of(line);
  if (!g_application_command_line_get_is_remote(line)) {
    if (!s->started) {
      s->started = true;
      setup_app(s, args);
      create_window(s);
    }
    return 0;
  }
  // A second start: its relative paths are taken from its own working folder.
  const char* cwd = g_application_command_line_get_cwd(line);
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string& a = args[i];
    if (cwd != nullptr && !a.empty() && a[0] != '-' && a[0] != '/' &&
        a.find("://") == std::string::npos) {
      a = (fs::path(cwd) / a).string();
    }
  }
  on_second_instance(args, s->emit, [s] { focus_main(s); });
  return 0;
}

Configuration build_configuration() {
  Configuration c;
  c.assets = &embedded_assets();
  c.policy = std::string(kContentSecurityPolicy);
  c.folders = system::app_folders_from_environment();
  return c;
}

// Builds the configuration on a thread with an 8 MiB stack and waits for it.
Configuration configuration_on_own_thread() {
  struct Job {
    std::optional<Configuration> result;
    std::string failure;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        try {
          j->result = build_configuration();
        } catch (const std::exception& e) {
          j->failure = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "the generated configuration failed during its creation: %s\n",
                 job.failure.c_str());
    std::exit(101);
  }
  return std::move(*job.result);
}

}  // namespace

int run(int argc, char** argv) {
  bool automation = false;
#ifdef QUIVA_SHELL_TEST_SEAMS
  // WebKitWebDriver starts the program with the inspector server in its environment.
  automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
#endif
  if (!automation) {
    // Either variable would make the page inspectable with developer extras off.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }

  static Shell shell;  // lives until exit: late main-loop callbacks may still reach it
  Shell* s = &shell;
  s->automation = automation;
  s->emit = [s](const std::string& name, const nlohmann::ordered_json& payload) {
    post_event(s, name, payload.dump());
  };
  s->dispatcher = std::make_unique<Dispatcher>(
      AppContext{s->emit, s->states, resolve_resource_dir().value_or(std::string())});
  s->config = configuration_on_own_thread();
  s->scope = std::make_unique<FsScope>(s->config.folders);
  s->drops = std::make_unique<FileDropTracker>(g_get_host_name());

  s->app =
      gtk_application_new(std::string(kIdentifier).c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  if (s->app == nullptr) {
    std::fprintf(stderr, "error while running Quiva: the application cannot be created\n");
    return 101;
  }
  g_signal_connect(s->app, "command-line", G_CALLBACK(on_command_line), s);
  const int status = g_application_run(G_APPLICATION(s->app), argc, argv);
  // Answer what is still queued before the process state goes away.
  s->dispatcher.reset();
  g_object_unref(s->app);
  return status;
}

}  // namespace quiva::shell
