// "plugin:window|...": the window "main" itself. The page draws the title bar, so it moves,
// maximizes and closes the window through these.
#include "shell/config.h"
#include "shell/plugins/registry.h"
#include "shell/shell_state.h"

namespace quiva::shell {

using nlohmann::json;

namespace {

void none(const PluginCall& c) { c.resolve(nullptr); }
void yes(const PluginCall& c) { c.resolve(true); }
void no(const PluginCall& c) { c.resolve(false); }

GtkWindow* window_of(const PluginCall& c) { return c.shell.window; }
int scale_of(const PluginCall& c) { return gtk_widget_get_scale_factor(GTK_WIDGET(window_of(c))); }

void toggle_maximize(const PluginCall& c) {
  if (c.shell.maximized)
    gtk_window_unmaximize(window_of(c));
  else
    gtk_window_maximize(window_of(c));
  c.resolve(nullptr);
}

void set_fullscreen(const PluginCall& c) {
  const json& a = c.args;
  const bool on =
      a.is_object() && a.contains("value") && a["value"].is_boolean() && a["value"].get<bool>();
  if (on)
    gtk_window_fullscreen(window_of(c));
  else
    gtk_window_unfullscreen(window_of(c));
  c.resolve(nullptr);
}

void start_dragging(const PluginCall& c) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_of(c)));
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gw)));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_of(c), 1, x, y, gtk_get_current_event_time());
  c.resolve(nullptr);
}

void size(const PluginCall& c) {
  int width = 0, height = 0;
  gtk_window_get_size(window_of(c), &width, &height);
  const int scale = scale_of(c);
  c.resolve(json{{"width", width * scale}, {"height", height * scale}});
}

void position(const PluginCall& c) {
  int x = 0, y = 0;
  gtk_window_get_position(window_of(c), &x, &y);
  const int scale = scale_of(c);
  c.resolve(json{{"x", x * scale}, {"y", y * scale}});
}

void theme(const PluginCall& c) {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  c.resolve(dark ? "dark" : "light");
}

void title(const PluginCall& c) {
  const char* text = gtk_window_get_title(window_of(c));
  c.resolve(text != nullptr ? text : "");
}

constexpr PluginCommand kCommands[] = {
    {"close",
     [](const PluginCall& c) {
       gtk_window_close(window_of(c));
       none(c);
     }},
    {"get_all_windows", [](const PluginCall& c) { c.resolve(json::array({kMainWindow.label})); }},
    {"inner_position", position},
    {"inner_size", size},
    {"internal_toggle_maximize", toggle_maximize},
    {"is_always_on_top", no},
    {"is_closable", yes},
    {"is_decorated", no},
    {"is_enabled", yes},
    {"is_focused",
     [](const PluginCall& c) { c.resolve(static_cast<bool>(gtk_window_is_active(window_of(c)))); }},
    {"is_fullscreen", [](const PluginCall& c) { c.resolve(c.shell.fullscreen); }},
    {"is_maximizable", yes},
    {"is_maximized", [](const PluginCall& c) { c.resolve(c.shell.maximized); }},
    {"is_minimizable", yes},
    {"is_minimized", [](const PluginCall& c) { c.resolve(c.shell.minimized); }},
    {"is_resizable", yes},
    {"is_visible",
     [](const PluginCall& c) {
       c.resolve(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_of(c)))));
     }},
    {"minimize",
     [](const PluginCall& c) {
       gtk_window_iconify(window_of(c));
       none(c);
     }},
    {"outer_position", position},
    {"outer_size", size},
    {"scale_factor", [](const PluginCall& c) { c.resolve(scale_of(c)); }},
    {"set_focus",
     [](const PluginCall& c) {
       gtk_window_present(window_of(c));
       none(c);
     }},
    {"set_fullscreen", set_fullscreen},
    {"start_dragging", start_dragging},
    {"theme", theme},
    {"title", title},
    {"toggle_maximize", toggle_maximize},
    // Monitors, the cursor and the platform's scene names are not served yet.
    {"activity_name", unsupported},
    {"available_monitors", unsupported},
    {"current_monitor", unsupported},
    {"cursor_position", unsupported},
    {"monitor_from_point", unsupported},
    {"primary_monitor", unsupported},
    {"scene_identifier", unsupported},
};

}  // namespace

const PluginFamily& window_plugin() {
  static constexpr PluginFamily family{"window", kCommands};
  return family;
}

}  // namespace quiva::shell
