#include "shell/drops.h"

#include <cstdint>

namespace quiva::shell {

namespace {

// WebKit asks for the drag's data while the pointer moves, the URI list among it; the copy read
// here on its way decides at the drop.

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

}  // namespace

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
bool feed_drop(Shell* s, std::string_view uri_list) {
  static const char fed_drag = 0;  // an address no drag context has
  const auto key = reinterpret_cast<std::uintptr_t>(&fed_drag);
  drag_over(s, key);
  uri_list_arrived(s, key, uri_list);
  return dropped(s, key);
}
#endif

}  // namespace quiva::shell
