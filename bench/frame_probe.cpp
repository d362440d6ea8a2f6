// Watches the X screen the window benchmark runs on and prints one line whenever what it shows
// changes class: "<epoch ms> <class> <colours>", the class being "none" (the bare black root, no
// window yet), "empty" (a window of one flat colour: mapped but nothing drawn) or "content".
// Samples a grid over the middle of the screen every 20 ms until killed or `seconds` pass.
//   frame_probe [seconds]
#include <gdk/gdk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

namespace {

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  gdk_init(&argc, &argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  GdkWindow* root = gdk_get_default_root_window();
  const int width = gdk_window_get_width(root);
  const int height = gdk_window_get_height(root);
  // The middle 60 % of the screen: inside the centred window, clear of its frame and shadow.
  const int x0 = width / 5, y0 = height / 5, w = width * 3 / 5, h = height * 3 / 5;
  const long long until = now_ms() + static_cast<long long>(seconds * 1000);
  const char* last = "";
  while (now_ms() < until) {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, x0, y0, w, h);
    if (shot != nullptr) {
      const int stride = gdk_pixbuf_get_rowstride(shot);
      const int channels = gdk_pixbuf_get_n_channels(shot);
      const guchar* pixels = gdk_pixbuf_get_pixels(shot);
      std::set<unsigned> colours;
      for (int y = 0; y < h; y += 4) {
        for (int x = 0; x < w; x += 4) {
          const guchar* p = pixels + y * stride + x * channels;
          colours.insert((unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]);
        }
      }
      g_object_unref(shot);
      const bool black = colours.size() == 1 && *colours.begin() == 0;
      const char* kind = black ? "none" : colours.size() <= 2 ? "empty" : "content";
      if (kind != last) {
        std::printf("%lld %s %zu\n", now_ms(), kind, colours.size());
        std::fflush(stdout);
        last = kind;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}
