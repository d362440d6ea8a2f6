// A drag source for the end-to-end tests: another program's window in the top-left corner of
// the screen that offers one `text/uri-list`, dragged by synthetic pointer input (XTest) to a
// point of the screen and dropped there, as a file manager's drag would be.
//   quiva-e2e-drag <uri list> <x> <y>
// Exit status: 0 when the target took the drop, 1 when the drop failed or timed out, 2 when the
// drag could not be set up.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Drag {
  std::string uri_list;
  int x = 0;
  int y = 0;
  Display* display = nullptr;
  int step = 0;
  bool failed = false;
  int status = 2;
};

constexpr int kStart = 40;  // the pointer starts inside the source window
constexpr int kMoves = 12;  // motion steps on the way to the target
constexpr int kHover = 10;  // small moves over the target while its data is fetched

void move(Drag* d, int x, int y) { XTestFakeMotionEvent(d->display, -1, x, y, 0); }

// One input step every 30 ms: press, travel, hover, release.
gboolean next_step(gpointer data) {
  auto* d = static_cast<Drag*>(data);
  const int s = d->step++;
  if (s == 0) {
    move(d, kStart, kStart);
  } else if (s == 1) {
    XTestFakeButtonEvent(d->display, 1, True, 0);
  } else if (s < 2 + kMoves) {
    const int k = s - 1;
    move(d, kStart + (d->x - kStart) * k / kMoves, kStart + (d->y - kStart) * k / kMoves);
  } else if (s < 2 + kMoves + kHover) {
    move(d, d->x + (s % 2), d->y + (s % 2));
  } else {
    XTestFakeButtonEvent(d->display, 1, False, 0);
    XFlush(d->display);
    return G_SOURCE_REMOVE;
  }
  XFlush(d->display);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quiva-e2e-drag <uri list> <x> <y>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
    std::fprintf(stderr, "quiva-e2e-drag: needs an X display\n");
    return 2;
  }
  Drag drag;
  drag.uri_list = argv[1];
  drag.x = std::atoi(argv[2]);
  drag.y = std::atoi(argv[3]);
  drag.display = GDK_DISPLAY_XDISPLAY(gdk_display);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(drag.display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "quiva-e2e-drag: the X server has no XTest\n");
    return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkWidget* source = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source), gtk_label_new("file"));
  gtk_container_add(GTK_CONTAINER(window), source);
  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(source, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);

  g_signal_connect(source, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                                  gpointer p) {
                     const std::string& list = static_cast<Drag*>(p)->uri_list;
                     gtk_selection_data_set(data, gdk_atom_intern_static_string("text/uri-list"), 8,
                                            reinterpret_cast<const guchar*>(list.data()),
                                            static_cast<gint>(list.size()));
                   }),
                   &drag);
  g_signal_connect(
      source, "drag-failed",
      G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer p) -> gboolean {
        std::fprintf(stderr, "quiva-e2e-drag: the drop failed (%d)\n", static_cast<int>(result));
        static_cast<Drag*>(p)->failed = true;
        return TRUE;  // no snap-back animation
      }),
      &drag);
  g_signal_connect(source, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer p) {
                     auto* d = static_cast<Drag*>(p);
                     d->status = d->failed ? 1 : 0;
                     gtk_main_quit();
                   }),
                   &drag);
  g_signal_connect(window, "map-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                     g_timeout_add(
                         200,
                         +[](gpointer q) -> gboolean {
                           g_timeout_add(30, next_step, q);
                           return G_SOURCE_REMOVE;
                         },
                         p);
                     return FALSE;
                   }),
                   &drag);
  // A drag that never ends is a failure, not a hang.
  g_timeout_add_seconds(
      10,
      +[](gpointer p) -> gboolean {
        std::fprintf(stderr, "quiva-e2e-drag: no end of the drag in time\n");
        static_cast<Drag*>(p)->status = 1;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      &drag);

  gtk_widget_show_all(window);
  gtk_main();
  return drag.status;
}
