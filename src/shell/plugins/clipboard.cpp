// "plugin:clipboard-manager|...": the system clipboard, written by the window itself, so that
// the page copies text without the web view's clipboard permission.
#include <gtk/gtk.h>

#include "shell/plugins/registry.h"

namespace quiva::shell {

namespace {

void write_text(const PluginCall& c) {
  auto text = c.text_arg("text");
  if (!text) return c.reject("invalid args: `text` must be a string");
  GtkClipboard* clipboard =
      gtk_clipboard_get_for_display(gdk_display_get_default(), GDK_SELECTION_CLIPBOARD);
  if (clipboard == nullptr) return c.reject("Appunti di sistema non disponibili");
  gtk_clipboard_set_text(clipboard, text->c_str(), static_cast<gint>(text->size()));
  c.resolve(nullptr);
}

constexpr PluginCommand kCommands[] = {
    {"write_text", write_text},
};

}  // namespace

const PluginFamily& clipboard_plugin() {
  static constexpr PluginFamily family{"clipboard-manager", kCommands};
  return family;
}

}  // namespace quiva::shell
