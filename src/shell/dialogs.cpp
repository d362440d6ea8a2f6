#include "shell/dialogs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quiva::shell {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

#ifdef QUIVA_SHELL_TEST_SEAMS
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
  Reply reply;
  bool save;
  bool directory;
  bool recursive;
  bool multiple;
};

}  // namespace

void file_dialog(Shell* s, Reply reply, bool save, const json& args) {
  const json& o = options_of(args);
  const bool directory = !save && flag(o, "directory");
  const bool multiple = !save && flag(o, "multiple");
  const bool recursive = flag(o, "recursive");
#ifdef QUIVA_SHELL_TEST_SEAMS
  if (auto queued = next_queued_answer()) {
    remember_picks(s, *queued, directory, recursive);
    reply(true, queued->dump());
    return;
  }
#endif
  auto text = [&](const char* key) {
    return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
  };
  auto or_default = [](const std::string& v) { return v.empty() ? nullptr : v.c_str(); };
  // The page gives the title and the two buttons in its own language; GTK's defaults follow
  // the system's (and the title would be the program's name).
  const std::string title = text("title");
  const std::string accept = text("acceptLabel");
  const std::string cancel = text("cancelLabel");
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      or_default(title), s->window,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN),
      or_default(accept), or_default(cancel));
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
  auto* job = new DialogJob{s, std::move(reply), save, directory, recursive, multiple};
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
        j->reply(true, answer.dump());
        g_object_unref(dialog);
      }),
      job, [](gpointer data, GClosure*) { delete static_cast<DialogJob*>(data); },
      GConnectFlags(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void message_dialog(Shell* s, Reply reply, const json& args) {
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
    reply(true, "null");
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
  auto* job = new Reply(std::move(reply));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
        (*static_cast<Reply*>(data))(true, "null");
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      job, [](gpointer data, GClosure*) { delete static_cast<Reply*>(data); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

}  // namespace quiva::shell
