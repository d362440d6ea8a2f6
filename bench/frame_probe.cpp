// Watches the X screen the window benchmark runs on and prints one line whenever what it shows
// changes class: "<epoch ms> <class> <colours>", the class being "none" (the bare black root, no
// window yet), "empty" (a window of one flat colour: mapped but nothing drawn) or "content".
// Samples a grid over the middle of the screen every 20 ms until `seconds` pass or it is sent
// SIGTERM. It then prints "<epoch ms> page <share>": the first grab that already showed what the
// last one shows, i.e. at least 95 % of the last grab's dark (ink) points as they are at the end
// (points in the colour of the window's first flat frame do not count: they show nothing yet),
// the moment a page the window ends up showing was on the screen.
//   frame_probe [seconds]
#include <gdk/gdk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> stopping{false};

void on_term(int) { stopping = true; }

// One grab: the grid's colours, 0xRRGGBB.
struct Grab {
  long long at = 0;
  std::vector<unsigned> points;
};

bool dark(unsigned c) { return ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 3 * 128; }

bool close_to(unsigned a, unsigned b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 8) return false;
  }
  return true;
}

// The share of the last grab's dark points that `grab` already shows. A point in the colour of
// the window before it drew anything (`blank`) tells nothing about the page: it is not counted.
double shown_share(const Grab& grab, const Grab& last, std::optional<unsigned> blank) {
  std::size_t ink = 0, same = 0;
  for (std::size_t i = 0; i < last.points.size() && i < grab.points.size(); ++i) {
    if (!dark(last.points[i])) continue;
    if (blank && close_to(last.points[i], *blank)) continue;
    ++ink;
    if (close_to(grab.points[i], last.points[i])) ++same;
  }
  return ink == 0 ? 0.0 : double(same) / double(ink);
}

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
  std::signal(SIGTERM, on_term);
  const char* last = "";
  std::vector<Grab> grabs;        // each grab that differs from the one before
  std::optional<unsigned> blank;  // the colour of the first flat window
  while (now_ms() < until && !stopping) {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, x0, y0, w, h);
    if (shot != nullptr) {
      const int stride = gdk_pixbuf_get_rowstride(shot);
      const int channels = gdk_pixbuf_get_n_channels(shot);
      const guchar* pixels = gdk_pixbuf_get_pixels(shot);
      std::set<unsigned> colours;
      Grab grab{now_ms(), {}};
      for (int y = 0; y < h; y += 4) {
        for (int x = 0; x < w; x += 4) {
          const guchar* p = pixels + y * stride + x * channels;
          const unsigned colour = (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2];
          colours.insert(colour);
          grab.points.push_back(colour);
        }
      }
      g_object_unref(shot);
      if (grabs.empty() || grabs.back().points != grab.points) grabs.push_back(std::move(grab));
      const bool black = colours.size() == 1 && *colours.begin() == 0;
      const bool flat = !black && colours.size() <= 2;
      const char* kind = black ? "none" : flat ? "empty" : "content";
      if (flat && !blank) {
        std::map<unsigned, std::size_t> counts;
        for (unsigned c : grabs.back().points) ++counts[c];
        counts.erase(0u);
        if (!counts.empty())
          blank = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                    return a.second < b.second;
                  })->first;
      }
      if (kind != last) {
        std::printf("%lld %s %zu\n", now_ms(), kind, colours.size());
        std::fflush(stdout);
        last = kind;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!grabs.empty()) {
    for (const Grab& grab : grabs) {
      const double share = shown_share(grab, grabs.back(), blank);
      if (share >= 0.95) {
        std::printf("%lld page %.3f\n", grab.at, share);
        break;
      }
    }
  }
  std::fflush(stdout);
  return 0;
}
